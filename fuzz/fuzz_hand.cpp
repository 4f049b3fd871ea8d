// Fuzz target of the sculpt engine's handles file reader, against the 3 x 3 grid (16 vertices):
//   - reading neither crashes nor reads outside the input;
//   - a refused file adds no handle; the weights never change;
//   - every handle read sits on a grid vertex, once, with a positive finite radius and a distance field
//     of one entry per vertex; no more handles than whole entries in the input.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSculptGrid.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::BuildSculptGrid();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  SculptEngine& e = GetSculptEngine();
  e.DeleteHandles();
  for (int32_t v = 0; v < 16; ++v) e.Weights.Values[v] = 0.5f;
  const bool read = e.LoadHandlesFrom(data, int32_t(size));
  for (int32_t v = 0; v < 16; ++v) fuzz_support::Check(e.Weights.Values[v] == 0.5f, "weights untouched");
  if (!read) {
    fuzz_support::Check(e.Handles.GetAmount() == 0, "a refused file adds nothing");
    return 0;
  }
  fuzz_support::Check(size >= 12 && size_t(e.Handles.GetAmount()) <= (size - 12) / 8, "entries were in the file");
  fuzz_support::Check(e.CurrentHandle == -1 && e.HandleSelection.GetAmount() == 0, "no handle selected");
  bool seen[16] = {};
  for (int32_t i = 0; i < e.Handles.GetAmount(); ++i) {
    const SculptHandle& h = e.Handles.Values[i];
    fuzz_support::Check(h.Vertex >= 0 && h.Vertex < 16, "handle on a grid vertex");
    fuzz_support::Check(!seen[h.Vertex], "one handle per vertex");
    seen[h.Vertex] = true;
    fuzz_support::Check(std::isfinite(h.Radius) && h.Radius > 0.0f, "usable radius");
    fuzz_support::Check(h.DistanceField && h.DistanceField->GetAmount() == 16, "distance field per vertex");
  }
  // Selecting a loaded handle works on what was read.
  if (e.Handles.GetAmount() > 0) e.SelectHandle(0, false);
  e.DeleteHandles();
  return 0;
}
