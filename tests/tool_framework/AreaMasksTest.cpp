// Area masks: the inner-distance buffer of an outline, the weight of a screen point in every area mode
// (inside, outside, on the soft border), and the nearest-surface depth test over a painted sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "tool_framework/AreaMasks.h"
#include "tool_framework/AreaSelection.h"
#include "tools/PenFixtures.h"

namespace {

DynArray<Vector2D> Outline(std::initializer_list<Vector2D> points) {
  DynArray<Vector2D> out;
  for (const Vector2D& p : points) out.Add(p);
  return out;
}

// The area state and the two buffers reset around each case.
class AreaMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    IgnoreBackfaces = false;  // the cases that need the depth checker switch it on
  }
  void TearDown() override {
    Reset();
    IgnoreBackfaces = true;  // the pen state's start value
  }
  static void Reset() {
    ResetAreaSelection();
    AreaCurveBuffer.Clear();
    AreaZChecker.Clear();
    BorderWidth = 3.0f;
  }
};

TEST(CurveBuffer, SquareHoldsItsInnerDistanceInATwoPixelMargin) {
  CurveBuffer b;
  b.Build(Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), true);
  EXPECT_EQ(b.x0, -2);
  EXPECT_EQ(b.y0, -2);
  EXPECT_EQ(b.width, 14);
  EXPECT_EQ(b.height, 14);
  EXPECT_FLOAT_EQ(b.GetValue(5, 5), 5.0f);
  for (const auto& [x, y] : {std::pair{-1, 5}, {11, 5}, {5, -2}, {5, 11}, {-2, -2}, {11, 11}, {40, 40}, {-30, 0}})
    EXPECT_EQ(b.GetValue(x, y), 0.0f) << x << "," << y;
  // Every pixel lies at most 1.41 above its lowest neighbour, and nothing is negative.
  for (int y = b.y0 + 1; y < b.y0 + b.height - 1; ++y)
    for (int x = b.x0 + 1; x < b.x0 + b.width - 1; ++x) {
      float m = 1e9f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) m = std::fmin(m, b.GetValue(x + dx, y + dy));
      EXPECT_LE(b.GetValue(x, y) - m, 1.41f) << x << "," << y;
      EXPECT_GE(b.GetValue(x, y), 0.0f);
    }
}

// A five-armed star: its arms' tips are far from the outline only vertically or only sideways, so the
// relaxation runs many passes and its fronts move up and left as well as down and right.
TEST(CurveBuffer, StarOutlineEndsRelaxedEverywhere) {
  DynArray<Vector2D> star;
  for (int i = 0; i < 100; ++i) {
    const float a = 6.2831853f * float(i) / 100.0f, r = 60.0f * (1.0f + 0.4f * std::sin(5.0f * a));
    star.Add(Vector2D(200.0f + r * std::cos(a), 150.0f + 0.7f * r * std::sin(a)));
  }
  CurveBuffer b;
  b.Build(star, true);
  ASSERT_NE(b.values, nullptr);
  int inside = 0;
  for (int y = b.y0 + 1; y < b.y0 + b.height - 1; ++y)
    for (int x = b.x0 + 1; x < b.x0 + b.width - 1; ++x) {
      float m = 1e9f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) m = std::fmin(m, b.GetValue(x + dx, y + dy));
      ASSERT_LE(b.GetValue(x, y) - m, 1.41f) << x << "," << y;
      inside += b.GetValue(x, y) > 0.0f;
    }
  EXPECT_GT(inside, 5000);
  // The centre lies about 36 pixels from the nearest stretch of the outline (the inner corners).
  EXPECT_GT(b.GetValue(200, 150), 25.0f);
  EXPECT_LT(b.GetValue(200, 150), 45.0f);
}

