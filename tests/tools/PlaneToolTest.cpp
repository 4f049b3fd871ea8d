// The plane tool: the one-sided modes, the strength by degree and pressure, the area plane through the
// highest point, a plane through the origin, the kept and refitted stroke planes and the depth smoothing.
#include <gtest/gtest.h>

#include <cmath>

#include "ClassEngine/Enumerator.h"
#include "model/LayerDisplacements.h"
#include "model/ModelRecords.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "painting/PaintingServices.h"
#include "tools/PenFixtures.h"
#include "tools/PlaneTool.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"

using pen_test::PenStateTest;

namespace {

void ResetPlaneState() {
  NORM_SOURCE = 0;
  PLANE_MODE = 0;
  PLANE_DEGREE_SL = 1.0f;
  CurrentPlane = FittedPlane();
  PlaneOneSided = false;
  PlaneAreaFit = false;
  for (FittedPlane& p : MirrorPlanes) p = FittedPlane();
}

// One sample at height z above the plane z = 0 (normal +z), its texel undisplaced.
struct OneSample {
  SurfaceSample sample;
  float freeze = 0.0f;  // the sample's freeze value
  LayerTexel texel;
  StrokeTarget target;
  explicit OneSample(float z) {
    sample.Pos = Vector3D(0, 0, z);
    sample.Normal = Vector3D(0, 0, 1);
    target.Sample = &sample;
    target.Freeze = &freeze;
    target.Texel = target.BaseTexel = &texel;
  }
};

class PlaneApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPenState();
    ResetPlaneState();
    CurrentPen = nullptr;
    CurrentPlane.Normal = Vector3D(0, 0, 1);
    CurrentPlane.Offset = 0;
    CurrentPlane.Valid = true;
    PenPressure = 1;  // no tablet
    platform::ClearKeyState();
  }
  void TearDown() override {
    platform::ClearKeyState();
    ResetPlaneState();
    ResetPenState();
  }
};

TEST_F(PlaneApplyTest, OneSidedModes) {
  struct Case {
    int32_t mode;
    bool oneSided;
    float above, below;  // displacement z afterwards of a sample at +1 and at -1
  } cases[] = {
      {0, false, -1, 1},  // MAKE_PLANAR: both ways
      {0, true, -1, 0},   // MAKE_PLANAR with Ctrl: as CUT_OFF
      {1, true, -1, 0},   // CUT_OFF: only down
      {2, true, 0, 1},    // MOVE_TO: only up
  };
  for (const Case& c : cases) {
    PLANE_MODE = c.mode;
    PlaneOneSided = c.oneSided;
    OneSample above(1), below(-1);
    EXPECT_EQ(PlaneApply(1, &above.target, 1, 1), 1.0f);
    PlaneApply(1, &below.target, 1, 1);
    EXPECT_FLOAT_EQ(above.texel.Displacement.z, c.above) << c.mode << " " << c.oneSided;
    EXPECT_FLOAT_EQ(below.texel.Displacement.z, c.below) << c.mode << " " << c.oneSided;
  }
}

TEST_F(PlaneApplyTest, StrengthIsDegreeTimesPressureCappedAtOne) {
  class HalfPen : public BasicPenShape {
   public:
    float GetHeight(float, float) override { return 0.5f; }
  } half;
  struct Case {
    float degree, pressure, freeze;
    BasicPenShape* pen;
    float moved;  // fraction of the way to the plane
  } cases[] = {
      {1, 1, 0, nullptr, 1},    {1, 0.5f, 0, nullptr, 0.5f}, {0.5f, 1, 0, nullptr, 0.5f},
      {1, 0.5f, 0, &half, 0.25f}, {1, 1, 1, nullptr, 0},     {1, 1, 0.5f, nullptr, 0.5f},
  };
  for (const Case& c : cases) {
    PLANE_DEGREE_SL = c.degree;
    PenPressure = c.pressure;
    CurrentPen = c.pen;
    OneSample s(2);
    s.freeze = c.freeze;
    PlaneApply(1, &s.target, 1, 1);
    EXPECT_FLOAT_EQ(s.texel.Displacement.z, -2 * c.moved) << c.degree << " " << c.pressure << " " << c.freeze;
  }
  CurrentPen = nullptr;
  // Outside the footprint nothing moves and the weight is 0.
  OneSample out(2);
  out.target.PenU = 0.8f;
  out.target.PenV = 0.6f;
  EXPECT_EQ(PlaneApply(1, &out.target, 1, 1), 0.0f);
  EXPECT_EQ(out.texel.Displacement.z, 0.0f);
}

