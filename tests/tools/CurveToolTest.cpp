// The curve tool: clicks on the model (append, pick, insert, too close), the rebuild's parameter and its
// guards, the reshaping commands, the curve file (golden bytes, round trip, refused files) and the undo of
// every edit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/Enumerator.h"
#include "model/PolyMesh.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"
#include "tools/MemberOrder.h"
#include "tools/CurveTool.h"
#include "tool_framework/PenState.h"
#include "UndoFixtures.h"

namespace {

// Compares the four bytes of each float, which is stricter than ==: 0.0 and -0.0 count as
// different, while a NaN equals another NaN with the same bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// Only the two Positions sizes are compared; the other lists are then read with the same index, so
// in each argument Normals, Radii and Depths must be at least as long as Positions.
bool SameLists(const CurvePointLists& a, const CurvePointLists& b) {
  if (a.Positions.size() != b.Positions.size()) return false;
  for (size_t i = 0; i < a.Positions.size(); ++i) {
    if (!SameBits(a.Positions[i].x, b.Positions[i].x) || !SameBits(a.Positions[i].y, b.Positions[i].y) ||
        !SameBits(a.Positions[i].z, b.Positions[i].z))
      return false;
    if (!SameBits(a.Normals[i].x, b.Normals[i].x) || !SameBits(a.Normals[i].y, b.Normals[i].y) ||
        !SameBits(a.Normals[i].z, b.Normals[i].z))
      return false;
    if (!SameBits(a.Radii[i], b.Radii[i]) || !SameBits(a.Depths[i], b.Depths[i])) return false;
  }
  return true;
}

const Vector3D kUp(0, 0, 1);

// A curve tool of its own (the process-wide instance stays untouched), the selection cleared around it.
class CurveToolTest : public ::testing::Test {
 protected:
  // The selection and the profile settings are shared by the whole process, not held by the
  // fixture's own tool, so an earlier test's values would otherwise reach this one.
  void SetUp() override {
    SelectedPoint = HoverPoint = -1;
    CurveTool::CURVE_PROFILE = 0;
    CurveTool::CurveProfileLength = 1.0f;
    CurveTool::CurveRadiusModulator = CurveTool::CurveDepthModulator = CurveTool::CurveOpacityModulator = 1.0f;
  }
  void TearDown() override { SelectedPoint = HoverPoint = -1; }

  // A straight curve along x through the points, all with one radius and depth.
  void Line(std::initializer_list<float> xs, float radius = 2.0f, float depth = 1.0f) {
    for (float x : xs) tool.AppendPoint(Vector3D(x, 0, 0), kUp, radius, depth);
    tool.RebuildPath();
  }