TEST(CurveBuffer, RelaxTakesTheNearerOfTheVerticalAndHorizontalDistances) {
  // A wide, flat strip: without relax the middle holds its vertical distance (2); the narrow ends are
  // nearer sideways, which only the relaxed buffer knows.
  const auto strip = Outline({{0, 0}, {40, 0}, {40, 4}, {0, 4}});
  CurveBuffer plain, relaxed;
  plain.Build(strip, false);
  relaxed.Build(strip, true);
  EXPECT_FLOAT_EQ(plain.GetValue(20, 2), 2.0f);
  EXPECT_FLOAT_EQ(plain.GetValue(1, 2), 2.0f);
  EXPECT_FLOAT_EQ(relaxed.GetValue(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(relaxed.GetValue(20, 2), 2.0f);
}

TEST(CurveBuffer, FewerThanThreePointsLeaveItEmpty) {
  for (const auto& points : {Outline({}), Outline({{3, 3}}), Outline({{0, 0}, {10, 10}})}) {
    CurveBuffer b;
    b.Build(points, true);
    EXPECT_EQ(b.values, nullptr);
    EXPECT_EQ(b.width + b.height + b.x0 + b.y0, 0);
    EXPECT_EQ(b.SampleBilinear(5, 5), 0.0f);
  }
}

TEST(CurveBuffer, BilinearSampleBlendsTheFourPixelsAround) {
  CurveBuffer b;
  b.Build(Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), true);
  EXPECT_FLOAT_EQ(b.SampleBilinear(5, 5), b.GetValue(5, 5));
  const float a = b.GetValue(2, 3), c = b.GetValue(3, 3);
  EXPECT_NEAR(b.SampleBilinear(2.25f, 3), a + (c - a) * 0.25f, 1e-5f);
}

TEST_F(AreaMaskTest, NoAreaOrAnUnknownModeWeighsNothing) {
  AreaRect.Set(0, 0, 100, 100);
  for (int mode : {0, 5, -1, 99}) {
    AreaMode = mode;
    EXPECT_EQ(AreaMaskValue(50, 50), 0.0f) << mode;
  }
}

struct RectCase {
  float border, x, y, weight;
};

TEST_F(AreaMaskTest, RectangleRisesOverItsBorderInside) {
  AreaMode = 1;
  AreaRect.Set(10, 20, 30, 40);  // right 40, bottom 60
  const RectCase cases[] = {
      {3, 11.5f, 40, 0.5f},  // 1.5 inside the left edge
      {3, 25, 58.5f, 0.5f},  // 1.5 inside the bottom edge
      {3, 13, 23, 1.0f},     // 3 inside two edges
      {3, 25, 40, 1.0f},     // deep inside
      {3, 10, 40, 0.0f},     // on the edge
      {3, 9.9f, 40, 0.0f},   // outside
      {3, 25, 60.5f, 0.0f},  // below
      {0, 10, 20, 1.0f},     // no border: the corner itself counts
      {0, 40, 60, 1.0f},
      {0, 40.01f, 60, 0.0f},
      {-2, 25, 40, 1.0f},
  };
  for (const RectCase& c : cases) {
    BorderWidth = c.border;
    EXPECT_NEAR(AreaMaskValue(c.x, c.y), c.weight, 1e-5f) << c.border << " at " << c.x << "," << c.y;
  }
}

TEST_F(AreaMaskTest, EllipseRisesOverItsBorderAndNeverGoesBelowZero) {
  AreaMode = 4;
  AreaCentre = Vector2D(100, 100);
  AreaRadii = Vector2D(20, 10);
  BorderWidth = 5;
  const RectCase cases[] = {
      {5, 120, 100, 0.0f}, {5, 110, 100, 1.0f}, {5, 100, 108, 0.8f}, {5, 100, 100, 1.0f},
      {5, 150, 100, 0.0f}, {5, 100, 140, 0.0f}, {0, 100, 109.9f, 1.0f}, {0, 100, 110, 0.0f},
      {0, 121, 100, 0.0f},
  };
  for (const RectCase& c : cases) {
    BorderWidth = c.border;
    EXPECT_NEAR(AreaMaskValue(c.x, c.y), c.weight, 1e-5f) << c.border << " at " << c.x << "," << c.y;
  }
  for (const Vector2D radii : {Vector2D(0, 10), Vector2D(20, 0), Vector2D(0, 0), Vector2D(-5, 10)}) {
    AreaRadii = radii;
    EXPECT_EQ(AreaMaskValue(100, 100), 0.0f) << radii.x << "," << radii.y;
  }
}

TEST_F(AreaMaskTest, LassoAndContourReadTheCurveBuffer) {
  AreaPoints.Add(Vector2D(0, 0));
  AreaPoints.Add(Vector2D(40, 0));
  AreaPoints.Add(Vector2D(40, 40));
  AreaPoints.Add(Vector2D(0, 40));
  for (int mode : {2, 3}) {
    AreaMode = mode;
    PrepareAreaMasks();
    BorderWidth = 3;
    EXPECT_FLOAT_EQ(AreaMaskValue(20, 20), 1.0f);
    EXPECT_NEAR(AreaMaskValue(20, 1.5f), 0.5f, 1e-5f);
    EXPECT_EQ(AreaMaskValue(-5, 20), 0.0f);
    EXPECT_EQ(AreaMaskValue(60, 60), 0.0f);
    // Without a border only the strictly inside points count.
    BorderWidth = 0;
    EXPECT_EQ(AreaMaskValue(20, 0.5f), 1.0f);
    EXPECT_EQ(AreaMaskValue(20, 0), 0.0f);
    EXPECT_EQ(AreaMaskValue(20, 41), 0.0f);
  }
}

TEST_F(AreaMaskTest, AnOutlineOfTwoPointsMasksEverythingOut) {
  AreaPoints.Add(Vector2D(0, 0));
  AreaPoints.Add(Vector2D(40, 40));
  for (int mode : {2, 3}) {
    AreaMode = mode;
    PrepareAreaMasks();
    EXPECT_EQ(AreaCurveBuffer.values, nullptr);
    for (float b : {0.0f, 3.0f}) {
      BorderWidth = b;
      EXPECT_EQ(AreaMaskValue(20, 20), 0.0f);
    }
  }
}

TEST_F(AreaMaskTest, ThePenEngineReadsTheMaskThroughItsHook) {
  float (*const previous)(float, float) = AreaMaskValueAt;
  AreaMaskValueAt = &AreaMaskValue;
  AreaMode = 1;
  AreaRect.Set(0, 0, 50, 50);
  BorderWidth = 0;
  EXPECT_EQ(AreaMaskValueAt(25, 25), 1.0f);
  EXPECT_EQ(AreaMaskValueAt(60, 25), 0.0f);
  AreaMaskValueAt = previous;
}

// The depth test by hand: the pixel keeps the smaller depth; pixels outside the buffer are ignored.
TEST(ZCheckerDepths, ThePixelKeepsTheNearerSurface) {
  ZChecker z;
  PolyMesh empty;
  z.Build(empty, 10, 10, 4, 4);
  ASSERT_NE(z.values, nullptr);
  EXPECT_EQ(z.GetValue(11, 11), 100000000.0f);
  z.PutTexel(11, 11, 12, 0, 0);
  z.PutTexel(11, 11, 10, 0, 0);
  z.PutTexel(11, 11, 15, 0, 0);
  EXPECT_EQ(z.GetValue(11, 11), 10.0f);
  z.PutTexel(9, 11, 1, 0, 0);
  z.PutTexel(14, 11, 1, 0, 0);
  EXPECT_EQ(z.GetValue(9, 11), 0.0f);
  EXPECT_EQ(z.GetValue(13, 11), 100000000.0f);
}

// The 2 x 2-quad sheet (z = 0, about 125 .. 1875 world units across) seen through a matrix that maps world
// x, y onto 0 .. 100 pixels (20 world units a pixel, y upward) and gives every point the depth z + 10.
class ZCheckerSheet : public pen_test::PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    BuildSheet();
    rs.WorldViewProj = Matrix4D(0.001f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1, 0, -1, -1, 10, 1);
  }
  void TearDown() override {
    ResetAreaSelection();
    AreaZChecker.Clear();
    PenStateTest::TearDown();  // puts IgnoreBackfaces back to its start value
  }
  // World point at pixel (px, py) and height z.
  static Vector3D At(float px, float py, float z) { return Vector3D(px * 20.0f, (100.0f - py) * 20.0f, z); }
};

