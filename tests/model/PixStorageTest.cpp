// Stored surface texels: lazy tiles, the depth rule, capture of a model through a projection, bilinear
// sampling, the stream and the PSD exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "ClassEngine/BinStream.h"
#include "imagefiles/psd_Image.h"
#include "model/LayerDisplacements.h"
#include "model/PixStorage.h"
#include "model/SurfaceFixtures.h"
#include "support/TestSupport.h"

using namespace model_test;

namespace {

// Checks a sparse store of surface texels, kept in a hash of 32 x 32 tiles keyed by tile column
// and row. Tests either plant texels directly through TileAt and PutTexel, or set a projection and
// let FetchTexel capture the model's faces into the tile it needs. The planted or captured texels
// are then read back singly, by bilinear sampling, through a binary stream, or through a layered
// PSD image. Projection and model have to be in place before a fetch, since the first fetch of a
// tile marks it filled and later reads reuse it.
PixTile* TileOf(PixStorage& s, uint32_t tx, uint32_t ty) {
  PixTile** t = s.Tiles.Find(UniKey2<>(tx, ty));
  return t ? *t : nullptr;
}

// Walks the tile hash with a cursor, so tiles that were filled but hold no texel block are counted
// too.
int32_t TileCount(PixStorage& s) {
  int32_t n = 0;
  decltype(s.Tiles)::Cursor c;
  s.Tiles.FindAll(c);
  while (s.Tiles.Next(c)) ++n;
  return n;
}

// x' = sx x + tx, y' = sy y + ty, depth z' = z + tz, w' = 1.
Matrix4D Ortho(float sx, float sy, float tx, float ty, float tz) {
  // The offsets sit in the last row because points multiply from the left as row vectors. In a
  // 64-texel view, x' of -1..1 maps to 0..64 and y' is flipped: with sx = 0.5 and tx = -0.75, x =
  // 0 gives -0.75 and lands on texel 8, while x = 2 gives 0.25 and lands on texel 40.
  return Matrix4D(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1);
}

TEST(PixStorage, ReadingWhereNothingProjectsGivesTheEmptyTexel) {
  PolyMesh m;
  PixStorage s;
  s.Model = &m;
  s.Projector.Set(Ortho(1, 1, 0, 0, 0.5f), 1, 64, 64);
  // The flag only chooses the answer for a texel that nothing covers: true gives the shared
  // EmptyTexel, false gives null, as the last check shows.
  StoredTexel* t = s.FetchTexel(5, 40, true);
  EXPECT_EQ(t, &s.EmptyTexel);
  EXPECT_EQ(t->Depth, 1.0e6f);
  EXPECT_EQ(t->Height, 0.0f);
  // Texel row 40 lies in tile row 40 / 32 = 1. The tile is recorded as filled without a block, so
  // an empty area costs no texel memory and need not be captured again.
  PixTile* tile = TileOf(s, 0, 1);
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->Filled);
  EXPECT_EQ(tile->Block, nullptr);
  EXPECT_EQ(s.FetchTexel(5, 40, false), nullptr);
}

TEST(PixStorage, NearerOrEqualDepthWins) {
  PixStorage s;
  struct Case {
    float z;
    float height;
    float expectDepth, expectHeight;
  } cases[] = {{0.5f, 1, 0.5f, 1}, {0.7f, 2, 0.5f, 1}, {0.5f, 3, 0.5f, 3}, {0.2f, 4, 0.2f, 4}};
  // The cases share one texel and depend on their order: 0.5 beats the empty depth, 0.7 is farther
  // and loses, 0.5 again ties and replaces, 0.2 is nearer and replaces.
  for (const Case& c : cases) {
    // With the same height at each vertex the interpolated height equals it whatever the weights,
    // so the stored value tells which write won.
    for (float& h : s.VertHeight) h = c.height;
    s.PutTexel(7, 9, c.z, 0.25f, 0.25f);
    const StoredTexel* t = s.TileAt(7, 9);
    EXPECT_EQ(t->Depth, c.expectDepth);
    EXPECT_EQ(t->Height, c.expectHeight);
  }
}

