// The automatic unwrap: fan triangles handed to the conformal core, the automatic seams, the stored layout
// and the import's full unwrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "math/Random.h"
#include "platform/win/Thread.h"
#include "support/TestSupport.h"
#include "uv_lscm/LscmMesh.h"
#include "uv_tool/UnWrapper.h"
#include "uv_tool/UvFixtures.h"
#include "uv_tool/UvMapper.h"
#include "uv_tool/UvToolServices.h"
#include "painting/PaintingServices.h"

namespace {

using uv_test::Mapped;

struct UnwrapEnv : ::testing::Environment {
  void SetUp() override { setenv("OPENBLAS_NUM_THREADS", "1", 1); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new UnwrapEnv);

// One polygon of n corners on a unit circle in the XY plane.
comms::cMesh* MakePolygon(int n) {
  std::vector<Vector3D> pos;
  std::vector<std::pair<float, float>> uv;
  std::vector<int> idx;
  for (int k = 0; k < n; ++k) {
    const float a = 6.2831853f * float(k) / float(n);
    pos.emplace_back(std::cos(a), std::sin(a), 0.0f);
    uv.emplace_back(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
    idx.push_back(k);
  }
  return model_test::MakeMesh(pos, uv, {{idx, idx}});
}

std::vector<int> PolyUvList(UvMapper& m, int polygon) {
  std::vector<int> out;
  ForEachOfKey(m.PolyUVs, UniKey1(uint32_t(polygon)), [&](auto& el) {
    out.push_back(el.value);
    return true;
  });
  return out;
}

struct FanCase {
  int corners;
  int triangles;
};

class FanTriangles : public ::testing::TestWithParam<FanCase> {};

TEST_P(FanTriangles, PolygonGivesItsFanWithSeamBitsPerEdge) {
  const FanCase c = GetParam();
  Mapped m(MakePolygon(c.corners));
  // Seams on the polygon's first edge (0, 1) and its closing edge (n - 1, 0).
  m.mapper.Seams.Add(UniKey2<>(0, 1), 1);
  m.mapper.Seams.Add(UniKey2<>(0, uint32_t(c.corners - 1)), 1);
  LscmMesh* mesh = LscmNewMesh();
  ASSERT_TRUE(LscmAllocArrays(mesh, m.mapper.VertexCount(), 2 * c.triangles));
  std::vector<int32_t> groups;
  EXPECT_EQ(m.mapper.FillLscmFaces(mesh, groups), 1);
  ASSERT_EQ(int(groups.size()), c.triangles);
  for (int t = 0; t < c.triangles; ++t) {
    const mface& f = mesh->faces[t];
    EXPECT_EQ(f.v[0], 0);
    EXPECT_EQ(f.v[1], t + 1);
    EXPECT_EQ(f.v[2], t + 2);
    EXPECT_EQ(f.sourceFace, 0);
    EXPECT_EQ(groups[size_t(t)], 1);
    int16_t bits = 0;
    if (t == 0) bits |= 1;                   // (first, previous) = (0, 1)
    if (t == c.triangles - 1) bits |= 4;     // (v, first) = (n - 1, 0)
    EXPECT_EQ(mesh->texFaces[t].unwrap, bits) << "triangle " << t;
  }
  LscmFreeArrays(mesh);
  LscmDeleteMesh(mesh);
}

INSTANTIATE_TEST_SUITE_P(Corners, FanTriangles,
                         ::testing::Values(FanCase{3, 1}, FanCase{4, 2}, FanCase{5, 3}));

TEST(AutoEdges, CubeGetsSixClustersAndTheSeedsAreGone) {
  Mapped m(model_test::MakeCube());
  UvCluster seed;
  seed.Seed = 0;
  seed.Id = 1;
  m.mapper.Clusters.Insert(0, seed);
  m.mapper.UserSeeds = 1;
  m.mapper.AutoEdges();
  EXPECT_EQ(m.mapper.UserSeeds, 0);
  ASSERT_EQ(m.mapper.Clusters.GetAmount(), 6);
  const std::vector<int> all = uv_test::ClusterIds(m.mapper);
  const std::set<int> ids(all.begin(), all.end());
  EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5, 6}));
  std::set<int> axes;
  for (int p = 0; p < 6; ++p) axes.insert(m.mapper.Faces[p].Axis);
  EXPECT_EQ(axes.size(), 6u);
  EXPECT_EQ(uv_test::SeamSet(m.mapper).size(), 12u);  // every cube edge separates two directions
  EXPECT_TRUE(m.mapper.Rebuild);
}

