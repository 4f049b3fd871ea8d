// Closed-form roots of quadratic and cubic equations, in float (roots written into a small array) and in
// double (roots appended to an emptied list). Every solver answers a code that says how many real roots it
// found and how to read its outputs; only the slots that the code names are written:
//   -3  every x solves it (all coefficients zero)           none
//   -2  no x solves it (only the constant is non-zero)      none
//   -1  linear: one root                                    root 0
//    0  two complex roots                                   root 0 real part, root 1 imaginary part
//    1  quadratic: a double root                            root 0
//       cubic: one real root and a complex pair             root 0 real; root 1 real part, root 2 imaginary
//    2  two real roots (cubic: a single and a double one)   roots 0, 1 (cubic: root 1 is the double root)
//    3  cubic: three real roots                             roots 0, 1, 2
// The float forms test for zero exactly; the double forms take |x| <= 1e-6 as zero.
#pragma once
#include "comms/cList.h"

namespace comms {

enum : int {
  cRootsAll = -3,
  cRootsNone = -2,
  cRootsLinear = -1,
  cRootsComplex = 0,
  cRootsOne = 1,
  cRootsTwo = 2,
  cRootsThree = 3,
};

// a x^2 + b x + c = 0.
int cSolveQuadratic(float a, float b, float c, float roots[2]);
// The smallest root r of a x^2 + b x + c = 0 with 0 < r < limit (both strict); false when there is none.
bool cSmallestRootBelow(float a, float b, float c, float limit, float* root);
// x^3 + a x^2 + b x + c = 0 (the cubic coefficient is 1).
int cSolveCubic(float a, float b, float c, float roots[3]);
int cSolveQuadraticD(cList<double>& roots, double a, double b, double c);
int cSolveCubicD(cList<double>& roots, double a, double b, double c);

}  // namespace comms
