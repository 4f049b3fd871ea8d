// The terrain's quadtree: the build, the distance rule of the selection, the rectangle queries and walk,
// the limits (visible list, ForceLOD, TilesPerSide).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TerrainTestSupport.h"

namespace {

using terrain_test::Aim;

// Checks the terrain quadtree without drawing anything. A test takes the tree the renderer starts
// with or makes a smaller one with Rebuild, points the camera, runs CollectVisible and reads the
// chosen nodes through Selected; other tests query or walk the nodes directly. The order of the
// members matters: scope comes first, so it saves the global terrain and camera before the
// renderer makes itself the active terrain, and puts them back after the renderer and camera are
// destroyed.
class TerrainQuadtree : public ::testing::Test {
 protected:
  terrain_test::Scope scope;
  TerrainRenderer terrain;
  PerspCamera camera;

  // A tree of `tiles` x `tiles` finest tiles, each `side` wide, centred on the origin.
  void Rebuild(int tiles, float side) {
    terrain.SetTilesPerSide(tiles);
    // The width uses the count the setter kept, not the one asked for, since the setter may change
    // it. For 16 tiles of 512 the square is 8192 wide and starts at -4096.
    const float a = float(terrain.TilesPerSide) * side;
    terrain.Build(Rct(-a / 2, -a / 2, a, a));
  }
  std::vector<TerrainQuad*> Selected() {
    return std::vector<TerrainQuad*>(terrain.Visible(), terrain.Visible() + terrain.QuadsDrawn());
  }
};

TEST_F(TerrainQuadtree, DefaultTreeHasEightLevelsAndChildrenInsideTheirParents) {
  EXPECT_EQ(ActiveTerrain, &terrain);
  ASSERT_EQ(terrain.LevelCount(), 8);
  // Eight levels with four times the nodes on each: 1 + 4 + 16 + ... + 16384 = 21845.
  ASSERT_EQ(terrain.NodeCount(), 21845);
  Rct extents;
  EXPECT_EQ(terrain.GetExtents(extents), Rct(-32768, -32768, 65536, 65536));
  // The two level numbers run in opposite directions: a node's own level is 7 at the root and 0 at
  // the finest tiles, while Level() and FindNode() take 7 for the finest.
  EXPECT_EQ(terrain.Node(0)->level, 7);
  EXPECT_EQ(terrain.Node(0)->parent, nullptr);
  const TerrainLevel& finest = terrain.Level(7);
  EXPECT_EQ(finest.perSide, 128);
  EXPECT_FLOAT_EQ(finest.cellWidth, 512.0f);
  for (int i = 0; i < terrain.NodeCount(); ++i) {
    TerrainQuad& node = *terrain.Node(i);
    ASSERT_EQ(node.index, i);
    const Rct r = node.GetRect();
    for (TerrainQuad* child : node.children) {
      if (!child) continue;
      ASSERT_EQ(child->parent, &node);
      ASSERT_EQ(child->level + 1, node.level);
      const Rct c = child->GetRect();
      ASSERT_FLOAT_EQ(c.w * 2, r.w);
      ASSERT_TRUE(c.x >= r.x && c.y >= r.y && c.r() <= r.r() && c.b() <= r.b()) << i;
    }
    if (node.level == 0) {
      ASSERT_EQ(node.children[0], nullptr);
    }
  }
}

TEST_F(TerrainQuadtree, NodeIsDrawnWholeBeyondTwiceItsWidth) {
  Rebuild(2, 512.0f);  // a root 1024 wide over four finest tiles
  // The heights straddle 2 * 1024 = 2048. Just above it the root is kept whole; just below it is
  // replaced by its four children, which are finest tiles and cannot split again.
  struct Case {
    float height;
    size_t selected;
  } cases[] = {{2049.0f, 1}, {2047.0f, 4}};
  for (const Case& c : cases) {
    // The small y offset keeps the view from being exactly vertical: 0.01 / 2049 is about 4.9e-6,
    // above the 1e-6 under which Aim falls back to a fixed right axis.
    Aim(camera, Vector3D(0, 0, c.height), Vector3D(0, 0.01f, 0));
    terrain.CollectVisible();
    EXPECT_EQ(Selected().size(), c.selected) << c.height;
  }
}

TEST_F(TerrainQuadtree, FinestNodeUnderACloseCameraIsSelected) {
  Aim(camera, Vector3D(100, 100, 5), Vector3D(100, 300, 0));
  terrain.CollectVisible();
  const std::vector<TerrainQuad*> selected = Selected();
  TerrainQuad* below = terrain.FindNode(7, 100, 100);
  ASSERT_NE(below, nullptr);
  EXPECT_NE(std::find(selected.begin(), selected.end(), below), selected.end());
  for (TerrainQuad* n : selected) EXPECT_EQ(n->invalid, 0);
}

TEST_F(TerrainQuadtree, InvalidatingATileFreesItAndItsAncestorsAndCallsBackOnce) {
  // Static, because a lambda without captures can still reach it; cleared because it outlives a
  // repeated run of the test.
  static std::vector<Rct> calls;
  calls.clear();
  terrain.AddChangeCallback([](const Rct* r) { calls.push_back(*r); });
  terrain.AddChangeCallback([](const Rct* r) { calls.push_back(*r); });
  // Marks every node as holding geometry, so a freed node shows as 0 and an untouched one stays 1.
  for (int i = 0; i < terrain.NodeCount(); ++i) terrain.Node(i)->geometryCount = 1;
  // Lies wholly within the finest tile from 512 to 1024 on both axes, so just one node per level
  // is affected.
  const Rct inside(600, 700, 10, 10);
  terrain.InvalidateGeometry(&inside);
  TerrainQuad* tile = terrain.FindNode(7, 605, 705);
  ASSERT_NE(tile, nullptr);
  std::set<TerrainQuad*> freed;
  for (TerrainQuad* n = tile; n; n = n->parent) freed.insert(n);
  EXPECT_EQ(freed.size(), 8u);
  for (int i = 0; i < terrain.NodeCount(); ++i) {
    TerrainQuad* n = terrain.Node(i);
    ASSERT_EQ(n->geometryCount, freed.count(n) ? 0 : 1) << i;
  }
  ASSERT_EQ(calls.size(), 2u);  // each callback once, with the finest tile's rectangle
  EXPECT_EQ(calls[0], Rct(512, 512, 512, 512));
  EXPECT_EQ(calls[1], calls[0]);
}

TEST_F(TerrainQuadtree, RectangleWalkYieldsExactlyTheOverlappingNodesDepthFirst) {
  Rebuild(16, 512.0f);
  const Rct queries[] = {Rct(-100, -100, 50, 3000), Rct(-4096, -4096, 8192, 8192), Rct(1000, 1000, 0, 0),
                         Rct(9000, 9000, 10, 10)};
  for (const Rct& q : queries) {
    std::vector<TerrainQuad*> walked;
    for (QuadIterator it(terrain.Node(0), q); it.Valid(); it.Next()) walked.push_back(it.Current());
    std::set<TerrainQuad*> brute;
    for (int i = 0; i < terrain.NodeCount(); ++i)
      if (terrain.Node(i)->GetRect().Overlap(q)) brute.insert(terrain.Node(i));
    EXPECT_EQ(std::set<TerrainQuad*>(walked.begin(), walked.end()), brute) << q.x << ", " << q.y;
    // The set comparison hides duplicates; equal sizes prove that no node was yielded twice.
    EXPECT_EQ(walked.size(), brute.size());
    // Pre-order: every node comes after its parent.
    for (size_t i = 0; i < walked.size(); ++i)
      if (walked[i]->parent && brute.count(walked[i]->parent)) {
        auto at = std::find(walked.begin(), walked.end(), walked[i]->parent);
        EXPECT_LT(size_t(at - walked.begin()), i);
      }
  }
  // A null rectangle resets the whole tree.
  terrain.ResetBounds(nullptr);
  for (int i = 0; i < terrain.NodeCount(); ++i) {
    ASSERT_EQ(terrain.Node(i)->box.minv.z, -1000.0f);
    ASSERT_EQ(terrain.Node(i)->box.maxv.z, 3000.0f);
  }
}

TEST_F(TerrainQuadtree, VisibleListStopsAtSixteenThousandNodes) {
  Rebuild(256, 64.0f);  // 65536 finest tiles over 16384 units
  terrain.SetLODTreshold(1e30f);
  // At 90 degrees from 9000 up the view reaches about 9000 to each side, past the ground's edge at
  // 8192, so the frustum does not keep the list short.
  Aim(camera, Vector3D(0, 0, 9000), Vector3D(0, 0.01f, 0), 1e6f);
  terrain.CollectVisible();
  EXPECT_EQ(terrain.QuadsDrawn(), TerrainRenderer::kMaxVisible);
}

TEST_F(TerrainQuadtree, LimitsAreKept) {
  // Counts round down to a power of two and stay within 1 to 16384.
  struct TilesCase {
    int asked, kept;
  } tiles[] = {{100, 64}, {0, 1}, {-8, 1}, {1 << 20, 16384}, {256, 256}};
  for (TilesCase c : tiles) {
    terrain.SetTilesPerSide(c.asked);
    EXPECT_EQ(terrain.TilesPerSide, c.kept) << c.asked;
  }
  // A tree beyond the node budget is refused before anything is allocated: the old tree stays.
  Rebuild(16, 512.0f);
  ASSERT_EQ(terrain.NodeCount(), 341);
  // The finest level alone would need 16384 * 16384 nodes, about 268 million.
  terrain.SetTilesPerSide(16384);
  terrain.Build(Rct(-10, -10, 20, 20));
  EXPECT_EQ(terrain.NodeCount(), 341);
  EXPECT_EQ(terrain.LevelCount(), 5);
  // The refused build left the setting at 16384; this makes it agree again with the five-level
  // tree that stayed.
  terrain.SetTilesPerSide(16);
  Aim(camera, Vector3D(0, 0, 3000), Vector3D(0, 0.01f, 0));
  // Five levels make 0 to 4 the valid range; -3 and 99 lie outside it and must still draw
  // something.
  for (int level : {-3, 0, 4, 99}) {
    terrain.SetForceLOD(level);
    terrain.CollectVisible();
    EXPECT_GT(terrain.QuadsDrawn(), 0) << level;
  }
  // Looking at the sky: the root is still tested against the frustum, and nothing below the horizon shows.
  terrain.SetForceLOD(0);
  Aim(camera, Vector3D(0, 0, 100), Vector3D(0, 0, 200));
  terrain.CollectVisible();
  EXPECT_EQ(terrain.QuadsDrawn(), 0);
  // A camera looking level with the ground: the footprint's edges parallel to it are ignored.
  Aim(camera, Vector3D(0, 0, 100), Vector3D(0, 1000, 100));
  terrain.CollectVisible();
  EXPECT_GT(terrain.QuadsDrawn(), 0);
}

}  // namespace
