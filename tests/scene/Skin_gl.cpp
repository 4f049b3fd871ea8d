// Skins drawn by the real render system on the OpenGL device: one pose blended on the processor and the
// same pose blended by the effect from "BonesArray" cover the same pixels, with flat test effects that
// paint every covered pixel white.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SceneTestSupport.h"
#include "engine_root/Camera.h"
#include "engine_root/Root.h"
#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "scene/Model.h"
#include "scene/Shader.h"
#include "scene/Skin.h"
#include "scene/SkinningKernels.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"
#include "support/GlRenderFixture.h"

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000u;

// Processor skins: world-space vertices (format 3), white.
constexpr const char* kFlatCpu = R"(
mat4 WorldViewProjTM;
vertex PlaceVS {
  in vec4 POSITION0;
  void main() { gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM; }
}
fragment WhiteFS {
  void main() { gl_FragColor = vec4(1.0); }
}
technique Main { pass P0 { VertexShader = PlaceVS; FragmentShader = WhiteFS; ZEnable = false; CullMode = None; } }
)";

// Packed skins (format 22) blended as the shipped GPU skin effect does, white.
constexpr const char* kFlatGpu = R"(
mat4 ViewProjTM;
vec4 BonesArray[256];
vertex SkinVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec4 COLOR2;
  vec3 BonePoint(int i, vec4 p) { return vec3(dot(p, BonesArray[i]), dot(p, BonesArray[i + 1]), dot(p, BonesArray[i + 2])); }
  void main() {
    ivec3 bone = ivec3(floor(COLOR2.bgr * 255.0 + 0.5));
    float w0 = COLOR0.a, w1 = COLOR2.a, w2 = max(0.0, 1.0 - w0 - w1);
    vec4 p = vec4(POSITION0.xyz, 1.0);
    vec3 world = w0 * BonePoint(bone.x, p) + w1 * BonePoint(bone.y, p) + w2 * BonePoint(bone.z, p);
    gl_Position = vec4(world, 1.0) * ViewProjTM;
  }
}
fragment WhiteFS {
  void main() { gl_FragColor = vec4(1.0); }
}
technique Main { pass P0 { VertexShader = SkinVS; FragmentShader = WhiteFS; ZEnable = false; CullMode = None; } }
)";

RenderSystemDX9& RS() {
  static render_test::ScratchData data({{"Shaders/SkinFlatCpu.fx", kFlatCpu}, {"Shaders/SkinFlatGpu.fx", kFlatGpu}});
  // When another test of the process started the render system, its start registered the shader folder
  // with that test's resource manager, not with this one.
  static const bool folders = IRM->RegisterPath("Shaders", "Shaders", 1);
  (void)folders;
  return render_test::StartedRenderSystem();
}

std::vector<uint32_t> ReadBackBuffer(IDirect3DDevice9* device) {
  UINT width = 0, height = 0;
  std::vector<uint32_t> pixels = render_test::ReadBackBuffer(device, &width, &height);
  if (width != UINT(kSize) || height != UINT(kSize)) pixels.clear();
  return pixels;
}

// A strip of 4 x 4 quads in the plane y = 100 facing the camera, x and z from -40 to 40; vertices weighted
// between bone 0 and bone 1 by their x.
void MakeStrip(Skin* skin) {
  struct V {
    float p[3], n[3];
    int32_t b[2];
    float w, u, v;
  };
  static_assert(sizeof(V) == 44);
  std::vector<V> verts;
  std::vector<uint16_t> idx;
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) {
      const float x = -40.0f + 20.0f * float(i), z = -40.0f + 20.0f * float(j);
      verts.push_back({{x, 100, z}, {0, -1, 0}, {0, 1}, 1.0f - float(i) / 4.0f, float(i) / 4, float(j) / 4});
    }
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const uint16_t a = uint16_t(j * 5 + i), b = uint16_t(a + 1), c = uint16_t(a + 5), d = uint16_t(a + 6);
      for (uint16_t k : {a, c, b, b, c, d}) idx.push_back(k);
    }
  skin->Base.create(int(verts.size()), int(idx.size()), VertexFormat::VertexB2, PrimitiveType::TriangleList);
  skin->Base.setNVert(int(verts.size()));
  std::memcpy(skin->Base.getVertexData(), verts.data(), verts.size() * sizeof(V));
  skin->Base.setIndices(idx.data(), int(idx.size()));
}

