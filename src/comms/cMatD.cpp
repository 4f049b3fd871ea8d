/*
 * Arithmetic, building and eigen-analysis of small square double matrices held in one fixed 4x4
 * array. The helpers compute minors and determinants without checking the size, so Determinant and
 * Invert validate the dimension before calling them. The builders return new matrices by value.
 * Transform serves both as point mapping and as the plain matrix-vector product that Eigen and
 * PowerIteration need; which one happens depends on how the vector's dimension compares with the
 * matrix's.
 */
#include "comms/cMatD.h"

#include <cmath>
#include <cstdio>

#include "comms/cList.h"
#include "comms/cPolyRoots.h"
#include "comms/cStr.h"

namespace comms {

namespace {

constexpr double kZero = 1e-6;

bool ValidDim(int32_t d) { return d >= 2 && d <= 4; }

double Det2(double a, double b, double c, double d) { return a * d - b * c; }

// Expands along the first row. Taking a pointer to rows of four lets the same code read the
// top-left block of a full matrix or of a minor.
double Det3(const double (*a)[4]) {
  return a[0][0] * Det2(a[1][1], a[1][2], a[2][1], a[2][2]) - a[0][1] * Det2(a[1][0], a[1][2], a[2][0], a[2][2]) +
         a[0][2] * Det2(a[1][0], a[1][1], a[2][0], a[2][1]);
}

// The minor of an n x n matrix without row r and column c, as a top-left block.
void Minor(const cMatD& src, int n, int r, int c, double out[4][4]) {
  for (int i = 0, oi = 0; i < n; ++i) {
    if (i == r) continue;
    for (int j = 0, oj = 0; j < n; ++j) {
      if (j == c) continue;
      out[oi][oj++] = src.m[i][j];
    }
    ++oi;
  }
}

// A size other than 2 or 3 runs the 4x4 expansion, so callers must validate n first.
double DetN(const cMatD& a, int n) {
  if (n == 2) return Det2(a.m[0][0], a.m[0][1], a.m[1][0], a.m[1][1]);
  if (n == 3) return Det3(a.m);
  double det = 0;
  for (int c = 0; c < 4; ++c) {
    double minor[4][4] = {};
    Minor(a, 4, 0, c, minor);
    const double term = a.m[0][c] * Det3(minor);
    det += (c & 1) ? -term : term;
  }
  return det;
}

}  // namespace

cMatD cMatD::operator*(double s) const {
  cMatD r(dimension);
  const int n = dimension > 4 ? 4 : dimension;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) r.m[i][j] = m[i][j] * s;
  return r;
}

cMatD cMatD::operator*(const cMatD& b) const {
  cMatD a2 = *this, b2 = b;
  const int32_t d = dimension > b.dimension ? dimension : b.dimension;
  a2.SetDimension(d);
  b2.SetDimension(d);
  cMatD r(d);
  const int n = d < 0 ? 0 : (d > 4 ? 4 : d);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      for (int k = 0; k < n; ++k) sum += a2.m[i][k] * b2.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

int32_t cMatD::SetDimension(int32_t n) {
  if (!ValidDim(n) || n == dimension) return dimension;
  // Clearing keeps entries beyond the dimension at 0, and growing depends on that: going from 2 to
  // 4 sets just m[2][2] and m[3][3] and expects the other new entries to be 0 already.
  if (n < dimension) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (i >= n || j >= n) m[i][j] = 0;
  } else {
    for (int i = dimension < 0 ? 0 : dimension; i < n; ++i) m[i][i] = 1;
  }
  dimension = n;
  return n;
}

cMatD cMatD::FromColumns(const cVecD& a, const cVecD& b, const cVecD& c) {
  cMatD r(3);
  const cVecD* cols[3] = {&a, &b, &c};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) r.m[i][j] = (*cols[j])[i];
  return r;
}

double cMatD::Determinant() const { return ValidDim(dimension) ? DetN(*this, dimension) : 0; }

