// The painted model drawn on the OpenGL device: the texture-space pass into "ColorsRT" and "NormalsRT"
// read back, the seam push-out, the render cells, and the same image again after a lost device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "math/Matrix4D.h"
#include "math/Rct.h"
#include "math/rsDraw.h"
#include "model/FaceBuffers.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/RenderCell.h"
#include "model/ModelFixtures.h"
#include "platform/d3d/D3D9.h"
#include "support/GlRenderFixture.h"
#include "support/RenderTargetRead.h"

using namespace model_test;

namespace {

constexpr int kTarget = 64;

std::vector<uint32_t> ReadTarget(int target) { return render_test::ReadRenderTargetTexels(target, kTarget); }

bool NearWord(uint32_t a, uint32_t b, int tolerance = 2) { return render_test::NearWord(a, b, tolerance); }

class ModelRender : public ::testing::Test {
 protected:
  void SetUp() override {
    static render_test::ScratchData data;  // before the render system starts, as its data root
    rs = &render_test::StartedRenderSystem();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    IRS->SetDrawBudget(1000000);
    PolyMesh& m = model();
    m.Clear(true);
    Build(m, MakeSheet(2, 1));
    m.ComputeVertexNormals();
    m.BuildTexelGrids(20, false);  // two faces of 2 x 5 samples
    SetColours(0x40FF0000u, 0x40FF0000u);
    m.RenderTexW = m.RenderTexH = kTarget;
    ASSERT_TRUE(m.CreateRenderTargets());
    m.MarkAllFacesDirty();
  }
  // Known sample colours per face; normals along +z, full coverage.
  void SetColours(uint32_t first, uint32_t second) {
    PolyMesh& m = model();
    for (int f = 0; f < 2; ++f) {
      FaceRecord& r = m.FaceRecords[f];
      for (int i = 0; i < r.GridW * r.GridH; ++i) {
        r.Samples[i].Color = f == 0 ? first : second;
        r.Samples[i].Alpha = 1.0f;
        r.Samples[i].Normal = Vector3D(0, 0, 1);
        SetSampleFreeze(m, f, i, 0);
      }
    }
  }
  void TearDown() override {
    PolyMesh& m = model();
    m.Clear(true);
    if (m.NormalsRT != -1) IRS->DeleteTexture(m.NormalsRT);
    if (m.ColorsRT != -1) IRS->DeleteTexture(m.ColorsRT);
    m.NormalsRT = m.ColorsRT = -1;
  }
  PolyMesh& model() { return GetPolyMesh(); }
  // The sheet passed to the targets and its cells built; the sheet spans x 0..2, y 0..1 at z 0: an
  // orthographic view that fills the window with it.
  void ShowTheSheet() {
    PolyMesh& m = model();
    m.Render(false);
    m.CellSize = 100;
    m.RebuildCells();
    m.RefreshCells();
    IRS->SetViewTM(Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    IRS->SetProjTM(Matrix4D(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0.5f, 1));
  }
  // One frame over the whole window, cleared to black, drawn by `draw`; its pixels (empty when the frame
  // could not begin).
  template <class Draw>
  std::vector<uint32_t> DrawnFrame(Draw&& draw) {
    if (!IRS->BeginFrame()) return {};
    const Rct whole(0, 0, render_test::kSize, render_test::kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(0xFF000000u, true, true, false);
    draw();
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice());
    IRS->EndFrame();
    return pixels;
  }
  // The target pixel of sample (x, y) of face f: texture position (U, V), V upwards.
  static size_t PixelOf(PolyMesh& m, int f, int x, int y) {
    const FaceRecord& r = m.FaceRecords[f];
    const float s = (x + 0.5f) / r.GridW, t = (y + 0.5f) / r.GridH;
    float U[4], V[4];
    for (int k = 0; k < 4; ++k) {
      const CornerRecord& c = m.Corners[m.FaceEntry(f, k)];
      U[k] = c.U;
      V[k] = c.V;
    }
    const float u = U[0] + (U[1] - U[0]) * s + (U[3] - U[0]) * t + (U[0] + U[2] - U[1] - U[3]) * s * t;
    const float v = V[0] + (V[1] - V[0]) * s + (V[3] - V[0]) * t + (V[0] + V[2] - V[1] - V[3]) * s * t;
    const int px = int(u * kTarget), py = int((1 - v) * kTarget);
    return size_t(py) * kTarget + size_t(px);
  }

  RenderSystemDX9* rs = nullptr;
};

}  // namespace

TEST_F(ModelRender, EachSampleTexelHoldsItsColourAndPackedNormal) {
  PolyMesh& m = model();
  m.Render(false);
  std::vector<uint32_t> colors = ReadTarget(m.ColorsRT), normals = ReadTarget(m.NormalsRT);
  ASSERT_EQ(colors.size(), size_t(kTarget) * kTarget);
  for (int f = 0; f < 2; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    for (int y = 0; y < r.GridH; ++y)
      for (int x = 0; x < r.GridW; ++x) {
        const size_t p = PixelOf(m, f, x, y);
        // Colour with the coverage as alpha (1.0 gives 254); the normal (0, 0, 1) packs to (128, 128, 255)
        // with the sample's top byte as specular.
        const uint32_t colour = 0xFEFF0000u;
        const uint32_t normal = 0x40000000u | (255u << 16) | (128u << 8) | 128u;
        EXPECT_TRUE(NearWord(colors[p], colour)) << f << " " << x << "," << y << std::hex << " " << colors[p];
        EXPECT_TRUE(NearWord(normals[p], normal)) << f << " " << x << "," << y << std::hex << " " << normals[p];
      }
  }
  EXPECT_TRUE(HashIsEmpty(m.DirtyFaces));
}

TEST_F(ModelRender, TheBorderComesFromTheNeighbour) {
  PolyMesh& m = model();
  SetColours(0x40FF0000u, 0x400000FFu);
  m.Render(false);
  std::vector<uint32_t> colors = ReadTarget(m.ColorsRT);
  ASSERT_FALSE(colors.empty());
  const int row = kTarget / 2;
  auto at = [&](int x) { return colors[size_t(row) * kTarget + size_t(x)] & 0xFFFFFF; };
  // Inside each face its own colour; across the shared side (U = 0.5) the colours blend, since each face's
  // outer band of vertices takes the neighbour's samples.
  EXPECT_TRUE(NearWord(at(16), 0xFF0000));
  EXPECT_TRUE(NearWord(at(48), 0x0000FF));
  for (int x : {31, 32}) {
    EXPECT_GT(at(x) & 0xFF, 8u) << x;
    EXPECT_GT((at(x) >> 16) & 0xFF, 8u) << x;
  }
}

TEST_F(ModelRender, FlaggedSeamsPushTheOuterBandOut) {
  PolyMesh& m = model();
  // Face 0 moved right so that its left side (side 3, s < 0) lies at U = 0.25, pixel 16. Its samples are 8
  // pixels wide: the outer band reaches half a sample (4 pixels) beyond the side, and 2 pixels further
  // when the side is flagged as a seam.
  m.Corners[m.FaceEntry(0, 0)].U += 0.25f;
  m.Corners[m.FaceEntry(0, 3)].U += 0.25f;
  const int row = kTarget / 2;
  auto coverageAt = [&](uint8_t mask, int x) {
    m.FaceRecords[0].SetSideMask(mask);
    IRS->SetRenderTarget(m.ColorsRT, -1);
    IRS->ClearDevice(0, true, false, false);
    IRS->RestoreRenderTarget();
    m.MarkFaceDirty(0);
    m.Render(false);
    std::vector<uint32_t> texels = ReadTarget(m.ColorsRT);
    return texels.empty() ? 0u : texels[size_t(row) * kTarget + size_t(x)] >> 24;
  };
  EXPECT_EQ(coverageAt(0, 10), 0u);
  EXPECT_NE(coverageAt(0, 13), 0u);
  EXPECT_NE(coverageAt(8, 10), 0u);
  EXPECT_EQ(coverageAt(8, 8), 0u);
}

TEST_F(ModelRender, RenderCellsAreBuiltPerQualityAndDrawn) {
  PolyMesh& m = model();
  m.CellSize = 100;
  m.RebuildCells();
  for (int quality : {0, 1}) {
    GetModelView().MeshViewQuality = quality;
    decltype(m.RenderCells)::Cursor c;
    m.RenderCells.FindAll(c);
    while (RenderCell** cell = m.RenderCells.Next(c)) (*cell)->Valid = false;
    m.RefreshCells();
    m.RenderCells.FindAll(c);
    RenderCell** cell = m.RenderCells.Next(c);
    ASSERT_NE(cell, nullptr);
    // Low quality: two fan triangles per quad over the 6 shared corners; high: four around a centre.
    EXPECT_EQ((*cell)->Mesh.NPri, quality ? 8 : 4);
    EXPECT_EQ((*cell)->Mesh.NVert, quality ? 8 : 6);
    m.UpdatePendingCells();
    m.DrawCells();
  }
  GetModelView().MeshViewQuality = 0;
}

TEST_F(ModelRender, CellsShowTheColourTargetThroughTheViewModes) {
  PolyMesh& m = model();
  ShowTheSheet();
  struct Case {
    int mode;
    bool exact;
  };
  for (Case c : {Case{3, true}, Case{0, false}}) {
    GetModelView().ViewMode = c.mode;
    const std::vector<uint32_t> pixels = DrawnFrame([&] { m.DrawCells(); });
    ASSERT_FALSE(pixels.empty());
    const uint32_t centre = pixels[size_t(render_test::kSize / 2) * render_test::kSize + render_test::kSize / 4];
    if (c.exact) {
      EXPECT_TRUE(NearWord(centre & 0xFFFFFF, 0xFF0000)) << std::hex << centre;
    } else {
      EXPECT_GT((centre >> 16) & 0xFF, 150u) << std::hex << centre;  // lit red
      EXPECT_LT(centre & 0xFF, 40u) << std::hex << centre;
    }
  }
  GetModelView().ViewMode = 0;
}

// The freeze mask shows: with the light falling straight onto the sheet, the frozen first face draws darker
// than the free second one in every lit view mode, and as bright when the freeze display is off (the plain
// view). (The lit views made the stored normal unit length again, and the frozen texels looked free.)
TEST_F(ModelRender, FrozenSamplesDrawDarkerInTheLitViews) {
  PolyMesh& m = model();
  SetColours(0xFFFFFFFFu, 0xFFFFFFFFu);
  for (int i = 0; i < m.FaceRecords[0].GridW * m.FaceRecords[0].GridH; ++i) SetSampleFreeze(m, 0, i, 1.0f);
  ModelView& view = GetModelView();
  const Vector3D light = view.Light0;
  const float ambient = view.LightAmbient;
  view.Light0 = Vector3D(0, 0, -0.7f);
  view.LightAmbient = 0.3f;
  ShowTheSheet();
  struct Case {
    const char* name;
    int mode;
    bool shading;  // the freeze display on
    bool darker;
  };
  for (const Case c : {Case{"shaded", 0, true, true}, Case{"low shaded", 2, true, true},
                       Case{"relief", 5, true, true}, Case{"freeze display off", 0, false, false}}) {
    SCOPED_TRACE(c.name);
    view.ViewMode = c.mode;
    view.ViewModeShading = c.shading;
    const std::vector<uint32_t> pixels = DrawnFrame([&] { m.DrawCells(); });
    ASSERT_FALSE(pixels.empty());
    const size_t row = size_t(render_test::kSize / 2) * render_test::kSize;
    const int frozen = int((pixels[row + render_test::kSize / 4] >> 8) & 0xFF);
    const int free = int((pixels[row + render_test::kSize * 3 / 4] >> 8) & 0xFF);
    EXPECT_GT(free, 100) << std::hex << pixels[row + render_test::kSize * 3 / 4];
    if (c.darker)
      EXPECT_LT(frozen, free - 40) << frozen << " " << free;
    else
      EXPECT_NEAR(frozen, free, 4);
  }
  view.ViewMode = 0;
  view.ViewModeShading = true;
  view.Light0 = light;
  view.LightAmbient = ambient;
}

// With the polygon edges shown, the cells and the low-poly display draw each side as a yellow line over the
// model where the side lies: the sheet's middle side (x = 1) runs down the middle of the window. (The lines
// were queued as screen lines at the model's coordinates, a few pixels in the window's corner.)
TEST_F(ModelRender, ShownPolygonEdgesLieOverTheirSides) {
  PolyMesh& m = model();
  ShowTheSheet();
  GetModelView().ViewMode = 3;  // unlit: the red of the colour target as it is
  // Green in the window's middle row near its middle column: the line's share of yellow over the red.
  auto greenAtTheMiddleSide = [&](bool lowPoly) {
    const std::vector<uint32_t> pixels = DrawnFrame([&] {
      IRS->ResetWorldTM();
      if (lowPoly)
        m.DrawOverlay(true);
      else
        m.DrawCells();
    });
    ASSERT_FALSE(pixels.empty());
    uint32_t green = 0;
    const int y = render_test::kSize / 2;
    for (int x = render_test::kSize / 2 - 2; x <= render_test::kSize / 2 + 1; ++x)
      green = std::max(green, (pixels[size_t(y) * render_test::kSize + size_t(x)] >> 8) & 0xFF);
    if (GetModelView().ShowPolyEdges)
      EXPECT_GT(green, 0x30u) << (lowPoly ? "low-poly display" : "cells");
    else
      EXPECT_LT(green, 0x10u) << (lowPoly ? "low-poly display" : "cells");
  };
  for (const bool shown : {false, true}) {
    GetModelView().ShowPolyEdges = shown;
    for (const bool lowPoly : {false, true}) {
      SCOPED_TRACE(std::string(shown ? "edges shown, " : "edges hidden, ") + (lowPoly ? "low-poly" : "cells"));
      greenAtTheMiddleSide(lowPoly);
    }
  }
  GetModelView().ShowPolyEdges = false;
  GetModelView().ViewMode = 0;
}

// The low-poly display shows what the cells show, the colour target and, where no layer covers the surface
// (the second face here), the chess texture: not the textures the drawing before it left on the stages (the
// sky's, in the program).
TEST_F(ModelRender, TheLowPolyDisplayShowsTheModelsOwnTextures) {
  PolyMesh& m = model();
  for (int i = 0; i < m.FaceRecords[1].GridW * m.FaceRecords[1].GridH; ++i) m.FaceRecords[1].Samples[i].Alpha = 0;
  ShowTheSheet();
  GetModelView().ViewMode = 3;
  auto draw = [&](bool lowPoly) {
    return DrawnFrame([&] {
      IRS->ResetWorldTM();
      for (int stage = 0; stage < 3; ++stage) IRS->BindTexture(m.NormalsRT, stage, 0);  // left by other drawing
      if (lowPoly)
        m.DrawOverlay(true);
      else
        m.DrawCells();
    });
  };
  const std::vector<uint32_t> cells = draw(false), lowPoly = draw(true);
  ASSERT_FALSE(cells.empty());
  ASSERT_EQ(cells.size(), lowPoly.size());
  int differ = 0;
  for (int y = render_test::kSize / 4; y < render_test::kSize * 3 / 4; ++y)
    for (int x = render_test::kSize / 8; x < render_test::kSize * 7 / 8; ++x)
      differ += !NearWord(cells[size_t(y) * render_test::kSize + x], lowPoly[size_t(y) * render_test::kSize + x], 8);
  EXPECT_LT(differ, render_test::kSize) << "pixels of the sheet that differ between the two displays";
  const uint32_t left = lowPoly[size_t(render_test::kSize / 2) * render_test::kSize + render_test::kSize / 4];
  EXPECT_TRUE(NearWord(left & 0xFFFFFF, 0xFF0000)) << "the covered face shows its red: " << std::hex << left;
  GetModelView().ViewMode = 0;
}

// The cells' textures are bound for their own draws: the interface drawn after the model in the same frame
// shows its own textures (every text and icon of the window showed the model's colours instead).
// The cells set the depth states they need, whatever the drawing before them left: looking at a cube along
// z from either side, the near face is the one seen (after a stroke the far side of a round model showed
// through in patches: depth writes were left off).
TEST_F(ModelRender, CellsTestDepthAfterTheTextureSpacePass) {
  PolyMesh& m = model();
  m.Clear(true);
  Build(m, MakeCube());
  m.ComputeVertexNormals();
  m.BuildTexelGrids(600, false);
  for (int f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    for (int i = 0; i < r.GridW * r.GridH; ++i) {
      SurfaceSample& s = r.Samples[i];
      // z = 0 red, z = 1 blue, the sides green (colour words are 0xAARRGGBB).
      s.Color = s.Pos.z < 0.01f ? 0xFFFF0000u : (s.Pos.z > 0.99f ? 0xFF0000FFu : 0xFF00FF00u);
      s.Alpha = 1.0f;
      s.Normal = Vector3D(0, 0, 1);
    }
  }
  m.RenderTexW = m.RenderTexH = kTarget;
  ASSERT_TRUE(m.CreateRenderTargets());
  m.MarkAllFacesDirty();
  m.CellSize = 100;
  m.RebuildCells();
  m.RefreshCells();
  GetModelView().ViewMode = 3;
  // Orthographic along z, depth 0.25 z + 0.5 (0.5 at z = 0): from the front z = 0 is near; the mirrored view
  // (z -> 1 - z) puts z = 1 near.
  const Matrix4D proj(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0.25f, 0, -1, -1, 0.5f, 1);
  struct Side {
    Matrix4D view;
    uint32_t nearColour;
  } sides[] = {{Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0xFF0000u},
               {Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 1), 0x0000FFu}};
  for (const Side& side : sides) {
    SCOPED_TRACE(side.nearColour);
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, render_test::kSize, render_test::kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(0xFF000000u, true, true, false);
    m.MarkAllFacesDirty();
    m.Render(false);  // the texture-space pass, as after a stroke, right before the cells
    // And the drawing before: the lines' effect current, the depth test and writes turned off directly (as
    // the pen cursor and the HUD message leave them); ending that effect puts back only the test.
    IRS->SetShader(IRS->GetShaderID("lines.fx"), 0);
    rsEnableZ(false);
    IRS->SetViewTM(side.view);
    IRS->SetProjTM(proj);
    m.DrawCells();
    const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice());
    IRS->EndFrame();
    ASSERT_FALSE(pixels.empty());
    const uint32_t centre = pixels[size_t(render_test::kSize / 2) * render_test::kSize + render_test::kSize / 2];
    EXPECT_TRUE(NearWord(centre & 0xFFFFFF, side.nearColour, 8)) << std::hex << centre;
  }
  GetModelView().ViewMode = 0;
}

