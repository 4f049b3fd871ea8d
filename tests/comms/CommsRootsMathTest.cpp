/*
 * Checks the quadratic and cubic root solvers, in float with a plain array and in double with a
 * list, by the code they return and the values they leave. The code tells how to read the values:
 * for a complex pair they are a real and an imaginary part, not two roots. Most polynomials are
 * expanded from known roots, and the harder cases sit on borders such as double roots and
 * vanishing coefficients.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "comms/cList.h"
#include "comms/cPolyRoots.h"

using namespace comms;

namespace {

// Marks a slot the solver has not touched; none of the expected roots equals it.
constexpr float kUnwritten = -777;

std::vector<double> Values(const cList<double>& list) {
  std::vector<double> v;
  for (int i = 0; i < list.count; ++i) v.push_back(list[i]);
  return v;
}

}  // namespace

// For 2, 4, 10 the discriminant is 16 - 80 = -64, so the slots hold -4/4 = -1 and 8/4 = 2, meaning
// -1 plus or minus 2i. With two real roots the larger comes first in these cases.
TEST(CommsRoots, QuadraticCodes) {
  struct Case {
    float a, b, c;
    int code;
    std::vector<float> roots;  // the slots the code names, in order
  } cases[] = {
      {0, 0, 0, cRootsAll, {}},      {0, 0, 5, cRootsNone, {}},        {0, 2, -4, cRootsLinear, {2}},
      {1, -2, 1, cRootsOne, {1}},    {1, 0, 1, cRootsComplex, {0, 1}}, {2, 4, 10, cRootsComplex, {-1, 2}},
      {1, -3, 2, cRootsTwo, {2, 1}}, {1, 3, 2, cRootsTwo, {-2, -1}},
  };
  for (const Case& c : cases) {
    float r[2] = {kUnwritten, kUnwritten};
    EXPECT_EQ(cSolveQuadratic(c.a, c.b, c.c, r), c.code) << c.a << " " << c.b << " " << c.c;
    for (size_t i = 0; i < 2; ++i) {
      if (i < c.roots.size())
        EXPECT_FLOAT_EQ(r[i], c.roots[i]) << c.a << " " << c.b << " " << c.c;
      else
        EXPECT_EQ(r[i], kUnwritten) << "slot " << i << " written for " << c.a << " " << c.b << " " << c.c;
    }
  }
}

TEST(CommsRoots, DoubleQuadraticTakesTinyCoefficientsAsZero) {
  cList<double> roots(32);
  // This leftover entry shows that the solver empties the list before adding its own roots.
  roots.Add(99);
  EXPECT_EQ(cSolveQuadraticD(roots, 1e-7, 2, -4), cRootsLinear);
  EXPECT_EQ(Values(roots), std::vector<double>{2});
  EXPECT_EQ(cSolveQuadraticD(roots, 1e-7, 1e-7, 1e-7), cRootsAll);
  EXPECT_EQ(roots.count, 0);
  EXPECT_EQ(cSolveQuadraticD(roots, 0, 0, 2e-6), cRootsNone);
  // Here 4 - 4.0000004 is about -4e-7, slightly negative, yet it counts as a double root and not
  // as a complex pair.
  EXPECT_EQ(cSolveQuadraticD(roots, 1, -2, 1.0000001), cRootsOne);  // discriminant within 1e-6 of zero
  ASSERT_EQ(roots.count, 1);
  EXPECT_DOUBLE_EQ(roots[0], 1);
  EXPECT_EQ(cSolveQuadraticD(roots, 1, -5, 6), cRootsTwo);
  EXPECT_EQ(Values(roots), (std::vector<double>{3, 2}));
  EXPECT_EQ(cSolveQuadraticD(roots, 1, 0, 4), cRootsComplex);
  EXPECT_EQ(Values(roots), (std::vector<double>{0, 2}));
}

// A root must lie strictly between 0 and the limit: the root 1 is refused when the limit is 1. A
// zero leading coefficient reports nothing, even though 2x - 4 has its root 2 below 10.
TEST(CommsRoots, SmallestRootBelowALimit) {
  struct Case {
    float a, b, c, limit;
    bool found;
    float root;
  } cases[] = {
      {1, -3, 2, 10, true, 1},  {1, -3, 2, 1.5f, true, 1}, {1, -3, 2, 1, false, 0},
      {1, 3, 2, 10, false, 0},  {1, -2, 1, 2, true, 1},    {1, 0, 1, 10, false, 0},
      {0, 2, -4, 10, false, 0}, {1, -1, -2, 5, true, 2},  // roots -1 and 2: only 2 is above 0
  };
  for (const Case& c : cases) {
    float r = kUnwritten;
    EXPECT_EQ(cSmallestRootBelow(c.a, c.b, c.c, c.limit, &r), c.found) << c.a << " " << c.b << " " << c.c;
    if (c.found) {
      EXPECT_FLOAT_EQ(r, c.root);
    }
  }
}

TEST(CommsRoots, CubicCodes) {
  float r[3] = {kUnwritten, kUnwritten, kUnwritten};
  // The arguments are the coefficients after a leading 1, here (x - 1)(x - 2)(x - 3). The roots
  // arrive as 1, 3, 2, so callers must not expect them sorted.
  EXPECT_EQ(cSolveCubic(-6, 11, -6, r), cRootsThree);
  EXPECT_NEAR(r[0], 1, 1e-4);
  EXPECT_NEAR(r[1], 3, 1e-4);
  EXPECT_NEAR(r[2], 2, 1e-4);

  r[0] = r[1] = r[2] = kUnwritten;
  // For x^3 = 1 the first slot is the real root, and the other two are the parts of the complex
  // pair -0.5 plus or minus 0.8660i.
  EXPECT_EQ(cSolveCubic(0, 0, -1, r), cRootsOne);
  EXPECT_NEAR(r[0], 1, 1e-6);
  EXPECT_NEAR(r[1], -0.5f, 1e-6);
  EXPECT_NEAR(r[2], 0.8660254f, 1e-6);
  EXPECT_EQ(cSolveCubic(0, 0, 1, r), cRootsOne);
  EXPECT_NEAR(r[0], -1, 1e-6);

  // (x - 1)^2 (x - 2): on the border of the two branches; either way the roots 1 and 2 come out.
  r[0] = r[1] = r[2] = kUnwritten;
  const int code = cSolveCubic(-4, 5, -2, r);
  ASSERT_TRUE(code == cRootsThree || code == cRootsTwo) << code;
  const int n = code == cRootsThree ? 3 : 2;
  bool one = false, two = false;
  for (int i = 0; i < n; ++i) {
    // Near a double root an error e moves the root by about the square root of e, so float
    // rounding of 1e-7 can grow to about 3e-4; hence the wide tolerance.
    one = one || std::fabs(r[i] - 1) < 1e-3f;
    two = two || std::fabs(r[i] - 2) < 1e-3f;
  }
  EXPECT_TRUE(one && two);

  // A triple root, (x - 2)^3: three times 2 instead of the 0/0 of the quotient.
  EXPECT_EQ(cSolveCubic(-6, 12, -8, r), cRootsThree);
  for (float v : r) EXPECT_NEAR(v, 2, 1e-5);
  EXPECT_EQ(cSolveCubic(0, 0, 0, r), cRootsThree);
  for (float v : r) EXPECT_EQ(v, 0);
}

TEST(CommsRoots, DoubleCubic) {
  cList<double> roots(32);
  EXPECT_EQ(cSolveCubicD(roots, -6, 11, -6), cRootsThree);
  ASSERT_EQ(roots.count, 3);
  EXPECT_NEAR(roots[0], 1, 1e-12);
  EXPECT_NEAR(roots[1], 3, 1e-12);
  EXPECT_NEAR(roots[2], 2, 1e-12);
  EXPECT_EQ(cSolveCubicD(roots, 0, 0, -8), cRootsOne);
  // The list holds three values though there is one real root: 2, then the parts of -1 plus or
  // minus 1.7321i. The code, not the count, tells how many are real.
  ASSERT_EQ(roots.count, 3);
  EXPECT_NEAR(roots[0], 2, 1e-12);
  EXPECT_NEAR(roots[1], -1, 1e-12);
  EXPECT_NEAR(roots[2], std::sqrt(3.0), 1e-12);
  // Triple root: finite, all three at 2.
  EXPECT_EQ(cSolveCubicD(roots, -6, 12, -8), cRootsThree);
  ASSERT_EQ(roots.count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(roots[i], 2, 1e-9);
  // Eigenvalues of diag(1, 1, 4): a double root that rounding may put past the acos domain.
  EXPECT_EQ(cSolveCubicD(roots, -6, 9, -4), cRootsThree);
  // An acos argument even slightly outside -1 to 1 gives NaN, which this loop would catch.
  for (int i = 0; i < roots.count; ++i) EXPECT_TRUE(std::isfinite(roots[i]));
}
