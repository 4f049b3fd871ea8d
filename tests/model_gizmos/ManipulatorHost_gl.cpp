// The comms renderer and the manipulator host on the OpenGL device: primitives drawn through the stub
// read back where they were placed (and the kinds it does not draw leave the picture alone), a hosted move
// gizmo shows its red, green and blue arrows along the projected axes, and a left-button drag fed as
// desktop events through the real message loop drags the target along the x arrow; W, E and R held on the
// keyboard switch the gizmo.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "comms/cMoveTool.h"
#include "comms/cQuat.h"
#include "comms/cVertexLayout.h"
#include "comms/cWidget.h"
#include "engine_root/Camera.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "model_gizmos/ManipulatorHost.h"
#include "model_gizmos/RenderStub.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "support/SdlMouse.h"
#include "support/GlRenderFixture.h"

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF203040u;
using render_test::Near;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  return render_test::StartedRenderSystem();
}

class GizmoGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    platform::ClearKeyState();
    // Looking at the origin from above, right and in front, so that no axis points at the camera.
    camera.SetViewport(Rct(0, 0, kSize, kSize));
    camera.SetPerspective(cManipulatorHost::kViewerFov * 3.14159265f / 180, 1.0f, 1000.0f, 1.0f);
    LookAtOrigin(Vector3D(6, 5, -10));
    Pump();
  }
  void TearDown() override {
    delete cManipulatorHost::Current();
    ManipulatorScale = nullptr;
    ManipulatorOrientation = nullptr;
    ManipulatorPosition = nullptr;
    comms::cRemoveAllWidgets();
    SetCurrentCamera(nullptr);
    platform::ClearKeyState();
    platform::SetForegroundWindow(nullptr);
    Pump();
  }

  // Left-handed axes: right = up x dir, up = dir x right.
  void LookAtOrigin(const Vector3D& eye) {
    auto cross = [](const Vector3D& a, const Vector3D& b) {
      return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    auto unit = [](const Vector3D& a) {
      const float k = 1 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
      return Vector3D(a.x * k, a.y * k, a.z * k);
    };
    const Vector3D dir = unit(Vector3D(-eye.x, -eye.y, -eye.z));
    const Vector3D right = unit(cross(Vector3D(0, 1, 0), dir));
    camera.SetAxes(right, cross(dir, right), dir);
    camera.SetPos(eye);
  }
  void BeginFrame() {
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
    camera.Render();
  }
  // One frame of the host; the back buffer as it drew it.
  std::vector<uint32_t> HostFrame() {
    BeginFrame();
    cManipulatorHost::Current()->Update();
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice());
    IRS->EndFrame();
    return pixels;
  }
  // The waiting desktop events translated and dispatched, as the main loop does.
  void Pump() {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      platform::TranslateMessage(&m);
      platform::DispatchMessage(&m);
    }
  }
  static Uint32 WindowId() {
    for (Uint32 i = 1; i < 256; ++i)
      if (SDL_GetWindowFromID(i)) return i;
    return 0;
  }
  void PushMouse(Uint32 type, int x, int y) {
    ASSERT_TRUE(test_support::PushLeftMouseEvent(WindowId(), type, x, y));
  }
  // Screen pixel of a world point under the test camera.
  Vector3D Project(const comms::cVec3& p) const {
    Vector4D v(p.x, p.y, p.z, 1);
    camera.Transform(ICamera::World, ICamera::Screen, v);
    return Vector3D(v.x, v.y, v.z);
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return 0;
    return pixels[size_t(y) * kSize + size_t(x)];
  }
  // Whether a pixel of the 3 x 3 block about (x, y) has the colour.
  static bool NearBlock(const std::vector<uint32_t>& pixels, float x, float y, uint32_t colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Near(At(pixels, int(std::lround(x)) + dx, int(std::lround(y)) + dy), colour, 2)) return true;
    return false;
  }
  static int Marked(const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels) n += !Near(p, kBackground);
    return n;
  }

  RenderSystemDX9* rs = nullptr;
  PerspCamera camera;
  comms::cVec3 position;
  comms::cQuat orientation;
};

TEST_F(GizmoGl, OnlyScreenPointsAndTrianglesAreDrawnEachPointOnItsPixel) {
  Surface::gRenderStub stub;
  const comms::cColorVertex tri[3] = {{-1, -1, 0, 0xFF0000FFu}, {1, -1, 0, 0xFF0000FFu}, {0, 1, 0, 0xFF0000FFu}};
  const int32_t idx[3] = {0, 1, 2};
  for (int kind : {0, 2, 3, 5, 6}) {
    SCOPED_TRACE(kind);
    BeginFrame();
    stub.DrawPrimitive(kind, comms::cColorVertexFormat(), tri, 3, idx, 3, 0);
    EXPECT_EQ(Marked(render_test::ReadBackBuffer(GetD3DDevice())), 0);
    IRS->EndFrame();
  }

  BeginFrame();
  stub.DrawPrimitive(4, comms::cColorVertexFormat(), tri, 3, idx, 3, 0);
  std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice());
  IRS->EndFrame();
  const Vector3D centre = Project(comms::cVec3(0, -0.2f, 0));
  EXPECT_TRUE(Near(At(pixels, int(centre.x), int(centre.y)), 0xFF0000u, 2));  // red, from 0xFF0000FF abgr
  EXPECT_GT(Marked(pixels), 50);

  // Three records, three pixels: nothing read past the list.
  const comms::cScreenPoint points[3] = {
      {10, 10, 0.5f, 1, 0xFF00FF00u}, {11, 10, 0.5f, 1, 0xFF00FF00u}, {40, 70, 0.5f, 1, 0xFFFF0000u}};
  BeginFrame();
  stub.DrawPrimitive(1, comms::cScreenPointFormat(), points, 3, nullptr, 0, 0);
  pixels = render_test::ReadBackBuffer(GetD3DDevice());
  IRS->EndFrame();
  EXPECT_TRUE(Near(At(pixels, 10, 10), 0x00FF00u, 2));
  EXPECT_TRUE(Near(At(pixels, 11, 10), 0x00FF00u, 2));
  EXPECT_TRUE(Near(At(pixels, 40, 70), 0x0000FFu, 2));
  EXPECT_EQ(Marked(pixels), 3);
}

