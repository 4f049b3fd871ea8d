// The branch tube: ring and triangle counts, the room reserved for them, the seam, the closed tip, welded
// watertightness and outward normals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "TreesGenerator/BranchTube.h"
#include "TreesGenerator/ParametricBranch.h"

namespace {

// A straight branch along Z whose radius tapers as 1 - t (the base class's own).
class Straight : public ParametricBranchWithStartAngle {
 public:
  Vector3D LocalAxisPoint(float t, float length) override { return Vector3D(0, 0, t * length); }
};

// A bent branch with a flat radius up to the tip, so the simplification keeps several keys.
class Bent : public ParametricBranchWithStartAngle {
 public:
  Vector3D LocalAxisPoint(float t, float length) override {
    return Vector3D(std::sin(t * 3) * length / 3, 0, t * length);
  }
  float Radius(float t, float, float) override { return t > 0.9999f ? 0 : 0.5f; }
};

struct Vertex {
  Vector3D position, normal;
  float u, v;
  Vector3D side, tangent;
};

const Vertex& At(Primitive& mesh, int i) { return static_cast<const Vertex*>(mesh.getVertexData())[i]; }

struct TubeCase {
  const char* name;
  int lod, depth, sides, vertices, triangles;
};
void PrintTo(const TubeCase& c, std::ostream* os) { *os << c.name; }

class TubeCounts : public ::testing::TestWithParam<TubeCase> {};

TEST_P(TubeCounts, TwoKeyTubesHaveTheirRingsAndTriangles) {
  const TubeCase& c = GetParam();
  Straight b;
  b.LOD = c.lod;
  b.Depth = c.depth;
  b.StartDirection = Vector3D(0, 0, 1);
  b.Build(0.2f, 80, 100, 10, c.sides);
  ASSERT_EQ(b.KeyCount, 2);
  Primitive mesh;
  BuildTubeMesh(b, mesh, Matrix4D::identity, c.sides, 1, -1);
  EXPECT_EQ(mesh.getNVert(), c.vertices);
  EXPECT_EQ(mesh.getNInd(), 3 * c.triangles);
  EXPECT_EQ(mesh.getNPri(), c.triangles);
  EXPECT_LE(mesh.getNVert(), mesh.getMaxVert());
  EXPECT_LE(mesh.getNInd(), mesh.getMaxInd());
  EXPECT_EQ(int(mesh.getVertexFormat()), 20);
  EXPECT_EQ(b.TubeSides, c.sides);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TubeCounts,
    ::testing::Values(TubeCase{"PlainEightSides", 2, 0, 8, 18, 8},      // the tip pair: one triangle per side
                      TubeCase{"FineRoot", 0, 0, 8, 33 + 17, 48},       // rings of 32 and 16 sides
                      TubeCase{"DeepBranch", 0, 1, 8, 18, 8},           // only the trunk gets the dense rings
                      TubeCase{"FineRootFourSides", 1, 0, 4, 17 + 9, 24}),  // counted although S < 6
    [](const auto& info) { return std::string(info.param.name); });

TEST(BranchTube, SeamRepeatsTheFirstVertexWithUAtItsEnd) {
  Bent b;
  b.LOD = 2;
  b.Build(0.05f, 80, 100, 10, 6);
  ASSERT_GT(b.KeyCount, 3);
  Primitive mesh;
  BuildTubeMesh(b, mesh, Matrix4D::identity, 6, 2, -1);
  for (int ring = 0; ring < b.KeyCount; ++ring) {
    const Vertex& first = At(mesh, ring * 7);
    const Vertex& last = At(mesh, ring * 7 + 6);
    EXPECT_NEAR(first.position.distance(last.position), 0, 1e-3f) << ring;
    EXPECT_FLOAT_EQ(first.u, 0);
    EXPECT_FLOAT_EQ(last.u, 2);
  }
  // The tip ring collapses onto the last key.
  const Vector3D tip = b.Keys[b.KeyCount - 1].position;
  for (int k = 0; k <= 6; ++k) EXPECT_NEAR(At(mesh, (b.KeyCount - 1) * 7 + k).position.distance(tip), 0, 1e-4f);
}

// Positions welded (rounded to 1e-3); every undirected edge of a non-degenerate triangle is used twice,
// except the open base loop (once), and no directed edge twice (one winding throughout).
void ExpectWatertight(Primitive& mesh, int baseLoopEdges) {
  std::map<std::tuple<long, long, long>, int> ids;
  auto id = [&](int i) {
    const Vector3D& p = At(mesh, i).position;
    auto key = std::make_tuple(std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000));
    return ids.emplace(key, int(ids.size())).first->second;
  };
  std::map<std::pair<int, int>, int> undirected, directed;
  const uint16_t* idx = mesh.getIndices();
  for (int t = 0; t < mesh.getNInd(); t += 3) {
    const int a = id(idx[t]), b = id(idx[t + 1]), c = id(idx[t + 2]);
    if (a == b || b == c || a == c) continue;
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
      ++undirected[{std::min(p, q), std::max(p, q)}];
      ++directed[{p, q}];
    }
  }
  int once = 0;
  for (auto& [edge, n] : undirected) {
    EXPECT_LE(n, 2);
    if (n == 1) ++once;
  }
  EXPECT_EQ(once, baseLoopEdges);
  for (auto& [edge, n] : directed) EXPECT_EQ(n, 1);
}

