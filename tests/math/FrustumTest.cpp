#include <gtest/gtest.h>

#include <cmath>

#include "MathExpect.h"
#include "math/IRenderSystem.h"
#include "math/Frustum.h"
#include "math/ScreenProjection.h"
#include "support/NullRenderSystem.h"

namespace {
constexpr float kPi = 3.14159265f;

// Left-handed perspective projection into clip z 0..w (row vectors): view space looks along +z.
Matrix4D Perspective(float xs, float ys, float zn, float zf) {
  const float q = zf / (zf - zn);
  return Matrix4D(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
}

Frustum FromCamera(const Matrix4D& m) {
  Frustum f;
  f.FromCameraMatrix(m);
  return f;
}

// The clip volume of the identity: -1 <= x, y <= 1, 0 <= z <= 1.
const Frustum& Cube() {
  static const Frustum f = FromCamera(Matrix4D::identity);
  return f;
}

TEST(Frustum, FromCameraMatrixOfTheIdentity) {
  const Frustum& f = Cube();
  EXPECT_TRUE(Near4(f.GetPlane(0).asVector(), Vector4D(0, 0, 1, 0)));
  EXPECT_TRUE(Near4(f.GetPlane(1).asVector(), Vector4D(0, 0, -1, 1)));
  EXPECT_TRUE(Near4(f.GetPlane(2).asVector(), Vector4D(1, 0, 0, 1)));
  EXPECT_TRUE(Near4(f.GetPlane(3).asVector(), Vector4D(-1, 0, 0, 1)));
  EXPECT_TRUE(Near4(f.GetPlane(4).asVector(), Vector4D(0, -1, 0, 1)));  // the +y side
  EXPECT_TRUE(Near4(f.GetPlane(5).asVector(), Vector4D(0, 1, 0, 1)));
  EXPECT_TRUE(Near3(f.ltn(), Vector3D(-1, 1, 0)));
  EXPECT_TRUE(Near3(f.rbf(), Vector3D(1, -1, 1)));
  const Vector3D want[8] = {Vector3D(-1, 1, 0), Vector3D(1, 1, 0), Vector3D(-1, -1, 0), Vector3D(1, -1, 0),
                            Vector3D(-1, 1, 1), Vector3D(1, 1, 1), Vector3D(-1, -1, 1), Vector3D(1, -1, 1)};
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(Near3(f.GetCorner(k), want[k])) << k;
    EXPECT_TRUE(f.PtIn(f.GetCorner(k)));
  }
}

TEST(Frustum, FromAPerspectiveCameraPlanesPointInward) {
  const Frustum f = FromCamera(Perspective(1.0f, 1.5f, 1, 100));
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(f.GetPlane(i).normal().norm(), 1, 1e-5);
    EXPECT_GT(f.GetPlane(i).dist2Pt(Vector3D(0, 0, 10)), 0) << i;
  }
  EXPECT_TRUE(Near3(f.ltn(), Vector3D(-1, 1 / 1.5f, 1), 1e-4f));
  EXPECT_TRUE(Near3(f.rbf(), Vector3D(100, -100 / 1.5f, 100), 2e-2f));
  EXPECT_TRUE(f.PtIn(Vector3D(0, 0, 50)));
  EXPECT_FALSE(f.PtIn(Vector3D(0, 0, 0.5f)));
  EXPECT_FALSE(f.PtIn(Vector3D(0, 0, 101)));
  EXPECT_FALSE(f.PtIn(Vector3D(0, 7, 10)));  // above the top plane (slot 4 on +y)
  EXPECT_LT(f.GetPlane(4).dist2Pt(Vector3D(0, 7, 10)), 0);
}