TEST(AutoEdges, ANormalHalfwayBetweenTwoAxesTakesTheOneListedFirst) {
  // One quad facing (1, 1, 0) / sqrt 2: +Y (index 0) before +X (index 2).
  Mapped m(model_test::MakeMesh({{0, 0, 0}, {0, 0, 1}, {-1, 1, 1}, {-1, 1, 0}}, {}, {{{0, 3, 2, 1}}}));
  const Vector3D n = m.mapper.Faces[0].Normal;
  ASSERT_NEAR(n.x, n.y, 1e-6);
  ASSERT_GT(n.x, 0.5f);
  m.mapper.AutoEdges();
  EXPECT_EQ(m.mapper.Faces[0].Axis, 0);
}

TEST(Unwrap, AQuadsOutlineIsItsFourCornerLoop) {
  Mapped m(model_test::MakeSheet(1, 1));
  m.mapper.Unwrap();
  ASSERT_EQ(m.mapper.UVs.GetAmount(), 4);
  const std::vector<int> list = PolyUvList(m.mapper, 0);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.front(), list.back());
  std::vector<int> verts;
  for (int k = 0; k < 4; ++k) verts.push_back(m.mapper.UVs[list[size_t(k)]].Vertex);
  // The polygon's corners 0, 1, 3, 2 (sheet order) in cyclic order, either way round.
  const std::vector<int> loop = {0, 1, 3, 2};
  const auto at = std::find(verts.begin(), verts.end(), 0) - verts.begin();
  ASSERT_LT(at, 4);
  std::vector<int> forward, backward;
  for (int k = 0; k < 4; ++k) {
    forward.push_back(verts[size_t((at + k) % 4)]);
    backward.push_back(verts[size_t((at - k + 4) % 4)]);
  }
  EXPECT_TRUE(forward == loop || backward == loop) << verts[0] << verts[1] << verts[2] << verts[3];
}

TEST(Unwrap, TorusAfterAutoEdgesStoresCoordinatesForEveryPolygon) {
  Mapped m(uv_test::MakeTorus(12, 6));
  m.mapper.AutoEdges();
  EXPECT_TRUE(m.mapper.Unwrap());
  for (int p = 0; p < m.mapper.PolygonCount(); ++p) {
    const std::vector<int> list = PolyUvList(m.mapper, p);
    ASSERT_EQ(list.size(), 5u) << "polygon " << p;
    for (int r : list) {
      const UvRecord& rec = m.mapper.UVs[r];
      EXPECT_TRUE(rec.U >= 0 && rec.U < 1 && rec.V >= 0 && rec.V < 1);
    }
  }
}

// A rough hilly sheet of n x n quads: the unwrap cuts it into several charts, halving and joining pieces.
comms::cMesh* MakeRoughSheet(int n) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
  std::vector<Vector3D> pos;
  std::vector<std::pair<float, float>> uv;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      const float u = float(x) / float(n), v = float(y) / float(n);
      pos.emplace_back(u * 10, 1.5f * std::sin(u * 7) * std::cos(v * 5) + noise(rng), v * 10);
      uv.emplace_back(u, v);
    }
  std::vector<model_test::Poly> polys;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      std::vector<int> q = {a, a + 1, a + n + 2, a + n + 1};
      polys.push_back({q, q});
    }
  return model_test::MakeMesh(pos, uv, polys);
}

// The stored layout (every record, every polygon's list), the charts' count and the generator's next draw
// after AutoEdges and Unwrap on `processors` processors.
struct UnwrapOutcome {
  std::vector<std::tuple<int32_t, float, float>> records;
  std::vector<std::vector<int>> lists;
  int nextDraw = 0;
  bool operator==(const UnwrapOutcome&) const = default;
};

UnwrapOutcome UnwrapOn(int32_t processors) {
  Mapped m(MakeRoughSheet(48));
  platform::SetProcessorCountForTests(processors);
  SetRandomSeed(3);
  m.mapper.AutoEdges();
  const bool packed = m.mapper.Unwrap();
  platform::SetProcessorCountForTests(0);
  EXPECT_TRUE(packed);
  UnwrapOutcome out;
  out.nextDraw = RandomInt();
  for (int32_t r = 0; r < m.mapper.UVs.GetAmount(); ++r) {
    const UvRecord& rec = m.mapper.UVs[r];
    out.records.emplace_back(rec.Vertex, rec.U, rec.V);
  }
  for (int p = 0; p < m.mapper.PolygonCount(); ++p) out.lists.push_back(PolyUvList(m.mapper, p));
  return out;
}

// The charts are solved and the packing's attempts tried over the worker pool: the same layout and the same
// random draws on one processor and on many.
TEST(Unwrap, TheLayoutIsTheSameOnOneProcessorAndOnMany) {
  const UnwrapOutcome one = UnwrapOn(1);
  // Charts: polygons joined by shared records. The sheet must come out in several.
  std::vector<int> parent(one.records.size());
  for (size_t r = 0; r < parent.size(); ++r) parent[r] = int(r);
  auto root = [&](int r) {
    while (parent[size_t(r)] != r) r = parent[size_t(r)] = parent[size_t(parent[size_t(r)])];
    return r;
  };
  for (const auto& list : one.lists) {
    ASSERT_FALSE(list.empty());
    for (int r : list) parent[size_t(root(r))] = root(list[0]);
  }
  std::set<int> charts;
  for (size_t r = 0; r < parent.size(); ++r) charts.insert(root(int(r)));
  EXPECT_GE(charts.size(), 6u);
  for (int32_t processors : {2, 8}) EXPECT_TRUE(UnwrapOn(processors) == one) << processors << " processors";
}

