// The navigator in the real 800 x 600 render window (its icon sheet copied from the shipped data into the
// scratch folder), and the axis views that turn the current camera.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app_shell/ShellServices.h"
#include "app_view/MayaController.h"
#include "engine_root/Camera.h"
#include "main_window/MainWindowShared.h"
#include "model/PolyMesh.h"
#include "platform/win/KeyState.h"
#include "math/rsDraw.h"
#include "simple_widgets/PanelWidget.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/CameraNavigation.h"
#include "main_window/MainLayout.h"
#include "main_window/MainWindowServices.h"
#include "main_window/Navigator.h"

namespace {

class NavigatorWindowTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories("Textures/icons");
    std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures/icons/Navigation.dds",
                               "Textures/icons/Navigation.dds",
                               std::filesystem::copy_options::overwrite_existing);
    BaseWidget* column = EnsureMainColumn();
    column->Rect = Rct(800 - 104, 0, 104, 600);
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    MainColumn = nullptr;
  }
  std::vector<DrawTexRect*> Icons() {
    std::vector<DrawTexRect*> out;
    for (int32_t i = 0; i < NavigatorWindow->SubWidgets.NValues; ++i)
      if (auto* d = dynamic_cast<DrawTexRect*>(NavigatorWindow->SubWidgets.Values[i]); d && d->Rect.y > -10 &&
                                                                                         d->Rect.w == 32)
        out.push_back(d);
    return out;
  }
};

TEST_F(NavigatorWindowTest, BuiltOnceWithThreeIconsThatLightUpUnderTheCursor) {
  BuildNavigatorWindow();
  FrameWidget* first = NavigatorWindow;
  ASSERT_NE(first, nullptr);
  BuildNavigatorWindow();
  EXPECT_EQ(NavigatorWindow, first);
  int windows = 0;
  for (int32_t i = 0; i < MainColumn->SubWidgets.NValues; ++i)
    windows += std::string(MainColumn->SubWidgets.Values[i]->Name.c_str()) == "NAVIGATOR";
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(first->Rect, Rct(float(NavigatorPanelX()), 64, 100, 32));
  EXPECT_TRUE(first->Pinned);

  const std::vector<DrawTexRect*> icons = Icons();
  ASSERT_EQ(icons.size(), 3u);
  const int sheet = IRS->GetTextureID(kNavigationSheet);
  ASSERT_GE(sheet, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(icons[size_t(k)]->Rect, Rct(float(2 + 32 * k), -4, 32, 32)) << k;
    EXPECT_EQ(icons[size_t(k)]->Textures[0], sheet) << k;
    EXPECT_EQ(icons[size_t(k)]->uv, Rct(0.25f * float(k + 1), 0, 0.25f, 0.5f)) << k;
    EXPECT_STREQ(icons[size_t(k)]->Hint.c_str(), kNavigatorIcons[k].hint);
  }
  Frame();
  const Rct move(icons[1]->AbsX, icons[1]->AbsY, 32, 32);
  Push(SDL_MOUSEMOTION, int(move.x + 16), int(move.y + 16));
  Frame();
  EXPECT_EQ(icons[1]->Color, 0xFFFFFFFFu);
  EXPECT_EQ(icons[0]->Color, 0xA0FFFFFFu);
  EXPECT_EQ(icons[2]->Color, 0xA0FFFFFFu);
  Push(SDL_MOUSEMOTION, 10, 500);
  Frame();
  EXPECT_EQ(icons[1]->Color, 0xA0FFFFFFu);
}

