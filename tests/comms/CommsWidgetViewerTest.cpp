// The comms widget registry and input dispatch, the camera and viewers, the shapes drawn through cRender
// and the grid widget.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "comms/cGrid.h"
#include "comms/cInput.h"
#include "comms/cQuat.h"
#include "comms/cText.h"
#include "comms/cViewer.h"
#include "comms/cWidget.h"
#include "CommsRecordingRender.h"

using namespace comms;
using comms_test::CurrentRecorder;

namespace {

std::vector<std::string> gLog;

// A widget that logs every call and answers from its settings.
struct Probe : cWidget {
  explicit Probe(const char* n, bool consume = false, bool capture = false, int* deaths = nullptr)
      : consume(consume), capture(capture), deaths(deaths) {
    name = n;
  }
  ~Probe() override {
    if (deaths) ++*deaths;
  }
  bool OnKeyDown(int32_t code) override {
    gLog.push_back(std::string(name.c_str()) + ":down" + std::to_string(code));
    if (capture) cCaptureInput();
    return consume;
  }
  bool OnKeyUp(int32_t code) override {
    gLog.push_back(std::string(name.c_str()) + ":up" + std::to_string(code));
    if (capture) cReleaseInput();
    return consume;
  }
  bool OnMouseMove(int32_t, int32_t) override {
    gLog.push_back(std::string(name.c_str()) + ":move");
    return consume;
  }
  bool OnWheel(int32_t steps) override {
    gLog.push_back(std::string(name.c_str()) + ":wheel" + std::to_string(steps));
    return true;
  }
  void Render() override { gLog.push_back(std::string(name.c_str()) + ":render"); }
  bool consume, capture;
  int* deaths;
};

void QueueKey(int code, bool down) {
  cInputEvent* e = new cInputEvent;
  e->type = cInputEvent::kKey;
  e->code = code;
  e->down = down;
  cInputQueue.Add(e);
}
void QueueMove(int dx, int dy) {
  cInputEvent* e = new cInputEvent;
  e->type = cInputEvent::kMouseMove;
  e->dx = dx;
  e->dy = dy;
  cInputQueue.Add(e);
}

// Key and button states for the viewers and gizmos (comms codes; 58 is Alt).
void SetKey(int code, bool down) {
  if (code == kKeyLeftButton) cMouseState.left = down;
  else if (code == kKeyRightButton) cMouseState.right = down;
  else if (code == kKeyMiddleButton) cMouseState.middle = down;
  else cKeyState[code + 1] = down;
}

struct RegistryTest : ::testing::Test {
  void SetUp() override {
    cRemoveAllWidgets();
    cReleaseInput();
    gLog.clear();
  }
  void TearDown() override {
    cRemoveAllWidgets();
    cReleaseInput();
    std::memset(cKeyState, 0, sizeof(cKeyState));
    cMouseState = cMouseRecord();
  }
};

void ExpectNear(const cVec3& a, const cVec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST_F(RegistryTest, IdsAreReusedAfterRemovalAndInvalidIdsGiveNull) {
  int deaths = 0;
  EXPECT_EQ(cAddWidget(new Probe("a", false, false, &deaths), 1), 0x10000);
  EXPECT_EQ(cAddWidget(new Probe("b"), 1), 0x10001);
  cRemoveWidget(0x10000);
  EXPECT_EQ(deaths, 1);  // the derived widget's destructor runs
  EXPECT_EQ(cGetWidget(0x10000), nullptr);
  EXPECT_EQ(cAddWidget(new Probe("c"), 1), 0x10000);
  EXPECT_EQ(cGetWidget(0x210000), nullptr);
  EXPECT_EQ(cGetWidget(-1), nullptr);
  EXPECT_EQ(cGetWidget(0x10005), nullptr);
  EXPECT_EQ(cFindWidget("b"), cGetWidget(0x10001));
  EXPECT_EQ(cFindWidget("B"), nullptr);
}

TEST_F(RegistryTest, KeysGoTopLayerFirstAndWheelUntilConsumed) {
  cAddWidget(new Probe("low", true), 0);
  cAddWidget(new Probe("mid"), 5);
  cAddWidget(new Probe("top"), 32);
  QueueKey(10, true);
  cDispatchInput();
  EXPECT_EQ(gLog, (std::vector<std::string>{"top:down10", "mid:down10", "low:down10"}));

  gLog.clear();
  cQueueWheelEvent(2);
  cDispatchInput();
  // Every widget that did not take the key gets the wheel steps; the consuming one does not.
  EXPECT_EQ(gLog, (std::vector<std::string>{"top:down90", "top:wheel2", "mid:down90", "mid:wheel2", "low:down90"}));

  gLog.clear();
  cRenderWidgets(-1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"low:render", "mid:render", "top:render"}));
}

