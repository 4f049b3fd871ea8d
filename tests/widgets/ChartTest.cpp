// HUD dialogs, charts and track editors: the mapping between chart and screen, the grid's axes and its
// empty-range guard, the ranges the track editors fit to their curves, and their clicks and keys.
#include <gtest/gtest.h>

#include <vector>

#include "engine_base/kStream.h"
#include "platform/win/KeyState.h"
#include "widgets/NumericEdit.h"
#include "widgets/TrackEdit.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

// Records the lines the chart keeps (those inside the plot area).
class RecordingChart : public KeyframeChart {
 public:
  // The endpoints are in chart units (time and value) as the caller gave them, not in pixels.
  struct Line {
    float t0, v0, t1, v1;
    uint32_t colour;
  };
  void DrawLine(float t0, float v0, float t1, float v1, uint32_t colour) override {
    // MapSegment gets copies, so the recorded line keeps the caller's coordinates whatever the
    // call does to its arguments.
    float a = t0, b = v0, c = t1, d = v1;
    if (MapSegment(a, b, c, d)) Lines.push_back({t0, v0, t1, v1, colour});
  }
  int Count(uint32_t colour) const {
    int n = 0;
    for (const Line& l : Lines) n += l.colour == colour;
    return n;
  }
  std::vector<Line> Lines;
};

// ColorBoxDialog is a global hook that a test may replace. SetUp remembers it and TearDown puts it
// back, so no replacement leaks into the next test.
class ChartTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    previousDialog_ = ColorBoxDialog;
  }
  void TearDown() override {
    ColorBoxDialog = previousDialog_;
    WidgetTest::TearDown();
  }
  // Puts the plot area at x 40 to 240 and y 40 to 200 on screen, so the tests can work out pixels
  // by hand: a time range of 10 gives 20 pixels per unit.
  static void Place(Chart& c) {
    c.PosX = 10;
    c.PosY = 20;
    c.Width = 260;  // plot area 200 x 160 with the default borders
    c.Height = 200;
  }
  bool (*previousDialog_)(uint32_t, uint32_t*) = nullptr;
};

TEST_F(ChartTest, MappingIncludesTheBorderOfThePlotArea) {
  Chart c;
  Place(c);
  c.SetRange(0, -1, 10, 1);
  // The latest time and lowest value are the plot's bottom right corner, since values grow upwards
  // while screen y grows downwards. Both arguments are overwritten with the result.
  float t = 10, v = -1;
  EXPECT_TRUE(c.ChartToScreen(t, v));
  EXPECT_FLOAT_EQ(t, 240.0f);
  EXPECT_FLOAT_EQ(v, 200.0f);
  float x = 40, y = 40;
  EXPECT_TRUE(c.ScreenToChart(x, y));
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 1.0f);
  // One pixel left of the plot's left edge at x 40, with y well inside, so only the x test can
  // refuse it.
  float ox = 39, oy = 100;
  EXPECT_FALSE(c.ScreenToChart(ox, oy));
}

TEST_F(ChartTest, ZeroAxesOnlyWhereTheRangeHoldsZero) {
  struct Case {
    float minT, minV, maxT, maxV;
    int axisLines;
  };
  // A time range holding zero adds two axis lines and a value range holding zero adds one, so the
  // four cases expect 2 + 1 = 3, 1, 2 and 0.
  const Case cases[] = {{-5, -1, 5, 1, 3}, {1, -1, 5, 1, 1}, {-5, 1, 5, 2, 2}, {1, 1, 5, 2, 0}};
  for (const Case& k : cases) {
    RecordingChart c;
    Place(c);
    c.SetRange(k.minT, k.minV, k.maxT, k.maxV);
    c.DrawGrid();
    EXPECT_EQ(c.Count(c.AxisLineColor), k.axisLines) << k.minT << " " << k.minV;
  }
}

TEST_F(ChartTest, EmptyRangeOrNoTicksDrawOneGridLineAndEnd) {
  RecordingChart c;
  Place(c);
  c.SetRange(3, 0, 3, 1);  // empty time range
  c.DrawGrid();
  c.SetRange(0, 0, 1, 1);
  // The ranges are valid again here, so the negative tick count is the only thing that could upset
  // the grid loop.
  c.HorzGridTicks = -4;
  c.DrawGrid();
  c.NumCurveSamples = 0;
  c.PlotFunction([](float) { return 0.5f; }, 0xFF123456);
  SUCCEED();  // reaching here is the test: none of the loops may run forever
}

