// The progress box of ShowProgress (model/ShowProgress.h): a skinned box in the middle of the viewport with
// an optional caption and a green bar, drawn over whatever the frame holds; the window title becomes the
// percentage and the frame is presented at once.
//
// Layout (pixels): the box is 160 x 20, or with a caption (caption width + 32) wide and (text height + 7)
// taller, at least 260 wide; its height on screen is one more. The bar runs 16 pixels shorter than the box,
// centred, 12 high, 2 below the caption; its filled part is done / total of it, never under 10 pixels.
#pragma once
#include <cstdint>

#include "math/Rct.h"

struct ProgressBoxLayout {
  Rct Box;          // the skinned box
  Rct Bar;          // the filled part of the bar (whole pixels at its origin)
  int CaptionWidth;  // 0 without a caption
  int Percent;       // done * 100 / total
};

// The layout for a viewport of w x h pixels; the caption is measured in font 12 (null: none). total must
// not be 0.
ProgressBoxLayout LayoutProgressBox(int32_t done, int32_t total, const char* caption, int viewportWidth,
                                    int viewportHeight);
// Draws the box, titles the render window "<percent>%" and presents the frame; nothing without a render
// system. ShowProgress calls it (installed by InstallPaintingServices).
void DrawProgressBox(int32_t done, int32_t total, const char* caption);
