// The layers panel in the real render window: clicks pushed into the desktop queue select a row, toggle a
// layer's eye and open the current layer's settings, and the eye icon and the settings' labels are read back
// from the drawn window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "layers/LayerFixtures.h"
#include "layers/LayerOperations.h"
#include "layers/LayersPanel.h"
#include "math/TextOutput.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/UnicodeFonts.h"
#include "simple_widgets/WidgetsFolder.h"
#include "painting/PaintingServices.h"
#include "ui/DialogWindowFixture.h"

namespace {

int Brightness(uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }

class LayersPanelWindowTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    // The icon sheet beside the scratch shaders, before the first icon asks for it.
    std::filesystem::create_directories("Textures/icons");
    std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures/icons/baseicons.dds",
                               "Textures/icons/baseicons.dds", std::filesystem::copy_options::overwrite_existing);
    previousHost = SetModelHost(&ThePaintingModelHost());
    m.Clear(true);
    layers_test::BuildLayerSheet(m);
    m.FindOrAddLayer(1);
    m.NewLayer(false);
    TheLayersPanel().SelectLayer(2);
    frame = TheLayersPanel().CreateLayersFrame();
    frame->Rect.x = 40, frame->Rect.y = 60;
  }
  void TearDown() override {
    if (previousHost) SetModelHost(previousHost);
    m.Clear(true);
    DialogWindowTest::TearDown();
  }
  // Takes the queued input, builds the panel, draws the widgets and reads the window back.
  std::vector<uint32_t> Frame() {
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) HandleWidgetMessage(msg);
    TheLayersPanel().BuildLayersPanel();
    EXPECT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w, &h);
    IRS->EndFrame();
    width = int(w);
    return pixels;
  }
  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

  PolyMesh& m = GetPolyMesh();
  FrameWidget* frame = nullptr;
  ModelHost* previousHost = nullptr;
  int width = 0;
};

TEST_F(LayersPanelWindowTest, ClicksSelectARowAndToggleTheEyeWhosePictureChanges) {
  Frame();
  Frame();
  // Rows top layer first: layer 2 at y 42, layer 1 at y 60; the eye of layer 1 at x 10.
  PanelWidget* row1 = nullptr;
  DrawTexRect* eye1 = nullptr;
  const std::string rowHint = GetLocalText("SELECT_LAYER_HINT");
  for (int32_t i = 0; i < frame->SubWidgets.NValues; ++i) {
    BaseWidget* w = frame->SubWidgets.Values[i];
    if (w->Rect.y != 60) continue;
    if (auto* p = dynamic_cast<PanelWidget*>(w); p && rowHint == p->Hint.c_str()) row1 = p;
    if (auto* d = dynamic_cast<DrawTexRect*>(w); d && d->Rect.w == 18) eye1 = d;
  }
  ASSERT_NE(row1, nullptr);
  ASSERT_NE(eye1, nullptr);
  Click(Rct(row1->AbsX + 100, row1->AbsY, 40, row1->Rect.h));
  Frame();
  EXPECT_EQ(m.CurrentLayerID, 1);
  const int cx = int(eye1->AbsX + 9), cy = int(eye1->AbsY + 9);
  const std::vector<uint32_t> open = Frame();
  Click(Rct(eye1->AbsX, eye1->AbsY, 18, 18));
  Frame();
  EXPECT_FALSE(IsLayerVisible(m, 1));
  const std::vector<uint32_t> closed = Frame();
  // The open eye's pupil fills the icon's centre; the closed eye leaves it empty.
  EXPECT_GT(Brightness(At(open, cx, cy)), Brightness(At(closed, cx, cy)) + 3 * 60)
      << std::hex << At(open, cx, cy) << " " << At(closed, cx, cy);
  Click(Rct(eye1->AbsX, eye1->AbsY, 18, 18));
  Frame();
  EXPECT_TRUE(IsLayerVisible(m, 1));
  const std::vector<uint32_t> again = Frame();
  EXPECT_EQ(At(again, cx, cy), At(open, cx, cy));
}

