/*
 * Checks the perspective and orthographic cameras: their defaults, the matrices they derive, and
 * their part in rendering. The tests build cameras on the stack, change them through setters and
 * compare stored values or projected points with worked numbers. Transforms name their spaces by
 * index: 0 is world, 1 view, 2 projection and 3 screen pixels. Rendering a camera makes it the
 * global current camera, and the fixture clears that state after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/NodeTestSupport.h"
#include "engine/SceneRenderRecorder.h"
#include "engine_root/Camera.h"
#include "math/rsDraw.h"

namespace {

using node_test::FreshNodePool;

void ExpectNear(const Vector3D& a, const Vector3D& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A tolerance of 0 demands equal elements, which the tests use to show that a matrix was left
// untouched.
void ExpectMatrixNear(const Matrix4D& a, const Matrix4D& b, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << "," << c;
}

// The point enters with w = 1, so translations apply to it. Takes its argument by value and leaves
// the caller's point as it was.
Vector4D Project(const Camera& cam, int from, int to, Vector3D p) {
  Vector4D v(p, 1.0f);
  cam.Transform(from, to, v);
  return v;
}

class CameraTest : public ::testing::Test {
 protected:
  // The current camera is global, so clearing it keeps one test's choice from reaching the next.
  void TearDown() override { SetCurrentCamera(nullptr); }
  // A fixture member outlives the locals of a test body, so the pool is still there when the
  // cameras are destroyed.
  FreshNodePool pool_;
};

TEST_F(CameraTest, NewCamerasHaveTheDefaultProjectionAndAxes) {
  struct Case {
    const char* name;
    std::unique_ptr<Camera> camera;
    // For the perspective camera this is the width at the near plane: 20 at depth 10, a half angle
    // of 45 degrees.
    float width;
  };
  Case cases[] = {{"persp", std::make_unique<PerspCamera>(), 20.0f},
                  {"ortho", std::make_unique<OrthoCamera>(), 1000.0f}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.camera->GetAspect(), 4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(c.camera->GetZNear(), 10.0f, 1e-3f);
    EXPECT_NEAR(c.camera->GetZFar(), 10000.0f, 1.0f);
    EXPECT_NEAR(c.camera->GetWidth(), c.width, 1e-3f);
    ExpectNear(c.camera->GetDir(), Vector3D(0, 1, 0), 1e-6f);
    ExpectNear(c.camera->GetUp(), Vector3D(0, 0, 1), 1e-6f);
    ExpectNear(c.camera->GetRight(), Vector3D(1, 0, 0), 1e-6f);
    Rct vp = c.camera->GetViewport();
    EXPECT_EQ(vp.x, 0.0f);
    EXPECT_EQ(vp.w, 1024.0f);
    EXPECT_EQ(vp.h, 768.0f);
  }
}

TEST_F(CameraTest, ClassNamesTagsAndTheCamerasOwnEmptyName) {
  PerspCamera persp;
  OrthoCamera ortho;
  persp.SetName("Main");
  EXPECT_STREQ(persp.GetClassName(), "PerspCamera");
  EXPECT_STREQ(ortho.GetClassName(), "OrthoCamera");
  EXPECT_EQ(persp.GetClassID(), 0x4D43504Eu);
  EXPECT_EQ(ortho.GetClassID(), 0x4D434F4Eu);
  // SetName("Main") above has no effect on what GetName answers.
  EXPECT_STREQ(persp.GetName(), "");
}

TEST_F(CameraTest, APointOnTheViewAxisProjectsToTheViewportCentre) {
  PerspCamera persp;
  OrthoCamera ortho;
  for (Camera* cam : {static_cast<Camera*>(&persp), static_cast<Camera*>(&ortho)}) {
    SCOPED_TRACE(cam->GetClassName());
    cam->SetPos(Vector3D(100, -200, 50));
    // The point lies 500 ahead along +y, the default direction, so it lands at the middle of 1024
    // x 768: (512, 384).
    Vector4D s = Project(*cam, 0, 3, Vector3D(100, 300, 50));
    EXPECT_NEAR(s.x, 512.0f, 1e-2f);
    EXPECT_NEAR(s.y, 384.0f, 1e-2f);
    EXPECT_GT(s.z, 0.0f);
    EXPECT_LT(s.z, 1.0f);
  }
}

TEST_F(CameraTest, ScreenAxesPointRightAndDown) {
  PerspCamera cam;
  // Right of and above the axis at depth 100: x grows to the right, y shrinks upward.
  Vector4D s = Project(cam, 0, 3, Vector3D(5, 100, 5));
  EXPECT_GT(s.x, 512.0f);
  EXPECT_LT(s.y, 384.0f);
  // 10 units right at depth 10 is the edge of the near-plane width 20.
  Vector4D edge = Project(cam, 0, 3, Vector3D(10, 10, 0));
  EXPECT_NEAR(edge.x, 1024.0f, 1e-2f);
}

TEST_F(CameraTest, WorldAndScreenRoundTrip) {
  PerspCamera persp;
  OrthoCamera ortho;
  const Vector3D points[] = {{0, 500, 0}, {-120, 900, 40}, {300, 2000, -250}, {7, 11, 3}};
  for (Camera* cam : {static_cast<Camera*>(&persp), static_cast<Camera*>(&ortho)}) {
    SCOPED_TRACE(cam->GetClassName());
    // An origin other than (0, 0) makes the round trip cover the viewport's offset too.
    cam->SetViewport(Rct(10, 20, 800, 600));
    // Arguments are right, up and direction. These are neither unit length nor exactly
    // perpendicular, so the round trip does not lean on ideal axes.
    cam->SetAxes(Vector3D(1, 0.2f, 0), Vector3D(0, 0.1f, 1), Vector3D(-0.1f, 1, 0.3f));
    cam->SetPos(Vector3D(5, -50, 30));
    for (const Vector3D& p : points) {
      Vector4D s = Project(*cam, 0, 3, p);
      Vector4D back = s;
      cam->Transform(3, 0, back);
      // The allowance grows with distance because perspective depth loses precision far away: at y
      // = 2000 it is 0.05 + 0.2 = 0.25.
      ExpectNear(Vector3D(back.x, back.y, back.z), p, 0.05f + 1e-4f * std::fabs(p.y));
      // Through the view space as well.
      Vector4D v = Project(*cam, 0, 1, p);
      cam->Transform(1, 3, v);
      EXPECT_NEAR(v.x, s.x, 1e-2f);
      EXPECT_NEAR(v.y, s.y, 1e-2f);
    }
  }
}

TEST_F(CameraTest, PickRayAtTheCentreRunsAlongTheViewDirection) {
  PerspCamera cam;
  cam.SetPos(Vector3D(10, 20, 30));
  Line3D ray = cam.GetPickRay(512, 384);
  ExpectNear(ray.dir, Vector3D(0, 1, 0), 1e-4f);
  // The ray starts on the near plane, on the axis through the camera position.
  ExpectNear(ray.o, Vector3D(10, 30, 30), 1e-2f);
}

TEST_F(CameraTest, DepthSettersKeepTheOtherProjectionValues) {
  PerspCamera persp;
  OrthoCamera ortho;
  persp.SetZNear(1);
  EXPECT_NEAR(persp.GetZNear(), 1.0f, 1e-5f);
  EXPECT_NEAR(persp.GetZFar(), 10000.0f, 1.0f);
  EXPECT_NEAR(persp.GetAspect(), 4.0f / 3.0f, 1e-5f);
  // Element [0][0] is 1 / tan(half angle). It stays 1 here, giving 2 * atan(1) = 90 degrees; with
  // the near plane at depth 1 the width is then 2 * 1 * tan 45 = 2.
  EXPECT_NEAR(2.0f * std::atan(1.0f / persp.GetProjTM().m[0][0]), 3.14159265f / 2.0f, 1e-5f);
  EXPECT_NEAR(persp.GetWidth(), 2.0f, 1e-4f);

  ortho.SetZNear(1);
  EXPECT_NEAR(ortho.GetZNear(), 1.0f, 1e-3f);
  EXPECT_NEAR(ortho.GetZFar(), 10000.0f, 1.0f);
  // An orthographic width does not depend on depth, so it stays 1000 where the perspective width
  // shrank.
  EXPECT_NEAR(ortho.GetWidth(), 1000.0f, 1e-2f);
  EXPECT_NEAR(ortho.GetAspect(), 4.0f / 3.0f, 1e-5f);

  // A new aspect keeps the width of 2, so it is the height that gives way, from 1.5 to 1.
  persp.SetAspect(2.0f);
  EXPECT_NEAR(persp.GetAspect(), 2.0f, 1e-5f);
  EXPECT_NEAR(persp.GetWidth(), 2.0f, 1e-4f);
}

TEST_F(CameraTest, DegenerateOrthographicSizesKeepThePreviousProjection) {
  Matrix4D m = Matrix4D::identity;
  // The odd element marks the matrix: a reset to identity or a partial write by a refused call
  // would show.
  m.m[0][1] = 7;
  const Matrix4D before = m;
  // Refused in turn: a zero width, an empty depth range (5 to 5), and a value of 1e30 in the third
  // argument.
  EXPECT_FALSE(MakeOrthoProjTM(m, 0.0f, 1.0f, 1, 100));
  EXPECT_FALSE(MakeOrthoProjTM(m, 10.0f, 1.0f, 5, 5));
  EXPECT_FALSE(MakeOrthoProjTM(m, 10.0f, 1e30f, 1, 100));
  ExpectMatrixNear(m, before, 0);

  OrthoCamera cam;
  // Held as a copy, since a reference would compare the camera's matrix with itself.
  const Matrix4D proj = cam.GetProjTM();
  cam.SetProjection(0.0f, 10, 100, 1);
  ExpectMatrixNear(cam.GetProjTM(), proj, 0);
}

TEST_F(CameraTest, ASingularProjectionKeepsThePreviousInverse) {
  PerspCamera cam;
  const Matrix4D projToView = cam.GetTM(2, 1);
  Matrix4D zero;
  for (auto& row : zero.m)
    for (float& e : row) e = 0;
  // An all-zero matrix has no inverse, so the projection-to-view matrix must stay as copied above
  // and the chain from screen to world must stay finite.
  cam.SetProjTM(zero);
  ExpectMatrixNear(cam.GetTM(2, 1), projToView, 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(cam.GetTM(3, 0).m[r][c]));
}

TEST_F(CameraTest, SetTransformTakesAViewMatrix) {
  PerspCamera cam;
  Matrix4D world;
  Vector3D axis(0.3f, -0.2f, 1);
  axis.normalize();
  world.rotation(axis, 0.7f);
  // Row 3 holds the translation, as points are row vectors.
  world.m[3][0] = 40;
  world.m[3][1] = -15;
  world.m[3][2] = 8;
  Matrix4D view;
  // The camera is given the inverse of a known world matrix; getting that world matrix back shows
  // it inverts the view itself.
  view.affineInverse(world);
  cam.SetTransform(view);
  ExpectMatrixNear(cam.GetViewTM(), view, 1e-5f);
  ExpectMatrixNear(cam.GetWorldTM(), world, 1e-5f);
}

TEST_F(CameraTest, SetDirLeavesTheDerivedMatricesStaleUntilTheNextSetter) {
  PerspCamera cam;
  const Matrix4D view = cam.GetViewTM();
  cam.SetDir(Vector3D(1, 0, 0));
  ExpectNear(cam.GetDir(), Vector3D(1, 0, 0), 0);
  ExpectMatrixNear(cam.GetViewTM(), view, 0);
  cam.SetPos(Vector3D(0, 0, 0));
  // Any setter that rebuilds the matrices will do. World x now feeds view depth, so element [0][2]
  // equals the direction's x, 1.
  EXPECT_NEAR(cam.GetViewTM().m[0][2], 1.0f, 1e-6f);
}

TEST_F(CameraTest, LookAtMeetsTheGroundAndKeepsTheDistance) {
  PerspCamera cam;
  // The direction falls 45 degrees, so from height 100 the view meets z = 0 after 100 along y, at
  // the origin. Moving the target by (50, 50, 0) then moves the camera by the same amount.
  cam.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 1, 1), Vector3D(0, 1, -1));
  cam.SetPos(Vector3D(0, -100, 100));
  ExpectNear(cam.GetLookAt(), Vector3D(0, 0, 0), 1e-3f);
  cam.SetLookAt(Vector3D(50, 50, 0));
  ExpectNear(cam.GetPos(), Vector3D(50, -50, 100), 1e-3f);
  ExpectNear(cam.GetLookAt(), Vector3D(50, 50, 0), 1e-3f);
  // A view parallel to the ground never meets it: a finite point ahead of the camera.
  cam.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 0, 1), Vector3D(0, 1, 0));
  Vector3D at = cam.GetLookAt();
  EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
}

TEST_F(CameraTest, RenderHandsItsMatricesToTheRenderSystemAndBecomesCurrent) {
  SceneRenderRecorder rs;
  rs.World.setTranslation(Vector3D(1, 2, 3));
  PerspCamera cam;
  cam.SetViewport(Rct(0, 0, 640, 480));
  cam.SetPos(Vector3D(0, -100, 0));
  PerspCamera child;
  cam.LinkChild(&child);
  cam.Render();

  // One sequence of calls, although a child camera is linked: the child adds none.
  const std::vector<std::string> expected = {"SetViewport", "SetViewTM", "SetProjTM", "SetWorldViewProjTM"};
  EXPECT_EQ(rs.Calls, expected);
  ASSERT_EQ(rs.Viewports.size(), 1u);
  EXPECT_EQ(rs.Viewports[0].rect.w, 640.0f);
  EXPECT_EQ(rs.Viewports[0].minZ, 0.0f);
  EXPECT_EQ(rs.Viewports[0].maxZ, 1.0f);
  EXPECT_TRUE(rs.Viewports[0].clip);
  ExpectMatrixNear(rs.View, cam.GetViewTM(), 0);
  ExpectMatrixNear(rs.Projection, cam.GetProjTM(), 0);
  Matrix4D wvp;
  // Row vectors multiply from the left, so the order is world, view, projection.
  wvp.mul(rs.World, cam.GetViewTM());
  wvp.mul(wvp, cam.GetProjTM());
  ExpectMatrixNear(rs.WorldViewProj, wvp, 1e-4f);
  // The child camera was not rendered: the current camera is the parent.
  EXPECT_EQ(GetCurrentCamera(), static_cast<ICamera*>(&cam));
  // Both cameras are locals, and the child is destroyed first, so the link is undone before either
  // goes.
  cam.RemoveChild(&child);
}

TEST_F(CameraTest, DestroyingTheCurrentCameraClearsIt) {
  PerspCamera other;
  other.Render();
  {
    auto cam = std::make_unique<OrthoCamera>();
    cam->Render();
    ASSERT_EQ(GetCurrentCamera(), static_cast<ICamera*>(cam.get()));
  }
  EXPECT_EQ(GetCurrentCamera(), nullptr);
  // Destroying a camera that is not current leaves the current one alone.
  other.Render();
  { PerspCamera passer; }
  EXPECT_EQ(GetCurrentCamera(), static_cast<ICamera*>(&other));
}

TEST_F(CameraTest, ACameraRecordHasAnEmptyPayloadAndReadsBack) {
  // The reader can create the node from its tag after the class is registered.
  RegisterPerspCameraClass();
  PerspCamera cam;
  cam.SetName("Main");
  const std::string bytes = node_test::Written(cam);
  // The length of 8 is given because the text holds zero bytes, at the first of which a plain
  // literal would end. Tag and a zero size make up the whole record; the name "Main" is not in it.
  EXPECT_EQ(bytes, std::string("NPCM\0\0\0\0", 8));
  SNode* read = node_test::ReadBytes(bytes);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->GetClassName(), "PerspCamera");
  delete read;

  // No members are listed, not even the node's own.
  PropertyMap map;
  cam.Expose(&map);
  EXPECT_EQ(map.GetNMembers(), 0);
}

}  // namespace
