// The fill tool in the real 800 x 600 render window: the preview ball that its panel builder sets beside
// the tool's panel, drawn with the "preview_fill" effect and read back as the pen colour changes; and a click
// injected into the message loop over a two-coloured sheet, which fills the clicked colour only.
#include <gtest/gtest.h>

#include <vector>

#include "app_services/ShellFunctions.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "model/SurfaceFixtures.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "tools/StandardPenSettings.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillPreview.h"
#include "tools/fill/FillPreviewImage.h"
#include "tools/fill/FillRegion.h"
#include "tools/fill/FillSettings.h"
#include "tools/fill/FillTool.h"
#include "tools/fill/FillTestState.h"
#include "ui/DialogWindowFixture.h"

namespace {

// Colours are packed as 0xAARRGGBB: kRed has 0xC0 in bits 16 to 23 and 0x20 in its other two
// colour channels, while kBlue has its 0xC0 in bits 0 to 7.
constexpr uint32_t kRed = 0xFFC02020;
constexpr uint32_t kBlue = 0xFF2020C0;

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// The tests overwrite global panel and pen state. The member initialisers copy the old values when
// gtest constructs the fixture, before SetUp runs, and TearDown writes them back.
class FillPanelWindow : public DialogWindowTest {
 protected:
  model_test::ScopedSurfaceHost host;
  BaseWidget* savedColumn = ToolParamsPanel;
  void (*savedPanelHook)(const char*, BaseClass*) = CreateToolPanel;
  Vector4D primary = PrimaryColor;
  bool channels[4] = {PenChannels[0], PenChannels[1], PenChannels[2], PenChannels[3]};
  bool usePen = UsePenColor;

  void SetUp() override {
    DialogWindowTest::SetUp();
    // gtest calls TearDown even after a skipped SetUp, so everything there must also work when the
    // rest of this function did not run.
    if (IsSkipped()) return;
    Clean();
  }
  void TearDown() override {
    GetPolyMesh().Clear(false);
    Clean();
    ToolParamsPanel = savedColumn;
    CreateToolPanel = savedPanelHook;
    PrimaryColor = primary;
    for (int k = 0; k < 4; ++k) PenChannels[k] = channels[k];
    UsePenColor = usePen;
    DialogWindowTest::TearDown();
  }
  static void Clean() { ResetFillTestState(); }
};

TEST_F(FillPanelWindow, TheBallStandsBesideThePanelAndFollowsThePenColour) {
  auto* column = new BaseWidget;
  column->Rect = Rct(10, 40, 400, 500);
  AddActiveWidget(column);
  ToolParamsPanel = column;
  // The main window's panel builder stands in: a 210-pixel frame as the tool's panel.
  CreateToolPanel = [](const char* key, BaseClass*) {
    auto* panel = new FrameWidget;
    panel->Rect = Rct(0, 0, 210, 120);
    panel->Text = key;
    ToolParamsPanel->AddSubWidget(panel);
  };
  FillTool::Instance.BuildParamsPanel(column);
  ASSERT_EQ(column->SubWidgets.NValues, 2);
  auto* ball = dynamic_cast<DrawTexRect*>(column->SubWidgets.Values[1]);
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->Rect, Rct(40 + 210 + 4, -6, 128, 128));
  // 0.00390625 is 0.5 / 128, half a texel of the 128-pixel image.
  EXPECT_EQ(ball->uv, Rct(0.00390625f, 0.00390625f, 1, 1));
  const FillPreviewImage& image = TheFillPreviewImage();
  EXPECT_EQ(image.Width, 128);
  EXPECT_EQ(image.Height, 128);
  EXPECT_EQ(ball->Textures[0], image.ColorTexture);
  EXPECT_EQ(ball->Textures[1], image.NormalTexture);
  EXPECT_GE(ball->Textures[0], 0);
  EXPECT_EQ(ball->Shader, IRS->GetShaderID("preview_fill"));
  EXPECT_GE(ball->Shader, 0);

