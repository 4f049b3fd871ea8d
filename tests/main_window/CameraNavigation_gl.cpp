// The navigation and light bar in the real render window: the bar as the tool bar's arrangement builds it,
// its icons read back from the device, and drags made of mouse events pushed into the desktop queue and
// taken by the message loop, each idle step run as the main loop runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app_services/ShellFunctions.h"
#include "app_devices/Tablet.h"
#include "app_options/OptionsShell.h"
#include "app_shell/ShellServices.h"
#include "app_view/MayaController.h"
#include "engine_root/Camera.h"
#include "main_window/MainWindowShared.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/PanelWidget.h"
#include "support/GlRenderFixture.h"
#include "tool_framework/BasicTool.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/CameraNavigation.h"
#include "main_window/MainWindowServices.h"

namespace {

// Builds the navigation bar in a real window and drives it with mouse events from the desktop
// queue, checking its layout, its drawn icons and the drags that its buttons start. PressOn() puts
// the button down and leaves it held, MoveAndStep() moves the pointer and runs one drag step, and
// Release() ends the drag. Frame() takes the queued events and runs the widgets, while the drag
// itself advances only in ShellServices.UpdateMouseDrag(). The distances are chosen for an 800 x
// 600 camera viewport with the pivot at the origin.
constexpr float kPi = 3.14159265f;

class NavigationBarWindow : public DialogWindowTest {
 protected:
  FrameWidget* bar = nullptr;
  PerspCamera camera;
  ICamera* previousCamera = nullptr;
  // Copied when the fixture is constructed, before SetUp installs the main window's hooks over the
  // old ones.
  ToolPanelHooks savedHooks = ToolPanelServices;
  float savedLight[4];

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories("Textures/icons");
    // The icon sheet has to be in place before the first frame draws the bar.
    std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures/icons/Navigation.dds",
                               "Textures/icons/Navigation.dds", std::filesystem::copy_options::overwrite_existing);
    InstallMainWindowServices();
    bar = new FrameWidget;
    bar->Rect = Rct(0, 24, IRS->GetViewport().w, 24);
    AddActiveWidget(bar);
    PenControlsPanel = bar;
    // This hook exists only once the services are installed, and it fills the panel that
    // PenControlsPanel points to, so both come first.
    ToolPanelServices.BuildNavigationPanel();
    previousCamera = GetCurrentCamera();
    camera.SetViewport(Rct(0, 0, 800, 600));
    camera.SetAxes(Vector3D::oX, Vector3D::oZ, Vector3D::oY);
    camera.SetPos(Vector3D(0, -100, 0));
    camera.SetPerspective(kPi / 3, 1, 1000, 800.0f / 600.0f);
    SetCurrentCamera(&camera);
    CameraPivot = Vector4D(0, 0, 0, 1);
    GetOptionsShell().GetLightDirection(savedLight);
    const float light[4] = {0, 0, 1, 1};
    GetOptionsShell().SetLightDirection(light);
    TabletNewData = false;
    ResetCameraDrag();
    // Gives the buttons their screen positions, which Centre() reads.
    Frame();
  }
  void TearDown() override {
    // A skipped SetUp returned before it saved the camera and the light, so there is nothing to
    // put back.
    if (!IsSkipped()) {
      SetCurrentCamera(previousCamera);
      GetOptionsShell().SetLightDirection(savedLight);
    }
    TabletNewData = false;
    ResetCameraDrag();
    PenControlsPanel = nullptr;
    ToolPanelServices = savedHooks;
    // A test that stops at a failed ASSERT can leave the button held, which would reach into the
    // next test.
    platform::SetMouseButton(VK_LBUTTON, false);
    DialogWindowTest::TearDown();
  }
  std::vector<BaseWidget*> Items() {
    std::vector<BaseWidget*> out;
    for (int32_t i = 0; i < bar->SubWidgets.NValues; ++i) out.push_back(bar->SubWidgets.Values[i]);
    return out;
  }
  std::vector<DrawTexRect*> Buttons() {
    std::vector<DrawTexRect*> out;
    for (BaseWidget* w : Items())
      if (auto* b = dynamic_cast<DrawTexRect*>(w)) out.push_back(b);
    return out;
  }
  static POINT Centre(BaseWidget* w) { return POINT{LONG(w->AbsX + w->Rect.w / 2), LONG(w->AbsY + w->Rect.h / 2)}; }
  // Presses the left button on a bar button: the message loop runs its callback.
  void PressOn(BaseWidget* button) {
    const POINT c = Centre(button);
    // The motion comes first so that the pointer is over the button when the press arrives.
    Push(SDL_MOUSEMOTION, int(c.x), int(c.y));
    Push(SDL_MOUSEBUTTONDOWN, int(c.x), int(c.y));
    Frame();
  }
  // Moves the held mouse by (dx, dy) from where it is and runs one idle step.
  POINT MoveAndStep(int dx, int dy) {
    POINT p{};
    GetCursorClientPos(&p);
    Push(SDL_MOUSEMOTION, int(p.x) + dx, int(p.y) + dy);
    Frame();
    // The events must be taken before the step, which works from the pointer's new position.
    ShellServices.UpdateMouseDrag();
    // Read again after the step, so the caller can tell whether the pointer was put back to where
    // the drag began.
    POINT after{};
    GetCursorClientPos(&after);
    return after;
  }
  void Release() {
    POINT p{};
    GetCursorClientPos(&p);
    Push(SDL_MOUSEBUTTONUP, int(p.x), int(p.y));
    Frame();
    // This step sees the button up and ends the drag.
    ShellServices.UpdateMouseDrag();
  }
  float TurnAboutZ(const Vector3D& before) {
    // Drops the height and compares the horizontal directions from the origin, so the result is
    // the size of the turn about Z without its sign.
    const Vector3D a(before.x, before.y, 0), b(camera.GetPos().x, camera.GetPos().y, 0);
    return std::acos(std::fmin(1.0f, a.dot(b) / (a.norm() * b.norm())));
  }
};

