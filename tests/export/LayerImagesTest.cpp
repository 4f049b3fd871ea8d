// Layer images for the image editor: texture-space images and their read-back, camera-view maps and
// pictures and theirs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "LayerExchangeFixtures.h"
#include "app_services/TexImage.h"
#include "export/LayerImages.h"
#include "model/PolyMesh.h"

using namespace exchange_test;

namespace {

using Image = std::unique_ptr<uint32_t[]>;

// Checks that a painted layer survives the trip to an image and back, for texture-space images
// here and for camera views further down. Most tests snapshot the texel bytes, export, alter the
// picture or the view, load it and compare. The loaders take a new picture and an optional old
// one: a texel changes only where the two differ, and without an old picture the new one is
// applied throughout. SetUp paints a 2 x 2 sheet on a 32 x 32 texture for each test.
class LayerImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { MakePaintedSheet(m, 2, 2, 32, 64); }
  Image Export() { return Image(RenderLayerColor(m, 1, false)); }
  size_t Pixels() const { return size_t(m.RenderTexW) * size_t(m.RenderTexH); }
  PolyMesh m;
};

TEST_F(LayerImagesTest, AnUnchangedImageLoadedBackChangesNoTexel) {
  const TexelSnapshot before = Snapshot(m);
  Image image = Export();
  ASSERT_TRUE(image);
  // The same buffer serves as new and old picture, so no pixel differs and rounding in the export
  // cannot reach the texels.
  EXPECT_TRUE(LoadLayerColor(m, 1, false, image.get(), 32, 32, image.get()));
  EXPECT_TRUE(Snapshot(m) == before);
}

TEST_F(LayerImagesTest, ExportedTexelsCarryColourAndWeightButNoSpecular) {
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* L = m.GetFaceLayerData(f, 1, false);
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      L->Texels[i].Color = 0x5A123456u;
      L->Texels[i].Weight = 0.6f;
    }
  }
  Image image = Export();
  int drawn = 0;
  for (size_t i = 0; i < Pixels(); ++i) {
    if (!image[i]) continue;
    // The top byte now holds the weight, 0.6 * 255 = 153 = 0x99, in place of the texel's specular
    // byte 0x5A.
    EXPECT_EQ(image[i], 0x99123456u) << i;
    ++drawn;
  }
  // The whole texture is covered: the rings close the seams between the faces.
  EXPECT_EQ(drawn, int(Pixels()));
}

TEST_F(LayerImagesTest, TransparentPixelsDropTheRecordAndOpaqueOnesKeepTheSpecularByte) {
  Image sent = Export();
  // Painted weights start at 0.2, which exports as alpha 51, so a picture of zeros differs from
  // the sent one at every pixel and reaches every texel.
  std::vector<uint32_t> clear(Pixels(), 0);
  ASSERT_TRUE(LoadLayerColor(m, 1, false, clear.data(), 32, 32, sent.get()));
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) EXPECT_FALSE(m.GetFaceLayerData(f, 1, false)) << f;

  std::vector<uint32_t> paint(Pixels(), 0xFF102030u);
  // No old picture is passed, so every texel takes the paint, and the load has to create the layer
  // records dropped above.
  ASSERT_TRUE(LoadLayerColor(m, 1, false, paint.data(), 32, 32, nullptr));
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    const FaceLayerRef* L = m.GetFaceLayerData(f, 1, false);
    ASSERT_TRUE(L);
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      // A new record starts from the composed colour: its specular byte is the sample's, kept as it was.
      EXPECT_EQ(L->Texels[i].Color & 0xFFFFFF, 0x102030u);
      EXPECT_EQ(L->Texels[i].Color >> 24, r.Samples[i].Color >> 24);
      EXPECT_EQ(L->Texels[i].Weight, 1.0f);
    }
  }
}

