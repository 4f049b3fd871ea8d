// The 2D view port: the world-to-pixel transform, zoom limits, fitting, message handling and batches.
#include <gtest/gtest.h>

#include "comms/cBounds.h"
#include "comms/cViewPort2.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"

using namespace comms;

namespace {

// Counts the pixels that differ from a default cRgb, so it gives a shape's size only if the bitmap
// was filled with {} just before drawing.
int LitCount(const cBitmap& bm) {
  int n = 0;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) n += !(bm.GetPixel(x, y) == cRgb{});
  return n;
}

struct ViewPortTest : ::testing::Test {
  // A 200 by 100 view puts the world origin at pixel (100, 50), which the expected positions below
  // build on.
  ViewPortTest() {
    view.Resize(200, 100);
    view.bitmap.Fill({});
  }
  // The key state is global, so an Alt key left down by a test that stops early would reach the
  // next one.
  void TearDown() override { platform::ClearKeyState(); }
  cViewPort2 view;
};

}  // namespace

TEST_F(ViewPortTest, WorldOriginSitsAtTheCentreWithYUp) {
  EXPECT_EQ(view.WorldToScreen(cVec2(0, 0)), cVec2(100, 50));
  EXPECT_EQ(view.WorldToScreen(cVec2(10, 10)), cVec2(110, 40));
  EXPECT_EQ(view.ScreenToWorld(110, 40), cVec2(10, 10));
  view.Pan(10, 0);  // dragging right moves the world right
  EXPECT_EQ(view.WorldToScreen(cVec2(0, 0)), cVec2(110, 50));
}

TEST_F(ViewPortTest, ZoomClampsAndFitsAndResets) {
  view.Zoom(3000, 0);
  EXPECT_EQ(view.zoom, 10);
  // Starts from the upper limit of 10 and still ends at the lower one.
  view.Zoom(-6000, 0);
  EXPECT_FLOAT_EQ(view.zoom, 0.1f);

  cBounds flat{cVec3(-5, 2, 0), cVec3(15, 2, 0)};  // no height: only the width is fitted
  view.FitBounds(flat, 10);
  // The border of 10 is taken off both sides: (200 - 2 * 10) / 20 = 9. The pan becomes the centre
  // of the bounds.
  EXPECT_FLOAT_EQ(view.zoom, 180.0f / 20);
  EXPECT_EQ(view.pan, cVec2(5, 2));
  cBounds box{cVec3(0, 0, 0), cVec3(10, 40, 0)};
  view.FitBounds(box, 0);
  // Height decides here: 100 / 40 = 2.5 is smaller than the 200 / 10 = 20 the width would allow.
  EXPECT_FLOAT_EQ(view.zoom, 100.0f / 40);

  EXPECT_TRUE(view.HandleMessage(nullptr, WM_KEYDOWN, 0x24, 0));  // Home
  EXPECT_EQ(view.zoom, 1);
  EXPECT_EQ(view.pan, cVec2(0, 0));
  EXPECT_FALSE(view.HandleMessage(nullptr, WM_KEYDOWN, 'A', 0));
}

TEST_F(ViewPortTest, MessagesZoomAndPan) {
  // The wheel delta travels in the high word of wParam; one notch of 120 zooms by 1.08.
  EXPECT_TRUE(view.HandleMessage(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0));
  EXPECT_FLOAT_EQ(view.zoom, 1.08f);
  view.ResetView();

  EXPECT_FALSE(view.HandleMessage(nullptr, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5)));  // no Alt
  EXPECT_FALSE(view.HandleMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(50, 5)));
  EXPECT_EQ(view.zoom, 1);

  platform::SetKeyDown(VK_MENU, true);
  EXPECT_TRUE(view.HandleMessage(nullptr, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5)));
  // The drag is 35 - 5 = 30 pixels to the right, which takes the zoom from 1 to 1.1.
  EXPECT_TRUE(view.HandleMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(35, 5)));
  EXPECT_FLOAT_EQ(view.zoom, 1.1f);
  EXPECT_TRUE(view.HandleMessage(nullptr, WM_RBUTTONUP, 0, MAKELPARAM(35, 5)));
  EXPECT_FALSE(view.HandleMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(50, 5)));
  platform::SetKeyDown(VK_MENU, false);

  view.ResetView();
  EXPECT_TRUE(view.HandleMessage(nullptr, WM_MBUTTONDOWN, 0, MAKELPARAM(10, 10)));
  EXPECT_TRUE(view.HandleMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(4, 13)));  // negative steps too
  EXPECT_TRUE(view.HandleMessage(nullptr, WM_MBUTTONUP, 0, 0));
  // The drag moved by (-6, 3), so the origin goes from (100, 50) to (94, 53).
  EXPECT_EQ(view.WorldToScreen(cVec2(0, 0)), cVec2(94, 53));
}

TEST_F(ViewPortTest, ShapesAndBatches) {
  view.DrawCircle(cVec2(0, 0), 0.2f, cColorWhite, true);  // a world radius below a pixel draws radius 1
  EXPECT_EQ(LitCount(view.bitmap), 4);
  EXPECT_EQ(view.bitmap.GetPixel(101, 50), (cRgb{255, 255, 255}));

  view.bitmap.Fill({});
  view.DrawTriangle(cVec2(0, 0), cVec2(10, 0), cVec2(0, 10), cColorRed);  // either winding fills
  const int one = LitCount(view.bitmap);
  view.bitmap.Fill({});
  view.DrawTriangle(cVec2(0, 0), cVec2(0, 10), cVec2(10, 0), cColorRed);
  EXPECT_EQ(LitCount(view.bitmap), one);
  // The triangle covers about 50 pixels and its outline about 30, so more than 40 means it was
  // filled.
  EXPECT_GT(one, 40);

  view.bitmap.Fill({});
  // Red goes in before blue, so red at the centre shows that the layer number decides the order,
  // not the order of adding.
  view.AddRound(cVec2(0, 0), 5, cColorRed, false, 31);
  view.AddRound(cVec2(0, 0), 5, cColorBlue, false, 0);
  view.AddStr("hi", cVec2(-90, 45), 3);
  view.AddLine(cVec2(0, 0), cVec2(1, 1), cColorRed, 40);  // no such layer: dropped
  view.DrawBatches();
  EXPECT_EQ(view.bitmap.GetPixel(100, 50), (cRgb{255, 0, 0}));  // layer 31 drawn last
  // Still one entry: the line for layer 40 was not moved into the last layer either.
  EXPECT_EQ(view.BatchCount(31), 1);
  view.ClearBatches();
  EXPECT_EQ(view.BatchCount(31), 0);
  EXPECT_EQ(view.BatchCount(3), 0);
}
