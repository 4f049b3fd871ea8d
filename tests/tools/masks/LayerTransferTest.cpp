// Layer transfer between the paired halves: content lands on the mirrored place of the partner, the
// displacement re-expressed along the receiving normal; swapping twice gives the texels back (displacements
// reduced to their normal parts); hidden faces stay as they were; a pair of exchanged grids is copied texel
// by texel when the sizes fit and resampled when they do not; the base layer keeps every face's positions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/LayerDisplacements.h"
#include "model/SurfaceFixtures.h"
#include "tools/masks/SymmFixtures.h"
#include "tools/masks/TopoSymmTool.h"
#include "tool_framework/TopoSymmetry.h"

using namespace symm_test;

namespace {

class LayerTransferTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetSymmetryModelData();
    PickedPairList.NValues = 0;
    PolyMesh& m = GetPolyMesh();
    m.ClearBackups();
    m.Clear(true);
  }
  // The symmetric model, matched, with layer 1 current.
  void BuildMatched(int n) {
    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    // Corner loops started at random corners, so the pairs take all four rotation codes.
    BuildSymmetricModel(m, MeshOptions{.N = n, .Samples = 6000, .RotateFaces = 17});
    PickedPairList.NValues = 0;
    PickedPairList.Add(PickedPair{PolygonAt(m, 0.5f, 0.5f), PolygonAt(m, -0.5f, 0.5f)});
    ResetSymmetryModelData();
    MatchSymmetricHalves(m);
    ASSERT_GT(RedFaceList.GetAmount(), 0);
    m.CurrentLayerID = m.NewLayer(true);
  }
  static LayerTexel* Texels(int32_t f) { return GetPolyMesh().GetFaceCurrentLayerData(f, true)->Texels; }
  static Vector3D& Displacement(int32_t f, int32_t i) {
    PolyMesh& m = GetPolyMesh();
    return DisplacementToWrite(m.FaceRecords[f], *m.GetFaceCurrentLayerData(f, true), i);
  }
  static int32_t Count(int32_t f) { return GetPolyMesh().FaceRecords[f].GridW * GetPolyMesh().FaceRecords[f].GridH; }
};

TEST_F(LayerTransferTest, ReprojectionKeepsTheNormalPartOnly) {
  struct Case {
    Vector3D d, source, target, want;
  };
  const Case cases[] = {{{0, 0, 2}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}},
                        {{3, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}},  // tangential: dropped
                        {{1, 1, -2}, {0, 0, 1}, {0, 0, -1}, {0, 0, 2}},
                        {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}}};
  for (const Case& c : cases) {
    LayerTexel t;
    t.Displacement = c.d;
    t.Color = 0x12345678;
    ReprojectDisplacement(t, c.source, c.target);
    EXPECT_FLOAT_EQ(t.Displacement.x, c.want.x);
    EXPECT_FLOAT_EQ(t.Displacement.y, c.want.y);
    EXPECT_FLOAT_EQ(t.Displacement.z, c.want.z);
    EXPECT_EQ(t.Color, 0x12345678u);
  }
}

