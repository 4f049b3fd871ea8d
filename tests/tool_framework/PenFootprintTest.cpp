// The guide of the pen's line and curve modes: what it draws (the fat strip handed to the drawing, read back
// through an identity screen projection), when it draws nothing, and that the stroke history survives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "math/rsDraw.h"
#include "tool_framework/PenFootprint.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "ui/FatLines.h"

namespace {

bool SameBits(const Vector3D& a, const Vector3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct CursorCall {
  Vector3D at;
  float radius;
};
std::vector<CursorCall> Cursors;

class PenFootprint : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPenState();
    Cursors.clear();
    DrawPenCursorAt = [](const Vector3D& p, float r) { Cursors.push_back({p, r}); };
    SetScreenProjectionHook([](Vector3D&) { return true; });  // world x, y are the pixels
    PenCurRadius = 7;
    // A strip no guide draws, so that "nothing drawn" shows.
    DrawFatLine3D(Vector3D(-1, -1, 0), Vector3D(-2, -2, 0), 0xFF000000u, 0xFF000000u, 1);
  }
  void TearDown() override {
    DrawPenCursorAt = nullptr;
    SetScreenProjectionHook(nullptr);
    ResetPenState();
  }
  // The points of the last strip drawn (the pixel positions, z zero).
  std::vector<Vector3D> Strip() {
    const DynArray<Vector3D>& p = LastFatStripPoints();
    return std::vector<Vector3D>(&p[0], &p[0] + p.GetAmount());
  }
  std::vector<uint32_t> Colors() {
    const DynArray<uint32_t>& c = LastFatStripColors();
    return std::vector<uint32_t>(&c[0], &c[0] + c.GetAmount());
  }
  void Place(const Vector3D& before, const Vector3D& prev, const Vector3D& point) {
    PenPointBefore = before;
    PenPrevPoint = prev;
    PenPoint = point;
  }
};

TEST_F(PenFootprint, NothingBeforeTheFirstPointOrInOtherModes) {
  Place(Vector3D(0, 0, 0), Vector3D(10, 0, 0), Vector3D(20, 0, 0));
  struct Case {
    int32_t mode, clicks;
  } cases[] = {{4, 0}, {5, 0}, {0, 3}, {3, 3}, {6, 3}};
  for (const Case& c : cases) {
    PenMode = c.mode;
    GuideClickCount = c.clicks;
    DrawPenFootprint(Vector3D(50, 50, 0));
    EXPECT_EQ(Strip().size(), 2u) << c.mode;
    EXPECT_EQ(Strip()[0].x, -1.0f) << c.mode;
    EXPECT_TRUE(Cursors.empty()) << c.mode;
  }
}

TEST_F(PenFootprint, LinesModeDrawsTheCursorAndAYellowLineToTheLastPoint) {
  PenMode = 4;
  GuideClickCount = 2;
  Place(Vector3D(0, 0, 0), Vector3D(10, 0, 0), Vector3D(20, 5, 0));
  DrawPenFootprint(Vector3D(60, 40, 0));
  ASSERT_EQ(Cursors.size(), 1u);
  EXPECT_TRUE(SameBits(Cursors[0].at, Vector3D(20, 5, 0)));
  EXPECT_EQ(Cursors[0].radius, 7.0f);
  const std::vector<Vector3D> s = Strip();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x, 60.0f);
  EXPECT_EQ(s[0].y, 40.0f);
  EXPECT_EQ(s[1].x, 20.0f);
  EXPECT_EQ(s[1].y, 5.0f);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xFFFFFF00u, 0xFFFFFF00u}));
  EXPECT_FALSE(rsIsZEnabled());
}

TEST_F(PenFootprint, CurvesModeAfterOnePointIsAStraightLine) {
  PenMode = 5;
  GuideClickCount = 1;
  // After one placed point the history has collapsed onto it: no previous direction.
  Place(Vector3D(20, 5, 0), Vector3D(20, 5, 0), Vector3D(20, 5, 0));
  DrawPenFootprint(Vector3D(80, 60, 0));
  const std::vector<Vector3D> s = Strip();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x, 80.0f);
  EXPECT_EQ(s[1].x, 20.0f);
  EXPECT_EQ(s[1].y, 5.0f);
  ASSERT_EQ(Cursors.size(), 1u);
}

TEST_F(PenFootprint, CurvesModeDrawsAHundredPointsFromTheLastPointAndRestoresTheHistory) {
  PenMode = 5;
  GuideClickCount = 3;
  const Vector3D before(0, 0, 0), prev(40, 0, 0), point(80, 20, 0);
  Place(before, prev, point);
  const Vector3D cursor(100, 70, 0);
  DrawPenFootprint(cursor);
  EXPECT_TRUE(SameBits(PenPointBefore, before));
  EXPECT_TRUE(SameBits(PenPrevPoint, prev));
  EXPECT_TRUE(SameBits(PenPoint, point));
  ASSERT_TRUE(PenCurveValid);  // the previewed segment's curve stays
  const std::vector<Vector3D> s = Strip();
  ASSERT_EQ(s.size(), 100u);
  // From the last placed point towards the cursor, up to t = 0.99, off the chord.
  EXPECT_NEAR(s[0].x, 80.0f, 1e-4f);
  EXPECT_NEAR(s[0].y, 20.0f, 1e-4f);
  EXPECT_NEAR(s[99].x, 100.0f, 1.5f);
  EXPECT_NEAR(s[99].y, 70.0f, 1.5f);
  float off = 0;
  for (const Vector3D& p : s) {
    // Distance from the chord (80, 20) -> (100, 70).
    const float cross = (p.x - 80) * 50 - (p.y - 20) * 20;
    off = std::max(off, std::abs(cross));
  }
  EXPECT_GT(off, 50.0f);
  for (uint32_t c : Colors()) EXPECT_EQ(c, 0xFFFFFF00u);
}

TEST_F(PenFootprint, ACursorNearTheLastPointGetsAStraightGuide) {
  PenMode = 5;
  GuideClickCount = 3;
  Place(Vector3D(0, 0, 0), Vector3D(40, 0, 0), Vector3D(80, 20, 0));
  DrawPenFootprint(Vector3D(82, 22, 0));
  const std::vector<Vector3D> s = Strip();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x, 82.0f);
  EXPECT_EQ(s[1].x, 80.0f);
}

}  // namespace