// The skin through its own record, as a model file gives it: the drawn mesh and palette are made.
bool AsRead(Skin* skin) {
  MemOutStream out(1 << 16);
  skin->Serialize(out);
  std::vector<unsigned char> record = {0, 0, 0, 0};
  record.insert(record.end(), MemOutStream::s_pBuf, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
  MemInStream in(record.data(), int32_t(record.size()));
  return skin->Unserialize(in);
}

class SkinGl : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_test::RegisterClassesOnce();
    rs = &RS();
    device = GetD3DDevice();
    ASSERT_NE(device, nullptr);
    rs->active = true;
    camera.SetPerspective(3.14159265f / 2.0f, 10.0f, 10000.0f, 1.0f);
    camera.SetViewport(Rct(0, 0, float(kSize), float(kSize)));
    scene.LinkChild(&camera);
  }
  void TearDown() override { scene.children.clear(); }

  std::vector<uint32_t> RenderFrame() {
    EXPECT_TRUE(IRS->BeginFrame());
    for (DWORD s = 0; s < 8; ++s) device->SetTexture(s, nullptr);
    const Rct whole(0, 0, float(kSize), float(kSize));
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
    // The bones compose their matrices from an identity stack, as a model's drawing starts them.
    ResetWorldTMStack(nullptr);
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
};

}  // namespace

TEST_F(SkinGl, ProcessorAndEffectSkinsOfOnePoseCoverTheSamePixels) {
  // Two bones: the first where the mesh was modelled, the second turned 40 degrees about the view axis and
  // moved to the side, so the strip bends.
  Model* model = new Model;
  model->Loaded = true;
  TransformNode* bones[2];
  for (int i = 0; i < 2; ++i) {
    bones[i] = new TransformNode;
    bones[i]->SetName(i == 0 ? "root" : "tip");
    model->LinkChild(bones[i]);
  }
  Matrix4D turn;
  turn.rotation(Vector3D(0, 1, 0), 0.7f);
  turn.setTranslation(Vector3D(15, 0, 10));
  bones[0]->SetTransform(Matrix4D::identity);
  bones[1]->SetTransform(turn);
  auto* skin = new Skin;
  skin->AddBoneName("root");
  skin->AddBoneName("tip");
  skin->SetBindMatrices({Matrix4D::identity, Matrix4D::identity});
  MakeStrip(skin);
  skin->Influences = 2;
  model->LinkChild(skin);
  ASSERT_TRUE(AsRead(skin));
  ComposeWorldTM = true;

  auto* cpuShader = new Shader;
  cpuShader->SetName("SkinFlatCpu");
  scene.LinkChild(cpuShader);
  scene.LinkChild(model);
  for (int mode : {0, 1}) {
    if (!ForceSkinningKernels(mode)) continue;
    SCOPED_TRACE(mode);
    const std::vector<uint32_t> cpu = RenderFrame();

    // The same model with its skin replaced by a GPU skin, drawn with the effect skin.
    bool changed = false;
    ConvertSkinsToGPU(model, changed);
    ASSERT_TRUE(changed);
    cpuShader->SetName("SkinFlatGpu");
    cpuShader->ShaderID = -1;
    const std::vector<uint32_t> gpu = RenderFrame();
    ASSERT_EQ(gpu.size(), cpu.size());

    int covered = 0, differ = 0;
    for (size_t i = 0; i < cpu.size(); ++i) {
      const bool a = (cpu[i] & 0xFFFFFF) != 0, b = (gpu[i] & 0xFFFFFF) != 0;
      covered += a;
      differ += a != b;
    }
    EXPECT_GT(covered, 1000) << "the strip fills a good part of the window";
    EXPECT_LE(differ, covered / 50) << "edge pixels at most";

    // Back to a processor skin for the next kernel set.
    auto* again = new Skin;
    again->AddBoneName("root");
    again->AddBoneName("tip");
    again->SetBindMatrices({Matrix4D::identity, Matrix4D::identity});
    MakeStrip(again);
    ASSERT_TRUE(AsRead(again));
    model->ReplaceChild(model->children.back(), again);
    cpuShader->SetName("SkinFlatCpu");
    cpuShader->ShaderID = -1;
  }
  ForceSkinningKernels(0);
  ComposeWorldTM = false;
}

