/*
 * Checks the point-set operations and the line and plane fits on lists mostly small enough to work
 * out by hand, in float and double and in two and three dimensions. Small builders turn literal
 * points into lists; the operations then change a list in place, return a value or write to
 * variables passed by reference, some preset to wrong values so that an untouched result shows.
 * Welding also fills an index list that maps an input's position to its surviving point.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "comms/cList.h"
#include "comms/cPointSet.h"
#include "CommsMathTestUtil.h"

using namespace comms;

namespace {

template <class T>
cList<T> ListOf(std::initializer_list<T> items) {
  // The 32 is not a length: a list made with it is empty until Add, which the empty-input tests
  // rely on.
  cList<T> list(32);
  for (const T& t : items) list.Add(t);
  return list;
}

cVecD D2(double x, double y) { return {2, x, y, 0}; }
cVecD D3(double x, double y, double z) { return {3, x, y, z}; }

std::vector<int> Indices(const cList<int32_t>& list) {
  std::vector<int> v;
  for (int i = 0; i < list.count; ++i) v.push_back(list[i]);
  return v;
}

}  // namespace

TEST(CommsPointSet, BoundsCentroidAndSphere) {
  cVec3 lo(9, 9, 9), hi(9, 9, 9);
  cPointSet::GetBounds(cList<cVec3>(32), lo, hi);
  EXPECT_EQ(lo, cVec3Zero);
  EXPECT_EQ(hi, cVec3Zero);
  cPointSet::GetBounds(ListOf<cVec3>({{1, 2, 3}}), lo, hi);
  EXPECT_EQ(lo, cVec3(1, 2, 3));
  EXPECT_EQ(hi, cVec3(1, 2, 3));

  const cList<cVec3> pts = ListOf<cVec3>({{0, 0, 0}, {4, 1, 0}, {2, -1, 6}});
  cPointSet::GetBounds(pts, lo, hi);
  EXPECT_EQ(lo, cVec3(0, -1, 0));
  EXPECT_EQ(hi, cVec3(4, 1, 6));
  EXPECT_TRUE(Vec3Near(cPointSet::GetCentroid(pts), cVec3(2, 0, 2)));
  EXPECT_EQ(cPointSet::GetCentroid(cList<cVec3>(32)), cVec3Zero);
  cVec3 centre;
  float radius = 0;
  cPointSet::GetBoundingSphere(pts, centre, radius);
  // The centre is the middle of the bounding box, not the centroid (2, 0, 2) above. The farthest
  // point from it is (4, 1, 0), at a squared distance of 4 + 1 + 9 = 14.
  EXPECT_EQ(centre, cVec3(2, 0, 3));
  EXPECT_FLOAT_EQ(radius, std::sqrt(14.0f));

  cVec2 lo2, hi2;
  const cList<cVec2> flat = ListOf<cVec2>({{1, 5}, {-2, 3}});
  cPointSet::GetBounds(flat, lo2, hi2);
  EXPECT_EQ(lo2, cVec2(-2, 3));
  EXPECT_EQ(hi2, cVec2(1, 5));
  EXPECT_EQ(cPointSet::GetCentroid(flat), cVec2(-0.5f, 4));

  cVecD dlo, dhi;
  cPointSet::GetBounds(cList<cVecD>(32), dlo, dhi);
  EXPECT_EQ(dlo.dimension, 3);
  const cList<cVecD> dpts = ListOf<cVecD>({D2(1, 2), D2(3, -2)});
  cPointSet::GetBounds(dpts, dlo, dhi);
  EXPECT_EQ(dlo.dimension, 2);
  EXPECT_EQ(dlo.y, -2);
  EXPECT_EQ(dhi.x, 3);
  const cVecD dc = cPointSet::GetCentroid(dpts);
  // The centroid reports three dimensions even for two-dimensional input, while the bounds keep
  // the points' own.
  EXPECT_EQ(dc.dimension, 3);
  EXPECT_EQ(dc.x, 2);
  cVecD dcentre;
  double dradius = 0;
  cPointSet::GetBoundingSphere(dpts, dcentre, dradius);
  EXPECT_EQ(dcentre.x, 2);
  EXPECT_EQ(dcentre.y, 0);
  EXPECT_DOUBLE_EQ(dradius, std::sqrt(5.0));
}

TEST(CommsPointSet, ScalingMovingAndTransforming) {
  cList<cVec3> pts = ListOf<cVec3>({{0, 0, 0}, {4, 1, 0}});
  // The largest extent, 4 along x, becomes 2, so the factor is 0.5 on the other axes too.
  cPointSet::ScaleToSize(pts, 2);
  EXPECT_EQ(pts[1], cVec3(2, 0.5f, 0));
  cList<cVec3> single = ListOf<cVec3>({{3, 3, 3}});
  // A single point has extent 0, which gives no usable factor, so it stays as it is.
  cPointSet::ScaleToSize(single, 2);
  EXPECT_EQ(single[0], cVec3(3, 3, 3));
  cList<cVecD> dpts = ListOf<cVecD>({D3(0, 0, 0), D3(4, 1, 0)});
  cPointSet::ScaleToSize(dpts, 2);
  EXPECT_EQ(dpts[1].x, 2);
  EXPECT_EQ(dpts[1].y, 0.5);
  cList<cVecD> dsingle = ListOf<cVecD>({D3(3, 3, 3)});
  cPointSet::ScaleToSize(dsingle, 2);
  EXPECT_EQ(dsingle[0].x, 3);

  // Each step works on the result of the one before, so their order matters. From here pts[1] goes
  // from (2, 0.5, 0) through (3, 1.5, 1), (2, 1.5, 1), (2, 1, 1.5) and (-4, -2, -3) to the origin.
  pts += cVec3(1, 1, 1);
  EXPECT_EQ(pts[0], cVec3(1, 1, 1));
  pts -= cVec3(1, 0, 0);
  EXPECT_EQ(pts[1], cVec3(2, 1.5f, 1));
  cPointSet::SwapYZ(pts);
  EXPECT_EQ(pts[1], cVec3(2, 1, 1.5f));
  cPointSet::Scale(pts, -2);
  EXPECT_EQ(pts[1], cVec3(-4, -2, -3));
  cPointSet::TransformCoord(pts, cMat4Translation(cVec3(4, 2, 3)));
  EXPECT_EQ(pts[1], cVec3(0, 0, 0));

  cList<cVec2> flat = ListOf<cVec2>({{1, 0}, {0, 2}});
  // Points act as row vectors, with the move in the matrix's third row: (1, 0) turns to (0, 1) and
  // lands on (10, 21), and (0, 2) turns to (-2, 0) and lands on (8, 20).
  cPointSet::Transform(flat, cMat3(0, 1, 0, -1, 0, 0, 10, 20, 1));  // a quarter turn, then a move
  EXPECT_EQ(flat[0], cVec2(10, 21));
  EXPECT_EQ(flat[1], cVec2(8, 20));
}

TEST(CommsPointSet, MinDistance) {
  EXPECT_EQ(cPointSet::GetMinDistance(ListOf<cVecD>({D3(1, 2, 3)})), DBL_MAX);
  EXPECT_EQ(cPointSet::GetMinDistance(cList<cVecD>(32)), 1.7976931348623157e308);
  EXPECT_DOUBLE_EQ(cPointSet::GetMinDistance(ListOf<cVecD>({D3(0, 0, 0), D3(5, 0, 0), D3(5, 3, 4)})), 5);
  EXPECT_EQ(cPointSet::GetMinDistance(ListOf<cVecD>({D3(1, 1, 1), D3(1, 1, 1)})), 0);
}

TEST(CommsPointSet, WeldPassMissesNeighboursAcrossAnIntegerWhileWeldAllMergesThem) {
  cList<cVecD> pts = ListOf<cVecD>({D3(0.9999999, 0, 0), D3(1.0000001, 0, 0), D3(5, 5, 5)});
  cList<int32_t> idx(32);
  // The first two points are only 2e-7 apart but lie on either side of 1, and this single pass
  // leaves them separate.
  cPointSet::Weld(pts, &idx);
  EXPECT_EQ(pts.count, 3);
  EXPECT_EQ(Indices(idx), (std::vector<int>{0, 1, 2}));

  cPointSet::WeldAll(pts, &idx);
  ASSERT_EQ(pts.count, 2);
  EXPECT_NEAR(pts[0].x, 0.9999999, 1e-12);  // the survivor keeps its first value
  EXPECT_EQ(pts[1].x, 5);
  EXPECT_EQ(Indices(idx), (std::vector<int>{0, 0, 1}));

  // The same in float.
  cList<cVec3> fpts = ListOf<cVec3>({{0.9999999f, 0, 0}, {1.0000001f, 0, 0}, {5, 5, 5}});
  cPointSet::WeldAll(fpts, &idx);
  EXPECT_EQ(fpts.count, 2);
  EXPECT_EQ(Indices(idx), (std::vector<int>{0, 0, 1}));
}

TEST(CommsPointSet, WeldToleranceAndIndexChains) {
  struct Case {
    double dz;
    int kept;
  } cases[] = {{0.0000005, 1}, {0.000002, 2}};
  // The two offsets bracket the tolerance: 5e-7 merges and 2e-6 does not. The index list is
  // optional, so null is passed.
  for (const Case& c : cases) {
    cList<cVecD> pts = ListOf<cVecD>({D3(1, 1, 1), D3(1, 1, 1 + c.dz)});
    cPointSet::WeldAll(pts, nullptr);
    EXPECT_EQ(pts.count, c.kept) << c.dz;
  }
  // Duplicates spread through a larger set: every input maps to an equal survivor.
  cList<cVecD> pts(32);
  // Gives 500 distinct points four times over: inputs 7, 507, 1007 and 1507 are all (3.5, -1.75,
  // 3).
  for (int i = 0; i < 2000; ++i) pts.Add(D3(i % 500 * 0.5, -(i % 500) * 0.25, 3));
  // Welding shrinks the list in place, so the inputs are kept here for the check through the index
  // list.
  const cList<cVecD> before = pts;
  cList<int32_t> idx(32);
  cPointSet::WeldAll(pts, &idx);
  ASSERT_EQ(pts.count, 500);
  ASSERT_EQ(idx.count, 2000);
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(pts[idx[i]].Equals(before[i], 1e-9)) << i;
  // Empty and single lists.
  cList<cVecD> empty(32);
  cPointSet::WeldAll(empty, &idx);
  EXPECT_EQ(empty.count, 0);
  cList<cVecD> one = ListOf<cVecD>({D3(1, 2, 3)});
  cPointSet::WeldAll(one, &idx);
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(Indices(idx), std::vector<int>{0});
}

TEST(CommsPointSet, FitOfALine) {
  cVecD point = D2(9, 9), normal = D2(9, 9);
  ASSERT_TRUE(cFitPoints(ListOf<cVecD>({D2(0, 0), D2(1, 0), D2(2, 0)}), point, normal, 1e-6));
  EXPECT_EQ(point.dimension, 3);
  EXPECT_EQ(point.x, 1);
  EXPECT_EQ(point.y, 0);
  EXPECT_EQ(normal.dimension, 2);
  EXPECT_EQ(normal.x, 0);
  EXPECT_EQ(normal.y, 1);

  ASSERT_TRUE(cFitPoints(ListOf<cVecD>({D2(0, 0), D2(1, 1), D2(2, 2)}), point, normal, 1e-6));
  EXPECT_NEAR(std::fabs(normal.x), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(normal.x, -normal.y, 1e-9);

  EXPECT_FALSE(cFitPoints(cList<cVecD>(32), point, normal, 1e-6));
  EXPECT_FALSE(cFitPoints(ListOf<cVecD>({D2(1, 1)}), point, normal, 1e-6));
  // These two points are distinct, so the refusal comes from their dimension of 1.
  EXPECT_FALSE(cFitPoints(ListOf<cVecD>({cVecD(1, 1, 0, 0), cVecD(1, 2, 0, 0)}), point, normal, 1e-6));
}

TEST(CommsPointSet, FitOfPlanes) {
  cVecD point, normal;
  ASSERT_TRUE(cFitPlane3D(ListOf<cVecD>({D3(0, 0, 5), D3(1, 0, 5), D3(0, 2, 5)}), point, normal, 1e-6));
  EXPECT_EQ(normal.z, 1);
  EXPECT_EQ(normal.dimension, 3);

  // A tilted plane with normal (1, 2, 2) / 3 through (1, 1, 1): points spread unevenly in it.
  const cVecD n = D3(1.0 / 3, 2.0 / 3, 2.0 / 3), u = D3(2.0 / 3, -2.0 / 3, 1.0 / 3), w = n.Cross(u);
  cList<cVecD> tilted(32);
  const double grid[][2] = {{0, 0}, {3, 0}, {0, 1}, {3, 1}, {-3, 0.5}, {1, -1}, {-2, -0.5}};
  // n, u and w are perpendicular unit vectors, so steps along u and w stay in the plane and the
  // fit must return n or -n.
  for (const auto& g : grid) tilted.Add(D3(1, 1, 1) + cVecD::Scaled(g[0], u) + cVecD::Scaled(g[1], w));
  ASSERT_TRUE(cFitPoints(tilted, point, normal, 1e-6));
  EXPECT_NEAR(std::fabs(normal.Dot(n)), 1, 1e-9);
  const cVecD c = cPointSet::GetCentroid(tilted);
  EXPECT_TRUE(point.Equals(c, 1e-12));

  // A vertical plane (x = y) whose points spread along z independently: the eigenvector construction
  // degenerates here and the fit takes another column of the same polynomial.
  const cList<cVecD> vertical = ListOf<cVecD>({D3(0, 0, 0), D3(1, 1, 0), D3(0, 0, 1), D3(1, 1, 1), D3(3, 3, 0.5)});
  // Mean x is 1 and mean z is 0.5; the products of the deviations are 0.5, 0, -0.5, 0 and 0, so
  // the covariance of x and z is 0.
  ASSERT_TRUE(cFitPoints(vertical, point, normal, 1e-6));
  EXPECT_NEAR(normal.Length(), 1, 1e-9);
  EXPECT_NEAR(std::fabs(normal.x), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(normal.x, -normal.y, 1e-9);

  // Two points leave the plane free to turn about the line through them.
  EXPECT_FALSE(cFitPlane3D(ListOf<cVecD>({D3(0, 0, 0), D3(1, 2, 3)}), point, normal, 1e-6));
}
