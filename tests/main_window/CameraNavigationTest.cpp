// The steps of the mouse navigation on their own: camera orbit, pan and zoom about the orbit pivot, the
// main light's direction and brightness, the ambient light, the value texts of the bar and the hidden-layer
// warning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "app_view/MayaController.h"
#include "engine_root/Camera.h"
#include "layers/ColorPicker.h"
#include "main_window/MainWindowShared.h"
#include "math/rsDraw.h"
#include "model/ModelHost.h"
#include "platform/win/Time.h"
#include "simple_widgets/TextWidget.h"
#include "main_window/CameraNavigation.h"
#include "main_window/HudMessage.h"
#include "main_window/MainLayout.h"
#include "main_window/MainUI.h"

namespace {

// Calls the navigation steps directly with pixel distances and compares the camera, light and
// ambient values with results worked out by hand. Camera tests use Place() to make a camera
// current, set the pivot where it matters and call DragCamera, whose last argument is 0 for orbit,
// 1 for pan and 2 for zoom. The later tests send button codes to the pen interface and move a test
// clock to check the value texts and the hidden-layer warning. Much of this state is global, so
// the tests save and restore it or reset it around their steps.
constexpr float kPi = 3.14159265f;

class CameraSteps : public ::testing::Test {
 protected:
  PerspCamera persp;
  OrthoCamera ortho;
  ICamera* previous = nullptr;

