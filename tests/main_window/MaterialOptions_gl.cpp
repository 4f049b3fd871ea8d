// The material options panel in the real 800 x 600 window: built into the right-hand column, its buttons
// clicked and Ctrl+H pressed through the desktop queue, its visibility following the current material.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "main_window/MainLayout.h"
#include "main_window/MaterialOptions.h"
#include "main_window/MaterialWindowFixture.h"
#include "main_window/PanelWindowInput.h"

namespace {

using panel_input::OnScreen;

class MaterialOptionsWindow : public MaterialWindowTest {
 protected:
  BaseWidget* panel = nullptr;
  float savedOpacity = MaterialOpacity;
  int32_t savedMode = MaterialPreviewMode, savedLock = LockScale;
  int savedMapping = MaterialMappingType;

  void SetUp() override {
    MaterialWindowTest::SetUp();
    if (IsSkipped()) return;
    SetLayoutValues(600);
    BaseWidget* column = EnsureMainColumn();
    column->Rect = Rct(float(800 - ColumnWidth), 0, float(ColumnWidth), float(9 * CellSize));
    BuildMaterialOptionsPanel();
    panel = MaterialOptionsPanel;
    ASSERT_NE(panel, nullptr);
    // A current material with a switched-on colour picture: the panel shows.
    SolidTga("patterns/pic.tga", 16, 8, 10, 20, 30);
    AddMaterial("", "patterns\\pic.tga", "");
    GetPenInterface()->SelectMaterial(1);
    MaterialMappingType = 0;
    MaterialOpacity = 0.3f;
  }
  void TearDown() override {
    MaterialWindowTest::TearDown();
    MaterialOpacity = savedOpacity;
    MaterialPreviewMode = savedMode;
    LockScale = savedLock;
    MaterialMappingType = savedMapping;
    MainColumn = nullptr;
    MaterialOptionsPanel = nullptr;
  }
  // The body's controls in order: slider, five buttons, the mapping list.
  BaseWidget* Body() { return panel->SubWidgets.Values[1]; }
  FrameWidget* Button(int n) { return dynamic_cast<FrameWidget*>(Body()->SubWidgets.Values[1 + n]); }
  std::string TextOf(int n) { return Button(n)->Text.c_str(); }
  void Ctrl(bool down) {
    panel_input::PushKey(window, SDL_SCANCODE_LCTRL, SDLK_LCTRL, down, down ? KMOD_LCTRL : KMOD_NONE);
  }
  void Shift(bool down) {
    panel_input::PushKey(window, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, down, down ? KMOD_LSHIFT : KMOD_NONE);
  }
};

TEST_F(MaterialOptionsWindow, ThePanelIsCentredWithItsControlsInARow) {
  panel->Visible = true;
  Frame();
  // (800 - 520) / 2 whatever the column's width; below the presets panel, which an 800-wide window puts
  // under the strip's middle.
  EXPECT_EQ(panel->AbsX, 140);
  EXPECT_EQ(panel->AbsY, TopBarsHeight + 16 + kPresetsPanelHeight + 8);
  EXPECT_EQ(panel->Rect.w, 520);
  EXPECT_EQ(panel->Rect.h, 40);
  auto* slider = dynamic_cast<SimpleSlider*>(Body()->SubWidgets.Values[0]);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->Rect.x, 428);
  EXPECT_EQ(slider->Rect.w, 88);
  EXPECT_EQ(slider->Rect.h, 20);
  EXPECT_EQ(slider->FloatVar, &MaterialOpacity);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(Button(n)->Rect.x, 4 + 60 * n) << n;
  auto* mapping = dynamic_cast<ComboBox*>(Body()->SubWidgets.Values[6]);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->Rect.x, 304);
  EXPECT_EQ(mapping->Rect.w, 120);
  EXPECT_EQ(mapping->SelectionVar, &MaterialMappingType);
}

// Centred on any screen: the column's own x plus the panel's offset in it. Two pixels below the bars where
// the strip ends left of the navigator (the side panels' row starts there); below the presets panel, the
// tallest of the row, where it would reach into the row and hide the navigator and the presets' buttons.
TEST(MaterialOptionsRect, ThePanelSpansTheMiddleOfTheScreenClearOfTheSidePanels) {
  struct Case {
    int screen, column, left, top;
  };
  // Below the two bars of one row each: a small window of an earlier case may have wrapped the pen controls
  // onto more rows, and the height stays until the next layout.
  const int bars = TopBarsHeight;
  TopBarsHeight = 48;
  const int below = 48 + 16 + 240 + 8;
  for (const Case& c : {Case{1024, 104, 252, below}, Case{1024, 40, 252, below}, Case{800, 104, 140, below},
                        Case{1280, 104, 380, below}, Case{1920, 104, 700, 50}}) {
    SCOPED_TRACE(c.screen);
    const Rct r = MaterialOptionsRect(c.screen, c.column);
    EXPECT_EQ(float(c.screen - c.column) + r.x, float(c.left));
    EXPECT_EQ(float(c.screen - c.column) + r.x + r.w, float(c.left + 520));
    EXPECT_EQ(r.y, c.top);
    EXPECT_EQ(r.h, 40);
    if (c.top == 50) EXPECT_LE(r.x + r.w, float(NavigatorPanelX())) << "left of the navigator";
  }
  TopBarsHeight = bars;
}