TEST_F(RegistryTest, CaptureSendsEverythingToOneWidgetUntilReleasedOrRemoved) {
  cAddWidget(new Probe("top"), 3);
  const int id = cAddWidget(new Probe("grab", false, true), 2);
  QueueKey(87, true);  // grab captures from inside its handler
  QueueMove(1, 1);
  cDispatchInput();
  EXPECT_EQ(cGetInputFocus(), id);
  EXPECT_EQ(gLog, (std::vector<std::string>{"top:down87", "grab:down87", "grab:move"}));

  gLog.clear();
  QueueKey(87, false);  // releases
  QueueMove(1, 1);
  cDispatchInput();
  EXPECT_EQ(gLog, (std::vector<std::string>{"grab:up87", "top:move", "grab:move"}));

  // Removing the focused widget releases the focus: the next widget in its place does not inherit it.
  QueueKey(87, true);
  cDispatchInput();
  ASSERT_EQ(cGetInputFocus(), id);
  cRemoveWidget(id);
  EXPECT_EQ(cGetInputFocus(), -1);
  EXPECT_EQ(cAddWidget(new Probe("heir"), 2), id);
  gLog.clear();
  QueueMove(1, 1);
  cDispatchInput();
  EXPECT_EQ(gLog, (std::vector<std::string>{"top:move", "heir:move"}));
}

TEST(CommsViewer, DefaultCameraLooksDownNegativeZ) {
  cCamera cam;
  cam.Init(0);
  cViewer v(cam);
  EXPECT_FALSE(v.IsPointCulled(cVec3(0, 0, -10)));
  EXPECT_TRUE(v.IsPointCulled(cVec3(0, 0, 10)));
  EXPECT_FLOAT_EQ(v.aspect, 640.0f / 480.0f);
  cVec3 s;
  cVec3TransformCoord(s, cVec3(-1, 1, 0), v.viewportMatrix);
  ExpectNear(s, cVec3(0, 0, 0));
  cVec3TransformCoord(s, cVec3(1, -1, 0), v.viewportMatrix);
  ExpectNear(s, cVec3(640, 480, 0));
  const cSegment ray = v.GetPickRay(320, 240);
  ExpectNear(ray.direction, cVec3(0, 0, -1));
  // A point in front projects back to the pixel its ray passes through.
  cVec3TransformCoord(s, cVec3(2, 1, -10), v.worldToScreen);
  const cSegment through = v.GetPickRay(s.x, s.y);
  cVec3 onRay;
  through.Nearest(0, cVec3(2, 1, -10), nullptr, &onRay);
  ExpectNear(onRay, cVec3(2, 1, -10), 1e-3f);
}

TEST(CommsViewer, ZeroSizedViewportKeepsTheMatrices) {
  cCamera cam;
  cam.Init(0);
  cViewer v(cam);
  const cMat4 before = v.worldToScreen;
  v.viewport[2] = v.viewport[0];
  v.position = cVec3(5, 5, 5);
  v.UpdateMatrices();
  EXPECT_EQ(v.worldToScreen, before);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(v.screenToWorld.m[r][c]));
}

TEST_F(RegistryTest, FreeViewerNavigates) {
  cFreeCamera desc;
  desc.Init(0);
  desc.fov = 20;
  cFreeViewer v(desc);
  EXPECT_EQ(v.fov, 60);
  EXPECT_EQ(v.angles, cVec3(-28, 45, 0));

  // Dolly past the pivot: the pivot moves forward and the distance stays at the minimum.
  const cVec3 pivot0 = v.pivot;
  v.Dolly(100, 100, 0.2f, 0);
  EXPECT_EQ(v.distance, 0);
  ExpectNear(v.pivot, pivot0 + v.forward * 20);

  v.Reset();
  const cVec3 pos = v.position;
  v.WheelZoom(3, 1.2f, 0);
  EXPECT_NEAR(v.distance, 23.6f, 1e-4);
  ExpectNear(v.position, pos, 1e-3f);
  EXPECT_TRUE(v.pivotCross);

  // Alt + left starts rotating and takes the focus; the button found up ends it.
  v.Reset();
  const int id = cAddWidget(new cFreeViewer(desc), 0);
  auto* w = static_cast<cFreeViewer*>(cGetWidget(id));
  QueueKey(kKeyLeftButton, true);
  cDispatchInput();
  EXPECT_EQ(w->mode, cFreeViewer::kIdle);  // without Alt
  SetKey(58, true);
  SetKey(kKeyLeftButton, true);
  QueueKey(kKeyLeftButton, true);
  QueueMove(10, 0);
  cDispatchInput();
  EXPECT_EQ(w->mode, cFreeViewer::kRotate);
  EXPECT_EQ(cGetInputFocus(), id);
  EXPECT_FLOAT_EQ(w->angles.y, 45 - 3);
  SetKey(kKeyLeftButton, false);
  QueueMove(1, 0);
  cDispatchInput();
  EXPECT_EQ(w->mode, cFreeViewer::kIdle);
  EXPECT_EQ(cGetInputFocus(), -1);

  CurrentRecorder rec;
  rec.render.SetViewer(w);
  w->pivotCross = true;
  w->Render();  // Alt still down: the pivot cross shows
  EXPECT_EQ(rec.render.lines.size(), 3u);
  SetKey(58, false);
  w->Render();
  EXPECT_EQ(rec.render.lines.size(), 3u);
  EXPECT_FALSE(w->pivotCross);
}

