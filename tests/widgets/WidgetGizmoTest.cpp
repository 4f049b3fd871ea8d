// The widget gizmos over an orthographic test camera: picking, the axis-constrained drag, consumption of
// the press, the screen-constant size and the scale that follows the cursor offset.
#include <gtest/gtest.h>

#include "platform/win/KeyState.h"
#include "widgets/GizmoCamera.h"
#include "widgets/WidgetGizmos.h"

namespace {

class WidgetGizmoTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) platform::SetKeyDown(vk, false);
  }
  // The screen point of position + (ax, ay, az) x the gizmo's axis length.
  void Tip(const Vector3D& position, float projLength, Vector3D axis, int* x, int* y) {
    const float L = GizmoAxisLength(&camera, position, projLength);
    camera.ScreenOf(position + axis * L, x, y);
  }
  GizmoCamera camera;
  ScopedCamera current{&camera};
  Matrix4D target = Matrix4D::identity;
};

TEST_F(WidgetGizmoTest, AxisLengthKeepsItsPixelSizeUnderZoom) {
  const Vector3D p(3, 4, 5);
  const float near = GizmoAxisLength(&camera, p, 0.15f);
  camera.zoom = 4.0f;
  const float far = GizmoAxisLength(&camera, p, 0.15f);
  EXPECT_NEAR(near * 10.0f, far * 40.0f, 1e-3f);  // pixels = L x k
  EXPECT_NEAR(near * 10.0f, 0.15f * 400.0f, 1e-3f);
}

TEST_F(WidgetGizmoTest, PickTiesGoToTheLaterHandle) {
  const float L = 10.0f;
  struct Case {
    Vector3D world;
    float tolerance;
    DragMode expected;
  };
  const Case cases[] = {
      {{10, 0, 0}, 0.5f, DM_X},         // on the X tip
      {{0, 10, 0}, 0.5f, DM_Y},         // on the Y tip
      {{0, 0, 0}, 0.5f, DM_CENTER},     // the Z tip lies on the ray through the centre: the later wins
      {{10, 10, 0}, 1.5f, DM_Y},        // as far from X as from Y
      {{5, 5, 0}, 1.0f, DM_CENTER},     // X, Y and the centre tie
      {{5, 5, 0}, 0.5f, DM_NONE},       // all out of reach
  };
  for (const Case& c : cases) {
    int x, y;
    camera.ScreenOf(c.world, &x, &y);
    EXPECT_EQ(GizmoPick(&camera, x, y, Vector3D(0, 0, 0), L, c.tolerance), c.expected)
        << c.world.x << "," << c.world.y;
  }
}

TEST_F(WidgetGizmoTest, ModifiersBlockThePick) {
  TranslateTool tool;
  tool.SetTarget(&target);
  int x, y;
  Tip(Vector3D(0, 0, 0), tool.ArrowLen, Vector3D(1, 0, 0), &x, &y);
  for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
    platform::SetKeyDown(vk, true);
    tool.OnLButtonDown(x, y);
    EXPECT_EQ(tool.Mode, DM_NONE) << vk;
    platform::SetKeyDown(vk, false);
  }
  tool.OnLButtonDown(x, y);
  EXPECT_EQ(tool.Mode, DM_X);
}

TEST_F(WidgetGizmoTest, OnlyTheMoveToolConsumesAPickedPress) {
  uiMoveTool move;
  TranslateTool translate;
  ScaleTool scale;
  move.SetTarget(&target);
  translate.SetTarget(&target);
  scale.SetTarget(&target);
  int x, y;
  Tip(Vector3D(0, 0, 0), move.ArrowLen * (1.0f - move.MaxSelDist), Vector3D(1, 0, 0), &x, &y);
  EXPECT_TRUE(move.OnLButtonDown(x, y));
  EXPECT_EQ(move.Mode, DM_X);
  EXPECT_FALSE(move.OnLButtonUp(x, y));
  EXPECT_EQ(move.Mode, DM_NONE);
  EXPECT_FALSE(move.OnLButtonDown(700, 20));  // nothing there
  Tip(Vector3D(0, 0, 0), translate.ArrowLen, Vector3D(1, 0, 0), &x, &y);
  EXPECT_FALSE(translate.OnLButtonDown(x, y));
  EXPECT_EQ(translate.Mode, DM_X);
  EXPECT_FALSE(scale.OnLButtonDown(x, y));
  EXPECT_EQ(scale.Mode, DM_X);
}

