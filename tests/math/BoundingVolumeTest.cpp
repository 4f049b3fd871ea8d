/*
 * Checks bounding boxes, spheres, capsules, cylinders and triangles against results small enough
 * to work out by hand. The cases are independent of each other and share only a constant unit box
 * and pi, so they can run in any order. Most side tests answer with an XStatus, and its meaning
 * depends on the shape. For the box, sphere, capsule and cylinder, Inside means wholly on the
 * positive side of a plane and Outside wholly on the negative side, while the triangle answers the
 * other way round. Contact without any depth mostly counts as Intersect or as an overlap.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathExpect.h"
#include "math/AABoundBox.h"
#include "math/Cylinder.h"
#include "math/Sphere.h"
#include "math/Triangle.h"
#include "support/TestSupport.h"

namespace {
constexpr float kPi = 3.14159265f;
const AABoundBox kUnit(0, 0, 0, 1, 1, 1);

TEST(AABoundBox, ConstructionAndGrowth) {
  EXPECT_TRUE(AABoundBox() == AABoundBox::null);
  // The sizes after a centre are half extents: centre (1, 2, 3) with 1 gives 0..2, 1..3 and 2..4.
  EXPECT_TRUE(AABoundBox(Vector3D(1, 2, 3), 1) == AABoundBox(0, 1, 2, 2, 3, 4));
  EXPECT_TRUE(AABoundBox(Vector3D(1, 2, 3), 1, 2, 3) == AABoundBox(0, 0, 0, 2, 4, 6));
  // The rectangle is x, y, width, height, so x runs from 1 to 1 + 3 = 4 and y from 2 to 2 + 4 = 6;
  // the last two arguments are the z range.
  EXPECT_TRUE(AABoundBox(Rct(1, 2, 3, 4), -1, 1) == AABoundBox(1, 2, -1, 4, 6, 1));
  // A box made from one point has no size, so what follows shows growth alone: each Extend or +=
  // moves only the sides that the new point, box or triangle passes.
  AABoundBox b(Vector3D(1, 1, 1));
  b.Extend(Vector3D(-1, 3, 0));
  EXPECT_TRUE(b == AABoundBox(-1, 1, 0, 1, 3, 1));
  b += AABoundBox(0, 0, 0, 5, 1, 1);
  EXPECT_TRUE(b == AABoundBox(-1, 0, 0, 5, 3, 1));
  b.Extend(Triangle(Vector3D(0, 0, -2), Vector3D(0, 0, 0), Vector3D(0, 0, 9)));
  EXPECT_TRUE(b == AABoundBox(-1, 0, -2, 5, 3, 9));
  // Equality has a tolerance per coordinate: a difference of 0.00002 tells two boxes apart, one of
  // 0.000005 does not.
  EXPECT_FALSE(AABoundBox(0, 0, 0, 1, 1, 1) == AABoundBox(0, 0, 0, 1, 1, 1.00002f));
  EXPECT_TRUE(AABoundBox(0, 0, 0, 1, 1, 1) == AABoundBox(0, 0, 0, 1, 1, 1.000005f));
}

TEST(AABoundBox, MeasuresCornersAndDistances) {
  const AABoundBox b(0, 0, 0, 1, 2, 3);
  Vector3D c[8];
  b.GetCorners(c);
  // The corner index is a bit mask: bit 0 takes the larger x, bit 1 the larger y, bit 2 the larger
  // z. Index 5 is binary 101, hence (1, 0, 3). In the accessor names a capital letter marks the
  // larger side.
  EXPECT_TRUE(Same3(c[5], Vector3D(1, 0, 3)));
  EXPECT_TRUE(Same3(c[0], b.xyz()));
  EXPECT_TRUE(Same3(c[3], b.XYz()));
  EXPECT_TRUE(Same3(c[6], b.xYZ()));
  EXPECT_TRUE(Same3(c[7], b.XYZ()));
  EXPECT_TRUE(Same3(b.GetCenter(), Vector3D(0.5f, 1, 1.5f)));
  EXPECT_FLOAT_EQ(b.GetDiagonal(), std::sqrt(14.0f));
  const Sphere s = b.GetBoundSphere();
  EXPECT_FLOAT_EQ(s.r, std::sqrt(14.0f) / 2);
  EXPECT_EQ(b.GetDZ(), 3.0f);
  // The border belongs to the box: its own largest corner is in.
  EXPECT_TRUE(b.PtIn(Vector3D(1, 2, 3)));
  EXPECT_FALSE(b.PtIn(Vector3D(1, 2.1f, 3)));
  EXPECT_EQ(b.Distance2(Vector3D(0.5f, 1, 1)), 0.0f);
  // Only the overshoot on each axis counts: 3 below in x, 4 above in y and none in z give 9 + 16 =
  // 25.
  EXPECT_EQ(b.Distance2(Vector3D(-3, 6, 1)), 25.0f);
  EXPECT_EQ(b.Distance(Vector3D(-3, 6, 1)), 5.0f);
}

TEST(AABoundBox, BoxesThatTouchAreNotOutside) {
  EXPECT_FALSE(kUnit.IsOutside(AABoundBox(1, 0, 0, 2, 1, 1)));
  EXPECT_TRUE(kUnit.IsOutside(AABoundBox(1.01f, 0, 0, 2, 1, 1)));
  EXPECT_TRUE(kUnit.IsOutside(AABoundBox(0, 0, -3, 1, 1, -0.1f)));
  // A box lying wholly within the other still answers Intersect; Inside is not used for that case
  // here, unlike the segment test.
  EXPECT_EQ(kUnit.Intersect(AABoundBox(0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f)), XStatus::Intersect);
  EXPECT_EQ(kUnit.Intersect(AABoundBox(3, 3, 3, 4, 4, 4)), XStatus::Outside);
}

TEST(AABoundBox, AgainstPlanes) {
  struct Case {
    Plane p;
    XStatus want;
  };
  // For the unit box, z - 1 reaches exactly 0 at the top face, and 0.6x + 0.8y is exactly 0 along
  // one edge; both contacts are Intersect. Inside and Outside need every corner strictly on one
  // side.
  const Case cases[] = {{Plane(0, 0, 1, -1), XStatus::Intersect}, {Plane(0, 0, 1, -2), XStatus::Outside},
                        {Plane(0, 0, 1, 1), XStatus::Inside},     {Plane(0, 0, -1, 0.5f), XStatus::Intersect},
                        {Plane(-1, -1, 0, -0.1f), XStatus::Outside}, {Plane(0.6f, 0.8f, 0, 0), XStatus::Intersect}};
  for (const Case& c : cases) EXPECT_EQ(kUnit.Intersect(c.p), c.want) << c.p.a << " " << c.p.b << " " << c.p.d;
}

TEST(AABoundBox, AgainstSegments) {
  struct Case {
    Vector3D p0, p1;
    XStatus want;
  };
  const Case cases[] = {
      {Vector3D(0.5f, 0.5f, -1), Vector3D(0.5f, 0.5f, 2), XStatus::Intersect},
      {Vector3D(0.2f, 0.2f, 0.2f), Vector3D(0.8f, 0.8f, 0.8f), XStatus::Inside},
      {Vector3D(2, 2, 2), Vector3D(3, 3, 3), XStatus::Outside},
      {Vector3D(0.5f, 0.5f, 0.5f), Vector3D(3, 0.5f, 0.5f), XStatus::Intersect},
      {Vector3D(2, 0.5f, 0.5f), Vector3D(3, 0.5f, 0.5f), XStatus::Outside},   // on the line, short of the box
      {Vector3D(-1, 2, 0.5f), Vector3D(2, 2, 0.5f), XStatus::Outside},        // parallel to a face, beyond it
      {Vector3D(-1, -1, 0.5f), Vector3D(3, 3, 0.5f), XStatus::Intersect},     // diagonal through
  };
  for (const Case& c : cases) EXPECT_EQ(kUnit.Intersect(c.p0, c.p1), c.want);
  // A Line3D is a start and a direction with length, not two end points. From z = -1, a direction
  // of 3 ends at z = 2 and crosses the box; one of 0.5 ends at z = -0.5 and stops short.
  EXPECT_TRUE(kUnit.OverlapSegment(Line3D(Vector3D(0.5f, 0.5f, -1), Vector3D(0, 0, 3))));
  EXPECT_FALSE(kUnit.OverlapSegment(Line3D(Vector3D(0.5f, 0.5f, -1), Vector3D(0, 0, 0.5f))));
}

TEST(AABoundBox, FacesPointIntoTheBox) {
  const AABoundBox b(-1, -2, -3, 1, 2, 3);
  // The planes come in pairs for x, y and z, and a positive distance from the centre shows that
  // their normals point inwards. The half sizes 1, 2 and 3 differ so that a mixed-up axis shows.
  for (int i = 0; i < 6; ++i) {
    const Plane p = b.GetPlane(i);
    EXPECT_NEAR(p.dist2Pt(Vector3D(0, 0, 0)), (i < 2 ? 1 : i < 4 ? 2 : 3), 1e-6) << i;
  }
  // An index past the six faces answers with the xOy plane.
  EXPECT_TRUE(Near4(b.GetPlane(6).asVector(), Plane::xOy.asVector(), 0));
}

TEST(AABoundBox, TransformBoundsTheTurnedCorners) {
  AABoundBox b(-1, -1, -1, 1, 1, 1);
  Matrix4D r;
  // Turned by 45 degrees about z, corner (1, 1) lands at distance sqrt(2) on an axis, so the box
  // around the turned corners grows in x and y. Turning back would not shrink it again.
  r.rotation(Vector3D(0, 0, 1), kPi / 4);
  b.Transform(r);
  EXPECT_TRUE(Near3(b.minv, Vector3D(-1.4142135f, -1.4142135f, -1)));
  EXPECT_TRUE(Near3(b.maxv, Vector3D(1.4142135f, 1.4142135f, 1)));
  AABoundBox m(0, 0, 0, 1, 1, 1);
  Matrix4D t;
  t.translation(5, 0, 0);
  m.Transform(t);
  EXPECT_TRUE(m == AABoundBox(5, 0, 0, 6, 1, 1));
}

TEST(AABoundBox, SphereOverlapAndTextForm) {
  EXPECT_TRUE(kUnit.Overlap(Sphere(Vector3D(2, 0.5f, 0.5f), 1)));   // touching
  EXPECT_FALSE(kUnit.Overlap(Sphere(Vector3D(2, 2, 2), 1)));        // distance sqrt(3)
  EXPECT_TRUE(kUnit.Overlap(Sphere(Vector3D(0.5f, 0.5f, 0.5f), 0.1f)));
  testing_support::ScratchDir dir;
  FILE* f = std::fopen((dir / "b.txt").c_str(), "w");
  ASSERT_TRUE(f);
  AABoundBox(0, -1.5f, 2, 10, 20, 30.25f).txtSave(f);
  // Closing flushes the text to disk, so it has to come before the read. The expected text ends in
  // a space after the last semicolon.
  std::fclose(f);
  EXPECT_EQ(dir.Read("b.txt"), "minv(0.0000 -1.5000 2.0000); maxv(10.0000 20.0000 30.2500); ");
}

TEST(Sphere, MergeContainsBoth) {
  Sphere a(Vector3D(0, 0, 0), 1);
  // The two spheres span x from -1 to 4, so the merged one has centre 1.5 and radius 2.5.
  a += Sphere(Vector3D(3, 0, 0), 1);
  EXPECT_TRUE(Near3(a.c, Vector3D(1.5f, 0, 0)));
  EXPECT_FLOAT_EQ(a.r, 2.5f);
  Sphere big(Vector3D(0, 0, 0), 5);
  // The far side of the small sphere is sqrt(2) + 1, about 2.41, from the centre and so within 5:
  // the big sphere stays as it is.
  big += Sphere(Vector3D(1, 1, 0), 1);
  EXPECT_TRUE(Near3(big.c, Vector3D(0, 0, 0)));
  EXPECT_FLOAT_EQ(big.r, 5);
  Sphere same(Vector3D(1, 2, 3), 1);
  // Equal centres give no direction to grow along; the larger radius is simply taken.
  same += Sphere(Vector3D(1, 2, 3), 2);
  EXPECT_TRUE(Near3(same.c, Vector3D(1, 2, 3)));
  EXPECT_FLOAT_EQ(same.r, 2);
  Sphere small(Vector3D(0, 0, 0), 1);
  small += Sphere(Vector3D(0, 0, 1), 4);
  EXPECT_TRUE(Near3(small.c, Vector3D(0, 0, 1)));  // the other contains this one
  EXPECT_FLOAT_EQ(small.r, 4);
}

TEST(Sphere, OverlapAndSides) {
  // Centres 2 apart with radii 1 + 1 just touch, which still overlaps; 2.1 apart they do not.
  const Sphere a(Vector3D(0, 0, 0), 1), b(Vector3D(2, 0, 0), 1), c(Vector3D(2.1f, 0, 0), 1);
  EXPECT_TRUE(a.Overlap(b));
  EXPECT_EQ(a.Intersect(b), XStatus::Intersect);
  EXPECT_FALSE(a.Overlap(c));
  EXPECT_EQ(a.Intersect(c), XStatus::Outside);
  EXPECT_EQ(a.Intersect(Plane(0, 0, 1, -2)), XStatus::Outside);
  EXPECT_EQ(a.Intersect(Plane(0, 0, 1, 2)), XStatus::Inside);
  EXPECT_EQ(a.Intersect(Plane(0, 0, 1, -1)), XStatus::Intersect);
  EXPECT_EQ(a.Intersect(kUnit), XStatus::Intersect);
  EXPECT_EQ(Sphere(Vector3D(5, 5, 5), 1).Intersect(kUnit), XStatus::Outside);
  EXPECT_EQ(Sphere(Vector3D(0.5f, 0.5f, 0.5f), 0.4f).Intersect(kUnit), XStatus::Inside);
}

TEST(Sphere, ConstructionThroughPoints) {
  const Sphere d(Vector3D(0, 0, 0), Vector3D(2, 0, 0));
  EXPECT_TRUE(Near3(d.c, Vector3D(1, 0, 0)));
  EXPECT_FLOAT_EQ(d.r, 1);
  const Sphere t(Vector3D(1, 0, 5), Vector3D(0, 1, 5), Vector3D(-1, 0, 5));
  EXPECT_TRUE(Near3(t.c, Vector3D(0, 0, 5)));
  EXPECT_FLOAT_EQ(t.r, 1);
  // Points on one line have no circle through them, so the sphere spans the two farthest apart: 0
  // to 4 gives centre 2 and radius 2.
  const Sphere line(Vector3D(0, 0, 0), Vector3D(4, 0, 0), Vector3D(1, 0, 0));
  EXPECT_TRUE(Near3(line.c, Vector3D(2, 0, 0)));
  EXPECT_FLOAT_EQ(line.r, 2);
  const Sphere q(Vector3D(1, 2, 3), Vector3D(-1, 2, 3), Vector3D(0, 3, 3), Vector3D(0, 2, 4));
  EXPECT_TRUE(Near3(q.c, Vector3D(0, 2, 3)));
  EXPECT_NEAR(q.r, 1, 1e-6);
  // The first three points fix the unit circle and (0, -3, 0) is in the same plane but off it, so
  // no sphere passes through all four. The result is only required to contain them.
  const Sphere flat(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(-1, 0, 0), Vector3D(0, -3, 0));
  for (const Vector3D& p : {Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(-1, 0, 0), Vector3D(0, -3, 0)})
    EXPECT_LE(flat.c.distance(p), flat.r + 1e-5f);
}

TEST(Sphere, TransformProjectAndDecompose) {
  Sphere s(Vector3D(1, 0, 0), 2);
  // Scale 3, a quarter turn about z, then the move: (1, 0, 0) becomes (3, 0, 0), (0, 3, 0) and (0,
  // 3, 1). The radius takes the scale alone, 2 * 3 = 6.
  Matrix4D m(Vector3D(3, 3, 3), Vector3D(0, 0, 1), kPi / 2, Vector3D(0, 0, 1));
  s.Transform(m);
  EXPECT_TRUE(Near3(s.c, Vector3D(0, 3, 1)));
  EXPECT_FLOAT_EQ(s.r, 6);
  const Sphere u(Vector3D(1, 1, 1), 2);
  Vector3D p(1, 1, 5);
  u.ProjectPt(p);
  EXPECT_TRUE(Near3(p, Vector3D(0, 0, 2)));  // the offset from the centre
  Vector3D n, t;
  // The vector is split along the direction from the centre to the point, here +z: n is the part
  // along it, t the rest, and n + t gives the vector back.
  u.Decompose(Vector3D(1, 1, 5), Vector3D(1, 2, 3), n, t);
  EXPECT_TRUE(Near3(n, Vector3D(0, 0, 3)));
  EXPECT_TRUE(Near3(t, Vector3D(1, 2, 0)));
}

TEST(Capsule, EndsSpheresAndFrame) {
  const Capsule c(Vector3D(0, 0, 0), Vector3D(0, 0, 2), 0.5f);
  // GetTop is the start plus the axis, yet GetTopSphere sits at the start and GetBottomSphere at
  // the far end. Callers must not pair them by name.
  EXPECT_TRUE(Same3(c.GetTop(), Vector3D(0, 0, 2)));
  EXPECT_TRUE(Same3(c.GetTopSphere().c, Vector3D(0, 0, 0)));
  EXPECT_TRUE(Same3(c.GetBottomSphere().c, Vector3D(0, 0, 2)));
  EXPECT_EQ(c.GetTopSphere().r, 0.5f);
  EXPECT_EQ(c.GetHeight(), 2.0f);
  EXPECT_TRUE(Same3(c.GetCenter(), Vector3D(0, 0, 1)));
  // The matrix axes stay unit length although the capsule's axis is 4 long; the last row holds the
  // start point.
  const Matrix4D w = Capsule(Vector3D(1, 2, 3), Vector3D(0, 0, 4), 1).GetWorldTM();
  EXPECT_TRUE(NearM(w, Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)));
  // The round caps count: the capsule reaches from z = -0.5 to 2.5, so a plane at 2.6 clears it
  // and one at 2.4 cuts it.
  EXPECT_EQ(c.Intersect(Plane(0, 0, 1, -2.6f)), XStatus::Outside);
  EXPECT_EQ(c.Intersect(Plane(0, 0, 1, -2.4f)), XStatus::Intersect);
  EXPECT_EQ(c.Intersect(Plane(0, 0, 1, 0.6f)), XStatus::Inside);
  EXPECT_EQ(c.Intersect(Plane(1, 0, 0, 0.4f)), XStatus::Intersect);
}

TEST(Cylinder, InfiniteFlagAndSides) {
  Cylinder c(Line3D(Vector3D(0, 0, 0), Vector3D(0, 0, 2)), 2);
  EXPECT_FALSE(c.IsInfinite());
  // The infinite flag is kept as the sign of the radius, so GetRadius turns negative with it.
  // Setting it twice must not flip the sign back.
  c.SetInfinite();
  EXPECT_EQ(c.GetRadius(), -2.0f);
  EXPECT_TRUE(c.IsInfinite());
  c.SetInfinite();
  EXPECT_EQ(c.GetRadius(), -2.0f);
  // A zero radius becomes -0, which has the sign bit but is not less than 0, so such a cylinder
  // never reads as infinite.
  Cylinder z(Line3D(), 0);
  z.SetInfinite();
  EXPECT_TRUE(std::signbit(z.GetRadius()));
  EXPECT_FALSE(z.IsInfinite());
  const Cylinder fromCapsule(Capsule(Vector3D(1, 1, 1), Vector3D(0, 2, 0), 3));
  EXPECT_TRUE(Same3(fromCapsule.GetTop(), Vector3D(1, 3, 1)));
  EXPECT_EQ(fromCapsule.GetRadius(), 3.0f);

  const Cylinder fin(Line3D(Vector3D(0, 0, 0), Vector3D(0, 0, 2)), 1);
  struct Case {
    Plane p;
    XStatus finite, infinite;
  };
  // A plane across the axis always cuts the infinite cylinder; one parallel to the axis depends on
  // the radius alone, so both forms agree.
  const Case cases[] = {
      {Plane(0, 0, 1, -3), XStatus::Outside, XStatus::Intersect},  // beyond the top
      {Plane(0, 0, 1, 0.5f), XStatus::Inside, XStatus::Intersect},
      {Plane(1, 0, 0, -1.5f), XStatus::Outside, XStatus::Outside},  // parallel to the axis, beyond the rim
      {Plane(1, 0, 0, 1.5f), XStatus::Inside, XStatus::Inside},
      {Plane(1, 0, 0, -0.5f), XStatus::Intersect, XStatus::Intersect},
  };
  Cylinder inf = fin;
  inf.SetInfinite();
  for (const Case& k : cases) {
    EXPECT_EQ(fin.Intersect(k.p), k.finite);
    EXPECT_EQ(inf.Intersect(k.p), k.infinite);
  }
}

TEST(Triangle, SidesExtentsAndArguments) {
  const Triangle t(Vector3D(0, 0, 0), Vector3D(2, 0, 0), Vector3D(0, 2, 0));
  EXPECT_EQ(t.Intersect(Plane(0, 0, 1, 1)), XStatus::Outside);  // all on the positive side
  EXPECT_EQ(t.Intersect(Plane(0, 0, 1, 0)), XStatus::Inside);   // all at 0
  EXPECT_EQ(t.Intersect(Plane(1, 0, 0, -1)), XStatus::Intersect);
  EXPECT_TRUE(Same3(t.ArgmaxX(), Vector3D(2, 0, 0)));
  EXPECT_TRUE(Same3(t.ArgmaxY(), Vector3D(0, 2, 0)));
  const Triangle flat(Vector3D(1, 5, 0), Vector3D(1, 3, 0), Vector3D(1, 4, 0));
  // Addresses are compared because the vertices tie in x: the call returns a reference to the
  // triangle's own vertex, and values alone could not show which.
  EXPECT_EQ(&flat.ArgminX(), &flat.v[0]);  // ties: the earlier vertex
  EXPECT_EQ(&flat.ArgmaxX(), &flat.v[0]);
  EXPECT_EQ(&flat.ArgminY(), &flat.v[1]);
  EXPECT_TRUE(t.GetAABB() == AABoundBox(0, 0, 0, 2, 2, 0));
  EXPECT_TRUE(Near3(t.GetPlane().normal(), Vector3D(0, 0, -1)));  // (A - B) x (C - B)

  const Line3D along(Vector3D(0, 0, 0), Vector3D(1, 0, 0));
  EXPECT_EQ(t.Distance(along), 2.0f);
  // All three vertices lie on the line, so this is not a perpendicular distance; measured from the
  // line's start they are 3, 3 and 1 away.
  const Triangle tie(Vector3D(3, 0, 0), Vector3D(-3, 0, 0), Vector3D(1, 0, 0));
  EXPECT_EQ(tie.Distance(along), 1.0f);  // A and B tie at the largest: C answers
}

TEST(Triangle, ClipAgainstAPlane) {
  const Triangle t(Vector3D(0, 0, 0), Vector3D(2, 0, 0), Vector3D(0, 2, 0));
  Vector3D out[2];
  // The return value says how many points of out were written, two at most. Plane x = 1 cuts A-B
  // at (1, 0, 0) and B-C at (1, 1, 0), in edge order.
  ASSERT_EQ(t.Clip(Plane(1, 0, 0, -1), out), 2);
  EXPECT_TRUE(Near3(out[0], Vector3D(1, 0, 0)));
  EXPECT_TRUE(Near3(out[1], Vector3D(1, 1, 0)));
  // B ends two edges, but the contact is reported once.
  ASSERT_EQ(t.Clip(Plane(1, 0, 0, -2), out), 1);  // touches B only
  EXPECT_TRUE(Near3(out[0], Vector3D(2, 0, 0)));
  EXPECT_EQ(t.Clip(Plane(1, 0, 0, -3), out), 0);
  ASSERT_EQ(t.Clip(Plane(0, 1, 0, -1), out), 2);  // B-C and A-C
  EXPECT_TRUE(Near3(out[0], Vector3D(1, 1, 0)));
  EXPECT_TRUE(Near3(out[1], Vector3D(0, 1, 0)));
}
}  // namespace