TEST_F(LayerImagesTest, LoadingKeepsTheSpecularByteOfPaintedTexels) {
  std::vector<uint32_t> paint(Pixels(), 0x80405060u);
  ASSERT_TRUE(LoadLayerColor(m, 1, false, paint.data(), 32, 32, nullptr));
  const FaceLayerRef* L = m.GetFaceLayerData(3, 1, false);
  ASSERT_TRUE(L);
  // The alpha 0x80 goes into the weight as 128 / 255, about 0.502, while the texel keeps its own
  // top byte 0x5A.
  EXPECT_EQ(L->Texels[5].Color, 0x5A405060u);
  EXPECT_NEAR(L->Texels[5].Weight, 128.0f / 255.0f, 1e-6);
}

TEST_F(LayerImagesTest, AnImageOfAnotherSizeChangesNothing) {
  const TexelSnapshot before = Snapshot(m);
  // 33 * 32 pixels are enough for both shapes tried, so the calls fail on the size alone and not
  // on a short buffer.
  std::vector<uint32_t> paint(33 * 32, 0xFF102030u);
  EXPECT_FALSE(LoadLayerColor(m, 1, false, paint.data(), 33, 32, nullptr));
  EXPECT_FALSE(LoadLayerColor(m, 1, false, paint.data(), 32, 33, nullptr));
  EXPECT_FALSE(LoadLayerColor(m, 1, false, nullptr, 32, 32, nullptr));
  EXPECT_TRUE(Snapshot(m) == before);
}

TEST_F(LayerImagesTest, ATexelComparesAtItsPixelAndSamplesAtItsPosition) {
  // Every corner at (0.3, 0.6): every texel sits there. On 4 x 4 it compares pixel column 0, row 1, and
  // samples at (0.3, 0.4); on 8 x 4 column 1, row 1.
  struct Case {
    int w, h;
    // Indices are row * width + column, with v counted from the bottom. On 4 x 4, 0.3 * 4 - 0.5 =
    // 0.7 gives column 0 and 0.4 * 4 - 0.5 = 1.1 gives row 1, index 4. On 8 x 4, 0.3 * 8 - 0.5 =
    // 1.9 gives column 1, index 8 + 1 = 9.
    int pixel, elsewhere;
  } cases[] = {{4, 4, 4, 8}, {8, 4, 9, 8}};
  for (const Case& c : cases) {
    auto make = [&](PolyMesh& p) {
      MakePaintedSheet(p, 2, 2, 32, 64);
      // The texture size and corners change only after the grids are built, so both cases keep the
      // grids of the 32 x 32 sheet.
      p.RenderTexW = c.w;
      p.RenderTexH = c.h;
      for (int32_t k = 0; k < p.Corners.GetAmount(); ++k) {
        p.Corners[k].U = 0.3f;
        p.Corners[k].V = 0.6f;
      }
    };
    std::vector<uint32_t> fresh(size_t(c.w * c.h));
    // No two pixels are alike in alpha or colour, so a sample taken at the wrong place shows up in
    // the result.
    for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = uint32_t(0x10 + i * 9) << 24 | uint32_t(i * 13);
    {
      // Only the compared pixel differs: every texel takes the sample.
      PolyMesh p;
      make(p);
      std::vector<uint32_t> old = fresh;
      // Only the old picture is altered: the comparison sees a difference while the pixels to be
      // sampled stay the same.
      old[size_t(c.pixel)] ^= 0xFF;
      ASSERT_TRUE(LoadLayerColor(p, 1, false, fresh.data(), c.w, c.h, old.data()));
      TexImage view;
      view.Pixels = fresh.data();
      view.Width = c.w;
      view.Height = c.h;
      const Vector4D sample = view.SampleBilinear(0.3f, 0.4f);
      // The view only borrowed the vector's memory, so it must let go of the pointer before it
      // leaves scope.
      view.Pixels = nullptr;
      const FaceLayerRef* L = p.GetFaceLayerData(2, 1, false);
      ASSERT_TRUE(L) << c.w;
      EXPECT_FLOAT_EQ(L->Texels[0].Weight, sample.w / 255.0f) << c.w;
      // The sample is in 0..255 units with x as the lowest colour byte, and that byte is stored
      // rounded to the nearest integer.
      EXPECT_EQ(L->Texels[0].Color & 0xFF, uint32_t(std::lround(sample.x))) << c.w;
    }
    {
      // Another pixel differing changes nothing.
      PolyMesh p;
      make(p);
      const TexelSnapshot before = Snapshot(p);
      std::vector<uint32_t> old = fresh;
      old[size_t(c.elsewhere)] ^= 0xFF;
      ASSERT_TRUE(LoadLayerColor(p, 1, false, fresh.data(), c.w, c.h, old.data()));
      EXPECT_TRUE(Snapshot(p) == before) << c.w;
    }
  }
}