TEST_F(PlaneApplyTest, OffsetFitMeansForAStrokeAndTakesTheHighestForAnArea) {
  OneSample a(1), b(3);
  CurrentPlane.Offset = 0;
  PlaneWeightSum = 0;
  PlaneOffsetSum(1, &a.target, 1, 1);
  PlaneOffsetSum(1, &b.target, 1, 1);
  EXPECT_FLOAT_EQ(CurrentPlane.Offset / PlaneWeightSum, 2.0f);
  PlaneAreaFit = true;
  CurrentPlane.Offset = -1000000.0f;
  PlaneOffsetSum(1, &a.target, 1, 1);
  PlaneOffsetSum(1, &b.target, 1, 1);
  EXPECT_FLOAT_EQ(CurrentPlane.Offset, 3.0f);
  EXPECT_EQ(PlaneWeightSum, 0.0f);
}

// ---- on the painted sheet ----

class PlaneSheetTest : public PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    InstallPaintingServices();
    ResetPenTexelSettings();
    ResetPlaneState();
    PaintOnSheet();
    AltHeld = false;
    platform::ClearKeyState();
    PenPressure = 1;
    up = model.FaceRecords[0].Samples[0].Normal;
  }
  void TearDown() override {
    platform::ClearKeyState();
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    RebuildAreaBuffers = nullptr;
    AreaMaskValueAt = nullptr;
    IgnoreBackfaces = true;
    PenPressed = false;
    CursorOnModel = false;
    ResetPlaneState();
    ResetPenTexelSettings();
    PenStateTest::TearDown();
  }
  // Raises the texels whose world x lies below `x` by `h` along the sheet's normal; the rest stay flat.
  void RaiseLeft(float x, float h) {
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      FaceRecord& fr = model.FaceRecords[f];
      FaceLayerRef* l = model.GetFaceCurrentLayerData(f, true);
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j)
        SetDisplacementAt(fr, *l, j, fr.Samples[j].Pos.x * model.ViewScale < x ? up * h : Vector3D(0, 0, 0));
      model.ComposeFaceLayers(f);
    }
    model.ClearBackups();
    VertexSnapshots.Reset();
  }
  // The largest and smallest height of the samples along the sheet's normal.
  void Heights(float& lo, float& hi) {
    lo = 1e9f;
    hi = -1e9f;
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      FaceRecord& fr = model.FaceRecords[f];
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j) {
        lo = std::min(lo, fr.Samples[j].Pos.dot(up));
        hi = std::max(hi, fr.Samples[j].Pos.dot(up));
      }
    }
  }
  void PenAt(float x, float y) {
    PenRadius = 250;
    for (int i = 0; i < 2; ++i) {
      CursorAt(x, y);
      UpdatePenHit(&model, 250);
      Vector3D n;
      CollectPenRegion(n);
    }
    CursorOnModel = true;
    PenPressed = true;
  }
  Vector3D up;
};

// The largest height of the samples along a normal.
float Highest(PolyMesh& m, const Vector3D& n) {
  float hi = -1e9f;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j)
      hi = std::max(hi, m.FaceRecords[f].Samples[j].Pos.dot(n));
  return hi;
}

