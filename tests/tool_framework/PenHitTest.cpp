// The pen hit: the stroke chain, spacing, the stroke curve and distances from it, the pen frame, the mirror
// copies' points, the reseeding, the screen helpers, and the options shell and model host over the state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app_options/OptionsShell.h"
#include "math/Random.h"
#include "math/Rct.h"
#include "tool_framework/PenMirror.h"
#include "tools/masks/SymmFixtures.h"
#include "tool_framework/TopoSymmetry.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/StrokeContext.h"
#include "painting/PaintingServices.h"
#include "tools/PenFixtures.h"

using pen_test::PenStateTest;
using pen_test::TestPenSettings;

namespace {
void ExpectVec(const Vector3D& got, const Vector3D& want, float eps = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

// A stroke path through three pen points, as the pen state prepares it.
struct TestPath {
  const char* name;
  int mode;
  bool spot;
  Vector3D before, prev, point;
  StrokeCurve Prepare() const {
    PenMode = mode;
    PenSpotMode = spot;
    PenPointBefore = before;
    PenPrevPoint = prev;
    PenPoint = point;
    PrepareStrokeCurve();
    return StrokeCurve::FromPenState();
  }
};

// Reproducible numbers in [0, 1) for scattering test points.
struct TestNumbers {
  uint32_t seed;
  float operator()() {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  }
};
}  // namespace

TEST_F(PenStateTest, FirstHitCollapsesTheChainAndAMissEndsIt) {
  BuildSheet();
  CursorAt(300, 400);
  UpdatePenHit(&model, 10);
  EXPECT_EQ(PenHitRecord, &model);
  EXPECT_EQ(PenModel, &model);
  ExpectVec(PenPoint, Vector3D(300, 400, 0));
  EXPECT_TRUE(pen_test::SameBits(PenPrevPoint, PenPoint));
  EXPECT_TRUE(pen_test::SameBits(PenPointBefore, PenPoint));

  CursorAt(350, 400);
  UpdatePenHit(&model, 12);
  ExpectVec(PenPrevPoint, Vector3D(300, 400, 0));
  ExpectVec(PenPoint, Vector3D(350, 400, 0));
  ExpectVec(PenCentre, Vector3D(325, 400, 0));
  EXPECT_FLOAT_EQ(PenPrevRadius, 10);
  EXPECT_FLOAT_EQ(PenCurRadius, 12);
  EXPECT_NEAR(PenReach, 12 * 1.3f + 25, 1e-3f);

  // Hovering: the second call of the frame leaves a segment of length 0.
  UpdatePenHit(&model, 12);
  EXPECT_TRUE(pen_test::SameBits(PenPrevPoint, PenPoint));
  EXPECT_FLOAT_EQ(PenReach, 12 * 1.3f);

  const Vector3D kept = PenPoint;
  model.CursorHit = false;
  UpdatePenHit(&model, 12);
  EXPECT_EQ(PenHitRecord, nullptr);
  EXPECT_EQ(PenModel, nullptr);
  EXPECT_TRUE(pen_test::SameBits(PenPoint, kept));
  UpdatePenHit(nullptr, 12);  // no model at all is a miss too
  EXPECT_EQ(PenModel, nullptr);

  // The next hit starts a new chain.
  CursorAt(900, 900);
  UpdatePenHit(&model, 12);
  ExpectVec(PenPrevPoint, Vector3D(900, 900, 0));
}

TEST_F(PenStateTest, SpacingAdvancesOneStepPerFrameAlongTheDrag) {
  BuildSheet();
  TestPenSettings().UseSpacing = true;
  TestPenSettings().Spacing = 0;  // radius 10: a step of 1000 world units
  LeftButtonDown = true;
  PenNormal = Vector3D(0, 0, 1);
  CursorAt(200, 200);
  UpdatePenHit(&model, 10);
  EXPECT_TRUE(PenSpotMode);

  // Not far enough: nothing moves, not even the previous point.
  CursorAt(1150, 200);
  UpdatePenHit(&model, 10);
  ExpectVec(PenPoint, Vector3D(200, 200, 0));

  // Farther: exactly one step along the line, on the surface, written back as the cursor point.
  CursorAt(1700, 200);
  UpdatePenHit(&model, 10);
  ExpectVec(PenPoint, Vector3D(1200, 200, 0), 0.05f);
  ExpectVec(PenPrevPoint, Vector3D(200, 200, 0));
  ExpectVec(model.CursorPoint, PenPoint, 0);
  ExpectVec(PenCentre, PenPoint, 0);
  EXPECT_FLOAT_EQ(PenReach, 10);

  // Released button: no spacing, the pen follows the cursor.
  LeftButtonDown = false;
  CursorAt(1500, 200);
  UpdatePenHit(&model, 10);
  ExpectVec(PenPoint, Vector3D(1500, 200, 0));
}

TEST_F(PenStateTest, StrokeCurveIsUsedOnlyWhereAllowed) {
  struct Case {
    const char* what;
    int mode;
    int strip;
    bool toolAllows;
    float chord;
    bool curved;
    float tension;
  };
  const Case cases[] = {
      {"short segment", 0, 0, true, 3.99f, false, 0.5f},
      {"four units", 0, 0, true, 4.0f, true, 0.5f},
      {"line mode", 4, 0, true, 50, false, 0.85f},
      {"curve mode", 5, 0, true, 50, true, 1.0f},
      {"strip", 0, 2, true, 50, false, 0.85f},
      {"strip in curve mode", 5, 2, true, 50, true, 1.0f},
      {"tool keeps straight", 0, 0, false, 50, false, 0.85f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPenState();
    PenMode = c.mode;
    CurrentStripIndex = c.strip;
    static bool allows;
    allows = c.toolAllows;
    CurrentToolAllowsCurvedStroke = [] { return allows; };
    PenPointBefore = Vector3D(-10, 0, 0);
    PenPrevPoint = Vector3D(0, 0, 0);
    PenPoint = Vector3D(0, c.chord, 0);  // a right-angle turn
    PrepareStrokeCurve();
    EXPECT_EQ(PenCurveValid, c.curved);
    EXPECT_FLOAT_EQ(CurveTension, c.tension);
    if (!c.curved) continue;
    // The start tangent keeps the previous direction, scaled to the chord times the tension.
    ExpectVec(PenCurveD0, Vector3D(c.chord * c.tension, 0, 0));
    // P(0) and P(1) are the segment's ends.
    ExpectVec(PenPrevPoint - StrokeCurveOffset(Vector3D(), 1.0f), PenPoint);
    ExpectVec(PenPrevPoint - StrokeCurveOffset(Vector3D(), 0.0f), PenPrevPoint);
  }
}

TEST_F(PenStateTest, DistanceToABentCurveMeasuresToTheNearerArm) {
  // A U-turn: out along +x and back to (0, 20): P(t) = (20 t - 20 t^2, 20 t^2, 0).
  PenMode = 5;
  PenPointBefore = Vector3D(-1, 0, 0);
  PenPrevPoint = Vector3D(0, 0, 0);
  PenPoint = Vector3D(0, 20, 0);
  PrepareStrokeCurve();
  ASSERT_TRUE(PenCurveValid);
  auto P = [](float t) { return Vector3D(20 * t - 20 * t * t, 20 * t * t, 0); };
  const Vector3D points[] = {{1, 3, 0}, {0, 10, 0}, {2, 8, 0}, {4, 5, 1}, {-3, -2, 0}, {1, 25, 0}, {3, 4.5f, 0}};
  for (const Vector3D& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
    float best = 1e9f;
    for (int i = 0; i <= 20000; ++i) best = std::min(best, p.distance(P(float(i) / 20000)));
    float t = -1;
    const Vector3D offset = StrokeOffset(p, t);
    EXPECT_NEAR(offset.norm(), best, 2e-3f);
    // Tension 1: the parameter written is the curve's own, and the offset leads from P(t) to p.
    ExpectVec(P(t) + offset, p, 2e-3f);
    EXPECT_NEAR(PenDistance(p), best, 2e-3f);
  }
}

// A point the band calls beyond a reach along n has an offset along n, as computed, of that reach or more,
// on bent curves (whose reach along n peaks inside the stroke), straight segments and spots, near the origin
// and far from it; points on the path are never beyond, points well off it along n are.
TEST_F(PenStateTest, PointsBeyondTheBandAlongANormalAreOutOfReach) {
  struct Path {
    TestPath path;
    bool curved;
  };
  const Path paths[] = {
      {{"U-turn", 5, false, {-1, 0, 0}, {0, 0, 0}, {0, 20, 0}}, true},
      {{"bend far out", 0, false, {990, 1000, 500}, {1000, 1004, 500}, {1003, 1016, 506}}, true},
      {{"short: straight", 0, false, {-1, 0, 0}, {0, 0, 0}, {2, 1, 0}}, false},
      {{"spot", 0, true, {0, 0, 0}, {3, 1, 2}, {9, -4, 2}}, true},
  };
  const Vector3D directions[] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0.577350f, 0.577350f, 0.577350f},
                                 {0.436436f, -0.872872f, 0.218218f}};
  TestNumbers unit{12345};
  for (const Path& p : paths) {
    const TestPath& path = p.path;
    const StrokeCurve curve = path.Prepare();
    auto on = [&](float s) {  // a point of the path (s in [0, 1])
      if (curve.SpotMode) return curve.Point;
      if (!curve.Valid) return curve.PrevPoint + (curve.Point - curve.PrevPoint) * s;
      return curve.PrevPoint + curve.D0 * s + curve.A * (s * s);
    };
    for (const Vector3D& n : directions)
      for (const float reach : {0.5f, 4.0f}) {
        SCOPED_TRACE(testing::Message() << path.name << " along " << n.x << "," << n.y << "," << n.z << " reach "
                                        << reach);
        const StrokeCurve::Band band = curve.BandAlong(n);
        int beyond = 0;
        for (int k = 0; k < 4000; ++k) {
          // Around the path, within a few reaches of it every way.
          const Vector3D off(unit() - 0.5f, unit() - 0.5f, unit() - 0.5f);
          const Vector3D p = on(unit() * 1.4f - 0.2f) + off * (6.0f * reach);
          if (!curve.Beyond(p, band, reach)) continue;
          ++beyond;
          float t = 0;
          const float along = curve.Offset(p, t).dot(n);
          ASSERT_GE(std::fabs(along), reach) << p.x << "," << p.y << "," << p.z;
        }
        EXPECT_GT(beyond, 0);
        for (const float s : {0.0f, 0.3f, 0.5f, 1.0f}) EXPECT_FALSE(curve.Beyond(on(s), band, reach)) << s;
        // Past the band's edges by a little more than the reach, wherever across n.
        const Vector3D across = Cross(n, Vector3D(0.6f, 0.8f, 0)) * 7.0f;
        EXPECT_TRUE(curve.Beyond(curve.PrevPoint + n * (band.High + reach * 1.01f + 1.0f) + across, band, reach));
        EXPECT_TRUE(curve.Beyond(curve.PrevPoint + n * (band.Low - reach * 1.01f - 1.0f) - across, band, reach));
      }
    EXPECT_EQ(curve.Valid, p.curved);
  }
  PenSpotMode = false;
}