TEST_F(LayerImagesTest, CoordinatesOutsideTheTextureWrapAround) {
  Image plain = Export();
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c) {
    // Whole-number shifts leave the fractional part of the coordinates alone, so the export must
    // match pixel for pixel.
    m.Corners[c].U += 1.0f;
    m.Corners[c].V -= 2.0f;
  }
  Image shifted = Export();
  EXPECT_EQ(std::vector<uint32_t>(plain.get(), plain.get() + Pixels()),
            std::vector<uint32_t>(shifted.get(), shifted.get() + Pixels()));
}

TEST(LayerImageOverlapTest, OverlappingFacesGoToTheMorePaintedOneAndTiesToTheLater) {
  // Two separate quads over the same texture square, each in a colour of its own.
  PolyMesh m;
  model_test::Build(m,
                    model_test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}},
                                         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{{0, 1, 2, 3}, {0, 1, 2, 3}}, {{4, 5, 6, 7}, {0, 1, 2, 3}}}),
                    "pair");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  m.RenderTexW = m.RenderTexH = 16;
  m.BuildTexelGrids(32, false);
  ASSERT_EQ(m.FaceRecords.GetAmount(), 2);
  for (int32_t f = 0; f < 2; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* L = m.GetFaceLayerData(f, 1, true);
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      // The low byte names the face, 0x10 or 0x11, so any pixel of the picture tells which face
      // won it.
      L->Texels[i].Color = 0x10 + uint32_t(f);
      L->Texels[i].Weight = 1;
    }
  }
  struct Case {
    // Face 0 wins only where its value is the larger ordinary one, as in {1, 0}. The rows with NAN
    // and 1e31 expect face 1, although 1e31 is above 1e30.
    float priority[2];
    uint32_t winner;
  } cases[] = {{{0, 0}, 1}, {{1, 0}, 0}, {{0, 1}, 1}, {{2, 2}, 1}, {{NAN, -1}, 1}, {{1e31f, 1e30f}, 1}};
  for (const Case& c : cases) {
    m.SetExportCoef(0, c.priority[0]);
    m.SetExportCoef(1, c.priority[1]);
    Image image(RenderLayerColor(m, 1, false));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(image[size_t(i)] & 0xFF, 0x10 + c.winner) << c.priority[0] << " " << i;
  }
}

TEST_F(LayerImagesTest, AOnePixelEditLandsOnItsTexelsOnly) {
  Image sent = Export();
  const TexelSnapshot before = Snapshot(m);
  std::vector<uint32_t> edited(sent.get(), sent.get() + Pixels());
  // Face 0 (texture 0..0.5 square, 4 x 4 texels) has texel (1, 1) at s = t = 0.1875: pixel column 5, row 25.
  ASSERT_EQ(m.FaceRecords[0].GridW, 4);
  // Texel 1 of 4 in half the texture lies at 1.5 / 4 * 0.5 = 0.1875. The column is 0.1875 * 32 -
  // 0.5 = 5.5, cut to 5; the row, counted from the top, is 0.8125 * 32 - 0.5 = 25.5, cut to 25.
  const size_t k = 25 * 32 + 5;
  edited[k] = 0xFF00FF00u;
  ASSERT_TRUE(LoadLayerColor(m, 1, false, edited.data(), 32, 32, sent.get()));
  const TexelSnapshot after = Snapshot(m);
  ASSERT_EQ(after.records.size(), before.records.size());
  // Bytes are compared in steps of 20, one texel record each. The step has to match
  // sizeof(LayerTexel), which Snapshot copies, or a single edit could be counted in the wrong
  // records.
  int changed = 0;
  for (size_t r = 0; r < after.records.size(); ++r)
    for (size_t b = 0; b < after.records[r].bytes.size(); b += 20)
      changed += std::memcmp(&after.records[r].bytes[b], &before.records[r].bytes[b], 20) != 0;
  EXPECT_GE(changed, 1);
  EXPECT_LE(changed, 2);
}