TEST_F(ModelRender, DrawsAfterTheCellsShowTheirOwnTextures) {
  PolyMesh& m = model();
  m.Render(false);
  m.CellSize = 100;
  m.RebuildCells();
  m.RefreshCells();
  const int blue = render_test::SolidTexture("after_cells_blue", 0xFF0000FF);
  ASSERT_NE(blue, -1);
  int before[4];
  for (int s = 0; s < 4; ++s) before[s] = IRS->GetStageTexture(s);

  IRS->SetViewTM(Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  IRS->SetProjTM(Matrix4D(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0.5f, 1));
  GetModelView().ViewMode = 3;
  ASSERT_TRUE(IRS->BeginFrame());
  const Rct whole(0, 0, render_test::kSize, render_test::kSize);
  IRS->SetViewport(&whole, 0.0f, 1.0f, false);
  IRS->ClearDevice(0xFF000000u, true, true, false);
  m.DrawCells();
  for (int s = 0; s < 4; ++s) EXPECT_EQ(IRS->GetStageTexture(s), before[s]) << "stage " << s;
  // A textured square over the red model, as the widgets draw theirs.
  rsSetShader(IRS->GetShaderID("hudZDisable"));
  rsSetTexture(blue, 0);
  const float k = float(render_test::kSize);
  rsRect(Rct(k / 8, k / 4, k / 4, k / 2), Rct(0, 0, 1, 1), 0.0f, 0xFFFFFFFF);
  rsFlushPoly2D(true);
  rsSetTexture(-1, 0);
  rsRestoreShader();
  const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice());
  IRS->EndFrame();
  GetModelView().ViewMode = 0;
  ASSERT_FALSE(pixels.empty());
  const uint32_t square = pixels[size_t(render_test::kSize / 2) * render_test::kSize + render_test::kSize / 4];
  const uint32_t model = pixels[size_t(render_test::kSize / 2) * render_test::kSize + render_test::kSize * 3 / 4];
  EXPECT_TRUE(NearWord(square & 0xFFFFFF, 0x0000FF)) << std::hex << square;
  EXPECT_TRUE(NearWord(model & 0xFFFFFF, 0xFF0000)) << std::hex << model;
  IRS->DeleteTexture(blue);
}

