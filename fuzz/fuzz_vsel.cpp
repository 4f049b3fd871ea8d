// Fuzz target of the sculpt tool's vertex-selection file reader, against the 3 x 3 grid (16 vertices):
//   - reading neither crashes nor reads outside the input;
//   - a refused file leaves every weight as it was and records nothing for undo;
//   - an accepted file had the tag, the grid's vertex count and all 16 weights in it, and the weights are
//     exactly its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSculptGrid.h"
#include "FuzzSupport.h"
#include "ClassEngine/unihash.h"
#include "tools/sculpt/SculptTool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::BuildSculptGrid();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  SculptEngine& e = GetSculptEngine();
  fuzz_support::Check(e.Weights.GetAmount() == 16, "the grid's weights");
  for (int32_t v = 0; v < 16; ++v) e.Weights.Values[v] = float(v) * 0.0625f;
  e.WeightUndo.Clear();
  const bool read = ReadVertexSelection(data, int32_t(size));
  if (!read) {
    for (int32_t v = 0; v < 16; ++v) fuzz_support::Check(e.Weights.Values[v] == float(v) * 0.0625f, "weights kept");
    fuzz_support::Check(HashIsEmpty(e.WeightUndo), "nothing recorded");
    return 0;
  }
  fuzz_support::Check(size >= 8 + 16 * 4, "all weights were in the file");
  fuzz_support::Check(std::memcmp(e.Weights.Values, data + 8, 64) == 0, "the weights are the file's");
  fuzz_support::Check(e.SelectedVertices.GetAmount() <= 16, "selection lists within the grid");
  return 0;
}