TEST(ThreeCorneredFaceTest, IsDrawnAndReadBack) {
  PolyMesh m;
  model_test::Build(m,
                    model_test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                         {{{0, 1, 2}, {0, 1, 2}}}),
                    "triangle");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  m.RenderTexW = m.RenderTexH = 16;
  m.BuildTexelGrids(32, false);
  ASSERT_EQ(m.FaceRecords.GetAmount(), 1);
  // A face with three corners still takes four entries, so code that walks the corners must not
  // take the entry count for the corner count.
  ASSERT_EQ(m.CountFaceEntries(0), 4);
  // A grid as a document may bring it: 4 x 4 samples, open on every side.
  FaceRecord& r = m.FaceRecords[0];
  r.GridW = r.GridH = 4;
  // The array length must equal GridW * GridH, since samples and texels are indexed up to that
  // product. The grid has to be in place before the load, which creates the layer record for it.
  r.Samples = new SurfaceSample[16];
  r.NbrU0 = r.NbrU1 = r.NbrV0 = r.NbrV1 = -1;
  std::vector<uint32_t> paint(256, 0xFF336699u);
  ASSERT_TRUE(LoadLayerColor(m, 1, false, paint.data(), 16, 16, nullptr));
  const FaceLayerRef* L = m.GetFaceLayerData(0, 1, false);
  ASSERT_TRUE(L);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(L->Texels[i].Color & 0xFFFFFF, 0x336699u) << i;
  Image image(RenderLayerColor(m, 1, false));
  int painted = 0;
  for (int i = 0; i < 256; ++i) painted += image[size_t(i)] == 0xFF336699u;
  // The triangle covers half the texture, and its ring of half a cell a little more.
  EXPECT_GT(painted, 80);
  EXPECT_LT(painted, 200);
}

// ---- camera views ----

class CameraImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without relief the sheet stays flat, so all its points share one depth and no texel hides
    // another.
    MakePaintedSheet(m, 1, 1, 32, 400, false);
    // Orthographic: the sheet's 0..1 square onto the whole 64 x 64 picture, depth z + 0.5.
    map.viewProj = Matrix4D(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0.5f, 1);
    // The view has to be set before this call, which receives it through the map and fills in the
    // cells, the face starts and the depth.
    BuildTexelMap(m, map, 64, 64);
  }
  void TearDown() override {
    map.Free();
    // The depth array is released here on its own, after map.Free().
    delete[] map.depth;
  }
  // Describes the fixture's view for LoadLayerDepth. The pictures and the depth are borrowed, so
  // they must stay alive until the load returns; a null old picture means there is nothing to
  // compare with.
  LayerDepthSource Source(const uint32_t* fresh, const uint32_t* old) {
    LayerDepthSource s;
    s.layerId = 1;
    s.width = s.height = s.imageWidth = s.imageHeight = 64;
    s.viewProj = map.viewProj;
    s.depth = map.depth;
    s.newImage = fresh;
    s.oldImage = old;
    return s;
  }
  PolyMesh m;
  TexelMap map;
};

