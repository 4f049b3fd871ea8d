// The mapper: seams from the model's texture mapping, cluster growth, loop walks, picking, smoothing and
// writing new texture coordinates back into the model.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestSupport.h"
#include "uv_tool/ClusterResult.h"
#include "uv_tool/UvFixtures.h"

namespace {

using uv_test::Mapped;

// Checks the mapper by itself, without the tool or undo. Building from a model turns breaks in its
// texture mapping into seams and grows clusters between them. Later tests edit Seams, Clusters and
// UserSeeds directly, and must call Recluster before the polygons' cluster ids follow. The rest
// walk edge loops, cast pick rays, smooth positions and write new coordinates back to the model.
// Polygons and vertices count from 0, cluster ids from 1, and -1 stands for none.
TEST(UvMapperBuild, ContinuousCoordinatesGiveNoSeamAndOneCluster) {
  Mapped m(model_test::MakeSheet(3, 2));
  EXPECT_EQ(m.mapper.PolygonCount(), 6);
  EXPECT_EQ(m.mapper.VertexCount(), 12);
  EXPECT_TRUE(uv_test::SeamSet(m.mapper).empty());
  ASSERT_EQ(m.mapper.Clusters.GetAmount(), 1);
  EXPECT_EQ(m.mapper.Clusters[0].Seed, 0);
  // The automatic cluster is in the list but is not counted as a user's seed.
  EXPECT_EQ(m.mapper.UserSeeds, 0);
  EXPECT_EQ(uv_test::ClusterIds(m.mapper), std::vector<int>(6, 1));
}

TEST(UvMapperBuild, ACoordinateBreakIsASeamAndBordersNeverAre) {
  // Strip of 4 quads, vertices 0..4 below and 5..9 above; quads 2 and 3 use their own coordinates.
  Mapped m(uv_test::MakeStrip(4, 2));
  // At vertex 2 quad 1 has u = 2/4 = 0.5, while quad 2 has 0.5 + 0.5 = 1.0, so the edge between
  // them is a break. The strip's outer edges have one polygon each and nothing to differ from.
  EXPECT_EQ(uv_test::SeamSet(m.mapper), (std::set<std::pair<int, int>>{{2, 7}}));
  // One automatic cluster per region, seeded at its lowest polygon, numbered in that order.
  ASSERT_EQ(m.mapper.Clusters.GetAmount(), 2);
  EXPECT_EQ(m.mapper.Clusters[0].Seed, 0);
  EXPECT_EQ(m.mapper.Clusters[1].Seed, 2);
  EXPECT_EQ(uv_test::ClusterIds(m.mapper), (std::vector<int>{1, 1, 2, 2}));
}

TEST(UvMapperBuild, CubeWithAnIslandPerSideHasTwelveSeamsAndSixClusters) {
  Mapped m(model_test::MakeCube());
  EXPECT_EQ(uv_test::SeamSet(m.mapper).size(), 12u);
  ASSERT_EQ(m.mapper.Clusters.GetAmount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.mapper.Clusters[i].Seed, i);
  EXPECT_EQ(uv_test::ClusterIds(m.mapper), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(UvMapperBuild, PositionsCarryTheModelScaleAndTheTopologyIsLinked) {
  PolyMesh model;
  model_test::Build(model, uv_test::MakeStrip(2));
  // Set between the two builds, which is why the Mapped helper is not used here: the mapper takes
  // the scale in when it copies the positions.
  model.ViewScale = 2.0f;
  UvMapper mapper;
  mapper.BuildFromModel(model);
  EXPECT_FLOAT_EQ(mapper.Positions[4].x, 2.0f);  // vertex 4 = (1, 1, 0)
  EXPECT_FLOAT_EQ(mapper.Positions[4].y, 2.0f);
  DynArray<int32_t, 15> list;
  // Four corners and the first one again, so that each pair of neighbours in the list is an edge,
  // the closing one included.
  EXPECT_EQ(mapper.GetPolygon(1, list), 5);
  EXPECT_EQ(list[0], list[4]);
  // The shared edge (1, 4) lists both polygons; a border edge one.
  EXPECT_EQ(mapper.EdgePolys.Count(UniKey2<>(1, 4)), 2);
  EXPECT_EQ(mapper.EdgePolys.Count(UniKey2<>(0, 1)), 1);
  // Gives the polygon on the other side of the edge. A border edge and an edge the polygon does
  // not have both give -1, so a caller cannot tell the two apart.
  EXPECT_EQ(mapper.FaceAcrossEdge(0, 1, 4), 1);
  EXPECT_EQ(mapper.FaceAcrossEdge(0, 0, 1), -1);
  EXPECT_EQ(mapper.FaceAcrossEdge(0, 2, 5), -1);  // not an edge of polygon 0
  DynArray<UvNeighbour, 15> around;
  mapper.FaceNeighbours(0, around);
  // Three of quad 0's four edges are borders and add no entry, so the list can be shorter than the
  // number of edges.
  ASSERT_EQ(around.GetAmount(), 1);
  EXPECT_EQ(around[0].Low, 1);
  EXPECT_EQ(around[0].High, 4);
  EXPECT_EQ(around[0].Polygon, 1);
  // Vertex 4 neighbours 1, 3 and 5, each once.
  EXPECT_EQ(mapper.VertNeighbours.Count(UniKey1(4)), 3);
}

TEST(UvMapperGeometry, UnitSquareCentreNormalAndInradius) {
  Mapped m(uv_test::MakeStrip(1));
  const Vector3D c = m.mapper.FaceCentre(0);
  EXPECT_FLOAT_EQ(c.x, 0.5f);
  EXPECT_FLOAT_EQ(c.y, 0.5f);
  const Vector3D n = m.mapper.Faces[0].Normal;
  EXPECT_NEAR(n.z, 1.0f, 1e-6f);
  // The distance from the centre to the nearest side, 0.5, not to a corner, which would be about
  // 0.707.
  EXPECT_FLOAT_EQ(m.mapper.FaceInradius(0), 0.5f);
}

TEST(UvMapperClusters, SeedsGrowUpToSeamsAndTheRestGetsAutomaticClusters) {
  Mapped m(uv_test::MakeStrip(4, 2));
  auto& mp = m.mapper;
  // The build left two automatic clusters. They are replaced by one seed on polygon 3, and
  // UserSeeds has to be set to match, since it says how many entries at the front of the list are
  // the user's.
  mp.Clusters.Free();
  mp.Clusters.Add(UvCluster{3, 1, nullptr});
  mp.UserSeeds = 1;
  mp.Recluster();
  // Seed 3 takes quads 2 and 3 and stops at the seam (2, 7). Quads 0 and 1 are left over and get
  // an automatic cluster, which is numbered after the user's: id 2, seeded at polygon 0.
  EXPECT_EQ(uv_test::ClusterIds(mp), (std::vector<int>{2, 2, 1, 1}));
  ASSERT_EQ(mp.Clusters.GetAmount(), 2);
  EXPECT_EQ(mp.Clusters[1].Seed, 0);
  EXPECT_TRUE(mp.Rebuild);
}

TEST(UvMapperClusters, RemovingASeedRenumbersTheRest) {
  Mapped m(uv_test::MakeStrip(4, 2));
  auto& mp = m.mapper;
  mp.Clusters.Free();
  mp.Clusters.Add(UvCluster{0, 1, nullptr});
  mp.Clusters.Add(UvCluster{3, 2, nullptr});
  mp.UserSeeds = 2;
  mp.Recluster();
  EXPECT_EQ(uv_test::ClusterIds(mp), (std::vector<int>{1, 1, 2, 2}));
  // Del does not touch UserSeeds, so the count is lowered by hand before Recluster reads it.
  mp.Clusters.Del(0, 1);
  mp.UserSeeds = 1;
  mp.Recluster();
  EXPECT_EQ(mp.Clusters[0].Id, 1);
  // The seed on polygon 3 had id 2 and now has 1. Quads 0 and 1 lost their seed and fall to an
  // automatic cluster with id 2.
  EXPECT_EQ(uv_test::ClusterIds(mp), (std::vector<int>{2, 2, 1, 1}));
}

TEST(UvMapperClusters, DroppingAutomaticClustersFreesOnlyTheirResults) {
  Mapped m(uv_test::MakeStrip(4, 2));
  auto& mp = m.mapper;
  mp.Clusters.Free();
  mp.Clusters.Add(UvCluster{3, 1, nullptr});
  mp.UserSeeds = 1;
  mp.Recluster();
  // Entry 0 is the user's and entry 1 automatic. The mapper owns both results, so the test never
  // deletes them.
  mp.Clusters[0].Result = new ClusterResult;
  mp.Clusters[1].Result = new ClusterResult;
  mp.Clusters[1].Result->Polygons.Add(1);
  mp.DropAutoClusters();
  ASSERT_EQ(mp.Clusters.GetAmount(), 1);
  EXPECT_NE(mp.Clusters[0].Result, nullptr);
  // The ids of all polygons are reset, also those in the user's cluster that stays, so they mean
  // nothing until the next Recluster.
  EXPECT_EQ(uv_test::ClusterIds(mp), std::vector<int>(4, -1));
  mp.FreeClusterResults();
  EXPECT_EQ(mp.Clusters[0].Result, nullptr);
}

// Loops on a sheet of 4 x 2 quads: vertex (x, y) is 5 y + x; border vertices have 3 neighbours.
TEST(UvMapperLoops, ALoopStopsAtOddValenceAndAtACrossingSeam) {
  Mapped m(model_test::MakeSheet(4, 2));
  auto& mp = m.mapper;
  DynArray<UvEdge, 15> list;
  mp.CollectLoop(6, 7, list, 300);
  // The walks take turns: the hovered edge, one step past 7, one step back past 6, then on past 8.
  // Vertices 5 and 9 lie on the border with three neighbours and end the walks long before the
  // limit of 300 steps. Each edge is listed with its lower vertex first.
  EXPECT_EQ(uv_test::Edges(list), (std::vector<std::pair<int, int>>{{6, 7}, {7, 8}, {5, 6}, {8, 9}}));

  mp.Seams.Add(UniKey2<>(8, 13), 1);  // a seam meeting the row at (3, 1)
  list.Free();
  mp.CollectLoop(6, 7, list, 300);
  // The walk still reaches vertex 8, where the seam meets the row, but does not cross it: (8, 9)
  // is missing compared with the list above.
  EXPECT_EQ(uv_test::Edges(list), (std::vector<std::pair<int, int>>{{6, 7}, {7, 8}, {5, 6}}));
  EXPECT_EQ(mp.NextLoopVertex(7, 8, false), -1);
  EXPECT_EQ(mp.NextLoopVertex(-1, 8, true), -1);
  EXPECT_EQ(mp.NextLoopVertex(7, 8 + 1, false), -1);  // (4, 1) has three neighbours
}

TEST(UvMapperLoops, NoStepsMarksTheHoveredEdgeOnly) {
  Mapped m(model_test::MakeSheet(4, 2));
  DynArray<UvEdge, 15> list;
  m.mapper.CollectLoop(6, 7, list, 0);
  // The step count limits the walks only; the starting edge is listed even with 0 steps.
  EXPECT_EQ(uv_test::Edges(list), (std::vector<std::pair<int, int>>{{6, 7}}));
}

TEST(UvMapperLoops, ARingEndsWhereTheTwoWalksMeet) {
  // Torus of 8 x 6 quads: vertex (i, j) is 8 j + i; the ring j = 0 has 8 edges.
  Mapped m(uv_test::MakeTorus(8, 6));
  DynArray<UvEdge, 15> list;
  m.mapper.CollectLoop(0, 1, list, 300);
  std::set<std::pair<int, int>> ring;
  for (auto e : uv_test::Edges(list)) ring.insert(e);
  // Every vertex of a torus has four neighbours, so nothing but the meeting of the walks stops
  // them. The list is counted as well as the set, because the set would hide an edge listed twice.
  EXPECT_EQ(list.GetAmount(), 8);
  // Lower vertex first, as in the list: for i = 7 the next vertex wraps to 0, and the edge is (0,
  // 7).
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ring.count({std::min(i, (i + 1) % 8), std::max(i, (i + 1) % 8)}), 1u) << i;
}

// Picks on a 2 x 1 sheet in the plane z = 0, looking down the z axis.
struct PickCase {
  const char* name;
  float x, y;
  // The kinds of item the pick may return.
  bool vertex, edge, polygon;
  // The expected pick, with -1 for each kind that must stay empty.
  int wantVertex, wantLow, wantHigh, wantPolygon;
};
// GoogleTest finds this by its name and uses it to print the case in messages, in place of the raw
// bytes.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class UvMapperPick : public testing::TestWithParam<PickCase> {};

TEST_P(UvMapperPick, ChoosesTheNearestKindOfItemAllowed) {
  const PickCase& c = GetParam();
  Mapped m(model_test::MakeSheet(2, 1));
  const UvPick p = m.mapper.PickRay(Vector3D(c.x, c.y, 10), Vector3D(0, 0, -1), c.vertex, c.edge, c.polygon, m.model);
  EXPECT_EQ(p.Vertex, c.wantVertex);
  EXPECT_EQ(p.EdgeLow, c.wantLow);
  EXPECT_EQ(p.EdgeHigh, c.wantHigh);
  EXPECT_EQ(p.Polygon, c.wantPolygon);
  // The polygon hit by the ray is reported whatever kinds are allowed, even when nothing is
  // picked, as in CornerInEdgeMode. The two quads meet at x = 1.
  EXPECT_EQ(p.RayPolygon, c.x < 1 ? 0 : 1);
  EXPECT_NEAR(p.Point.x, c.x, 1e-5f);
}

// The first and last cases are both 0.03 from a border edge: with edges allowed the pick is edge
// (0, 1), with polygons only it is polygon 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, UvMapperPick,
    testing::Values(PickCase{"EdgeMidpoint", 0.5f, 0.03f, false, true, false, -1, 0, 1, -1},
                    // Near a corner vertex dv < de: no edge even in an edge mode.
                    PickCase{"CornerInEdgeMode", 0.04f, 0.04f, false, true, false, -1, -1, -1, -1},
                    PickCase{"CornerInVertexMode", 0.04f, 0.04f, true, true, false, 0, -1, -1, -1},
                    PickCase{"CentreInPolygonMode", 1.5f, 0.5f, false, false, true, -1, -1, -1, 1},
                    PickCase{"NearEdgeInPolygonMode", 1.5f, 0.03f, false, false, true, -1, -1, -1, 1}),
    [](const testing::TestParamInfo<PickCase>& i) { return std::string(i.param.name); });

TEST(UvMapperPickShown, AMissAndAHiddenPolygonPickNothing) {
  Mapped m(model_test::MakeSheet(2, 1));
  UvPick p = m.mapper.PickRay(Vector3D(5, 5, 10), Vector3D(0, 0, -1), true, true, true, m.model);
  EXPECT_EQ(p.RayPolygon, -1);
  EXPECT_EQ(p.Point.x, 0.0f);
  // Says which polygon each model face belongs to, here face i to polygon i, so that hiding face
  // record 1 below takes polygon 1 out of the pick.
  const int32_t facePolygon[2] = {0, 1};
  m.mapper.SetFacePolygons(facePolygon, 2);
  m.model.FaceRecords[1].SetVisible(false);
  // The centre of quad 1, which is picked while it is shown (see CentreInPolygonMode).
  p = m.mapper.PickRay(Vector3D(1.5f, 0.5f, 10), Vector3D(0, 0, -1), false, false, true, m.model);
  EXPECT_EQ(p.RayPolygon, -1);
  EXPECT_EQ(p.Polygon, -1);
}

TEST(UvMapperSmooth, FlatInteriorStaysAndAVertexInNoPolygonKeepsItsPlace) {
  // A 2 x 2 sheet, plus vertex 9 used by no polygon below a used vertex 10.
  std::vector<Vector3D> pos;
  std::vector<std::pair<float, float>> uv;
  for (int y = 0; y <= 2; ++y)
    for (int x = 0; x <= 2; ++x) pos.emplace_back(float(x), float(y), 0.0f);
  // Vertex 9, which no polygon names.
  pos.emplace_back(7.0f, 7.0f, 7.0f);
  pos.emplace_back(5.0f, 0.0f, 0.0f);
  pos.emplace_back(6.0f, 0.0f, 0.0f);
  std::vector<model_test::Poly> polys;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const int a = y * 3 + x;
      polys.push_back({{a, a + 1, a + 4, a + 3}});
    }
  // Uses vertices 10 and 11, so that the unused vertex 9 lies inside the range of used numbers and
  // not past its end.
  polys.push_back({{2, 10, 11}});
  Mapped m(model_test::MakeMesh(pos, uv, polys));
  const Vector3D corner = m.mapper.Positions[0];
  m.mapper.SmoothPositions();
  // Vertex 4 is the middle of the sheet; its neighbours lie evenly around it, so smoothing leaves
  // it at (1, 1).
  EXPECT_FLOAT_EQ(m.mapper.Positions[4].x, 1.0f);
  EXPECT_FLOAT_EQ(m.mapper.Positions[4].y, 1.0f);
  EXPECT_FLOAT_EQ(m.mapper.Positions[9].x, 7.0f);
  // The sheet's corner does move. Without this check, a smoothing that did nothing would pass the
  // lines above.
  EXPECT_FALSE(m.mapper.Positions[0].x == corner.x && m.mapper.Positions[0].y == corner.y);
  EXPECT_TRUE(std::isfinite(m.mapper.Positions[0].x));
}

