// Fuzz target of the hidden-set file reader over a small painted model. Any bytes:
//   - read without crashing and without an assertion report;
//   - a refused file leaves every shown flag as it was;
//   - an accepted file sets each flag from its byte, and the set written again reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "FuzzModel.h"
#include "FuzzSupport.h"
#include "model/ShowProgress.h"
#include "tools/masks/HiddenFaces.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  SuppressProgress(true);
  return 0;
}

namespace {
std::vector<bool> Flags(PolyMesh& m) {
  std::vector<bool> out;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) out.push_back(m.FaceRecords[f].Visible);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PolyMesh* model = [] {
    auto* m = new PolyMesh;
    fuzz_support::BuildSheetModel(*m);
    m->RebuildCells();
    return m;
  }();
  if (size > (1u << 22)) return 0;
  PolyMesh& m = *model;
  const std::vector<bool> before = Flags(m);
  if (!ReadHiddenSetFile(data, int64_t(size), m, nullptr)) {
    fuzz_support::Check(Flags(m) == before, "a refused file changes nothing");
    return 0;
  }
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    fuzz_support::Check(m.FaceRecords[f].Visible == (data[8 + f] != 0), "each flag from its byte");
  const std::vector<bool> read = Flags(m);
  MemoryBinStream out;
  WriteHiddenSetFile(out, m);
  fuzz_support::Check(ReadHiddenSetFile(out.GetData(), out.Size(), m, nullptr), "a written set reads back");
  fuzz_support::Check(Flags(m) == read, "unchanged by its own file");
  return 0;
}
