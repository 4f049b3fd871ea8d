// The curve previews on the OpenGL device with the shipped effects: the tube around a curve laid across the
// middle of the window (identity view and projection: the world is clip space), its control points as
// spheres, and a one-point curve drawn as its sphere alone. Read back from the back buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render_dx9/d3drender.h"
#include "math/Matrix4D.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "support/GlRenderFixture.h"
#include "tools/CurveStroke.h"
#include "tools/CurveTool.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  return render_test::StartedRenderSystem();
}

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }
int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }

template <class Draw>
std::vector<uint32_t> Frame(Draw draw) {
  RS();
  return render_test::ClearedFrame(kBackground, [&] {
    Matrix4D identity;
    identity.setIdentity();
    IRS->SetViewTM(identity);
    IRS->SetProjTM(identity);
    // The immediate drawing's batches are made on their first use, which switches the depth test on again
    // and so overrules the preview's own choice for its centre line. In the program they are in use from
    // the first frame on: they are made here before the preview draws, so the frame is the program's
    // whatever an earlier test of the process drew.
    rsSetShader(-1);
    rsRestoreShader();
    draw();
    rsFlush(true);
    rsRestoreShader();
  });
}

class CurvePreviewGl : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectedPoint = HoverPoint = -1;
    GetPolyMesh().CursorHit = false;
    GetPolyMesh().CursorPoint = Vector3D(5, 5, 5);  // far from every point: nothing hovered
  }
  CurveTool tool;
};

TEST_F(CurvePreviewGl, TubeCoversTheCurveAndPointsAreSpheres) {
  // Facing the viewer (normal towards -z): the tube is 0.2 wide across y and 0.1 deep in z.
  tool.AppendPoint(Vector3D(-0.6f, 0, 0.5f), Vector3D(0, 0, -1), 0.2f, 0.1f);
  tool.AppendPoint(Vector3D(0.6f, 0, 0.5f), Vector3D(0, 0, -1), 0.2f, 0.1f);
  tool.RebuildPath();
  const auto p = Frame([this] { tool.DrawCurve(); });
  const int below = 64 + 6;  // off the yellow centre line, inside the tube (0.2 x 64 = 12.8 pixels)
  const uint32_t tube = At(p, 64, below);
  EXPECT_FALSE(render_test::Near(tube, kBackground, 4)) << std::hex << tube;
  EXPECT_GT(Blue(tube), Red(tube)) << std::hex << tube;
  // The yellow centre line, drawn without the depth test before the translucent tube, shows through it
  // along the middle row: far more red and green than the tube beside it.
  const uint32_t line = At(p, 50, 64), beside = At(p, 50, 64 + 3);
  EXPECT_GT(Red(line), Red(beside) + 50) << std::hex << line << " " << beside;
  EXPECT_GT(Green(line), Green(beside) + 50) << std::hex << line << " " << beside;
  // Well beside the tube: background.
  EXPECT_TRUE(render_test::Near(At(p, 64, 64 + 30), kBackground, 2));
  EXPECT_TRUE(render_test::Near(At(p, 64, 10), kBackground, 2));
  // Beyond the last point's sphere (radius 0.1 at x = 0.6): background; on the sphere: blue.
  EXPECT_TRUE(render_test::Near(At(p, 124, 64 + 4), kBackground, 2));
  const uint32_t sphere = At(p, 102, 64 + 4);
  EXPECT_GT(Blue(sphere), 100) << std::hex << sphere;
  EXPECT_EQ(HoverPoint, -1);
}

TEST_F(CurvePreviewGl, OnePointIsDrawnAsItsSphereAlone) {
  tool.AppendPoint(Vector3D(0, 0, 0.5f), Vector3D(0, 0, -1), 0.4f, 0.1f);
  const auto p = Frame([this] { tool.DrawCurve(); });
  const uint32_t middle = At(p, 64, 64 + 2);
  EXPECT_GT(Blue(middle), 100) << std::hex << middle;
  EXPECT_LT(Red(middle), 40) << std::hex << middle;
  EXPECT_TRUE(render_test::Near(At(p, 64, 64 + 30), kBackground, 2));
}

}  // namespace