  CurveTool tool;
};

// ---- clicks ----

struct Click {
  const char* what;
  Vector3D at;
  // Zero stands for the right click; the loop passes half of this value as the depth.
  float radius;
  int count;     // points afterwards
  int selected;  // SelectedPoint afterwards
};

TEST_F(CurveToolTest, ClickTableAppendsPicksInsertsAndRefusesTooClose) {
  // The rows build on one another, because the tool keeps its points from row to row. Moving or
  // dropping one changes the counts and indices expected after it.
  const Click clicks[] = {
      {"first point appended", {0, 0, 0}, 2, 1, -1},
      {"within 5.0 of the last point: nothing", {4, 0, 0}, 2, 1, -1},
      {"right click away from all: nothing appended", {30, 0, 0}, 0, 1, -1},
      {"second point appended", {20, 0, 0}, 2, 2, -1},
      {"within half a radius of point 1: picked", {20.5f, 0, 0}, 2, 2, 1},
      {"on the curve between 0 and 1: inserted at 1 and selected", {10, 0.2f, 0}, 2, 3, 1},
      {"right click on the curve: inserted, not selected", {15, 0, 0}, 0, 4, -1},
  };
  for (const Click& c : clicks) {
    // Cleared before each click, so the value checked afterwards comes from that click alone and
    // not from an earlier row.
    SelectedPoint = -1;
    tool.AddOrPickPoint(kUp, c.at, c.radius, c.radius * 0.5f);
    EXPECT_EQ(tool.Count(), c.count) << c.what;
    EXPECT_EQ(SelectedPoint, c.selected) << c.what;
  }
  // The inserted points take the curve's interpolated radius and depth there.
  EXPECT_NEAR(tool.Radii[1], 2.0f, 1e-4f);
  // Both clicked points have radius 2 and depth 2 x 0.5 = 1, so any place between them
  // interpolates to 2 and 1.
  EXPECT_NEAR(tool.Depths[1], 1.0f, 1e-4f);
  // By the last click the points lie at 0, 10 and 20, so the one at 15 goes between the last two
  // and takes index 2.
  EXPECT_NEAR(tool.Positions[2].x, 15.0f, 1e-5f);
}

TEST_F(CurveToolTest, PickingTakesTheLowestIndexAndAddsNothing) {
  Line({0, 6});  // radius 2: half radius 1 around each point... enlarge both so they overlap
  // Half of 20 is 10, and the click at x = 3 lies 3 away from both points, so both qualify at
  // equal distance and the lower index wins.
  tool.Radii[0] = tool.Radii[1] = 20;
  tool.RebuildPath();
  tool.AddOrPickPoint(kUp, Vector3D(3, 0, 0), 2, 1);
  EXPECT_EQ(SelectedPoint, 0);
  EXPECT_EQ(tool.Count(), 2);
}

TEST_F(CurveToolTest, RightClickOnAnEmptyCurveAddsNothing) {
  tool.AddOrPickPoint(kUp, Vector3D(1, 2, 3), 0, 0);
  EXPECT_EQ(tool.Count(), 0);
}

// ---- the rebuild ----

TEST_F(CurveToolTest, ParameterIsRadiusWeightedLength) {
  tool.AppendPoint(Vector3D(0, 0, 0), kUp, 2, 1);
  tool.AppendPoint(Vector3D(10, 0, 0), kUp, 2, 1);
  tool.AppendPoint(Vector3D(20, 0, 0), kUp, 8, 1);
  tool.RebuildPath();
  // spans: 2 * 10 / 4 = 5 and 2 * 10 / 10 = 2.
  EXPECT_FLOAT_EQ(tool.PathLength, 7.0f);
  // The first span covers half the distance but 5/7 of the parameter, since wide points shorten
  // the span beside them.
  EXPECT_FLOAT_EQ(tool.Path.segments[0].end, 5.0f / 7.0f);
  // Compared exactly: the last segment has to end at 1 itself, with no rounding left over from the
  // division by the length.
  EXPECT_EQ(tool.Path.segments[1].end, 1.0f);
}

TEST_F(CurveToolTest, ZeroRadiiAndCoincidentPointsKeepTheParameterFinite) {
  // A span is twice its distance divided by the sum of its two radii, so two zero radii would
  // divide by zero without a guard.
  tool.AppendPoint(Vector3D(0, 0, 0), kUp, 0, 0);
  tool.AppendPoint(Vector3D(10, 0, 0), kUp, 0, 0);
  tool.RebuildPath();
  EXPECT_TRUE(std::isfinite(tool.PathLength));
  EXPECT_TRUE(std::isfinite(tool.Path.segments[0].end));

  CurveTool same;
  for (int i = 0; i < 3; ++i) same.AppendPoint(Vector3D(5, 5, 5), kUp, 2, 1);
  same.RebuildPath();
  // The whole curve has no length, so dividing by it cannot give the end parameters. They fall
  // back to even steps: three points make two spans, and the first ends at 1/2.
  EXPECT_EQ(same.PathLength, 0.0f);
  EXPECT_FLOAT_EQ(same.Path.segments[0].end, 0.5f);
  // MapPoint overwrites its argument with the offset from the curve, so it needs a variable of its
  // own.
  Vector3D p(5, 5, 6);
  const CurvePointMap m = same.MapPoint(p);
  EXPECT_TRUE(std::isfinite(m.Height) && std::isfinite(m.U) && std::isfinite(m.V));

  // Three points at one place, then one away: spans of no length inside a curve of some length.
  CurveTool stacked;
  // The weighted spans are 0, 0 and 2 x 10 / 4 = 5. Interpolating inside a span of no width would
  // divide by zero even though the total length is fine, a case the fully coincident curve above
  // does not reach.
  for (int i = 0; i < 3; ++i) stacked.AppendPoint(Vector3D(0, 0, 0), kUp, 2, 1);
  stacked.AppendPoint(Vector3D(10, 0, 0), kUp, 2, 1);
  stacked.RebuildPath();
  for (float t : {0.0f, 0.5f, 1.0f}) {
    const comms::cVector<float, 5> v = stacked.ChannelsAt(t);
    const Vector3D c = stacked.PointAt(t);
    EXPECT_TRUE(std::isfinite(v[3]) && std::isfinite(v[4]) && std::isfinite(c.x)) << t;
  }
  Vector3D q(3, 1, 0);
  const CurvePointMap mq = stacked.MapPoint(q);
  EXPECT_TRUE(std::isfinite(mq.Height) && std::isfinite(mq.U) && std::isfinite(mq.Along)) << mq.T;
}

TEST_F(CurveToolTest, TwoKeysInterpolateLinearlyAndClampOutside) {
  tool.AppendPoint(Vector3D(0, 0, 0), kUp, 2, 1);
  tool.AppendPoint(Vector3D(10, 0, 0), kUp, 6, 3);
  tool.RebuildPath();
  // Channel 3 carries the radius and channel 4 the depth: 2 + 4 x 0.5 = 4, and 1 + 2 x 0.25 = 1.5.
  EXPECT_NEAR(tool.ChannelsAt(0.5f)[3], 4.0f, 1e-5f);
  EXPECT_NEAR(tool.ChannelsAt(0.25f)[4], 1.5f, 1e-5f);
  // Outside 0 to 1 the end keys hold. Carrying the line on to t = -1 would give a radius of -2.
  EXPECT_FLOAT_EQ(tool.ChannelsAt(-1.0f)[3], 2.0f);
  EXPECT_FLOAT_EQ(tool.ChannelsAt(2.0f)[3], 6.0f);
}

// ---- commands ----

TEST_F(CurveToolTest, SubdivGivesTwoNMinusOneAndEqudistKeepsN) {
  // Four points become 2 x 4 - 1 = 7, one new point in each gap, so old point i moves to index 2i:
  // x = 10 to index 2 and x = 30 to index 4.
  Line({0, 10, 30, 60});
  tool.Subdiv();
  ASSERT_EQ(tool.Count(), 7);
  EXPECT_FLOAT_EQ(tool.Positions[0].x, 0.0f);
  EXPECT_FLOAT_EQ(tool.Positions[6].x, 60.0f);
  for (int i = 1; i < 7; ++i) EXPECT_GT(tool.Positions[i].x, tool.Positions[i - 1].x) << i;
  // The new points are the old points' neighbours on the old path: the old ones keep their places.
  EXPECT_FLOAT_EQ(tool.Positions[2].x, 10.0f);
  EXPECT_FLOAT_EQ(tool.Positions[4].x, 30.0f);

  // Works on the seven uneven points Subdiv has just left. All radii are equal, so even steps in
  // the parameter are also even steps in distance.
  tool.Equdist();
  ASSERT_EQ(tool.Count(), 7);
  EXPECT_NEAR(tool.Positions[0].x, 0.0f, 1e-4f);
  EXPECT_NEAR(tool.Positions[6].x, 60.0f, 1e-4f);
  for (int i = 1; i < 7; ++i) EXPECT_GT(tool.Positions[i].x, tool.Positions[i - 1].x) << i;
  // Evenly spaced in the curve parameter: the end parameters of the rebuilt path step by 1/6 within the
  // path's own unevenness of speed.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(tool.Path.segments[i].end, float(i + 1) / 6, 0.05f) << i;
}

TEST_F(CurveToolTest, CommandsOnFewerThanTwoPointsChangeNothing) {
  tool.AppendPoint(Vector3D(1, 2, 3), kUp, 2, 1);
  tool.SetCircle();
  tool.Subdiv();
  tool.Equdist();
  tool.SetLine();
  ASSERT_EQ(tool.Count(), 1);
  EXPECT_FLOAT_EQ(tool.Positions[0].y, 2.0f);
}

TEST_F(CurveToolTest, SetLineProjectsInnerPointsAndSetCircleSpreadsToMeanRadius) {
  tool.AppendPoint(Vector3D(0, 0, 0), kUp, 2, 1);
  tool.AppendPoint(Vector3D(5, 3, 0), kUp, 2, 1);
  tool.AppendPoint(Vector3D(10, 0, 0), kUp, 2, 1);
  tool.SetLine();
  // The inner point drops at a right angle onto the line from the first point to the last, so (5,
  // 3) becomes (5, 0) and keeps its place along the line.
  EXPECT_FLOAT_EQ(tool.Positions[1].x, 5.0f);
  EXPECT_FLOAT_EQ(tool.Positions[1].y, 0.0f);

  CurveTool square;
  for (Vector3D p : {Vector3D(1, 0, 0), Vector3D(0, 3, 0), Vector3D(-1, 0, 0), Vector3D(0, -3, 0)})
    square.AppendPoint(p, kUp, 2, 1);
  // The centroid is the origin and the distances from it are 1, 3, 1 and 3. Their mean is 2, which
  // every point must have afterwards.
  square.SetCircle();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(square.Positions[i].norm(), 2.0f, 1e-5f) << i;
}

TEST_F(CurveToolTest, RotateTowardsTurnsAboutTheCentroid) {
  Line({-10, 10});
  // The expected quarter turn fits the second vector read as a move from the first point: (10, 0,
  // 0) + (-10, 10, 0) = (0, 10, 0). Read as a target it would mean 135 degrees.
  tool.RotateTowards(Vector3D(10, 0, 0), Vector3D(-10, 10, 0));  // a quarter turn about z
  EXPECT_NEAR(tool.Positions[1].x, 0.0f, 1e-4f);
  EXPECT_NEAR(tool.Positions[1].y, 10.0f, 1e-4f);
  EXPECT_NEAR(tool.Positions[0].y, -10.0f, 1e-4f);
}

// ---- registration ----

TEST_F(CurveToolTest, SettingsAndCommandsAreRegisteredInPanelOrder) {
  tool.RegisterMembers();
  tool_test::ExpectStaticMembersInOrder(
      tool, {"IgnoreBackFaces", "CURVE_PROFILE", "CurveProfileLength", "CurveDepthModulator", "CurveRadiusModulator",
      "CurveOpacityModulator", "SetCircle", "SetLine", "Subdiv", "Equdist", "STORE_CURVE", "RESTORE_CURVE"});
  EXPECT_EQ(EnumeratorTable::Get("CURVE_SHAPES_ENUM")->GetAmount(), 3);
  // A command member runs its function on the tool it is given.
  Line({0, 10, 20});
  MemberDescriptor* subdiv = tool.GetMemberByName("Subdiv");
  ASSERT_TRUE(subdiv->Type->IsCommand());
  subdiv->Type->RunCommand(&tool, nullptr);
  // Three points become 2 x 3 - 1 = 5, which shows that the command reached this very tool.
  EXPECT_EQ(tool.Count(), 5);
}

// ---- the frame ----

TEST_F(CurveToolTest, PlainDragMovesThePickedPointAndMirroredPreviewsLeaveTheRest) {
  NullRenderSystem rs;
  IRenderSystem* previous = IRS;
  IRS = &rs;
  Line({0, 10, 20});
  // Unlike the other points' normals, so a drag that replaced it would be noticed.
  tool.Normals[1] = Vector3D(0, 1, 0);
  PolyMesh& model = GetPolyMesh();
  model.CursorHit = true;
  model.CursorPoint = Vector3D(10, 3, 0);
  SelectedPoint = 1;
  // The centre lies off the origin on every axis, so a preview that left its mirrored points
  // behind would show: x = 0 would read 2, y = 0 would read 4 and z = 0 would read 6.
  SymmetryMask = 7;
  SymmetryCentre = Vector3D(1, 2, 3);
  // Any value but 0 will do here; it lets the check after Draw see the reset.
  PenMode = 5;
  tool.Draw();
  EXPECT_EQ(PenMode, 0);
  EXPECT_EQ(tool.Positions[1].y, 3.0f);
  EXPECT_EQ(tool.Normals[1].y, 1.0f);  // the normal stays
  EXPECT_EQ(tool.Positions[0].x, 0.0f);
  EXPECT_EQ(tool.Positions[2].x, 20.0f);
  EXPECT_EQ(tool.Normals[2].z, 1.0f);
  EXPECT_EQ(tool.Positions[2].y, 0.0f);
  EXPECT_EQ(tool.Positions[2].z, 0.0f);
  // These are globals, and IRS points at a local object, so they must be put back before the test
  // returns. The checks above are EXPECT and run on after a failure; an ASSERT among them would
  // skip this.
  model.CursorHit = false;
  SymmetryMask = 0;
  SymmetryCentre = Vector3D();
  PenMode = 0;
  IRS = previous;
}

// ---- keys ----

TEST_F(CurveToolTest, EscClearsBackspaceShortensDeleteRemovesTheSelectedPoint) {
  Line({0, 10, 20, 30});
  EXPECT_TRUE(tool.HandleKey(8));
  EXPECT_EQ(tool.Count(), 3);
  SelectedPoint = 1;
  // Delete answers false even when it removes a point, unlike Backspace and Esc, so the return
  // value does not tell whether the curve changed.
  EXPECT_FALSE(tool.HandleKey(46));
  ASSERT_EQ(tool.Count(), 2);
  EXPECT_FLOAT_EQ(tool.Positions[1].x, 20.0f);
  // The selection is dropped with the point; index 1 would now mean the point at x = 20.
  EXPECT_EQ(SelectedPoint, -1);
  EXPECT_FALSE(tool.HandleKey(46));  // neither selected nor hovered
  EXPECT_EQ(tool.Count(), 2);
  EXPECT_TRUE(tool.HandleKey(27));
  EXPECT_EQ(tool.Count(), 0);
  EXPECT_FALSE(tool.HandleKey('A'));
}

// ---- the curve file ----

TEST_F(CurveToolTest, CurveFileGoldenBytes) {
  tool.AppendPoint(Vector3D(1, 2, 3), kUp, 4, 0.5f);
  CurvePointLists lists;
  tool.GetLists(lists);
  MemoryBinStream out;
  WriteCurveFile(out, lists);
  // Eight bytes of header, then 32 for the point: position, normal, radius and depth as
  // little-endian floats, 40 bytes in all.
  const uint8_t expected[] = {0x56, 0x52, 0x55, 0x43, 0x01, 0x00, 0x00, 0x00,  // tag, n
                              0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
                              0x00, 0x00, 0x80, 0x40,   // radius 4
                              0x00, 0x00, 0x00, 0x3F};  // depth 0.5
  // Must stop the test on a mismatch, or the comparison below could read past the end of a shorter
  // output.
  ASSERT_EQ(out.Size(), int32_t(sizeof expected));
  EXPECT_EQ(std::memcmp(out.GetData(), expected, sizeof expected), 0);
}

TEST_F(CurveToolTest, SaveDataAndLoadDataRestoreTheSamePointsAndPath) {
  testing_support::ScratchDir dir;
  const std::string path = dir / "arc.curv";
  tool.AppendPoint(Vector3D(0, 0, 0), kUp, 2, 1);
  tool.AppendPoint(Vector3D(10, 4, 1), Vector3D(0, 1, 0), 3, 0.25f);
  tool.AppendPoint(Vector3D(25, -3, 2), Vector3D(1, 0, 0), 1.5f, 2);
  tool.RebuildPath();
  tool.SaveData(path.c_str());

  CurveTool loaded;
  // No RebuildPath follows: loading has to rebuild the path itself, which the length and the
  // points compared below depend on.
  ASSERT_TRUE(loaded.LoadData(path.c_str()));
  CurvePointLists a, b;
  tool.GetLists(a);
  loaded.GetLists(b);
  EXPECT_TRUE(SameLists(a, b));
  // Exact equality is fair here, because the floats come back bit for bit and go through the same
  // rebuild.
  EXPECT_EQ(loaded.PathLength, tool.PathLength);
  for (float t : {0.0f, 0.3f, 0.77f, 1.0f}) {
    const Vector3D p = tool.PointAt(t), q = loaded.PointAt(t);
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0) << t;
  }
}

