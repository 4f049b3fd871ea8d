/*
 * Checks barycentric weights and the operations of a 2D triangle. The weights come in vertex order
 * and sum to 1; the forms that report success refuse a triangle without area and leave their
 * outputs alone, while the form returning a vector has no such guard. The triangle tests cover
 * area, bounds, moving, scaling, extrusion and the ordering of points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MathExpect.h"
#include "math/Triangle2D.h"

namespace {

TEST(BaryCoords, VerticesCentroidAndOutsidePoints) {
  const Triangle2D t(0, 0, 4, 0, 0, 4);
  EXPECT_TRUE(Near3(t.CalcBaryCoords(Vector2D(0, 0)), Vector3D(1, 0, 0)));
  EXPECT_TRUE(Near3(t.CalcBaryCoords(Vector2D(4, 0)), Vector3D(0, 1, 0)));
  EXPECT_TRUE(Near3(t.CalcBaryCoords(Vector2D(0, 4)), Vector3D(0, 0, 1)));
  const Vector2D c = t.GetCenter();
  EXPECT_TRUE(Near3(t.CalcBaryCoords(c), Vector3D(1.0f / 3, 1.0f / 3, 1.0f / 3)));
  const Vector3D out = t.CalcBaryCoords(Vector2D(5, 5));
  // At (5, 5) the weights are -1.5, 1.25 and 1.25: a negative one marks a point beyond the side
  // opposite that vertex, yet the sum stays 1.
  EXPECT_LT(out.x, 0);
  EXPECT_NEAR(out.x + out.y + out.z, 1, 1e-6);
  // The weights rebuild the point.
  const Vector3D w = BaryCoords(1, 1, 5, 2, 2, 6, 3, 3);
  EXPECT_NEAR(w.x * 1 + w.y * 5 + w.z * 2, 3, 1e-5);
  EXPECT_NEAR(w.x * 1 + w.y * 2 + w.z * 6, 3, 1e-5);
}

TEST(BaryCoords, CheckingFormsRefuseDegenerateTriangles) {
  Vector3D out(7, 7, 7);
  // The three points lie on one line, so the area is 0. The sevens set beforehand reveal any write
  // to the output.
  EXPECT_FALSE(BaryCoords(0, 0, 1, 1, 2, 2, 0.5f, 0.5f, out));
  EXPECT_TRUE(Same3(out, Vector3D(7, 7, 7)));
  EXPECT_FALSE(std::isfinite(BaryCoords(0, 0, 1, 1, 2, 2, 0.5f, 0.5f).x));
  ASSERT_TRUE(BaryCoords(0, 0, 4, 0, 0, 4, 1, 1, out));
  EXPECT_TRUE(Near3(out, Vector3D(0.5f, 0.25f, 0.25f)));

  double wa = 9, wb = 9, wc = 9;
  EXPECT_FALSE(BaryCoords(0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 0.5, 0.5, wa, wb, wc));
  EXPECT_EQ(wa, 9.0);
  ASSERT_TRUE(BaryCoords(0.0, 0.0, 4.0, 0.0, 0.0, 4.0, 1.0, 1.0, wa, wb, wc));
  EXPECT_DOUBLE_EQ(wa, 0.5);
  EXPECT_DOUBLE_EQ(wb, 0.25);
  EXPECT_DOUBLE_EQ(wc, 0.25);
  // Tiny but proper triangles still work in double precision.
  ASSERT_TRUE(BaryCoords(0.0, 0.0, 1e-4, 0.0, 0.0, 1e-4, 0.25e-4, 0.25e-4, wa, wb, wc));
  // Twice the area is just 1e-4 * 1e-4 = 1e-8, so a coarse limit for degenerate triangles would
  // refuse this one.
  EXPECT_NEAR(wa, 0.5, 1e-9);
}

TEST(Triangle2D, AreaBoundsAndMoves) {
  Triangle2D t(1, 1, 5, 1, 1, 4);
  EXPECT_EQ(t.Area(), 6.0f);
  EXPECT_EQ(Triangle2D(1, 1, 1, 4, 5, 1).Area(), 6.0f);  // either winding
  float x, y, w, h;
  t.GetAABB(x, y, w, h);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 1.0f);
  // The bounds come back as a corner and a size, not as two corners: 5 - 1 = 4.
  EXPECT_EQ(w, 4.0f);
  EXPECT_EQ(h, 3.0f);
  t += Vector2D(1, 2);
  EXPECT_EQ(t.p1.x, 6.0f);
  EXPECT_EQ(t.p2.y, 6.0f);
  // Undoes the move so that the scaling below starts from the original corners.
  t -= Vector2D(1, 2);
  t *= 2;
  EXPECT_EQ(t.p1.x, 10.0f);
  t /= 2;
  EXPECT_EQ(t.p1.x, 5.0f);

  Triangle2D e(0, 0, 3, 0, 0, 3);
  // Taken before Extrude, as the distances before and after must refer to the same centre.
  const Vector2D c = e.GetCenter();
  const float r0 = std::sqrt(e.p0.dist2(c)), r1 = std::sqrt(e.p1.dist2(c));
  const Vector2D before = e.p1;
  e.Extrude(1);
  // Each corner moves by 1 straight away from the centroid.
  EXPECT_NEAR(std::sqrt(e.p0.dist2(c)), r0 + 1, 1e-5);
  EXPECT_NEAR(std::sqrt(e.p1.dist2(c)), r1 + 1, 1e-5);
  // Being 1 farther from the centre and having moved by exactly 1 together leave only a straight
  // outward path.
  EXPECT_NEAR(std::sqrt(e.p1.dist2(before)), 1, 1e-5);
}

TEST(Triangle2D, SortByXYOrdersByXThenY) {
  std::vector<Vector2D> v = {Vector2D(1, 5), Vector2D(0, 9), Vector2D(1, 2)};
  // The three-way result is turned into the strict "less than" that std::sort requires; equal
  // points give 0 and so compare false.
  std::sort(v.begin(), v.end(), [](const Vector2D& a, const Vector2D& b) { return Triangle2D::SortByXY(a, b) < 0; });
  EXPECT_EQ(v[0].y, 9.0f);
  EXPECT_EQ(v[1].y, 2.0f);
  EXPECT_EQ(v[2].y, 5.0f);
  EXPECT_EQ(Triangle2D::SortByXY(Vector2D(1, 1), Vector2D(1, 1)), 0);
  EXPECT_EQ(Triangle2D::SortByXY(Vector2D(2, 0), Vector2D(1, 9)), 1);
}
}  // namespace
