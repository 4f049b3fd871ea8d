// The widgets drawn on the OpenGL device and read back: skinned rectangles (pieces where the eighths put
// them), a panel's colour, a ticked check box, a label cut with an ellipsis, the piece count of a wide
// skin. Skins and icon sheets are fixtures made here with known colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simple_widgets/RichText.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/SkinRect.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/UnicodeFonts.h"
#include "WidgetGl.h"
#include "platform/win/Time.h"

namespace {

constexpr int kSize = render_test::kSize;
using namespace widget_gl;

using render_test::Near;

class WidgetPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(0xFF000000, true, true, false);
    ClearActiveWidgets();
    ResetWidgetInput();
    WidgetShell() = WidgetShellHooks();
    WidgetScreenRect = Rct(0, 0, kSize, kSize);
  }
  void TearDown() override {
    ClearActiveWidgets();
    IRS->EndFrame();
  }
  std::vector<uint32_t> Pixels() {
    rsFlush(true);
    FlushTextBatch();
    return render_test::ReadBackBuffer(GetD3DDevice());
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }
  RenderSystemDX9* rs = nullptr;
};

TEST_F(WidgetPixels, SkinPiecesLieWhereTheEighthsPutThem) {
  Rct r(20.7f, 20.2f, 60.9f, 40.5f);
  DrawSkinRect(r, -1, Rct(0, 0, 1, 1), kWhite, -1, 1, 1);
  EXPECT_EQ(r, Rct(20, 20, 60, 40));  // floored in place
  const auto p = Pixels();
  ASSERT_EQ(p.size(), size_t(kSize) * kSize);
  EXPECT_TRUE(Near(At(p, 14, 14), kRed));    // the corner reaches 8 pixels outside
  EXPECT_TRUE(Near(At(p, 25, 25), kRed));    // and 8 inside
  EXPECT_TRUE(Near(At(p, 50, 15), kGreen));  // top edge
  EXPECT_TRUE(Near(At(p, 50, 55), kGreen));  // bottom edge
  EXPECT_TRUE(Near(At(p, 84, 40), kGreen));  // right edge, outside the rectangle
  EXPECT_TRUE(Near(At(p, 50, 40), kBlue));   // centre
  EXPECT_TRUE(Near(At(p, 90, 40), 0xFF000000));
  EXPECT_TRUE(Near(At(p, 50, 8), 0xFF000000));
}

TEST_F(WidgetPixels, ColourAndBackgroundTintTheSkin) {
  Rct r(20, 20, 60, 40);
  DrawSkinRect(r, -1, Rct(0, 0, 1, 1), 0xFF808080, -1, 1, 1);
  const auto p = Pixels();
  EXPECT_TRUE(Near(At(p, 50, 40), 0xFF000080));
}

TEST_F(WidgetPixels, WideSkinRepeatsItsTopEdgeThirtyOneTimes) {
  const int before = SkinPiecesDrawn;
  Rct r(10, 60, 1000, 16);  // no centre, no side edges: corners and top and bottom edges only
  DrawSkinRect(r, -1, Rct(0, 0, 1, 1), kWhite, -1, 1, 1);
  EXPECT_EQ(SkinPiecesDrawn - before, 4 + 2 * 31);
  Pixels();
}

TEST_F(WidgetPixels, PanelColourTimesWhiteLosesOneStep) {
  auto* panel = new PanelWidget;
  panel->Rect = Rct(10, 10, 30, 30);
  AddActiveWidget(panel);
  DrawActiveWidgets();
  const auto p = Pixels();
  EXPECT_TRUE(Near(At(p, 20, 20), 0xFF7F7F7F));
  EXPECT_TRUE(Near(At(p, 45, 20), 0xFF000000));
}

TEST_F(WidgetPixels, ClippingParentCutsItsChildrenAtItsInnerRectangle) {
  auto* parent = new BaseWidget;
  parent->Rect = Rct(20, 20, 40, 40);
  parent->lMargin = parent->tMargin = 5;
  parent->ClipSubWidgets = true;
  AddActiveWidget(parent);
  auto* child = new PanelWidget;
  child->Rect = Rct(10, 10, 100, 100);  // far beyond the parent
  child->Color = 0xFFFFFFFF;
  parent->AddSubWidget(child);
  DrawActiveWidgets();
  const auto p = Pixels();
  // The parent's box is (25, 25) .. (65, 65); inner: (30, 30) .. (65, 65) less the margins on the left and top.
  EXPECT_TRUE(Near(At(p, 40, 40), 0xFFFEFEFE));  // the child, where it was laid out
  EXPECT_TRUE(Near(At(p, 63, 63), 0xFFFEFEFE));
  EXPECT_TRUE(Near(At(p, 70, 40), 0xFF000000));  // cut at the inner rectangle's right edge
  EXPECT_TRUE(Near(At(p, 40, 70), 0xFF000000));
}