TEST(PixStorage, PutTexelInterpolatesTheVertexAttributes) {
  PixStorage s;
  s.VertHeight[0] = 1, s.VertHeight[1] = 3, s.VertHeight[2] = 5;
  s.VertWeight[0] = 0, s.VertWeight[1] = 1, s.VertWeight[2] = 0;
  s.VertColor[0] = Vector4D(0, 0, 0, 0), s.VertColor[1] = Vector4D(100, 0, 0, 0), s.VertColor[2] = Vector4D(0, 0, 0, 200);
  // The last two arguments weight vertices 1 and 2, and vertex 0 gets the rest: 1 - 0.5 - 0.25 =
  // 0.25. The height is then 1 * 0.25 + 3 * 0.5 + 5 * 0.25 = 3.
  s.PutTexel(1, 1, 0.1f, 0.5f, 0.25f);
  const StoredTexel* t = s.TileAt(1, 1);
  EXPECT_FLOAT_EQ(t->Height, 1 + 2 * 0.5f + 4 * 0.25f);
  EXPECT_FLOAT_EQ(t->Weight, 0.5f);
  EXPECT_FLOAT_EQ(t->Color[0], 50);
  EXPECT_FLOAT_EQ(t->Color[3], 50);
}

TEST(PixStorage, BilinearAtIntegerAndHalfPositions) {
  PolyMesh m;
  PixStorage s;
  s.Model = &m;
  s.Projector.Set(Ortho(1, 1, 0, 0, 0.5f), 1, 64, 64);
  const float h[2][2] = {{1, 3}, {5, 7}};  // [y][x] at texels (2..3, 2..3)
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      // The model has no faces, so a capture could add nothing and the samples come from these
      // four planted texels alone.
      StoredTexel* t = s.TileAt(uint32_t(2 + x), uint32_t(2 + y));
      t->Height = h[y][x];
      t->Depth = 0.5f;
    }
  struct Case {
    float x, y, height;
  } cases[] = {{2, 2, 1}, {3, 2, 3}, {2, 3, 5}, {3, 3, 7}, {2.5f, 2, 2}, {2, 2.5f, 3}, {2.5f, 2.5f, 4}};
  // Integer positions return a texel itself, with no half-texel offset. At (2.5, 2.5) the four
  // heights average to (1 + 3 + 5 + 7) / 4 = 4.
  for (const Case& c : cases) {
    StoredTexel out;
    s.SampleBilinear(c.x, c.y, out);
    EXPECT_FLOAT_EQ(out.Height, c.height) << c.x << ", " << c.y;
    EXPECT_FLOAT_EQ(out.Depth, 0.5f);
  }
  StoredTexel edge;
  // Depth is blended like the other values, so a sample that touches an untouched texel gets a
  // huge depth, here about 500000, which sets it apart from one lying fully on the surface.
  s.SampleBilinear(3.5f, 2, edge);  // half way to an empty texel
  EXPECT_FLOAT_EQ(edge.Depth, (0.5f + 1.0e6f) / 2);
}

TEST(PixStorage, FillRectRightAfterClearFillsNothingAndNegativeRectanglesEnd) {
  PolyMesh m;
  PixStorage s;
  s.Model = &m;
  s.Projector.Set(Ortho(1, 1, 0, 0, 0.5f), 1, 64, 64);
  s.FetchTexel(1, 1, true);
  s.Clear();
  // FillRect works on tiles that already exist and creates none, so after Clear there is nothing
  // for it to fill.
  s.FillRect(0, 0, 200, 200);
  EXPECT_EQ(TileCount(s), 0);

  s.TileAt(1, 1);  // an unfilled tile (0, 0)
  // The right end, -1e9 + (1e9 - 100), stays negative even after float rounding, and so does the
  // bottom end, so tile (0, 0) must not be taken for part of the rectangle.
  s.FillRect(-1.0e9f, -1.0e9f, 1.0e9f - 100, 10);  // wholly below 0
  EXPECT_FALSE(TileOf(s, 0, 0)->Filled);
  // The rectangle ends at x = -100 + 120 = 20 and y = -5 + 10 = 5, which is inside tile (0, 0).
  s.FillRect(-100, -5, 120, 10);  // reaches below 0: starts at 0
  EXPECT_TRUE(TileOf(s, 0, 0)->Filled);
  s.TileAt(40, 1);
  // These sizes span tens of millions of tile columns and the height exceeds a signed 32-bit
  // integer, so visiting each possible tile or converting carelessly to int would fail here.
  s.FillRect(-1.0e9f, 0, 2.0e9f, 3.0e9f);  // huge: only the tiles that exist
  EXPECT_TRUE(TileOf(s, 1, 0)->Filled);
}

