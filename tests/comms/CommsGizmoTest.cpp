// The move, rotate and scale gizmos driven through the widget registry with a real viewer: a camera at
// (0, 0, 10) looking down -z at a gizmo at the origin, the cursor placed on projected points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "comms/cInput.h"
#include "comms/cMoveTool.h"
#include "comms/cRotateTool.h"
#include "comms/cScaleTool.h"
#include "comms/cViewer.h"
#include "comms/cWidget.h"
#include "CommsRecordingRender.h"

using namespace comms;

namespace {

struct GizmoTest : ::testing::Test {
  GizmoTest() : viewer(Camera()) {}
  static cCamera Camera() {
    cCamera c;
    c.Init(0);
    c.position = cVec3(0, 0, 10);
    return c;
  }
  void SetUp() override {
    cRemoveAllWidgets();
    cReleaseInput();
    rec.render.SetViewer(&viewer);
  }
  void TearDown() override {
    cRemoveAllWidgets();
    cReleaseInput();
    std::memset(cKeyState, 0, sizeof(cKeyState));
    cMouseState = cMouseRecord();
  }
  template <class T>
  T* Add(T* widget) {
    cAddWidget(widget, 1);
    return widget;
  }
  // World units per pixel at the gizmo's depth.
  float PixelSize() const { return 10 * std::tan(30 * 3.14159265f / 180) / 240; }
  void Cursor(float dx, float dy) {
    cMouseState.x = static_cast<int>(std::lround(320 + dx));
    cMouseState.y = static_cast<int>(std::lround(240 + dy));
  }
  static void Queue(int type, bool down) {
    cInputEvent* e = new cInputEvent;
    e->type = type;
    e->code = kKeyLeftButton;
    e->down = down;
    e->dx = e->dy = 1;
    cInputQueue.Add(e);
  }
  void Press(float dx, float dy) {
    Cursor(dx, dy);
    cMouseState.left = 1;
    Queue(cInputEvent::kKey, true);
    cDispatchInput();
  }
  void Move(float dx, float dy) {
    Cursor(dx, dy);
    Queue(cInputEvent::kMouseMove, false);
    cDispatchInput();
  }
  void Release() {
    cMouseState.left = 0;
    Queue(cInputEvent::kKey, false);
    cDispatchInput();
  }

  cViewer viewer;
  comms_test::CurrentRecorder rec;
};

}  // namespace

TEST_F(GizmoTest, MoveCentreDragLooksDownZAndKeepsZ) {
  cVec3 pos;
  cMoveTool* tool = Add(new cMoveTool);
  tool->Attach(nullptr, &pos, 0);
  ASSERT_TRUE(tool->Update());
  EXPECT_NEAR(tool->length, 82 * PixelSize(), 1e-3);
  EXPECT_FALSE(tool->visible[2]);  // the z arrow points at the camera
  Press(0, 0);                     // on the centre, which also lies on the x and y arrows
  EXPECT_EQ(tool->handle, 4);
  EXPECT_NE(cGetInputFocus(), -1);
  EXPECT_NEAR(tool->dragPlane.normal.z, 1, 1e-6);
  Move(41, -20);
  EXPECT_NEAR(pos.x, 41 * PixelSize(), 2e-3);
  EXPECT_NEAR(pos.y, 20 * PixelSize(), 2e-3);
  EXPECT_EQ(pos.z, 0);
  Release();
  EXPECT_EQ(tool->handle, 0);
  EXPECT_EQ(cGetInputFocus(), -1);
}

TEST_F(GizmoTest, MoveArrowDragFollowsItsAxisOnlyAndDrawsOnlyThatArrow) {
  cVec3 pos(0, 0, 0);
  cMoveTool* tool = Add(new cMoveTool);
  tool->Attach(nullptr, &pos, 0);
  Press(60, 0);
  ASSERT_EQ(tool->handle, 1);
  Move(80, 0);
  EXPECT_NEAR(pos.x, 20 * PixelSize(), 2e-3);
  Move(80, 30);  // off the axis: only x follows
  EXPECT_EQ(pos.y, 0);
  EXPECT_EQ(pos.z, 0);

  rec.render.Clear();
  tool->Render();
  int yellowLines = 0, greenLines = 0;
  for (const auto& l : rec.render.lines) {
    yellowLines += l.colour == cColorYellow;
    greenLines += l.colour == cColorGreen;
  }
  EXPECT_GT(yellowLines, 0);
  EXPECT_EQ(greenLines, 0);
  // The value text: one screen-point primitive for the x arrow.
  int texts = 0;
  for (const auto& p : rec.render.primitives) texts += p.type == 1;
  EXPECT_EQ(texts, 1);
}