// The path's pieces tell a point within a reach only when its offset as the solve computes it is shorter,
// and beyond it only when the reach test (the offset along the pen normal counted by half) as computed is the
// reach or more: on bent, gentle, long and far-out curves, with unit and longer pen normals, for points
// scattered about the edge of the reach; they tell nothing for straight segments and spots.
TEST_F(PenStateTest, ThePathsPiecesTellOnlyWhatTheSolveFinds) {
  const TestPath paths[] = {
      {"U-turn", 5, false, {-1, 0, 0}, {0, 0, 0}, {0, 20, 0}},
      {"bend far out", 0, false, {990, 1000, 500}, {1000, 1004, 500}, {1003, 1016, 506}},
      {"gentle", 0, false, {-30, -2, 0}, {0, 0, 0}, {30, 4, 1}},
      {"long and sharp", 0, false, {-5, 40, 3}, {0, 0, 0}, {300, 20, -10}},
      {"short: straight", 0, false, {-1, 0, 0}, {0, 0, 0}, {2, 1, 0}},
  };
  const Vector3D normals[] = {{0, 0, 1}, {0.577350f, 0.577350f, 0.577350f}, {0.3f, -0.4f, 1.1f}};
  TestNumbers unit{777};
  for (const TestPath& path : paths) {
    const StrokeCurve curve = path.Prepare();
    // Told within and beyond, over the normals and reaches (a reach small beside the path's pieces tells little).
    int within = 0, beyond = 0;
    for (const Vector3D& n : normals)
      for (const float reach : {3.0f, 25.0f, 120.0f}) {
        SCOPED_TRACE(testing::Message() << path.name << " normal " << n.x << "," << n.y << "," << n.z << " reach "
                                        << reach);
        const StrokeCurve::Pieces pieces = curve.PiecesAround(n);
        EXPECT_EQ(pieces.Usable, curve.Valid);
        for (int k = 0; k < 20000; ++k) {
          // About the edge of the reach: from a point of the path (or a little past its ends), 0.3 to 2
          // reaches away every way, or within a tenth of a reach of one reach away.
          const float s = unit() * 1.2f - 0.1f;
          Vector3D dir(unit() - 0.5f, unit() - 0.5f, unit() - 0.5f);
          if (dir.norm() < 1e-3f) continue;
          dir.normalize();
          const Vector3D on = curve.PrevPoint + curve.D0 * s + curve.A * (s * s);
          const float away = k % 2 ? 0.3f + 1.7f * unit() : 0.9f + 0.2f * unit();  // half close to the edge
          const Vector3D p = on + dir * (reach * away);
          const int told = curve.ReachOf(p, pieces, reach);
          if (told == 0) continue;
          float t = 0;
          const Vector3D v = curve.Offset(p, t);
          const float a = v.dot(n);
          const Vector3D across = v - n * a;
          const float test = std::sqrt(a * a / 4.0f + across.norm2());
          if (told > 0) {
            ++within;
            ASSERT_LT(v.norm(), reach) << p.x << "," << p.y << "," << p.z;
          } else {
            ++beyond;
            ASSERT_FALSE(test < reach) << p.x << "," << p.y << "," << p.z;
          }
        }
      }
    SCOPED_TRACE(path.name);
    if (curve.Valid) {
      EXPECT_GT(within, 1000);
      EXPECT_GT(beyond, 1000);
    } else {
      EXPECT_EQ(within + beyond, 0);
    }
  }
}