  UsePenColor = true;
  PenChannels[1] = true;
  // The ball's centre in window pixels is the column's origin plus the ball's offset plus half its
  // size: x = 10 + 254 + 64 = 328 and y = 40 - 6 + 64 = 98.
  const int cx = 10 + 254 + 64, cy = 40 - 6 + 64;
  auto at = [](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * 800 + size_t(x)]; };

  PrimaryColor = Vector4D(0.1f, 0.1f, 0.9f, 1);  // x blue, y green, z red: red
  RecomputeFillPreview();
  Frame();
  const std::vector<uint32_t> red = DrawAndRead();
  ASSERT_FALSE(red.empty());
  const uint32_t r = at(red, cx, cy);
  EXPECT_GT(Channel(r, 16), 40);
  EXPECT_GT(Channel(r, 16), 2 * Channel(r, 0)) << std::hex << r;
  // Nothing is drawn left of the panel's place for the ball.
  EXPECT_EQ(at(red, 10 + 240, cy) & 0xFFFFFF, 0u);

  PrimaryColor = Vector4D(0.9f, 0.1f, 0.1f, 1);  // blue
  // Unlike the forced recompute above, this call has to notice the changed colour itself; its
  // result tells whether it did.
  EXPECT_TRUE(UpdateFillPreview());
  const std::vector<uint32_t> blue = DrawAndRead();
  ASSERT_FALSE(blue.empty());
  const uint32_t b = at(blue, cx, cy);
  EXPECT_GT(Channel(b, 0), 2 * Channel(b, 16)) << std::hex << b;
  // An unchanged colour leaves the picture as it is.
  EXPECT_FALSE(UpdateFillPreview());
}

TEST_F(FillPanelWindow, AClickInTheWindowFillsOnlyTheClickedRegion) {
  PolyMesh& m = GetPolyMesh();
  model_test::BuildPaintedSheet(m, 2, 1, 128);
  m.ViewScale = 1.0f;
  m.RebuildCells();
  PenChannels[0] = false;
  PenChannels[1] = true;
  // Full opacity matters for the count at the end, which looks for exactly 0x00FF00; a partial
  // blend with the red would be missed.
  PenOpacity = 1.0f;
  CurrentPen = nullptr;
  int left = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& rec = m.FaceRecords[f];
    // The base layer's texel gets the sample's colour at full weight, so sample and layer agree
    // before the fill.
    FaceLayerRef* base = m.GetFaceLayerData(f, 0, true);
    for (int32_t i = 0; i < rec.GridW * rec.GridH; ++i) {
      rec.Samples[i].Color = rec.Samples[i].Pos.x < 1.0f ? kRed : kBlue;
      left += rec.Samples[i].Pos.x < 1.0f;
      base->Texels[i].Color = rec.Samples[i].Color;
      base->Texels[i].Weight = 1.0f;
    }
  }
  StrokeColor = Vector4D(0, 1, 0, 1);  // green
  // Window pixels lie on the sheet at 400 pixels per model unit: (160, 200) is over the red half.
  auto frame = [&] {
    // All waiting messages are handled first, so that the cursor position and the button read
    // below reflect them. The pick result must then be in place before OnFrame, which runs last.
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) HandleWidgetMessage(msg);
    POINT p{};
    GetCursorClientPos(&p);
    PenPressed = platform::GetKeyState(VK_LBUTTON) < 0;
    int32_t face = -1;
    // The ray drops straight down from z = 10. Pixel (160, 200) becomes the point (0.4, 0.5), left
    // of the colour border at x = 1; a face still below 0 afterwards counts as a miss.
    m.CursorPoint = m.PickRay(Vector3D(float(p.x) / 400.0f, float(p.y) / 400.0f, 10.0f), Vector3D(0, 0, -1), face,
                              nullptr);
    m.CursorFace = face;
    m.CursorHit = CursorOnModel = face >= 0;
    FillTool::Instance.OnFrame();
  };
  // Move, press and release each get a frame of their own. Pushed together, press and release
  // would be drained in one go and the tool would not see the button held.
  Push(SDL_MOUSEMOTION, 160, 200);
  frame();
  EXPECT_TRUE(CursorOnModel);
  EXPECT_EQ(FillRegion.GetAmount(), 0) << "hovering fills nothing";
  Push(SDL_MOUSEBUTTONDOWN, 160, 200);
  frame();
  Push(SDL_MOUSEBUTTONUP, 160, 200);
  frame();
  int green[2] = {0, 0}, blue = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& rec = m.FaceRecords[f];
    for (int32_t i = 0; i < rec.GridW * rec.GridH; ++i) {
      const uint32_t c = rec.Samples[i].Color & 0xFFFFFF;
      if (c == 0x00FF00) green[rec.Samples[i].Pos.x < 1.0f ? 0 : 1]++;
      if (c == (kBlue & 0xFFFFFF)) ++blue;
    }
  }
  EXPECT_EQ(green[0], left) << "the whole red half";
  EXPECT_EQ(green[1], 0) << "nothing of the blue half";
  // Backs up the zero above: blue samples must still be there in their exact colour.
  EXPECT_GT(blue, 0);
}

}  // namespace
