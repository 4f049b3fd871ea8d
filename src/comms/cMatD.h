// cMatD: a square double-precision matrix of dimension 2, 3 or 4 in a 4x4 array (row r, column c); entries
// outside the dimension x dimension square are 0. Unless a builder says otherwise vectors are columns
// (p' = M·p) and a homogeneous matrix keeps its translation in the last column; angles are radians. The
// zero tolerance is 1e-6 throughout. A default matrix is the 4x4 zero matrix.
#pragma once
#include <cstdint>

#include "comms/cList.h"
#include "comms/cVecD.h"

namespace comms {

struct cMatD {
  int32_t dimension = 4;
  double m[4][4]{};

  constexpr cMatD() = default;
  constexpr explicit cMatD(int32_t dim) : dimension(dim) {}

  cMatD operator*(double s) const;
  // Product in the larger of the two dimensions, the smaller one extended as an identity block.
  cMatD operator*(const cMatD& b) const;
  // Changes the dimension, clearing entries that fall outside and putting 1 on new diagonal entries;
  // a dimension outside 2..4 (or the current one) changes nothing. Returns the dimension now held.
  int32_t SetDimension(int32_t n);
  // Dimension 3 with the columns a, b, c (the x, y, z of each, whatever its dimension).
  static cMatD FromColumns(const cVecD& a, const cVecD& b, const cVecD& c);

  // 0 for a dimension outside 2..4.
  double Determinant() const;
  // Replaces the matrix by its inverse; false, unchanged, when |determinant| <= 1e-6 or the dimension is
  // outside 2..4.
  bool Invert();
  void Transpose();
  cMatD Transposed() const;
  // The identity of `dim` (the matrix's own dimension when `dim` is outside 2..4).
  void SetIdentity(int32_t dim);
  static cMatD Identity4();
  // M·v; a vector of lower dimension than the matrix is taken as homogeneous (see cMatD.cpp).
  cVecD Transform(const cVecD& v) const;
  // Appends "[[a, b], [c, d]]" ("%f" each) to `out`.
  void ToText(cStr& out) const;

  static cMatD Translation(const cVecD& v);
  // Rotation about an axis through the origin, dimension 3.
  static cMatD Rotation(const cVecD& axis, double angle);
  // Rotation(Y, a)·Rotation(Z, c)·Rotation(X, b).
  static cMatD Euler(double a, double b, double c);
  static cMatD Rotation2(double angle);
  static cMatD Scaling(const cVecD& v);
  // -1 on the diagonal for each component that is exactly 1.0.
  static cMatD Reflection(const cVecD& v);
  // View for a Z-up world: heading (sa, ca) about Z and tilt (sb, cb), eye at `eye`; dimension 4.
  static cMatD ViewFromSinCos(double sa, double ca, double sb, double cb, const cVecD& eye);
  static cMatD ViewFromAngles(double alpha, double beta, const cVecD& eye);
  static cMatD ViewFromDirection(const cVecD& d, const cVecD& eye);
  // Row-vector view (translation in the last row); handedness 0 looks along target - eye, 1 along
  // eye - target.
  static cMatD LookAt(const cVecD& eye, const cVecD& target, const cVecD& up, int handedness);
  static cMatD SimplePerspective(double d);
  static cMatD Perspective(double fov, double k, double zNear, double zFar);
  static cMatD InfinitePerspective(double fov, double k, double zNear);

  // Eigenvalues (roots of the characteristic polynomial) and matching unit eigenvectors of a 2x2 or 3x3
  // matrix; false when the polynomial has fewer real roots than the dimension. A vector is zero when its
  // construction degenerates (see cMatD.cpp).
  bool Eigen(cList<double>& values, cList<cVecD>& vectors) const;
  // Power iteration from a fixed start vector: the reciprocal of the dominant eigenvalue and its unit
  // eigenvector. False, with zero outputs, for a dimension other than 2 or 3 or when the iteration
  // collapses to the zero vector.
  bool PowerIteration(double& value, cVecD& vector) const;
};

inline cMatD operator*(double s, const cMatD& m) { return m * s; }

namespace detail {
constexpr cMatD IdentityD(int32_t dim) {
  cMatD r(dim);
  for (int i = 0; i < dim; ++i) r.m[i][i] = 1;
  return r;
}
}  // namespace detail

inline constexpr cMatD cMatDZero2{2};
inline constexpr cMatD cMatDZero3{3};
inline constexpr cMatD cMatDZero4{4};
inline constexpr cMatD cMatDIdentity2 = detail::IdentityD(2);
inline constexpr cMatD cMatDIdentity3 = detail::IdentityD(3);
inline constexpr cMatD cMatDIdentity4 = detail::IdentityD(4);

}  // namespace comms
