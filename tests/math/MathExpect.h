// Comparisons of math values for the tests of this folder.
#pragma once
#include <gtest/gtest.h>

#include "math/Matrix4D.h"
#include "math/Quaternion.h"
#include "math/Vector2D.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

// The tolerance is absolute and applies to each component, bound included, so eps = 0 asks for
// equal values and large coordinates need a larger eps. A NaN fails, since its comparison is
// false.
inline ::testing::AssertionResult Near3(const Vector3D& got, const Vector3D& want, float eps = 1e-5f) {
  if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps && std::fabs(got.z - want.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                       << want.x << ", " << want.y << ", " << want.z << ")";
}

// Compares w like the other components and does not divide by it, so two multiples of one
// homogeneous point count as different.
inline ::testing::AssertionResult Near4(const Vector4D& got, const Vector4D& want, float eps = 1e-5f) {
  if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps && std::fabs(got.z - want.z) <= eps &&
      std::fabs(got.w - want.w) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ", " << got.w
                                       << "), want (" << want.x << ", " << want.y << ", " << want.z << ", " << want.w
                                       << ")";
}

// The scalar part s takes the place of w. The sign matters: q and -q describe the same rotation
// but do not pass as near.
inline ::testing::AssertionResult NearQ(const Quaternion& got, const Quaternion& want, float eps = 1e-5f) {
  return Near4(Vector4D(got.x, got.y, got.z, got.s), Vector4D(want.x, want.y, want.z, want.s), eps);
}

// Stops at the first element out of tolerance, row by row, and names it. The negated <= also
// rejects NaN, which a plain > would let through.
inline ::testing::AssertionResult NearM(const Matrix4D& got, const Matrix4D& want, float eps = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(got.m[i][j] - want.m[i][j]) <= eps))
        return ::testing::AssertionFailure() << "element [" << i << "][" << j << "] is " << got.m[i][j]
                                             << ", want " << want.m[i][j];
  return ::testing::AssertionSuccess();
}

// Same scheme as NearM, with the same treatment of NaN, over three rows and columns.
inline ::testing::AssertionResult NearM3(const Matrix3D& got, const Matrix3D& want, float eps = 1e-5f) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!(std::fabs(got.m[i][j] - want.m[i][j]) <= eps))
        return ::testing::AssertionFailure() << "element [" << i << "][" << j << "] is " << got.m[i][j]
                                             << ", want " << want.m[i][j];
  return ::testing::AssertionSuccess();
}

// Exact float equality of all components.
inline bool Same3(const Vector3D& a, const Vector3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