TEST_F(CameraImagesTest, GridsAboveTwoHundredFiftySixCellsKeepTheirCellsApart) {
  const FaceRecord& r = m.FaceRecords[0];
  ASSERT_GT(r.GridW * r.GridH, 300);
  int32_t face = -1, index = -1;
  // A code is the face's start plus the cell index. 300 and 44 differ by 256, so an index cut to
  // eight bits would make them the same cell.
  ASSERT_TRUE(map.Decode(map.faceStart[0] + 300, face, index));
  EXPECT_EQ(index, 300);
  ASSERT_TRUE(map.Decode(map.faceStart[0] + 44, face, index));
  EXPECT_EQ(index, 44);
  // Every pixel shows a grid point whose sample lies within a cell of the pixel.
  int shown = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Here y counts upwards with the sheet, while the cells are stored top row first: y = 0 is
      // read from row 63.
      const int32_t code = map.cells[(63 - y) * 64 + x];
      if (code == -1) continue;
      ASSERT_TRUE(map.Decode(code, face, index));
      const FaceRecord& g = m.FaceRecords[face];
      const Vector3D p = g.Samples[index].Pos;
      // The allowed distance is one grid cell in pixels plus one pixel: a grid 20 cells wide gives
      // 64 / 20 + 1 = 4.2.
      EXPECT_NEAR(p.x * 64, x + 0.5, 64.0 / g.GridW + 1) << x << "," << y;
      EXPECT_NEAR(p.y * 64, y + 0.5, 64.0 / g.GridH + 1) << x << "," << y;
      ++shown;
    }
  EXPECT_GT(shown, 64 * 64 * 8 / 10);
  EXPECT_FALSE(map.Decode(-1, face, index));
  // The sheet has a single face, so faceStart[1] is the first code past its last cell and must be
  // refused.
  EXPECT_FALSE(map.Decode(map.faceStart[1], face, index));
}

TEST_F(CameraImagesTest, TheLayerPictureReadBackUnchangedChangesNothing) {
  const TexelSnapshot before = Snapshot(m);
  Image picture(GetLayerImage(m, map, 1));
  ASSERT_TRUE(picture);
  ASSERT_TRUE(LoadLayerDepth(m, Source(picture.get(), picture.get())));
  EXPECT_TRUE(Snapshot(m) == before);
  // A picture of another size than the view's changes nothing.
  LayerDepthSource wrong = Source(picture.get(), nullptr);
  wrong.imageWidth = 63;
  EXPECT_FALSE(LoadLayerDepth(m, wrong));
  EXPECT_TRUE(Snapshot(m) == before);
}

TEST_F(CameraImagesTest, HiddenAndOffPictureTexelsKeepTheirValues) {
  Image picture(GetLayerImage(m, map, 1));
  std::vector<uint32_t> painted(64 * 64, 0xFF0000FFu);
  // Everything behind a nearer surface: nothing is taken.
  const TexelSnapshot before = Snapshot(m);
  // Smaller depth is nearer, so lowering the stored values puts every texel behind the surface
  // that the view recorded.
  for (int i = 0; i < 64 * 64; ++i) map.depth[i] -= 0.001f;
  ASSERT_TRUE(LoadLayerDepth(m, Source(painted.data(), picture.get())));
  EXPECT_TRUE(Snapshot(m) == before);
  for (int i = 0; i < 64 * 64; ++i) map.depth[i] += 0.001f;
  // The view moved half a picture to the right: texels of the left half fall outside and stay.
  LayerDepthSource s = Source(painted.data(), nullptr);
  // The picture position becomes x + 0.5: a sample at x = 0.25 lands at 0.75 and takes the paint,
  // one at x = 0.75 lands at 1.25, outside, and keeps its value.
  s.viewProj.m[3][0] += 1.0f;
  ASSERT_TRUE(LoadLayerDepth(m, s));
  const FaceRecord& r = m.FaceRecords[0];
  const FaceLayerRef* L = m.GetFaceLayerData(0, 1, false);
  int kept = 0, taken = 0;
  for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
    const bool right = r.Samples[i].Pos.x < 0.5f;  // moved into the right half of the picture
    if (right) {
      taken += (L->Texels[i].Color & 0xFFFFFF) == 0x0000FFu;
    } else {
      // The second snapshot record is read as layer 1 of the only face, with texel i starting at
      // byte i * 20.
      kept += std::memcmp(&L->Texels[i], &before.records[1].bytes[size_t(i) * 20], 20) == 0;
    }
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(kept, 0);
}