TEST_F(ZCheckerSheet, DepthFalloffWeighsPointsByTheirDistanceFromTheNearestSurface) {
  ZChecker z;
  z.Build(model, 20, 20, 60, 60);
  EXPECT_NEAR(z.GetValue(50, 50), 10.0f, 1e-3f);
  struct Case {
    Vector3D p;
    float weight;
  } cases[] = {
      {At(50, 50, 0), 1.0f},     // on the surface
      {At(50, 50, 1.5f), 0.75f},  // 1.5 behind: c = 0.5
      {At(50, 50, -1.5f), 0.75f},
      {At(50, 50, 5), 0.0f},      // more than 3 behind
      {At(50, 50, -30), 0.0f},    // behind the viewer
      {At(2, 2, 0), 0.0f},        // outside the buffer: reads 0, the depth is 10
  };
  for (const Case& c : cases) EXPECT_NEAR(z.DepthFalloff(c.p), c.weight, 1e-3f) << c.p.x << "," << c.p.y << "," << c.p.z;
  // An empty checker limits nothing.
  z.Clear();
  EXPECT_EQ(z.DepthFalloff(At(50, 50, 40)), 1.0f);
}

TEST_F(ZCheckerSheet, PixelsNoVisibleFaceCoversKeepNoSurface) {
  // The rectangle reaches past the sheet's rim (below pixel 6 or so) on the left.
  ZChecker z;
  z.Build(model, 0, 40, 30, 20);
  EXPECT_EQ(z.GetValue(1, 50), 100000000.0f);
  EXPECT_EQ(z.DepthFalloff(At(1.5f, 50, 0)), 0.0f);
  EXPECT_NEAR(z.GetValue(20, 50), 10.0f, 1e-3f);
  // Hidden faces are not seen.
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) model.FaceRecords[f].SetVisible(false);
  z.Build(model, 0, 40, 30, 20);
  EXPECT_EQ(z.GetValue(20, 50), 100000000.0f);
}

