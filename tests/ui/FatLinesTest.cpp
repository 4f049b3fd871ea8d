#include "ui/FatLines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A projection that maps world x, y to pixels (x * 10 + 100, y * 10 + 100) and keeps z.
bool TestProjection(Vector3D& p) {
  p = Vector3D(p.x * 10 + 100, p.y * 10 + 100, p.z);
  return true;
}

struct ProjectionInstalled {
  ProjectionInstalled() { SetScreenProjectionHook(&TestProjection); }
  ~ProjectionInstalled() { SetScreenProjectionHook(nullptr); }
};

TEST(FatLines, CircleSegmentsFollowTheRadius) {
  const struct {
    float radius;
    int segments;
  } cases[] = {{3, 8}, {0, 8}, {8.9f, 8}, {20.7f, 20}, {100, 100}};
  for (const auto& c : cases) {
    DrawFatCircle2D(50, 60, c.radius, 0xFF00FF00, 2);
    const DynArray<Vector3D>& pts = LastFatStripPoints();
    ASSERT_EQ(pts.GetAmount(), c.segments + 1) << c.radius;
    // Closed: the last point is the first.
    EXPECT_NEAR(pts[c.segments].x, pts[0].x, 1e-3) << c.radius;
    EXPECT_NEAR(pts[c.segments].y, pts[0].y, 1e-3) << c.radius;
    EXPECT_NEAR(pts[0].x, 50 + c.radius, 1e-4);
  }
}

// A circle with no normal lies in the screen plane: every point is at the radius from the centre.
TEST(FatLines, ZeroNormalWithoutACameraFacesTheScreen) {
  ProjectionInstalled projection;
  DrawFatCircle3D(Vector3D(1, 2, 3), Vector3D(0, 0, 0), 2, 0xFFFFFFFF, 3);
  const DynArray<Vector3D>& pts = LastFatStripPoints();
  ASSERT_EQ(pts.GetAmount(), 33);
  for (int i = 0; i < pts.GetAmount(); ++i) {
    EXPECT_NEAR(std::hypot(pts[i].x - 110, pts[i].y - 120), 20, 1e-3) << i;
    EXPECT_EQ(pts[i].z, 0) << i;
  }
}

TEST(FatLines, ThreeDRoutinesDrawNothingWithoutAProjection) {
  DrawFatCircle2D(0, 0, 10, 0xFF000000, 1);
  DynArray<Vector3D> line;
  line.Add(Vector3D(0, 0, 0));
  line.Add(Vector3D(1, 1, 1));
  DrawFatPolyline(line, 0xFFFFFFFF, 2);
  EXPECT_EQ(LastFatStripPoints().GetAmount(), 10 + 1);  // the lists still hold the 2D circle
  DrawFatCircle3D(Vector3D(0, 0, 0), Vector3D(0, 1, 0), 1, 0xFFFFFFFF, 2);
  EXPECT_EQ(LastFatStripPoints().GetAmount(), 10 + 1);
}

TEST(FatLines, SegmentColoursGoFromTheFirstEndToTheSecond) {
  ProjectionInstalled projection;
  DrawFatLine3D(Vector3D(0, 0, 5), Vector3D(1, 0, 7), 0xFFFF0000, 0xFF0000FF, 4);
  ASSERT_EQ(LastFatStripColors().GetAmount(), 2);
  EXPECT_EQ(LastFatStripColors()[0], 0xFFFF0000u);
  EXPECT_EQ(LastFatStripColors()[1], 0xFF0000FFu);
  EXPECT_EQ(LastFatStripPoints()[1].x, 110);
  EXPECT_EQ(LastFatStripPoints()[1].z, 0);
}

// Drawing the same polyline twice reuses the lists: the second time allocates nothing.
TEST(FatLines, AnEqualPolylineReusesTheLists) {
  ProjectionInstalled projection;
  DynArray<Vector3D> line;
  for (int i = 0; i < 200; ++i) line.Add(Vector3D(float(i), 0, 0));
  DrawFatPolyline(line, 0xFFFFFFFF, 2);
  const Vector3D* points = &LastFatStripPoints()[0];
  const uint32_t* colours = &LastFatStripColors()[0];
  DrawFatPolyline(line, 0xFFFFFFFF, 2);
  EXPECT_EQ(&LastFatStripPoints()[0], points);
  EXPECT_EQ(&LastFatStripColors()[0], colours);
  EXPECT_EQ(LastFatStripPoints().GetAmount(), 200);

  DynArray<Vector3D> empty;
  DrawFatPolyline(empty, 0xFFFFFFFF, 2);
  EXPECT_EQ(LastFatStripPoints().GetAmount(), 0);
}

}  // namespace