// A 2 x 1 sheet whose polygons get new coordinates by hand: vertices 0, 1, 2 below, 3, 4, 5 above.
TEST(UvMapperWriteUVs, CornersTakeTheRecordsAndShareWhereTheyAgree) {
  Mapped m(model_test::MakeSheet(2, 1));
  auto& mp = m.mapper;
  // Polygon 0 = (0, 1, 4, 3), polygon 1 = (1, 2, 5, 4). Records 0..5 give each vertex one coordinate;
  // polygon 1 uses a record of its own for vertex 4 (a seam at that corner).
  const UvRecord records[7] = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 1.0f, 0.0f}, {3, 0.0f, 1.0f},
                               {4, 0.5f, 1.0f}, {5, 1.0f, 1.0f}, {4, 0.6f, 1.0f}};
  for (const UvRecord& r : records) mp.UVs.Add(r);
  // PolyUVs holds record numbers, not vertices, with the first repeated to close the loop. In
  // polygon 1 the fourth entry is 6, the second record of vertex 4, with u = 0.6 where polygon 0
  // has 0.5.
  for (int r : {0, 1, 4, 3, 0}) mp.PolyUVs.Add(UniKey1(0), r);
  for (int r : {1, 2, 5, 6, 1}) mp.PolyUVs.Add(UniKey1(1), r);
  mp.WriteUVsToModel(m.model);

  // Looks up the coordinates a polygon has at a vertex, or (-1, -1) if it has no corner there.
  // Going by the vertex keeps the checks free of how the corners are numbered after the write.
  auto uvOf = [&](int polygon, int vertex) {
    std::pair<float, float> out{-1, -1};
    ForEachOfKey(m.model.PolyCorners, UniKey1(uint32_t(polygon)), [&](auto& el) {
      const CornerRecord& c = m.model.Corners[el.value];
      if (c.PosIndex == vertex) out = {c.U, c.V};
      return true;
    });
    return out;
  };
  EXPECT_EQ(uvOf(0, 4), (std::pair<float, float>{0.5f, 1.0f}));
  EXPECT_EQ(uvOf(1, 4), (std::pair<float, float>{0.6f, 1.0f}));
  EXPECT_EQ(uvOf(1, 2), (std::pair<float, float>{1.0f, 0.0f}));
  // Vertex 1 shares one corner (same record, same orientation); vertex 4 has two.
  EXPECT_EQ(m.model.Corners.GetAmount(), 7);
  // Both tables list the same closed loops.
  EXPECT_EQ(model_test::Loop(m.model, 1).size(), 5u);
  std::vector<int32_t> poly;
  ForEachOfKey(m.model.PolyCorners, UniKey1(1), [&](auto& el) {
    poly.push_back(el.value);
    return true;
  });
  EXPECT_EQ(poly, model_test::Loop(m.model, 1));
}