// Create fills slot 4 with the plane on the -y side of its local frame, unlike FromCameraMatrix.
TEST(Frustum, CreateBuildsASymmetricVolumeWithSlotFourOnMinusY) {
  Frustum f;
  f.Create(Matrix4D::identity, 2, 2, 1, 1, 2);
  EXPECT_TRUE(Near3(f.ltn(), Vector3D(-1, -1, 1)));
  EXPECT_TRUE(Near3(f.rbf(), Vector3D(1, 1, 2)));
  EXPECT_TRUE(Near4(f.GetPlane(4).asVector(), Vector4D(0, 1, 0, 1)));

  Frustum box;
  box.Create(Matrix4D::identity, 4, 4, 2, 1, 3);  // W0 = W1: side planes x = +-2, y = +-1
  EXPECT_TRUE(Near4(box.GetPlane(2).asVector(), Vector4D(1, 0, 0, 2)));
  EXPECT_TRUE(Near4(box.GetPlane(3).asVector(), Vector4D(-1, 0, 0, 2)));
  EXPECT_TRUE(Near4(box.GetPlane(5).asVector(), Vector4D(0, -1, 0, 1)));
  EXPECT_TRUE(Near4(box.GetPlane(0).asVector(), Vector4D(0, 0, 1, -1)));
  EXPECT_TRUE(Near4(box.GetPlane(1).asVector(), Vector4D(0, 0, -1, 3)));

  Frustum widening;
  widening.Create(Matrix4D::identity, 2, 6, 1, 1, 3);
  EXPECT_TRUE(Near3(widening.ltn(), Vector3D(-1, -1, 1)));
  EXPECT_TRUE(Near3(widening.rbf(), Vector3D(3, 3, 3)));

  // Carried into place by the matrix.
  Matrix4D place(Vector3D(1, 1, 1), Vector3D(0, 1, 0), kPi / 2, Vector3D(5, 0, 0));
  Frustum moved;
  moved.Create(place, 2, 2, 1, 1, 2);
  for (int k = 0; k < 8; ++k) {
    Vector3D c = f.GetCorner(k);
    c *= place;
    EXPECT_TRUE(Near3(moved.GetCorner(k), c, 1e-4f)) << k;
  }
}

TEST(Frustum, SegmentsAgainstTheVolume) {
  const Frustum& f = Cube();
  EXPECT_EQ(f.Intersect(Vector3D(0, 0, 0.5f), Vector3D(5, 0, 0.5f)), XStatus::Intersect);
  EXPECT_EQ(f.Intersect(Vector3D(-0.5f, 0, 0.2f), Vector3D(0.5f, 0.5f, 0.8f)), XStatus::Inside);
  EXPECT_EQ(f.Intersect(Vector3D(-5, 0, 0.5f), Vector3D(5, 0, 0.5f)), XStatus::Intersect);
  EXPECT_EQ(f.Intersect(Vector3D(-5, 2, 0.5f), Vector3D(5, 2, 0.5f)), XStatus::Outside);  // parallel, beyond
  EXPECT_EQ(f.Intersect(Vector3D(2, 0, 0.5f), Vector3D(3, 0, 0.5f)), XStatus::Outside);
}

TEST(Frustum, BoxesAgainstTheVolume) {
  const Frustum& f = Cube();
  struct Case {
    AABoundBox box;
    XStatus want;
    const char* what;
  };
  const Case cases[] = {
      {AABoundBox(-0.5f, -0.5f, 0.2f, 0.5f, 0.5f, 0.8f), XStatus::Inside, "inside"},
      {AABoundBox(-0.5f, -0.5f, 1.5f, 0.5f, 0.5f, 2), XStatus::Outside, "beyond the far plane"},
      {AABoundBox(0.5f, 0.5f, 0.5f, 2, 2, 2), XStatus::Intersect, "across a corner"},
      // A long thin box whose eight corners all lie outside: only its edges along x pass through.
      {AABoundBox(-3, -0.01f, 0.5f, 3, 0.01f, 0.51f), XStatus::Intersect, "thin rod through the middle"},
      // The volume lies inside the box: only the volume's edges reach into it.
      {AABoundBox(-5, -5, -5, 5, 5, 5), XStatus::Intersect, "volume inside the box"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Intersect(c.box), c.want) << c.what;
    EXPECT_EQ(f.Overlap(c.box), c.want != XStatus::Outside) << c.what;
  }
}

TEST(Frustum, BoxBeyondACornerOfATurnedVolumeIsOutside) {
  // The clip cube turned by 45 degrees about z: a diamond with vertices at +-sqrt(2) on the x and y axes.
  Matrix4D turn;
  turn.rotation(Vector3D(0, 0, 1), kPi / 4);
  const Frustum f = FromCamera(turn);
  // Beyond the vertex at x = sqrt(2): it straddles both slanted planes there, yet neither shape reaches the other.
  const AABoundBox b(1.45f, -0.5f, 0.2f, 2, 0.5f, 0.8f);
  for (int i = 0; i < 6; ++i) EXPECT_NE(b.Intersect(f.GetPlane(i)), XStatus::Outside) << i;
  EXPECT_EQ(f.Intersect(b), XStatus::Outside);
  const AABoundBox touching(1.3f, -0.5f, 0.2f, 2, 0.5f, 0.8f);
  EXPECT_EQ(f.Intersect(touching), XStatus::Intersect);
}