// Clicks cycle the preview mode and the lock; the draw callbacks show the texts.
TEST_F(MaterialOptionsWindow, ClicksCycleThePreviewModeAndTheLock) {
  MaterialPreviewMode = 0;
  LockScale = 1;
  panel->Visible = true;
  Frame();
  EXPECT_EQ(TextOf(0), "Hide");
  EXPECT_EQ(TextOf(1), "Unlock");
  struct Step {
    int button;
    const char* text;
  };
  for (const Step& s : {Step{0, "Show"}, Step{0, "Auto"}, Step{0, "Hide"}, Step{1, "Lock"}, Step{1, "Unlock"}}) {
    Click(OnScreen(Button(s.button)));
    Frame();
    Frame();
    EXPECT_EQ(TextOf(s.button), s.text);
  }
  EXPECT_EQ(MaterialPreviewMode, 0);
  EXPECT_EQ(LockScale, 1);
}

// Only Ctrl+H advances the mode, once per press, wherever the mouse is.
TEST_F(MaterialOptionsWindow, OnlyCtrlHAdvancesThePreviewMode) {
  MaterialPreviewMode = 0;
  panel->Visible = true;
  Frame();
  struct Case {
    const char* what;
    bool ctrl, shift;
    char key;
    int mode;
  };
  for (const Case& c : {Case{"H alone", false, false, 'H', 0}, Case{"Ctrl+G", true, false, 'G', 0},
                        Case{"Ctrl+H", true, false, 'H', 1}, Case{"Shift+H", false, true, 'H', 1},
                        Case{"Ctrl+H again", true, false, 'H', 2}}) {
    SCOPED_TRACE(c.what);
    if (c.ctrl) Ctrl(true);
    if (c.shift) Shift(true);
    Frame();
    panel_input::Tap(window, c.key);
    Frame();
    if (c.ctrl) Ctrl(false);
    if (c.shift) Shift(false);
    Frame();
    EXPECT_EQ(MaterialPreviewMode, c.mode);
  }
  EXPECT_FALSE(GetPenInterface()->CyclePreviewMode(1)) << "no key pressed now";
  EXPECT_TRUE(GetPenInterface()->CyclePreviewMode(0));
}

TEST_F(MaterialOptionsWindow, FlipXTwiceRestoresThePictureAndResetStartsItAnew) {
  ASSERT_NE(MaterialList[1]->images[1], nullptr);
  panel->Visible = true;
  Frame();
  GetPenInterface()->ResetPictureCmd();
  const Matrix4D fresh = PictureMatrix;
  EXPECT_FLOAT_EQ(fresh.m[0][0], 1.0f / 16);
  EXPECT_FLOAT_EQ(fresh.m[1][1], 1.0f / 8);
  Click(OnScreen(Button(3)));
  Frame();
  EXPECT_FLOAT_EQ(PictureMatrix.m[0][0], -1.0f / 16);
  Click(OnScreen(Button(3)));
  Frame();
  EXPECT_EQ(std::memcmp(&PictureMatrix, &fresh, sizeof fresh), 0);
  Click(OnScreen(Button(4)));
  Frame();
  PanPictureMatrix(5, 7);
  EXPECT_NE(std::memcmp(&PictureMatrix, &fresh, sizeof fresh), 0);
  Click(OnScreen(Button(2)));
  Frame();
  EXPECT_EQ(std::memcmp(&PictureMatrix, &fresh, sizeof fresh), 0);
}

// Shown exactly while the current material has a switched-on image in slot 0, 1 or 2; the cube mapping and
// a vanishing opacity leave it as it is.
TEST_F(MaterialOptionsWindow, VisibilityFollowsTheCurrentMaterialsPicture) {
  // 1: colour, on (the fixture's)
  AddMaterial("", "", "patterns\\pic.tga");        // 2: specular only
  AddMaterial("", "patterns\\pic.tga", "", false);  // 3: colour, off
  struct Case {
    const char* what;
    int material, mapping;
    float opacity;
    bool before, shown;
  };
  for (const Case& c : {Case{"colour image on", 1, 0, 0.3f, false, true},
                        Case{"specular only", 2, 0, 0.3f, true, false},
                        Case{"image switched off", 3, 0, 0.3f, true, false},
                        Case{"no material", 0, 0, 0.3f, true, false},
                        Case{"cube mapping keeps it", 2, 1, 0.3f, true, true},
                        Case{"no opacity keeps it", 2, 0, 0.0f, true, true},
                        Case{"no opacity keeps it hidden", 1, 0, 0.005f, false, false}}) {
    SCOPED_TRACE(c.what);
    GetPenInterface()->SelectMaterial(c.material);
    MaterialMappingType = c.mapping;
    MaterialOpacity = c.opacity;
    panel->Visible = c.before;
    Frame();
    EXPECT_EQ(panel->Visible, c.shown);
  }
}

}  // namespace
