// Resampling the painted model: render size, sample budget, grid sizes and what the texels become.
#include <gtest/gtest.h>

#include "model/LayerDisplacements.h"
#include "model/ModelOps.h"
#include "model/SurfaceBackups.h"
#include "model/SurfaceFixtures.h"

using namespace model_test;

namespace {

// Checks how Resize changes a painted sheet when the sample budget or the render size changes. A
// changed budget rebuilds the texel grids, resamples the layers and drops the undo history, while
// a changed render size alone rescales the materials and marks faces dirty. Each fixture test
// notes the grids or totals it needs, calls Resize once and compares. The helpers read grid sizes
// and dirty marks straight from the mesh, and a scoped host counts how often the undo history was
// cleared. Layer references are fetched again after resampling, because the texels behind them are
// replaced.
struct Grid {
  int32_t w, h;
};

// Copies the sizes, so a list taken before Resize still shows the old grids afterwards.
std::vector<Grid> Grids(PolyMesh& m) {
  std::vector<Grid> g;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) g.push_back({m.FaceRecords[f].GridW, m.FaceRecords[f].GridH});
  return g;
}

// Adds up the grids independently of TotalSamples, so the two can be checked against each other.
int32_t SumGrids(PolyMesh& m) {
  int32_t n = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) n += m.FaceRecords[f].GridW * m.FaceRecords[f].GridH;
  return n;
}

int32_t DirtyCount(PolyMesh& m) {
  int32_t n = 0;
  UniHash<UniKey1, int32_t, 47993>::Cursor c;
  m.DirtyFaces.FindAll(c);
  while (m.DirtyFaces.Next(c)) ++n;
  return n;
}

class ResampleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildPaintedSheet(m, 2, 2, 800);
    // Building the sheet may leave marks of its own; clearing them makes DirtyCount show only what
    // Resize marked.
    m.DirtyFaces.Clear();
  }
  PolyMesh m;
  ScopedSurfaceHost scoped;
};

TEST_F(ResampleFixture, SameBudgetAndSizeDoNothing) {
  const auto before = Grids(m);
  // Passing the current values back must be a complete no-op: no dirty faces, no cleared history,
  // the same grids.
  m.Resize(m.TotalSamples, m.RenderTexW, m.RenderTexH);
  EXPECT_EQ(DirtyCount(m), 0);
  EXPECT_EQ(scoped.host.undoClears, 0);
  EXPECT_EQ(Grids(m)[0].w, before[0].w);
}

TEST_F(ResampleFixture, NewRenderSizeOnlyScalesMaterialsAndMarksFaces) {
  m.Materials.Values[0]->rtSizeX = 512;
  m.Materials.Values[0]->rtSizeY = 300;
  const auto before = Grids(m);
  const int32_t total = m.TotalSamples;
  FaceLayerRef* ref = m.GetFaceLayerData(0, 1, true);
  ref->Texels[0].Color = 0x01020304;
  // The sheet starts with a 1024 x 1024 render size, so material sizes scale by 2 across and by
  // 1/2 down: 512 becomes 1024 and 300 becomes 150. The budget is unchanged, so grids and painted
  // texels have to stay.
  m.Resize(total, 2048, 512);
  EXPECT_EQ(m.RenderTexW, 2048);
  EXPECT_EQ(m.RenderTexH, 512);
  EXPECT_EQ(m.Materials.Values[0]->rtSizeX, 1024);
  EXPECT_EQ(m.Materials.Values[0]->rtSizeY, 150);
  EXPECT_EQ(DirtyCount(m), m.FaceRecords.GetAmount());
  EXPECT_EQ(m.TotalSamples, total);
  EXPECT_EQ(scoped.host.undoClears, 0) << "no resampling, so the history stays";
  EXPECT_EQ(Grids(m)[3].h, before[3].h);
  EXPECT_EQ(m.GetFaceLayerData(0, 1, false)->Texels[0].Color, 0x01020304u);
}

TEST_F(ResampleFixture, OldRenderHeightZeroIsNotDividedBy) {
  // A previous height of 0 gives no ratio to scale by, so the material height stays at 300 while
  // the width still doubles.
  m.RenderTexH = 0;
  m.Materials.Values[0]->rtSizeX = 512;
  m.Materials.Values[0]->rtSizeY = 300;
  m.Resize(m.TotalSamples, 2048, 2048);
  EXPECT_EQ(m.Materials.Values[0]->rtSizeX, 1024);
  EXPECT_EQ(m.Materials.Values[0]->rtSizeY, 300);
}

