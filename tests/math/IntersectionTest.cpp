/*
 * Checks ray, box and triangle intersection on shapes small enough to solve by hand: a right
 * triangle in the plane z = 0, the unit box and a right triangle in 2D. The functions under test
 * return whether there is a hit, and some also write the hit point or weights through reference
 * arguments, which are compared only where a hit is expected. The larger groups of inputs stand in
 * tables whose rows carry a description, so a failing row is named in the output.
 */
#include <gtest/gtest.h>

#include "MathExpect.h"
#include "math/Intersection.h"

namespace {
// Counter-clockwise when seen from +z, so a ray travelling towards -z meets the front face. With
// these corners a point of the triangle is simply (u, v, 0), which lets the tests read the weights
// off as x and y.
const Vector3D kV0(0, 0, 0), kV1(1, 0, 0), kV2(0, 1, 0);

TEST(RayTriangleX, HitsFrontFacesWithWeightsAndParameter) {
  float u, v, t;
  // The start is one unit above the plane and the direction has length 1, so the hit is at t = 1.
  const Line3D down(Vector3D(0.2f, 0.2f, 1), Vector3D(0, 0, -1));
  ASSERT_TRUE(RayTriangleX(down, kV0, kV1, kV2, u, v, t));
  EXPECT_FLOAT_EQ(u, 0.2f);
  EXPECT_FLOAT_EQ(v, 0.2f);
  EXPECT_FLOAT_EQ(t, 1.0f);
  EXPECT_FALSE(RayTriangleX(down, kV0, kV2, kV1, u, v, t));  // the other winding faces away

  // Starting beyond the triangle: still a hit, behind the origin.
  ASSERT_TRUE(RayTriangleX(Line3D(Vector3D(0.2f, 0.2f, -2), Vector3D(0, 0, -1)), kV0, kV1, kV2, u, v, t));
  EXPECT_FLOAT_EQ(t, -2.0f);
  // The direction need not be of unit length: t is in units of it.
  ASSERT_TRUE(RayTriangleX(Line3D(Vector3D(0.5f, 0.25f, 4), Vector3D(0, 0, -2)), kV0, kV1, kV2, u, v, t));
  // From z = 4 each unit of t covers 2, so the plane is reached at t = 4 / 2 = 2.
  EXPECT_FLOAT_EQ(t, 2.0f);
  EXPECT_FLOAT_EQ(u, 0.5f);
  EXPECT_FLOAT_EQ(v, 0.25f);

  // One row per way to miss. At (0.8, 0.8) each weight alone is below 1 and only the sum u + v =
  // 1.6 rules the point out, so that row covers a test the other rows do not reach.
  struct Miss {
    Line3D ray;
    const char* what;
  };
  const Miss misses[] = {
      {Line3D(Vector3D(0.8f, 0.8f, 1), Vector3D(0, 0, -1)), "beyond the hypotenuse"},
      {Line3D(Vector3D(-0.1f, 0.2f, 1), Vector3D(0, 0, -1)), "left of the triangle"},
      {Line3D(Vector3D(0.2f, -0.1f, 1), Vector3D(0, 0, -1)), "below the triangle"},
      {Line3D(Vector3D(0.2f, 0.2f, 1), Vector3D(1, 0, 0)), "edge-on"},
  };
  for (const Miss& m : misses) EXPECT_FALSE(RayTriangleX(m.ray, kV0, kV1, kV2, u, v, t)) << m.what;
}

TEST(RayTriangleX, SegmentFormCountsOnlyStrictlyInsideHitsWithinTheSegment) {
  Vector3D hit;
  // The segment runs from p to p + d, so the length of d matters here: from z = 1 a step of -0.5
  // stops at z = 0.5 and misses. Both facings count and the end point t = 1 is included, while
  // points on an edge or a vertex are not.
  struct Case {
    Vector3D p, d;
    bool hit;
    const char* what;
  };
  const Case cases[] = {
      {Vector3D(0.2f, 0.3f, 1), Vector3D(0, 0, -2), true, "through"},
      {Vector3D(0.2f, 0.3f, -1), Vector3D(0, 0, 2), true, "from the back"},
      {Vector3D(0.2f, 0.3f, 1), Vector3D(0, 0, -1), true, "ends inside at t = 1"},
      {Vector3D(0.2f, 0.3f, 1), Vector3D(0, 0, -0.5f), false, "too short"},
      {Vector3D(0.5f, 0, 1), Vector3D(0, 0, -1), false, "ends on an edge"},
      {Vector3D(0, 0, 1), Vector3D(0, 0, -2), false, "through a vertex"},
      {Vector3D(0.2f, 0.3f, 1), Vector3D(1, 0, 0), false, "parallel"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RayTriangleX(kV0, kV1, kV2, c.p, c.d, hit), c.hit) << c.what;
    if (c.hit) {
      // The rows that hit all cross the plane above the same x and y, so one expected point serves
      // them.
      EXPECT_TRUE(Near3(hit, Vector3D(0.2f, 0.3f, 0))) << c.what;
    }
  }
}

TEST(AABBRayX, EntryPointOriginInsideAndMisses) {
  const AABoundBox box(0, 0, 0, 1, 1, 1);
  Vector3D hit;
  ASSERT_TRUE(AABBRayX(box, Line3D(Vector3D(0.5f, 0.5f, 0.5f), Vector3D(1, 0, 0)), hit));
  // With the origin inside the box the result is the origin itself, not the exit point at x = 1.
  EXPECT_TRUE(Same3(hit, Vector3D(0.5f, 0.5f, 0.5f)));
  ASSERT_TRUE(AABBRayX(box, Line3D(Vector3D(-2, 0.5f, 0.25f), Vector3D(1, 0, 0)), hit));
  EXPECT_TRUE(Near3(hit, Vector3D(0, 0.5f, 0.25f)));
  // Both x = 1 and y = 1 are reached at t = 2, so the ray enters exactly on a vertical edge of the
  // box.
  ASSERT_TRUE(AABBRayX(box, Line3D(Vector3D(3, 3, 0.5f), Vector3D(-1, -1, 0)), hit));
  EXPECT_TRUE(Near3(hit, Vector3D(1, 1, 0.5f)));
  EXPECT_FALSE(AABBRayX(box, Line3D(Vector3D(-2, 0.5f, 0.5f), Vector3D(-1, 0, 0)), hit));  // pointing away
  EXPECT_FALSE(AABBRayX(box, Line3D(Vector3D(-2, 3, 0.5f), Vector3D(1, 0, 0)), hit));     // passes above
  EXPECT_FALSE(AABBRayX(box, Line3D(Vector3D(-2, 0.5f, 0.5f), Vector3D(0, 1, 0)), hit));  // parallel, outside
  // Overlap treats the line as a ray too: reversing the direction turns the hit into a miss.
  EXPECT_TRUE(box.Overlap(Line3D(Vector3D(0.5f, 0.5f, 5), Vector3D(0, 0, -1))));
  EXPECT_FALSE(box.Overlap(Line3D(Vector3D(0.5f, 0.5f, 5), Vector3D(0, 0, 1))));
}

TEST(AABBTriangleX, SeparatingAxes) {
  const AABoundBox box(0, 0, 0, 1, 1, 1);
  struct Case {
    Vector3D a, b, c;
    bool overlap;
    const char* what;
  };
  // Touching counts as overlap. For the tilted planes, put the corner (1, 1, 1) into x/3 + y/3 +
  // z/h: h = 3.5 gives about 0.95, short of the plane, and h = 2.5 gives about 1.07, past it. In
  // the last two rows the near edge lies on x + y = 2.4 or 1.9, against 2 at the box's edge.
  const Case cases[] = {
      {Vector3D(0.2f, 0.2f, 0.5f), Vector3D(0.8f, 0.2f, 0.5f), Vector3D(0.2f, 0.8f, 0.5f), true, "inside"},
      {Vector3D(-5, -5, 0.5f), Vector3D(5, -5, 0.5f), Vector3D(0, 5, 0.5f), true, "cuts through"},
      {Vector3D(2, 2, 2), Vector3D(3, 2, 2), Vector3D(2, 3, 2), false, "apart on the box axes"},
      {Vector3D(1, 0, 0), Vector3D(2, 0, 0), Vector3D(1, 1, 0), true, "touches a face"},
      // Across the box's diagonal corner: the triangle's plane passes beyond (1, 1, 1).
      {Vector3D(3, 0, 0), Vector3D(0, 3, 0), Vector3D(0, 0, 3.5f), false, "plane beyond the corner"},
      {Vector3D(3, 0, 0), Vector3D(0, 3, 0), Vector3D(0, 0, 2.5f), true, "plane through the corner"},
      // In the plane z = 0.5, overlapping the box's x and y ranges, but beyond the edge x = y = 1: only an
      // edge-cross axis separates.
      {Vector3D(0.8f, 1.6f, 0.5f), Vector3D(1.6f, 0.8f, 0.5f), Vector3D(3, 3, 0.5f), false, "past an edge"},
      {Vector3D(0.8f, 1.1f, 0.5f), Vector3D(1.1f, 0.8f, 0.5f), Vector3D(3, 3, 0.5f), true, "over the edge"},
  };
  for (const Case& c : cases) EXPECT_EQ(AABBTriangleX(box, c.a, c.b, c.c), c.overlap) << c.what;
}

TEST(TriTri2DX, SeparatingEdges) {
  const Vector2D a0(0, 0), a1(2, 0), a2(0, 2);
  struct Case {
    Vector2D b0, b1, b2;
    bool overlap;
    const char* what;
  };
  // Contact at a single vertex is an overlap. In the hypotenuse row the bounding rectangles
  // overlap, and only the line x + y = 2 separates the triangles, since the second one starts at x
  // + y = 3.
  const Case cases[] = {
      {Vector2D(0.2f, 0.2f), Vector2D(0.6f, 0.2f), Vector2D(0.2f, 0.6f), true, "contained"},
      {Vector2D(2, 0), Vector2D(4, 0), Vector2D(4, 2), true, "share only a vertex"},
      {Vector2D(3, 0), Vector2D(5, 0), Vector2D(5, 2), false, "apart"},
      {Vector2D(1.5f, 1.5f), Vector2D(3, 1.5f), Vector2D(1.5f, 3), false, "beyond the hypotenuse"},
      {Vector2D(-1, 1), Vector2D(3, -1), Vector2D(3, 3), true, "crossing edges"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TriTri2DX(a0, a1, a2, c.b0, c.b1, c.b2), c.overlap) << c.what;
    // The separating edge may belong to either triangle, so the answer must not depend on the
    // order. Swapped, the hypotenuse row has its only separating edge in the second argument.
    EXPECT_EQ(TriTri2DX(c.b0, c.b1, c.b2, a0, a1, a2), c.overlap) << c.what << " (swapped)";
  }
}
}  // namespace