// A 2 x 1 sheet painted in layer 1: displacement (0, 0, 0.25) and colour 0x40302010 everywhere.
class CaptureFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildPaintedSheet(m, 2, 1, 400);
    // Has to come before the loop, because GetFaceCurrentLayerData picks the layer by this ID.
    m.CurrentLayerID = 1;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceLayerRef* ref = m.GetFaceCurrentLayerData(f, true);
      for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j) {
        SetDisplacementAt(m.FaceRecords[f], *ref, j, Vector3D(0, 0, 0.25f));
        // The colour unpacks from the low byte up: 0x10, 0x20, 0x30, 0x40 become Color[0..3] = 16,
        // 32, 48, 64.
        ref->Texels[j].Color = 0x40302010;
        ref->Texels[j].Weight = 0.5f;
      }
    }
    m.RebuildCells();
    s.Model = &m;
  }
  PolyMesh m;
  PixStorage s;
};

TEST_F(CaptureFixture, CapturedTexelsHoldHeightColourAndWeight) {
  // The sheet (x 0..2, y 0..1) lands on texels x 8..40, y 24..32: tile columns 0 and 1.
  s.Projector.Set(Ortho(0.5f, 0.25f, -0.75f, 0, 0.5f), 1, 64, 64);
  // Passing false still captures the tile on its first use; it would give null only if no face
  // covered the texel.
  StoredTexel* t = s.FetchTexel(24, 28, false);
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->Depth, 0.5f, 1e-4f);
  // Only the size of the relief is checked here, so either sign of the height passes.
  EXPECT_NEAR(std::fabs(t->Height), 0.25f, 1e-4f);
  EXPECT_NEAR(t->Color[0], 16, 1e-3f);
  EXPECT_NEAR(t->Color[1], 32, 1e-3f);
  EXPECT_NEAR(t->Color[2], 48, 1e-3f);
  EXPECT_NEAR(t->Color[3], 64, 1e-3f);
  EXPECT_NEAR(t->Weight, 0.5f, 1e-4f);
  // The faces that reach tile (1, 0) were drawn with tile (0, 0): each face once.
  int32_t drawn = 0;
  decltype(s.DrawnFaces)::Cursor c;
  s.DrawnFaces.FindAll(c);
  while (s.DrawnFaces.Next(c)) ++drawn;
  EXPECT_GT(drawn, 0);
  // DrawnFaces holds a face once however many tiles it reaches, so the count cannot exceed the
  // number of faces.
  EXPECT_LE(drawn, m.FaceRecords.GetAmount());
  // Texel 36 is in tile column 1. Fetching it draws the faces not yet drawn, after which the set
  // holds exactly the whole model.
  StoredTexel* right = s.FetchTexel(36, 28, true);
  EXPECT_NE(right, &s.EmptyTexel);
  s.DrawnFaces.FindAll(c);
  int32_t after = 0;
  while (s.DrawnFaces.Next(c)) ++after;
  EXPECT_EQ(after, m.FaceRecords.GetAmount());
}