TEST_F(ResampleFixture, NewBudgetResamplesEveryGridAndEmptiesTheHistory) {
  // Makes a backup for face 0, so that the later check for a dropped backup has something to drop.
  m.TouchFaceLayer(0);
  const int32_t old = m.TotalSamples;
  m.Resize(old * 4, m.RenderTexW, m.RenderTexH);
  EXPECT_EQ(m.TotalSamples, SumGrids(m));
  // Grids have whole numbers of rows and columns, so the total only comes near the requested
  // budget; TotalSamples reports the real sum.
  EXPECT_NEAR(double(m.TotalSamples) / (old * 4), 1.0, 0.2);
  EXPECT_EQ(scoped.host.undoClears, 1);
  EXPECT_EQ(m.FaceLayerBackups.Count(UniKey2<>(0, 0)), 0) << "backups of the old grids are dropped";
  EXPECT_EQ(DirtyCount(m), m.FaceRecords.GetAmount());
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    EXPECT_GE(r.GridW, 2);
    EXPECT_GE(r.GridH, 2);
    EXPECT_LE(r.GridW * r.GridH, 16000);
  }
}

TEST_F(ResampleFixture, UniformLayerStaysUniform) {
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceLayerRef* ref = m.GetFaceLayerData(f, 1, true);
    for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j) {
      ref->Texels[j].Color = 0x40302010;
      ref->Texels[j].Weight = 0.5f;
      SetDisplacementAt(m.FaceRecords[f], *ref, j, Vector3D(0, 0, 0.125f));
    }
  }
  // At sixteen times the samples ResizeSmoothingPasses gives 3 passes, so this covers enlarging
  // together with smoothing. Blending equal texels must give back the same colour, weight and
  // displacement.
  m.Resize(m.TotalSamples * 16, m.RenderTexW, m.RenderTexH);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceLayerRef* ref = m.GetFaceLayerData(f, 1, false);
    ASSERT_NE(ref, nullptr);
    for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j) {
      ASSERT_EQ(ref->Texels[j].Color, 0x40302010u) << f << ":" << j;
      ASSERT_FLOAT_EQ(ref->Texels[j].Weight, 0.5f);
      ASSERT_NEAR(DisplacementAt(m.FaceRecords[f], *ref, j).z, 0.125f, 1e-6f);
    }
  }
}

TEST_F(ResampleFixture, NeighbourWithoutTexelsBlendsGreyOfWeightZero) {
  const int32_t L = m.NewLayer(false);
  // Paint one face fully; its neighbours have no texels in the layer.
  int32_t f = -1;
  for (int32_t g = 0; g < m.FaceRecords.GetAmount() && f < 0; ++g)
    if (m.FaceRecords[g].NbrU1 != -1) f = g;
  // The test needs a face with a neighbour across its U1 side, since the last column checked below
  // blends over that side.
  ASSERT_GE(f, 0);
  FaceLayerRef* ref = m.GetFaceLayerData(f, L, true);
  for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j) {
    ref->Texels[j].Color = 0xff0000ff;
    ref->Texels[j].Weight = 1;
  }
  m.Resize(m.TotalSamples * 4, m.RenderTexW, m.RenderTexH);
  const FaceRecord& r = m.FaceRecords[f];
  ref = m.GetFaceLayerData(f, L, false);
  ASSERT_NE(ref, nullptr);
  // Resampling reads the unpainted neighbour as grey of weight 0 but does not create texels for
  // it.
  EXPECT_EQ(m.GetFaceLayerData(r.NbrU1, L, false), nullptr);
  const int32_t y = r.GridH / 2;
  // The middle of the grid is out of reach of the neighbour and keeps weight 1, while the last
  // column in the same row takes up part of the grey.
  const LayerTexel& inner = ref->Texels[y * r.GridW + r.GridW / 2];
  const LayerTexel& edge = ref->Texels[y * r.GridW + r.GridW - 1];
  EXPECT_FLOAT_EQ(inner.Weight, 1.0f);
  EXPECT_LT(edge.Weight, 1.0f) << "the last column blends with the neighbour's grey";
  EXPECT_GT(edge.Weight, 0.0f);
  const uint32_t red = (edge.Color >> 16) & 0xFF, blue = edge.Color & 0xFF;
  EXPECT_GT(red, 0u) << "red 0 moves toward the grey's 0x80";
  EXPECT_LT(red, 0x80u);
  EXPECT_GT(blue, 0x80u) << "blue 0xff moves toward the grey's 0x80";
  EXPECT_LT(blue, 0xFFu);
  EXPECT_EQ(edge.Color >> 24, 0xFFu);
}

