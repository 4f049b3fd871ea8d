// Camera navigation with Alt and the mouse buttons, on real scene cameras made current: orbit about the
// pivot limited per event, pan keeping the pivot-depth point under the pointer, zoom of orthographic width
// limited per event, releasing Alt or a button ends the drag, locks, and events always passed on.
#include <gtest/gtest.h>

#include <cmath>

#include "app_view/MayaController.h"
#include "engine_root/Camera.h"
#include "engine/kClassRegistry.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "widgets/CheckButton.h"

namespace {

// Feeds pointer events straight to a MayaController and reads the result from the current camera's
// position, matrix or width. Each drag needs the same order: a current camera, a previous point,
// Alt down, a button press, then a move, whose step is measured from the previous point. The key
// state, CameraPivot and the current camera are global, so SetUp sets them and TearDown clears the
// keys and drops the camera pointer before the fixture's camera is destroyed. The widget is 100 by
// 100, so 10 pixels are a tenth of it.
class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearKeyState();
    CameraPivot = Vector4D(0, 0, 0, 1);
    persp.SetPos(Vector3D(0, -1000, 0));
    SetCurrentCamera(&persp);
    nav.Width = nav.Height = 100;
    nav.OnMouseMove(50, 50, 0);  // the previous point, before any drag
  }
  void TearDown() override {
    platform::ClearKeyState();
    SetCurrentCamera(nullptr);
  }
  // Changes only the key state and sends no event, so the controller learns of it at its next
  // event.
  static void Alt(bool down) { platform::SetKeyDown(VK_LMENU, down); }
  // Where the camera's projection puts a world point (x, y in -1..1).
  static Vector4D Projected(const ICamera& camera, const Vector3D& p) {
    Vector4D v(p, 1.0f);
    // Transform rewrites v in place; callers compare its x and y directly, without dividing by w.
    camera.Transform(ICamera::World, ICamera::Projection, v);
    return v;
  }
  static void ExpectSameMatrix(const Matrix4D& a, const Matrix4D& b) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-3f) << i << ", " << j;
  }

  PerspCamera persp;
  MayaController nav;
};

TEST_F(Navigation, AltLeftOrbitsAboutThePivotAtMostAsinPointSixPerEvent) {
  // Off the origin, so that turning about the wrong centre shows: asin(0.6) about the origin would
  // take the camera to (600, -800) or (-600, -800), about 943 or 1063 from this pivot instead of
  // 1005.
  CameraPivot = Vector4D(100, 0, 0, 1);
  Alt(true);
  EXPECT_FALSE(nav.OnLButtonDown(50, 50));
  EXPECT_EQ(nav.Mode, MayaController::Orbit);
  const Vector3D before = persp.GetPos();
  EXPECT_FALSE(nav.OnMouseMove(100, 50, 0));  // half the widget: clamped to 0.3, so asin(0.6)
  const Vector3D after = persp.GetPos();
  const float r0 = std::hypot(before.x - 100, before.y), r1 = std::hypot(after.x - 100, after.y);
  EXPECT_NEAR(r1, r0, 1e-2f);
  EXPECT_NEAR(after.z, before.z, 1e-3f);
  // The start angle is about -1.67 and the turn about 0.64, so neither direction crosses the jump
  // of atan2 at pi and a plain difference is enough.
  const float turned = std::atan2(after.y, after.x - 100) - std::atan2(before.y, before.x - 100);
  EXPECT_NEAR(std::fabs(turned), std::asin(0.6f), 1e-4f);
  // The view turns with the position: still level, by the same angle.
  const Vector3D dir = persp.GetDir();
  EXPECT_NEAR(dir.z, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(std::atan2(dir.y, dir.x) - std::atan2(1.0f, 0.0f)), std::asin(0.6f), 1e-4f);
}