// In the first case the depth offset of -0.5 puts the sheet at negative depth. In the second, a
// half-unit face covers 0.5 * 0.25 * 32 = 4 texels, times the scale of 40 makes 160 texels, or
// five tiles. Both fetch a texel in the middle of the projected sheet, so an empty answer comes
// from the skipping and not from a miss.
TEST_F(CaptureFixture, FacesBehindTheCameraOrSpanningFiveTilesAreSkipped) {
  struct Case {
    const char* name;
    Matrix4D proj;
    float scale;
    uint32_t x, y;
  } cases[] = {{"behind", Ortho(0.25f, 0.25f, -0.5f, 0, -0.5f), 1, 24, 28},
               {"wide", Ortho(0.25f, 0.25f, -0.5f, 0, 0.5f), 40, 24 * 40, 28 * 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, tiles filled under the previous projection could answer the fetch.
    s.Clear();
    s.Projector.Set(c.proj, c.scale, 64, 64);
    EXPECT_EQ(s.FetchTexel(c.x, c.y, true), &s.EmptyTexel);
    decltype(s.DrawnFaces)::Cursor cur;
    s.DrawnFaces.FindAll(cur);
    EXPECT_EQ(s.DrawnFaces.Next(cur), nullptr);
  }
}

// ---- streams ----

TEST(PixStorageStream, EmptyStreamIsEightBytes) {
  PolyMesh m;
  m.ViewScale = 2.0f;
  PixStorage s;
  s.Model = &m;
  MemoryBinStream out;
  s.Save(out);
  ASSERT_EQ(out.Size(), 8);
  // A zero tile count followed by ViewScale, where 2.0f is 0x40000000 with its low byte first.
  const uint8_t golden[8] = {0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40};
  EXPECT_EQ(0, std::memcmp(out.GetData(), golden, 8));
  PixStorage back;
  back.Model = &m;
  out.SetReadPos(0);
  EXPECT_TRUE(back.Load(out));
  EXPECT_EQ(TileCount(back), 0);
}

TEST(PixStorageStream, RoundTripRescalesHeightsByTheScaleRatio) {
  PolyMesh m;
  m.ViewScale = 2.0f;
  PixStorage s;
  s.Model = &m;
  // Texel (70, 5) belongs to tile column 70 / 32 = 2, row 0, which are the key values expected in
  // the stream below.
  StoredTexel* t = s.TileAt(70, 5);
  t->Height = 3;
  t->Depth = 0.25f;
  t->Color[2] = 200;
  t->Weight = 0.5f;
  s.FetchTexel(500, 500, true);  // a tile without a block is not written
  MemoryBinStream out;
  s.Save(out);
  // The header takes 8 bytes. One tile takes 8 bytes of key plus 32 * 32 texels of seven floats: 8
  // + 1024 * 28 = 28680.
  ASSERT_EQ(out.Size(), 8 + 28680);
  uint32_t col, row;
  std::memcpy(&col, out.GetData() + 8, 4);
  std::memcpy(&row, out.GetData() + 12, 4);
  EXPECT_EQ(col, 2u);
  EXPECT_EQ(row, 0u);

  struct Case {
    float scaleNow, height;
  } cases[] = {{2.0f, 3}, {4.0f, 1.5f}, {1.0f, 6}};
  // Heights are multiplied by the saved scale over the current one: 3 * 2 / 4 = 1.5 and 3 * 2 / 1
  // = 6. Depth, colour and weight come back unchanged.
  for (const Case& c : cases) {
    m.ViewScale = c.scaleNow;
    PixStorage back;
    back.Model = &m;
    out.SetReadPos(0);
    ASSERT_TRUE(back.Load(out));
    PixTile* tile = TileOf(back, 2, 0);
    ASSERT_NE(tile, nullptr);
    // A loaded tile counts as filled, so a later fetch keeps its texels instead of capturing the
    // model over them.
    EXPECT_TRUE(tile->Filled);
    const StoredTexel& r = tile->Block[(70 & 31) + 32 * 5];
    EXPECT_EQ(r.Height, c.height);
    EXPECT_EQ(r.Depth, 0.25f);
    EXPECT_EQ(r.Color[2], 200.0f);
    EXPECT_EQ(r.Weight, 0.5f);
  }
}

TEST(PixStorageStream, DamagedStreamsLeaveTheStorageEmpty) {
  PolyMesh m;
  PixStorage s;
  s.Model = &m;
  s.TileAt(3, 3)->Height = 1;
  MemoryBinStream good;
  s.Save(good);
  std::vector<uint8_t> bytes(good.GetData(), good.GetData() + good.Size());
  // Overwrites four bytes in a copy of the valid stream. Offset 0 is the tile count, 4 the scale
  // and 8 the first tile's column.
  auto with = [&](size_t at, uint32_t v) {
    auto b = bytes;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  // The count must fit the bytes that follow. A column of 0x08000000 times 32 is 2^32, past the
  // 32-bit texel range. An unusable scale is no error: the heights are taken as stored.
  struct Case {
    const char* name;
    std::vector<uint8_t> b;
    bool ok;
  } cases[] = {{"short header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5), false},
               {"count beyond the bytes", with(0, 2), false},
               {"huge count", with(0, 0xFFFFFFFFu), false},
               {"tile cut", std::vector<uint8_t>(bytes.begin(), bytes.end() - 4), false},
               {"key beyond the texel range", with(8, 0x08000000u), false},
               {"zero scale keeps heights", with(4, 0), true},
               {"not-a-number scale keeps heights", with(4, 0x7FC00000u), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixStorage back;
    back.Model = &m;
    // A refused stream must also remove this tile; the old content does not survive a failed load.
    back.TileAt(900, 900);  // something held before
    MemoryBinStream in;
    in.Write(c.b.data(), int32_t(c.b.size()));
    std::string error;
    EXPECT_EQ(back.Load(in, &error), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(TileCount(back), 0);
    } else {
      EXPECT_EQ(TileOf(back, 0, 0)->Block[3 + 32 * 3].Height, 1.0f);
    }
  }
}

// ---- PSD exchange ----

class PsdFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    s.Model = &m;
    m.ViewScale = 2.0f;
    path = dir / "rect.psd";
  }
  // A 6 x 4 rectangle at (30, 10) with varied texels.
  void Paint() {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        // Columns 30..35 cross the tile border at 32, so export and import have to join two tiles.
        // The fractional colours make the truncation to bytes visible.
        StoredTexel* t = s.TileAt(uint32_t(30 + x), uint32_t(10 + y));
        t->Height = 0.013f * float(x - 2) * float(y + 1);
        t->Depth = 0.5f;
        t->Color[0] = 10.7f + float(x);
        t->Color[1] = 20.2f;
        t->Color[2] = 200.9f - float(y);
        t->Color[3] = 33.5f;
        t->Weight = 0.3f + 0.1f * float(x);
      }
  }
  PolyMesh m;
  PixStorage s;
  // Records the dialogs raised during a test, so that a refusal can be checked by its text and a
  // success by their absence.
  ScopedDialogShell scoped;
  testing_support::ScratchDir dir;
  std::string path;
};

TEST_F(PsdFixture, UneditedRoundTripKeepsHeightsExactly) {
  Paint();
  // Copied first, because the import writes back into the same storage.
  std::vector<StoredTexel> before;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) before.push_back(*s.TileAt(uint32_t(30 + x), uint32_t(10 + y)));
  ASSERT_TRUE(s.ExportPsd(path.c_str(), 30, 10, 6, 4));
  const Rct r = s.ImportPsd(path.c_str(), 30, 10, 6, 4);
  EXPECT_EQ(r.x, 30);
  EXPECT_EQ(r.w, 6);
  EXPECT_EQ(r.h, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const StoredTexel& a = before[size_t(y * 6 + x)];
      const StoredTexel& b = *s.TileAt(uint32_t(30 + x), uint32_t(10 + y));
      // An 8-bit grey level cannot carry these heights exactly, so equality means that a texel
      // whose grey was not edited keeps its stored height. Colours and weights do go through bytes
      // and lose their fraction: 10.7 returns as 10.
      EXPECT_EQ(b.Height, a.Height) << x << "," << y;
      EXPECT_EQ(b.Depth, 0.5f);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(b.Color[k], std::trunc(a.Color[k]));
      EXPECT_FLOAT_EQ(b.Weight, std::trunc(a.Weight * 255) / 255);
    }
  EXPECT_TRUE(scoped.shell.dialogs.empty());
}

