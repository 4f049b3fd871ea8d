// Texel neighbour links across texture seams, the mask rasteriser and the segment crossing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/SeamLinks.h"
#include "model/SurfaceFixtures.h"

using namespace model_test;

namespace {

// Checks texel links from their parts up to whole meshes. The edge map, modulo, segment crossing
// and mask rasteriser are each tried alone; then TexelLinkMap::Build runs over a two-quad mesh,
// and its packed links are unpacked and looked up again through GetTexel. The u at which the
// second quad's texture starts decides whether the shared edge is a seam.
struct Unpacked {
  int32_t material, x, y;
};
Unpacked Unpack(int32_t link) {
  // Bits 0-7 hold the material, 8-19 x and 20-31 y. Unsigned, because a y of 2048 or more sets the
  // sign bit and a signed shift would make it negative.
  const uint32_t u = uint32_t(link);
  return {int32_t(u & 0xFF), int32_t((u >> 8) & 0xFFF), int32_t(u >> 20)};
}

// Two quads side by side in space (vertices 1 and 4 shared), each with its own texture coordinates.
void BuildPair(PolyMesh& m, float bU0, int32_t textureSize) {
  // With bU0 = 0.25, B's left side has the same coordinates as A's right side, so there is no
  // seam; 0.5 leaves a gap.
  std::vector<std::pair<float, float>> uv = {{0, 0},          {0.25f, 0},          {0.25f, 0.25f},
                                             {0, 0.25f},      {bU0, 0},            {bU0 + 0.25f, 0},
                                             {bU0 + 0.25f, 0.25f}, {bU0, 0.25f}};
  Build(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, uv,
                    {Poly({0, 1, 4, 3}, {0, 1, 2, 3}), Poly({1, 2, 5, 4}, {4, 5, 6, 7})}));
  // Set after Build, which creates the materials, and before any link map reads the size. At 64 a
  // quad covers 16 x 16 texels.
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) {
    m.Materials.Values[i]->rtSizeX = textureSize;
    m.Materials.Values[i]->rtSizeY = textureSize;
  }
}

TEST(SeamLinks, SharedEdgeGivesOneEntryOrTwoAcrossASeam) {
  const struct {
    float bU0;
    int32_t entries;
  } cases[] = {{0.25f, 1}, {0.5f, 2}};
  for (const auto& c : cases) {
    PolyMesh m;
    BuildPair(m, c.bU0, 64);
    EdgeUvMap map;
    BuildEdgeUvMap(m, map);
    EXPECT_EQ(map.Count(UniKey2<>(1, 4)), c.entries) << "B starts at u = " << c.bU0;
    EXPECT_EQ(map.Count(UniKey2<>(0, 1)), 1);
  }
}