// A press on the blend combo's arrow opens the blend list and leaves the panel as it was; the panel is pinned
// by its own button, which lies clear of the combo.
TEST_F(LayersPanelWindowTest, TheBlendArrowOpensTheListWithoutPinningThePanel) {
  Frame();
  Frame();
  ComboBox* combo = nullptr;
  DrawTexRect* pin = nullptr;
  for (int32_t i = 0; i < frame->SubWidgets.NValues; ++i) {
    BaseWidget* w = frame->SubWidgets.Values[i];
    if (auto* c = dynamic_cast<ComboBox*>(w)) combo = c;
    if (auto* d = dynamic_cast<DrawTexRect*>(w); d && d->Rect.w == 16) pin = d;
  }
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(pin, nullptr);
  ASSERT_FALSE(frame->Pinned);
  const BaseWidget* arrow = combo->ArrowButton;
  Click(Rct(arrow->AbsX, arrow->AbsY, arrow->Rect.w, arrow->Rect.h));
  Frame();
  Frame();
  EXPECT_TRUE(combo->DropList->Visible) << "the blend list opens";
  EXPECT_FALSE(frame->Pinned) << "the press on the arrow pinned the panel";
  Click(Rct(pin->AbsX, pin->AbsY, pin->Rect.w, pin->Rect.h));
  Frame();
  EXPECT_TRUE(frame->Pinned) << "the pin button pins the panel";
}

// The settings' labels, in the font the window draws with, are wider than the narrowest settings leave room
// for: opened, every slider caption and the lock box's label show whole (nothing is cut, the caption's last
// letter is drawn where its measured width ends), and the panel, its folder and its rows grow around them.
TEST_F(LayersPanelWindowTest, OpenSettingsShowEveryLabelWholeInsideAPanelThatGrowsAroundThem) {
  Frame();
  WidgetsFolder* folder = layers_test::SettingsFolder(frame);
  ASSERT_NE(folder, nullptr);
  Click(Rct(folder->AbsX + 40, folder->AbsY, 40, folder->Rect.h));
  Frame();
  ASSERT_TRUE(folder->Open);
  const std::vector<uint32_t> p = Frame();

  std::vector<SimpleSlider*> sliders;
  TextWidget* lock = nullptr;
  for (int32_t i = 0; i < folder->SubWidgets.NValues; ++i) {
    BaseWidget* w = folder->SubWidgets.Values[i];
    if (auto* s = dynamic_cast<SimpleSlider*>(w)) sliders.push_back(s);
    if (auto* t = dynamic_cast<TextWidget*>(w); t && t->CheckTarget) lock = t;
    EXPECT_LE(w->Rect.x + w->Rect.w, folder->Rect.w - 3) << "inside the folder";
  }
  ASSERT_EQ(sliders.size(), 7u);
  ASSERT_NE(lock, nullptr);
  SetCurrentFont(12);
  const int widest = GetUnicodeTextWidth(GetLocalText("LAYER_SPEC_BRIGHTNESS"));
  ASSERT_GT(SimpleSlider::WidthForCaption(widest), 184) << "the case needs a caption wider than the narrowest slider";
  for (SimpleSlider* s : sliders) {
    const std::string caption = s->Caption.c_str();
    SCOPED_TRACE(caption);
    EXPECT_EQ(std::count(TextsCutToFit().begin(), TextsCutToFit().end(), caption), 0);
    // The last letter: bright text pixels in the caption's line, in the 6 pixels before its measured end.
    const int end = int(s->AbsX) + GetUnicodeTextWidth(caption.c_str());
    int lit = 0;
    for (int y = int(s->AbsY); y < int(s->AbsY) + 12; ++y)
      for (int x = end - 6; x < end; ++x) lit += Brightness(At(p, x, y)) > 3 * 200;
    EXPECT_GT(lit, 2);
  }
  EXPECT_EQ(std::count(TextsCutToFit().begin(), TextsCutToFit().end(), std::string(lock->Text.c_str())), 0);
  SetCurrentFont(8);

  EXPECT_LE(folder->Rect.x + folder->Rect.w, frame->Rect.w - 4) << "the folder inside the panel";
  int rows = 0;
  for (int32_t i = 0; i < frame->SubWidgets.NValues; ++i)
    if (auto* r = dynamic_cast<PanelWidget*>(frame->SubWidgets.Values[i]);
        r && std::string(r->Hint.c_str()) == GetLocalText("SELECT_LAYER_HINT")) {
      ++rows;
      EXPECT_EQ(r->Rect.w, frame->Rect.w - 6) << "a row spans the panel";
    }
  EXPECT_EQ(rows, 3);
}

}  // namespace