TEST_F(PsdFixture, FlatRegionExportsAs127WithRangeTwo) {
  // Creates the tile with untouched texels of height 0, so the exported region has no relief to
  // derive a range from.
  s.TileAt(1, 1);
  ASSERT_TRUE(s.ExportPsd(path.c_str(), 0, 0, 3, 2));
  EXPECT_EQ(s.HeightRange, 2.0f);
  psd_Image image;
  ASSERT_TRUE(image.Read(path.c_str()));
  ASSERT_EQ(image.layers.GetAmount(), 3);
  int count = 0;
  // The caller owns the returned array and releases it with delete[].
  uint8_t* grey = image.FindLayerChannels(count, "HeightMap");
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3 * 3 * 2; ++i) EXPECT_EQ(grey[i], 127);
  delete[] grey;
  EXPECT_STREQ(image.layers[0]->name.c_str(), "Specular");
  EXPECT_EQ(image.layers[2]->channelCount, 4);
}

TEST_F(PsdFixture, ResizedImageEmptiesTheStorageFirst) {
  Paint();
  // An image edited to 4 x 2 with a height code of 137 at (1, 0).
  psd_Image image;
  image.width = 4;
  image.height = 2;
  std::vector<uint8_t> grey(4 * 2 * 3, 127), specular(4 * 2 * 3, 9), color(4 * 2 * 4, 50);
  // Channels are interleaved, so bytes 3 to 5 are the three greys of pixel (1, 0). Level 127
  // stands for height 0, and 137 is ten steps of HeightRange / 255 above it.
  grey[3] = grey[4] = grey[5] = 137;
  image.AddLayerFromChannels(specular.data(), 3, "Specular");
  image.AddLayerFromChannels(grey.data(), 3, "HeightMap");
  image.AddLayerFromChannels(color.data(), 4, "Color");
  ASSERT_TRUE(image.Write(path.c_str()));
  const Rct r = s.ImportPsd(path.c_str(), 30, 10, 6, 4);
  EXPECT_EQ(r.w, 4);
  EXPECT_EQ(r.h, 2);
  EXPECT_FLOAT_EQ(s.HeightRange, 4.0f / 2.0f);
  const StoredTexel& moved = *s.TileAt(31, 10);
  EXPECT_FLOAT_EQ(moved.Height, 10 * 2.0f / 255);
  EXPECT_EQ(moved.Depth, 1.0e6f) << "texels of the new size start empty";
  EXPECT_EQ(s.TileAt(30, 10)->Height, 0.0f);
  // The specular layer's byte 9 lands in Color[3], and the fourth channel of the colour layer, 50,
  // becomes the weight 50 / 255.
  EXPECT_EQ(s.TileAt(30, 10)->Color[3], 9.0f);
  EXPECT_FLOAT_EQ(s.TileAt(30, 10)->Weight, 50.0f / 255);
  EXPECT_EQ(s.TileAt(34, 12)->Weight, 0.0f) << "outside the new size nothing was kept";
}

