// Scenes drawn by the real render system on the OpenGL device and read back from the back buffer: a root
// with a camera, a directional light, a shader, a surface material and a geometry node renders a lit
// quad where the camera puts it, in the colour the light and the material give it; and an effect's light
// parameters follow the colours of the scene's "GameLight" node, frame by frame.
//
// The render system is the process's one object, initialised by the first test (a 128 x 128 window) over a
// scratch data folder holding copies of the engine's shaders and the effects of these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SceneTestSupport.h"
#include "engine_root/Camera.h"
#include "engine_root/Root.h"
#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "scene/Geometry.h"
#include "scene/LightSource.h"
#include "scene/Shader.h"
#include "scene/SurfaceMaterial.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF102030u;

// A pass without code: the fixed-function pipeline, lit by the device's lights and material.
constexpr const char* kLitEffect = R"(
technique Lit {
  pass P0 {
    Lighting = true;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
  }
}
)";

// Paints every pixel of the geometry in the light's diffuse colour.
constexpr const char* kLightColourEffect = R"(
mat4 WorldViewProjTM;
vec4 LightDiffuse;

vertex PlaceVS {
  in vec4 POSITION0;
  void main() { gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM; }
}

fragment LightFS {
  void main() { gl_FragColor = vec4(LightDiffuse.rgb, 1.0); }
}

technique Main {
  pass P0 {
    VertexShader = PlaceVS;
    FragmentShader = LightFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = false;
  }
}
)";

RenderSystemDX9& RS() {
  static render_test::ScratchData data({{"Shaders/SceneLit.fx", kLitEffect},
                                         {"Shaders/SceneLightColour.fx", kLightColourEffect}});
  return render_test::StartedRenderSystem();
}

// The back buffer as 0xAARRGGBB words, row by row; empty unless it is kSize x kSize.
std::vector<uint32_t> ReadBackBuffer(IDirect3DDevice9* device) {
  UINT width = 0, height = 0;
  std::vector<uint32_t> pixels = render_test::ReadBackBuffer(device, &width, &height);
  if (width != UINT(kSize) || height != UINT(kSize)) pixels.clear();
  return pixels;
}

using render_test::Near;

float Channel(uint32_t color, int shift) { return float((color >> shift) & 0xFF) / 255.0f; }

// What the fixed-function lighting gives a surface lit by one directional light at cosine `facing`, with
// no emissive colour and no global ambient: material ambient x light ambient + material diffuse x light
// diffuse x facing, per channel, clamped.
uint32_t LitColour(uint32_t matAmbient, uint32_t matDiffuse, uint32_t lightAmbient, uint32_t lightDiffuse,
                   float facing) {
  uint32_t out = 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    const float v = Channel(matAmbient, s) * Channel(lightAmbient, s) +
                    Channel(matDiffuse, s) * Channel(lightDiffuse, s) * std::max(facing, 0.0f);
    out |= uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) << s;
  }
  return out;
}

// A square facing the camera (normals along -y) at depth 100, x and z from 0 to 50: with the test camera
// it covers the upper right quarter of the middle of the screen, pixels 64 to 96 across and 32 to 64 down.
void MakeQuad(Geometry* g) {
  g->Create(4, 6, VertexFormat::VertexN, PrimitiveType::TriangleList);
  struct V {
    float x, y, z, nx, ny, nz, u, v;
  };
  static_assert(sizeof(V) == 32);
  const V corners[4] = {{0, 100, 0, 0, -1, 0, 0, 1},
                        {50, 100, 0, 0, -1, 0, 1, 1},
                        {0, 100, 50, 0, -1, 0, 0, 0},
                        {50, 100, 50, 0, -1, 0, 1, 0}};
  const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  g->Mesh.setNVert(4);
  g->Mesh.setNInd(6);
  g->Mesh.setNPri(2);
  ASSERT_EQ(g->Mesh.getVertexStride(), int(sizeof(V)));
  std::memcpy(g->Mesh.getVertexData(), corners, sizeof(corners));
  std::memcpy(g->Mesh.getIndices(), indices, sizeof(indices));
}

