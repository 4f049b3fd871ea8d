// Scene-node gizmos over the orthographic test camera (looking along +z): the selection list and its pick
// through stacked owners, a destroyed node leaving the selection, and the move gizmo's axis choice and drag.
#include <gtest/gtest.h>

#include "platform/win/KeyState.h"
#include "engine/NodeStream.h"
#include "scene/Geometry.h"
#include "engine_root/SceneLibrary.h"
#include "widgets/GizmoCamera.h"
#include "widgets/NodeGizmos.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

// A transform owning a 2 x 2 quad in its xy plane.
struct Owner {
  // The quad spans -1 to 1 in x and y at depth z, so owners at different z lie behind each other
  // on the same pick ray. The box gets a thickness of 0.02 so that it is not flat along that ray.
  explicit Owner(float z) {
    transform.LocalTM.setTranslation(Vector3D(0, 0, z));
    geometry.Mesh.createQuad(Vector3D(-1, -1, 0), Vector3D(1, -1, 0), Vector3D(1, 1, 0), Vector3D(-1, 1, 0));
    geometry.AABB = AABoundBox(Vector3D(-1, -1, -0.01f), Vector3D(1, 1, 0.01f));
    transform.LinkChild(&geometry);
  }
  // Members are destroyed in reverse order, geometry before transform. A test therefore empties
  // the transform's child list first, or the transform would still point at a dead child.
  TransformNode transform;
  Geometry geometry;
};

class NodeGizmoTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    tool.Scene = &scene;
  }
  void TearDown() override {
    // Owners are locals of the test body and are gone by now, so the scene must drop its pointers
    // to them before it is destroyed itself.
    scene.children.clear();
    WidgetTest::TearDown();
  }
  GizmoCamera camera;
  // Declared after the camera it refers to, so it is destroyed while the camera still exists.
  ScopedCamera current{&camera};
  SNode scene;
  SelectionTool tool;
};

TEST_F(NodeGizmoTest, ListOperationsAndDuplicates) {
  SNode a, b;
  tool.Select(&a);
  tool.Select(&b);
  // Selecting a node twice adds it twice, giving a, b, a. One Deselect then removes both entries
  // of a, which leaves only b.
  tool.Select(&a);
  EXPECT_EQ(tool.GetNSelected(), 3);
  tool.Deselect(&a);
  EXPECT_EQ(tool.GetNSelected(), 1);
  EXPECT_EQ(tool.GetSelected(0), &b);
  EXPECT_EQ(tool.GetSelected(-1), nullptr);
  // With one node selected, index 1 is just past the end and answers null like the negative index.
  EXPECT_EQ(tool.GetSelected(1), nullptr);
}

TEST_F(NodeGizmoTest, ADestroyedNodeLeavesTheSelection) {
  SNode keep;
  auto* gone = new SNode();
  tool.Select(gone);
  tool.Select(&keep);
  delete gone;
  ASSERT_EQ(tool.GetNSelected(), 1);
  EXPECT_EQ(tool.GetSelected(0), &keep);
}

TEST_F(NodeGizmoTest, PickTogglesOwnersAlongTheRay) {
  Owner near(0), far(5);
  scene.LinkChild(&near.transform);
  scene.LinkChild(&far.transform);
  int x, y;
  // The point lands on pixel (105, 195), inside both quads, which cover 90 to 110 by 190 to 210 on
  // screen.
  camera.ScreenOf(Vector3D(0.5f, 0.5f, 0), &x, &y);
  platform::SetKeyDown(VK_SHIFT, true);
  tool.Pick(x, y);
  platform::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(tool.GetNSelected(), 0);  // a modifier belongs to the camera
  tool.Pick(x, y);
  EXPECT_TRUE(tool.IsSelected(&near.transform));
  EXPECT_TRUE(tool.IsSelected(&far.transform));  // the pick went on along the ray
  // The near owner is met first. It is already selected, so this pick takes it out and stops
  // before reaching the far one.
  tool.Pick(x, y);
  EXPECT_FALSE(tool.IsSelected(&near.transform));  // deselected, and the pick ended there
  EXPECT_TRUE(tool.IsSelected(&far.transform));
  camera.ScreenOf(Vector3D(3, 3, 0), &x, &y);
  tool.Pick(x, y);  // beside both quads
  EXPECT_EQ(tool.GetNSelected(), 1);
  near.transform.children.clear();
  far.transform.children.clear();
}