struct BadFile {
  const char* what;
  std::string bytes;
};

// Copies the value's bytes as they lie in memory, so the result is little-endian only on a
// little-endian machine.
std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Float(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return Le32(v);
}
std::string OnePoint(float radius) {
  return Float(1) + Float(2) + Float(3) + Float(0) + Float(0) + Float(1) + Float(radius) + Float(1);
}

TEST_F(CurveToolTest, RefusedFilesLeaveTheCurveAndTheFileAsTheyWere) {
  testing_support::ScratchDir dir;
  // Each row breaks one thing. The count 0xFFFFFFFF is -1 when read as signed, 0x7FFFFFFF promises
  // far more points than the bytes hold, and the truncated row announces two points, 64 bytes, but
  // brings 32.
  const BadFile bad[] = {
      {"empty", ""},
      {"tag only", Le32(0x43555256)},
      {"wrong tag", Le32(0x43555257) + Le32(1) + OnePoint(2)},
      {"negative count", Le32(0x43555256) + Le32(0xFFFFFFFF) + OnePoint(2)},
      {"huge count", Le32(0x43555256) + Le32(0x7FFFFFFF) + OnePoint(2)},
      {"truncated points", Le32(0x43555256) + Le32(2) + OnePoint(2)},
      {"not a number", Le32(0x43555256) + Le32(1) + OnePoint(std::nanf(""))},
      {"infinite", Le32(0x43555256) + Le32(1) + OnePoint(INFINITY)},
  };
  // A curve is in place first, so a load that clears or partly fills the lists before refusing
  // would be caught.
  Line({0, 10});
  CurvePointLists before;
  tool.GetLists(before);
  for (const BadFile& b : bad) {
    dir.Write("bad.curv", b.bytes);
    EXPECT_FALSE(tool.LoadData((dir / "bad.curv").c_str())) << b.what;
    CurvePointLists after;
    tool.GetLists(after);
    EXPECT_TRUE(SameLists(before, after)) << b.what;
    EXPECT_EQ(dir.Read("bad.curv"), b.bytes) << b.what;
  }
  EXPECT_FALSE(tool.LoadData((dir / "missing.curv").c_str()));

  // Bytes after the announced points do not make a file bad. The count of 1 also shows that
  // loading replaces the two points already there.
  dir.Write("good.curv", Le32(0x43555256) + Le32(1) + OnePoint(2) + "trailing");
  EXPECT_TRUE(tool.LoadData((dir / "good.curv").c_str()));
  EXPECT_EQ(tool.Count(), 1);
}

