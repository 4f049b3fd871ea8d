// The import's repack of the model's own texture islands.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "support/TestSupport.h"
#include "uv_tool/UnWrapper.h"
#include "uv_tool/UvFixtures.h"

namespace {

struct Repacked {
  PolyMesh model;
  ClusterSet set;
  // Members initialise in declaration order, so dir must stay above cd, whose initialiser reads
  // dir.path().
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd{dir.path()};
  explicit Repacked(comms::cMesh* mesh) { model_test::Build(model, mesh); }
  // (vertex, u, v) of every corner of every face record.
  std::multiset<std::tuple<int, float, float>> Corners(bool imported) {
    // A multiset ignores the order and index of corners but still counts duplicates, so snapshots
    // taken before and after a repack compare equal only if no corner was lost, added or altered.
    std::multiset<std::tuple<int, float, float>> out;
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      bool first = true;
      ForEachOfKey(model.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        if (first) {  // the closing repeat is skipped by leaving out the first entry
          first = false;
          return true;
        }
        const CornerRecord& c = model.Corners.Values[el.value];
        const CornerUV uv = model.Corners.UVOf(el.value, imported);
        out.insert({c.PosIndex, uv.U, uv.V});
        return true;
      });
    }
    return out;
  }
};

TEST(Repack, IslandsFollowSharedCornerPairsOnly) {
  const struct {
    const char* name;
    comms::cMesh* mesh;
    int islands;
  } cases[] = {
      {"continuous strip", uv_test::MakeStrip(2, 0), 1},
      {"strip with a seam in its mapping", uv_test::MakeStrip(2, 1), 2},
      {"two triangles touching at one vertex",
       model_test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}},
                            {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {1, 0.5f}, {1, 1}},
                            {{{0, 1, 2}, {0, 1, 2}}, {{2, 3, 4}, {2, 3, 4}}}),
       2},
  };
  for (const auto& c : cases) {
    Repacked r(c.mesh);
    // Taken before the repack, so the count below still covers a face whose entries in Faces
    // disappear during it.
    const int32_t faces = r.model.FaceRecords.GetAmount();
    r.set.BuildAndPack(r.model, true);
    EXPECT_EQ(r.set.Clusters.GetAmount(), c.islands) << c.name;
    int32_t withCorners = 0;
    for (int32_t f = 0; f < faces; ++f) withCorners += r.model.Faces.Find(UniKey1(uint32_t(f))) ? 1 : 0;
    EXPECT_EQ(withCorners, faces) << c.name;
  }
}

TEST(Repack, EveryCornerKeepsItsImportedCoordinateAsSecondPair) {
  Repacked r(uv_test::MakeStrip(3, 2));
  // The snapshot reads the first pair before the repack and the second pair after it. Floats are
  // compared exactly, so the imported values must be carried over without rounding.
  const auto before = r.Corners(false);
  r.set.BuildAndPack(r.model, true);
  EXPECT_EQ(r.Corners(true), before);
  for (const auto& [v, u, w] : r.Corners(false)) {
    EXPECT_TRUE(u >= 0 && u < 1 && w >= 0 && w < 1) << v;
  }
  // One new corner per island vertex: 2 x 3 + 2 x 2 corners in the two islands.
  EXPECT_EQ(r.model.Corners.GetAmount(), 10);
}

TEST(Repack, WithoutTextureTheCoordinatesAreOnlyDividedByTheArea) {
  Repacked r(uv_test::MakeStrip(3, 2));
  r.set.BuildAndPack(r.model, true);
  // The ratio k comes from the first vertex with a positive ImportedU and must then hold for U and
  // V in every later vertex of all clusters. With ImportedU 0.5 and U 1.0, k is 2, so an ImportedV
  // of 0.25 must give V 0.5. Vertices met before k is set are not compared.
  float k = 0;
  for (int32_t i = 0; i < r.set.Clusters.GetAmount(); ++i)
    for (int32_t j = 0; j < r.set.Clusters[i]->Vertices.GetAmount(); ++j) {
      const ClusterVertex& v = r.set.Clusters[i]->Vertices[j];
      if (v.ImportedU > 0 && k == 0) k = v.U / v.ImportedU;
      if (k != 0) {
        EXPECT_NEAR(v.U, v.ImportedU * k, 1e-5);
        EXPECT_NEAR(v.V, v.ImportedV * k, 1e-5);
      }
    }
  // Fails if no vertex supplied a ratio, in which case the loop would have compared nothing.
  EXPECT_GT(k, 0);
}

TEST(Repack, MappingWithoutAreaIsNotDividedByZero) {
  // All four corners use the one coordinate (0.25, 0.25), so the quad has area in space but none
  // in the mapping.
  Repacked r(model_test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0.25f, 0.25f}},
                                  {{{0, 1, 2, 3}, {0, 0, 0, 0}}}));
  r.set.BuildAndPack(r.model, true);
  for (int32_t i = 0; i < r.model.Corners.GetAmount(); ++i) {
    // isfinite rejects both infinity and NaN, the results of dividing a nonzero or a zero float by
    // zero.
    EXPECT_TRUE(std::isfinite(r.model.Corners[i].U));
    EXPECT_TRUE(std::isfinite(r.model.Corners[i].V));
  }
}

TEST(Repack, FlagFalseChangesNothing) {
  Repacked r(uv_test::MakeStrip(2, 1));
  const auto before = r.Corners(false);
  r.set.BuildAndPack(r.model, false);
  // An empty cluster list shows that no islands were gathered, beyond the coordinates being
  // unchanged.
  EXPECT_EQ(r.set.Clusters.GetAmount(), 0);
  EXPECT_EQ(r.Corners(false), before);
}

}  // namespace