TEST_F(WidgetGizmoTest, AxisDragFollowsTheLargestComponentAndAPerpendicularMoveKeepsTheAxis) {
  TranslateTool tool;
  target.setTranslation(Vector3D(2, 3, 0));
  tool.SetTarget(&target);
  int x, y;
  Tip(Vector3D(2, 3, 0), tool.ArrowLen, Vector3D(1, 0, 0), &x, &y);
  tool.OnLButtonDown(x, y);
  ASSERT_EQ(tool.Mode, DM_X);
  // Diagonal: 30 pixels right, 50 up → x moves by the larger 5 units, in x's own direction.
  tool.OnMouseMove(x + 30, y - 50, 1);
  EXPECT_NEAR(target.getTranslation().x, 7.0f, 1e-4f);
  EXPECT_NEAR(target.getTranslation().y, 3.0f, 1e-4f);
  // Straight up, perpendicular to X on screen: X keeps its start value.
  tool.OnMouseMove(x, y - 50, 1);
  EXPECT_NEAR(target.getTranslation().x, 2.0f, 1e-4f);
  // Without the left button the drag ends.
  EXPECT_FALSE(tool.OnMouseMove(x + 30, y, 0));
  EXPECT_EQ(tool.Mode, DM_NONE);
  EXPECT_NEAR(target.getTranslation().x, 2.0f, 1e-4f);
}

TEST_F(WidgetGizmoTest, CentreDragOfTheMoveToolMovesFreelyInTheScreenPlane) {
  uiMoveTool tool;
  tool.SetTarget(&target);
  int x, y;
  camera.ScreenOf(Vector3D(0, 0, 0), &x, &y);
  ASSERT_TRUE(tool.OnLButtonDown(x, y));
  ASSERT_EQ(tool.Mode, DM_CENTER);
  EXPECT_TRUE(tool.OnMouseMove(x + 20, y + 10, 1));
  EXPECT_NEAR(target.getTranslation().x, 2.0f, 1e-4f);
  EXPECT_NEAR(target.getTranslation().y, -1.0f, 1e-4f);
}

TEST_F(WidgetGizmoTest, ScaleFollowsTheOffsetSinceThePress) {
  ScaleTool tool;
  tool.SetTarget(&target);
  int x, y;
  Tip(Vector3D(0, 0, 0), tool.ArrowLen, Vector3D(1, 0, 0), &x, &y);
  tool.OnLButtonDown(x, y);
  ASSERT_EQ(tool.Mode, DM_X);
  // 100 pixels = 10 world units at k = 10: +0.01, however many events report it.
  for (int i = 0; i < 5; ++i) tool.OnMouseMove(x + 100, y, 1);
  EXPECT_NEAR(tool.Scale.x, 1.01f, 1e-5f);
  EXPECT_NEAR(tool.Scale.y, 1.0f, 1e-6f);
  EXPECT_NEAR(target.m[0][0], 1.01f, 1e-5f);
  tool.OnMouseMove(x, y, 1);
  EXPECT_NEAR(target.m[0][0], 1.0f, 1e-5f);
}

TEST_F(WidgetGizmoTest, LockedUniformScaleScalesEveryAxis) {
  ScaleTool tool;
  tool.LockUniform = true;
  tool.SetTarget(&target);
  int x, y;
  Tip(Vector3D(0, 0, 0), tool.ArrowLen, Vector3D(1, 0, 0), &x, &y);
  tool.OnLButtonDown(x, y);
  ASSERT_EQ(tool.Mode, DM_CENTER);
  tool.OnMouseMove(x + 100, y, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(target.m[i][i], 1.01f, 1e-5f) << i;
}

TEST_F(WidgetGizmoTest, NoCameraOrNoTargetIsInert) {
  TranslateTool tool;
  EXPECT_FALSE(tool.OnLButtonDown(100, 200));
  EXPECT_EQ(tool.Mode, DM_NONE);
  tool.SetTarget(&target);
  SetCurrentCamera(nullptr);
  tool.OnLButtonDown(100, 200);
  EXPECT_EQ(tool.Mode, DM_NONE);
  tool.Render();
  SetCurrentCamera(&camera);
}

}  // namespace