TEST_F(ModelRender, TheSameImageAfterALostDevice) {
  PolyMesh& m = model();
  m.Render(false);
  const std::vector<uint32_t> before = ReadTarget(m.ColorsRT);
  platform::d3d::SimulateDeviceLost(1);
  for (int i = 0; i < 5 && !IRS->BeginFrame(); ++i) {
  }
  IRS->EndFrame();
  // After a restore the frame routine redraws every face.
  m.MarkAllFacesDirty();
  m.Render(false);
  const std::vector<uint32_t> after = ReadTarget(m.ColorsRT);
  ASSERT_EQ(after.size(), before.size());
  int differing = 0;
  for (size_t i = 0; i < before.size(); ++i) differing += NearWord(before[i], after[i]) ? 0 : 1;
  EXPECT_EQ(differing, 0);
}

// The pass drawn into both targets at once leaves the same bytes in each as drawing every batch into one
// target and then the other (the path of a device that draws into one target at a time), with half the
// draws; the normals-only pass gives the same normal target and leaves the colour target alone. Samples
// of every kind of value: colours with their specular byte, fractional coverage, tilted and frozen normals,
// seam sides pushed out; models of one batch, of several, and a face too large for a batch (drawn in bands).
TEST_F(ModelRender, BothTargetsAtOnceHoldTheBytesOfOneTargetAtATime) {
  struct Case {
    const char* name;
    int nx, ny;  // a sheet of nx x ny quads, or the cube when 0
    int samples;
    int grid;  // a grid of grid x grid samples given to every face by hand (0: the grids built)
    int target;
  };
  const Case cases[] = {
      {"cube", 0, 0, 600, 0, 128},
      {"sheet of several batches", 40, 40, 1600 * 36, 0, 256},
      // Grids built never pass 16000 samples; a document may hold larger ones.
      {"face drawn in bands", 1, 1, 64, 300, 512},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PolyMesh& m = model();
    m.Clear(true);
    Build(m, k.nx ? MakeSheet(k.nx, k.ny) : MakeCube());
    m.ComputeVertexNormals();
    m.BuildTexelGrids(k.samples, false);
    uint32_t seed = 12345;
    auto next = [&]() {
      seed = seed * 1664525u + 1013904223u;
      return seed;
    };
    int64_t largest = 0;
    for (int f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      if (k.grid) {
        ReleaseFaceSamples(r.Samples);
        JoinBaseNormals(r);
        r.Samples = new SurfaceSample[size_t(k.grid) * k.grid];
        r.GridW = r.GridH = k.grid;
        m.FreezeValues.Drop(f);
      }
      r.SetSideMask(uint8_t(next() >> 28));
      largest = std::max<int64_t>(largest, int64_t(r.GridW + 2) * (r.GridH + 2));
      for (int i = 0; i < r.GridW * r.GridH; ++i) {
        SurfaceSample& smp = r.Samples[i];
        smp.Color = next();
        smp.Alpha = float(next() >> 8) / float(1 << 24) * 1.2f - 0.1f;
        smp.Normal = Normalized(Vector3D(float(int(next() >> 20) - 2048), float(int(next() >> 20) - 2048), 1000.0f));
        SetSampleFreeze(m, f, i, (next() >> 31) ? float(next() >> 8) / float(1 << 24) : 0.0f);
      }
    }
    if (k.grid) {
      ASSERT_GT(largest, 64000);  // past one batch's vertices
    }
    m.RenderTexW = m.RenderTexH = k.target;
    ASSERT_TRUE(m.CreateRenderTargets());
    ASSERT_EQ(m.RenderTexW, k.target);

    // Each pass from cleared targets over every face; the draws it made, and both targets read back.
    struct Pass {
      int draws;
      std::vector<uint32_t> normals, colors;
    };
    auto pass = [&](int limit, bool normalsOnly) {
      const int previous = RenderSystemDX9::LimitRenderTargets(limit);
      m.ClearRenderTargetPair();
      m.MarkAllFacesDirty();
      IRS->SetDrawBudget(1000000);
      m.Render(normalsOnly);
      Pass out;
      out.draws = 1000000 - IRS->GetDrawBudget();
      RenderSystemDX9::LimitRenderTargets(previous);
      out.normals = render_test::ReadRenderTargetTexels(m.NormalsRT, k.target);
      out.colors = render_test::ReadRenderTargetTexels(m.ColorsRT, k.target);
      // The device is left with one target again.
      IDirect3DSurface9* second = nullptr;
      EXPECT_EQ(GetD3DDevice()->GetRenderTarget(1, &second), D3DERR_NOTFOUND);
      return out;
    };
    const Pass inTurn = pass(1, false), atOnce = pass(0, false), normalsOnly = pass(0, true);
    ASSERT_EQ(inTurn.colors.size(), size_t(k.target) * k.target);
    ASSERT_EQ(inTurn.normals.size(), size_t(k.target) * k.target);
    size_t drawn = 0;
    for (uint32_t c : inTurn.colors) drawn += c != 0;
    EXPECT_GT(drawn, inTurn.colors.size() / 4);  // the model covers the target
    EXPECT_GE(inTurn.draws, 2);
    EXPECT_EQ(atOnce.draws * 2, inTurn.draws);
    EXPECT_EQ(normalsOnly.draws, atOnce.draws);
    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
      if (a.size() != b.size()) return std::max(a.size(), b.size());
      size_t n = 0;
      for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
      return n;
    };
    EXPECT_EQ(differing(atOnce.colors, inTurn.colors), 0u);
    EXPECT_EQ(differing(atOnce.normals, inTurn.normals), 0u);
    EXPECT_EQ(differing(normalsOnly.normals, inTurn.normals), 0u);
    EXPECT_EQ(differing(normalsOnly.colors, std::vector<uint32_t>(inTurn.colors.size(), 0u)), 0u);
  }
}

