/*
 * Checks a rectangle held as position and size (x, y, w, h): construction, measures, containment,
 * clipping and fitting. The edge rule depends on the operation: PtIn and Overlap count a shared
 * edge as a hit, while the pixel span clips stop one short of the far edge. Clipping calls change
 * their arguments in place, so the table tests run them on copies and compare both the returned
 * flag and the changed values.
 */
#include <gtest/gtest.h>

#include "math/Rct.h"

namespace {

::testing::AssertionResult SameRct(const Rct& got, const Rct& want) {
  // The failure message spells out all the fields, since EXPECT_TRUE on a plain comparison would
  // report just false.
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.w << ", " << got.h
                                       << "), want (" << want.x << ", " << want.y << ", " << want.w << ", "
                                       << want.h << ")";
}

TEST(Rct, OnlyTheFourFloatFormNormalisesNegativeSizes) {
  // A negative size moves the origin to the opposite edge: x = 10 - 4 = 6 with w = 4, and y = 10 -
  // 6 = 4 with h = 6.
  EXPECT_TRUE(SameRct(Rct(10, 10, -4, -6), Rct(6, 4, 4, 6)));
  Rct two(-4, -6);
  EXPECT_EQ(two.x, 0.0f);
  EXPECT_EQ(two.w, -4.0f);
  EXPECT_EQ(two.h, -6.0f);
  two.SetPositiveDimensions();
  EXPECT_TRUE(SameRct(two, Rct(-4, -6, 4, 6)));
  // The three-argument form makes a square, using the last value for both sides.
  EXPECT_TRUE(SameRct(Rct(1, 2, 3.0f), Rct(1, 2, 3, 3)));
  EXPECT_TRUE(SameRct(Rct(), Rct::null));
  Rct s;
  s.Set(1, 1, -2, -2);
  EXPECT_EQ(s.w, -2.0f);  // Set takes the fields as they are
}

TEST(Rct, EdgesMeasuresAndAspect) {
  const Rct r(2, 3, 10, 5);
  EXPECT_EQ(r.r(), 12.0f);
  EXPECT_EQ(r.GetBottom(), 8.0f);
  EXPECT_EQ(r.GetCenterX(), 7.0f);
  EXPECT_EQ(r.GetAspect(), 2.0f);
  // With no size the quotient would be 0 / 0; the aspect is 1 instead.
  EXPECT_EQ(Rct(0, 0, 0, 0).GetAspect(), 1.0f);
  EXPECT_EQ(Rct(0, 0, 4, 4).MaxSide(), 4.0f);
  EXPECT_EQ(Rct(0, 0, 3, 4).MaxSide(), 4.0f);
  Rct m(1, 2, 3, 4);
  m *= 2;
  EXPECT_TRUE(SameRct(m, Rct(2, 4, 6, 8)));
  m /= 2;
  EXPECT_TRUE(SameRct(m, Rct(1, 2, 3, 4)));
  // Adding a vector moves the position alone, whereas adding a rectangle below adds all four
  // fields.
  m += Vector2D(1, 1);
  EXPECT_TRUE(SameRct(m, Rct(2, 3, 3, 4)));
  m += Rct(1, 1, 1, 1);
  EXPECT_TRUE(SameRct(m, Rct(3, 4, 4, 5)));
}

TEST(Rct, PointAndRectangleContainment) {
  const Rct r(0, 0, 10, 10);
  EXPECT_TRUE(r.PtIn(10, 10));
  EXPECT_FALSE(r.PtInStrict(10, 10));
  EXPECT_TRUE(r.PtInStrict(5, 5));
  EXPECT_FALSE(r.PtIn(10.01f, 5));
  EXPECT_TRUE(r.IsRectInside(0, 0, 5, 5));
  EXPECT_FALSE(r.IsRectInside(5, 5, 5, 5));
  struct Case {
    Rct o;
    bool outside;
  };
  // Sharing an edge is not outside: the first case starts at x = 10 exactly. The fourth ends at -5
  // + 4.9 = -0.1, just short of the left edge, so it is outside.
  const Case cases[] = {{Rct(10, 0, 5, 5), false}, {Rct(10.5f, 0, 5, 5), true}, {Rct(-5, -5, 5, 5), false},
                        {Rct(-5, -5, 4.9f, 20), true}, {Rct(2, 2, 2, 2), false}, {Rct(0, 10.1f, 1, 1), true}};
  for (const Case& c : cases) {
    EXPECT_EQ(r.IsOutside(c.o), c.outside) << c.o.x << "," << c.o.y;
    EXPECT_EQ(r.Overlap(c.o), !c.outside);
  }
}

TEST(Rct, ClipToWholePixels) {
  struct Case {
    Rct window, o, want;
    bool nonEmpty;
  };
  // Far edges are cut to whole numbers: 50.7 becomes 50, leaving a width of 50 - 2.5 = 47.5 in the
  // first case. In the second the near corner stays at 0, so the width is 50. Without overlap the
  // position is kept and the size becomes 0.
  const Case cases[] = {
      {Rct(2.5f, 2.5f, 100, 100), Rct(0, 0, 50.7f, 50.9f), Rct(2.5f, 2.5f, 47.5f, 47.5f), true},
      {Rct(0.5f, 0.5f, 100, 100), Rct(0, 0, 50.7f, 50.9f), Rct(0, 0, 50, 50), true},
      {Rct(2.5f, 2.5f, 100, 100), Rct(200, 200, 10, 10), Rct(200, 200, 0, 0), false},
      {Rct(0, 0, 20, 20), Rct(15, 5, 10, 30), Rct(15, 5, 5, 15), true},
  };
  for (const Case& c : cases) {
    Rct o = c.o;
    EXPECT_EQ(c.window.Clip(o), c.nonEmpty);
    EXPECT_TRUE(SameRct(o, c.want));
  }
}

TEST(Rct, ClipSegment) {
  const Rct r(0, 0, 10, 10);
  struct Case {
    Vector2D p0, p1;
    bool inside;
    Vector2D q0, q1;
  };
  // Clipped ends keep their direction, q0 belonging to p0. The segment from (-10, 0) to (20, 15)
  // rises 1 per 2 across, so it enters at (0, 5) and leaves at (10, 10).
  const Case cases[] = {
      {Vector2D(-5, 5), Vector2D(15, 5), true, Vector2D(0, 5), Vector2D(10, 5)},
      {Vector2D(-5, -5), Vector2D(-1, 20), false, {}, {}},
      {Vector2D(2, 2), Vector2D(8, 3), true, Vector2D(2, 2), Vector2D(8, 3)},
      {Vector2D(5, -10), Vector2D(5, 20), true, Vector2D(5, 0), Vector2D(5, 10)},
      {Vector2D(-5, 5), Vector2D(5, 15), true, Vector2D(0, 10), Vector2D(0, 10)},  // touches the corner
      {Vector2D(-10, 0), Vector2D(20, 15), true, Vector2D(0, 5), Vector2D(10, 10)},
      {Vector2D(12, 0), Vector2D(20, 30), false, {}, {}},
  };
  for (const Case& c : cases) {
    Vector2D a = c.p0, b = c.p1;
    ASSERT_EQ(r.ClipSegment(a, b), c.inside) << c.p0.x << "," << c.p0.y;
    // The end points after a rejection are not part of what this test fixes.
    if (!c.inside) continue;
    EXPECT_NEAR(a.x, c.q0.x, 1e-5);
    EXPECT_NEAR(a.y, c.q0.y, 1e-5);
    EXPECT_NEAR(b.x, c.q1.x, 1e-5);
    EXPECT_NEAR(b.y, c.q1.y, 1e-5);
  }
}

TEST(Rct, ClipPixelSpans) {
  const Rct r(0, 0, 10, 10);
  float x0 = -3, x1 = 20;
  // A height of 10 covers rows 0 to 9, so row 10 is refused even though PtIn accepts y = 10.
  EXPECT_FALSE(r.ClipHLine(x0, x1, 10));
  EXPECT_FALSE(r.ClipHLine(x0, x1, -1));
  EXPECT_TRUE(r.ClipHLine(x0, x1, 0));
  EXPECT_EQ(x0, 0.0f);
  EXPECT_EQ(x1, 9.0f);
  float a = 12, b = 15;
  EXPECT_FALSE(r.ClipHLine(a, b, 5));  // both clamp to the last column
  EXPECT_EQ(a, 9.0f);

  // The ends come in descending order and are clamped one by one without a swap: 20 becomes 9 and
  // -4 becomes 0.
  float y0 = 20, y1 = -4;
  EXPECT_TRUE(r.ClipVLine(3, y0, y1));
  EXPECT_EQ(y0, 9.0f);
  EXPECT_EQ(y1, 0.0f);
  EXPECT_FALSE(r.ClipVLine(10, y0, y1));
}

TEST(Rct, InflateFitCentreUnionDistance) {
  Rct a(5, 5, 10, 10), b(5, 5, 10, 10);
  a.Inflate(1);
  b.Deflate(1);
  EXPECT_TRUE(SameRct(a, Rct(4, 4, 12, 12)));
  EXPECT_TRUE(SameRct(b, Rct(4, 4, 12, 12)));
  Rct c(5, 5, 10, 10);
  // The arguments act as top, right, bottom and left insets: x = 5 + 4, y = 5 + 1, w = 10 - 4 - 2,
  // h = 10 - 1 - 3.
  c.Inflate(1, 2, 3, 4);
  EXPECT_TRUE(SameRct(c, Rct(9, 6, 4, 6)));

  Rct fit(0, 0, 2, 1);
  // The aspect of 2 is kept: the width fills 100, the height becomes 50, and (100 - 50) / 2 = 25
  // centres it.
  fit.FitInto(Rct(0, 0, 100, 100));
  EXPECT_TRUE(SameRct(fit, Rct(0, 25, 100, 50)));
  Rct tall(0, 0, 1, 2);
  tall.FitInto(Rct(0, 0, 100, 100));
  EXPECT_TRUE(SameRct(tall, Rct(25, 0, 50, 100)));

  Rct centre(0, 0, 10, 20);
  centre.CenterInto(Rct(100, 100, 50, 50));
  EXPECT_TRUE(SameRct(centre, Rct(120, 115, 10, 20)));

  Rct u(10, 0, 10, 10);
  u.Union(Rct(0, 0, 5, 10));
  EXPECT_TRUE(SameRct(u, Rct(0, 0, 20, 10)));
  Rct keep(10, 0, 10, 10);
  keep.Union(Rct(12, 2, 3, 3));
  EXPECT_TRUE(SameRct(keep, Rct(10, 0, 10, 10)));

  // The distance is squared and measured from the nearest edge or corner: 3 * 3 + 4 * 4 = 25.
  EXPECT_EQ(Rct(0, 0, 10, 10).Dist2ToPt(13, 14), 25.0f);
  EXPECT_EQ(Rct(0, 0, 10, 10).Dist2ToPt(-2, 5), 4.0f);
  EXPECT_EQ(Rct(0, 0, 10, 10).Dist2ToPt(5, 5), 0.0f);
}
}  // namespace
