// cVecD: a double-precision vector of 1 to 3 components that carries its dimension, so that one code path
// serves 2D and 3D point sets. Components beyond the dimension are 0. A default vector has dimension 3 and
// is zero (so is every element a list of them allocates).
//
// Arithmetic rule: a result computes x for dimension 1, x and y for dimension 2, and x, y, z for any other
// dimension (which it then carries as 3); the rest is 0.
#pragma once
#include <cstdint>

namespace comms {

class cStr;
struct cMatD;

struct cVecD {
  int32_t dimension = 3;
  double x = 0, y = 0, z = 0;

  constexpr cVecD() = default;
  constexpr cVecD(int32_t dim, double x_, double y_, double z_) : dimension(dim), x(x_), y(y_), z(z_) {}

  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  // Becomes the zero vector of `dim`; a dimension outside 1..3 keeps the current one.
  void SetZero(int32_t dim);

  cVecD operator+(const cVecD& b) const;
  cVecD operator-(const cVecD& b) const;
  // Each computed component times 1 / s; the own dimension.
  cVecD operator/(double s) const;
  // All three components; dimension := the larger of the two.
  cVecD& operator+=(const cVecD& b);
  cVecD& operator-=(const cVecD& b);
  // False when the dimensions differ; else whether the first `dimension` components differ by at most
  // the tolerance (true for a dimension outside 1..3).
  bool Equals(const cVecD& b, double tolerance) const;

  // sqrt(x² + y² + z²) over all three components.
  double Length() const;
  // Unit length; a vector no longer than 1e-6 becomes the zero vector of its dimension.
  void Normalize();
  cVecD Negated() const;
  // Dimension 3: this x b.
  cVecD Cross(const cVecD& b) const;
  // s times the three components of v, with v's dimension.
  static cVecD Scaled(double s, const cVecD& v);
  double Dot(const cVecD& b) const { return x * b.x + y * b.y + z * b.z; }
  // min := componentwise minimum with this vector, max := maximum, over all three components.
  void ExpandBounds(cVecD& min, cVecD& max) const;
  // this := M.Transform(this).
  void Transform(const cMatD& m);
  // Appends "[x, y]" (the components of the dimension, "%f" each) to `out`.
  void ToText(cStr& out) const;
};

// sqrt of the summed squared differences of all three components.
double cVecDDistance(const cVecD& a, const cVecD& b);

inline constexpr cVecD cVecDZero1{1, 0, 0, 0};
inline constexpr cVecD cVecDZero2{2, 0, 0, 0};
inline constexpr cVecD cVecDZero3{3, 0, 0, 0};
inline constexpr cVecD cVecDAxisX2{2, 1, 0, 0};
inline constexpr cVecD cVecDAxisY2{2, 0, 1, 0};
inline constexpr cVecD cVecDAxisX{3, 1, 0, 0};
inline constexpr cVecD cVecDAxisY{3, 0, 1, 0};
inline constexpr cVecD cVecDAxisZ{3, 0, 0, 1};
inline constexpr cVecD cVecDOne{3, 1, 1, 1};
inline constexpr cVecD cVecDLowest{3, -1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
inline constexpr cVecD cVecDHighest{3, 1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};

}  // namespace comms
