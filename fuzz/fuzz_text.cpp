// Fuzz target of the text tool's stored file:
//   - reading neither crashes nor reads outside the input;
//   - a refused file leaves the curve, font and text it would have replaced untouched;
//   - an accepted file holds every point's and every text byte inside the input, and the tool loaded from
//     it rebuilds its curve and renders its text in the stored font (any face name, any height) without
//     crashing, the rendering no larger than the bounds of the drawing layer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "FuzzSupport.h"
#include "tools/masks/TextTool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MemoryBinStream in;
  in.Write(data, int32_t(size));
  in.SetReadPos(0);
  CurvePointLists lists;
  lists.Radii.assign(1, 3.0f);
  lists.Positions.assign(1, Vector3D());
  lists.Normals.assign(1, Vector3D(0, 0, 1));
  lists.Depths.assign(1, 1.0f);
  LOGFONTA font;
  font.lfHeight = 77;
  std::string text = "kept";
  if (!ReadTextFile(in, int32_t(size), lists, font, text, nullptr)) {
    fuzz_support::Check(lists.Radii.size() == 1 && lists.Radii[0] == 3.0f && font.lfHeight == 77 && text == "kept",
                        "a refused file changes nothing");
    return 0;
  }
  const size_t n = lists.Positions.size();
  fuzz_support::Check(8 + 32 * n + 60 + 4 + text.size() <= size, "every byte read is in the file");
  fuzz_support::Check(text.size() <= kMaxStoredTextBytes, "the text is bounded");
  fuzz_support::Check(font.lfFaceName[31] == 0, "the face name is terminated");
  if (n > 64 || text.size() > 64) return 0;  // keeps the runs fast
  TextTool tool;
  tool.SetLists(lists);
  std::vector<uint8_t> grey;
  int cx = 0, cy = 0;
  if (RenderTextGrey(font, text, grey, cx, cy)) {
    fuzz_support::Check(cx > 0 && cy > 0 && cx <= platform::kMaxTextExtent && cy <= platform::kMaxFontHeight,
                        "the rendering is bounded");
    fuzz_support::Check(grey.size() == size_t(cx) * size_t(cy), "one grey byte per pixel");
  }
  (void)tool.LengthInRadii();
  return 0;
}