bool cMatD::Invert() {
  if (!ValidDim(dimension)) return false;
  const int n = dimension;
  const double det = DetN(*this, n);
  // The negated comparison refuses a NaN determinant too. The limit is absolute, not relative to
  // the entries: a 3x3 diagonal of 0.005 has determinant 1.25e-7 and is refused.
  if (!(std::fabs(det) > kZero)) return false;
  cMatD r(n);
  // Written out because 2x2 minors would be 1x1, which DetN does not handle. The diagonal 2, 4
  // becomes 4, 2 here and 0.5, 0.25 after scaling by 1/8.
  if (n == 2) {
    r.m[0][0] = m[1][1];
    r.m[0][1] = -m[0][1];
    r.m[1][0] = -m[1][0];
    r.m[1][1] = m[0][0];
  } else {
    // Adjugate: entry (i, j) is the cofactor (j, i).
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        cMatD minor(n - 1);
        // Removing row j and column i, not i and j, does the transposition the adjugate needs.
        Minor(*this, n, j, i, minor.m);
        const double c = DetN(minor, n - 1);
        r.m[i][j] = ((i + j) & 1) ? -c : c;
      }
  }
  const double k = 1 / det;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) r.m[i][j] *= k;
  *this = r;
  return true;
}

void cMatD::Transpose() {
  const int n = dimension < 0 ? 0 : (dimension > 4 ? 4 : dimension);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const double t = m[i][j];
      m[i][j] = m[j][i];
      m[j][i] = t;
    }
}

cMatD cMatD::Transposed() const {
  cMatD r = *this;
  r.Transpose();
  return r;
}

void cMatD::SetIdentity(int32_t dim) {
  if (!ValidDim(dim)) dim = dimension;
  if (dim == 2)
    *this = cMatDIdentity2;
  else if (dim == 3)
    *this = cMatDIdentity3;
  else if (dim == 4)
    *this = cMatDIdentity4;
}

cMatD cMatD::Identity4() { return cMatDIdentity4; }

cVecD cMatD::Transform(const cVecD& v) const {
  const int n = dimension;
  const int mdim = v.dimension;
  // k is the result's dimension. A 3-vector with a 4x4 matrix is a point with an implied 1 and
  // gives 3 components; a vector at least as large as the matrix gets the plain product. A result
  // dimension outside 1..3 returns zeros.
  const int k = mdim < n ? n - 1 : mdim;
  cVecD out(k, 0, 0, 0);
  if (k < 1 || k > 3 || n < 1 || n > 4) return out;
  const int terms = mdim < 0 ? 0 : (mdim > 3 ? 3 : mdim);
  for (int q = 0; q < k; ++q) {
    double sum = 0;
    for (int j = 0; j < terms; ++j) sum += m[q][j] * v[j];
    out[q] = sum;
  }
  if (k < n) {  // homogeneous use: translation column and projective divide
    for (int q = 0; q < k; ++q) out[q] += m[q][n - 1];
    // The sum starts at 1 in place of the corner entry, which is not read. With
    // SimplePerspective(2) a point at z = 1 gets w = 0.5, so its coordinates double.
    double w = 1;
    for (int j = 0; j < terms; ++j) w += m[n - 1][j] * v[j];
    if (std::fabs(w - 1) > kZero) {
      out.x /= w;
      out.y /= w;
      out.z /= w;
    }
  }
  return out;
}

void cMatD::ToText(cStr& out) const {
  const int n = dimension < 0 ? 0 : (dimension > 4 ? 4 : dimension);
  out += ("[");
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += (", ");
    out += ("[");
    for (int j = 0; j < n; ++j) {
      char number[400];  // "%f" of the largest double is 316 characters
      std::snprintf(number, sizeof number, "%f", m[i][j]);
      if (j > 0) out += (", ");
      out += (number);
    }
    out += ("]");
  }
  out += ("]");
}

cMatD cMatD::Translation(const cVecD& v) {
  cMatD r;
  r.SetIdentity(v.dimension + 1);
  const int d = v.dimension < 0 ? 0 : (v.dimension > 3 ? 3 : v.dimension);
  for (int i = 0; i < d; ++i) r.m[i][d] = v[i];
  return r;
}

cMatD cMatD::Rotation(const cVecD& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // An axis within tolerance of a coordinate axis is replaced by the exact constant, which keeps
  // rounding leftovers out of the matrix. The entries follow Rodrigues' formula, which needs a
  // unit axis.
  cVecD u = axis;
  if (axis.Equals(cVecDAxisX, kZero))
    u = cVecDAxisX;
  else if (axis.Equals(cVecDAxisY, kZero))
    u = cVecDAxisY;
  else if (axis.Equals(cVecDAxisZ, kZero))
    u = cVecDAxisZ;
  else
    u.Normalize();
  const double x = u.x, y = u.y, z = u.z, t = 1 - c;
  cMatD r(3);
  r.m[0][0] = x * x * t + c;
  r.m[0][1] = x * y * t - z * s;
  r.m[0][2] = x * z * t + y * s;
  r.m[1][0] = x * y * t + z * s;
  r.m[1][1] = y * y * t + c;
  r.m[1][2] = y * z * t - x * s;
  r.m[2][0] = x * z * t - y * s;
  r.m[2][1] = y * z * t + x * s;
  r.m[2][2] = z * z * t + c;
  return r;
}

