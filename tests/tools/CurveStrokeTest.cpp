// The stroke along the curve: the end profile, the mapping of points onto the curve, the symmetric stroke
// and the texels it hands to the pen over a painted sheet, and the tube preview's geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/Primitive.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "tools/CurveStroke.h"
#include "tools/CurveTool.h"
#include "tools/PenFixtures.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/PenState.h"
#include "tool_framework/StrokeContext.h"

namespace {

const Vector3D kUp(0, 0, 1);

class CurveStrokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPenState();
    CurveTool::CURVE_PROFILE = 0;
    CurveTool::CurveProfileLength = 1.0f;
    CurveTool::CurveRadiusModulator = CurveTool::CurveDepthModulator = CurveTool::CurveOpacityModulator = 1.0f;
    CurveStrokeHooks = CurveStrokeAccess{};
    Texels.clear();
    Boxes.clear();
    Finished = 0;
  }
  void TearDown() override {
    CurveStrokeHooks = CurveStrokeAccess{};
    CurveTool::CurveRadiusModulator = 1.0f;
    CurveTool::CURVE_PROFILE = 0;
    CurveTool::CurveProfileLength = 1.0f;
    ResetPenState();
  }
  void Line(float x0, float x1, float y, float radius, float depth) {
    tool.AppendPoint(Vector3D(x0, y, 0), kUp, radius, depth);
    tool.AppendPoint(Vector3D(x1, y, 0), kUp, radius, depth);
    tool.RebuildPath();
  }
  // Hooks that record what the stroke asks of the pen engine; the box region is every face of the model.
  void RecordingHooks() {
    CurveStrokeHooks.CollectBox = [](const AABoundBox& box, std::vector<int32_t>& faces) {
      Boxes.push_back(box);
      for (int32_t f = 0; f < GetPolyMesh().FaceRecords.GetAmount(); ++f) faces.push_back(f);
    };
    CurveStrokeHooks.DrawTexel = [](const CurveStrokeTexel& t) {
      Texels.push_back(t);
      PenDepthSeen.push_back(PenDepth);
    };
    CurveStrokeHooks.FinishRegion = [] { ++Finished; };
  }

  static inline std::vector<CurveStrokeTexel> Texels;
  static inline std::vector<float> PenDepthSeen;
  static inline std::vector<AABoundBox> Boxes;
  static inline int Finished = 0;
  CurveTool tool;
};

// ---- end profile ----

struct ProfileCase {
  int profile;
  float length, t, width, depth;
};

TEST_F(CurveStrokeTest, EndProfileTable) {
  const ProfileCase cases[] = {
      {0, 1.0f, 0.0f, 1, 1},         {0, 1.0f, 0.3f, 1, 1},
      {1, 1.0f, 0.0f, 0.01f, 0.01f}, {1, 1.0f, 1.0f, 0.01f, 0.01f},
      {1, 1.0f, 0.25f, 0.75f, 0.5625f}, {1, 1.0f, 0.75f, 0.75f, 0.5625f},
      {1, 1.0f, 0.5f, 1, 1},         {1, 0.2f, 0.1f, 1, 1},
      {1, 0.2f, 0.05f, 0.75f, 0.5625f}, {2, 1.0f, 0.0f, 1, 0.01f},
      {2, 1.0f, 0.25f, 1, 0.5625f},  {2, 0.2f, 0.95f, 1, 0.5625f},
      {1, 0.0f, 0.0f, 1, 1},         {2, 0.0f, 1.0f, 1, 1},  // length 0: no taper, never NaN
  };
  for (const ProfileCase& c : cases) {
    CurveTool::CURVE_PROFILE = c.profile;
    CurveTool::CurveProfileLength = c.length;
    const CurveProfile p = tool.EndProfile(c.t);
    EXPECT_NEAR(p.Width, c.width, 1e-6f) << c.profile << " " << c.length << " " << c.t;
    EXPECT_NEAR(p.Depth, c.depth, 1e-6f) << c.profile << " " << c.length << " " << c.t;
    EXPECT_EQ(p.One, 1.0f);
  }
}

// ---- mapping ----