// ---- undo ----

class CurveUndoTest : public undo_test::UndoStoreFixture {
 protected:
  // Undo records are written for the current tool, so these tests use the shared instance and make
  // it active, after the base fixture is ready and any points left over are gone.
  void SetUp() override {
    UndoStoreFixture::SetUp();
    InstallCurveTool();
    SelectedPoint = HoverPoint = -1;
    DeactivateActiveTools();
    CurveTool::Instance.ClearPoints();
    CurveTool::Instance.Activate();
  }
  void TearDown() override {
    CurveTool::Instance.ClearPoints();
    CurveTool::Instance.Deactivate();
    CurveUndoHooks = CurveUndoAccess{};
    UndoStoreFixture::TearDown();
  }
  CurvePointLists Lists() {
    CurvePointLists l;
    CurveTool::Instance.GetLists(l);
    return l;
  }
};

TEST_F(CurveUndoTest, EveryEditIsUndoneExactly) {
  CurveTool& tool = CurveTool::Instance;
  ASSERT_EQ(GetCurrentTool(), &tool);
  // states[k] holds the curve after k edits, starting with the empty curve, so undoing edit k must
  // bring back states[k - 1].
  std::vector<CurvePointLists> states{Lists()};
  tool.AddOrPickPoint(kUp, Vector3D(0, 0, 0), 2.5f, 0.7f);
  states.push_back(Lists());
  tool.AddOrPickPoint(Vector3D(0, 1, 0), Vector3D(10, 0.1f, 0), 3, 0.3f);
  states.push_back(Lists());
  tool.AddOrPickPoint(kUp, Vector3D(21, 3, 0), 1, 0.1f);
  states.push_back(Lists());
  tool.SetCircle();  // moves every point
  states.push_back(Lists());
  SelectedPoint = 1;
  tool.HandleKey(46);
  states.push_back(Lists());
  ASSERT_EQ(tool.Count(), 2);

  // A delete with no target must not write a record. An extra one would put the loop below a step
  // behind, and every comparison would fail.
  const int32_t records = UndoCounter;
  HoverPoint = SelectedPoint = -1;
  tool.HandleKey(46);  // nothing to delete: no record
  EXPECT_EQ(UndoCounter, records);

  // Six states mean five edits, undone newest first. The comparison is by bits, so undo has to
  // restore the stored values rather than compute them back, for example after SetCircle.
  for (size_t k = states.size() - 1; k > 0; --k) {
    PopUndo();
    EXPECT_TRUE(SameLists(Lists(), states[k - 1])) << "after undoing step " << k;
  }
  EXPECT_EQ(tool.Count(), 0);
}

TEST_F(CurveUndoTest, NoRecordWhenTheCurrentToolIsNotACurveTool) {
  CurveTool::Instance.Deactivate();
  const int32_t records = UndoCounter;
  // Refusal is both reported and real: the result is false and the record counter stands still.
  EXPECT_FALSE(WriteCurveUndo());
  EXPECT_EQ(UndoCounter, records);
}

}  // namespace