TEST(UvMapperWriteUVs, APolygonWithoutNewCoordinatesKeepsItsCorners) {
  Mapped m(model_test::MakeSheet(2, 1));
  auto& mp = m.mapper;
  // Here the records follow the loop of polygon 0, so record 2 is vertex 4 and record 3 is vertex
  // 3. Polygon 1 gets no list at all.
  for (const UvRecord& r : {UvRecord{0, 0, 0}, UvRecord{1, 1, 0}, UvRecord{4, 1, 1}, UvRecord{3, 0, 1}}) mp.UVs.Add(r);
  for (int r : {0, 1, 2, 3, 0}) mp.PolyUVs.Add(UniKey1(0), r);
  // Read before the write, which may renumber the corners. The place in the loop, 1, is what stays
  // comparable.
  const float oldU = m.model.Corners[model_test::Loop(m.model, 1)[1]].U;
  mp.WriteUVsToModel(m.model);
  const std::vector<int32_t> loop = model_test::Loop(m.model, 1);
  ASSERT_EQ(loop.size(), 5u);
  // The kept polygon must name corners that still exist in the rewritten table.
  for (int32_t c : loop) ASSERT_LT(c, m.model.Corners.GetAmount());
  EXPECT_EQ(m.model.Corners[loop[1]].U, oldU);
}