TEST_F(ChartTest, TrackRangesFitTheKeys) {
  FloatTrackEdit edit;
  Place(edit);
  FloatCurve curve;
  edit.SetCurve(&curve);
  curve.AddKey(5, 2.0f);
  // Render refits the ranges to the curve. A lone key has no extent, so the time range runs 1000
  // on from the key (5 to 1005) and the value range one to either side (2 gives 1 to 3).
  edit.Render();
  EXPECT_EQ(edit.MinTime, 5.0f);
  EXPECT_EQ(edit.MaxTime, 1005.0f);
  EXPECT_EQ(edit.MinValue, 1.0f);
  EXPECT_EQ(edit.MaxValue, 3.0f);
  // With two different keys the ranges are just their extremes, without the padding a single key
  // gets: values -4 and 2 give -4 to 2.
  curve.AddKey(7, -4.0f);
  edit.Render();
  EXPECT_EQ(edit.MaxTime, 7.0f);
  EXPECT_EQ(edit.MinValue, -4.0f);
  EXPECT_EQ(edit.MaxValue, 2.0f);
  edit.SetCurve(nullptr);
  edit.Render();  // nothing bound: nothing drawn, no crash
}

TEST_F(ChartTest, ClickAddsAKeyAndCtrlClickOnlySetsTheNearest) {
  FloatTrackEdit edit;
  Place(edit);
  FloatCurve curve;
  curve.AddKey(0, 0.0f);
  curve.AddKey(10, 0.0f);
  edit.SetCurve(&curve);
  // ChartToScreen below depends on the ranges, so they must be fitted to the keys before the
  // cursor is placed.
  edit.Render();
  // The cursor over time 6, value 0.5.
  float x = 6, y = 0.5f;
  edit.ChartToScreen(x, y);
  // Cutting the position to whole pixels costs up to one pixel, which is 10 / 200 = 0.05 in time.
  // The tolerances below allow for that.
  edit.OnMouseMove(static_cast<int>(x), static_cast<int>(y), 0);
  platform::SetKeyDown(VK_CONTROL, true);
  // The click's own coordinates are zero, yet the edit lands at time 6: the position comes from
  // the last OnMouseMove.
  edit.OnClick(0, 0);
  platform::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(curve.GetNKeys(), 2);
  EXPECT_NEAR(curve.Values[1], 0.5f, 0.02f);  // key 10 is nearer to 6 than key 0
  // The cursor has not moved, but without Ctrl the same click inserts a key. Time 6 sorts between
  // 0 and 10, hence index 1.
  edit.OnClick(0, 0);
  EXPECT_EQ(curve.GetNKeys(), 3);
  EXPECT_NEAR(curve.Times[1], 6.0f, 0.1f);
  // With Alt held a click adds no key, so the count stays at 3.
  platform::SetKeyDown(VK_MENU, true);
  edit.OnClick(0, 0);
  platform::SetKeyDown(VK_MENU, false);
  EXPECT_EQ(curve.GetNKeys(), 3);
}

TEST_F(ChartTest, DigitKeysSetOneComponentAndTheFirstHeldWins) {
  ColorTrackEdit edit;
  Place(edit);
  ColorCurve curve;
  curve.AddKey(0, ColorF(0xFF000000));
  curve.AddKey(10, ColorF(0xFF000000));
  edit.SetCurve(&curve);
  edit.Render();
  float x = 1, y = 0.25f;
  edit.ChartToScreen(x, y);
  edit.OnMouseMove(static_cast<int>(x), static_cast<int>(y), 0);
  // Both digits are down during the click. Only alpha of the key at time 0, the nearest to time 1,
  // takes the cursor's value and falls from 1 to 0.25. Green stays 0 and no key is added.
  platform::SetKeyDown('1', true);
  platform::SetKeyDown('3', true);
  edit.OnClick(static_cast<int>(x), static_cast<int>(y));
  platform::SetKeyDown('1', false);
  platform::SetKeyDown('3', false);
  EXPECT_NEAR(curve.Values[0].a, 0.25f, 0.02f);
  EXPECT_EQ(curve.Values[0].g, 0.0f);
  EXPECT_EQ(curve.GetNKeys(), 2);
}

// Accepts at once with a green whose top byte is 0, so an alpha of 1 in the new key has to come
// from the editor.
bool GreenDialog(uint32_t, uint32_t* chosen) {
  *chosen = 0x0000FF00;
  return true;
}

TEST_F(ChartTest, DialogKeysAreOpaqueAndDeleteTakesTheNearestKey) {
  ColorBoxDialog = &GreenDialog;
  ColorTrackEdit edit;
  Place(edit);
  ColorCurve curve;
  curve.AddKey(0, ColorF(0xFFFFFFFF));
  curve.AddKey(10, ColorF(0xFF000000));
  edit.SetCurve(&curve);
  edit.Render();
  float x = 8, y = 0.5f;
  edit.ChartToScreen(x, y);
  edit.OnMouseMove(static_cast<int>(x), static_cast<int>(y), 0);
  edit.OnClick(static_cast<int>(x), static_cast<int>(y));
  ASSERT_EQ(curve.GetNKeys(), 3);
  EXPECT_EQ(curve.Values[1].a, 1.0f);
  EXPECT_EQ(curve.Values[1].g, 1.0f);
  // Delete with the cursor near time 10: the last key goes, the first stays.
  float dx = 9.8f, dy = 0.5f;
  edit.ChartToScreen(dx, dy);
  edit.OnMouseMove(static_cast<int>(dx), static_cast<int>(dy), 0);
  // The keys are at 0, 8 and 10. The cursor at 9.8 is 0.2 from the last and 1.8 from the middle
  // one, so 10 is removed and 8 stays.
  edit.OnKey(46, 0);
  ASSERT_EQ(curve.GetNKeys(), 2);
  EXPECT_EQ(curve.Times[0], 0.0f);
  EXPECT_NEAR(curve.Times[1], 8.0f, 0.1f);
}

