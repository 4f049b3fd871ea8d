// Fixtures of the pen engine's tests: a 2 x 2-quad painted sheet that picks rays, a render system that keeps
// its world-view-projection matrix and viewport, a stand-in pen whose stroke settings the test sets, and a
// scope that resets the whole pen state before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render_dx9/IRenderSystem.h"
#include "model/SurfaceFixtures.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/NullRenderSystem.h"
#include "tools/PenHit.h"
#include "tools/PenState.h"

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
};

}  // namespace pen_test