TEST_F(PlaneSheetTest, AreaPlaneRunsThroughTheHighestPoint) {
  struct Case {
    int32_t mode;
    bool ctrl;
    bool rises;  // the low part moves up toward the plane
  } cases[] = {{1, false, false}, {2, false, true}, {0, false, true}, {0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ctrl " << c.ctrl);
    RaiseLeft(1000, 0.01f);
    PLANE_MODE = c.mode;
    platform::SetKeyDown(VK_CONTROL, c.ctrl);
    CurrentPlane = FittedPlane();
    PlaneTool::Instance.ApplyToArea(0, 0, 100, 100);
    ASSERT_TRUE(CurrentPlane.Valid);
    EXPECT_NEAR(Highest(model, CurrentPlane.Normal), CurrentPlane.Offset, 1e-5f)
        << "the plane touches the highest sample and nothing passed it";
    float lo, hi;
    Heights(lo, hi);
    if (c.rises)
      EXPECT_GT(lo, 0.005f);
    else
      EXPECT_NEAR(lo, 0.0f, 1e-6f) << "one-sided downward: nothing lies above the plane, nothing moves";
    EXPECT_FALSE(IgnoreBackfaces) << "the visibility switch is restored";
    platform::ClearKeyState();
  }
}

TEST_F(PlaneSheetTest, PlaneThroughTheOriginIsApplied) {
  // The sheet's base lies in z = 0: a kept plane along its normal with offset 0 runs through the origin.
  // The whole sheet is raised by 0.01 (normals unchanged), then flattened onto that plane.
  auto keepOriginPlane = [&] {
    CurrentPlane.Normal = up;
    CurrentPlane.Offset = 0;
    CurrentPlane.Valid = true;
  };
  NORM_SOURCE = 0;
  RaiseLeft(1e9f, 0.01f);
  keepOriginPlane();
  PlaneTool::Instance.ApplyToArea(0, 0, 100, 100);
  float lo, hi;
  Heights(lo, hi);
  EXPECT_NEAR(hi, 0.0f, 1e-6f) << "the area moved onto the plane through the origin";
  EXPECT_NEAR(lo, 0.0f, 1e-6f);

  RaiseLeft(1e9f, 0.01f);
  keepOriginPlane();
  PenAt(1000, 1000);
  PlaneTool::Instance.OnFrame();
  Heights(lo, hi);
  EXPECT_NEAR(lo, 0.0f, 1e-6f) << "the stroke moved the pen's centre onto the plane through the origin";
  EXPECT_NEAR(hi, 0.01f, 1e-6f) << "outside the pen nothing moved";
}

TEST_F(PlaneSheetTest, StartPositionKeepsThePlaneCurrentPositionRefits) {
  RaiseLeft(1000, 0.01f);
  NORM_SOURCE = 0;
  PLANE_MODE = 1;    // CUT_OFF: the flat half never rises to the kept plane
  PenAt(500, 1000);  // over the raised half
  PlaneTool::Instance.OnFrame();
  ASSERT_TRUE(CurrentPlane.Valid);
  const float first = CurrentPlane.Offset;
  EXPECT_NEAR(std::fabs(first), 0.01f, 1e-4f);
  PenAt(1500, 1000);  // over the flat half: the stroke's plane stays
  PlaneTool::Instance.OnFrame();
  EXPECT_EQ(CurrentPlane.Offset, first);
  NORM_SOURCE = 1;
  PlaneTool::Instance.OnFrame();
  EXPECT_NEAR(CurrentPlane.Offset, 0.0f, 1e-4f) << "fitted at the new place";
  // Releasing the pen clears the plane.
  PenPressed = false;
  PlaneTool::Instance.OnFrame();
  EXPECT_FALSE(CurrentPlane.Valid);
}

TEST_F(PlaneSheetTest, ShiftSmoothsDepthOnlyAndKeepsTheToggles) {
  RaiseLeft(1000, 0.01f);
  PenChannels[0] = false;
  PenChannels[1] = true;
  PenChannels[3] = true;
  platform::SetKeyDown(VK_SHIFT, true);
  PenAt(1000, 1000);
  PlaneTool::Instance.OnFrame();
  EXPECT_FALSE(PenChannels[0]);
  EXPECT_TRUE(PenChannels[1]);
  EXPECT_TRUE(PenChannels[3]);
  EXPECT_FALSE(CurrentPlane.Valid) << "no plane is fitted while smoothing";
}

TEST(PlaneTool, RegistrationMembersAndAnswers) {
  PlaneTool& p = PlaneTool::Instance;
  EXPECT_EQ(FindToolByName("PlaneTool"), &p);
  EXPECT_EQ(p.GetOrder(), 13.0f);
  EXPECT_EQ(p.GetIcon().Index, 27);
  EXPECT_STREQ(p.GetClassName(), "PlaneTool");
  EXPECT_STREQ(p.GetNameKey(), "PLANE_TOOL");
  EXPECT_TRUE(p.UsesPenChannel(0));
  EXPECT_FALSE(p.UsesPenChannel(1));
  EXPECT_FALSE(p.UsesPenChannel(3));
  EXPECT_FALSE(p.UsesStrips());
  EXPECT_TRUE(p.UsesMaterials());
  EXPECT_FALSE(p.AllowsCurvedStroke());
  EXPECT_TRUE(p.CursorShowsPenPreview());
  EXPECT_FALSE(p.CursorShowsMaterial() || p.CursorShowsDepthProfile() || p.CursorShowsGenericProfile());
  p.RegisterMembers();
  p.BuildParamsPanel(nullptr);
  p.BuildParamsPanel(nullptr);
  Enumerator* modes = EnumeratorTable::Get("PLANE_MODE_ENUM");
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->GetAmount(), 3) << "filled once";
  EXPECT_EQ(modes->GetValueByStr("MOVE_TO"), 2);
  EXPECT_EQ(EnumeratorTable::Get("NORM_SOURCE_ENUM")->GetValueByStr("CURR_POS"), 1);
}

}  // namespace