TEST_F(Navigation, InvertedNavigationOrbitsTheOtherWay) {
  Alt(true);
  float turned[2] = {};
  for (bool invert : {false, true}) {
    // The first pass turned the camera as well as moving it, so both position and axes go back for
    // an equal start.
    persp.SetPos(Vector3D(0, -1000, 0));
    persp.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 0, 1), Vector3D(0, 1, 0));
    nav.Invert = invert;
    // Brings the previous point back from 60, where the first pass ended, to 50.
    nav.OnMouseMove(50, 50, 0);
    nav.OnLButtonDown(50, 50);
    const Vector3D before = persp.GetPos();
    // A tenth of the widget stays under the 0.3 limit, so the two directions are compared on an
    // unclamped step.
    nav.OnMouseMove(60, 50, 0);
    const Vector3D after = persp.GetPos();
    turned[invert] = std::atan2(after.y, after.x) - std::atan2(before.y, before.x);
    nav.OnLButtonUp(60, 50);
  }
  // Without this, a camera that never turned would pass the next check, as 0 equals -0.
  EXPECT_GT(std::fabs(turned[0]), 0.05f);
  EXPECT_NEAR(turned[1], -turned[0], 1e-4f);
}

TEST_F(Navigation, ReleasingAltOrTheButtonEndsTheDrag) {
  Alt(true);
  nav.OnLButtonDown(50, 50);
  Alt(false);
  // Held by value, so the moves that follow cannot change the matrix they are compared with.
  const Matrix4D before = persp.GetWorldTM();
  nav.OnMouseMove(90, 20, 0);  // button still held, Alt released
  EXPECT_EQ(nav.Mode, MayaController::None);
  ExpectSameMatrix(persp.GetWorldTM(), before);
  Alt(true);
  nav.OnMouseMove(10, 80, 0);  // Alt again without a new press: still nothing
  ExpectSameMatrix(persp.GetWorldTM(), before);
  nav.OnRButtonDown(10, 80);
  EXPECT_EQ(nav.Mode, MayaController::Zoom);
  nav.OnMButtonUp(10, 80);  // any button's release ends any mode
  EXPECT_EQ(nav.Mode, MayaController::None);
}

TEST_F(Navigation, AltMiddleKeepsThePivotDepthPointUnderThePointer) {
  CameraPivot = Vector4D(0, 0, 0, 1);
  Alt(true);
  nav.OnMButtonDown(50, 50);
  nav.OnMouseMove(60, 40, 0);  // (0, 0) to (0.2, 0.2)
  // The origin is the pivot and starts in the middle of the view. Pointer x 60 is 60/50 - 1 = 0.2,
  // and y 40 is 1 - 40/50 = 0.2 because pixel rows run downwards.
  const Vector4D p = Projected(persp, Vector3D(0, 0, 0));
  EXPECT_NEAR(p.x, 0.2f, 1e-4f);
  EXPECT_NEAR(p.y, 0.2f, 1e-4f);
}

TEST_F(Navigation, AltRightZoomsAnOrthoCameraAtMostEToThePointTwoPerEvent) {
  OrthoCamera ortho;
  ortho.SetPos(Vector3D(0, -1000, 0));
  SetCurrentCamera(&ortho);
  const float width = ortho.GetWidth(), zNear = ortho.GetZNear(), aspect = ortho.GetAspect();
  Alt(true);
  nav.OnRButtonDown(50, 50);
  nav.OnMouseMove(0, 50, 0);  // left by half the widget: clamped to 0.1, zooms out
  // The clamped 0.1 gives a factor of e to the 0.2, about 1.22; the near plane and aspect must not
  // follow the width.
  EXPECT_NEAR(ortho.GetWidth(), width * std::exp(0.2f), 1e-2f);
  EXPECT_NEAR(ortho.GetZNear(), zNear, 1e-4f);
  EXPECT_NEAR(ortho.GetAspect(), aspect, 1e-6f);
  // Right zooms in and up zooms out, so equal amounts compete. The clamped step in undoes the step
  // out exactly, since the two factors multiply to 1.
  nav.OnMouseMove(50, 0, 0);  // right and up alike: the horizontal value wins, zooms back in
  EXPECT_NEAR(ortho.GetWidth(), width, 1e-2f);
  // Orthographic zoom works through the width alone and leaves the camera where it was.
  EXPECT_NEAR(ortho.GetPos().y, -1000.0f, 1e-3f);
}