TEST(CommsShapes, SectorsCubesAndText) {
  cCamera cam;
  cam.Init(0);
  cViewer v(cam);
  comms_test::RecordingRender r;
  r.SetViewer(&v);
  r.DrawSector(cVec3Zero, 1, cVec3AxisX, cVec3AxisX, cColorRed, 5);
  r.DrawSector(cVec3Zero, 1, cVec3AxisX, cVec3AxisY, cColorRed, 5);
  ASSERT_EQ(r.primitives.size(), 2u);
  EXPECT_EQ(r.primitives[0].indices.size(), 3u);
  EXPECT_EQ(r.primitives[1].indices.size(), 18u * 3);
  EXPECT_EQ(r.primitives[1].vertices.size(), 20u);
  EXPECT_EQ(r.primitives[1].vertices[0].colour, 0xFF0000FFu);  // ToAbgr: red in the low byte
  // The fan faces the camera: looking down -z at x to y (counter-clockwise seen from +z) keeps the order.
  EXPECT_EQ(r.primitives[1].indices[1], 1);
  EXPECT_EQ(r.primitives[1].layout.Elements.Count(), 2);
  EXPECT_EQ(r.primitives[1].layout.Elements[1], (cVertexElement{7, 1, 4, 2}));

  r.Clear();
  r.DrawCube(cVec3(1, 2, 3), 2, cColorBlue, cQuatIdentity);
  ASSERT_EQ(r.primitives.size(), 1u);
  EXPECT_EQ(r.primitives[0].indices.size(), 36u);
  EXPECT_EQ(r.primitives[0].vertices[6].x, 2);
  EXPECT_EQ(r.primitives[0].vertices[6].z, 4);

  r.Clear();
  r.DrawText("A^Bx\r\nA", cVec2(10, 20));
  ASSERT_EQ(r.primitives.size(), 1u);
  const auto& pts = r.primitives[0].points;
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(r.primitives[0].layout.PreTransformed, 1);
  float maxY = 0;
  for (const auto& p : pts) {
    if (p.x < 18) {
      EXPECT_EQ(p.colour, cCodeColors[0].ToAbgr());
    }
    maxY = std::max(maxY, p.y);
  }
  EXPECT_EQ(maxY, 20 + 32 + 11);  // the second A two lines down: its lowest row is 11
  EXPECT_EQ(pts.front().x, 10 + 3);  // the apex of A
  EXPECT_EQ(pts.front().y, 20 + 2);

  r.Clear();
  r.DrawTextCentered3D("behind", cVec3(0, 0, 10));
  r.DrawTextCentered3D("ahead", cVec3(0, 0, -10));
  EXPECT_EQ(r.primitives.size(), 1u);

  // Seen along its axis the whole front ring faces the camera; seen from the side only half of it.
  r.Clear();
  r.DrawFrontRing(cVec3(0, 0, -10), 1, cVec3AxisY, cColorWhite, 48, 2);
  const size_t side = r.lines.size();
  EXPECT_GT(side, 20u);
  EXPECT_LT(side, 28u);
  for (const auto& l : r.lines) EXPECT_GE((l.a + l.b).z * 0.5f, -10.01f);  // the near half only
}

TEST(CommsGrid, DrawsLinesAndAxes) {
  CurrentRecorder rec;
  cCamera cam;
  cam.Init(0);
  cViewer v(cam);
  rec.render.SetViewer(&v);
  cGrid grid;
  grid.Render();
  ASSERT_EQ(rec.render.primitives.size(), 1u);
  EXPECT_EQ(rec.render.primitives[0].type, 2);
  EXPECT_EQ(rec.render.primitives[0].vertices.size(), 160u);
  EXPECT_EQ(rec.render.lines.size(), 5u);

  rec.render.Clear();
  grid.subdivisions = 1;
  grid.Render();
  EXPECT_EQ(rec.render.primitives[0].vertices.size(), 32u);  // majors only

  rec.render.Clear();
  v.SetAngleMode(1);
  grid.Render();
  for (const auto& p : rec.render.primitives[0].vertices) EXPECT_EQ(p.z, 0);
  ASSERT_EQ(rec.render.lines.size(), 5u);
  EXPECT_EQ(rec.render.lines[3].b, cVec3(0, 0, 20));
  EXPECT_EQ(rec.render.lines[3].colour, cColorBlue);

  rec.render.Clear();
  grid.showAxes = grid.showMajor = grid.showMinor = false;
  grid.Render();
  EXPECT_TRUE(rec.render.primitives.empty() && rec.render.lines.empty());
}
