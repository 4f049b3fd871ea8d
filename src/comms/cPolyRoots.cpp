// The solvers are fixed sequences of arithmetic (no iteration). The cubic follows the trigonometric
// method for three real roots and Cardano's form for one.
#include "comms/cPolyRoots.h"

#include <cmath>

#include "comms/cList.h"
#include "comms/cMathConstants.h"

namespace comms {

namespace {

constexpr double kZeroD = 1e-6;

bool IsZeroD(double v) { return std::fabs(v) <= kZeroD; }

}  // namespace

int cSolveQuadratic(float a, float b, float c, float roots[2]) {
  if (a == 0) {
    if (b == 0) return c != 0 ? cRootsNone : cRootsAll;
    roots[0] = -c / b;
    return cRootsLinear;
  }
  const float d = b * b - 4 * a * c;
  if (d == 0) {
    roots[0] = -b / (2 * a);
    return cRootsOne;
  }
  if (d < 0) {
    const float k = 0.5f / a;
    roots[0] = -b * k;
    roots[1] = std::sqrt(-d) * k;
    return cRootsComplex;
  }
  const float sq = std::sqrt(d);
  // sq takes the sign of b, so the two terms add up instead of cancelling, and q cannot be 0 since
  // sq > 0. The other root follows from the product of the roots, c / a. For x^2 - 3x + 2, q =
  // -0.5 * (-3 - 1) = 2, which gives the roots 2 and 1, in that order.
  const float q = b >= 0 ? -0.5f * (b + sq) : -0.5f * (b - sq);
  roots[0] = q / a;
  roots[1] = c / q;
  return cRootsTwo;
}

bool cSmallestRootBelow(float a, float b, float c, float limit, float* root) {
  float r[2];
  const int code = cSolveQuadratic(a, b, c, r);
  if (code < cRootsOne) return false;
  float candidates[2] = {r[0], r[0]};
  int n = 1;
  if (code == cRootsTwo) {
    n = 2;
    // The solver does not order its roots, so the pair is sorted here and the loop can stop at the
    // first one in range. With roots 2 and 1 and limit 1.5 it tries 1 first and answers it.
    if (r[1] < r[0]) {
      candidates[0] = r[1];
      candidates[1] = r[0];
    } else {
      candidates[1] = r[1];
    }
  }
  for (int i = 0; i < n; ++i) {
    if (candidates[i] > 0 && candidates[i] < limit) {
      if (root) *root = candidates[i];
      return true;
    }
  }
  return false;
}

int cSolveCubic(float a, float b, float c, float roots[3]) {
  const float a2 = a * a;
  const float Q = (a2 - 3 * b) / 9;
  const float R = ((2 * a2 - 9 * b) * a + 27 * c) / 54;
  const float Q3 = Q * Q * Q;
  const float R2 = R * R;
  const float a3 = a / 3;
  // The three angles lie a third of a turn apart and the roots come out unsorted. For x^3 - 6x^2 +
  // 11x - 6, Q = 1/3, R = 0 and t = pi/2, which gives 1, 3, 2.
  if (Q3 >= R2) {
    const float sq = std::sqrt(Q3);
    // A triple root has Q = R = 0: the quotient is then taken as 1, which gives -a/3 three times.
    const float ratio = sq > 0 ? R / sq : 1.0f;
    float t;
    if (ratio <= -1)
      t = cPi;
    else if (ratio >= 1)
      t = 0;
    else
      t = std::acos(ratio);
    const float s = -2 * std::sqrt(Q);
    roots[0] = s * std::cos(t / 3) - a3;
    roots[1] = s * std::cos((t + cTwoPi) / 3) - a3;
    roots[2] = s * std::cos((t - cTwoPi) / 3) - a3;
    return cRootsThree;
  }
  const float sign = R > 0 ? 1.0f : -1.0f;
  const float sq = std::sqrt(R2 - Q3);
  // The magnitudes are added and the sign is put back afterwards: nothing cancels, and pow never
  // sees a negative base, for which a fractional power is NaN. For x^3 - 1, R = -0.5 and sq = 0.5,
  // so A = 1, B = 0 and the real root is 1.
  const float A = -sign * std::pow(std::fabs(R) + sq, 0.33333334f);
  const float B = A == 0 ? 0 : Q / A;
  roots[0] = A + B - a3;
  roots[1] = -0.5f * (A + B) - a3;
  const float I = 0.8660254f * std::fabs(A - B);  // sqrt(3) / 2
  if (I == 0) return cRootsTwo;
  roots[2] = I;
  return cRootsOne;
}

int cSolveQuadraticD(cList<double>& roots, double a, double b, double c) {
  roots.Clear();
  if (IsZeroD(a)) {
    if (IsZeroD(b)) return IsZeroD(c) ? cRootsAll : cRootsNone;
    roots.Add(-c / b);
    return cRootsLinear;
  }
  const double d = b * b - 4 * a * c;
  // The tolerance is absolute and also takes in a slightly negative d. Roots 1 and 1.0005 give d =
  // 2.5e-7, so the single root 1.00025 is stored.
  if (IsZeroD(d)) {
    roots.Add(-b / (2 * a));
    return cRootsOne;
  }
  if (d < 0) {
    const double k = 0.5 / a;
    roots.Add(-b * k);
    roots.Add(std::sqrt(-d) * k);
    return cRootsComplex;
  }
  const double sq = std::sqrt(d);
  const double q = b >= 0 ? -0.5 * (b + sq) : -0.5 * (b - sq);
  roots.Add(q / a);
  roots.Add(c / q);
  return cRootsTwo;
}

int cSolveCubicD(cList<double>& roots, double a, double b, double c) {
  roots.Clear();
  const double a2 = a * a;
  const double Q = (a2 - 3 * b) / 9;
  const double R = ((2 * a2 - 9 * b) * a + 27 * c) / 54;
  const double Q3 = Q * Q * Q;
  const double R2 = R * R;
  const double a3 = a / 3;
  if (Q3 >= R2) {
    const double sq = std::sqrt(Q3);
    // Rounding can push the quotient just past +-1, where acos has no value; a triple root (Q = R = 0)
    // takes the quotient 1.
    double ratio = sq > 0 ? R / sq : 1.0;
    if (ratio < -1) ratio = -1;
    if (ratio > 1) ratio = 1;
    const double t = std::acos(ratio);
    const double s = -2 * std::sqrt(Q);
    roots.Add(s * std::cos(t / 3) - a3);
    roots.Add(s * std::cos((t + cTwoPiD) / 3) - a3);
    roots.Add(s * std::cos((t - cTwoPiD) / 3) - a3);
    return cRootsThree;
  }
  const double sign = R > 0 ? 1.0 : -1.0;
  const double A = -sign * std::pow(std::fabs(R) + std::sqrt(R2 - Q3), 1.0 / 3.0);
  // |B| is at most |A| in this branch, so dropping it for a tiny A moves the sums by no more than
  // 1e-6.
  const double B = IsZeroD(A) ? 0 : Q / A;
  roots.Add(A + B - a3);
  roots.Add(-0.5 * (A + B) - a3);
  const double I = std::sqrt(3.0) / 2 * std::fabs(A - B);
  if (IsZeroD(I)) return cRootsTwo;
  roots.Add(I);
  return cRootsOne;
}

}  // namespace comms