TEST_F(LayerTransferTest, CopyLandsOnTheMirroredPlaceAlongTheReceivingNormal) {
  BuildMatched(4);
  PolyMesh& m = GetPolyMesh();
  const int32_t F = m.FaceRecords.GetAmount();
  // Every red texel names itself in its colour and carries a relief of 0.25 along its normal plus a
  // tangential part; the blue half starts with other content.
  std::vector<std::vector<Vector3D>> where(static_cast<size_t>(F));
  for (int32_t f = 0; f < F; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    for (int32_t i = 0; i < Count(f); ++i) where[size_t(f)].push_back(r.Samples[i].Pos);
  }
  for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) {
    const int32_t f = RedFaceList[k];
    const FaceRecord& r = m.FaceRecords[f];
    for (int32_t i = 0; i < Count(f); ++i) {
      LayerTexel& t = Texels(f)[i];
      t.Color = uint32_t(f * 1024 + i);
      t.Weight = 1;
      const Vector3D& n = BaseNormalAt(r, i);
      Vector3D tangent(n.z, 0, -n.x);
      Displacement(f, i) = n * 0.25f + tangent * 0.5f;
    }
    for (int32_t i = 0; i < Count(BlueFaceList[k]); ++i) Texels(BlueFaceList[k])[i].Color = 0xABCDEF;
  }
  int codes[4] = {0, 0, 0, 0};
  for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) ++codes[FindSymmetryPartner(RedFaceList[k])->Rotation];
  for (int c : codes) EXPECT_GT(c, 0);
  TopoSymmTool::TransferLayer(false, true);
  int checked = 0;
  for (int32_t k = 0; k < BlueFaceList.GetAmount(); ++k) {
    const int32_t b = BlueFaceList[k];
    const FaceRecord& r = m.FaceRecords[b];
    for (int32_t i = 0; i < Count(b); ++i) {
      const LayerTexel& t = Texels(b)[i];
      const int32_t f = int32_t(t.Color / 1024), j = int32_t(t.Color % 1024);
      ASSERT_EQ(f, RedFaceList[k]) << "blue face " << b << " texel " << i;
      Vector3D mirrored = where[size_t(f)][size_t(j)];
      mirrored.x = -mirrored.x;
      EXPECT_LT(mirrored.distance(where[size_t(b)][size_t(i)]), 1e-3f) << "blue face " << b << " texel " << i;
      const Vector3D want = BaseNormalAt(r, i) * 0.25f;
      EXPECT_LT(Displacement(b, i).distance(want), 1e-4f);
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  // The red half is as it was.
  EXPECT_EQ(Texels(RedFaceList[0])[0].Color, uint32_t(RedFaceList[0] * 1024));
}

TEST_F(LayerTransferTest, SwappingTwiceGivesTheTexelsBackWithNormalDisplacements) {
  BuildMatched(3);
  PolyMesh& m = GetPolyMesh();
  const int32_t F = m.FaceRecords.GetAmount();
  std::vector<std::vector<LayerTexel>> before(static_cast<size_t>(F));
  std::vector<std::vector<Vector3D>> displacementsBefore(static_cast<size_t>(F));
  unsigned seed = 1;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 16) & 0x7FFF) / 32767.0f - 0.5f;
  };
  for (int32_t f = 0; f < F; ++f)
    for (int32_t i = 0; i < Count(f); ++i) {
      LayerTexel& t = Texels(f)[i];
      t.Color = uint32_t(f * 7919 + i * 31);
      t.Weight = 0.5f + next();
      Displacement(f, i) = Vector3D(next(), next(), next());
      before[size_t(f)].push_back(t);
      displacementsBefore[size_t(f)].push_back(Displacement(f, i));
    }
  TopoSymmTool::TransferLayer(false, false);
  // Once: the halves exchanged.
  const int32_t a = RedFaceList[0], b = BlueFaceList[0];
  EXPECT_NE(Texels(a)[0].Color, before[size_t(a)][0].Color);
  TopoSymmTool::TransferLayer(false, false);
  for (int32_t f = 0; f < F; ++f)
    for (int32_t i = 0; i < Count(f); ++i) {
      const LayerTexel& t = Texels(f)[i];
      const LayerTexel& o = before[size_t(f)][size_t(i)];
      EXPECT_EQ(t.Color, o.Color);
      EXPECT_EQ(t.Weight, o.Weight);
      const Vector3D& n = BaseNormalAt(m.FaceRecords[f], i);
      EXPECT_LT(Displacement(f, i).distance(n * n.dot(displacementsBefore[size_t(f)][size_t(i)])), 1e-4f)
          << "face " << f << " texel " << i;
    }
  (void)b;
}

TEST_F(LayerTransferTest, HiddenFacesAreLeftAsTheyWere) {
  BuildMatched(3);
  PolyMesh& m = GetPolyMesh();
  const int32_t hiddenRed = RedFaceList[2], hiddenBlue = BlueFaceList[5];
  const int32_t partnerOfRed = BlueFaceList[2], partnerOfBlue = RedFaceList[5];
  for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) {
    for (int32_t i = 0; i < Count(RedFaceList[k]); ++i) Texels(RedFaceList[k])[i].Color = 0x111111;
    for (int32_t i = 0; i < Count(BlueFaceList[k]); ++i) Texels(BlueFaceList[k])[i].Color = 0x222222;
  }
  m.FaceRecords[hiddenRed].SetVisible(false);
  m.FaceRecords[hiddenBlue].SetVisible(false);
  TopoSymmTool::TransferLayer(false, true);
  for (int32_t k = 0; k < BlueFaceList.GetAmount(); ++k) {
    const int32_t b = BlueFaceList[k];
    const uint32_t want = (b == partnerOfRed || b == hiddenBlue) ? 0x222222u : 0x111111u;
    for (int32_t i = 0; i < Count(b); ++i) ASSERT_EQ(Texels(b)[i].Color, want) << "face " << b;
  }
  EXPECT_EQ(Texels(hiddenRed)[0].Color, 0x111111u);
  EXPECT_EQ(Texels(partnerOfBlue)[0].Color, 0x111111u);
}