cMatD cMatD::Euler(double a, double b, double c) {
  // With column vectors the rightmost factor acts first: X by b, then Z by c, then Y by a.
  return Rotation(cVecDAxisY, a) * Rotation(cVecDAxisZ, c) * Rotation(cVecDAxisX, b);
}

cMatD cMatD::Rotation2(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  cMatD r(2);
  r.m[0][0] = c;
  r.m[0][1] = -s;
  r.m[1][0] = s;
  r.m[1][1] = c;
  return r;
}

cMatD cMatD::Scaling(const cVecD& v) {
  cMatD r;
  r.SetIdentity(v.dimension);
  const int d = v.dimension < 0 ? 0 : (v.dimension > 3 ? 3 : v.dimension);
  for (int i = 0; i < d; ++i) r.m[i][i] = v[i];
  return r;
}

cMatD cMatD::Reflection(const cVecD& v) {
  cMatD r;
  r.SetIdentity(v.dimension);
  const int d = v.dimension < 0 ? 0 : (v.dimension > 3 ? 3 : v.dimension);
  for (int i = 0; i < d; ++i)
    if (v[i] == 1.0) r.m[i][i] = -1;
  return r;
}

cMatD cMatD::ViewFromSinCos(double sa, double ca, double sb, double cb, const cVecD& eye) {
  cMatD r = cMatDIdentity4;
  // The leading 3 is the dimension. The rows are the view axes in world coordinates, and
  // subtracting each row's dot product with the eye sends the eye to the origin.
  const cVecD rows[3] = {{3, ca, -sa, 0}, {3, sa * cb, ca * cb, -sb}, {3, sa * sb, ca * sb, cb}};
  for (int i = 0; i < 3; ++i) {
    r.m[i][0] = rows[i].x;
    r.m[i][1] = rows[i].y;
    r.m[i][2] = rows[i].z;
    r.m[i][3] = -rows[i].Dot(eye);
  }
  return r;
}

cMatD cMatD::ViewFromAngles(double alpha, double beta, const cVecD& eye) {
  return ViewFromSinCos(std::sin(alpha), std::cos(alpha), std::sin(beta), std::cos(beta), eye);
}

cMatD cMatD::ViewFromDirection(const cVecD& d, const cVecD& eye) {
  if (std::fabs(d.x) > kZero || std::fabs(d.y) > kZero) {
    // These sines and cosines make the third row -d / |d|, so the view looks along d down its own
    // negative Z. The branch condition keeps h above zero.
    const double l = d.Length();
    const double h = std::sqrt(d.x * d.x + d.y * d.y);
    return ViewFromSinCos(-d.x / h, -d.y / h, h / l, -d.z / l, eye);
  }
  // Straight up or down the Z axis the heading is free: take heading 0, which is the limit of the general
  // form along -Y, with the tilt of the direction.
  return ViewFromSinCos(0, 1, 0, d.z >= 0 ? -1 : 1, eye);
}

cMatD cMatD::LookAt(const cVecD& eye, const cVecD& target, const cVecD& up, int handedness) {
  cVecD z;
  if (handedness == 0)
    z = target - eye;
  else if (handedness == 1)
    z = eye - target;
  z.Normalize();
  cVecD x = up.Cross(z);
  x.Normalize();
  const cVecD y = z.Cross(x);
  cMatD r = FromColumns(x, y, z);
  r.SetDimension(4);
  // Axes in columns and translation in the last row suit row vectors; Transform reads translation
  // from the last column, so it needs the transpose of this result.
  r.m[3][0] = -x.Dot(eye);
  r.m[3][1] = -y.Dot(eye);
  r.m[3][2] = -z.Dot(eye);
  r.m[3][3] = 1;
  return r;
}

cMatD cMatD::SimplePerspective(double d) {
  cMatD r = cMatDIdentity4;
  // Gives w = 1 - z / d in Transform, so points on the plane z = 0 stay where they are.
  r.m[3][2] = -1 / d;
  return r;
}

cMatD cMatD::Perspective(double fov, double k, double zNear, double zFar) {
  const double f = 1 / std::tan(fov / 2);
  cMatD r = cMatDZero4;
  r.m[0][0] = f;
  r.m[1][1] = f * k;
  r.m[2][2] = -(zFar + zNear) / (zFar - zNear);
  r.m[2][3] = -2 * zNear * zFar / (zFar - zNear);
  r.m[3][2] = -1;
  r.m[3][3] = 1;
  return r;
}