TEST(Frustum, SpheresAndCylinders) {
  const Frustum& f = Cube();
  EXPECT_TRUE(f.Overlap(Sphere(Vector3D(0, 0, 0.5f), 0.1f)));
  EXPECT_TRUE(f.Overlap(Sphere(Vector3D(1.5f, 0, 0.5f), 0.6f)));
  EXPECT_FALSE(f.Overlap(Sphere(Vector3D(1.5f, 0, 0.5f), 0.4f)));
  EXPECT_TRUE(f.Overlap(Cylinder(Line3D(Vector3D(0, 0, -1), Vector3D(0, 0, 3)), 0.2f)));
  EXPECT_FALSE(f.Overlap(Cylinder(Line3D(Vector3D(3, 0, 0), Vector3D(0, 0, 1)), 0.5f)));
  EXPECT_TRUE(f.Overlap(Capsule(Vector3D(1.3f, 0, 0.5f), Vector3D(1, 0, 0), 0.4f)));
  EXPECT_FALSE(f.Overlap(Capsule(Vector3D(1.5f, 0, 0.5f), Vector3D(1, 0, 0), 0.4f)));
}

TEST(Frustum, ExtrudeMovesPlanesOutwardAndCornersFollow) {
  Frustum f = Cube();
  f.Extrude(1);
  EXPECT_TRUE(Near3(f.ltn(), Vector3D(-2, 2, -1)));
  EXPECT_TRUE(Near3(f.rbf(), Vector3D(2, -2, 2)));  // the far plane moved too
  Frustum g = Cube();
  g.Extrude(1, 2, 3, 4);  // left, top, right, bottom
  EXPECT_TRUE(Near3(g.ltn(), Vector3D(-2, 3, 0)));
  EXPECT_TRUE(Near3(g.rbf(), Vector3D(4, -5, 1)));
}

TEST(Frustum, CornerOfParallelPlanesKeepsItsValue) {
  Frustum f = Cube();
  f.GetPlane(4) = Plane(1, 0, 0, 0.5f);  // now parallel to the left and right planes
  f.Extrude(0);
  EXPECT_TRUE(Near3(f.ltn(), Vector3D(-1, 1, 0)));
  EXPECT_TRUE(Near3(f.rtf(), Vector3D(1, 1, 1)));
  EXPECT_TRUE(Near3(f.lbn(), Vector3D(-1, -1, 0)));
}

TEST(Frustum, IntersectionWithAPlane) {
  const Frustum& f = Cube();
  Vector3D out[4];
  ASSERT_EQ(f.Intersection(Plane(0, 0, 1, -0.5f), out), 4);  // across the side edges
  const Vector3D side[4] = {Vector3D(-1, 1, 0.5f), Vector3D(1, 1, 0.5f), Vector3D(1, -1, 0.5f),
                            Vector3D(-1, -1, 0.5f)};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near3(out[i], side[i])) << i;

  // A plane along the side edges cuts the far and near edges instead.
  ASSERT_EQ(f.Intersection(Plane(0, 1, 0, -0.5f), out), 4);
  const Vector3D caps[4] = {Vector3D(-1, 0.5f, 1), Vector3D(1, 0.5f, 1), Vector3D(1, 0.5f, 0),
                            Vector3D(-1, 0.5f, 0)};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near3(out[i], caps[i])) << i;

  // Parallel to every edge it could cut: no points.
  EXPECT_EQ(f.Intersection(Plane(1, 0, 0, -0.5f), out), 0);
}

// When some edges miss the plane only the points found are used: what the caller's array held before
// makes no difference.
TEST(Frustum, IntersectionIgnoresTheCallersStaleEntries) {
  const Frustum f = FromCamera(Perspective(1, 1, 1, 10));
  // Parallel to the left-top side edge (direction (-1, 1, 1)), crossing the other three in front of the
  // camera at (5, 5, 5), (2.5, -2.5, 2.5) and (-5, -5, 5), whose mean lies inside.
  Plane p(Vector3D(0, 0, 5), Vector3D(1, -1, 2));
  p.normalize();
  Vector3D a[4], b[4];
  for (int i = 0; i < 4; ++i) {
    a[i] = Vector3D(0, 0, 5);
    b[i] = Vector3D(1e6f, 1e6f, 1e6f);
  }
  const int na = f.Intersection(p, a);
  const int nb = f.Intersection(p, b);
  ASSERT_EQ(na, nb);
  ASSERT_EQ(na, 3);
  for (int i = 0; i < na; ++i) {
    EXPECT_TRUE(Near3(a[i], b[i]));
    EXPECT_NEAR(p.dist2Pt(a[i]), 0, 1e-3);
  }
}