TEST_F(ChartTest, AColourKeyBeforeTheFirstGoesFirst) {
  ColorCurve curve;
  curve.AddKey(5, ColorF(0xFF000000));
  AddColorKey(curve, 2, ColorF(0xFFFFFFFF));
  EXPECT_EQ(curve.Times, (std::vector<float>{2, 5}));
  // Time 7 lies two past the last key, and the call removes nothing. It does not fall back on the
  // nearest key as the editor's Delete does.
  DeleteColorKey(curve, 7);
  EXPECT_EQ(curve.GetNKeys(), 2);
}

TEST_F(ChartTest, DialogHeaderDragAndBodyPress) {
  Dialog d;
  d.PosX = 10;
  d.PosY = 10;
  d.Width = 100;
  d.Height = 80;
  // The frame takes one pixel at the left, right and bottom and two at the top: 100 - 2 = 98 wide
  // and 80 - 3 = 77 high.
  const Rct client = d.GetClientRect();
  EXPECT_EQ(client.x, 11.0f);
  EXPECT_EQ(client.y, 12.0f);
  EXPECT_EQ(client.w, 98.0f);
  EXPECT_EQ(client.h, 77.0f);
  // Header height 0: only the row at PosY is the header band.
  EXPECT_TRUE(d.OnLButtonDown(50, 10));
  // The dialog moves by the mouse's distance from the press: (60 - 50, 15 - 10) takes it from (10,
  // 10) to (20, 15).
  EXPECT_TRUE(d.OnMouseMove(60, 15, 1));
  EXPECT_EQ(d.PosX, 20.0f);
  EXPECT_EQ(d.PosY, 15.0f);
  EXPECT_TRUE(d.OnLButtonUp(60, 15));
  EXPECT_FALSE(d.OnLButtonDown(50, 30));
  d.Draggable = false;
  // The header row moved to y 15 with the dialog. A fixed dialog still consumes a press there but
  // starts no drag.
  EXPECT_TRUE(d.OnLButtonDown(50, 15));
  EXPECT_FALSE(d.Dragging);
  d.Draggable = true;
  // Ctrl makes the body leave the press alone; without it the same press is taken.
  platform::SetKeyDown(VK_CONTROL, true);
  EXPECT_FALSE(d.OnBodyPress(50, 50));
  platform::SetKeyDown(VK_CONTROL, false);
  EXPECT_TRUE(d.OnBodyPress(50, 50));
  EXPECT_TRUE(d.OnBodyRelease(50, 50));
  EXPECT_FALSE(d.Dragging);
}

TEST_F(ChartTest, ControlRecordKeepsBackgroundAndDraggableNotForeground) {
  Control c;
  c.PosX = 3;
  c.Width = 40;
  c.BgTop = 0x11223344;
  c.Foreground = 0xFFFF0000;
  c.Draggable = false;
  // The payload after the node part (a plain node of the same name writes just that part), read back
  // behind the node record of an unnamed node without parent or children.
  std::vector<unsigned char> payload;
  {
    SNode plain;
    MemOutStream base(1024);
    plain.Serialize(base);
    // s_pBuf is a static member, so both streams are read through the same pointer. Only the
    // length is kept from the first one, as the offset at which the control's own bytes begin in
    // the second.
    const int32_t baseSize = base.GetTotalBytesWritten();
    MemOutStream out(1024);
    c.Serialize(out);
    payload.assign(MemOutStream::s_pBuf + baseSize, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
  }
  ASSERT_EQ(payload.size(), 37u);  // 24 + 13 bytes
  std::vector<unsigned char> record = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  record.insert(record.end(), payload.begin(), payload.end());
  MemInStream in(record.data(), static_cast<int32_t>(record.size()));
  Control back;
  ASSERT_TRUE(back.Unserialize(in));
  EXPECT_EQ(back.PosX, 3.0f);
  EXPECT_EQ(back.Width, 40.0f);
  EXPECT_EQ(back.BgTop, 0x11223344u);
  EXPECT_FALSE(back.Draggable);
  // The red set above is not in the record, so the control read back shows opaque black.
  EXPECT_EQ(back.Foreground, 0xFF000000u);
}

}  // namespace
