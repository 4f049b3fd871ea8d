// The terrain's helpers and its flat data source: powers and logarithms of two, clamps, the grid patch
// (counts, positions, texture coordinates, refused sizes) and the default core's node geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "TerrainTestSupport.h"
#include "math/VertexDeclReader.h"
#include "math/Primitive.h"
#include "world/TerrainCore.h"
#include "world/TerrainMath.h"

namespace {

// Checks the terrain's arithmetic helpers and its grid builder against small tables of inputs and
// expected results, then the flat default core and the height field core. Grids are built into a
// Primitive and read back through its counts, its index array and a VertexDeclReader walk. The
// node geometry test also needs the global ActiveTerrain: CreateGeometry gets the Primitive it
// fills from there, so a OneEntryTerrain is installed before the call and its patch is inspected
// after it.
struct IntCase {
  int in, out;
};

TEST(TerrainMath, Log2IntIsTheNumberOfHalvings) {
  // Zero and negative input give 0. Remainders are dropped: 129 halves to 64, 32, 16, 8, 4, 2, 1,
  // which is seven steps, the same as 128.
  for (IntCase c : {IntCase{0, 0}, {1, 0}, {2, 1}, {128, 7}, {129, 7}, {-5, 0}, {0x7FFFFFFF, 30}})
    EXPECT_EQ(Log2Int(c.in), c.out) << c.in;
}

TEST(TerrainMath, Pow2IsOneForNonPositiveExponents) {
  for (IntCase c : {IntCase{0, 1}, {-3, 1}, {1, 2}, {7, 128}, {14, 16384}}) EXPECT_EQ(Pow2(c.in), c.out) << c.in;
}

TEST(TerrainMath, ClampsReportChangesOnlyOutsideTheRange) {
  const float lo = 1.0f, hi = 2.0f;
  struct Case {
    float v, expected;
    bool changed;
  } cases[] = {{1.0f, 1.0f, false}, {2.0f, 2.0f, false}, {0.5f, 1.0f, true}, {3.0f, 2.0f, true}, {1.5f, 1.5f, false}};
  // Both ends belong to the range: 1.0 and 2.0 stay as they are and report no change. ClampF
  // writes its result through the pointer, hence the copy of c.v.
  for (const Case& c : cases) {
    float v = c.v;
    EXPECT_EQ(ClampF(&v, &lo, &hi), c.changed) << c.v;
    EXPECT_EQ(v, c.expected);
  }
  // lo above hi: a value below lo becomes lo.
  float v = 0.0f;
  // The bounds are swapped here, so the low one is 2 and the high one is 1. The 0 is raised to 2
  // and is not pulled down to 1 afterwards.
  EXPECT_TRUE(ClampF(&v, &hi, &lo));
  EXPECT_EQ(v, 2.0f);
  int i = 9;
  const int ilo = 0, ihi = 5;
  EXPECT_TRUE(ClampInt(&i, &ilo, &ihi));
  EXPECT_EQ(i, 5);
  const int a = 3, b = 3, c = 2;
  // The result is one of the two pointers passed in, so addresses are compared. On a tie the first
  // one comes back.
  EXPECT_EQ(MinIntRef(&a, &b), &a);
  EXPECT_EQ(MinIntRef(&a, &c), &c);
  EXPECT_EQ(AbsF(-0.0f), 0.0f);
  // -0.0f compares equal to 0.0f, so the line above cannot tell whether the sign was dropped;
  // signbit can.
  EXPECT_FALSE(std::signbit(AbsF(-0.0f)));
  EXPECT_FLOAT_EQ(DegToRad(180.0f), 3.1415927f);
  EXPECT_EQ(FindSubstring("terra_shadowed_hq", "shadow"), "terra_shadowed_hq" + 6);
  EXPECT_EQ(FindSubstring("abc", "x"), nullptr);
}

TEST(TerrainMath, GridPatchCountsPositionsAndTextureCoordinates) {
  Primitive p;
  // Ten cells a side need 11 x 11 = 121 vertices, and 10 x 10 cells of two triangles give 200
  // primitives and 600 indices.
  ASSERT_TRUE(BuildGridPatch(p, Rct(0, 0, 100, 50), 10, 10, false));
  EXPECT_EQ(p.getNVert(), 121);
  EXPECT_EQ(p.getNInd(), 600);
  EXPECT_EQ(p.getNPri(), 200);
  EXPECT_EQ(p.getVertexFormat(), VertexFormat::Vertex2t);
  EXPECT_TRUE(p.CheckSanity());
  // Vertices run row by row, so number 120 is row 10, column 10: the far corner of the 100 x 50
  // rectangle.
  const Vector3D& last = p.getVertexXYZ(120);
  EXPECT_FLOAT_EQ(last.x, 100.0f);
  EXPECT_FLOAT_EQ(last.y, 50.0f);
  EXPECT_FLOAT_EQ(last.z, 0.0f);
  VertexDeclReader walk;
  walk.Reset();
  walk.Init(p);
  int n = 0;
  while (walk.HasMore()) {
    if (n == 120) {
      EXPECT_FLOAT_EQ(walk.GetTexCoord(0)[0], 1.0f);
      EXPECT_FLOAT_EQ(walk.GetTexCoord(0)[1], 1.0f);
    }
    walk.Next();
    ++n;
  }
  EXPECT_EQ(n, 121);
  // Cell (0, 0): (TL, TR, BR), (TL, BR, BL); with alternation cell (0, 1) turns its diagonal.
  const uint16_t* idx = p.getIndices();
  // A row holds 11 vertices, so 11 lies below vertex 0 and 12 below vertex 1. Both triangles share
  // the diagonal 0-12.
  EXPECT_EQ((std::vector<int>{idx[0], idx[1], idx[2], idx[3], idx[4], idx[5]}), (std::vector<int>{0, 1, 12, 0, 12, 11}));
  ASSERT_TRUE(BuildGridPatch(p, Rct(0, 0, 100, 50), 10, 10, true));
  // Each cell takes six indices, so 6 skips to the second cell, with corners 1, 2, 12 and 13. Its
  // diagonal is now 2-12 instead of 1-13.
  idx = p.getIndices() + 6;
  EXPECT_EQ((std::vector<int>{idx[0], idx[1], idx[2], idx[3], idx[4], idx[5]}), (std::vector<int>{1, 2, 12, 12, 2, 13}));
}

TEST(TerrainMath, GridsWithoutCellsOrBeyondSixteenBitCountsAreRefusedUntouched) {
  Primitive p;
  ASSERT_TRUE(BuildGridPatch(p, Rct(0, 0, 10, 10), 2, 2, false));
  // 300 x 300 cells would need 301 x 301 = 90601 vertices and 65535 x 1 would need 131072, both
  // beyond 16 bits. After each refusal the 2 x 2 grid built first must still be there, with its 9
  // vertices and 24 indices.
  struct Case {
    int cols, rows;
  } cases[] = {{0, 10}, {10, 0}, {-1, 5}, {300, 300}, {65535, 1}};
  for (const Case& c : cases) {
    EXPECT_FALSE(BuildGridPatch(p, Rct(0, 0, 10, 10), c.cols, c.rows, false)) << c.cols << " x " << c.rows;
    EXPECT_EQ(p.getNVert(), 9);
    EXPECT_EQ(p.getNInd(), 24);
  }
}

TEST(TerrainMath, ColorPacksBackToTheSameWord) {
  for (uint32_t c : {0xFF898989u, 0x00000000u, 0x80FF0010u}) EXPECT_EQ(ColorF(c).ToARGB(), c);
}

// A terrain that hands out one geometry entry and answers the flat core's heights and normals.
class OneEntryTerrain : public ITerrain {
 public:
  explicit OneEntryTerrain(ITerrainCore& c) : core(c) {}
  float GetHeight(float x, float y) override { return core.GetHeight(x, y); }
  Vector3D& GetNormal(Vector3D& out, float x, float y) override { return core.GetNormal(out, x, y); }
  // The same patch is handed out on each call, so a new node overwrites the previous one. Setting
  // full imitates a terrain with no entry left.
  Primitive* AllocGeometry() override { return full ? nullptr : &patch; }
  // Held by reference, so the core must outlive this terrain.
  ITerrainCore& core;
  Primitive patch;
  bool full = false;
};

// uvMin and uvMax are the extremes of the first texture coordinate over the whole patch, skirt
// included.
struct NodeCase {
  Rct rect;
  int level;
  float uvMin, uvMax;
};

TEST(DefaultTerrainCore, NodePatchIsAGreyLitGridWithASkirt) {
  terrain_test::Scope scope;
  DefaultTerrainCore core;
  OneEntryTerrain terrain(core);
  ActiveTerrain = &terrain;
  // The inner square is 8 cells wide. At level 0 the texture spans it once, so a cell is 0.125 and
  // the skirt reaches -0.125 and 1.125. At level 3 it repeats 8 times, so a cell is 1 and the
  // range is -1 to 9.
  const NodeCase cases[] = {{Rct(1024, -512, 512, 512), 0, -0.125f, 1.125f}, {Rct(0, 0, 4096, 4096), 3, -1.0f, 9.0f}};
  for (const NodeCase& c : cases) {
    ASSERT_TRUE(core.CreateGeometry(c.rect, c.level));
    const Primitive& p = terrain.patch;
    ASSERT_EQ(p.getNVert(), 121);
    ASSERT_EQ(p.getNInd(), 600);
    // One cell, which is also the width of the skirt. For the first case it is 512 / 8 = 64, so
    // the box runs from x = 960 to 1600.
    const float g = c.rect.w / 8.0f;
    const AABoundBox box = p.GetAABB();
    EXPECT_FLOAT_EQ(box.minv.x, c.rect.x - g);
    EXPECT_FLOAT_EQ(box.minv.y, c.rect.y - g);
    EXPECT_FLOAT_EQ(box.maxv.x, c.rect.x + c.rect.w + g);
    EXPECT_FLOAT_EQ(box.maxv.y, c.rect.y + c.rect.h + g);
    VertexDeclReader walk;
    walk.Reset();
    walk.Init(p);
    float uMin = 1e9f, uMax = -1e9f;
    while (walk.HasMore()) {
      // With 11 vertices to a row, index 23 is column 1, row 2. The outermost ring is the skirt,
      // which hangs one cell width below the ground.
      const int col = walk.currentIndex % 11, row = walk.currentIndex / 11;
      const bool ring = col == 0 || col == 10 || row == 0 || row == 10;
      EXPECT_FLOAT_EQ(walk.GetPosition()->z, ring ? -g : 0.0f) << walk.currentIndex;
      EXPECT_EQ(*walk.GetColor(), 0xFF898989u);
      uMin = std::fmin(uMin, walk.GetTexCoord(0)[0]);
      uMax = std::fmax(uMax, walk.GetTexCoord(0)[0]);
      walk.Next();
    }
    EXPECT_NEAR(uMin, c.uvMin, 1e-5f);
    EXPECT_NEAR(uMax, c.uvMax, 1e-5f);
  }
  // With no entry to fill, CreateGeometry has to report failure.
  terrain.full = true;
  EXPECT_FALSE(core.CreateGeometry(Rct(0, 0, 512, 512), 0));
}

TEST(DefaultTerrainCore, FlatGroundAnswersZeroHeightUpNormalsAndAnEmptyRangeForNoArea) {
  terrain_test::Scope scope;
  // The flat core must answer these queries without an active terrain.
  ActiveTerrain = nullptr;
  DefaultTerrainCore core;
  Vector3D n;
  EXPECT_TRUE(core.GetNormal(n, 100, -50).isEqual(Vector3D(0, 0, 1), 1e-6f));
  EXPECT_TRUE(core.GetAverageNormal(n, 0, 0, 100).isEqual(Vector3D(0, 0, 1), 1e-6f));
  // A huge or missing radius samples a bounded square.
  for (float radius : {1e12f, -5.0f, NAN}) EXPECT_TRUE(core.GetAverageNormal(n, 0, 0, radius).isEqual(Vector3D(0, 0, 1), 1e-6f));
  AABoundBox range;
  ASSERT_TRUE(core.GetHeightRange(Rct(0, 0, 512, 512), range));
  EXPECT_EQ(range.minv.z, 0.0f);
  EXPECT_EQ(range.maxv.z, 0.0f);
  // A rectangle without area still succeeds, but its minimum lies above its maximum, which marks
  // the range as empty.
  ASSERT_TRUE(core.GetHeightRange(Rct(0, 0, 0, 0), range));
  EXPECT_GT(range.minv.z, range.maxv.z);
  VertexDeclaration decl;
  EXPECT_EQ(core.GetVertexDeclaration(decl).stride, 32u);
}

TEST(HeightFieldCore, BilinearBetweenSamplesAndNearestEdgeOutside) {
  HeightFieldCore core;
  // The 2 is the number of samples per side, so four heights are needed and three are refused.
  EXPECT_FALSE(core.SetField(Rct(0, 0, 10, 10), 2, {1, 2, 3}));
  ASSERT_TRUE(core.SetField(Rct(0, 0, 10, 10), 2, {0, 10, 20, 30}));
  struct Case {
    // Heights are stored row by row: 10 belongs to x = 10 and 20 to y = 10. The middle (5, 5) is
    // the mean of all four, 60 / 4 = 15, and points outside take the nearest corner, 0 or 30.
    float x, y, h;
  } cases[] = {{0, 0, 0}, {10, 0, 10}, {0, 10, 20}, {5, 5, 15}, {-100, -100, 0}, {100, 100, 30}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(core.GetHeight(c.x, c.y), c.h) << c.x << ", " << c.y;
}

}  // namespace