TEST(Plane, TransformCarriesThePlane) {
  Plane p(0, 0, 1, -5);
  Matrix4D t;
  t.translation(1, 2, 3);
  p.Transform(t);
  EXPECT_TRUE(Near3(p.normal(), Vector3D(0, 0, 1)));
  EXPECT_NEAR(p.dist2Pt(Vector3D(1, 2, 8)), 0, 1e-6);  // P + t

  Plane q(Vector3D(1, 0, 0), Vector3D(1, 0, 0));
  Matrix4D r;
  r.rotation(Vector3D(0, 0, 1), kPi / 2);
  q.Transform(r);
  EXPECT_TRUE(Near3(q.normal(), Vector3D(0, 1, 0)));
  EXPECT_NEAR(q.dist2Pt(Vector3D(0, 1, 0)), 0, 1e-6);
}

TEST(Plane, ReflectionAndProjectionMatrices) {
  Vector3D p(1, 2, 3);
  p *= Plane::xOy.ReflectionTM();
  EXPECT_TRUE(Near3(p, Vector3D(1, 2, -3)));
  Plane tilted(Vector3D(1, 1, 1), Vector3D(1, 2, 2));
  tilted.normalize();
  Vector3D q(4, -1, 2);
  const float before = tilted.dist2Pt(q);
  q *= tilted.ReflectionTM();
  EXPECT_NEAR(tilted.dist2Pt(q), -before, 1e-5);

  const Matrix4D m = Plane(1, 2, 3, 9).ProjectionTM(Vector4D(1, 0, 2, 5));  // k = 1 + 0 + 6 = 7
  EXPECT_TRUE(NearM(m, Matrix4D(8, 0, 2, 5, 2, 7, 4, 10, 3, 0, 13, 15, 7, 0, 14, 42), 0));
}

TEST(Matrix4D, ShadowMatrixFlattensOntoThePlane) {
  const Plane ground(0, 0, 1, 0);
  Matrix4D s;
  s.ShadowTM(ground, Vector4D(0, 0, 10, 1));  // a point light above the ground
  Vector4D p(Vector3D(1, 2, 5), 1), q;
  q.mul(p, s);
  q.normW();
  EXPECT_TRUE(Near4(q, Vector4D(2, 4, 0, 1)));  // along the ray from the light
  s.ShadowTM(ground, Vector4D(0, 1, -1, 0));  // a directional light
  q.mul(Vector4D(Vector3D(0, 0, 2), 1), s);
  q.normW();
  EXPECT_TRUE(Near4(q, Vector4D(0, 2, 0, 1)));
}

class FakeRenderSystem : public NullRenderSystem {
 public:
  Rct& viewport = Viewport;
  Matrix4D& view = View;
  Matrix4D& proj = Projection;
};

class ScreenProjectionTest : public ::testing::Test {
 protected:
  void TearDown() override { IRS = nullptr; }
};

TEST_F(ScreenProjectionTest, WithoutARenderSystemSizesAreZero) {
  IRS = nullptr;
  ScreenProjection sp;
  sp.halfWidth = 99;
  sp.SetViewProj();
  EXPECT_TRUE(sp.viewProj.equal(Matrix4D::identity));
  EXPECT_EQ(sp.halfWidth, 0.0f);
  float w = -1, h = -1;
  EXPECT_EQ(sp.GetProjectedSize(AABoundBox(-1, -1, 1, 1, 1, 2), &w, &h), 0.0f);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(h, 0.0f);
}

TEST_F(ScreenProjectionTest, ProjectedSizeUsesViewProjectionAndViewport) {
  FakeRenderSystem rs;
  rs.viewport = Rct(10, 20, 800, 600);
  rs.view.translation(0, 0, 5);
  rs.proj = Perspective(1, 1, 1, 100);
  IRS = &rs;
  ScreenProjection sp;
  sp.SetViewProj();
  Matrix4D want;
  want.mul(rs.view, rs.proj);
  EXPECT_TRUE(sp.viewProj.equal(want));
  EXPECT_EQ(sp.halfWidth, 400.0f);
  EXPECT_EQ(sp.halfHeight, 300.0f);
  // A flat box at view depth 5: x and y span [-1/5, 1/5] of clip space.
  float w, h;
  const float ratio = sp.GetProjectedSize(AABoundBox(-1, -1, 0, 1, 1, 0), &w, &h);
  EXPECT_NEAR(w, 0.4f * 400, 1e-3);
  EXPECT_NEAR(h, 0.4f * 300, 1e-3);
  EXPECT_NEAR(ratio, (w * w + h * h) / 8, 1e-2);
}
}  // namespace