TEST_F(PenStateTest, SegmentDistancesClampTheParameterOffsetsDoNot) {
  struct Case {
    Vector3D p, a, b;
    float distance, tDistance, tOffset;
  };
  const Case cases[] = {
      {{5, 3, 0}, {0, 0, 0}, {10, 0, 0}, 3, 0.5f, 0.5f},
      {{15, 0, 0}, {0, 0, 0}, {10, 0, 0}, 5, 1, 1.5f},
      {{-4, 3, 0}, {0, 0, 0}, {10, 0, 0}, 5, 0, -0.4f},
      {{3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5, 0.5f, 0.5f},  // degenerate
  };
  for (const Case& c : cases) {
    float t1 = -9, t2 = -9;
    EXPECT_FLOAT_EQ(SegmentDistance(c.p, c.a, c.b, t1), c.distance);
    EXPECT_FLOAT_EQ(t1, c.tDistance);
    EXPECT_FLOAT_EQ(SegmentOffset(c.p, c.a, c.b, t2).norm(), c.distance);
    EXPECT_FLOAT_EQ(t2, c.tOffset);
  }
}

TEST_F(PenStateTest, SpotModeMeasuresFromThePenPointAndLeavesTheParameter) {
  PenSpotMode = true;
  PenPrevPoint = Vector3D(0, 0, 0);
  PenPoint = Vector3D(10, 0, 0);
  EXPECT_FLOAT_EQ(PenDistance(Vector3D(0, 0, 0)), 10);
  float t = 7;
  ExpectVec(StrokeOffset(Vector3D(13, 4, 0), t), Vector3D(3, 4, 0));
  EXPECT_EQ(t, 7);
  ExpectVec(StrokeCurveOffset(Vector3D(1, 2, 3), 0.5f), Vector3D(1, 2, 3), 0);
  PenSpotMode = false;
  EXPECT_FLOAT_EQ(PenDistance(Vector3D(5, 2, 0)), 2);  // the straight segment
  ExpectVec(StrokeTangent(0.3f), Vector3D(1, 0, 0));
}

TEST_F(PenStateTest, PenFrameFollowsNormalViewAndAngle) {
  const float r = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Vector3D normal, up, axisX, n, axisY;
  };
  const Case cases[] = {
      {"facing the view", {0, 0, 2}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {"zero normal", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
      {"view along z normal", {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
      {"view along y normal", {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"tie falls through", {1, 1, 0}, {r, r, 0}, {0, 0, -1}, {r, r, 0}, {-r, r, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PenNormal = c.normal;
    PenViewUp = c.up;
    Vector3D x, n, y;
    GetPenFrame(x, n, y, false);
    ExpectVec(x, c.axisX);
    ExpectVec(n, c.n);
    ExpectVec(y, c.axisY);
  }
  // A quarter turn of PenAngle turns the axes in the pen plane; the axis signs mirror the result.
  PenNormal = Vector3D(0, 0, 1);
  PenViewUp = Vector3D(0, 1, 0);
  PenAngle = float(M_PI) / 2;
  Vector3D x, n, y;
  GetPenFrame(x, n, y, false);
  ExpectVec(x, Vector3D(0, 1, 0));
  ExpectVec(y, Vector3D(-1, 0, 0));
  PenAxisSign = Vector3D(-1, 1, -1);
  GetPenFrame(x, n, y, false);
  ExpectVec(n, Vector3D(0, 0, 1));  // the mirrored normal (0, 0, -1), signed back
  ExpectVec(x, Vector3D(0, 1, 0));
}

TEST_F(PenStateTest, PenTurnsWithTheStrokeAndFlipsAtRandom) {
  PenNormal = Vector3D(0, 0, 1);
  PenViewUp = Vector3D(0, 1, 0);
  PenPrevPoint = Vector3D(0, 0, 0);
  PenPoint = Vector3D(5, 0, 0);
  TestPenSettings().RotateAlongMotion = true;
  Vector3D x, n, y;
  GetPenFrame(x, n, y, true);
  ExpectVec(y, Vector3D(-1, 0, 0));  // U is the stroke direction; axisY = -U at the base angle
  GetPenFrame(x, n, y, false);       // without randomize the view decides
  ExpectVec(y, Vector3D(0, -1, 0));

  // Flips draw from the generator: the same seed gives the same flips.
  TestPenSettings().RotateAlongMotion = false;
  TestPenSettings().RandomFlipX = TestPenSettings().RandomFlipY = true;
  int flipsX = 0;
  for (int i = 0; i < 64; ++i) {
    const int32_t seed = int32_t(uint32_t(i) * 2654435761u);
    SetRandomSeed(seed);
    GetPenFrame(x, n, y, true);
    Vector3D x2, n2, y2;
    SetRandomSeed(seed);
    GetPenFrame(x2, n2, y2, true);
    EXPECT_TRUE(pen_test::SameBits(x, x2) && pen_test::SameBits(y, y2));
    flipsX += x.x > 0;
  }
  EXPECT_GT(flipsX, 8);
  EXPECT_LT(flipsX, 56);
}

TEST_F(PenStateTest, MirrorCopiesComeInAxisOrder) {
  struct Case {
    int mask;
    std::vector<int32_t> copies;
  };
  const Case cases[] = {{0, {}}, {1, {1}}, {2, {2}}, {4, {4}}, {3, {2, 1, 3}}, {5, {4, 1, 5}}, {7, {4, 2, 6, 1, 5, 3, 7}}};
  for (const Case& c : cases) {
    int32_t out[7];
    const int32_t n = MirrorCopyIndices(c.mask, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + n), c.copies) << "mask " << c.mask;
  }
}

TEST_F(PenStateTest, MirrorCopiesFollowThePenAcrossTheSheet) {
  BuildSheet();
  SymmetryMask = 1;
  SymmetryCentre = Vector3D(1000, 0, 0);
  PenNormal = Vector3D(0, 0, 1);
  MirrorPoint[1] = Vector3D(5, 5, 5);  // left over from an earlier stroke
  CursorAt(300, 500);
  const int32_t penFace = model.CursorFace;
  UpdatePenHit(&model, 10);
  // The first point of a stroke collapses the copy's chain as it does the pen's.
  ExpectVec(MirrorPoint[1], Vector3D(1700, 500, 0));
  ExpectVec(MirrorPrevPoint[1], Vector3D(1700, 500, 0));
  ExpectVec(MirrorPointBefore[1], Vector3D(1700, 500, 0));
  EXPECT_NE(MirrorHitFace[1], penFace);
  EXPECT_EQ(model.CursorFace, penFace);

  CursorAt(400, 600);
  UpdatePenHit(&model, 10);
  ExpectVec(MirrorPrevPoint[1], Vector3D(1700, 500, 0));
  ExpectVec(MirrorPoint[1], Vector3D(1600, 600, 0));
  ExpectVec(MirrorCentre[1], Vector3D(1650, 550, 0));
  ExpectVec(PenPoint, Vector3D(400, 600, 0));  // the pen's own state is back
  EXPECT_EQ(PenAxisSign.x, 1.0f);
  for (int c = 2; c < 8; ++c) ExpectVec(MirrorPoint[c], Vector3D(), 0);  // only the copies of the mask
}

TEST_F(PenStateTest, AMirrorCopyThatFindsNoSurfaceNeverTakesThePensFace) {
  BuildSheet();
  SymmetryMask = 1;
  PenNormal = Vector3D(0, 0, 1);
  // The mirror plane beside the sheet: the copy of the first point lies off the model.
  SymmetryCentre = Vector3D(-500, 0, 0);
  MirrorHitFace[1] = 7;
  CursorAt(300, 500);
  UpdatePenHit(&model, 10);
  EXPECT_EQ(MirrorHitFace[1], -1) << "a copy off the model paints nothing";

  // A copy that had a face keeps it for a frame whose pick misses.
  PenHitRecord = nullptr;
  SymmetryCentre = Vector3D(1000, 0, 0);
  UpdatePenHit(&model, 10);
  const int32_t copyFace = MirrorHitFace[1];
  ASSERT_GE(copyFace, 0);
  ASSERT_NE(copyFace, model.CursorFace);
  SymmetryCentre = Vector3D(-500, 0, 0);
  CursorAt(320, 500);
  UpdatePenHit(&model, 10);
  EXPECT_EQ(MirrorHitFace[1], copyFace);
  EXPECT_NE(MirrorHitFace[1], model.CursorFace);
}

TEST_F(PenStateTest, TopologicalSymmetryUpdatesCopyOneOnlyWithAPartner) {
  BuildSheet();
  // Every face paired with its mirror image across x = 1 model unit (1000 world units).
  ResetSymmetryModelData();
  symm_test::PairMirrorFaces(model, 1.0f);
  SymmetryKind = -1;
  SymmetryMask = 1;
  PenNormal = Vector3D(0, 0, 1);
  CursorAt(300, 500);
  UpdatePenHit(&model, 10);
  ExpectVec(MirrorPoint[1], Vector3D(1700, 500, 0));
  CursorAt(320, 520);
  UpdatePenHit(&model, 10);
  ExpectVec(MirrorPrevPoint[1], Vector3D(1700, 500, 0));
  ExpectVec(MirrorPoint[1], Vector3D(1680, 520, 0));
  ExpectVec(PenNormal, Vector3D(0, 0, 1), 0);  // the pen's own normal is back after the copy
  ResetSymmetryModelData();  // no partners any more
  CursorAt(350, 500);
  UpdatePenHit(&model, 10);
  ExpectVec(MirrorPoint[1], Vector3D(1680, 520, 0));  // no partner: the copy stays
}

TEST_F(PenStateTest, EveryPenHitReseedsTheGenerator) {
  BuildSheet();
  StrokeSeed = 777;
  SetRandomSeed(StrokeSeed);
  const int first = RandomInt();
  for (bool hit : {true, false}) {
    SetRandomSeed(5);
    for (int i = 0; i < 9; ++i) RandomInt();
    CursorAt(300, 300);
    model.CursorHit = hit;
    UpdatePenHit(&model, 10);
    EXPECT_EQ(RandomInt(), first) << (hit ? "hit" : "miss");
  }
}

TEST_F(PenStateTest, ScreenHelpersProjectThroughTheViewMatrix) {
  // Identity world-view-projection on a 100 x 100 viewport; w = 2 halves x and y but not the depth.
  rs.WorldViewProj = Matrix4D::identity;
  rs.WorldViewProj.m[3][3] = 2;
  Vector3D p(0.5f, 0.5f, 0.25f);
  ProjectToScreen(p);
  ExpectVec(p, Vector3D(62.5f, 37.5f, 0.25f), 1e-5f);
  ExpectVec(GetScreenPos(Vector3D(-1, 1, 0)), Vector3D(25, 25, 0), 1e-5f);

  rs.WorldViewProj = Matrix4D::identity;
  const Vector3D box[2] = {{-0.1f, -0.1f, 0}, {0.1f, 0.1f, 1}};
  EXPECT_TRUE(BoxOverlapsRect(Rct(40, 40, 10, 10), box, 1));
  EXPECT_FALSE(BoxOverlapsRect(Rct(80, 80, 5, 5), box, 1));
  EXPECT_TRUE(BoxOverlapsRect(Rct(80, 80, 5, 5), box, 7));  // scaled up it reaches the corner
  EXPECT_TRUE(BoxOverlapsRect(Rct(0, 0, 100, 100), box, 1));  // the rectangle holds the box

  // Area masks: no area installed is 0; installed, they get the screen position.
  EXPECT_EQ(AreaMaskAt(Vector3D(0, 0, 0)), 0.0f);
  AreaMaskValueAt = [](float x, float y) { return x + y / 1000; };
  EXPECT_FLOAT_EQ(AreaMaskAt(Vector3D(0, 0, 0)), 50.05f);
  AreaMaskValueAt = nullptr;
}

TEST_F(PenStateTest, RectangleMaskRisesOverTheBorder) {
  const Rct r(10, 10, 20, 20);
  struct Case {
    float x, y, border, value;
  };
  const Case cases[] = {{9, 15, 3, 0}, {15, 31, 3, 0}, {20, 20, 0, 1}, {11.5f, 20, 3, 0.5f},
                        {20, 28.5f, 3, 0.5f}, {20, 20, 3, 1}, {10, 20, 3, 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DistanceInsideRect(r, c.x, c.y, c.border), c.value) << c.x << "," << c.y;
}

TEST_F(PenStateTest, ShellAndModelHostShareThePenState) {
  PaintingOptionsShell& shell = ThePaintingOptionsShell();
  struct Pair {
    OptionsShell::PenValue which;
    float* variable;
  };
  const Pair pairs[] = {{OptionsShell::Radius, &PenRadius},    {OptionsShell::Depth, &PenDepth},
                        {OptionsShell::Smooth, &PenSmooth},    {OptionsShell::Focal, &FocalShift},
                        {OptionsShell::Opacity, &PenOpacity},  {OptionsShell::SpecOpacity, &PenSpecOpacity},
                        {OptionsShell::Specular, &PenSpecular}, {OptionsShell::Angle, &PenAngle}};
  float v = 0.125f;
  for (const Pair& p : pairs) {
    shell.SetPenValue(p.which, v);
    EXPECT_EQ(*p.variable, v);
    *p.variable = v * 2;
    EXPECT_EQ(shell.GetPenValue(p.which), v * 2);
    v += 1;
  }
  const uint8_t channels[4] = {0, 1, 1, 1};
  shell.SetPenChannels(channels);
  EXPECT_FALSE(PenChannels[0]);
  EXPECT_TRUE(PenChannels[3]);
  uint8_t back[4];
  shell.GetPenChannels(back);
  EXPECT_EQ(back[2], 1);
  // The colour switch a preset stores (as IgnoreColor) is the pens' own.
  for (bool on : {false, true}) {
    shell.SetMaterialColorToggle(on);
    EXPECT_EQ(UsePenColor, on);
    UsePenColor = !on;
    EXPECT_EQ(shell.GetMaterialColorToggle(), !on);
  }
  UsePenColor = true;

  BasicPenShape* pens[2] = {pen_test::TestPen(), reinterpret_cast<BasicPenShape*>(&v)};
  PenList.Add(pens[0]);
  PenList.Add(pens[1]);
  EXPECT_EQ(shell.PenCount(), 2);
  shell.SetCurrentPen(1);
  EXPECT_EQ(CurrentPenIndex, 1);
  EXPECT_EQ(CurrentPen, pens[1]);
  shell.SetCurrentPen(5);  // beyond the list: no pen
  EXPECT_EQ(CurrentPen, nullptr);
  EXPECT_EQ(&shell.RandomPens(), &RandomPenSet);
  shell.SetCurrentStrip(3);
  EXPECT_EQ(CurrentStripIndex, 3);
  EXPECT_EQ(shell.CurrentStrip(), 3);

  PaintingModelHost& host = ThePaintingModelHost();
  PenRadius = 17;
  PenPressure = 0.5f;
  EXPECT_EQ(host.PenRadius(), 17);
  EXPECT_EQ(host.PenPressure(), 0.5f);
  CurrentPen = pen_test::TestPen();
  TestPenSettings().Jitter = 0.75f;
  EXPECT_EQ(host.PenJitter(), 0.75f);
  LeftButtonDown = true;
  EXPECT_TRUE(host.IsLeftButtonDown());
  Vector3D p(0, 0, 0);
  EXPECT_TRUE(host.ProjectToScreen(p));
  ExpectVec(p, Vector3D(50, 50, 0));
}