cMatD cMatD::InfinitePerspective(double fov, double k, double zNear) {
  constexpr double q = 0.99999988079071044921875;  // the single-precision 1 - 2^-23
  const double f = 1 / std::tan(fov / 2);
  cMatD r = cMatDZero4;
  r.m[0][0] = f;
  r.m[1][1] = f * k;
  r.m[2][2] = q - 1;
  r.m[2][3] = (q - 2) * zNear;
  r.m[3][2] = -1;
  r.m[3][3] = 0;
  return r;
}

// Each eigenvector is the last column of the matrix polynomial that vanishes on the other eigenvalues,
// reached through e (the last unit axis) and powers of M applied to it; it is the zero vector when that
// column vanishes.
bool cMatD::Eigen(cList<double>& values, cList<cVecD>& vectors) const {
  values.Clear();
  vectors.Clear();
  if (dimension == 2) {
    // b is minus the trace and c the determinant. For [[2, 1], [1, 2]] they are -4 and 3, with
    // roots 1 and 3; w is (1, 2), and root 3 gives -1·(0, 1) + (1, 2) = (1, 1) before normalising.
    const double b = -(m[0][0] + m[1][1]);
    const double c = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    cList<double> roots(32);
    if (cSolveQuadraticD(roots, 1, b, c) != cRootsTwo) return false;
    values = roots;
    const cVecD e(2, 0, 1, 0);
    const cVecD w = Transform(e);
    for (int i = 0; i < roots.count; ++i) {
      cVecD v = cVecD::Scaled(roots[i] + b, e) + w;
      v.Normalize();
      vectors.Add(v);
    }
    return true;
  }
  if (dimension == 3) {
    const double a = -(m[0][0] + m[1][1] + m[2][2]);
    const double b = m[1][1] * m[2][2] + m[0][0] * m[2][2] + m[0][0] * m[1][1] - m[1][2] * m[2][1] - m[0][1] * m[1][0] -
                     m[0][2] * m[2][0];
    const double c = -Determinant();
    cList<double> roots(32);
    if (cSolveCubicD(roots, a, b, c) != cRootsThree) return false;
    values = roots;
    const cVecD e(3, 0, 0, 1);
    const cVecD w1 = Transform(e);
    const cVecD w2 = Transform(w1);
    for (int i = 0; i < roots.count; ++i) {
      const double lambda = roots[i];
      // Dividing the cubic by (x - lambda) leaves x² + px + q, which is applied to e with M for x.
      // For the diagonal 1, 2, 3, root 3 gives p = -3, q = 2 and v = (0, 0, 2), while root 1 gives
      // 6 - 15 + 9 = 0, the zero vector.
      const double p = lambda + a;
      const double q = lambda * p + b;
      cVecD v = cVecD::Scaled(q, e) + cVecD::Scaled(p, w1) + w2;
      v.Normalize();
      vectors.Add(v);
    }
    return true;
  }
  return false;
}

bool cMatD::PowerIteration(double& value, cVecD& vector) const {
  cVecD v;
  if (dimension == 2)
    v = cVecD(2, -1, -1, 0);
  else if (dimension == 3)
    v = cVecD(3, 1, 1, 1);
  else {
    value = 0;
    vector = cVecDZero3;
    return false;
  }
  const int n = dimension;
  double prev = 0, s = 0;
  for (int step = 0; step < 50; ++step) {
    v = Transform(v);
    // s is the largest signed component, not the largest magnitude. Dividing by it turns that
    // component into 1, so the next s estimates the eigenvalue: the diagonal 2, 1 yields -1, 4, 2,
    // 2 and a final value of 0.5.
    s = v[0];
    for (int i = 1; i < n; ++i)
      if (v[i] > s) s = v[i];
    if (s == 0) {  // the largest component is 0: nothing to scale by (a zero or nilpotent matrix)
      value = 0;
      vector = cVecD(n, 0, 0, 0);
      return false;
    }
    v = v / s;
    // With prev at 0 the first step has a relative change of 1 and cannot stop the loop. Using up
    // all 50 steps still returns true with the latest estimate.
    if (std::fabs((prev - s) / s) <= 1e-4) break;
    prev = s;
  }
  v.Normalize();
  vector = v;
  value = 1 / s;
  return true;
}

}  // namespace comms