TEST_F(CurveStrokeTest, MapPointMeasuresAlongAcrossAndAbove) {
  Line(0, 20, 0, 2, 1);  // PathLength = 2 x 20 / 4 = 10
  ASSERT_FLOAT_EQ(tool.PathLength, 10.0f);
  Vector3D p(10, 1, 0.5f);
  CurvePointMap m = tool.MapPoint(p);
  EXPECT_NEAR(m.T, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(m.Width, 2.0f);
  EXPECT_NEAR(m.V, 0.5f, 1e-4f);
  EXPECT_NEAR(m.Across, 0.5f, 1e-4f);
  EXPECT_NEAR(m.Height, 0.25f, 1e-4f);
  EXPECT_NEAR(m.Along, 0.0f, 2e-3f);  // within the nearest-point search's tolerance
  EXPECT_NEAR(m.U, 5.0f, 1e-3f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);  // p is replaced by its offset from the curve

  Vector3D on(7, 0, 0);
  m = tool.MapPoint(on);
  EXPECT_NEAR(m.Along, 0.0f, 2e-3f);
  EXPECT_NEAR(m.Across, 0.0f, 1e-4f);
  EXPECT_NEAR(m.Height, 0.0f, 1e-4f);

  Vector3D beyond(22, 0, 0);
  m = tool.MapPoint(beyond);
  EXPECT_EQ(m.T, 1.0f);
  EXPECT_NEAR(m.U, 11.0f, 1e-3f);
  Vector3D before(-4, 0, 0);
  m = tool.MapPoint(before);
  EXPECT_NEAR(m.U, -2.0f, 1e-3f);
}

TEST_F(CurveStrokeTest, ZeroHalfWidthAndShortCurvesMapNothing) {
  Vector3D p(1, 1, 0);
  CurveTool single;
  single.AppendPoint(Vector3D(0, 0, 0), kUp, 2, 1);
  EXPECT_EQ(single.MapPoint(p).Height, 1.0f);

  Line(0, 20, 0, 2, 1);
  CurveTool::CurveRadiusModulator = 0;
  Vector3D q(10, 0, 0);
  const CurvePointMap m = tool.MapPoint(q);
  EXPECT_EQ(m.Height, 1.0f);
  EXPECT_FALSE(std::isnan(m.U) || std::isnan(m.V) || std::isnan(m.Along));
}

// ---- the stroke ----

TEST_F(CurveStrokeTest, MaskXPaintsTwiceAndLeavesThePointsAsTheyWere) {
  RecordingHooks();
  Line(10, 30, 5, 2, 1);
  tool.Positions[1].y = 7;
  tool.RebuildPath();
  SymmetryMask = 1;
  SymmetryCentre = Vector3D(0, 0, 0);
  PenDepth = 0.4f;
  const Vector3D p0 = tool.Positions[0], p1 = tool.Positions[1];
  tool.PaintSymmetric();
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Finished, 2);
  // First the curve itself, then its copy mirrored in x; each box holds its points with 2 x radius.
  EXPECT_FLOAT_EQ(Boxes[0].minv.x, 10 - 4.0f);
  EXPECT_FLOAT_EQ(Boxes[1].maxv.x, -10 + 4.0f);
  EXPECT_FLOAT_EQ(Boxes[1].minv.x, -30 - 4.0f);
  EXPECT_EQ(tool.Positions[0].x, p0.x);
  EXPECT_EQ(tool.Positions[1].y, p1.y);
  EXPECT_EQ(tool.Normals[0].z, 1.0f);
  EXPECT_EQ(PenDepth, 0.4f);
}

class CurveSheetTest : public CurveStrokeTest {
 protected:
  void SetUp() override {
    CurveStrokeTest::SetUp();
    PolyMesh& model = GetPolyMesh();
    model_test::BuildPaintedSheet(model, 2, 2, 4096);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
  }
  void TearDown() override {
    GetPolyMesh().ClearBackups();
    GetPolyMesh().Clear(false);
    CurveStrokeTest::TearDown();
  }
  pen_test::CurrentToolGuard toolGuard;
};

TEST_F(CurveSheetTest, TexelsNearTheCurveGetThePenCoordinates) {
  RecordingHooks();
  Line(500, 1500, 1000, 100, 10);
  PenOpacity = 0.5f;
  CurveTool::CurveOpacityModulator = 2.0f;
  float opacityInside = 0;
  static float* seen = nullptr;
  seen = &opacityInside;
  CurveStrokeHooks.DrawTexel = [](const CurveStrokeTexel& t) {
    Texels.push_back(t);
    PenDepthSeen.push_back(PenDepth);
    *seen = PenOpacity;
  };
  PenDepth = 1.0f;
  tool.ApplyStroke();
  ASSERT_FALSE(Texels.empty());
  EXPECT_EQ(Finished, 1);
  EXPECT_FLOAT_EQ(opacityInside, 1.0f);
  EXPECT_FLOAT_EQ(PenOpacity, 0.5f);
  EXPECT_EQ(PenDepth, 1.0f);
  float nearest = 1e9f;
  for (size_t i = 0; i < Texels.size(); ++i) {
    const CurveStrokeTexel& t = Texels[i];
    PolyMesh& model = GetPolyMesh();
    const Vector3D p = model.FaceRecords[t.Face].Samples[t.Texel].Pos * 1000.0f;
    // The sheet lies in the curve's plane: height 0, across = (y - 1000) / 100.
    EXPECT_NEAR(t.PenV, (p.y - 1000.0f) / 100.0f, 1e-2f);
    EXPECT_NEAR(t.Radius, 0.1f, 1e-5f);
    EXPECT_NEAR(PenDepthSeen[i], 0.1f, 1e-5f);  // depth0 x depth / w = 10 / 100
    if (std::fabs(p.x - 1000) < 100) nearest = std::min(nearest, std::fabs(t.PenV));
  }
  // Some texel of the middle of the curve lies within a sample spacing of it.
  EXPECT_LT(nearest, 0.3f) << Texels.size();
}

