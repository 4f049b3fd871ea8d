// The sculpt engine's soft selection on the 3 x 3 quad grid (unit spacing in the plane z = 0): the paint
// rules, gradient, area and weight commands, the centroid, the move, rotate and scale transforms with their
// degenerate inputs, the selection normals and the per-point mirror signs; and one real selection stroke with
// a mirror copy on a painted sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/PenFixtures.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/RegionCollection.h"
#include "tools/sculpt/SculptFixtures.h"

using namespace sculpt_test;
using model_test::MakeMesh;
using model_test::Poly;

namespace {

float S(float t) { return (t * (2 - t)) * (t * (2 - t)); }

bool SameBits(const Vector3D& a, const Vector3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using Transform = void (SculptEngine::*)(const Vector3D&, const Vector3D&);
// Applies a transform. The call through a member-function pointer is made here, outside the fixture: GCC's
// vptr sanitizer mis-instruments such a call on a member of the (polymorphic) fixture and calls with a wrong
// object.
void Apply(Transform t, SculptEngine& engine, const Vector3D& anchor, const Vector3D& d) { (engine.*t)(anchor, d); }

class SculptSelectionTest : public SculptTest {
 protected:
  void SetUp() override {
    SculptTest::SetUp();
    model.ViewScale = 1.0f;
    PenRadius = 10.0f;
    RegionPoints.NValues = RegionVertices.NValues = RegionFaces.NValues = 0;
  }
  void TearDown() override {
    RegionPoints.NValues = RegionVertices.NValues = RegionFaces.NValues = 0;
    AreaMaskValueAt = nullptr;
    SculptTest::TearDown();
  }
  // A region point of the vertex at r pen radii from the pen.
  void Point(int32_t v, float r) {
    RegionPoint p;
    p.Vertex = v;
    p.Position = P(v);
    p.Distance = r * PenRadius;
    RegionPoints.Add(p);
  }
  void ExpectWeights(const std::map<int32_t, float>& expected) {
    for (int32_t v = 0; v < engine.Weights.GetAmount(); ++v) {
      const auto it = expected.find(v);
      EXPECT_FLOAT_EQ(engine.Weights[v], it == expected.end() ? 0.0f : it->second) << "vertex " << v;
    }
  }
  void SelectAll(float w) {
    for (int32_t v = 0; v < 16; ++v) engine.Weights[v] = w;
    engine.UpdateSelectionLists();
  }
};

}  // namespace

// ---- painting weights ----

TEST_F(SculptSelectionTest, PaintRuleTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, float>> before;
    int32_t rule;
    float amount;
    std::vector<std::pair<int32_t, float>> points;  // vertex, r (f = 1 - r)
    std::map<int32_t, float> after;
    int32_t recorded;
  };
  const Case cases[] = {
      {"add as maximum never lowers", {{5, 0.8f}, {6, 0.2f}}, 1, 1, {{5, 0.5f}, {6, 0.5f}}, {{5, 0.8f}, {6, 0.5f}}, 2},
      {"subtract with a full pen value clears positive weights",
       {{5, 0.8f}, {6, -0.3f}}, 2, 1, {{5, 0.0f}, {6, 0.0f}}, {{5, 0.0f}, {6, -0.3f}}, 2},
      {"replace starts from zero, recording what it clears", {{5, 0.8f}, {9, 0.4f}}, 0, 1, {{6, 0.5f}}, {{6, 0.5f}}, 3},
      {"a mirror copy adds negative weight", {}, -1, -1, {{6, 0.5f}}, {{6, -0.5f}}, 1},
      {"painting stays within 1", {{5, 0.9f}}, -1, 1, {{5, 0.0f}}, {{5, 1.0f}}, 1},
      {"painting stays within -1", {{5, -0.8f}}, -1, -1, {{5, 0.0f}}, {{5, -1.0f}}, 1},
      {"points on or beyond the rim are skipped", {{5, 0.3f}}, 1, 1, {{5, 1.0f}, {6, 1.5f}}, {{5, 0.3f}}, 0},
      // PenSmooth 0.5: vertex 5 (neighbours 1, 4, 6, 9) and 6 (2, 5, 7, 10) are both noted from the old
      // weights and written after the loop.
      {"smooth toward the neighbour mean", {{6, 1.0f}, {9, 1.0f}}, 3, 1, {{5, 0.0f}, {6, 0.0f}},
       {{5, 0.25f}, {6, 0.5f}, {9, 1.0f}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectAll(0.0f);
    engine.WeightUndo.Clear();
    RegionPoints.NValues = 0;
    PenSmooth = 0.5f;
    for (auto [v, w] : c.before) engine.Weights[v] = w;
    for (auto [v, r] : c.points) Point(v, r);
    engine.PaintSelection(c.amount, c.rule);
    ExpectWeights(c.after);
    EXPECT_EQ(Entries(engine.WeightUndo), c.recorded);
  }
}

TEST_F(SculptSelectionTest, ScaleWeightsCapsAtOneOnly) {
  SetWeights({{0, 0.5f}, {1, 1.0f}, {2, 0.95f}, {3, -1.0f}});
  engine.ScaleWeights(1.1f);
  ExpectWeights({{0, 0.55f}, {1, 1.0f}, {2, 1.0f}, {3, -1.1f}});
  EXPECT_EQ(Entries(engine.WeightUndo), 3);  // vertex 1 did not change
  EXPECT_EQ(engine.SelectedVertices.GetAmount(), 4);
}

TEST_F(SculptSelectionTest, ExpandAndContractAroundOneVertex) {
  const int32_t c = GridVertex(1, 1);
  const int32_t ring[] = {GridVertex(1, 0), GridVertex(0, 1), GridVertex(2, 1), GridVertex(1, 2)};
  SetWeights({{c, 1.0f}});
  engine.ExpandWeights();
  std::map<int32_t, float> expanded;
  for (int32_t v : ring) expanded[v] = 1.0f;
  ExpectWeights(expanded);
  EXPECT_EQ(engine.SelectedVertices.GetAmount(), 4);

  SelectAll(1.0f);
  engine.Weights[c] = 0.0f;
  engine.ContractWeights();
  for (int32_t v = 0; v < 16; ++v) {
    const bool inRing = std::find(std::begin(ring), std::end(ring), v) != std::end(ring);
    EXPECT_EQ(engine.Weights[v], inRing ? 0.0f : 1.0f) << "vertex " << v;
  }
}

TEST_F(SculptSelectionTest, WidenRaisesInAscendingOrderSeeingEarlierRaises) {
  SetWeights({{0, 1.0f}});
  engine.WidenWeights();
  const float w1 = 1.0f / 3.0f;       // vertex 1: neighbours 0, 2, 5
  const float w2 = w1 / 3.0f;         // vertex 2: neighbours 1 (raised), 3, 6
  const float w4 = 1.0f / 3.0f;       // vertex 4: neighbours 0, 5, 8
  const float w5 = (w1 + w4) / 4.0f;  // vertex 5: neighbours 1, 4, 6, 9
  EXPECT_FLOAT_EQ(engine.Weights[0], 1.0f);
  EXPECT_FLOAT_EQ(engine.Weights[1], w1);
  EXPECT_FLOAT_EQ(engine.Weights[2], w2);
  EXPECT_FLOAT_EQ(engine.Weights[4], w4);
  EXPECT_FLOAT_EQ(engine.Weights[5], w5);
}

TEST_F(SculptSelectionTest, SmoothWeightsAveragesTheOldNeighbourWeights) {
  for (bool record : {false, true}) {
    SCOPED_TRACE(record);
    SelectAll(0.0f);
    engine.WeightUndo.Clear();
    SetWeights({{GridVertex(1, 1), 1.0f}});
    engine.SmoothWeights(1, record);
    // Vertex (1, 1) takes its neighbours' old 0; each neighbour 1 / its neighbour count.
    std::map<int32_t, float> expected = {{GridVertex(1, 0), 1.0f / 3}, {GridVertex(0, 1), 1.0f / 3},
                                         {GridVertex(2, 1), 1.0f / 4}, {GridVertex(1, 2), 1.0f / 4}};
    ExpectWeights(expected);
    EXPECT_EQ(Entries(engine.WeightUndo), record ? 5 : 0);
    // Without recording the lists are the caller's to update.
    EXPECT_EQ(engine.SelectedVertices.GetAmount(), record ? 4 : 1);
  }
}

TEST_F(SculptSelectionTest, ClearWeightsRecordsTheSelectedOnes) {
  SetWeights({{3, 0.5f}, {7, -0.5f}});
  engine.ClearWeights();
  ExpectWeights({});
  EXPECT_EQ(Entries(engine.WeightUndo), 2);
  EXPECT_EQ(engine.SelectedFaces.GetAmount(), 0);
}

TEST_F(SculptSelectionTest, GradientRampsFromStartToEndAcrossTheSurface) {
  struct Case {
    Vector3D end;
    float length;
  };
  for (const Case& c : {Case{Vector3D(2.8f, 0, 0), 3.0f}, Case{Vector3D(1.3f, 0, 0), 1.5f}}) {
    SCOPED_TRACE(c.length);
    SelectAll(0.5f);
    engine.GradientSelect(Vector3D(-0.2f, 0, 0), c.end);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const float t = std::clamp((float(x) + 0.2f) / c.length, 0.0f, 1.0f);
        EXPECT_NEAR(engine.Weights[GridVertex(x, y)], x == 0 && y == 0 ? 0.0f : S(t), 1e-6f) << x << "," << y;
      }
    EXPECT_EQ(engine.Weights[GridVertex(0, 0)], 0.0f) << "the vertex nearest to the start";
    EXPECT_EQ(engine.Weights[GridVertex(3, 3)], 1.0f);
  }
}

TEST_F(SculptSelectionTest, GradientLeavesOtherPiecesAndCoincidentEndsAlone) {
  // Two quads with no shared vertex.
  Use(MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}}, {},
               {Poly({0, 1, 2, 3}), Poly({4, 5, 6, 7})}));
  for (int32_t v = 0; v < 8; ++v) engine.Weights[v] = 0.3f;
  engine.GradientSelect(Vector3D(0, 0, 0), Vector3D(1, 0, 0));
  EXPECT_EQ(engine.Weights[0], 0.0f);
  EXPECT_EQ(engine.Weights[1], 1.0f);
  EXPECT_EQ(engine.Weights[3], 0.0f);
  for (int32_t v = 4; v < 8; ++v) EXPECT_EQ(engine.Weights[v], 0.3f);

  engine.WeightUndo.Clear();
  engine.GradientSelect(Vector3D(6, 0, 0), Vector3D(6, 0, 0));
  for (int32_t v = 4; v < 8; ++v) EXPECT_EQ(engine.Weights[v], 0.3f);
  EXPECT_EQ(Entries(engine.WeightUndo), 0);
}