TEST(StorePackedUVs, EachAxisIsNormalisedOnItsOwnAndStaysBelowOne) {
  Mapped m(model_test::MakeSheet(1, 1));
  ClusterSet set;
  auto* c = new OneCluster;
  const float placed[4][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
  for (int k = 0; k < 4; ++k) {
    ClusterVertex v;
    v.SourceVertex = k;
    v.PlacedU = placed[k][0];
    v.PlacedV = placed[k][1];
    c->AddVertex(v);
  }
  ClusterTriangle t1, t2;
  t1.V[0] = 0, t1.V[1] = 1, t1.V[2] = 2;
  t2.V[0] = 0, t2.V[1] = 2, t2.V[2] = 3;
  c->AddTriangle(t1);
  c->AddTriangle(t2);
  set.Clusters.Add(c);
  m.mapper.StorePackedUVs(set);
  ASSERT_EQ(m.mapper.UVs.GetAmount(), 4);
  EXPECT_FLOAT_EQ(m.mapper.UVs[2].U, 100.0f / 100.01f);
  EXPECT_FLOAT_EQ(m.mapper.UVs[2].V, 50.0f / 50.01f);  // not 50 / 100.01: v stretched to nearly 1
  EXPECT_EQ(PolyUvList(m.mapper, 0), (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST(ProjectionUnwrap, ClustersWithoutAreaLeaveFiniteCoordinates) {
  // Every corner at one point: the summed projected area is 0 and the scale step is skipped.
  Mapped m(model_test::MakeMesh({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {}, {{{0, 1, 2, 3}}}));
  m.mapper.AutoEdges();
  m.mapper.ProjectionUnwrap();
  for (int r = 0; r < m.mapper.UVs.GetAmount(); ++r) {
    EXPECT_TRUE(std::isfinite(m.mapper.UVs[r].U));
    EXPECT_TRUE(std::isfinite(m.mapper.UVs[r].V));
  }
}

TEST(AutoUnwrapModel, ImportUnwrapLeavesOneUntexturedMaterialAndNewCoordinates) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  InstallPaintingServices();
  InstallUvToolServices();
  PolyMesh model;
  model_test::Build(model, uv_test::MakeTorus(10, 5));
  auto* second = new OneMaterial;
  model.Materials.Add(second);
  model.Materials.Values[0]->TexName = "old.tga";
  ThePaintingModelHost().AutoUnwrapModel(model, false);
  ASSERT_EQ(model.Materials.GetAmount(), 1);
  EXPECT_EQ(model.Materials.Values[0]->TexName.len, 0);
  ASSERT_GT(model.Corners.GetAmount(), 0);
  for (int32_t i = 0; i < model.Corners.GetAmount(); ++i) {
    const CornerRecord& c = model.Corners.Values[i];
    EXPECT_EQ(model.Corners.OrigOf(i).U, c.U);
    EXPECT_EQ(model.Corners.OrigOf(i).V, c.V);
    EXPECT_TRUE(c.U >= 0 && c.U < 1 && c.V >= 0 && c.V < 1);
  }
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) EXPECT_EQ(model.FaceRecords[f].Material, 0);
}

// The unwrap rebuilds the polygons' corners only: on a model refined after its import it would leave the
// refined faces naming corners no longer there, and the document saved after would not open. It refuses
// such a model and leaves it as it was.
TEST(AutoUnwrapModel, ARefinedModelIsRefusedAndLeftAsItWas) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  PolyMesh model;
  model_test::Build(model, uv_test::MakeTorus(10, 5));
  model.ComputeVertexNormals();
  model_test::SubdividePass(model);
  model.ComputeVertexNormals();
  auto document = [](PolyMesh& m) {
    MemoryBinStream out;
    std::string error;
    EXPECT_TRUE(m.WriteDocument(out, &error)) << error;
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.Size());
  };
  const std::vector<uint8_t> before = document(model);
  EXPECT_FALSE(AutoUnwrapModel(model, false));
  const std::vector<uint8_t> after = document(model);
  EXPECT_TRUE(after == before) << "the refused model is left as it was";
  PolyMesh back;
  std::string error;
  EXPECT_TRUE(back.ReadDocument(after.data(), int64_t(after.size()), "torus.mvn", &error, nullptr)) << error;
}

}  // namespace
