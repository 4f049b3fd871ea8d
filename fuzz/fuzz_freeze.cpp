// Fuzz target of the freeze mask file reader over a small painted model. Any bytes:
//   - read without crashing and without an assertion report;
//   - a refused file leaves every mask value as it was;
//   - an accepted file leaves every mask value finite within 0..1, and the model's mask written again
//     reads back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "FuzzModel.h"
#include "FuzzSupport.h"
#include "model/ShowProgress.h"
#include "tools/masks/FreezeMask.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  SuppressProgress(true);
  return 0;
}

namespace {
// The samples taken off face 1, kept reachable for the run.
SurfaceSample* SetAsideSamples = nullptr;

std::vector<float> Mask(PolyMesh& m) {
  std::vector<float> out;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    if (r.Samples)
      for (int32_t j = 0; j < r.GridW * r.GridH; ++j) out.push_back(SampleFreeze(m, f, j));
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PolyMesh* model = [] {
    auto* m = new PolyMesh;
    fuzz_support::BuildSheetModel(*m);
    // One face without samples, so stray mixed blocks are met too.
    SetAsideSamples = m->FaceRecords[1].Samples;
    m->FaceRecords[1].Samples = nullptr;
    return m;
  }();
  if (size > (1u << 22)) return 0;
  PolyMesh& m = *model;
  const std::vector<float> before = Mask(m);
  FreezeMaskFile file;
  if (!ParseFreezeMaskFile(data, int64_t(size), m, file, nullptr)) {
    fuzz_support::Check(Mask(m) == before, "a refused file changes nothing");
    return 0;
  }
  ApplyFreezeMaskFile(m, file);
  for (float v : Mask(m)) fuzz_support::Check(std::isfinite(v) && v >= 0.0f && v <= 1.0f, "values within 0..1");
  MemoryBinStream out;
  fuzz_support::Check(WriteFreezeMaskFile(out, m, nullptr), "the mask writes");
  FreezeMaskFile again;
  fuzz_support::Check(ParseFreezeMaskFile(out.GetData(), out.Size(), m, again, nullptr), "a written mask reads back");
  m.DirtyFaces.Clear();
  return 0;
}