TEST_F(Navigation, AltRightMovesAPerspectiveCameraAlongTheLineOfSight) {
  Alt(true);
  nav.OnRButtonDown(50, 50);
  nav.OnMouseMove(50, 40, 0);  // up: out
  const Vector3D out = persp.GetPos();
  // The camera looks along +Y from -1000, so backing away makes y smaller while x and z stay 0.
  EXPECT_LT(out.y, -1000.0f);
  EXPECT_NEAR(out.x, 0.0f, 1e-3f);
  EXPECT_NEAR(out.z, 0.0f, 1e-3f);
  nav.OnMouseMove(50, 60, 0);  // down: in
  EXPECT_GT(persp.GetPos().y, out.y);
}

TEST_F(Navigation, ALockedModeLeavesTheCameraAndTheOthersStillWork) {
  struct Case {
    const char* what;
    // Pointers to members let one loop pair each lock with each button, nine combinations in all.
    bool MayaController::*lock;
    bool (MayaController::*press)(int, int);
  };
  const Case cases[] = {{"orbit", &MayaController::LockRotate, &MayaController::OnLButtonDown},
                        {"pan", &MayaController::LockPan, &MayaController::OnMButtonDown},
                        {"zoom", &MayaController::LockZoom, &MayaController::OnRButtonDown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Case& other : cases) {
      persp.SetPos(Vector3D(0, -1000, 0));
      persp.SetDir(Vector3D(0, 1, 0));
      // A new controller for each pair, so no lock or drag mode carries over from the one before.
      MayaController locked;
      locked.Width = locked.Height = 100;
      locked.*c.lock = true;
      Alt(true);
      locked.OnMouseMove(50, 50, 0);
      (locked.*other.press)(50, 50);
      const Matrix4D before = persp.GetWorldTM();
      locked.OnMouseMove(70, 30, 0);
      const Matrix4D& after = persp.GetWorldTM();
      float change = 0;
      // Summing absolute differences over the whole matrix catches turning and moving alike,
      // without opposite changes cancelling out.
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) change += std::fabs(after.m[i][j] - before.m[i][j]);
      // Both loops walk the same array by reference, so equal addresses mean the pressed mode is
      // the locked one.
      if (&other == &c)
        EXPECT_LT(change, 1e-3f) << other.what;
      else
        EXPECT_GT(change, 1e-2f) << other.what;
      locked.OnLButtonUp(0, 0);
    }
  }
}

TEST_F(Navigation, EveryEventGoesOnToTheWidgetBelow) {
  Widget parent;
  parent.Width = parent.Height = 100;
  MayaController* over = new MayaController;
  CheckButton* below = new CheckButton;
  parent.LinkChild(over);
  parent.LinkChild(below);
  over->Width = over->Height = below->Width = below->Height = 100;
  Alt(true);
  parent.mouse_move(50, 50, 0);
  parent.mouse_lb_down(50, 50);
  EXPECT_EQ(over->Mode, MayaController::Orbit);
  // The press toggled the button, which shows that the controller began its orbit without
  // consuming the event.
  EXPECT_TRUE(below->Checked);
  delete over;
  delete below;
}

TEST_F(Navigation, WithoutACurrentCameraNothingMoves) {
  SetCurrentCamera(nullptr);
  Alt(true);
  nav.OnLButtonDown(50, 50);
  EXPECT_FALSE(nav.OnMouseMove(80, 80, 0));
  // The press left the previous point at 50; a step that had run would have moved it to 80.
  EXPECT_EQ(nav.LastX, 50);  // the step did not run
}

TEST(MayaControllerClass, RegisteredForScriptsWithItsLocksReflected) {
  // Must come before the lookup by name, which finds only registered classes.
  RegisterMayaController();
  SClassCreator create = GetClassRegistry()->CreatorByName("MayaController");
  ASSERT_NE(create, nullptr);
  IReflected* made = create();
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassName(), "MayaController");
  EXPECT_STREQ(made->GetName(), "MayaController");
  PropertyMap map;
  made->Expose(&map);
  // Visible is not a lock; it has to appear in the same map as the three that are.
  for (const char* name : {"LockRotate", "LockPan", "LockZoom", "Visible"})
    EXPECT_NE(map.FindMember(name), nullptr) << name;
  delete made;
}

}  // namespace