TEST_F(ResampleFixture, ZeroTotalIsNeverResampled) {
  const auto before = Grids(m);
  // With a recorded total of 0 there is no old sampling to scale from, so the request for 5000
  // samples leaves grids and history alone.
  m.TotalSamples = 0;
  m.Resize(5000, m.RenderTexW, m.RenderTexH);
  EXPECT_EQ(m.TotalSamples, 0);
  EXPECT_EQ(Grids(m)[1].w, before[1].w);
  EXPECT_EQ(scoped.host.undoClears, 0);
}

TEST_F(ResampleFixture, RefitKeepsAtLeastTheOldTotal) {
  // Stretch the texture coordinates of one face so that the refit moves samples to it.
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c) m.Corners[c].U *= (m.Corners[c].V > 0.5f ? 1.0f : 0.5f);
  const int32_t old = m.TotalSamples;
  // A budget of 0 asks for new grids fitted to the changed coordinates, without going below the
  // current total. It counts as resampling, so the history is cleared.
  m.Resize(0, m.RenderTexW, m.RenderTexH);
  EXPECT_GE(m.TotalSamples, old);
  EXPECT_EQ(m.TotalSamples, SumGrids(m));
  EXPECT_EQ(scoped.host.undoClears, 1);
}

TEST_F(ResampleFixture, AllCoordinatesEqualGiveSampleSizeOne) {
  // Collapses the texture area of each face to nothing. The grids then fall to the minimum of 2 x
  // 2 samples, even though the budget was doubled.
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c) m.Corners[c].U = m.Corners[c].V = 0.25f;
  m.Resize(m.TotalSamples * 2, m.RenderTexW, m.RenderTexH);
  for (const Grid& g : Grids(m)) {
    EXPECT_EQ(g.w, 2);
    EXPECT_EQ(g.h, 2);
  }
}

TEST(Resample, SmoothingPasses) {
  const struct {
    int64_t budget;
    int32_t old, passes;
  } cases[] = {{400, 100, 1}, {1600, 100, 3}, {50, 100, 0}, {100, 100, 0}, {899, 100, 1}, {900, 100, 2}, {100, 0, 0}};
  // The results follow the whole part of the square root of budget / old, less one and not below
  // 0: 1600 / 100 gives 4 - 1 = 3, while 899 / 100 stays just under 3 and gives 1. An old total of
  // 0 gives no passes.
  for (const auto& c : cases) EXPECT_EQ(ResizeSmoothingPasses(c.budget, c.old), c.passes) << c.budget << "/" << c.old;
}

TEST(Resample, FaceThatIsNotAQuadKeepsItsEntry) {
  // A triangle first, then a quad: the quad's new grid must land on the quad.
  PolyMesh m;
  ScopedSurfaceHost scoped;
  Build(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
                    {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}, {1, 0}},
                    {Poly({1, 4, 2}, {1, 4, 2}), Poly({0, 1, 2, 3}, {0, 1, 2, 3})}));
  m.ComputeVertexNormals();
  m.RenderTexW = m.RenderTexH = 512;
  m.BuildTexelGrids(200, false);
  const Grid tri = Grids(m)[0];
  // The triangle keeps its grid and takes no share of the budget, so nearly all 800 samples go to
  // the quad. Its texture area is 0.5 wide and 1 high, which suggests about 20 x 40.
  m.Resize(800, 512, 512);
  EXPECT_EQ(Grids(m)[0].w, tri.w);
  EXPECT_EQ(Grids(m)[0].h, tri.h);
  const Grid quad = Grids(m)[1];
  EXPECT_NEAR(quad.w * quad.h, 800, 100);
  EXPECT_NEAR(double(quad.h) / quad.w, 2.0, 0.2);
}

}  // namespace