TEST(UvMapperTopology, NeighboursAndPolygonListsAgreeWithTheTables) {
  // The mapper answers from flat copies made with it; they must say what walking the tables says.
  for (comms::cMesh* mesh : {uv_test::MakeTorus(6, 4), model_test::MakeCube(), uv_test::MakeStrip(4, 2)}) {
    // The torus and the cube are closed, so every edge has a polygon across it; the strip has
    // borders, where the neighbour list must skip an edge.
    Mapped m(mesh);
    DynArray<int32_t, 15> list;
    DynArray<UvNeighbour, 15> around;
    for (int32_t p = 0; p < m.mapper.PolygonCount(); ++p) {
      std::vector<int32_t> walked;
      ForEachOfKey(m.mapper.PolyVerts, UniKey1(uint32_t(p)), [&](auto& el) {
        walked.push_back(el.value);
        return true;
      });
      m.mapper.GetPolygon(p, list);
      EXPECT_EQ(std::vector<int32_t>(list.Values, list.Values + list.GetAmount()), walked) << p;
      std::vector<int32_t> expected;
      // Starts at 1 and pairs each entry with the one before it. As the loop repeats its first
      // vertex, the closing edge is covered too.
      for (size_t k = 1; k < walked.size(); ++k) {
        const UniKey2<> e(uint32_t(std::min(walked[k - 1], walked[k])), uint32_t(std::max(walked[k - 1], walked[k])));
        ForEachOfKey(m.mapper.EdgePolys, e, [&](auto& el) {
          // Returning true goes on to the next entry, false ends the walk: the polygon itself is
          // passed over and the first other one on the edge is taken. A border edge adds nothing.
          if (el.value == p) return true;
          expected.push_back(el.value);
          return false;
        });
      }
      m.mapper.FaceNeighbours(p, around);
      std::vector<int32_t> got;
      for (int32_t k = 0; k < around.GetAmount(); ++k) got.push_back(around[k].Polygon);
      // Compared as lists, so the order of the neighbours must follow the polygon's edges as well.
      EXPECT_EQ(got, expected) << p;
    }
    // Numbers just outside the range at either end give an empty answer, so callers may pass the
    // -1 that stands for no polygon.
    EXPECT_EQ(m.mapper.GetPolygon(-1, list), 0);
    EXPECT_EQ(m.mapper.GetPolygon(m.mapper.PolygonCount(), list), 0);
  }
}

}  // namespace
