// The bicubic patch through four corners.
#include <gtest/gtest.h>

#include "tools/geometry/BezierPatch.h"

// Corners go in as (u,v) = (0,0), (1,0), (0,1), (1,1), each followed by its normal, so u=1, v=0
// must give (2,0).
TEST(BezierPatchTest, FlatCornersGiveAFlatPatchThroughThem) {
  BezierPatch p;
  const Vector3D n(0, 0, 1);
  p.Build(Vector3D(0, 0, 0), n, Vector3D(2, 0, 0), n, Vector3D(0, 2, 0), n, Vector3D(2, 2, 0), n);
  struct Case {
    float u, v, x, y;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 2, 0}, {0, 1, 0, 2}, {1, 1, 2, 2}};
  for (const Case& c : cases) {
    const Vector3D q = p.Evaluate(c.u, c.v);
    EXPECT_NEAR(q.x, c.x, 1e-5);
    EXPECT_NEAR(q.y, c.y, 1e-5);
  }
  // Steps of 0.25 are exact in binary, so both loops reach 1 and include the far edges.
  for (float u = 0; u <= 1; u += 0.25f)
    for (float v = 0; v <= 1; v += 0.25f) EXPECT_NEAR(p.Evaluate(u, v).z, 0, 1e-5);
  // Inner edge points lie side / 2.95 from their ends.
  EXPECT_NEAR(p.points[0][1].x, 2 / 2.95f, 1e-5);
  // With a side of 2 the inner points lie near 0.678 and 1.322; the second index runs along u.
  EXPECT_NEAR(p.points[0][2].x, 2 - 2 / 2.95f, 1e-5);
}

TEST(BezierPatchTest, DegenerateEdgeStaysFinite) {
  BezierPatch p;
  const Vector3D n(1, 0, 0);  // along the edge: no tangent direction
  // The first and third corners coincide as well, so one edge has no length at all.
  p.Build(Vector3D(0, 0, 0), n, Vector3D(1, 0, 0), n, Vector3D(0, 0, 0), n, Vector3D(1, 1, 0), n);
  const Vector3D q = p.Evaluate(0.5f, 0.5f);
  EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
}