TEST_F(CurveSheetTest, ZeroRadiusModulatorPaintsNoTexelButStillFinishes) {
  RecordingHooks();
  Line(500, 1500, 1000, 100, 10);
  CurveTool::CurveRadiusModulator = 0;
  tool.ApplyStroke();
  EXPECT_TRUE(Texels.empty());
  EXPECT_EQ(Finished, 1);
}

TEST_F(CurveSheetTest, EnterWithoutCtrlPaintsRaisedRelief) {
  RecordingHooks();
  Line(500, 1500, 1000, 100, 10);
  tool.PaintSymmetric();
  ASSERT_FALSE(PenDepthSeen.empty());
  EXPECT_GT(PenDepthSeen[0], 0.0f);
}

// The stroke through the pens' own drawing texel function: colour lands along the curve and nowhere else, and
// a tool's profile of 0 (as the text tool answers outside its text) leaves a texel as it was.
class ZeroProfileCurve : public CurveTool {
 public:
  float ProfileAt(StrokeTarget*, float, float q) override { return q < 0.5f ? 0.0f : 1.0f; }
};

TEST_F(CurveSheetTest, ThePensDrawingTexelPaintsAlongTheCurveWeighedByTheProfile) {
  CurveStrokeHooks.CollectBox = &CollectBoxRegionFaces;
  CurveStrokeHooks.DrawTexel = &DrawCurveTexel;
  CurveStrokeHooks.FinishRegion = &FinishRegionApplication;
  StrokeColor = Vector4D(0, 0, 1, 1);  // red
  UsePenColor = true;
  PenOpacity = 1.0f;
  PenDepth = 0.0f;
  ZeroProfileCurve half;
  for (CurveTool* t : {static_cast<CurveTool*>(&tool), static_cast<CurveTool*>(&half)}) {
    PolyMesh& model = GetPolyMesh();
    model_test::BuildPaintedSheet(model, 2, 2, 4096);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
    t->AppendPoint(Vector3D(200, 1000, 0), kUp, 150, 0);
    t->AppendPoint(Vector3D(1800, 1000, 0), kUp, 150, 0);
    t->RebuildPath();
    t->ApplyStroke();
    // The red of the sample nearest to a world point, from the composed colour.
    auto redAt = [&](float x, float y) {
      int best = -1, face = -1;
      float bestDistance = 1e30f;
      for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
        const FaceRecord& r = model.FaceRecords[f];
        for (int32_t j = 0; j < r.GridW * r.GridH; ++j) {
          const float d = (r.Samples[j].Pos * 1000.0f).distance(Vector3D(x, y, 0));
          if (d < bestDistance) bestDistance = d, best = j, face = f;
        }
      }
      return int((model.FaceRecords[face].Samples[best].Color >> 16) & 0xFF);
    };
    const int farRed = redAt(1000, 1900);
    if (t == &tool) {
      EXPECT_GT(redAt(1000, 1000), farRed + 40) << "painted on the curve";
      EXPECT_GT(redAt(1000, 950), farRed + 40);
      EXPECT_GT(redAt(1000, 1050), farRed + 40);
    } else {
      EXPECT_GT(redAt(1000, 1050) + redAt(1000, 950), 2 * farRed + 40) << "one side painted";
      EXPECT_EQ(std::min(redAt(1000, 1050), redAt(1000, 950)), farRed) << "the other side untouched";
    }
    model.ClearBackups();
    model.Clear(false);
  }
}

