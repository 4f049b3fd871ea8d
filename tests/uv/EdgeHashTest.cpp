// The packer's edge hash and orientation table.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>

#include "uv/EdgeHash.h"

namespace {

// The triangle number is payload and not part of the key. A second Add with the same two vertices
// returns the old index and leaves triangle 10 in place, and Find succeeds with -1 as the
// triangle.
TEST(EdgeHash, SameEdgeTwiceKeepsOneEntryAndItsFirstTriangle) {
  auto hash = std::make_unique<EdgeHash>();
  const int32_t first = hash->Add(tagEdge(5, 3, 10));
  EXPECT_EQ(hash->Add(tagEdge(5, 3, 11)), first);
  EXPECT_EQ(hash->m_NEntries, 1);
  EXPECT_EQ(hash->GetEntry(first).nTri, 10);
  EXPECT_EQ(hash->Find(tagEdge(5, 3, -1)), first);
}

// (5, 3) and (3, 5) are different keys, so a caller who wants an undirected edge must put the
// vertices in a fixed order first. A miss returns -1.
TEST(EdgeHash, KeyIsOrderedByTheCaller) {
  auto hash = std::make_unique<EdgeHash>();
  hash->Add(tagEdge(5, 3, 0));
  EXPECT_EQ(hash->Find(tagEdge(3, 5, 0)), -1);
}

TEST(EdgeHash, BucketFollowsTheMixOfTheTwoVertices) {
  const tagEdge e(7, 2, 0);
  // Worked through: h = 1089, (h << 13) ^ h = 8922177, plus 15731 is 8937908, and modulo 12997
  // that is bucket 8969.
  const uint32_t h = 2u * 541u + 7u;
  EXPECT_EQ(e.hash() % 12997u, (((h << 13) ^ h) + 15731u) % 12997u);
}

TEST(EdgeHash, GrowingByHalfKeepsEveryIndex) {
  auto hash = std::make_unique<EdgeHash>();
  // One entry more than 16384 forces a single growth to 16384 * 1.5 = 24576. Indices follow
  // insertion order and must survive it.
  for (int32_t i = 0; i < 16385; ++i) ASSERT_EQ(hash->Add(tagEdge(i + 1, i, i)), i);
  EXPECT_EQ(hash->m_MaxEntries, 24576);
  for (int32_t i = 0; i < 16385; i += 97) {
    EXPECT_EQ(hash->Find(tagEdge(i + 1, i, -1)), i);
    EXPECT_EQ(hash->GetEntry(i).nTri, i);
  }
}

TEST(PackOrientations, EightDistinctSymmetriesOfTheSquare) {
  InitPackOrientations();
  std::set<std::array<int32_t, 4>> seen;
  for (auto& e : PackOrientations) {
    // Orthogonal with integer entries: a symmetry of the square.
    EXPECT_EQ(e[0] * e[0] + e[1] * e[1], 1);
    EXPECT_EQ(e[2] * e[2] + e[3] * e[3], 1);
    EXPECT_EQ(e[0] * e[2] + e[1] * e[3], 0);
    seen.insert({e[0], e[1], e[2], e[3]});
  }
  EXPECT_EQ(seen.size(), 8u);
  // Entry 2 is the quarter turn (dx, dy) -> (dy, -dx).
  const int32_t dx = 3, dy = 5;
  // An entry maps (x, y) to (e0 x + e2 y, e1 x + e3 y), so (3, 5) becomes (5, -3).
  EXPECT_EQ(PackOrientations[2][0] * dx + PackOrientations[2][2] * dy, dy);
  EXPECT_EQ(PackOrientations[2][1] * dx + PackOrientations[2][3] * dy, -dx);
}

}  // namespace
