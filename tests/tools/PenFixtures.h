// Fixtures of the pen engine's tests: a 2 x 2-quad painted sheet that picks rays, a render system that keeps
// its world-view-projection matrix and viewport, a stand-in pen whose stroke settings the test sets, and a
// scope that resets the whole pen state before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "model/SurfaceFixtures.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/NullRenderSystem.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"

namespace pen_test {

// Keeps the matrix that the pen engine projects with and mirrors.
class MatrixRenderSystem : public NullRenderSystem {
 public:
  Matrix4D WorldViewProj = Matrix4D::identity;
  void SetWorldViewProjTM(const Matrix4D& m) override { WorldViewProj = m; }
  const Matrix4D& GetWorldViewProjTM() override { return WorldViewProj; }
};

// The settings every stand-in pen answers; tests set them.
inline PenStrokeSettings& TestPenSettings() {
  static PenStrokeSettings s;
  return s;
}

// A pen object the engine only passes to ReadPenStrokeSettings (the pen class is not needed here).
inline BasicPenShape* TestPen() {
  static int stand_in;
  return reinterpret_cast<BasicPenShape*>(&stand_in);
}

inline bool SameBits(const Vector3D& a, const Vector3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A picture of w x h pixels whose value changes from pixel to pixel (a multiplicative hash of the index plus
// `seed`): 32-bit colour, or 8-bit grey; its AverageColor is the mean of its channels. The caller owns it.
inline TexImage* PatternPicture(int32_t w, int32_t h, bool grey, uint32_t seed) {
  auto* image = new TexImage;
  image->Width = w;
  image->Height = h;
  const size_t n = size_t(w) * size_t(h);
  double sum[4] = {};
  if (grey)
    image->Pixels8 = new uint8_t[n];
  else
    image->Pixels = new uint32_t[n];
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = uint32_t(i + seed) * 2654435761u;
    if (grey) {
      image->Pixels8[i] = uint8_t(v >> 24);
      for (double& s : sum) s += double(v >> 24);
    } else {
      image->Pixels[i] = v;
      for (int c = 0; c < 4; ++c) sum[c] += double(v >> (8 * c) & 0xFF);
    }
  }
  image->AverageColor = Vector4D(float(sum[0] / double(n)), float(sum[1] / double(n)), float(sum[2] / double(n)),
                                 float(sum[3] / double(n)));
  return image;
}

// Puts the current tool back as it was when the guard was made. Clearing the painted model as for a new
// document selects the standard pen, which would otherwise stay current for every later test of the process
// (a tool activated there would then not be the current one).
class CurrentToolGuard {
 public:
  CurrentToolGuard() : tool_(IsAnyToolActive() ? GetCurrentTool() : nullptr) {}
  ~CurrentToolGuard() {
    DeactivateActiveTools();
    if (tool_) tool_->Activate();
  }
  CurrentToolGuard(const CurrentToolGuard&) = delete;
  CurrentToolGuard& operator=(const CurrentToolGuard&) = delete;

 private:
  BasicTool* tool_;
};

// The pen state and its hooks reset around every test; a sheet of 2 x 2 quads in the plane z = 0, refined
// once (its rim draws in: it covers about 125..1875 world units in x and y at the scale of 1000 world units
// per model unit), with its pick cells built.
class PenStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPenState();
    TestPenSettings() = PenStrokeSettings();
    previousRead_ = ReadPenStrokeSettings;
    ReadPenStrokeSettings = [](const BasicPenShape&, PenStrokeSettings& out) { out = TestPenSettings(); };
    CurrentPen = TestPen();
    LeftButtonDown = false;
    previousIrs_ = IRS;
    IRS = &rs;
    rs.Viewport = Rct(0, 0, 100, 100);
  }
  void TearDown() override {
    IRS = previousIrs_;
    ReadPenStrokeSettings = previousRead_;
    CurrentToolAllowsCurvedStroke = nullptr;
    LeftButtonDown = false;
    ResetPenState();
  }

  void BuildSheet() {
    model_test::BuildPaintedSheet(model, 2, 2, 64);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
  }
  // The sheet of the pen tools' tests: 2 x 2 faces refined once, `samples` samples in all (16 faces of 4 x 4
  // by default), the pen lying flat on it seen from above with radius 100, areas fully masked, hidden-layer
  // warnings and area buffers ignored, and the world (0..2000) projected onto the 100 x 100 viewport.
  void PaintOnSheet(int32_t samples = 256) {
    model_test::BuildPaintedSheet(model, 2, 2, samples);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
    PenModel = &model;
    CurrentPen = nullptr;
    InvisibleLayerWarning = [] {};
    RebuildAreaBuffers = [] {};
    AreaMaskValueAt = [](float, float) { return 1.0f; };
    IgnoreBackfaces = false;
    PenViewDir = Vector3D(0, 0, 1);
    PenNormal = Vector3D(0, 0, -1);
    PenCurRadius = 100;
    ProjectWorldSquare(2000.0f);
  }
  // The 3 x 3 painted sheet as the painted model (GetPolyMesh), about `samples` samples a face, at 1000 world
  // units per model unit, painted with `pen`; the pen's frame along the axes, looking down +z at world
  // (0..3000) over the viewport.
  PolyMesh& PaintedModelSheet(int32_t samples, BasicPenShape* pen) {
    PolyMesh& m = GetPolyMesh();
    model_test::BuildPaintedSheet(m, 3, 3, samples);
    m.ViewScale = 1000.0f;
    m.RebuildCells();
    PenModel = &m;
    CurrentPen = pen;
    LookDownOnWorldSquare(3000.0f);
    return m;
  }
  // The pen's frame along the axes, looking down +z, with world x and y from 0 to `extent` over the viewport.
  void LookDownOnWorldSquare(float extent) {
    PenViewDir = Vector3D(0, 0, 1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, -1);
    ProjectWorldSquare(extent);
  }
  // World x and y from 0 to `extent` onto the whole viewport.
  void ProjectWorldSquare(float extent) {
    Matrix4D wvp = Matrix4D::identity;
    wvp.m[0][0] = wvp.m[1][1] = wvp.m[2][2] = 2.0f / extent;
    wvp.m[3][0] = wvp.m[3][1] = -1.0f;
    rs.WorldViewProj = wvp;
  }
  // The cursor hits the sheet at (x, y) world units (face from a pick along z).
  void CursorAt(float x, float y) {
    int32_t face = -1;
    model.CursorPoint = model.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    model.CursorFace = face;
    model.CursorHit = true;
  }

  PolyMesh model;
  MatrixRenderSystem rs;

 private:
  IRenderSystem* previousIrs_ = nullptr;
  void (*previousRead_)(const BasicPenShape&, PenStrokeSettings&) = nullptr;
  CurrentToolGuard toolGuard_;
};

}  // namespace pen_test