TEST_F(GizmoTest, MoveMissesLostReleasesOptionsAndParallelRays) {
  cVec3 pos;
  cQuat turned(0, 0, std::sin(3.14159265f / 4), std::cos(3.14159265f / 4));  // 90 degrees about z
  cMoveTool* tool = Add(new cMoveTool);
  tool->Attach(&turned, &pos, 0);

  Press(150, 150);  // far from everything
  EXPECT_EQ(tool->handle, 0);
  EXPECT_EQ(cGetInputFocus(), -1);
  Release();

  Press(60, 0);
  ASSERT_EQ(tool->handle, 1);
  tool->SetOption(1);  // local axes asked for during the drag
  EXPECT_EQ(tool->space, 0);
  // The button comes up where no key-up reaches the gizmo: the next move ends the drag.
  cMouseState.left = 0;
  Move(70, 0);
  EXPECT_EQ(tool->handle, 0);
  EXPECT_EQ(tool->space, 1);
  EXPECT_EQ(cGetInputFocus(), -1);
  tool->Update();
  EXPECT_NEAR(tool->axes[0].direction.y, 1, 1e-5);  // the local x axis is world y

  cMoveTool bare;
  bare.Attach(nullptr, &pos, 0);
  bare.SetOption(1);
  EXPECT_EQ(bare.space, 0);  // no orientation: no local space

  // A centre drag whose ray runs parallel to the drag plane keeps the previous position.
  tool->SetOption(0);
  Press(0, 0);
  ASSERT_EQ(tool->handle, 4);
  Move(10, 0);
  const cVec3 before = pos;
  tool->dragPlane = cPlane::FromPointNormal(cVec3Zero, cVec3(1, 0, 0));
  Move(0, 0);
  EXPECT_EQ(pos, before);
}

TEST_F(GizmoTest, RotatePicksOuterBandRingsAndSphere) {
  cVec3 pos;
  cQuat q = cQuatIdentity;
  cRotateTool* tool = Add(new cRotateTool);
  tool->Attach(&q, &pos, 0);
  const float L = 104;  // pixels
  struct Case {
    float dx, dy;
    int handle;
  } cases[] = {
      {0.9f * L, 0, 5}, {1.1f * L, 0, 5},          // the outer band, also where the sphere's outline reaches
      {0, -0.4f * L, 2}, {0.3f * L, 0, 3},         // on the x and y rings (seen edge-on)
      {0.3f * L, -0.3f * L, 1}, {1.3f * L, 0, 0},  // the sphere elsewhere; outside everything
  };
  for (const Case& c : cases) {
    Press(c.dx, c.dy);
    EXPECT_EQ(tool->handle, c.handle) << c.dx << "," << c.dy;
    Release();
  }
}

TEST_F(GizmoTest, RotateOuterRingAngleWrapsAndFreeDragGoesOnOffTheSphere) {
  cVec3 pos;
  cQuat q = cQuatIdentity;
  cRotateTool* tool = Add(new cRotateTool);
  tool->Attach(&q, &pos, 0);
  const float r = 104;
  Press(r, 0);
  ASSERT_EQ(tool->handle, 5);
  auto at = [&](float degrees) {
    const float a = degrees * 3.14159265f / 180;
    Move(r * std::cos(a), -r * std::sin(a));
  };
  at(90);
  const float quarter = tool->angle;
  EXPECT_NEAR(std::fabs(quarter), 90, 1.0);
  at(190);
  EXPECT_NEAR(tool->angle, -quarter / 90 * 170, 1.0);
  at(0);  // back to the grab direction: the start orientation again
  EXPECT_NEAR(q.w, 1, 1e-3);
  Release();

  Press(20, -20);
  ASSERT_EQ(tool->handle, 1);
  Move(30, -20);
  const cQuat onSphere = q;
  Move(400, -20);  // far off the sphere: the rotation goes on
  EXPECT_EQ(tool->handle, 1);
  EXPECT_GT(std::fabs(q.y - onSphere.y) + std::fabs(q.x - onSphere.x), 0.05f);
  Release();
}

TEST_F(GizmoTest, ScaleAxisCubeAndCentreCube) {
  cVec3 pos, scale(1, 1, 1);
  cQuat q = cQuatIdentity;
  cScaleTool* tool = Add(new cScaleTool);
  tool->Attach(&scale, &q, &pos);
  struct Case {
    float to;
    float expected;
  } cases[] = {{164, 2}, {0, 0}, {82, 1}};
  for (const Case& c : cases) {
    scale = cVec3(1, 1, 1);
    Press(82, 0);
    ASSERT_EQ(tool->handle, 1);
    Move(c.to, 0);
    EXPECT_NEAR(scale.x, c.expected, 0.02f) << c.to;
    EXPECT_EQ(scale.y, 1);
    Release();
  }

  // The centre cube scales the visible axes (x and y; z points at the camera) by the rightward drag.
  scale = cVec3(1, 1, 1);
  Press(0, 0);
  ASSERT_EQ(tool->handle, 4);
  Move(41, 10);
  EXPECT_NEAR(scale.x, 1.5f, 0.02f);
  EXPECT_NEAR(scale.y, 1.5f, 0.02f);
  EXPECT_EQ(scale.z, 1);
  Release();

  cScaleTool partial;
  partial.Attach(&scale, nullptr, &pos);
  EXPECT_EQ(partial.scale, nullptr);
  EXPECT_FALSE(partial.Update());
}