// A clipping parent that reaches past the window's edge (a panel left partly off a window made smaller)
// still cuts its children, at its inner rectangle as far as it lies on the window; one wholly off the
// window draws no child (the device takes no viewport reaching outside its target: left as it was, the
// children were drawn uncut over the rest).
TEST_F(WidgetPixels, AClippingParentOffTheWindowStillCutsItsChildren) {
  struct Case {
    const char* what;
    Rct parent, child;
    int x, y;  // a pixel of the child outside the parent's box
  };
  const Case cases[] = {
      {"past the right edge", Rct(100, 20, 60, 40), Rct(-20, 0, 80, 100), 110, 90},
      {"wholly past the right edge", Rct(140, 20, 60, 40), Rct(-100, 0, 80, 40), 60, 30},
      {"above the top edge", Rct(20, -30, 40, 50), Rct(0, 0, 40, 100), 30, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearActiveWidgets();
    IRS->ClearDevice(0xFF000000, true, true, false);
    auto* parent = new BaseWidget;
    parent->Rect = c.parent;
    parent->ClipSubWidgets = true;
    AddActiveWidget(parent);
    auto* child = new PanelWidget;
    child->Rect = c.child;
    child->Color = 0xFFFFFFFF;
    parent->AddSubWidget(child);
    DrawActiveWidgets();
    const auto p = Pixels();
    EXPECT_TRUE(Near(At(p, c.x, c.y), 0xFF000000));
    EXPECT_EQ(IRS->GetViewport(), Rct(0, 0, kSize, kSize)) << "the window's viewport back after the drawing";
  }
}

// The gradient frame (-3), which dialogs and pop-ups stand in, is drawn: the plain frame's pieces over the
// gradient background, whether or not the frame holds a text.
TEST_F(WidgetPixels, GradientFrameIsDrawnWithThePlainFramesPieces) {
  for (const char* text : {"", "Caption"}) {
    auto* frame = new FrameWidget;
    frame->FrameTexture = -3;
    frame->Color = kWhite;
    frame->TextColor = 0;
    frame->Text = text;
    frame->Rect = Rct(20, 20, 60, 40);
    AddActiveWidget(frame);
    DrawActiveWidgets();
    const auto p = Pixels();
    EXPECT_TRUE(Near(At(p, 14, 14), kRed)) << "corner, text \"" << text << "\"";
    EXPECT_TRUE(Near(At(p, 50, 15), kGreen)) << "top edge, text \"" << text << "\"";
    EXPECT_TRUE(Near(At(p, 30, 50), kBlue)) << "centre, text \"" << text << "\"";
    ClearActiveWidgets();
    IRS->ClearDevice(0xFF000000, true, true, false);
  }
}

TEST_F(WidgetPixels, TickedCheckBoxShowsTheTick) {
  bool checked = false;
  auto* check = new TextWidget;
  check->Text = "Check";
  check->Rect = Rct(10, 10, 100, 20);
  check->CheckTarget = &checked;
  AddActiveWidget(check);
  SetCurrentFont(12);
  const int th = GetTextHeight();
  ASSERT_GT(th, 4);
  auto tickCentre = [&](const std::vector<uint32_t>& p) {
    const int dy = int((20 - check->GetTextHeight()) / 2);
    (void)dy;
    int white = 0;
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 10 + th; ++x) white += Near(At(p, x, y), kWhite, 8);
    return white;
  };
  DrawActiveWidgets();
  const int unticked = tickCentre(Pixels());
  IRS->ClearDevice(0xFF000000, true, true, false);
  checked = true;
  DrawActiveWidgets();
  const int ticked = tickCentre(Pixels());
  EXPECT_EQ(unticked, 0);
  EXPECT_GT(ticked, th * th / 3);
}

