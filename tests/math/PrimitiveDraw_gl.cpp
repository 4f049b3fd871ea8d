// Meshes drawn through the render system on the OpenGL device: an indexed screen-space quad, a quad list
// through the shared quad indices, a mesh read back from its stored form, and a mesh drawn with its own
// (empty) shader and texture state, and the immediate drawing's depth choice kept across the switch from
// the effect current before; the pixels are read back from the back buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_base/kStream.h"
#include "math/Primitive.h"
#include "math/rsDraw.h"
#include "support/GlRenderFixture.h"

namespace {

using render_test::Near;

class PrimitiveDrawGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &render_test::StartedRenderSystem();
    ASSERT_NE(GetD3DDevice(), nullptr);
    device = GetD3DDevice();
    rs->active = true;
    ForgetSharedMeshBuffers();
    ASSERT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000u, true, true, false);
    IRS->SetShader(-1, 0);
    render_test::PlainColourStates(device);
  }
  void TearDown() override { IRS->EndFrame(); }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// A 2D quad-list mesh (VertexTnL2: x, y, z, rhw, diffuse, two texture sets) covering [x0, x1) x [y0, y1).
void AddQuad(BaseMesh& m, float x0, float y0, float x1, float y1, uint32_t color) {
  const float xs[4] = {x0 - 0.5f, x1 - 0.5f, x0 - 0.5f, x1 - 0.5f};
  const float ys[4] = {y0 - 0.5f, y0 - 0.5f, y1 - 0.5f, y1 - 0.5f};
  for (int i = 0; i < 4; ++i) {
    unsigned char* v = static_cast<unsigned char*>(m.getVertexData(m.getNVert()));
    const float pos[4] = {xs[i], ys[i], 0.5f, 1.0f};
    std::memcpy(v, pos, 16);
    std::memcpy(v + 16, &color, 4);
    std::memset(v + 20, 0, 16);
    m.incNVert();
  }
  m.incNPri(2);
}

TEST_F(PrimitiveDrawGl, IndexedScreenQuadAppearsWhereItWasPlaced) {
  BaseMesh quad;
  quad.createPrQuad(7.5f, 7.5f, 16, 16, 0.5f);  // pixels 8 .. 23
  quad.setDiffuseColor(0xFFFF0000u);
  DrawPrimBM(quad);

  render_test::BackBuffer pixels(device);
  ASSERT_TRUE(pixels.Valid());
  EXPECT_TRUE(Near(pixels.At(8, 8), 0xFF0000));
  EXPECT_TRUE(Near(pixels.At(23, 23), 0xFF0000));
  EXPECT_TRUE(Near(pixels.At(7, 8), 0x000000));
  EXPECT_TRUE(Near(pixels.At(24, 23), 0x000000));
  EXPECT_TRUE(Near(pixels.At(60, 60), 0x000000));
}

TEST_F(PrimitiveDrawGl, QuadListIsDrawnThroughTheSharedQuadIndices) {
  BaseMesh quads;
  quads.create(8, 0, VertexFormat::VertexTnL2, PrimitiveType::TriangleList, false);
  quads.setIsQuadList();
  AddQuad(quads, 40, 40, 56, 56, 0xFF00FF00u);
  AddQuad(quads, 70, 40, 86, 56, 0xFF0000FFu);
  DrawPrimBM(quads);

  render_test::BackBuffer pixels(device);
  ASSERT_TRUE(pixels.Valid());
  EXPECT_TRUE(Near(pixels.At(40, 40), 0x00FF00));
  EXPECT_TRUE(Near(pixels.At(55, 55), 0x00FF00));
  EXPECT_TRUE(Near(pixels.At(70, 40), 0x0000FF));
  EXPECT_TRUE(Near(pixels.At(85, 55), 0x0000FF));
  EXPECT_TRUE(Near(pixels.At(62, 48), 0x000000));
}

TEST_F(PrimitiveDrawGl, MeshReadFromItsStoredFormDrawsTheSame) {
  BaseMesh quad;
  quad.createPrQuad(99.5f, 99.5f, 10, 10, 0.5f);  // pixels 100 .. 109
  quad.setDiffuseColor(0xFFFFFF00u);
  MemOutStream out(4096);
  out << quad;
  MemInStream in;
  BaseMesh read;
  in >> read;
  read.setShader(-1);
  DrawBM(read);

  render_test::BackBuffer pixels(device);
  ASSERT_TRUE(pixels.Valid());
  EXPECT_TRUE(Near(pixels.At(100, 100), 0xFFFF00));
  EXPECT_TRUE(Near(pixels.At(109, 109), 0xFFFF00));
  EXPECT_TRUE(Near(pixels.At(110, 105), 0x000000));
}

// Depth-tested immediate drawing writes depth even when the effect current before it was begun with depth
// writes off (as the selection highlight is after a stroke): making the lines' shader current ends that
// effect, which puts its starting states back. A far quad drawn after a near one stays hidden behind it,
// as the model stays behind the ground grid's lines that pass in front of it.
TEST_F(PrimitiveDrawGl, DepthTestedImmediateDrawingWritesDepthWhateverEffectWasCurrent) {
  const struct {
    const char* before;  // the effect current before, begun with depth writes off; none if empty
  } cases[] = {{""}, {"selection"}, {"lines.fx"}};
  render_test::ScratchData data;  // the shipped shaders
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    IRS->ClearDevice(0xFF000000u, true, true, false);
    IRS->SetShader(-1, 0);
    if (*c.before) {
      IRS->EnableZWrite(false);
      IRS->SetShader(IRS->GetShaderID(c.before), 0);
    }
    rsRestoreShader();
    rsEnableZ(true);
    rsRect(Rct(20, 20, 40, 40), 0.2f, 0xFFFF0000u);
    rsFlush(true);
    rsRect(Rct(10, 10, 60, 60), 0.6f, 0xFF0000FFu);
    rsFlush(true);
    IRS->SetShader(-1, 0);

    render_test::BackBuffer pixels(device);
    ASSERT_TRUE(pixels.Valid());
    EXPECT_TRUE(Near(pixels.At(40, 40), 0xFF0000));
    EXPECT_TRUE(Near(pixels.At(15, 15), 0x0000FF));
  }
}

}  // namespace
