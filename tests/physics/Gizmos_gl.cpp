// The physics gizmos drawn by the real render system on the OpenGL device and read back: a ball joint's
// outline and rods, a box shape's outline, and the contact rays of a box resting on the ground, each in its
// colour (within 1 per channel) where the camera puts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PhysicsTestSupport.h"
#include "engine_root/Camera.h"
#include "engine_root/Root.h"
#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "support/GlRenderFixture.h"

using namespace physics_test;

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF102030u;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  return render_test::StartedRenderSystem();
}

// The colour of `c` at alpha `a` over the background.
uint32_t Over(uint32_t c, int a) {
  uint32_t out = 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    const int v = (int((c >> s) & 0xFF) * a + int((kBackground >> s) & 0xFF) * (255 - a) + 127) / 255;
    out |= uint32_t(v) << s;
  }
  return out;
}

class PhysicsGizmosGl : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    rs = &RS();
    device = GetD3DDevice();
    ASSERT_NE(device, nullptr);
    rs->active = true;
    // At the origin looking along +y with +z up, 90 degrees wide: (x, y, z) lands on pixel
    // (64 + 64 x / y, 64 - 64 z / y).
    camera.SetPerspective(3.14159265f / 2.0f, 10.0f, 10000.0f, 1.0f);
    camera.SetViewport(Rct(0, 0, float(kSize), float(kSize)));
    scene.LinkChild(&camera);
  }
  void TearDown() override {
    scene.children.clear();
    PhysicsTest::TearDown();
  }

  std::vector<uint32_t> RenderFrame(SNode* content) {
    scene.children.resize(1);
    scene.LinkChild(content);
    --content->refCount;
    content->parent = nullptr;
    EXPECT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, float(kSize), float(kSize));
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
    scene.Render();
    IRS->FlushDrawCalls();
    IRS->SetShader(-1, 0);
    UINT width = 0, height = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(device, &width, &height);
    IRS->EnableEngineGui(false);
    IRS->EndFrame();
    if (width != UINT(kSize) || height != UINT(kSize)) pixels.clear();
    return pixels;
  }

  // Whether a pixel of the box [x0, x1] x [y0, y1] has the colour (within 1 per channel).
  static bool Shows(const std::vector<uint32_t>& px, uint32_t colour, int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y <= std::min(kSize - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(kSize - 1, x1); ++x)
        if (render_test::Near(px[size_t(y * kSize + x)], colour)) return true;
    return false;
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
  ::Root scene;
  PerspCamera camera;
};

TEST_F(PhysicsGizmosGl, BallJointOutlineAndRods) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(30, 20, 0), "A");
  o->Render();
  auto* ball = Add<BallSocketJoint>(Joints(o), "Ball");
  LinkTo(ball, a);
  ball->anchor = Vector3D(-30, 0, 0);  // (0, 20, 0) in the world
  ball->SetFlag(NODE_DRAW_GIZMO, true);
  const std::vector<uint32_t> px = RenderFrame(o);
  ASSERT_FALSE(px.empty());
  // The outline (radius 3 at distance 20: about 10 pixels) around the middle of the screen.
  EXPECT_TRUE(Shows(px, 0xFFCCCC66u, 50, 50, 78, 78));
  // Rod A towards body 1 (+x, from 3 to 6 units: pixels 73 to 83), rod B towards the world's -x.
  EXPECT_TRUE(Shows(px, 0xFF6666CCu, 72, 58, 86, 70));
  EXPECT_TRUE(Shows(px, 0xFF66CC66u, 42, 58, 56, 70));
  EXPECT_FALSE(Shows(px, 0xFFCCCC66u, 0, 0, 30, 30)) << "nothing far from the joint";
}

TEST_F(PhysicsGizmosGl, BoxOutlineAtItsPlacement) {
  PhysicsObject* o = Layout();
  TransformNode* place = AddTransform(o, Vector3D(0, 300, 0), "Place");
  auto* box = Add<CollideBox>(Collidable(o), "Box");
  box->SetPlacementNode(place);
  box->SetFlag(NODE_DRAW_GIZMO, true);
  const std::vector<uint32_t> px = RenderFrame(o);
  ASSERT_FALSE(px.empty());
  // The near face's right edge at x = 50, y = 250: column 76 to 77, rows 52 to 76.
  EXPECT_TRUE(Shows(px, 0xFF66A8C6u, 75, 60, 78, 68));
  EXPECT_TRUE(Shows(px, 0xFF66A8C6u, 50, 60, 53, 68));
  EXPECT_TRUE(render_test::Near(px[2 * kSize + 2], kBackground)) << "the corner stays clear";
}

TEST_F(PhysicsGizmosGl, ContactRaysOfABoxOnTheGround) {
  PhysicsObject* o = Layout();
  Add<CollidePlane>(Collidable(o), "Ground");
  Body* b = AddBodyAt(o, Vector3D(0, 300, 49), "Box");
  Add<CollideBox>(Collidable(o), "Shape")->SetBody(b);
  o->Render();
  Collidable(o)->drawContacts = true;
  const std::vector<uint32_t> px = RenderFrame(o);
  ASSERT_FALSE(px.empty());
  ASSERT_GT(Collidable(o)->nContacts, 0);
  // Rays 30 units up from the bottom corners (x = +-50, y = 250 or 350, z = 0): near corners at columns
  // 51 and 77, from row 64 up to row 56.
  const uint32_t ray = Over(0xFFFFA8C6u, 0x66);
  EXPECT_TRUE(Shows(px, ray, 75, 56, 79, 63));
  EXPECT_TRUE(Shows(px, ray, 49, 56, 53, 63));
  EXPECT_FALSE(Shows(px, ray, 60, 20, 68, 40));
}

}  // namespace