// The shipped effects of this library build on the device; the GPU skin one reads "BonesArray".
TEST_F(SkinGl, ShippedSkinAndImpostorEffectsBuild) {
  for (const char* name : {"bump_default", "bump_tangents", "leafs_impostor"}) {
    SCOPED_TRACE(name);
    const int id = IRS->GetShaderID(name);
    ASSERT_GE(id, 0);
    EXPECT_EQ(IRS->GetShaderNumPasses(id), 1);
  }
  EXPECT_GE(IRS->FindShaderParam(IRS->GetShaderID("bump_default"), "BonesArray"), 0);
}

// A merged billboard stands at its centre and is spread along the camera's axes by the impostor effect: a
// square of leaves 20 units wide at depth 100 covers the middle of the window and nothing beside it.
TEST_F(SkinGl, BillboardImpostorsFaceTheCamera) {
  const int white = IRS->CreateTexture("impostor_white", 1, 1, 3 /* ARGB8888 */, 1, 3 /* managed */, false, 0, false);
  ASSERT_GE(white, 0);
  int pitch = 0;
  if (auto* texel = static_cast<uint32_t*>(IRS->LockTexture(white, &pitch, 0))) {
    *texel = 0xFFFFFFFFu;
    IRS->UnlockTexture(white, 0);
  }
  auto* model = new Model;
  model->Loaded = true;
  auto* texture = new Texture;
  texture->SetName("impostor_white");
  model->LinkChild(texture);
  auto* holder = new TransformNode;
  holder->LocalTM.setTranslation(Vector3D(0, 100, 0));
  model->LinkChild(holder);
  auto* leaf = new Geometry;
  leaf->SetName("#billboard");
  leaf->Create(4, 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  struct V {
    float x, y, z;
    uint32_t color;
    float u, v, u2, v2;
  };
  static_assert(sizeof(V) == 32);
  // Modelled in the y-z plane: the merge keeps only the spread (y, z) about the centre.
  const V corners[4] = {{0, -10, -10, 0, 0, 1, 0, 0}, {0, 10, -10, 0, 1, 1, 0, 0}, {0, -10, 10, 0, 0, 0, 0, 0},
                        {0, 10, 10, 0, 1, 0, 0, 0}};
  std::memcpy(leaf->Mesh.getVertexData(), corners, sizeof(corners));
  const uint16_t idx[6] = {0, 2, 1, 1, 2, 3};
  leaf->Mesh.setNVert(4);
  leaf->Mesh.setIndices(idx, 6);
  holder->LinkChild(leaf);
  ASSERT_EQ(FixupLoadedModel(model, ""), model);
  ASSERT_NE(model->FindGroup("Billboards"), nullptr);
  scene.LinkChild(model);
  ComposeWorldTM = true;
  const std::vector<uint32_t> px = RenderFrame();
  ComposeWorldTM = false;
  ASSERT_EQ(px.size(), size_t(kSize * kSize));
  auto at = [&](int x, int y) { return px[size_t(y) * kSize + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(at(64, 64), 0xFFFFFFu);
  EXPECT_EQ(at(60, 68), 0xFFFFFFu);
  EXPECT_EQ(at(64 + 12, 64), 0u);
  EXPECT_EQ(at(64, 64 - 12), 0u);
}