TEST_F(ZCheckerSheet, ARectangleInsideOneFaceStillSeesThatFace) {
  // Two pixels wide: every face and every cell around it has all its corners outside.
  ZChecker z;
  z.Build(model, 50, 50, 2, 2);
  for (int y = 50; y < 52; ++y)
    for (int x = 50; x < 52; ++x) EXPECT_NEAR(z.GetValue(x, y), 10.0f, 1e-3f) << x << "," << y;
}

TEST_F(ZCheckerSheet, AreaOperationBuildsTheCheckerOnlyWithIgnoreBackfaces) {
  AreaMode = 1;
  AreaRect.Set(20, 20, 60, 60);
  IgnoreBackfaces = false;
  PrepareAreaMasks(&model);
  EXPECT_EQ(AreaZChecker.values, nullptr);
  IgnoreBackfaces = true;
  PrepareAreaMasks(&model);
  ASSERT_NE(AreaZChecker.values, nullptr);
  EXPECT_EQ(AreaZChecker.x0, 20);
  EXPECT_EQ(AreaZChecker.width, 60);
  EXPECT_NEAR(AreaZChecker.DepthFalloff(At(50, 50, 0)), 1.0f, 1e-3f);
  AreaMode = 0;
  PrepareAreaMasks(&model);
  EXPECT_EQ(AreaZChecker.values, nullptr);
}

}  // namespace