TEST(SeamLinks, PositiveMod) {
  const struct {
    int32_t a, b, r;
  } cases[] = {{-1, 64, 63}, {64, 64, 0}, {-65, 64, 63}, {5, 64, 5}, {3, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(PositiveMod(c.a, c.b), c.r) << c.a << " mod " << c.b;
}

TEST(SeamLinks, SegmentCrossing) {
  const struct {
    const char* name;
    float ax, ay, bx, by, px, py, qx, qy;
    // The result is how far a crossing parameter lies outside 0..1: t = 1.5 on AB gives 0.5.
    // Parallel segments also give 0 but leave t untouched, so 0 alone does not prove a crossing.
    float result, t;
  } cases[] = {{"crossing", 0, 0, 2, 0, 1, -1, 1, 1, 0, 0.5f},
               {"miss beyond B", 0, 0, 2, 0, 3, -1, 3, 1, 0.5f, 1.5f},
               {"miss before P", 0, 0, 2, 0, 1, 1, 1, 3, 0.5f, 0.5f},
               {"parallel", 0, 0, 2, 0, 0, 1, 2, 1, 0, -7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float t = -7;
    EXPECT_FLOAT_EQ(SegmentCrossing(c.ax, c.ay, c.bx, c.by, c.px, c.py, c.qx, c.qy, t), c.result);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

TEST(SeamLinks, TriRastStaysInsideItsMask) {
  // The 64 bytes after the 4 x 4 mask are a guard that shows writes past its end.
  std::vector<uint8_t> buffer(4 * 4 + 64, 0);
  RasterizeMaskTriangle(-10, -10, 40, -10, -10, 40, buffer.data(), 4, 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buffer[size_t(i)], 1) << i;
  for (size_t i = 16; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0) << i;
}

TEST(SeamLinks, RecordsStartWithoutFaceAndLinks) {
  TexelLinkMap map;
  TexelRecord* r = map.GetTexel(100, 7, 3, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Face, -1);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(r->Links[d], -1);
  EXPECT_EQ(map.GetTexel(200, 7, 3, false), nullptr);
  // One texel right and one down in the same tile, whose rows are 32 records long.
  EXPECT_EQ(map.GetTexel(101, 8, 3, false), r + 1 + 32);
}

TEST(SeamLinks, NeighbourInTheSameFaceWrapsIntoTheTexture) {
  // Face A spans u -0.125 .. 0.125: its texels at x = -8 .. 7 wrap to 56 .. 63 and 0 .. 7.
  PolyMesh m;
  BuildPair(m, 0.5f, 64);
  // Only A's corners have u below 0.3, so B stays in place.
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c)
    if (const CornerUV o = m.Corners.OrigOf(c); o.U < 0.3f) m.Corners.SetOrig(c, CornerUV{o.U - 0.125f, o.V});
  TexelLinkMap map;
  map.Build(m);
  TexelRecord* r = map.GetTexel(0, 5, 0, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Face, 0);
  // Link 0 steps -x, 1 steps +x and 3 steps +y.
  const Unpacked left = Unpack(r->Links[0]);
  EXPECT_EQ(left.x, 63);
  EXPECT_EQ(left.y, 5);
  EXPECT_EQ(Unpack(r->Links[1]).x, 1);
  EXPECT_EQ(Unpack(r->Links[3]).y, 6);
}

TEST(SeamLinks, LinkAcrossASeamLandsOnTheOtherFacesTexel) {
  PolyMesh m;
  BuildPair(m, 0.5f, 64);
  TexelLinkMap map;
  map.Build(m);
  // A covers texels x 0 .. 15; B covers x 32 .. 47. A's last column steps +x across the shared edge.
  TexelRecord* r = map.GetTexel(15, 5, 0, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Face, 0);
  // An absent link, -1, would unpack to plausible numbers: 255, 4095, 4095.
  ASSERT_NE(r->Links[1], -1);
  const Unpacked to = Unpack(r->Links[1]);
  TexelRecord* target = map.GetTexel(to.x, to.y, to.material, false);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Face, 1);
  EXPECT_EQ(to.x, 32);
  EXPECT_NEAR(to.y, 5, 1);
  // The same step without a seam goes to the next texel, which B covers.
  PolyMesh joined;
  BuildPair(joined, 0.25f, 64);
  TexelLinkMap plain;
  plain.Build(joined);
  const Unpacked next = Unpack(plain.GetTexel(15, 5, 0, false)->Links[1]);
  EXPECT_EQ(next.x, 16);
  EXPECT_EQ(plain.GetTexel(16, 5, 0, false)->Face, 1);
}

TEST(SeamLinks, TexturesTooLargeForThePackingAreSkipped) {
  PolyMesh m;
  // B would start at x = 4096, which needs 13 bits and would spill into y.
  BuildPair(m, 0.5f, 8192);
  TexelLinkMap map;
  map.Build(m);
  decltype(map.Tiles)::Cursor c;
  map.Tiles.FindAll(c);
  EXPECT_EQ(map.Tiles.Next(c), nullptr);
}

}  // namespace