TEST_F(WidgetPixels, FortyPixelLabelIsCutWithAnEllipsis) {
  const char* text = "A label far too long for forty pixels";
  SetCurrentFont(12);
  char fitted[256];
  FitTextToWidth(text, fitted, sizeof fitted, 36);
  const size_t n = std::strlen(fitted);
  ASSERT_GT(n, 1u);
  EXPECT_EQ(uint8_t(fitted[n - 1]), 0x85);
  const int ellipsis = GetTextWidth("%c", char(0x85));
  const std::string kept(fitted, n - 1);
  EXPECT_LE(GetUnicodeTextWidth(kept.c_str()) + ellipsis, 36);
  SetCurrentFont(12);
  EXPECT_GT(GetUnicodeTextWidth(std::string(text, n).c_str()) + ellipsis, 36);  // one character more does not fit
  char two[256];
  FitTextToWidth("ab", two, sizeof two, 1);
  EXPECT_STREQ(two, "ab");  // fewer than three bytes are never cut

  auto* label = new TextWidget;
  label->Text = text;
  label->Align = 0;
  label->Rect = Rct(20, 20, 40, 20);
  AddActiveWidget(label);
  DrawActiveWidgets();
  const auto p = Pixels();
  int inside = 0, beyond = 0;
  for (int y = 15; y < 45; ++y) {
    for (int x = 20; x < 61; ++x) inside += !Near(At(p, x, y), 0xFF000000, 8);
    for (int x = 62; x < kSize; ++x) beyond += !Near(At(p, x, y), 0xFF000000, 8);
  }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(beyond, 0);
}

// A label as wide as its text and margins shows the text whole, left-aligned or centred, check box or not;
// a pixel narrower it is cut, and the first cut of each text is logged once, however often it is drawn.
TEST_F(WidgetPixels, ALabelAsWideAsItsTextAndMarginsIsWholeAndEachCutIsLoggedOnce) {
  struct Case {
    const char* text;
    int align;
    bool check;
  };
  const Case cases[] = {{"Left label whole", 0, false}, {"Centred label whole", 1, false},
                        {"Checked label whole", 0, true}};
  bool checked = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto cutLines = [&] { return std::count(TextsCutToFit().begin(), TextsCutToFit().end(), c.text); };
    for (int narrower : {0, 1}) {
      ClearActiveWidgets();
      auto* label = new TextWidget;
      label->Text = c.text;
      label->Align = c.align;
      if (c.check) label->CheckTarget = &checked;
      label->Rect = Rct(10, 20, float(label->GetTextWidth() + label->TextMargins() - narrower), 20);
      AddActiveWidget(label);
      DrawActiveWidgets();
      DrawActiveWidgets();
      Pixels();
      EXPECT_EQ(cutLines(), narrower) << (narrower ? "cut and logged once" : "whole, nothing logged");
    }
  }
}

// An open drop list shows its last item whole: the letters that reach below the line ("gjpqy") keep as many
// lit pixels as the same item drawn on its own, where nothing cuts it.
TEST_F(WidgetPixels, ADropListShowsItsLastItemWhole) {
  const char* text = "gjpqy";
  auto* owner = new PanelWidget;
  owner->Rect = Rct(10, 10, 60, 20);
  owner->Color = 0;
  AddActiveWidget(owner);
  auto* menu = new TextMenu;
  owner->AddSubWidget(menu);
  menu->AddItem("#first", nullptr);
  TextWidget* last = menu->AddItem((std::string("#") + text).c_str(), nullptr);
  menu->DropList->Color = 0xFF000000;
  menu->DropList->BackTexture = -1;
  menu->DropList->Visible = true;
  const auto lit = [&](const std::vector<uint32_t>& p, const Rct& r) {
    int n = 0;
    for (int y = int(r.y) - 2; y < int(r.y + r.h) + 4; ++y)
      for (int x = int(r.x); x < int(r.x + r.w); ++x) n += Near(At(p, x, y), kWhite, 60);
    return n;
  };
  // The cursor has just left the list: with the clock held, the list does not close behind it.
  platform::FreezeTestClock();
  menu->OverTime = menu->DropList->OverTime = platform::GetTickCount();
  DrawActiveWidgets();
  DrawActiveWidgets();
  platform::ResetTestClock();
  ASSERT_TRUE(menu->DropList->Visible);
  const Rct at(last->AbsX, last->AbsY, last->Rect.w, last->Rect.h);
  const int inList = lit(Pixels(), at);

  IRS->ClearDevice(0xFF000000, true, true, false);
  ClearActiveWidgets();
  auto* alone = new TextWidget;
  alone->Text = text;
  alone->Font = last->Font;
  alone->Align = last->Align;
  alone->Rect = Rct(at.x, at.y, at.w, at.h);
  AddActiveWidget(alone);
  DrawActiveWidgets();
  const int whole = lit(Pixels(), at);
  ASSERT_GT(whole, 20);
  EXPECT_GE(inList, whole - 2) << "the list cut the bottom of its last item";
}

}  // namespace

