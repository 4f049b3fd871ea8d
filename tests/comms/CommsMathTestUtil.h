// Comparison helpers shared by the comms maths tests.
#pragma once
#include <gtest/gtest.h>

#include "comms/cMatrix.h"
#include "comms/cQuat.h"

namespace comms {

inline ::testing::AssertionResult Vec3Near(const cVec3& a, const cVec3& b, float tol = 1e-5f) {
  // Tolerance is absolute, per component and inclusive. A NaN difference fails the <= test, so NaN
  // never passes as near.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

inline ::testing::AssertionResult QuatNear(const cQuat& a, const cQuat& b, float tol = 1e-5f) {
  // q and -q are the same rotation but do not match here, so a caller that accepts either sign
  // must compare twice.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
      std::fabs(a.w - b.w) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                       << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

template <class M, int N>
::testing::AssertionResult MatNearT(const M& a, const M& b, float tol) {
  // N must not exceed the dimension of M, since nothing checks it. Scanning stops at the first bad
  // element in row order, and the negated <= makes a NaN element count as bad.
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c)
      if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tol))
        return ::testing::AssertionFailure()
               << "element (" << r << ", " << c << "): " << a.m[r][c] << " vs " << b.m[r][c];
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatNear(const cMat3& a, const cMat3& b, float tol = 1e-5f) {
  return MatNearT<cMat3, 3>(a, b, tol);
}
inline ::testing::AssertionResult MatNear(const cMat4& a, const cMat4& b, float tol = 1e-5f) {
  return MatNearT<cMat4, 4>(a, b, tol);
}

// v · M for a row vector and a 4x4 matrix, with w.
inline cVec4 RowTimes(const cVec4& v, const cMat4& m) {
  float out[4];
  // Each output is v dotted with one column, so row 3 is weighted by v.w: w = 1 applies a
  // translation stored there and w = 0 drops it. No divide by w happens, which lets callers
  // inspect it.
  for (int c = 0; c < 4; ++c) out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + v.w * m.m[3][c];
  return {out[0], out[1], out[2], out[3]};
}

}  // namespace comms
