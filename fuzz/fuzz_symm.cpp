// Fuzz target of the topological symmetry's stored picks, the "SymmState" file ("symm") and the document
// block "SYMM", read against a small painted model:
//   - reading neither crashes nor reads outside the input;
//   - a refused input leaves the picks as they were;
//   - an accepted one holds every pair's 8 bytes, and the matching run over its (arbitrary) polygon ids
//     stays inside the model: every pair it stores names two faces of the model.
// Input: byte 0 chooses the form (bit 0: file, else block) and whether the face count of the rest is
// replaced by the model's (bit 1), so that most inputs reach the pairs; the rest is the file or block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "FuzzModel.h"
#include "FuzzSupport.h"
#include "tools/masks/TopoSymmTool.h"
#include "tool_framework/TopoSymmetry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::BuildSheetModel(GetPolyMesh());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  PolyMesh& m = GetPolyMesh();
  std::vector<uint8_t> bytes(data + 1, data + size);
  const bool file = data[0] & 1;
  const size_t countAt = file ? 4 : 0;
  if ((data[0] & 2) && bytes.size() >= countAt + 4) {
    const uint32_t F = uint32_t(m.FaceRecords.GetAmount());
    for (int i = 0; i < 4; ++i) bytes[countAt + size_t(i)] = uint8_t(F >> (8 * i));
  }
  PickedPairList.NValues = 0;
  PickedPairList.Add(PickedPair{11, -1});
  TopoSymmTool& tool = TopoSymmTool::Instance;
  bool accepted;
  if (file) {
    static const std::string path = "/tmp/fuzz_symm_" + std::to_string(getpid()) + ".symm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    accepted = tool.LoadData(path.c_str());
  } else {
    MemoryBinStream in;
    in.Write(bytes.data(), int32_t(bytes.size()));
    in.SetReadPos(0);
    tool.ReadDocBlock(in);
    accepted = !(PickedPairList.GetAmount() == 1 && PickedPairList[0].First == 11 && PickedPairList[0].Second == -1);
  }
  if (!accepted) {
    fuzz_support::Check(PickedPairList.GetAmount() == 1 && PickedPairList[0].First == 11,
                        "a refused input keeps the picks");
    return 0;
  }
  fuzz_support::Check(countAt + 8 + 8 * size_t(PickedPairList.GetAmount()) <= bytes.size(),
                      "every pair's bytes are in the input");
  const int32_t F = m.FaceRecords.GetAmount();
  fuzz_support::Check(RedFaceList.GetAmount() == BlueFaceList.GetAmount(), "the lists pair up");
  for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k)
    fuzz_support::Check(RedFaceList[k] >= 0 && RedFaceList[k] < F && BlueFaceList[k] >= 0 && BlueFaceList[k] < F,
                        "pairs name faces of the model");
  return 0;
}