std::vector<float> Row(const Matrix4D& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
TEST_F(NavigatorWindowTest, TheScaleIconDragZoomsAndAReleaseOutsideTheWindowEndsIt) {
  InstallMainWindowServices();
  PerspCamera camera;
  ICamera* previous = GetCurrentCamera();
  camera.SetViewport(Rct(0, 0, 800, 600));
  camera.SetAxes(Vector3D::oX, Vector3D::oZ, Vector3D::oY);
  camera.SetPos(Vector3D(0, -100, 0));
  camera.SetPerspective(3.14159265f / 3, 1, 1000, 800.0f / 600.0f);
  SetCurrentCamera(&camera);
  ResetCameraDrag();
  BuildNavigatorWindow();
  Frame();
  const std::vector<DrawTexRect*> icons = Icons();
  ASSERT_EQ(icons.size(), 3u);
  const int x = int(icons[2]->AbsX + 16), y = int(icons[2]->AbsY + 16);
  Push(SDL_MOUSEMOTION, x, y);
  Push(SDL_MOUSEBUTTONDOWN, x, y);
  Frame();
  ASSERT_EQ(CameraDragMode(), 3);
  EXPECT_TRUE(CameraDragHalfSpeed());
  const float before = camera.GetPos().norm();
  Push(SDL_MOUSEMOTION, x, y + 60);
  Frame();
  ShellServices.UpdateMouseDrag();
  const float zoomed = camera.GetPos().norm();
  EXPECT_GT(std::fabs(zoomed - before), 1.0f) << "the drag moved the camera along its view";
  // Released far outside the navigator: the drag ends there, and later moves turn nothing.
  Push(SDL_MOUSEMOTION, 50, 550);
  Push(SDL_MOUSEBUTTONUP, 50, 550);
  Frame();
  ShellServices.UpdateMouseDrag();
  EXPECT_EQ(CameraDragMode(), 0);
  const Vector3D still = camera.GetPos();
  Push(SDL_MOUSEMOTION, 60, 300);
  Frame();
  ShellServices.UpdateMouseDrag();
  EXPECT_NEAR((camera.GetPos() - still).norm(), 0.0f, 1e-5f);
  ResetCameraDrag();
  platform::SetMouseButton(VK_LBUTTON, false);
  SetCurrentCamera(previous);
}

Vector3D Axis(const Matrix4D& m, int r) { return Vector3D(m.m[r][0], m.m[r][1], m.m[r][2]); }

void ExpectNear(const Vector3D& a, const Vector3D& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Each view turns the camera about the orbit centre: the model there stays in the middle of the view, at
// the distance the camera had (a camera that only turned in place would look past it).
TEST(AxisViews, EachViewLooksAtTheOrbitCentreAlongItsAxisFromTheSameDistance) {
  PerspCamera camera;
  ICamera* previous = SetCurrentCamera(&camera);
  const Vector4D previousPivot = CameraPivot;
  CameraPivot = Vector4D(1, 2, 3, 1);
  const Vector3D pivot(1, 2, 3);
  const float distance = (Vector3D(10, 20, 30) - pivot).norm();
  struct Case {
    int a, b, c;
  };
  const Case cases[] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
    camera.SetPos(Vector3D(10, 20, 30));
    EXPECT_TRUE(SetAxisView(c.a, c.b, c.c));
    const Matrix4D once = camera.GetWorldTM();
    // Each view looks its own way: -a along x, -b along y, c along z; the up axis is +z for the four
    // horizontal views.
    const Vector3D dir = camera.GetDir();
    EXPECT_EQ(Row(once, 2), (std::vector<float>{float(-c.a), float(-c.b), float(c.c)}));
    EXPECT_EQ(dir.dot(Vector3D(float(-c.a), float(-c.b), float(c.c))), 1.0f);
    if (c.c == 0) EXPECT_EQ(Row(once, 1), (std::vector<float>{0, 0, 1}));
    ExpectNear(camera.GetPos(), pivot - dir * distance);
    EXPECT_NEAR((pivot - camera.GetPos()).dot(dir), distance, 1e-3f) << "the centre lies ahead, on the view's axis";
    // A right-handed rotation: orthonormal rows, view = right x up.
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(Axis(once, r).norm(), 1.0f, 1e-6f);
    EXPECT_NEAR(Axis(once, 0).dot(Axis(once, 1)), 0.0f, 1e-6f);
    const Vector3D x = Axis(once, 0), y = Axis(once, 1);
    EXPECT_EQ(Vector3D(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x).dot(dir), 1.0f);
    // Repeating the view leaves the transform unchanged.
    SetAxisView(c.a, c.b, c.c);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Row(camera.GetWorldTM(), r), Row(once, r)) << r;
    ExpectNear(camera.GetPos(), Axis(once, 3));
  }
  // A camera at the orbit centre keeps its place and only turns.
  camera.SetPos(pivot);
  SetAxisView(0, 0, -1);
  ExpectNear(camera.GetPos(), pivot, 0);
  // Several non-zero arguments: the first one decides.
  SetAxisView(1, 0, 0);
  const Matrix4D single = camera.GetWorldTM();
  SetAxisView(0, 0, 1);
  SetAxisView(1, -1, 1);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(Row(camera.GetWorldTM(), r), Row(single, r)) << r;
  // Without a current camera nothing is turned.
  SetCurrentCamera(nullptr);
  EXPECT_TRUE(SetAxisView(0, 1, 0));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(Row(camera.GetWorldTM(), r), Row(single, r)) << r;
  SetCurrentCamera(previous);
  CameraPivot = previousPivot;
}

// A new model moves the orbit centre to the middle of its bounding box (model units x ViewScale) and slides
// the camera across its line of sight until the middle lies on it; the camera's direction and its depth
// to the middle stay.
TEST(AxisViews, ANewModelIsOrbitedAboutItsMiddleInTheMiddleOfTheView) {
  PerspCamera camera;
  ICamera* previous = SetCurrentCamera(&camera);
  const Vector4D previousPivot = CameraPivot;
  PolyMesh& model = GetPolyMesh();
  model.FaceRecords.Add(FaceRecord());
  model.Bounds = AABoundBox(Vector3D(2, 4, 6), Vector3D(4, 8, 10));
  const float previousScale = model.ViewScale;
  model.ViewScale = 2;
  camera.SetAxes(Vector3D::oX, Vector3D::oZ, Vector3D(0, 1, 0));
  camera.SetPos(Vector3D(50, -100, -20));
  const Vector3D middle(6, 12, 16);
  CentreOrbitOnModel();
  ExpectNear(Vector3D(CameraPivot.x, CameraPivot.y, CameraPivot.z), middle);
  ExpectNear(camera.GetDir(), Vector3D(0, 1, 0), 1e-6f);
  ExpectNear(camera.GetPos(), Vector3D(6, -100, 16));
  // Then every axis view shows the model's middle in the middle of the view.
  SetAxisView(0, 0, -1);
  ExpectNear(camera.GetPos(), middle + Vector3D(0, 0, 112));
  // Without faces nothing moves.
  model.FaceRecords.Free();
  CameraPivot = Vector4D(0, 0, 0, 1);
  CentreOrbitOnModel();
  EXPECT_EQ(CameraPivot.x, 0.0f);
  model.ViewScale = previousScale;
  model.Bounds = AABoundBox();
  SetCurrentCamera(previous);
  CameraPivot = previousPivot;
}

}  // namespace
