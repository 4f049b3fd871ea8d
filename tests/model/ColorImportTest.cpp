// Colour texture import into the current layer.
#include <gtest/gtest.h>

#include <cstring>

#include "app_services/TexImage.h"
#include "model/LayerDisplacements.h"
#include "model/SurfaceFixtures.h"

using namespace model_test;

namespace {

// Checks what importing a colour image does to the texels of the current layer, and what the
// refresh after it marks and recomposes. The fixture builds a painted sheet before each test. A
// test then sets CurrentLayerID, fills the image, runs ImportColorImage and reads the texels back
// through GetFaceLayerData, whose last argument says whether missing layer data is created.
// Expected results therefore depend on which faces were given data beforehand. The last test
// drives RefreshFacesWithFlags directly on models of two sizes.
void SetImage(TexImage& image, int32_t w, int32_t h, std::initializer_list<uint32_t> pixels) {
  image.Free();
  image.Width = w;
  image.Height = h;
  image.Pixels = new uint32_t[size_t(w * h)];
  std::copy(pixels.begin(), pixels.end(), image.Pixels);
}

class ColorImportFixture : public ::testing::Test {
 protected:
  void SetUp() override { BuildPaintedSheet(m, 2, 2, 800); }
  // The number of texels in a face's grid. A layer's texel array for that face is indexed from 0
  // to one less than this.
  int32_t Samples(int32_t f) { return m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; }
  // Every corner entry of face f gets its own corner at (u, v).
  void PinFaceUv(int32_t f, float u, float v) {
    ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      // Works on a copy and adds it as a new corner, so a corner shared with a neighbouring face
      // keeps its own UV there. With the same UV at every corner, the whole face samples one image
      // point however the UVs are interpolated.
      CornerRecord c = m.Corners[el.value];
      c.U = u;
      c.V = v;
      el.value = m.AddCorner(c);
      return true;
    });
  }
  PolyMesh m;
  TexImage image;
};

TEST_F(ColorImportFixture, TransparentImageRemovesUnreliefedTexelsOfALayerButNotOfTheBase) {
  SetImage(image, 2, 2, {0, 0, 0, 0});
  // Every face starts with data in layer 1, so a null result after the import means that the
  // import removed it.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) m.GetFaceLayerData(f, 1, true);
  // Face 2 alone gets a displacement, in one sample. That is enough to keep its whole texel array,
  // though the image makes the weights 0.
  SetDisplacementAt(m.FaceRecords[2], *m.GetFaceLayerData(2, 1, false), 5, Vector3D(0, 0, 0.1f));

  m.CurrentLayerID = 1;
  m.ImportColorImage(image, false);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceLayerRef* ref = m.GetFaceLayerData(f, 1, false);
    if (f == 2) {
      ASSERT_NE(ref, nullptr) << "a face with relief keeps its texels";
      EXPECT_EQ(ref->Texels[0].Weight, 0.0f);
    } else {
      EXPECT_EQ(ref, nullptr) << "face " << f;
    }
  }

  m.CurrentLayerID = 0;
  m.ImportColorImage(image, false);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) EXPECT_NE(m.GetFaceLayerData(f, 0, false), nullptr);
}

TEST_F(ColorImportFixture, ColourAndWeightComeFromTheImageAndTheSpecularByteStays) {
  // Alpha 0x80 is 128, so the weight becomes 128 / 255, about 0.502, and the low three bytes
  // 112233 become the colour.
  SetImage(image, 1, 1, {0x80112233});
  m.CurrentLayerID = 1;
  FaceLayerRef* ref = m.GetFaceLayerData(0, 1, true);
  // The top byte 0x7F must survive, while the low bits differ per texel so that one left unwritten
  // shows up.
  for (int32_t j = 0; j < Samples(0); ++j) ref->Texels[j].Color = 0x7F000000 | uint32_t(j);
  m.ImportColorImage(image, false);
  ref = m.GetFaceLayerData(0, 1, false);
  for (int32_t j = 0; j < Samples(0); ++j) {
    EXPECT_EQ(ref->Texels[j].Color, 0x7F112233u);
    EXPECT_FLOAT_EQ(ref->Texels[j].Weight, 128.0f / 255);
  }
  EXPECT_NE(m.DirtyFaces.Find(UniKey1(0)), nullptr);
}