TEST_F(SculptSelectionTest, AreaSetsAddsAndSubtractsTheMask) {
  // No render system: a point's screen position is its world position; the mask steps down along x.
  AreaMaskValueAt = [](float x, float) { return x < 1.5f ? 1.0f : x < 2.5f ? 0.5f : 0.0f; };
  IRenderSystem* const previousIrs = std::exchange(IRS, nullptr);
  model.ViewScale = 1.0f;
  const float mask[4] = {1, 1, 0.5f, 0};
  struct Case {
    int32_t rule;
    float before;
    float expected[4];
  };
  const Case cases[] = {
      {0, 0.7f, {1, 1, 0.5f, 0}},
      {1, 0.7f, {1, 1, 0.7f, 0.7f}},
      {2, 0.7f, {0, 0, 0.5f, 0.7f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    SelectAll(c.before);
    engine.SelectArea(c.rule);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(engine.Weights[GridVertex(x, y)], c.expected[x]) << mask[x];
  }
  IRS = previousIrs;
}

// ---- centroid and transforms ----

TEST_F(SculptSelectionTest, CentroidLeansToTheRimAndIsThePlainMeanWithoutOne) {
  EXPECT_TRUE(SameBits(engine.SelectionCentroid(true), Vector3D(0, 0, 0)));
  SelectAll(1.0f);
  Vector3D c = engine.SelectionCentroid(true);
  EXPECT_FLOAT_EQ(c.x, 1.5f);
  EXPECT_FLOAT_EQ(c.y, 1.5f);
  SelectAll(0.0f);
  SetWeights({{GridVertex(0, 0), 1.0f}, {GridVertex(3, 0), 1.0f}});
  c = engine.SelectionCentroid(true);
  EXPECT_FLOAT_EQ(c.x, 1.5f);
  EXPECT_FLOAT_EQ(c.y, 0.0f);
  // A soft vertex takes all the pull from the hard ones.
  SetWeights({{GridVertex(3, 3), 0.5f}});
  c = engine.SelectionCentroid(true);
  EXPECT_FLOAT_EQ(c.x, 3.0f);
  EXPECT_FLOAT_EQ(c.y, 3.0f);
  // Weights near 1 still pull (no underflow to the plain mean).
  SelectAll(0.0f);
  SetWeights({{GridVertex(0, 0), 0.9999f}, {GridVertex(3, 0), 1.0f}});
  EXPECT_FLOAT_EQ(engine.SelectionCentroid(true).x, 0.0f);
  // From the model positions instead of the base.
  P(GridVertex(0, 0)).x = -4.0f;
  EXPECT_FLOAT_EQ(engine.SelectionCentroid(false).x, -4.0f);
  EXPECT_FLOAT_EQ(engine.SelectionCentroid(true).x, 0.0f);
}

TEST_F(SculptSelectionTest, MoveFollowsTheWeightsAndZeroDisplacementRestoresTheBase) {
  SetWeights({{5, 1.0f}, {6, 0.5f}, {9, -1.0f}});
  engine.CaptureBasePositions();
  const Vector3D b5 = P(5), b6 = P(6), b9 = P(9);
  engine.MoveSelection(Vector3D(7, 7, 7), Vector3D(0, 0, 2));
  EXPECT_EQ(P(5).z, 2.0f);
  EXPECT_EQ(P(6).z, 1.0f);
  EXPECT_EQ(P(9).z, -2.0f);
  EXPECT_EQ(P(10).z, 0.0f);
  engine.MoveSelection(Vector3D(7, 7, 7), Vector3D(0, 0, 0));
  EXPECT_TRUE(SameBits(P(5), b5));
  EXPECT_TRUE(SameBits(P(6), b6));
  EXPECT_TRUE(SameBits(P(9), b9));
  EXPECT_EQ(Entries(engine.PositionUndo), 3);
  EXPECT_EQ(engine.Touched[5], 1);
  EXPECT_EQ(engine.Touched[10], 0);
}

TEST_F(SculptSelectionTest, ScaleAboutTheCentroidByTheAnchorDistanceRatio) {
  model.ViewScale = 2.0f;
  SelectAll(1.0f);
  engine.CaptureBasePositions();
  const Vector3D C(1.5f, 1.5f, 0.0f);
  const Vector3D anchor = (C + Vector3D(1, 0, 0)) * 2.0f;
  engine.ScaleSelection(anchor, Vector3D(1, 0, 0));  // |A + D s - C s| / |A - C s| = 4 / 2
  EXPECT_FLOAT_EQ(P(0).x, -1.5f);
  EXPECT_FLOAT_EQ(P(0).y, -1.5f);
  EXPECT_FLOAT_EQ(P(15).x, 4.5f);

  // One soft vertex: the centroid moves onto it (the only rim weight), so it stays; the others scale about it.
  engine.MoveSelection(anchor, Vector3D(0, 0, 0));
  engine.Weights[GridVertex(1, 1)] = 0.5f;
  engine.UpdateSelectionLists();
  engine.ScaleSelection(anchor, Vector3D(1, 0, 0));
  const Vector3D C2(1, 1, 0);
  const float ratio = (anchor + Vector3D(2, 0, 0) - C2 * 2.0f).norm() / (anchor - C2 * 2.0f).norm();
  EXPECT_NEAR(P(GridVertex(1, 1)).x, 1.0f, 1e-6f);
  EXPECT_NEAR(P(15).x, 1.0f + 2.0f * ratio, 1e-5f);
  EXPECT_NEAR(P(0).y, 1.0f - ratio, 1e-5f);

  // An anchor on the centroid gives no ratio: nothing changes.
  const Vector3D before = P(15);
  engine.ScaleSelection(C2 * 2.0f, Vector3D(1, 1, 0));
  EXPECT_TRUE(SameBits(P(15), before));
}

TEST_F(SculptSelectionTest, RotateTurnsTheAnchorDirectionIntoTheMovedOne) {
  model.ViewScale = 2.0f;
  SelectAll(1.0f);
  engine.CaptureBasePositions();
  const Vector3D C(1.5f, 1.5f, 0.0f);
  const Vector3D anchor = (C + Vector3D(1, 0, 0)) * 2.0f;
  // a = (2, 0, 0), b = (0, 2, 0): a quarter turn about +z through the centroid.
  engine.RotateSelection(anchor, Vector3D(-1, 1, 0));
  EXPECT_NEAR(P(0).x, 3.0f, 1e-5f);
  EXPECT_NEAR(P(0).y, 0.0f, 1e-5f);
  EXPECT_NEAR(P(15).x, 0.0f, 1e-5f);
  EXPECT_NEAR(P(15).y, 3.0f, 1e-5f);
  EXPECT_NEAR(P(15).z, 0.0f, 1e-6f);

  // Collinear anchor, centroid and moved anchor, or no displacement: nothing changes.
  const Vector3D p0 = P(0), p15 = P(15);
  engine.CaptureBasePositions();
  for (const Vector3D& d : {Vector3D(1, 0, 0), Vector3D(-3, 0, 0), Vector3D(0, 0, 0)}) {
    engine.RotateSelection(anchor, d);
    EXPECT_TRUE(SameBits(P(0), p0));
    EXPECT_TRUE(SameBits(P(15), p15));
  }
  engine.RotateSelection(C * 2.0f, Vector3D(0, 1, 0));  // anchor on the centroid: a = 0
  EXPECT_TRUE(SameBits(P(0), p0));
}

// A transform starts from the base positions every frame: the same frame twice gives the same model.
TEST_F(SculptSelectionTest, RepeatedTransformsAreIdempotent) {
  model.ViewScale = 3.0f;
  SetWeights({{5, 1.0f}, {6, 0.6f}, {10, 0.25f}, {0, 0.5f}});
  const Vector3D anchor(9, 1, 2), d(0.5f, 1.5f, -0.25f);
  const Transform transforms[] = {&SculptEngine::MoveSelection, &SculptEngine::RotateSelection,
                                  &SculptEngine::ScaleSelection};
  for (Transform t : transforms) {
    engine.CaptureBasePositions();
    Apply(t, engine, anchor, d);
    std::vector<Vector3D> once;
    for (int32_t v = 0; v < 16; ++v) once.push_back(P(v));
    Apply(t, engine, anchor, d);
    for (int32_t v = 0; v < 16; ++v) EXPECT_TRUE(SameBits(P(v), once[size_t(v)])) << "vertex " << v;
    EXPECT_FALSE(SameBits(P(5), engine.BasePositions[5]));
    EXPECT_TRUE(SameBits(P(1), engine.BasePositions[1]));
  }
}

// ---- normals and mirrors ----

TEST_F(SculptSelectionTest, SelectionNormalsAndTheirMirrorImage) {
  // The grid tilted into the plane z = x: its normal lies along +-(-1, 0, 1) / sqrt 2.
  for (int32_t v = 0; v < 16; ++v) P(v).z = P(v).x;
  engine.LoadFromModel();
  const Vector3D modelNormal = model.Normals[model.Corners[0].NIndex];
  SelectAll(1.0f);
  struct Case {
    int32_t mask;
    Vector3D signs;
  };
  const Case cases[] = {{0, {1, 1, 1}}, {1, {-1, 1, 1}}, {4, {1, 1, -1}}, {5, {-1, 1, -1}}, {7, {-1, -1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SymmetryMask = c.mask;
    engine.UpdateSelectionNormals();
    EXPECT_NEAR(engine.MeanNormal.x, modelNormal.x, 1e-5f);
    EXPECT_NEAR(engine.MeanNormal.z, modelNormal.z, 1e-5f);
    EXPECT_NEAR(std::fabs(engine.MeanNormal.x), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(engine.MirroredMeanNormal.x, engine.MeanNormal.x * c.signs.x, 1e-6f);
    EXPECT_NEAR(engine.MirroredMeanNormal.y, engine.MeanNormal.y * c.signs.y, 1e-6f);
    EXPECT_NEAR(engine.MirroredMeanNormal.z, engine.MeanNormal.z * c.signs.z, 1e-6f);
  }
  for (int32_t i = 0; i < model.Normals.GetAmount(); ++i) EXPECT_NEAR(model.Normals[i].norm(), 1.0f, 1e-5f);

  // Without positive weights the mean normals stay as they were.
  const Vector3D kept = engine.MeanNormal;
  SelectAll(-0.5f);
  engine.UpdateSelectionNormals();
  EXPECT_TRUE(SameBits(engine.MeanNormal, kept));
}

// The corner (0, 0) raised: its face's corner normal there decides the new normal and the mean normal.
TEST_F(SculptSelectionTest, SelectionNormalsFollowTheMovedFaces) {
  SetWeights({{GridVertex(0, 0), 1.0f}});
  engine.CaptureBasePositions();
  engine.MoveSelection(Vector3D(0, 0, 0), Vector3D(0, 0, 1));
  ASSERT_EQ(engine.SelectedFaces.GetAmount(), 1);
  const std::vector<int32_t> loop = model_test::Loop(model, engine.SelectedFaces[0]);
  ASSERT_EQ(loop.size(), 5u);
  size_t k = 0;
  while (model.Corners[loop[k]].PosIndex != GridVertex(0, 0)) ++k;
  const Vector3D prev = P(model.Corners[loop[(k + 3) % 4]].PosIndex), next = P(model.Corners[loop[(k + 1) % 4]].PosIndex);
  Vector3D expected = FaceCornerNormal(prev, P(GridVertex(0, 0)), next);
  expected.normalize();
  EXPECT_NEAR(std::fabs(expected.x), std::sqrt(1.0f / 3), 1e-5f) << "a tilted corner";
  EXPECT_NEAR(engine.MeanNormal.x, expected.x, 1e-6f);
  EXPECT_NEAR(engine.MeanNormal.y, expected.y, 1e-6f);
  EXPECT_NEAR(engine.MeanNormal.z, expected.z, 1e-6f);
  const Vector3D n = model.Normals[model.Corners[loop[k]].NIndex];
  EXPECT_NEAR(n.x, expected.x, 1e-4f);
  EXPECT_NEAR(n.y, expected.y, 1e-4f);
  EXPECT_NEAR(n.z, expected.z, 1e-4f);
}

// With several mirror axes each point is mirrored by the axes on which it lies opposite the grab point.
TEST_F(SculptSelectionTest, MirrorSignsPerPoint) {
  struct Case {
    int32_t mask, kind;
    Vector3D point;
    Vector3D signs;
  };
  const Vector3D grab(11, 12, 13);  // centre (10, 10, 10): the grab point is on the + side of every plane
  const Case cases[] = {
      {0, 0, {0, 0, 0}, {1, 1, 1}},        {1, 0, {9, 15, 4}, {-1, 1, 1}},     {3, 0, {9, 15, 4}, {-1, 1, 1}},
      {3, 0, {9, 5, 4}, {-1, -1, 1}},      {7, 0, {9, 5, 4}, {-1, -1, -1}},    {6, 0, {12, 5, 14}, {1, -1, 1}},
      {3, 0, {10, 5, 4}, {1, -1, 1}},      {3, -1, {9, 5, 4}, {-1, 1, 1}},
  };
  SymmetryCentre = Vector3D(10, 10, 10);
  for (const Case& c : cases) {
    SymmetryMask = c.mask;
    SymmetryKind = c.kind;
    const Vector3D s = SculptEngine::MirrorSigns(c.point, grab);
    EXPECT_TRUE(SameBits(s, c.signs)) << c.mask << ": " << s.x << " " << s.y << " " << s.z;
  }
}

// ---- a selection stroke on a real pen region ----

namespace {

class SculptStrokeTest : public SculptTest {
 protected:
  void SetUp() override {
    SculptTest::SetUp();
    model.Clear(true);
    model_test::BuildPaintedSheet(model, 2, 2, 256);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
    engine.LoadFromModel();
    previousIrs = IRS;
    IRS = &rs;
    rs.Viewport = Rct(0, 0, 100, 100);
    PenModel = &model;
    CurrentPen = &pen;
    PenViewDir = Vector3D(0, 0, 1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, -1);
    SymmetryCentre = Vector3D(1000, 0, 0);
  }
  void TearDown() override {
    IRS = previousIrs;
    VertexSnapshots.Reset();
    RegionPoints.NValues = RegionVertices.NValues = RegionFaces.NValues = 0;
    SculptTest::TearDown();
  }
  void PenAt(float x, float y, float r) {
    int32_t face = -1;
    model.CursorPoint = model.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    model.CursorFace = face;
    model.CursorHit = true;
    PenRadius = r;
    UpdatePenHit(&model, r);
    Vector3D n;
    CollectPenRegion(n);
  }
  float WeightNear(float x, float y) {
    int32_t best = 0;
    for (int32_t v = 1; v < model.Vertices.GetAmount(); ++v)
      if ((P(v) * 1000.0f).distance(Vector3D(x, y, 0)) < (P(best) * 1000.0f).distance(Vector3D(x, y, 0))) best = v;
    return engine.Weights[best];
  }

  pen_test::MatrixRenderSystem rs;
  IRenderSystem* previousIrs = nullptr;
};

}  // namespace

TEST_F(SculptStrokeTest, ADragStrokeGivesTheMirrorCopyNegativeWeights) {
  SymmetryMask = 1;
  PenAt(500, 1000, 400);
  ASSERT_GT(RegionPoints.GetAmount(), 0);
  engine.SelectionStroke(0);
  const float own = WeightNear(500, 1000), mirrored = WeightNear(1500, 1000);
  EXPECT_GT(own, 0.5f);
  EXPECT_FLOAT_EQ(mirrored, -own);
  EXPECT_EQ(WeightNear(1000, 1000), 0.0f);
  for (int32_t i = 0; i < engine.SelectedVertices.GetAmount(); ++i)
    EXPECT_NE(engine.Weights[engine.SelectedVertices[i]], 0.0f);

  // Adding as maximum: the copy adds positive weight too, and the earlier stroke's weights stay.
  PenAt(500, 600, 300);
  engine.SelectionStroke(1);
  EXPECT_GT(WeightNear(500, 600), 0.5f);
  EXPECT_FLOAT_EQ(WeightNear(1500, 600), WeightNear(500, 600));
  EXPECT_FLOAT_EQ(WeightNear(500, 1000), own);
}

// A new drag selection replaces the old one; undoing the stroke brings the old one back.
TEST_F(SculptStrokeTest, UndoingADragSelectionRestoresThePreviousSelection) {
  SymmetryMask = 1;
  for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v) engine.Weights[v] = P(v).y > 1.5f ? 0.7f : 0.0f;
  const std::vector<float> before = WeightsNow();
  PenAt(500, 1000, 400);
  engine.SelectionStroke(0);
  EXPECT_GT(WeightNear(500, 1000), 0.5f);
  EXPECT_EQ(WeightNear(1000, 1800), 0.0f);
  engine.CommitUndo();
  ASSERT_EQ(UndoCounter, 1);
  PopUndo();
  EXPECT_EQ(WeightsNow(), before);
}