TEST_F(PsdFixture, WrongDepthOrChannelsAreRefusedAndChangeNothing) {
  Paint();
  const float height = s.TileAt(31, 11)->Height;
  struct Case {
    const char* name;
    int channels;
    bool sixteen;
  } cases[] = {{"16-bit", 3, true}, {"4 channels", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    psd_Image image;
    image.width = 6;
    image.height = 4;
    image.channels = c.channels;
    std::vector<uint8_t> grey(6 * 4 * 3, 0);
    std::vector<uint16_t> grey16(6 * 4 * 3, 0);
    if (c.sixteen) {
      image.depth = 16;
      image.AddLayerFromChannels16(grey16.data(), 3, "HeightMap");
    } else {
      image.AddLayerFromChannels(grey.data(), 3, "HeightMap");
    }
    ASSERT_TRUE(image.Write(path.c_str()));
    // Emptied for each case, so the check below counts only the dialog of this import.
    scoped.shell.dialogs.clear();
    const Rct r = s.ImportPsd(path.c_str(), 30, 10, 6, 4);
    // A refused import returns the requested rectangle and leaves the painted heights alone.
    EXPECT_EQ(r.w, 6);
    ASSERT_EQ(scoped.shell.dialogs.size(), 1u);
    EXPECT_EQ(scoped.shell.dialogs[0], "INCORRECT_PSD|READING_PSD|Ok");
    EXPECT_EQ(s.TileAt(31, 11)->Height, height);
  }
}

}  // namespace

namespace {

// Past a few thousand faces the capture gathers every face's corners in one walk: the picture is the same.
TEST(PixStorageLarge, EveryFaceOfALargeModelIsListedAndDrawn) {
  PolyMesh m;
  BuildPaintedSheet(m, 40, 40, 26000);
  // Guards the test itself: with fewer faces the capture could take the path for small models and
  // the checks would prove nothing about large ones.
  ASSERT_GT(m.FaceRecords.GetAmount(), 4096 + 64);
  m.CurrentLayerID = 1;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceLayerRef* ref = m.GetFaceCurrentLayerData(f, true);
    for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j) ref->Texels[j].Color = 0x00112233;
  }
  m.RebuildCells();
  PixStorage s;
  s.Model = &m;
  // The sheet (x, y 0..40) fills 256 x 256 texels.
  s.Projector.Set(Ortho(0.05f, 0.05f, -1, -1, 0.5f), 1, 256, 256);
  // The 256 x 256 view holds 8 x 8 tiles, and one fetch in each is enough to capture it whole.
  for (uint32_t ty = 0; ty < 8; ++ty)
    for (uint32_t tx = 0; tx < 8; ++tx) s.FetchTexel(tx * 32, ty * 32, true);
  int32_t drawn = 0;
  decltype(s.DrawnFaces)::Cursor c;
  s.DrawnFaces.FindAll(c);
  while (s.DrawnFaces.Next(c)) ++drawn;
  EXPECT_EQ(drawn, m.FaceRecords.GetAmount());
  // Steps of 31 and 29 differ from the tile size of 32, so the probes fall on changing positions
  // within the tiles, and the margin of 4 keeps them off the sheet's border.
  for (uint32_t y = 4; y < 252; y += 31)
    for (uint32_t x = 4; x < 252; x += 29) {
      const StoredTexel* t = s.FetchTexel(x, y, false);
      ASSERT_NE(t, nullptr) << x << "," << y;
      EXPECT_NEAR(t->Color[0], 0x33, 1e-3f) << x << "," << y;
      EXPECT_NEAR(t->Color[2], 0x11, 1e-3f);
    }
}

}  // namespace