TEST_F(NavigationBarWindow, SevenButtonsEndAtTheRightEdgeWithTheirHintsAndTwoValueTexts) {
  const std::vector<DrawTexRect*> buttons = Buttons();
  ASSERT_EQ(buttons.size(), 7u);
  const int32_t plainCursor = DrawTexRect().Cursor;
  const char* hints[] = {"LIGHT_AMBIENT_HINT", "LIGHT_BRIGHTNESS_HINT", "MOVE_LIGHT_HINT", "NAVY_RORATE_HINT",
                         "NAVY_MOVE_HINT",     "NAVY_SCALE_HINT",       "NAVY_CENTER_HINT"};
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    // The first of the seven buttons starts at 800 - 7 x 24 = 632 and the last at 776, so the row
    // ends at 800.
    EXPECT_EQ(buttons[i]->Rect.x, 800.0f - 24.0f * float(7 - i));
    EXPECT_EQ(buttons[i]->Rect.y, -1.0f);
    EXPECT_EQ(buttons[i]->Rect.w, 24.0f);
    EXPECT_EQ(std::string(buttons[i]->Hint.c_str()), hints[i]);
    EXPECT_EQ(buttons[i]->Cursor, i < 6 ? 1 : plainCursor);  // the drag buttons show the four-way arrows
  }
  int texts = 0;
  for (BaseWidget* w : Items())
    if (auto* t = dynamic_cast<TextWidget*>(w)) {
      ++texts;
      // Both value texts have the same place, x = 584, which works because a text is filled only
      // while its own drag runs.
      EXPECT_EQ(t->Rect.x, 800.0f - 9 * 24.0f);
      EXPECT_EQ(t->Rect.w, 84.0f);
    }
  EXPECT_EQ(texts, 2);
}

TEST_F(NavigationBarWindow, IconsAreDrawnAndLightUpUnderTheCursor) {
  BaseWidget* pan = Buttons()[4];
  const POINT c = Centre(pan);
  auto brightness = [&] {
    Frame();  // the draw callbacks set the colours from the hover state
    const std::vector<uint32_t> pixels = DrawAndRead();
    EXPECT_FALSE(pixels.empty());
    if (pixels.empty()) return 0;
    const uint32_t p = pixels[size_t(c.y) * 800 + size_t(c.x)];
    // The sum of the three colour channels, from 0 to 765; alpha is left out.
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
  };
  // A point well below the bar, so no button is under the cursor.
  Push(SDL_MOUSEMOTION, 10, 300);
  const int away = brightness();
  Push(SDL_MOUSEMOTION, int(c.x), int(c.y));
  const int over = brightness();
  EXPECT_GT(away, 100) << "the pan cross lies on the button's centre";
  EXPECT_GT(over, away + 60);
}