class SceneGl : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_test::RegisterClassesOnce();
    rs = &RS();
    device = GetD3DDevice();
    ASSERT_NE(device, nullptr);
    rs->active = true;

    // A camera at the origin looking along +y with +z up, 90 degrees wide, filling the window.
    camera.SetPerspective(3.14159265f / 2.0f, 10.0f, 10000.0f, 1.0f);
    camera.SetViewport(Rct(0, 0, float(kSize), float(kSize)));
    MakeQuad(&quad);
    light.SetName("GameLight");
    scene.LinkChild(&camera);
    scene.LinkChild(&light);
  }
  void TearDown() override {
    // The nodes are the test's own: the list goes without releasing them.
    scene.children.clear();
  }

  // One frame: clear, the scene through Root::Render, the queue flushed; the back buffer read back.
  std::vector<uint32_t> RenderFrame() {
    EXPECT_TRUE(IRS->BeginFrame());
    // Device states the scene does not set: no global ambient, no specular highlight, the stage-0 colour
    // being the lit vertex colour; no light left on by an earlier frame.
    device->SetRenderState(D3DRS_AMBIENT, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    for (DWORD i = 0; i < 8; ++i) device->LightEnable(i, FALSE);
    for (DWORD s = 0; s < 8; ++s) device->SetTexture(s, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    const Rct whole(0, 0, float(kSize), float(kSize));
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);

    scene.Render();
    IRS->FlushDrawCalls();
    IRS->SetShader(-1, 0);
    std::vector<uint32_t> pixels = ReadBackBuffer(device);
    IRS->EnableEngineGui(false);
    IRS->EndFrame();
    return pixels;
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
  Root scene;
  PerspCamera camera;
  DirectionalLight light;
  Shader shader;
  SurfaceMaterial material;
  Geometry quad;
};

TEST_F(SceneGl, ALitQuadAppearsWhereTheCameraPutsItInTheLightAndMaterialColours) {
  shader.SetName("SceneLit");
  scene.LinkChild(&shader);
  scene.LinkChild(&material);
  scene.LinkChild(&quad);

  struct Case {
    Vector3D direction;  // where the light shines
    float facing;        // the cosine between the quad's normal and the way to the light
    uint32_t lightAmbient, lightDiffuse, matAmbient, matDiffuse;
  };
  const Case cases[] = {
      {Vector3D(0, 1, 0), 1.0f, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFC08040u},  // head on: the diffuse
      {Vector3D(0, 3, -4), 0.6f, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFC08040u},  // slanted: dimmer
      {Vector3D(0, 1, 0), 1.0f, 0xFF404040u, 0xFF80FF40u, 0xFF2040FFu, 0xFFC08040u},  // coloured, with ambient
      {Vector3D(0, -1, 0), 0.0f, 0xFF404040u, 0xFFFFFFFFu, 0xFF2040FFu, 0xFFC08040u},  // from behind: ambient
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "light " << c.lightDiffuse << " facing " << c.facing);
    light.SetDirection(c.direction);
    light.SetAmbient(c.lightAmbient);
    light.SetDiffuse(c.lightDiffuse);
    material.Ambient = c.matAmbient;
    material.Diffuse = c.matDiffuse;

    const std::vector<uint32_t> pixels = RenderFrame();
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    auto at = [&](int x, int y) { return pixels[size_t(y) * kSize + size_t(x)]; };
    const uint32_t lit = LitColour(c.matAmbient, c.matDiffuse, c.lightAmbient, c.lightDiffuse, c.facing);
    for (const auto& [x, y] : {std::pair{80, 48}, {66, 34}, {94, 62}})
      EXPECT_TRUE(Near(at(x, y), lit)) << x << "," << y;
    // Left of it, below it, and the far corner: the cleared background.
    for (const auto& [x, y] : {std::pair{48, 48}, {80, 80}, {61, 48}, {80, 67}, {5, 120}})
      EXPECT_TRUE(Near(at(x, y), kBackground)) << x << "," << y;
  }
  // The light took device light 0 on its first frame.
  EXPECT_EQ(light.LightIndex, 0);
}

TEST_F(SceneGl, AnEffectDrawsInTheColoursOfTheGameLightNode) {
  shader.SetName("SceneLightColour");
  scene.LinkChild(&shader);
  scene.LinkChild(&quad);

  for (const uint32_t colour : {0xFF3366CCu, 0xFFE0A010u}) {
    static_cast<ILight&>(light).SetDiffuse(colour);
    const std::vector<uint32_t> pixels = RenderFrame();
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    EXPECT_TRUE(Near(pixels[48 * kSize + 80], colour));
    EXPECT_TRUE(Near(pixels[48 * kSize + 48], kBackground));
  }
}

}  // namespace