  void SetUp() override {
    previous = GetCurrentCamera();
    CameraPivot = Vector4D(0, 0, 0, 1);
    ResetCameraDrag();
  }
  void TearDown() override {
    // The cameras are members of the fixture and die with it, so the global pointer must stop
    // referring to them here.
    SetCurrentCamera(previous);
    ResetCameraDrag();
  }
  // A camera 100 units in front of the origin on -Y, looking along +Y with Z up.
  template <class C>
  C& Place(C& camera, float w, float h) {
    // Position and axes are set anew on each call, so a loop that calls this for each case starts
    // from the same pose whatever the last drag did.
    camera.SetViewport(Rct(0, 0, w, h));
    camera.SetAxes(Vector3D::oX, Vector3D::oZ, Vector3D::oY);
    camera.SetPos(Vector3D(0, -100, 0));
    SetCurrentCamera(&camera);
    return camera;
  }
  static Vector3D Screen(ICamera& camera, const Vector3D& p) {
    // A w of 1 makes the vector a point, so the camera's position counts in the transform.
    Vector4D v(p, 1.0f);
    camera.Transform(ICamera::World, ICamera::Screen, v);
    return Vector3D(v.x, v.y, v.z);
  }
};

TEST_F(CameraSteps, OrbitTurnsAboutThePivotByTheClampedArcSine) {
  struct Case {
    float dx, dy;
    float angle;    // expected turn, radians
    bool vertical;  // tilt over the pivot (about the camera's X axis) rather than a turn about Z
  };
  // The angle is asin(2u), with u the distance over half the viewport size, limited to 0.3 either
  // way. 100 / 400 gives u = 0.25 and asin(0.5), 30 degrees; 1000 / 400 is 2.5, cut to 0.3, which
  // gives asin(0.6), about 36.9 degrees.
  const Case cases[] = {
      {100, 0, std::asin(0.5f), false},     // 100 px of 400 half-width: u = 0.25
      {1000, 0, std::asin(0.6f), false},    // clamped at 0.3
      {-1000, 0, std::asin(0.6f), false},
      {0, 1000, std::asin(0.6f), true},
      {0, -60, std::asin(0.4f), true},      // 60 px of 300 half-height: v = 0.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    PerspCamera& camera = Place(persp, 800, 600);
    CameraPivot = Vector4D(10, 20, 5, 1);
    const Vector3D pivot(10, 20, 5);
    // The offset starts as (-10, -120, -5), about 120.5 long. An orbit must keep that length,
    // since it only turns the camera about the pivot.
    const Vector3D before = camera.GetPos() - pivot;
    DragCamera(c.dx, c.dy, 0);
    const Vector3D after = camera.GetPos() - pivot;
    EXPECT_NEAR(after.norm(), before.norm(), 1e-2f);
    // The offset from the pivot turns in the plane across the axis (X for a tilt, Z for a turn); its part
    // along the axis stays.
    const auto across = [&](const Vector3D& v) { return c.vertical ? Vector3D(0, v.y, v.z) : Vector3D(v.x, v.y, 0); };
    const Vector3D a = across(before), b = across(after);
    const float cosine = a.dot(b) / (a.norm() * b.norm());
    // Rounding can push the cosine just above 1, where acos would give NaN, hence the fmin. The
    // angle has no sign, so this checks how far the camera turned but not which way.
    EXPECT_NEAR(std::acos(std::fmin(1.0f, cosine)), c.angle, 1e-3f);
    if (c.vertical)
      EXPECT_NEAR(after.x, before.x, 1e-3f);
    else
      EXPECT_NEAR(after.z, before.z, 1e-3f);
  }
}

TEST_F(CameraSteps, PanMovesThePivotWithTheCursor) {
  const float moves[][2] = {{40, -30}, {-120, 75}, {0, 0}};
  for (const auto& d : moves) {
    SCOPED_TRACE(testing::Message() << d[0] << ", " << d[1]);
    PerspCamera& camera = Place(persp, 800, 600);
    persp.SetPerspective(kPi / 3, 1, 1000, 800.0f / 600.0f);
    CameraPivot = Vector4D(5, 30, -4, 1);
    // The pivot itself is measured because a perspective pan can match the cursor at one depth
    // only: nearer points move further on the screen and farther ones less.
    const Vector3D before = Screen(camera, Vector3D(5, 30, -4));
    DragCamera(d[0], d[1], 1);
    const Vector3D after = Screen(camera, Vector3D(5, 30, -4));
    EXPECT_NEAR(after.x - before.x, d[0], 0.05f);
    EXPECT_NEAR(after.y - before.y, d[1], 0.05f);
  }
}

TEST_F(CameraSteps, OrthographicZoomScalesTheViewWidthByTheLargerMotion) {
  struct Case {
    float dx, dy, d;
  };
  // A square 600 x 600 view: 300 pixels are one normalised unit each way.
  const Case cases[] = {
      {20, -20, -20.0f / 300},  // equal motion: the horizontal one decides
      {0, 30, -0.1f},           // down: narrower
      {5, -24, 0.08f},          // up, larger than the horizontal
      {-1000, 0, 0.1f},         // clamped
      {0, -5000, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    OrthoCamera& camera = Place(ortho, 600, 600);
    // The width starts at 100 for each case, and the zoom multiplies it by exp(2d).
    camera.SetProjection(100, 1, 1000, 1);
    const Vector3D pos = camera.GetPos();
    DragCamera(c.dx, c.dy, 2);
    // For 30 pixels down, d = -30 / 300 = -0.1 and the width becomes 100 x exp(-0.2), about 81.9.
    // At the upper limit d = 0.1 gives about 122.1, however far the mouse went.
    EXPECT_NEAR(camera.GetWidth(), 100 * std::exp(2 * c.d), 1e-3f);
    // An orthographic picture does not change size with distance, so the zoom works through the
    // width and the camera stays put.
    EXPECT_NEAR((camera.GetPos() - pos).norm(), 0.0f, 1e-5f);
  }
}

TEST_F(CameraSteps, PerspectiveZoomMovesBackForUpOrLeftAndForwardForDownOrRight) {
  const struct {
    float dx, dy;
    bool back;
  } cases[] = {{-30, 0, true}, {0, -30, true}, {30, 0, false}, {0, 45, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    PerspCamera& camera = Place(persp, 600, 600);
    persp.SetPerspective(kPi / 3, 1, 1000, 1);
    const Vector3D dir = camera.GetDir();
    // The pivot is the origin here, so the length of the position is the distance to the pivot,
    // 100 at the start.
    const float before = camera.GetPos().norm();
    DragCamera(c.dx, c.dy, 2);
    const float after = camera.GetPos().norm();
    if (c.back)
      EXPECT_GT(after, before + 0.01f);
    else
      EXPECT_LT(after, before - 0.01f);
    EXPECT_NEAR((camera.GetDir() - dir).norm(), 0.0f, 1e-5f);
    // Straight along the view direction.
    EXPECT_NEAR(camera.GetPos().x, 0.0f, 1e-3f);
    EXPECT_NEAR(camera.GetPos().z, 0.0f, 1e-3f);
  }
}

TEST_F(CameraSteps, AnEmptyViewportLeavesTheCameraAlone) {
  // A zero width or height cannot be used to turn pixels into a share of the view, so each drag
  // kind has to leave the camera as it is.
  for (const Rct& vp : {Rct(0, 0, 0, 600), Rct(0, 0, 800, 0)}) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(kind);
      PerspCamera& camera = Place(persp, 800, 600);
      persp.SetPerspective(kPi / 3, 1, 1000, 1);
      // Set after Place(), which would otherwise put a usable viewport back.
      camera.SetViewport(vp);
      const Matrix4D before = camera.GetWorldTM();
      DragCamera(50, 40, kind);
      EXPECT_TRUE(camera.GetWorldTM().equal(before));
    }
  }
  SetCurrentCamera(nullptr);
  DragCamera(50, 40, 0);  // no camera: nothing to do, no crash
}

TEST(LightSteps, DirectionFollowsTheMouseAndNeverSinksBelowTheHorizon) {
  struct Case {
    Vector4D light;
    int dx, dy;
    Vector3D want;  // direction of the result
  };
  // The factor that makes the lifted vector unit length again: the horizontal part 0.196116 and
  // the height 0.3 have a length of about 0.3584, so the factor is about 2.79 and the expected
  // direction about (-0.547, 0, 0.837).
  const float lifted = 1.0f / std::sqrt(0.196116f * 0.196116f + 0.09f);
  const Case cases[] = {
      // Straight down: the step leans it to -X, then z is lifted to 0.3 before normalising.
      {Vector4D(0, 0, -1, 0), 30, 0, Vector3D(-0.196116f * lifted, 0, 0.3f * lifted)},
      {Vector4D(0, 0, 2, 1), 0, 15, Vector3D(0, 0.0995037f, 0.995037f)},
      {Vector4D(0, 0, 1.5f, 1), 0, 0, Vector3D(0, 0, 1)},
  };
  for (const Case& c : cases) {
    Vector4D light = c.light;
    const float length = Vector3D(c.light.x, c.light.y, c.light.z).norm();
    DragLightDirection(light, c.dx, c.dy);
    const Vector3D got(light.x, light.y, light.z);
    // The length carries the light's brightness, so a change of direction must keep it. The checks
    // below divide by it to compare pure directions.
    EXPECT_NEAR(got.norm(), length, 1e-4f);
    EXPECT_NEAR(got.x / length, c.want.x, 1e-4f);
    EXPECT_NEAR(got.y / length, c.want.y, 1e-4f);
    EXPECT_NEAR(got.z / length, c.want.z, 1e-4f);
    EXPECT_EQ(light.w, 1.0f);
  }
}

TEST(LightSteps, BrightnessAndAmbientStayInTheirRanges) {
  const struct {
    float length;
    int dx;
    float want;
  } lights[] = {{1, 256, 2}, {1, 5000, 2}, {1, -256, 0.1f}, {0.5f, 64, 0.75f}, {1.5f, -64, 1.25f}};
  // The length grows by dx / 256 and is held between 0.1 and 2: 0.5 + 64 / 256 = 0.75, while 1 -
  // 256 / 256 = 0 is raised to 0.1.
  for (const auto& c : lights) {
    Vector4D light(0, 0.6f * c.length, 0.8f * c.length, 0);
    // The large vertical distance shows that only horizontal motion counts.
    DragLightBrightness(light, c.dx, 999);
    EXPECT_NEAR(Vector3D(light.x, light.y, light.z).norm(), c.want, 1e-5f);
    // The start vector has y : z = 0.6 : 0.8, and an unchanged ratio of 0.75 means the light kept
    // its direction.
    EXPECT_NEAR(light.y / light.z, 0.75f, 1e-5f);
    EXPECT_EQ(light.w, 1.0f);
  }
  const float saved = AppOptions::LightAmbient;
  const struct {
    float start;
    int dx;
    float want;
  } ambient[] = {{0.5f, 128, 1.0f}, {0.9f, 256, 1.0f}, {0.2f, -256, 0.0f}, {0.25f, 64, 0.5f}};
  // The same 256 pixels per unit apply here, with limits of 0 and 1: 0.25 + 64 / 256 = 0.5, and
  // 0.9 + 1 is cut to 1.
  for (const auto& c : ambient) {
    AppOptions::LightAmbient = c.start;
    DragAmbient(c.dx, -999);
    EXPECT_FLOAT_EQ(AppOptions::LightAmbient, c.want);
    // The step has to update the model view as well as the option.
    EXPECT_FLOAT_EQ(GetModelView().LightAmbient, c.want);
  }
  AppOptions::LightAmbient = saved;
}

TEST(NavigationTexts, ValuesShowOnlyWhileTheirDragRuns) {
  const float savedAmbient = AppOptions::LightAmbient;
  float savedLight[4];
  GetOptionsShell().GetLightDirection(savedLight);
  AppOptions::LightAmbient = 0.5f;
  const float light[4] = {0, 0, 1, 1};
  GetOptionsShell().SetLightDirection(light);
  TextWidget text;
  // A draw code writes its text into the current widget, so this one must be current during the
  // loop and be replaced before it goes out of scope.
  SetCurrentWidget(&text);
  PenInterface* pen = GetPenInterface();
  struct Case {
    int button;      // the bar button pressed first (its drag mode)
    int drawCode;
    const char* want;
  };
  // Button 6 starts the ambient drag, whose value of 0.5 is drawn by code 106 as 50; button 5
  // starts the brightness drag, whose light length of 1 is drawn by code 105 as 100. The other
  // pairs ask for a value whose drag is not running.
  const Case cases[] = {{6, 106, "50"}, {6, 105, ""}, {5, 105, "100"}, {5, 106, ""}, {0, 105, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " " << c.drawCode);
    EXPECT_TRUE(pen->OnNavigationButton(c.button));
    // The old text must be overwritten even when the result is empty.
    text.Text = "stale";
    EXPECT_FALSE(pen->OnNavigationButton(c.drawCode));
    EXPECT_EQ(std::string(text.Text.c_str()), c.want);
  }
  RestoreCurrentWidget();
  ResetCameraDrag();
  AppOptions::LightAmbient = savedAmbient;
  GetOptionsShell().SetLightDirection(savedLight);
}

TEST(NavigationTexts, HalfSpeedComesFromTheNavigatorAndAnyBarClickClearsIt) {
  PenInterface* pen = GetPenInterface();
  // The flag is combined with a button index, and the drag mode is that index plus one, which
  // leaves mode 0 for no drag.
  EXPECT_TRUE(pen->OnNavigationButton(kNavigatorHalfSpeed | 0));
  EXPECT_EQ(CameraDragMode(), 1);
  EXPECT_TRUE(CameraDragHalfSpeed());
  EXPECT_TRUE(pen->OnNavigationButton(kNavigatorHalfSpeed | 2));
  EXPECT_EQ(CameraDragMode(), 3);
  EXPECT_TRUE(CameraDragHalfSpeed());
  EXPECT_TRUE(pen->OnNavigationButton(1));
  EXPECT_EQ(CameraDragMode(), 2);
  EXPECT_FALSE(CameraDragHalfSpeed());
  ResetCameraDrag();
}

TEST(HiddenLayerWarning, ShowsTheCentredMessageForTwoSeconds) {
  platform::ResetTestClock();
  // An empty message with no duration puts out anything an earlier test left on the screen.
  ShowHudMessage("", 0);
  const uint32_t now = platform::GetTickCount();
  EXPECT_EQ(HudMessageOpacity(now), 0.0f);
  WarnInvisibleLayer();
  EXPECT_EQ(HudMessageOpacity(now + 1900), 1.0f);
  // After two seconds at full opacity the message fades through the third one, so at 2500 it is
  // still partly visible.
  EXPECT_GT(HudMessageOpacity(now + 2500), 0.0f);
  EXPECT_EQ(HudMessageOpacity(now + 3100), 0.0f);
  ShowHudMessage("", 0);
}

TEST(HiddenLayerWarning, WithTheInterfaceBuiltItsNoticeShowsAndFadesOutAfterThreeSeconds) {
  platform::ResetTestClock();
  ShowHudMessage("", 0);
  BaseWidget* column = EnsureMainColumn();
  auto* notice = new FrameWidget;
  notice->Visible = false;
  column->AddSubWidget(notice);
  // With this pointer set, the warning shows the notice instead of the centred message.
  InvisibleLayerNotice = notice;
  platform::AdvanceTestClock(5000);
  const uint32_t now = platform::GetTickCount();
  WarnInvisibleLayer();
  EXPECT_TRUE(notice->Visible);
  EXPECT_EQ(InvisibleLayerNoticeTime, now);
  EXPECT_EQ(HudMessageOpacity(now), 0.0f) << "not also the centred message";
  FadeHudNotice(notice, InvisibleLayerNoticeTime, now + 1900);
  EXPECT_TRUE(notice->Visible);
  // The top byte of the colour is its alpha, which the fade lowers.
  EXPECT_EQ(notice->Color >> 24, 0xFFu);
  FadeHudNotice(notice, InvisibleLayerNoticeTime, now + 2500);
  EXPECT_TRUE(notice->Visible);
  EXPECT_LT(notice->Color >> 24, 0xFFu);
  FadeHudNotice(notice, InvisibleLayerNoticeTime, now + 3000);
  EXPECT_FALSE(notice->Visible);
  // The column owns the notice and destroys it on the next line, so the global pointer is cleared
  // first.
  InvisibleLayerNotice = nullptr;
  column->DestroySubWidgets();
  platform::ResetTestClock();
}

}  // namespace