TEST_F(NodeGizmoTest, MoveToolHasNoAxisAtTheCentreAndMovesAlongTheWorldAxis) {
  TransformNode target;
  target.LocalTM.setTranslation(Vector3D(2, 0, 0));
  MoveTool move;
  move.SetTarget(&target);
  int cx, cy;
  camera.ScreenOf(Vector3D(2, 0, 0), &cx, &cy);
  // The target at x = 2 shows at pixel (120, 200). Exactly on its centre no direction is favoured,
  // so no axis is active.
  move.OnMouseMove(cx, cy, 0);
  EXPECT_EQ(move.ActiveAxis, 0);
  move.OnMouseMove(cx + 30, cy, 0);  // towards +x on screen
  EXPECT_EQ(move.ActiveAxis, 1);
  move.OnButtonDown(cx + 30, cy);
  // The drag is measured from the button press at cx + 30: 20 pixels right at 10 per unit is 2
  // units, so x goes from 2 to 4. The upward part is dropped because the x axis is active.
  move.OnMouseMove(cx + 50, cy - 40, 1);  // 2 units right, 4 up: only x moves
  EXPECT_NEAR(target.LocalTM.getTranslation().x, 4.0f, 1e-4f);
  EXPECT_NEAR(target.LocalTM.getTranslation().y, 0.0f, 1e-4f);
  // Alt ends the drag even with the button held.
  platform::SetKeyDown(VK_MENU, true);
  // Had the drag gone on, 60 pixels from the press would have put x at 2 + 6 = 8. It must stay at
  // 4.
  move.OnMouseMove(cx + 90, cy, 1);
  platform::SetKeyDown(VK_MENU, false);
  EXPECT_FALSE(move.Dragging);
  EXPECT_NEAR(target.LocalTM.getTranslation().x, 4.0f, 1e-4f);
}

TEST_F(NodeGizmoTest, RotateToolCentreHandleMovesFreelyInTheScreenPlane) {
  TransformNode target;
  RotateTool rotate;
  rotate.SetTarget(&target);
  int x, y;
  camera.ScreenOf(Vector3D(0, 0, 0), &x, &y);
  rotate.OnButtonDown(x, y);
  ASSERT_EQ(rotate.Mode, DM_CENTER);
  // Screen y grows downwards, so 10 pixels right and 20 down become +1 in x and -2 in y. Unlike an
  // axis drag, both parts count.
  rotate.OnMouseMove(x + 10, y + 20, 1);
  EXPECT_NEAR(target.LocalTM.getTranslation().x, 1.0f, 1e-4f);
  EXPECT_NEAR(target.LocalTM.getTranslation().y, -2.0f, 1e-4f);
  rotate.OnButtonUp(x, y);
  EXPECT_EQ(rotate.Mode, DM_NONE);
}

}  // namespace

namespace {

TEST(ArrowModelTest, ShippedArrowIsAGeometryAlongZUnderTheToolsShader) {
  // Other tests in the same process may have registered the scene classes already, so they are
  // registered only if "Shader" has no creator yet.
  static const bool registered = [] {
    if (!GetClassRegistry()->CreatorByName("Shader")) RegisterSceneClasses();
    return true;
  }();
  (void)registered;
  SNode* model = LoadNodeFile(MORVANE_SOURCE_DIR "/data/Models/arrow.c2m");
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->GetClassName(), "Shader");
  EXPECT_EQ(model->name, "transformtools");
  // This must hold before GetChild(0) is used, and the cast below answers null if the child is not
  // a Geometry.
  ASSERT_EQ(model->GetNChildren(), 1);
  auto* geometry = dynamic_cast<Geometry*>(model->GetChild(0));
  ASSERT_NE(geometry, nullptr);
  EXPECT_GT(geometry->Mesh.getNInd(), 0);
  EXPECT_FLOAT_EQ(geometry->AABB.maxv.z, 1.0f);
  EXPECT_FLOAT_EQ(geometry->AABB.minv.z, 0.0f);
}

}  // namespace
