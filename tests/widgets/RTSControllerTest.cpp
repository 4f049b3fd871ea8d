// The strategy camera under a hand-moved clock and injected key and cursor state, steering a camera that
// stores its world matrix and maps projection space to a small box ahead of it.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/BasicNodes.h"
#include "math/FakeCamera.h"
#include "platform/win/KeyState.h"
#include "widgets/RTSController.h"

namespace {

int64_t g_ticks = 0;
bool Counter(int64_t* v) {
  *v = g_ticks;
  return true;
}
bool Frequency(int64_t* v) {
  *v = 1000;
  return true;
}

// World matrix kept; projection (x, y) maps to pos + fwd * 10 + right * 5x + up * 5y.
class StoredCamera : public FakeCamera {
 public:
  const Matrix4D& GetWorldTM() const override { return world; }
  void SetWorldTM(const Matrix4D& m) override { world = m; }
  void Transform(int from, int to, Vector4D& v) const override {
    if (from != Projection || to != World) return;
    const Vector3D right = world.GetXRow(), up = world.GetYRow(), fwd = world.GetZRow();
    const Vector3D p = world.getTranslation() + fwd * 10.0f + right * (5.0f * v.x) + up * (5.0f * v.y);
    v = Vector4D(p.x, p.y, p.z, 1);
  }
  Vector3D Pos() const { return world.getTranslation(); }
  Matrix4D world;
};

// Looking along +y, pitched down by `pitch`, at pos; a rotation (right x up = view direction), so right is -x.
Matrix4D Pose(float pitch, const Vector3D& pos) {
  const Vector3D fwd(0, std::cos(pitch), -std::sin(pitch));
  const Vector3D right(-1, 0, 0);
  Vector3D up;
  up.cross(fwd, right);
  Matrix4D m;
  m.fromBasis(right, up, fwd, pos);
  return m;
}

float FlatGround(float, float) { return 300.0f; }

class RTSControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ticks = 1'000'000;
    Timer::SetCounterSource(&Counter, &Frequency);
    SetTerrainHeightQuery(nullptr);
    rts = std::make_unique<RTSController>();
    rts->SetExt(0, 0, 800, 600);
    platform::SetCursorPos(400, 300);
    camera.world = Pose(1.0471976f, Vector3D(0, 0, 5000));
  }
  void TearDown() override {
    for (int vk : {VK_UP, VK_NEXT, VK_PRIOR, VK_MENU})
      platform::SetKeyDown(vk, false);
    SetTerrainHeightQuery(nullptr);
    Timer::SetCounterSource(nullptr, nullptr);
  }
  void Frames(int count, int ms) {
    for (int i = 0; i < count; ++i) {
      g_ticks += ms;
      rts->Update();
    }
  }
  StoredCamera camera;
  ScopedCamera current{&camera};
  std::unique_ptr<RTSController> rts;
};

TEST_F(RTSControllerTest, UpForOneSecondAtTopZoomMovesFourThousandUnits) {
  platform::SetKeyDown(VK_UP, true);
  const Vector3D start = camera.Pos();
  Frames(20, 50);
  const Vector3D moved = camera.Pos() - start;
  EXPECT_NEAR(moved.norm(), 4000.0f, 1.0f);
  EXPECT_NEAR(moved.y / moved.norm(), std::cos(1.0471976f), 1e-4f);
}

TEST_F(RTSControllerTest, LongFrameMovesAsATenthOfASecond) {
  platform::SetKeyDown(VK_UP, true);
  const Vector3D start = camera.Pos();
  Frames(1, 300);
  EXPECT_NEAR((camera.Pos() - start).norm(), 400.0f, 0.1f);
}

TEST_F(RTSControllerTest, PageKeysZoomWithinRange) {
  platform::SetKeyDown(VK_PRIOR, true);
  Frames(5, 100);
  EXPECT_FLOAT_EQ(rts->Zoom, 1.0f);
  platform::SetKeyDown(VK_PRIOR, false);
  platform::SetKeyDown(VK_NEXT, true);
  Frames(25, 50);
  EXPECT_FLOAT_EQ(rts->Zoom, 0.0f);
  // Zoom 0 levels the view.
  EXPECT_NEAR(camera.world.GetZRow().z, 0.0f, 1e-5f);
}

TEST_F(RTSControllerTest, OnlyAnAltRightDragTurns) {
  rts->OnMouseMove(100, 100, 0);
  rts->OnRButtonDown(100, 100);
  rts->OnMouseMove(75, 100, 0);
  EXPECT_FALSE(rts->Turning);
  EXPECT_FLOAT_EQ(rts->TurnInput, 0.0f);
  platform::SetKeyDown(VK_MENU, true);
  EXPECT_FALSE(rts->OnRButtonDown(75, 100));
  EXPECT_FALSE(rts->OnMouseMove(50, 100, 0));
  EXPECT_FLOAT_EQ(rts->TurnInput, 1.0f);
  rts->OnRButtonUp(50, 100);
  EXPECT_FALSE(rts->Turning);
}

TEST_F(RTSControllerTest, CursorAtTheEdgePansAndInsideDoesNot) {
  const Vector3D start = camera.Pos();
  Frames(1, 50);
  EXPECT_NEAR((camera.Pos() - start).norm(), 0.0f, 1e-3f);
  platform::SetCursorPos(799, 300);  // right edge
  Frames(1, 50);
  const Vector3D moved = camera.Pos() - start;
  EXPECT_NEAR(moved.x, -200.0f, 0.01f);
  EXPECT_NEAR(moved.y, 0.0f, 0.01f);
}

TEST_F(RTSControllerTest, TerrainHoldsTheViewAboveTheGroundAndNoTerrainNoFollow) {
  Frames(1, 50);
  EXPECT_NEAR(camera.Pos().z, 5000.0f, 1e-2f);  // no terrain: the height stays
  SetTerrainHeightQuery(&FlatGround);
  Frames(1, 50);
  // The lowest point of the bottom edge sits on the ground, then 2000 (zoom 1) higher.
  Vector4D bottom(0, -1, 0, 1);
  Matrix4D lowered = camera.world;
  lowered.m[3][2] -= 2000.0f;
  StoredCamera probe;
  probe.world = lowered;
  probe.Transform(ICamera::Projection, ICamera::World, bottom);
  EXPECT_NEAR(bottom.z, 300.0f, 0.05f);
}

TEST_F(RTSControllerTest, NoCameraMovesNothingButTheClockRuns) {
  SetCurrentCamera(nullptr);
  platform::SetKeyDown(VK_UP, true);
  Frames(3, 100);
  SetCurrentCamera(&camera);
  const Vector3D start = camera.Pos();
  Frames(1, 0);  // 0.3 s elapsed, capped at 0.1
  EXPECT_NEAR((camera.Pos() - start).norm(), 400.0f, 0.1f);
}

}  // namespace