TEST(BranchTube, TubesAreWatertightWithOutwardNormals) {
  for (int lod : {2, 0}) {
    Bent b;
    b.LOD = lod;
    b.Build(0.05f, 80, 100, 10, 8);
    ASSERT_GE(b.KeyCount, 4);
    Primitive mesh;
    BuildTubeMesh(b, mesh, Matrix4D::identity, 8, 1, -1);
    ExpectWatertight(mesh, lod == 0 ? 32 : 8);
    int ringStart = 0;
    for (int j = 0; j + 1 < b.KeyCount; ++j) {
      const int n = lod == 0 && j == 0 ? 32 : (lod == 0 && j == 1 ? 16 : 8);
      for (int k = 0; k <= n; ++k) {
        const Vertex& v = At(mesh, ringStart + k);
        EXPECT_GT(v.normal.dot(v.position - b.Keys[j].position), 0) << j << " " << k;
        EXPECT_NEAR(v.normal.norm(), 1, 1e-4f);
      }
      ringStart += n + 1;
    }
  }
}

TEST(BranchTube, ReservationCoversDenseRingsForEverySideCount) {
  for (int sides = 3; sides <= 16; ++sides)
    for (int lod : {0, 1, 2}) {
      Bent b;
      b.LOD = lod;
      b.Build(0.02f, 80, 100, 10, sides);
      Primitive mesh;
      BuildTubeMesh(b, mesh, Matrix4D::identity, sides, 1, -1);
      EXPECT_LE(mesh.getNVert(), TubeVertexCount(b)) << sides << " " << lod;
      EXPECT_LE(mesh.getNInd(), TubeIndexCount(b)) << sides << " " << lod;
      EXPECT_GT(mesh.getNInd(), 0);
    }
}

// A zero radius before the tip leaves v as it was instead of dividing by zero.
class Pinched : public Bent {
 public:
  float Radius(float t, float, float) override { return t < 0.5f ? 0 : (t > 0.9999f ? 0 : 1); }
};

TEST(BranchTube, ZeroRadiusBeforeTheTipKeepsVFinite) {
  Pinched b;
  b.LOD = 2;
  b.Build(0.05f, 80, 100, 10, 6);
  Primitive mesh;
  BuildTubeMesh(b, mesh, Matrix4D::identity, 6, 1, -1);
  for (int i = 0; i < mesh.getNVert(); ++i) ASSERT_TRUE(std::isfinite(At(mesh, i).v)) << i;
  EXPECT_FLOAT_EQ(At(mesh, 7).v, 0);  // the ring after a zero ring starts where that one did
}

TEST(BranchTube, PlacementMovesPositionsAndTurnsNormals) {
  Straight b;
  b.LOD = 2;
  b.Build(0.2f, 10, 100, 10, 8);
  Matrix4D turn;
  turn.rotation(Vector3D(0, 0, 1), 3.14159265f / 2);
  turn.setTranslation(Vector3D(5, 6, 7));
  Primitive plain, placed;
  BuildTubeMesh(b, plain, Matrix4D::identity, 8, 1, -1);
  BuildTubeMesh(b, placed, turn, 8, 1, -1);
  for (int i = 0; i < plain.getNVert(); ++i) {
    Vector3D p = At(plain, i).position, n = At(plain, i).normal;
    turn.transformPt(p);
    turn.transformVec(n);
    EXPECT_NEAR(p.distance(At(placed, i).position), 0, 1e-3f);
    EXPECT_NEAR(n.distance(At(placed, i).normal), 0, 1e-4f);
  }
}

TEST(BranchTube, PreviewTubeBuilds) {
  Primitive mesh;
  BuildPreviewTube(mesh, 1234);
  EXPECT_GT(mesh.getNInd(), 0);
  EXPECT_LE(mesh.getNVert(), mesh.getMaxVert());
}

}  // namespace