TEST(ModelTexels, ATwoByTwoFaceGivesSixteenVerticesAndFiftyFourIndices) {
  PolyMesh m;
  Build(m, MakeSheet(1, 1));
  m.ComputeVertexNormals();
  m.BuildTexelGrids(4, false);
  ASSERT_EQ(m.FaceRecords[0].GridW, 2);
  DynArray<uint8_t, 15> vertices;
  DynArray<uint16_t, 15> indices;
  int32_t count = 0;
  ASSERT_TRUE(m.BuildFaceTexels(0, vertices, indices, count));
  EXPECT_EQ(count, 16);
  EXPECT_EQ(indices.GetAmount(), 54);
  // Alpha 1.0 packs to 254.
  m.FaceRecords[0].Samples[0].Alpha = 1.0f;
  vertices.NValues = 0;
  indices.NValues = 0;
  count = 0;
  m.BuildFaceTexels(0, vertices, indices, count);
  uint32_t colour;
  std::memcpy(&colour, vertices.Values + 32 * 5 + 16, 4);  // vertex (0, 0) is the sixth of the band
  EXPECT_EQ(colour >> 24, 254u);
}

// The open's pass over every face leaves the bytes, the draws and the emptied dirty list that listing every
// face and drawing the list leaves: on a model of a few faces, and on one of more faces than the list has
// buckets (its walk is then not in face order), drawn small so that neighbouring faces' texels overlap and
// the order shows.
TEST_F(ModelRender, EveryFaceDrawnAsTheListOfEveryFace) {
  struct Case {
    const char* name;
    int nx, ny, samples, target;
  };
  const Case cases[] = {
      {"two faces", 2, 1, 20, kTarget},
      {"more faces than buckets", 250, 200, 4 * 50000, 128},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PolyMesh& m = model();
    m.Clear(true);
    Build(m, MakeSheet(k.nx, k.ny));
    m.ComputeVertexNormals();
    m.BuildTexelGrids(k.samples, false);
    ASSERT_EQ(m.FaceRecords.GetAmount(), k.nx * k.ny);
    uint32_t seed = 777;
    for (int f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      seed = seed * 1664525u + 1013904223u;
      r.SetSideMask(uint8_t(seed >> 28));  // seam sides pushed out over their neighbours
      for (int i = 0; i < r.GridW * r.GridH; ++i) {
        seed = seed * 1664525u + 1013904223u;
        r.Samples[i].Color = seed | 0xFF000000u;
        r.Samples[i].Alpha = 1.0f;
        r.Samples[i].Normal = Vector3D(0, 0, 1);
        SetSampleFreeze(m, f, i, 0);
      }
    }
    m.RenderTexW = m.RenderTexH = k.target;
    ASSERT_TRUE(m.CreateRenderTargets());
    struct Pass {
      int draws;
      uint32_t epoch;
      std::vector<uint32_t> normals, colors;
    };
    auto pass = [&](bool everyFace) {
      m.ClearRenderTargetPair();
      IRS->SetDrawBudget(1000000);
      const uint32_t epoch = m.DirtyFacesEpoch;
      if (everyFace) {
        EXPECT_TRUE(HashIsEmpty(m.DirtyFaces));
        m.RenderEveryFace();
      } else {
        m.MarkAllFacesDirty();
        m.Render(false);
      }
      EXPECT_TRUE(HashIsEmpty(m.DirtyFaces));
      Pass out;
      out.draws = 1000000 - IRS->GetDrawBudget();
      out.epoch = m.DirtyFacesEpoch - epoch;
      out.normals = render_test::ReadRenderTargetTexels(m.NormalsRT, k.target);
      out.colors = render_test::ReadRenderTargetTexels(m.ColorsRT, k.target);
      return out;
    };
    const Pass listed = pass(false), every = pass(true);
    size_t drawn = 0;
    for (uint32_t c : listed.colors) drawn += c != 0;
    EXPECT_GT(drawn, listed.colors.size() / 4);
    EXPECT_EQ(every.draws, listed.draws);
    EXPECT_EQ(every.epoch, 1u);
    EXPECT_EQ(listed.epoch, 1u);
    EXPECT_TRUE(every.colors == listed.colors);
    EXPECT_TRUE(every.normals == listed.normals);
  }
}
