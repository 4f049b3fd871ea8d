/*
 * Checks the storage beneath sprite frames without a manager or a device. A cell allocator cuts a
 * 256 x 256 square into power of two cells, and the surfaces add user lists and generation numbers
 * to it. When a surface has no room the next one in turn is recycled, which sets its users back to
 * state -1 so that they are built again. The remaining tests cover the pool that instances come
 * from and the routines that tint and shrink 16-bit pixels.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sprites/SpritePackageWriter.h"
#include "world/SpritePixels.h"
#include "world/SpriteSurfaces.h"

namespace {

TEST(CellAllocator, FourQuartersThenFull) {
  CellAllocator cells;
  // Exponent 8 is a side of 256, so four cells of exponent 7 (128 x 128) fill it. They are dealt
  // from the far corner towards (0, 0), and after that even a single pixel is refused.
  cells.Reset(8);
  std::vector<std::pair<int, int>> got;
  int x, y;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(cells.Alloc(7, &x, &y));
    got.push_back({x, y});
  }
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{128, 128}, {128, 0}, {0, 128}, {0, 0}}));
  EXPECT_FALSE(cells.Alloc(7, &x, &y));
  EXPECT_FALSE(cells.Alloc(0, &x, &y));
}

TEST(CellAllocator, SmallCellIsCutFromTheNextLargeOne) {
  CellAllocator cells;
  cells.Reset(8);
  int x, y;
  ASSERT_TRUE(cells.Alloc(7, &x, &y));
  ASSERT_TRUE(cells.Alloc(4, &x, &y));
  // The first quarter took (128, 128), so the 16 x 16 cell comes from the far corner of the
  // quarter at (128, 0): x = 128 + 128 - 16 = 240 and y = 0 + 128 - 16 = 112.
  EXPECT_EQ(x, 240);
  EXPECT_EQ(y, 112);
}

TEST(CellAllocator, FirstCellOfEachExponentSitsInTheCorner) {
  for (int k = 0; k <= 8; ++k) {
    CellAllocator cells;
    cells.Reset(8);
    int x, y;
    ASSERT_TRUE(cells.Alloc(k, &x, &y));
    EXPECT_EQ(x, 256 - (1 << k));
    EXPECT_EQ(y, 256 - (1 << k));
  }
  CellAllocator cells;
  cells.Reset(8);
  int x, y;
  EXPECT_FALSE(cells.Alloc(9, &x, &y));
}

TEST(SpriteSurfaceCount, FollowsFreeMemoryAndMode) {
  EXPECT_EQ(SpriteSurfaceCount(128u << 20, 0.5f, -1), 256);
  EXPECT_EQ(SpriteSurfaceCount(8u << 20, 0.5f, -1), 31);
  // At least one surface is granted even with no free memory. In the next line mode 2 gives 4
  // where the same memory gives 256 in mode -1.
  EXPECT_EQ(SpriteSurfaceCount(0, 0.5f, -1), 1);
  EXPECT_EQ(SpriteSurfaceCount(128u << 20, 0.5f, 2), 4);
}

class SurfacesTest : public ::testing::Test {
 protected:
  SpriteSurfaces ss;
  void SetUp() override { ss.SetSurfaceCount(2); }
};

TEST_F(SurfacesTest, FullSurfaceRecyclesTheNextAndBumpsItsGeneration) {
  FrameInstance a, b;
  // State 0 marks both as built, so a drop to -1 shows whose surface was recycled.
  a.state = b.state = 0;
  int x, y;
  EXPECT_EQ(ss.AllocCell(8, &x, &y, &a, -1), 0);
  const int32_t before = ss.Generation(1);
  // Moving on to surface 1 recycles it even though it was empty, hence the new generation.
  EXPECT_EQ(ss.AllocCell(8, &x, &y, &b, -1), 1);
  EXPECT_NE(ss.Generation(1), before);
  // Surface 0 is full again for the next request: it is recycled and its user becomes not built.
  EXPECT_EQ(ss.AllocCell(8, &x, &y, nullptr, -1), 0);
  EXPECT_EQ(a.state, -1);
  EXPECT_EQ(b.state, 0);
}

TEST_F(SurfacesTest, BusyUsersPinTheirSurfacesAndAFullTurnGivesUp) {
  FrameInstance a, b;
  a.busy = b.busy = 1;
  int x, y;
  ASSERT_EQ(ss.AllocCell(8, &x, &y, &a, -1), 0);
  ASSERT_EQ(ss.AllocCell(8, &x, &y, &b, -1), 1);
  // One busy user is enough to refuse the recycling, since its cell is still needed. The surface
  // keeps its user list.
  EXPECT_FALSE(ss.RecycleSurface(0));
  EXPECT_EQ(ss.AllocCell(3, &x, &y, nullptr, -1), -1);  // ends after one turn
  EXPECT_EQ(ss.Surface(0).userCount, 1);
}

TEST_F(SurfacesTest, UserListIsBounded) {
  std::vector<FrameInstance> users(SpriteSurface::kMaxUsers + 1);
  int x, y;
  // Cells of one pixel leave plenty of room on the surface, so it is the user list that runs out
  // and not the space.
  for (int i = 0; i < SpriteSurface::kMaxUsers; ++i) ASSERT_EQ(ss.AllocCell(0, &x, &y, &users[size_t(i)], -1), 0);
  // The 514th user does not fit surface 0's list: it gets its cell elsewhere, where it is recorded.
  const int s = ss.AllocCell(0, &x, &y, &users.back(), -1);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(ss.Surface(0).userCount, SpriteSurface::kMaxUsers);
  EXPECT_EQ(ss.Surface(1).userCount, 1);
}

TEST(FramePool, OversizeInstanceIsRefusedAndResetReusesBlocks) {
  FramePool pool(4096);
  EXPECT_EQ(pool.AllocInstance(8000), nullptr);
  FrameInstance* a = pool.AllocInstance(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->state, -1);
  EXPECT_EQ(a->cacheIndex, -1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a->parts) - reinterpret_cast<uint8_t*>(a) >= long(sizeof(FrameInstance)), true);
  pool.Reset();
  // The same address comes back after a reset, so instance pointers from before it must not be
  // kept.
  EXPECT_EQ(pool.AllocInstance(100), a);
}

struct TintCase {
  uint16_t in[4];
  uint32_t colour;
  uint16_t out[4];
};

TEST(TintPixels, OddAlphaGroupsTakeTheTintOthersGainTheirLowBit) {
  // The four pixels are judged together. In the first row alpha 3 is odd: that pixel turns opaque
  // and its red rises from 1 to 2, while the even ones stay as they are. The second row has no odd
  // alpha, so 2 becomes 3 and E becomes F, and zero stays zero. With a zero colour the odd pixels
  // just turn opaque.
  const TintCase cases[] = {
      {{0x3123, 0x2456, 0x0000, 0x4111}, 0x00F00000, {0xF223, 0x2456, 0x0000, 0x4111}},
      {{0x2123, 0x0000, 0x4444, 0xE000}, 0x00F00000, {0x3123, 0x0000, 0x5444, 0xF000}},
      {{0x3123, 0x1000, 0x0000, 0x0000}, 0x00000000, {0xF123, 0xF000, 0x0000, 0x0000}},
  };
  for (const TintCase& c : cases) {
    uint16_t px[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    TintPixels(px, 4, c.colour);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(px[i], c.out[i]) << std::hex << c.in[i];
  }
}

TEST(FillCell, ReductionsAverageOrKeepTheStrongestSample) {
  // 4 x 4 source; the 2:1 reduction of the top-left block with unequal small alphas keeps the strongest.
  uint16_t src[16] = {0x1100, 0x3200, 0xF000, 0xF000,  //
                      0x2300, 0x0000, 0xF000, 0xF000,  //
                      0xF888, 0xF888, 0x4444, 0x4444,  //
                      0xF888, 0xF888, 0x4444, 0x4444};
  uint8_t dst[2 * 4 * 2] = {};
  // The row pitch of 4 bytes is two 16-bit pixels, and a reduction of 1 halves the 4 x 4 source to
  // 2 x 2.
  FillCell(dst, 4, src, 4, 4, 1);
  auto at = [&](int x, int y) { return uint16_t(dst[y * 4 + x * 2] | dst[y * 4 + x * 2 + 1] << 8); };
  EXPECT_EQ(at(0, 0), 0x3200);  // alphas 1, 3, 2, 0: sum 6, the second is strongest
  EXPECT_EQ(at(1, 0), 0xF000);  // sum 60: mean
  EXPECT_EQ(at(0, 1), 0xF888);
  EXPECT_EQ(at(1, 1), 0x4444);  // equal alphas, sum 16: (p0 + mean) / 2 per channel
  uint8_t one[2] = {};
  // A reduction of 2 makes one pixel of the whole source but does not average all sixteen: the
  // opaque ones have no influence on the result.
  FillCell(one, 2, src, 4, 4, 2);
  // Samples 0x1100, 0x3200, 0x2300, 0x0000 (sum 6, unequal): the strongest.
  EXPECT_EQ(uint16_t(one[0] | one[1] << 8), 0x3200);
}

}  // namespace