TEST(ShadeLambertTest, GivesTheGreyOfTheAngle) {
  struct Case {
    Vector3D a, b;
    float g;
  } cases[] = {{{0, 0, 1}, {0, 0, 1}, 178}, {{1, 0, 0}, {0, 1, 0}, 0}, {{0, 0, 1}, {0, 0, -1}, 178},
               {{0, 0, 3}, {0, 0, 3}, 255}};
  for (const Case& c : cases) {
    const Vector4D v = ShadeLambert(c.a, c.b);
    EXPECT_EQ(v.x, c.g);
    EXPECT_EQ(v.y, c.g);
    EXPECT_EQ(v.z, c.g);
    EXPECT_EQ(v.w, 255);
  }
}

TEST_F(CameraImagesTest, TheLightmapShadesEveryShownPixel) {
  Image light(GetLightmapImage(m, map));
  ASSERT_TRUE(light);
  // Sheet normals (0, 0, 1) against the map's view direction (its third column: 0, 0, 1).
  int shaded = 0;
  // Parallel unit vectors give grey 178, which is 0xB2 in each colour channel, under an opaque
  // alpha.
  for (int i = 0; i < 64 * 64; ++i)
    if (map.cells[i] != -1) shaded += light[size_t(i)] == 0xFFB2B2B2u;
  EXPECT_GT(shaded, 64 * 64 * 8 / 10);
}

}  // namespace

namespace {

TEST(CameraViewPicturesTest, LayerAndLightingAreDrawnNearestFirst) {
  // Without a render system the view is the identity: the 0..1 sheet fills the picture's upper right quarter.
  PolyMesh m;
  MakePaintedSheet(m, 1, 1, 32, 64, false);
  FaceLayerRef* L = m.GetFaceLayerData(0, 1, false);
  for (int32_t i = 0; i < m.FaceRecords[0].GridW * m.FaceRecords[0].GridH; ++i) {
    L->Texels[i].Color = 0x5A336699u;
    L->Texels[i].Weight = 1.0f;
  }
  std::vector<float> depth(64 * 64, 10000000.0f);
  Image layer(RenderLayerView(m, 1, 64, 64, depth.data()));
  // The first call wrote the sheet's depth into its buffer, so the second picture starts from a
  // far buffer of its own.
  std::vector<float> depth2(64 * 64, 10000000.0f);
  Image light(RenderLightingView(m, 64, 64, depth2.data()));
  ASSERT_TRUE(layer && light);
  // Picture row 0 is the top: the sheet's quarter is rows 0..31, columns 32..63.
  EXPECT_EQ(layer[size_t(10 * 64 + 50)], 0xFF336699u);
  EXPECT_EQ(light[size_t(10 * 64 + 50)], 0xFFB2B2B2u);
  // Row 50, column 10 is in the lower left quarter, which the sheet does not reach, so the pixel
  // stays zero.
  EXPECT_EQ(layer[size_t(50 * 64 + 10)], 0u);
  EXPECT_EQ(light[size_t(50 * 64 + 10)], 0u);
  EXPECT_LT(depth[size_t(10 * 64 + 50)], 1.0f);
  // A nearer surface already in the depth image keeps its place.
  std::vector<float> nearer(64 * 64, -5.0f);
  Image hidden(RenderLayerView(m, 1, 64, 64, nearer.data()));
  EXPECT_EQ(hidden[size_t(10 * 64 + 50)], 0u);
}

}  // namespace