namespace {

// A word coloured by a tag, read back: its pixels are green and lie between the measured widths of the
// text before it and of the text up to its end; the words around it stay in the default white.
TEST_F(WidgetPixels, ColourTagPaintsOnlyItsWord) {
  int before = 1000, through = 1000, w = 1000;
  DrawRichText(0, 0, "ab ", 12, kWhite, &before, 10000, 0, false);
  DrawRichText(0, 0, "ab WWW", 12, kWhite, &through, 10000, 0, false);
  DrawRichText(10, 40, "ab {C FF00FF00}WWW{C} cd", 12, kWhite, &w, 10000, 0, true);
  const auto p = Pixels();
  int green = 0, white = 0, misplaced = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint32_t c = At(p, x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      const bool inWord = x >= 10 + before && x < 10 + through;
      if (g > 96 && r < 32 && b < 32) {
        ++green;
        misplaced += !inWord;
      } else if (r > 96 && g > 96 && b > 96) {
        ++white;
        misplaced += inWord;
      }
    }
  EXPECT_GT(green, 10);
  EXPECT_GT(white, 10);
  EXPECT_EQ(misplaced, 0);
}

}  // namespace

namespace {

// A slider's number box holds its number. Drawn with a short value and then with values far too long for
// the box, the pixels outside the box are the same (nothing of the long numbers lies past its edges) while
// the box's own pixels change; the bound variable keeps the long value exactly.
TEST_F(WidgetPixels, ALongNumberStaysInsideTheSlidersNumberBox) {
  float value = 0.5f;
  // Minimum and maximum alike: the knob stays at the left end whatever the value.
  auto* slider = new SimpleSlider(kWhite, &value, 0, 0);
  slider->Rect = Rct(2, 40, 120, 24);
  AddActiveWidget(slider);
  const auto draw = [&](float v) {
    value = v;
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    return Pixels();
  };
  // Geometry of the slider's Part: L = 120 - 10 - 50 + 5; the box at (2 + L + 11, 40 + 3), 45 - 6 by 24 - 7.
  const int boxX = 2 + 65 + 11, boxY = 43, boxW = 39, boxH = 17;
  const auto inBox = [&](int x, int y) { return x >= boxX && x < boxX + boxW && y >= boxY && y < boxY + boxH; };
  const std::vector<uint32_t> shortValue = draw(0.5f);
  for (const float longValue : {123456789.123f, -98765.4321f, 12345678.0f, 0.000012345f}) {
    SCOPED_TRACE(longValue);
    const std::vector<uint32_t> p = draw(longValue);
    EXPECT_EQ(value, longValue);
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        if (Near(At(p, x, y), At(shortValue, x, y), 4)) continue;
        ++(inBox(x, y) ? changedInside : changedOutside);
      }
    EXPECT_GT(changedInside, 10) << "the number is drawn in the box";
    EXPECT_EQ(changedOutside, 0) << "no pixel of the number lies outside the box";
  }
}

// The box's text: its own forms while they fit, else shorter forms that still read as the value.
TEST_F(WidgetPixels, TheNumberBoxShortensOnlyNumbersThatDoNotFit) {
  SetCurrentFont(12);
  const int room = 45 - SimpleSlider::kBoxTextInset;
  struct Case {
    float value;
    const char* whole;  // the box's own form, when it fits
  };
  const Case cases[] = {{0.5f, "0.50"}, {-2.25f, "-2.25"}, {1234.0f, "1234"}, {100.0f, "100"},
                        {123456789.123f, nullptr}, {-98765.4321f, nullptr}, {0.000012345f, "0.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    char text[32];
    SimpleSlider::FormatBoxNumber(c.value, room, text, sizeof text);
    EXPECT_LE(GetTextWidth("%s", text), room);
    if (c.whole) {
      EXPECT_STREQ(text, c.whole);
      continue;
    }
    // A shortened number reads as the value to at least its first digit, rounded.
    EXPECT_NE(std::strchr(text, 'e'), nullptr) << text;
    EXPECT_NEAR(std::strtod(text, nullptr), c.value, std::fabs(c.value) * 0.35) << text;
  }
}

}  // namespace
