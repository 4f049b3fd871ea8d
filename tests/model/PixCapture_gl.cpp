// Capturing the painted model into stored texels through the render system's current viewport: a sheet of
// two quads (each refined into four) seen through an orthographic camera; the stored texels at the pixels
// its samples project to hold those samples' heights and colours.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Matrix4D.h"
#include "math/Rct.h"
#include "model/LayerDisplacements.h"
#include "model/PixStorage.h"
#include "model/SurfaceFixtures.h"
#include "platform/d3d/D3D9.h"
#include "support/GlRenderFixture.h"

using namespace model_test;

namespace {

TEST(PixCapture, StoredTexelsHoldTheHeightsAndColoursOfTheProjectedSamples) {
  static render_test::ScratchData data;
  render_test::StartedRenderSystem();
  ASSERT_NE(GetD3DDevice(), nullptr);
  PolyMesh& m = GetPolyMesh();
  m.Clear(true);
  BuildPaintedSheet(m, 2, 1, 1600);
  m.CurrentLayerID = 1;
  // Layer 1: face-wise constant relief and colour; base normals along +z.
  const float heights[2] = {0.125f, -0.25f};
  const uint32_t colours[2] = {0x20406080, 0x10E0C0A0};
  auto half = [&](int32_t f) { return m.FaceRecords[f].Samples[0].Pos.x < 1.0f ? 0 : 1; };
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* ref = m.GetFaceCurrentLayerData(f, true);
    for (int32_t j = 0; j < r.GridW * r.GridH; ++j) {
      SplitBaseNormals(r)[j] = Vector3D(0, 0, 1);
      SetDisplacementAt(r, *ref, j, Vector3D(0, 0, heights[half(f)]));
      ref->Texels[j].Color = colours[half(f)];
      ref->Texels[j].Weight = 0.75f;
    }
  }
  m.RebuildCells();

  // The camera: the sheet (x 0..2, y 0..1) fills a 96 x 48 viewport, depth 0.5.
  const Rct viewport(16, 16, 96, 48);
  IRS->SetViewport(&viewport, 0.0f, 1.0f, false);
  const Matrix4D view(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  const Matrix4D proj(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0.5f, 1);
  Matrix4D viewProj;
  viewProj.mul(view, proj);
  PixStorage storage;
  storage.Clear();
  storage.Projector.Set(viewProj, 2.0f);
  EXPECT_EQ(storage.Projector.ViewW, 96);
  EXPECT_EQ(storage.Projector.ViewH, 48);

  int checked = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    // Interior samples only: every triangle around them joins samples of the same half.
    for (int32_t y = 1; y + 1 < r.GridH; ++y)
      for (int32_t x = 1; x + 1 < r.GridW; ++x) {
        Vector3D p = storage.Projector.ProjectPoint(r.Samples[x + y * r.GridW].Pos * m.ViewScale) * 2.0f;
        const StoredTexel* t = storage.FetchTexel(uint32_t(std::floor(p.x)), uint32_t(std::floor(p.y)), false);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->Depth, 1.0f, 1e-4f);
        const uint32_t c = colours[half(f)];
        EXPECT_NEAR(t->Height, heights[half(f)], 1e-5f);
        EXPECT_NEAR(t->Color[0], float(c & 0xFF), 1e-3f);
        EXPECT_NEAR(t->Color[1], float((c >> 8) & 0xFF), 1e-3f);
        EXPECT_NEAR(t->Color[2], float((c >> 16) & 0xFF), 1e-3f);
        EXPECT_NEAR(t->Color[3], float(c >> 24), 1e-3f);
        EXPECT_NEAR(t->Weight, 0.75f, 1e-5f);
        ++checked;
      }
  }
  EXPECT_GT(checked, 100);
  m.Clear(true);
}

}  // namespace
