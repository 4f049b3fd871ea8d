/*
 * Does arithmetic, comparison and printing on vectors whose dimension is a run-time value. The
 * binary + and - go through Combine, which builds a fresh result of a normalised dimension, while
 * the compound operators work in place on all three components. Lengths, distances and bounds also
 * ignore the dimension, so they rely on unused components being 0.
 */
#include "comms/cVecD.h"

#include <cmath>
#include <cstdio>

#include "comms/cMatD.h"
#include "comms/cStr.h"

namespace comms {

namespace {

// How many components a result of dimension `dim` computes; the dimension it then carries is `dim` for
// 1 and 2, else 3.
int Computed(int32_t dim) { return dim == 1 ? 1 : (dim == 2 ? 2 : 3); }

// The larger dimension wins and the shorter operand supplies its stored zeros: 2D (1, 2) plus 3D
// (1, 1, 5) gives 3D (2, 3, 5).
template <class Op>
cVecD Combine(const cVecD& a, const cVecD& b, Op op) {
  const int n = Computed(a.dimension > b.dimension ? a.dimension : b.dimension);
  cVecD r(n, 0, 0, 0);
  for (int i = 0; i < n; ++i) r[i] = op(a[i], b[i]);
  return r;
}

}  // namespace

void cVecD::SetZero(int32_t dim) {
  if (dim >= 1 && dim <= 3) dimension = dim;
  x = y = z = 0;
}

cVecD cVecD::operator+(const cVecD& b) const {
  return Combine(*this, b, [](double p, double q) { return p + q; });
}

cVecD cVecD::operator-(const cVecD& b) const {
  return Combine(*this, b, [](double p, double q) { return p - q; });
}

cVecD cVecD::operator/(double s) const {
  const int n = Computed(dimension);
  // One division, then products; the last bit can differ from dividing each component.
  const double k = 1 / s;
  cVecD r(n, 0, 0, 0);
  for (int i = 0; i < n; ++i) r[i] = (*this)[i] * k;
  return r;
}

cVecD& cVecD::operator+=(const cVecD& b) {
  x += b.x;
  y += b.y;
  z += b.z;
  // The dimension is taken as stored, whereas operator+ turns one outside 1..3 into 3.
  if (b.dimension > dimension) dimension = b.dimension;
  return *this;
}

cVecD& cVecD::operator-=(const cVecD& b) {
  x -= b.x;
  y -= b.y;
  z -= b.z;
  if (b.dimension > dimension) dimension = b.dimension;
  return *this;
}

bool cVecD::Equals(const cVecD& b, double tolerance) const {
  if (dimension != b.dimension) return false;
  if (dimension < 1 || dimension > 3) return true;
  // The negated <= in the loop makes a NaN difference count as unequal.
  for (int i = 0; i < dimension; ++i)
    if (!(std::fabs((*this)[i] - b[i]) <= tolerance)) return false;
  return true;
}

double cVecD::Length() const { return std::sqrt(x * x + y * y + z * z); }

void cVecD::Normalize() {
  const double len = Length();
  // Catches tiny lengths before the reciprocal, which would be infinite for 0.
  if (len <= 1e-6) {
    SetZero(dimension);
    return;
  }
  const double k = 1 / len;
  x *= k;
  y *= k;
  z *= k;
}

cVecD cVecD::Negated() const {
  // Literal zeros keep the unused components at +0, where negating them would give -0.
  if (dimension == 1) return {1, -x, 0, 0};
  if (dimension == 2) return {2, -x, -y, 0};
  return {3, -x, -y, -z};
}

// For two 2D inputs only z can be nonzero: (1, 0) x (0, 1) gives (0, 0, 1).
cVecD cVecD::Cross(const cVecD& b) const { return {3, y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }

cVecD cVecD::Scaled(double s, const cVecD& v) { return {v.dimension, s * v.x, s * v.y, s * v.z}; }

void cVecD::ExpandBounds(cVecD& min, cVecD& max) const {
  // The two tests are independent because the first point put into a box starting at cVecDHighest
  // and cVecDLowest must set both corners.
  for (int i = 0; i < 3; ++i) {
    if ((*this)[i] < min[i]) min[i] = (*this)[i];
    if ((*this)[i] > max[i]) max[i] = (*this)[i];
  }
}

void cVecD::Transform(const cMatD& m) { *this = m.Transform(*this); }

void cVecD::ToText(cStr& out) const {
  out += ("[");
  // Clamped to the components that exist; dimension 0 prints "[]".
  const int n = dimension < 0 ? 0 : (dimension > 3 ? 3 : dimension);
  for (int i = 0; i < n; ++i) {
    // "%f" of the largest double is 316 characters.
    char number[400];
    std::snprintf(number, sizeof number, "%f", (*this)[i]);
    if (i > 0) out += (", ");
    out += (number);
  }
  out += ("]");
}

double cVecDDistance(const cVecD& a, const cVecD& b) {
  // Mixed dimensions work through the zeros: 2D (3, 4) to 3D (0, 0, 12) is sqrt(9 + 16 + 144) =
  // 13.
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace comms
