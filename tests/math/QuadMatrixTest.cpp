// The projective quad matrices: corners onto the unit square and back, for squares, parallelograms and
// quads in perspective; a quad without area is reported as not invertible.
#include <gtest/gtest.h>

#include "math/QuadMatrix.h"

namespace {

// The corners go round the quad in the order of the unit square: (0,0), (1,0), (1,1), (0,1).
struct QuadCase {
  const char* name;
  Vector2D c[4];
};

const QuadCase kQuads[] = {
    {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    {"rectangle", {{100, 100}, {150, 100}, {150, 170}, {100, 170}}},
    {"parallelogram", {{10, 20}, {90, 40}, {120, 140}, {40, 120}}},
    {"perspective", {{10, 10}, {200, 30}, {170, 180}, {30, 150}}},
    {"mirrored", {{200, 10}, {10, 10}, {10, 150}, {200, 150}}},
};

TEST(QuadMatrix, CornersMapOntoTheUnitSquareAndBack) {
  const Vector2D unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const QuadCase& q : kQuads) {
    // Starts as false, so a true result must have been written by the call.
    bool invertible = false;
    const Matrix3D toSquare = QuadToUnitSquareMatrix(q.c, &invertible);
    ASSERT_TRUE(invertible) << q.name;
    const Matrix3D toQuad = UnitSquareToQuadMatrix(q.c);
    for (int k = 0; k < 4; ++k) {
      const Vector2D u = MapPoint2D(toSquare, q.c[k]);
      EXPECT_NEAR(u.x, unit[k].x, 1e-4f) << q.name << " corner " << k;
      EXPECT_NEAR(u.y, unit[k].y, 1e-4f) << q.name << " corner " << k;
      const Vector2D p = MapPoint2D(toQuad, unit[k]);
      // The tolerance is ten times wider than on the unit square, because quad coordinates run up
      // to 200 and floats are coarser there.
      EXPECT_NEAR(p.x, q.c[k].x, 1e-3f) << q.name << " corner " << k;
      EXPECT_NEAR(p.y, q.c[k].y, 1e-3f) << q.name << " corner " << k;
    }
    // An inner point goes there and back.
    const Vector2D inner(0.3f, 0.7f);
    const Vector2D back = MapPoint2D(toSquare, MapPoint2D(toQuad, inner));
    EXPECT_NEAR(back.x, inner.x, 1e-4f) << q.name;
    EXPECT_NEAR(back.y, inner.y, 1e-4f) << q.name;
  }
}

TEST(QuadMatrix, AParallelogramIsAffine) {
  // A parallelogram because opposite corners have equal sums: (10,20) + (120,140) = (130,160) =
  // (90,40) + (40,120).
  const Vector2D c[4] = {{10, 20}, {90, 40}, {120, 140}, {40, 120}};
  const Matrix3D m = UnitSquareToQuadMatrix(c);
  // The third column yields the divisor of the projection. With 0, 0, 1 it is 1 for every point,
  // so no perspective remains.
  EXPECT_EQ(m.m[0][2], 0.0f);
  EXPECT_EQ(m.m[1][2], 0.0f);
  EXPECT_EQ(m.m[2][2], 1.0f);
}

TEST(QuadMatrix, QuadsWithoutAreaAreNotInvertible) {
  const Vector2D point[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
  const Vector2D line[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  // Opposite corners sum to (20,20) both ways, so this passes as a parallelogram while all corners
  // lie on one line. It covers a degenerate quad without perspective.
  const Vector2D parallelLine[4] = {{0, 0}, {10, 10}, {20, 20}, {10, 10}};
  for (const Vector2D* c : {point, line, parallelLine}) {
    // Starts as true, so the call has to clear it.
    bool invertible = true;
    QuadToUnitSquareMatrix(c, &invertible);
    // The second corner tells the cases apart in a failure message: (5,5), (10,0) or (10,10).
    EXPECT_FALSE(invertible) << c[1].x << ", " << c[1].y;
  }
}

}  // namespace