TEST_F(NavigationBarWindow, AnOrbitDragTurnsTheViewAndPutsThePointerBack) {
  PressOn(Buttons()[3]);
  ASSERT_EQ(CameraDragMode(), 1);
  POINT start{};
  GetCursorClientPos(&start);
  const Vector3D before = camera.GetPos();
  const POINT after = MoveAndStep(100, 0);  // 100 of 400 half-width pixels: asin(0.5)
  EXPECT_NEAR(TurnAboutZ(before), kPi / 6, 1e-3f);
  EXPECT_EQ(after.x, start.x);
  EXPECT_EQ(after.y, start.y);
  const Vector3D second = camera.GetPos();
  // 40 of 400 pixels give asin(0.2). Had the pointer stayed at the end of the first step, the
  // distance from the start would be 60 and the turn asin(0.3).
  MoveAndStep(-40, 0);  // from the start again: the steps do not pile up
  EXPECT_NEAR(TurnAboutZ(second), std::asin(0.2f), 1e-3f);
  Release();
  EXPECT_EQ(CameraDragMode(), 0);
  const Vector3D still = camera.GetPos();
  MoveAndStep(80, 0);
  EXPECT_NEAR((camera.GetPos() - still).norm(), 0.0f, 1e-5f) << "no drag after the release";
}

TEST_F(NavigationBarWindow, ATabletStrokeMovesAtDoubleSpeedWithoutWarpingAndTheNavigatorAtHalf) {
  PressOn(Buttons()[3]);
  TabletNewData = true;
  Vector3D before = camera.GetPos();
  POINT start{};
  GetCursorClientPos(&start);
  const POINT after = MoveAndStep(50, 0);  // doubled: 100 pixels
  EXPECT_NEAR(TurnAboutZ(before), kPi / 6, 1e-3f);
  EXPECT_EQ(after.x, start.x + 50) << "the tablet's cursor is left where the pen put it";
  before = camera.GetPos();
  // The pointer was not put back, so the start has to move along with it. 25 pixels doubled are 50
  // of 400, which gives asin(0.25); measured from the old start, the 75 pixels would run into the
  // clamp.
  MoveAndStep(25, 0);  // measured from the new start
  EXPECT_NEAR(TurnAboutZ(before), std::asin(0.25f), 1e-3f);
  Release();

  TabletNewData = false;
  PressOn(Buttons()[3]);
  // Sent after the press because a press on the bar sets full speed again. The button stays held,
  // so the drag goes on in the same mode at half speed.
  EXPECT_TRUE(GetPenInterface()->OnNavigationButton(kNavigatorHalfSpeed | 0));
  before = camera.GetPos();
  MoveAndStep(200, 0);  // halved: 100 pixels
  EXPECT_NEAR(TurnAboutZ(before), kPi / 6, 1e-3f);
  Release();
}

TEST_F(NavigationBarWindow, TheBrightnessDragShowsItsValueBesideTheBar) {
  PressOn(Buttons()[1]);
  ASSERT_EQ(CameraDragMode(), 6);
  MoveAndStep(64, 0);
  float light[4];
  GetOptionsShell().GetLightDirection(light);
  // The light points along Z, so its z is its whole length: 1 + 64 / 256 = 1.25, shown as 125.
  EXPECT_NEAR(light[2], 1.25f, 1e-5f);
  // The value texts are refreshed by the draw callbacks, so they follow one frame after the step.
  Frame();
  std::vector<std::string> shown;
  for (BaseWidget* w : Items())
    if (auto* t = dynamic_cast<TextWidget*>(w); t && !dynamic_cast<FrameWidget*>(w))
      shown.push_back(t->Text.c_str() ? t->Text.c_str() : "");
  // The ambient text comes first and stays empty, since only the brightness is being dragged.
  EXPECT_EQ(shown, (std::vector<std::string>{"", "125"}));
  Release();
  // With the drag over, this frame's callbacks clear the value.
  Frame();
  shown.clear();
  for (BaseWidget* w : Items())
    if (auto* t = dynamic_cast<TextWidget*>(w)) shown.push_back(t->Text.c_str() ? t->Text.c_str() : "");
  EXPECT_EQ(shown, (std::vector<std::string>{"", ""}));
}

}  // namespace