TEST_F(ColorImportFixture, VIsFlippedAndCoordinatesWrap) {
  // Row 0 red, row 1 blue; texel centres at v' = 0.25 and 0.75 (v' = 1 - v).
  SetImage(image, 1, 2, {0xFFFF0000, 0xFF0000FF});
  // Traced: v = 0.25 gives v' = 0.75, row 1, blue. v = 1.25 gives -0.25, which wraps to 0.75, blue
  // again. v = -0.25 gives 1.25, which wraps to 0.25, row 0, red, and u = 3.5 wraps to 0.5.
  const struct {
    float u, v;
    uint32_t colour;
  } probes[] = {{0.5f, 0.25f, 0x0000FF}, {0.5f, 0.75f, 0xFF0000}, {0.5f, 1.25f, 0x0000FF}, {3.5f, -0.25f, 0xFF0000}};
  for (int32_t k = 0; k < 4; ++k) PinFaceUv(k, probes[k].u, probes[k].v);
  m.CurrentLayerID = 1;
  m.ImportColorImage(image, false);
  for (int32_t k = 0; k < 4; ++k) {
    FaceLayerRef* ref = m.GetFaceLayerData(k, 1, false);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Texels[0].Color & 0xFFFFFF, probes[k].colour) << "face " << k;
    EXPECT_EQ(ref->Texels[Samples(k) - 1].Color & 0xFFFFFF, probes[k].colour) << "face " << k;
  }
}

TEST_F(ColorImportFixture, ImportedMappingOfAnUnusedMaterialChangesNothing) {
  SetImage(image, 1, 1, {0xFF112233});
  m.CurrentLayerID = 1;
  FaceLayerRef* ref = m.GetFaceLayerData(1, 1, true);
  ref->Texels[0].Color = 0x01020304;
  // Cleared so that the mark found on face 1 at the end can only come from the import.
  m.DirtyFaces.Clear();
  m.CurrentMaterial = -2;
  m.ImportColorImage(image, true);
  EXPECT_EQ(m.GetFaceLayerData(1, 1, false)->Texels[0].Color, 0x01020304u);
  EXPECT_EQ(m.GetFaceLayerData(0, 1, false), nullptr) << "no face gained texels";
  EXPECT_NE(m.DirtyFaces.Find(UniKey1(1)), nullptr) << "the final refresh still runs";
}

}  // namespace

namespace {

TEST(RefreshFacesWithFlags, MarksAndRecomposesEveryFaceHoldingTheLayer) {
  for (int side : {2, 10}) {  // few faces walk their chains, many take one walk of the table
    SCOPED_TRACE(side);
    PolyMesh m;
    BuildPaintedSheet(m, side, side, 40 * side * side);
    const int32_t L = m.NewLayer(false);
    std::vector<int32_t> holding;
    // Every third face holds the layer: of 100 faces that is 34, numbered 0, 3 and so on up to 99.
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); f += 3) {
      FaceLayerRef* ref = m.GetFaceLayerData(f, L, true);
      for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j) {
        ref->Texels[j].Color = 0x00FF0000;
        ref->Texels[j].Weight = 1;
      }
      holding.push_back(f);
    }
    // The cells are built before the refresh so that there are boxes to invalidate, and the dirty
    // set is emptied so that only the refresh's own marks are counted.
    m.RebuildCells();
    m.DirtyFaces.Clear();
    m.RefreshFacesWithFlags(L);
    int32_t dirty = 0;
    UniHash<UniKey1, int32_t, 47993>::Cursor c;
    m.DirtyFaces.FindAll(c);
    while (m.DirtyFaces.Next(c)) ++dirty;
    EXPECT_EQ(dirty, int32_t(holding.size()));
    for (int32_t f : holding) {
      EXPECT_EQ(m.FaceRecords[f].Samples[0].Color & 0xFFFFFF, 0xFF0000u) << "face " << f;
      // From the face to its cell: the entry gives a corner, the corner its vertex, and
      // VertexCells the key of the cell box holding that vertex.
      const int32_t v = m.Corners[m.FaceEntry(f, 1)].PosIndex;
      const CellKeyT* key = m.VertexCells.Find(UniKey1(uint32_t(v)));
      ASSERT_NE(key, nullptr);
      EXPECT_FALSE(m.CellBoxes.Find(*key)->Valid) << "the corner's cell is invalidated";
    }
  }
}

}  // namespace