// The pen reads each texel's values from the stroke's context: one context for the whole stroke, taken after
// the stroke has set its opacity, with the texel's own depth; the symmetric stroke takes a new one per copy.
TEST_F(CurveSheetTest, EveryTexelCarriesTheStrokesContextWithItsOwnDepth) {
  RecordingHooks();
  Line(500, 1500, 1000, 100, 10);
  PenOpacity = 0.5f;
  CurveTool::CurveOpacityModulator = 2.0f;
  struct Seen {
    const StrokeContext* Stroke;
    float Depth, Opacity;
  };
  static std::vector<Seen> seen;
  seen.clear();
  CurveStrokeHooks.DrawTexel = [](const CurveStrokeTexel& t) {
    Texels.push_back(t);
    ASSERT_NE(t.Stroke, nullptr);
    seen.push_back({t.Stroke, t.Stroke->Depth, t.Stroke->Opacity});
  };
  PenDepth = 1.0f;
  tool.ApplyStroke();
  ASSERT_FALSE(seen.empty());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Stroke, seen[0].Stroke);
    EXPECT_EQ(seen[i].Depth, Texels[i].PenDepth);
    EXPECT_FLOAT_EQ(seen[i].Opacity, 1.0f);
  }
}

TEST_F(CurveSheetTest, ThePenPaintsTheContextsColourNotThePenStates) {
  PolyMesh& model = GetPolyMesh();
  StrokeColor = Vector4D(0, 0, 1, 1);  // red
  PenDepth = 0.0f;
  const StrokeContext stroke = StrokeContext::FromPenState();
  StrokeColor = Vector4D(1, 0, 0, 1);  // blue in the pen state
  const FaceRecord& r = model.FaceRecords[0];
  CurveStrokeTexel texel;
  texel.Face = 0;
  texel.Texel = r.GridW + 1;
  texel.GridX = texel.GridY = 1;
  texel.Scale = 1000.0f;
  texel.Radius = 0.1f;
  texel.Stroke = &stroke;
  model.TouchFaceLayer(0);
  DrawCurveTexel(texel);
  const LayerTexel* painted = model.GetFaceCurrentLayerData(0, false)->Texels + texel.Texel;
  EXPECT_EQ(painted->Color >> 16 & 0xFF, 255u);
  EXPECT_EQ(painted->Color & 0xFF, 0u);
}

// ---- the tube ----

TEST_F(CurveStrokeTest, TubeRingsFollowTheCurveWithRadiusAndDepth) {
  Line(0, 20, 0, 2, 1);
  BaseMesh mesh;
  const int m = BuildCurveTube(tool, mesh);
  ASSERT_EQ(m, 30);
  EXPECT_EQ(mesh.getNVert(), 16 * 30);
  EXPECT_EQ(mesh.getNInd(), 29 * 96);
  const auto* v = static_cast<const float*>(mesh.getVertexData());
  // Ring 0, corner 0: the centre plus the normal x depth; corner 4 (a quarter turn): the side x radius.
  EXPECT_NEAR(v[0], 0.0f, 1e-4f);
  EXPECT_NEAR(v[2], 1.0f, 1e-4f);
  const float* q = v + 4 * 8;
  EXPECT_NEAR(std::fabs(q[1]), 2.0f, 1e-4f);
  EXPECT_NEAR(q[2], 0.0f, 1e-4f);
  const uint16_t* idx = mesh.getIndices();
  for (int i = 0; i < mesh.getNInd(); ++i) ASSERT_LT(idx[i], 16 * 30);
}

TEST_F(CurveStrokeTest, TubeStaysWithinTheSixteenBitCounts) {
  EXPECT_EQ(CurveTubeRings(1), 0);
  EXPECT_EQ(CurveTubeRings(2), 30);
  EXPECT_EQ(CurveTubeRings(100), 2048);
  for (int i = 0; i < 100; ++i) tool.AppendPoint(Vector3D(float(i) * 10, 0, 0), kUp, 2, 1);
  tool.RebuildPath();
  BaseMesh mesh;
  ASSERT_EQ(BuildCurveTube(tool, mesh), 2048);
  EXPECT_EQ(mesh.getNPri(), 2047 * 32);
}

TEST_F(CurveStrokeTest, RibbonOfAZeroSizeTextIsNotBuilt) {
  Line(0, 20, 0, 2, 1);
  BaseMesh mesh;
  EXPECT_EQ(BuildCurveRibbon(tool, mesh, 0, 64, 10, 10, 0x90FFFFFF), 0);
  EXPECT_EQ(BuildCurveRibbon(tool, mesh, 64, 64, 0, 10, 0x90FFFFFF), 0);
  ASSERT_EQ(BuildCurveRibbon(tool, mesh, 64, 32, 32, 16, 0x90FFFFFF), 30);
  EXPECT_EQ(mesh.getNVert(), 60);
}

}  // namespace
