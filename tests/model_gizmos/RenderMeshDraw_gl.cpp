// Render meshes drawn through the comms renderer on the OpenGL device: a plane coloured by its ambient
// light shows its colour where it was placed, its 60-byte vertices read for position and colour, and
// after a move of its world copy it shows up at the new place and no longer at the old one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "comms/cPrimitiveShapes.h"
#include "comms/cRenderMesh.h"
#include "comms/cSceneNode.h"
#include "engine_root/Camera.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "model_gizmos/RenderStub.h"
#include "support/GlRenderFixture.h"

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF102030u;
using render_test::Near;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  return render_test::StartedRenderSystem();
}

class RenderMeshGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    previous = comms::cCurrentRender;
    comms::cCurrentRender = &stub;
    camera.SetViewport(Rct(0, 0, kSize, kSize));
    camera.SetPerspective(60 * 3.14159265f / 180, 1.0f, 1000.0f, 1.0f);
    // Straight down onto the x-z plane from 8 units up, x to the right of the picture.
    camera.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 0, 1), Vector3D(0, -1, 0));
    camera.SetPos(Vector3D(0, 8, 0));
  }
  void TearDown() override {
    comms::cCurrentRender = previous;
    SetCurrentCamera(nullptr);
  }
  std::vector<uint32_t> Frame(const comms::cSceneNode& scene) {
    return render_test::ClearedFrame(kBackground, [&] {
      camera.Render();
      scene.Draw();
    });
  }
  Vector3D Project(const comms::cVec3& p) const {
    Vector4D v(p.x, p.y, p.z, 1);
    camera.Transform(ICamera::World, ICamera::Screen, v);
    return Vector3D(v.x, v.y, v.z);
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, const Vector3D& s) {
    const int x = int(std::lround(s.x)), y = int(std::lround(s.y));
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return 0;
    return pixels[size_t(y) * kSize + size_t(x)];
  }

  RenderSystemDX9* rs = nullptr;
  comms::cRender* previous = nullptr;
  Surface::gRenderStub stub;
  PerspCamera camera;
};

TEST_F(RenderMeshGl, PlaneShowsItsLitColourWhereItIsPlaced) {
  comms::cPlaneParams params;
  params.Width = 2;
  params.Height = 2;
  params.SegmentsX = 2;
  params.SegmentsY = 2;
  comms::cRenderMesh* plane = comms::cCreatePlane(params);
  ASSERT_NE(plane, nullptr);
  plane->Material.Ambient = comms::cColor(1, 0.5f, 0, 1);
  plane->SetAmbient(comms::cColorWhite);
  comms::cSceneNode scene(plane);

  std::vector<uint32_t> pixels = Frame(scene);
  EXPECT_TRUE(Near(At(pixels, Project(comms::cVec3(0.3f, 0, 0.2f))), 0xFF8000u, 2));
  EXPECT_TRUE(Near(At(pixels, Project(comms::cVec3(-0.8f, 0, -0.7f))), 0xFF8000u, 2));
  EXPECT_TRUE(Near(At(pixels, Project(comms::cVec3(2.5f, 0, 0))), kBackground));

  // The world copy moved by (3, 0, 0) is what draws now; its colour came along with the copy.
  scene.Transform(comms::cMat4Translation(comms::cVec3(3, 0, 0)));
  pixels = Frame(scene);
  EXPECT_TRUE(Near(At(pixels, Project(comms::cVec3(3.3f, 0, 0.2f))), 0xFF8000u, 2));
  EXPECT_TRUE(Near(At(pixels, Project(comms::cVec3(0, 0, 0))), kBackground));
}

}  // namespace