TEST_F(LayerTransferTest, ContentOnlyOnTheTargetHalfIsClearedByACopy) {
  BuildMatched(3);
  PolyMesh& m = GetPolyMesh();
  const int32_t a = RedFaceList[1], b = BlueFaceList[1];
  // Only b has a record of the layer.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) m.RemoveFaceLayerRecord(f, m.CurrentLayerID);
  for (int32_t i = 0; i < Count(b); ++i) {
    Texels(b)[i].Weight = 1;
    Displacement(b, i) = Vector3D(0, 0, 1);
  }
  ASSERT_EQ(m.GetFaceCurrentLayerData(a, false), nullptr);
  TopoSymmTool::TransferLayer(false, true);
  ASSERT_NE(m.GetFaceCurrentLayerData(a, false), nullptr);
  for (int32_t i = 0; i < Count(b); ++i) {
    EXPECT_EQ(Texels(b)[i].Weight, 0.0f);
    EXPECT_EQ(Displacement(b, i).norm(), 0.0f);
  }
}

TEST_F(LayerTransferTest, TheBaseLayerKeepsEveryFacesPositions) {
  BuildMatched(3);
  PolyMesh& m = GetPolyMesh();
  m.CurrentLayerID = 0;
  const int32_t a = RedFaceList[0], b = BlueFaceList[0];
  std::vector<Vector3D> positions;
  for (int32_t i = 0; i < Count(b); ++i) positions.push_back(Displacement(b, i));
  for (int32_t i = 0; i < Count(a); ++i) Texels(a)[i].Color = 0x00FF00;
  TopoSymmTool::TransferLayer(false, true);
  for (int32_t i = 0; i < Count(b); ++i) {
    EXPECT_EQ(Texels(b)[i].Color, 0x00FF00u);
    EXPECT_LT(Displacement(b, i).distance(positions[size_t(i)]), 1e-6f);
  }
}

// Gives a face a fresh w x h grid (flat, normals along z) and fresh texels in every layer record.
void SetGrid(PolyMesh& m, int32_t f, int32_t w, int32_t h) {
  FaceRecord& r = m.FaceRecords[f];
  ReleaseFaceSamples(r.Samples);
  JoinBaseNormals(r);
  r.Samples = new SurfaceSample[size_t(w * h)];
  for (int32_t i = 0; i < w * h; ++i) {
    r.Samples[i].Reset();
    r.Samples[i].Normal = Vector3D(0, 0, 1);  // and so the base normal
  }
  for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
    ReleaseLayerTexels(r.Layers[k].Texels);
    r.Layers[k].Texels = new LayerTexel[size_t(w * h)];
  }
  r.GridW = w;
  r.GridH = h;
}

TEST_F(LayerTransferTest, ExchangedGridsAreCopiedWhenTheyFitAndResampledWhenNot) {
  struct Case {
    int32_t pw, ph;
    bool resampled;
  };
  for (const Case c : {Case{8, 4, false}, Case{4, 8, true}}) {
    SCOPED_TRACE(c.pw);
    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    model_test::BuildPaintedSheet(m, 3, 1, 400);
    m.CurrentLayerID = m.NewLayer(true);
    // Face 1 (inside the sheet) and a face of another cell, paired with code 1.
    const int32_t a = 1, b = m.FaceRecords.GetAmount() - 1;
    SetGrid(m, a, 4, 8);
    SetGrid(m, b, c.pw, c.ph);
    ResetSymmetryModelData();
    SymmetryFaceMap.Add(UniKey1(uint32_t(a)), SymmetryPartner{b, 1});
    SymmetryFaceMap.Add(UniKey1(uint32_t(b)), SymmetryPartner{a, 1});
    RedFaceList.Add(a);
    BlueFaceList.Add(b);
    LayerTexel* A = Texels(a);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        A[4 * y + x].Color = uint32_t(20 * x) | uint32_t(20 * y) << 8 | 0x40u << 16;
        A[4 * y + x].Weight = 1;
      }
    TopoSymmTool::TransferLayer(false, true);
    const LayerTexel* B = Texels(b);
    if (!c.resampled) {
      // Texel (x, y) of the face is texel (y, x) of the partner.
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(B[8 * x + y].Color, A[4 * y + x].Color) << x << "," << y;
    } else {
      // The partner's texel (x, y) samples the face at the exchanged place: column (y + 0.5) / 2 - 0.5,
      // row 2 x + 0.5 of the face's grid.
      for (int32_t y = 1; y < 7; ++y)
        for (int32_t x = 0; x < 4; ++x) {
          const float X = (float(y) + 0.5f) / 2 - 0.5f, Y = 2 * float(x) + 0.5f;
          const uint32_t col = B[4 * y + x].Color;
          EXPECT_NEAR(float(col & 0xFF), 20 * X, 1.01f) << x << "," << y;
          EXPECT_NEAR(float((col >> 8) & 0xFF), 20 * Y, 1.01f) << x << "," << y;
        }
    }
    m.ClearBackups();
  }
}

}  // namespace