TEST_F(GizmoGl, HostedMoveGizmoShowsItsArrowsAlongTheProjectedAxes) {
  cManipulatorHost* host = cManipulatorHost::Instance();
  cManipulatorHost::SetTargets(nullptr, &orientation, &position);
  ASSERT_EQ(host->GetMode(), 1);
  auto* tool = static_cast<comms::cMoveTool*>(comms::cGetWidget(host->GizmoId));
  ASSERT_NE(tool, nullptr);
  tool->screenSize = 40;  // the whole gizmo inside the 128-pixel view
  const std::vector<uint32_t> pixels = HostFrame();
  ASSERT_GT(tool->length, 0.0f);
  const comms::cVec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const uint32_t colours[3] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // On the shaft and on the cone.
    for (float t : {0.4f, 0.85f}) {
      const Vector3D s = Project(axes[i] * (t * tool->length));
      EXPECT_TRUE(NearBlock(pixels, s.x, s.y, colours[i])) << "at " << s.x << ", " << s.y;
    }
  }
  // Beyond the arrow tips nothing is drawn.
  for (int i = 0; i < 3; ++i) {
    const Vector3D s = Project(axes[i] * (1.6f * tool->length));
    EXPECT_TRUE(NearBlock(pixels, s.x, s.y, kBackground));
  }
}

TEST_F(GizmoGl, DraggingTheXArrowThroughTheMessageLoopMovesTheTargetAlongX) {
  cManipulatorHost* host = cManipulatorHost::Instance();
  cManipulatorHost::SetTargets(nullptr, &orientation, &position);
  auto* tool = static_cast<comms::cMoveTool*>(comms::cGetWidget(host->GizmoId));
  ASSERT_NE(tool, nullptr);
  tool->screenSize = 40;
  platform::SetForegroundWindow(rs->GetHWND());
  HostFrame();
  const float length = tool->length;
  const Vector3D grab = Project(comms::cVec3(0.85f * length, 0, 0));
  const Vector3D further = Project(comms::cVec3(1.85f * length, 0, 0));

  PushMouse(SDL_MOUSEMOTION, int(std::lround(grab.x)), int(std::lround(grab.y)));
  Pump();
  HostFrame();
  PushMouse(SDL_MOUSEBUTTONDOWN, int(std::lround(grab.x)), int(std::lround(grab.y)));
  Pump();
  HostFrame();
  EXPECT_EQ(tool->handle, 1);
  PushMouse(SDL_MOUSEMOTION, int(std::lround(further.x)), int(std::lround(further.y)));
  Pump();
  HostFrame();
  PushMouse(SDL_MOUSEBUTTONUP, int(std::lround(further.x)), int(std::lround(further.y)));
  Pump();
  const std::vector<uint32_t> pixels = HostFrame();
  EXPECT_EQ(tool->handle, 0);
  // About one arrow length along x (within the rounding of the pointer to whole pixels), nothing else.
  EXPECT_NEAR(position.x, length, 0.1f * length);
  EXPECT_NEAR(position.y, 0.0f, 1e-4f);
  EXPECT_NEAR(position.z, 0.0f, 1e-4f);
  // The gizmo follows: its y arrow now stands on the moved position.
  const Vector3D cone = Project(comms::cVec3(position.x, 0.85f * tool->length, 0));
  EXPECT_TRUE(NearBlock(pixels, cone.x, cone.y, 0x00FF00u)) << cone.x << ", " << cone.y;
}

TEST_F(GizmoGl, KeysWERSwitchTheGizmoThroughCommsInput) {
  comms::cVec3 scale(1, 1, 1);
  cManipulatorHost* host = cManipulatorHost::Instance();
  cManipulatorHost::SetTargets(&scale, &orientation, &position);
  platform::SetForegroundWindow(rs->GetHWND());
  struct Case {
    int vk;
    int mode;
    const char* widget;
  };
  const Case cases[] = {{'E', 2, "RotateTool"}, {'R', 3, "ScaleTool"}, {'W', 1, "MoveTool"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    platform::SetKeyDown(c.vk, true);
    HostFrame();
    platform::SetKeyDown(c.vk, false);
    HostFrame();
    EXPECT_EQ(host->GetMode(), c.mode);
    ASSERT_NE(comms::cGetWidget(host->GizmoId), nullptr);
    EXPECT_STREQ(comms::cGetWidget(host->GizmoId)->name.c_str(), c.widget);
  }
  // Without the keyboard the keys are not read.
  platform::SetForegroundWindow(nullptr);
  platform::SetKeyDown('E', true);
  HostFrame();
  platform::SetKeyDown('E', false);
  EXPECT_EQ(host->GetMode(), 1);
}

}  // namespace
