// Camera navigation in the real render window: Alt drags posted to the window travel the real message loop
// and the render system's window procedure to the main frame and the navigation widget on it, which turns
// the current camera about the pivot; the button still reaches the widget under it.
#include <gtest/gtest.h>

#include <cmath>

#include "app_view/MayaController.h"
#include "engine_root/Camera.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "support/GlRenderFixture.h"
#include "widgets/CheckButton.h"
#include "widgets/MainFrame.h"
#include "widgets/WidgetLibrary.h"

namespace {

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  static bool once = [] {
    InstallWidgetLibrary();
    return true;
  }();
  (void)once;
  return render_test::StartedRenderSystem();
}

class NavigationGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    platform::ClearKeyState();
    CameraPivot = Vector4D(0, 0, 0, 1);
    camera.SetPos(Vector3D(0, -1000, 0));
    SetCurrentCamera(&camera);
    nav.SetExt(0, 0, 128, 128);
    below.SetExt(0, 0, 128, 128);
    GetMainFrame()->LinkChild(&nav);
    GetMainFrame()->LinkChild(&below);
  }
  void TearDown() override {
    GetMainFrame()->UnlinkChild(&nav);
    GetMainFrame()->UnlinkChild(&below);
    SetCurrentCamera(nullptr);
    platform::ClearKeyState();
  }
  void Post(UINT message, WPARAM w, int x, int y) {
    ASSERT_TRUE(platform::PostMessage(rs->GetHWND(), message, w, MAKELPARAM(x, y)));
  }
  void Pump() {
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }

  RenderSystemDX9* rs = nullptr;
  PerspCamera camera;
  MayaController nav;
  CheckButton below;
};

TEST_F(NavigationGl, AltLeftDragThroughTheMessageLoopOrbitsAndTheButtonReachesTheWidgetBelow) {
  platform::SetKeyDown(VK_LMENU, true);
  Post(WM_MOUSEMOVE, 0, 64, 64);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, 64, 64);
  Post(WM_MOUSEMOVE, MK_LBUTTON, 76, 64);  // 0.1875 of the half width: asin(0.375) about z
  Pump();
  EXPECT_EQ(nav.Mode, MayaController::Orbit);
  EXPECT_TRUE(below.Checked);
  const Vector3D p = camera.GetPos();
  EXPECT_NEAR(std::hypot(p.x, p.y), 1000.0f, 0.05f);
  EXPECT_NEAR(std::fabs(std::atan2(p.y, p.x) + 3.14159265f / 2), std::asin(0.375f), 1e-4f);
  // Alt released: the next move ends the drag and leaves the camera where it is.
  platform::SetKeyDown(VK_LMENU, false);
  Post(WM_MOUSEMOVE, MK_LBUTTON, 100, 30);
  Pump();
  EXPECT_EQ(nav.Mode, MayaController::None);
  EXPECT_NEAR(camera.GetPos().x, p.x, 1e-3f);
  EXPECT_NEAR(camera.GetPos().y, p.y, 1e-3f);
}

}  // namespace
