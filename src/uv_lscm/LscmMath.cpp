// Vector, matrix, quaternion and colour functions of the unwrapper (row vectors, row-major matrices).
#include "uv_lscm/LscmMath.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
// Provides small linear algebra, geometry and colour functions on plain arrays owned by the
// caller. A point is a row multiplied from the left, so in a product A x B the effect of A comes
// first and translation sits in row 3. Quaternions store w first and pass through a 3x3 matrix on
// the way to and from Euler angles. Many functions build their result in a local before writing
// it, which lets the output be one of the inputs. Apart from the thread-local buffer in V3ToQuat,
// no state is kept between calls.
constexpr float kPi = 3.1415927f;
inline float& At3(float* m, int r, int c) { return m[r * 3 + c]; }
inline float At3(const float* m, int r, int c) { return m[r * 3 + c]; }
inline float& At4(float* m, int r, int c) { return m[r * 4 + c]; }
inline float At4(const float* m, int r, int c) { return m[r * 4 + c]; }
}  // namespace

// --- used by the solve ---------------------------------------------------------------------------------

float V3Normalise(float v[3]) {
  float d = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // The limit applies to the squared length, so vectors shorter than about 3e-18 become zero and
  // return 0, which callers test to spot a missing direction. (3, 0, 4) has d = 25, becomes (0.6,
  // 0, 0.8) and returns 5.
  if (d > 1.0e-35f) {
    d = std::sqrt(d);
    v[0] /= d;
    v[1] /= d;
    v[2] /= d;
    return d;
  }
  v[0] = v[1] = v[2] = 0.0f;
  return 0.0f;
}

void V3Cross(float out[3], const float a[3], const float b[3]) {
  const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float V3Dot(const float a[3], const float b[3]) {
  return float(double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]);
}

void V3Copy(float out[3], const float a[3]) {
  out[0] = a[0];
  out[1] = a[1];
  out[2] = a[2];
}

float V3Distance(const float a[3], const float b[3]) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return std::sqrt(x * x + y * y + z * z);
}

void V3Add(float out[3], const float a[3], const float b[3]) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  out[2] = a[2] + b[2];
}

void V3Sub(float out[3], const float a[3], const float b[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

void V3Scale(float v[3], float s) {
  v[0] *= s;
  v[1] *= s;
  v[2] *= s;
}

float V2Distance(const float a[2], const float b[2]) {
  const float x = a[0] - b[0], y = a[1] - b[1];
  return std::sqrt(x * x + y * y);
}

void V2Scale(float v[2], float s) {
  v[0] *= s;
  v[1] *= s;
}

void V2Add(float out[2], const float a[2], const float b[2]) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
}

// --- scalars and vectors -------------------------------------------------------------------------------

float AcosClamped(float x) {
  // Rounding can push the cosine between two unit vectors just past 1 or -1, where acos would give
  // NaN.
  if (x <= -1.0f) return kPi;
  if (x >= 1.0f) return 0.0f;
  return std::acos(x);
}

float SqrtPositive(float x) { return x > 0.0f ? std::sqrt(x) : 0.0f; }

// Gives the part of a that lies along b, as the multiple k of b. A zero b gives a zero vector, so
// subtracting the result then changes nothing.
void V3Project(float out[3], const float a[3], const float b[3]) {
  const float bb = V3Dot(b, b);
  const float k = bb != 0.0f ? V3Dot(a, b) / bb : 0.0f;
  out[0] = k * b[0];
  out[1] = k * b[1];
  out[2] = k * b[2];
}

int32_t V3DistanceInt(const float a[3], const float b[3]) { return int32_t(std::floor(V3Distance(a, b))); }

void V3Mid(float out[3], const float a[3], const float b[3]) {
  out[0] = (a[0] + b[0]) * 0.5f;
  out[1] = (a[1] + b[1]) * 0.5f;
  out[2] = (a[2] + b[2]) * 0.5f;
}

void V3Centroid3(float out[3], const float a[3], const float b[3], const float c[3]) {
  for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i] + c[i]) * 0.33333f;
}

void V3Centroid4(float out[3], const float a[3], const float b[3], const float c[3], const float d[3]) {
  for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i] + c[i] + d[i]) * 0.25f;
}

int32_t V3NearEqual(const float a[3], const float b[3], float eps) {
  return std::fabs(a[0] - b[0]) < eps && std::fabs(a[1] - b[1]) < eps && std::fabs(a[2] - b[2]) < eps;
}

int32_t V3NearEqualAlt(const float a[3], const float b[3], float eps) { return V3NearEqual(a, b, eps); }

void V3MinMax(float mn[3], float mx[3], const float p[3]) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < mn[i]) mn[i] = p[i];
    if (p[i] > mx[i]) mx[i] = p[i];
  }
}

// pow gives NaN for a negative base with a fractional exponent, so the root is taken of the
// magnitude and the sign put back: -8 gives about -2.
float CubeRootSigned(float x) {
  if (x == 0.0f) return 0.0f;
  return x > 0.0f ? std::pow(x, 1.0f / 3.0f) : -std::pow(-x, 1.0f / 3.0f);
}

double CubeRootSignedDouble(double x) {
  if (x == 0.0) return 0.0;
  return x > 0.0 ? std::pow(x, 1.0 / 3.0) : -std::pow(-x, 1.0 / 3.0);
}

// --- 3x3 and 4x4 matrices ------------------------------------------------------------------------------

void M3Transpose(float m[9]) {
  for (int r = 0; r < 3; ++r)
    for (int c = r + 1; c < 3; ++c) std::swap(At3(m, r, c), At3(m, c, r));
}

void M4Transpose(float m[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(At4(m, r, c), At4(m, c, r));
}

// Gauss-Jordan elimination: each row operation that turns the copy a into the identity is also
// done on out, which starts as the identity and ends as the inverse. On a 0 return out holds
// half-finished rows and must not be used.
int32_t M4InvertGauss(float out[16], const float m[16]) {
  float a[16];
  std::memcpy(a, m, sizeof a);
  M4Identity(out);
  for (int col = 0; col < 4; ++col) {
    // The largest entry left in the column becomes the pivot, which avoids dividing by a tiny
    // value and amplifying rounding. If even that is exactly 0, the matrix is singular.
    int pivot = col;
    float best = std::fabs(At4(a, col, col));
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(At4(a, r, col)) > best) { best = std::fabs(At4(a, r, col)); pivot = r; }
    if (At4(a, pivot, col) == 0.0f) return 0;
    if (pivot != col)
      for (int c = 0; c < 4; ++c) {
        std::swap(At4(a, col, c), At4(a, pivot, c));
        std::swap(At4(out, col, c), At4(out, pivot, c));
      }
    const float inv = 1.0f / At4(a, col, col);
    for (int c = 0; c < 4; ++c) { At4(a, col, c) *= inv; At4(out, col, c) *= inv; }
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const float f = At4(a, r, col);
      if (f == 0.0f) continue;
      for (int c = 0; c < 4; ++c) { At4(a, r, c) -= f * At4(a, col, c); At4(out, r, c) -= f * At4(out, col, c); }
    }
  }
  return 1;
}

float Det2(float a, float b, float c, float d) { return a * d - b * c; }

float Det3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3) {
  return a1 * Det2(b2, b3, c2, c3) - b1 * Det2(a2, a3, c2, c3) + c1 * Det2(a2, a3, b2, b3);
}

namespace {
// Minor of a 4x4 matrix without row r and column c.
float Minor4(const float m[16], int r, int c) {
  float v[9];
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == r) continue;
    for (int j = 0; j < 4; ++j)
      if (j != c) v[k++] = At4(m, i, j);
  }
  return Det3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}
}  // namespace

float M4Determinant(const float m[16]) {
  float d = 0;
  for (int c = 0; c < 4; ++c) d += ((c & 1) ? -1.0f : 1.0f) * At4(m, 0, c) * Minor4(m, 0, c);
  return d;
}

// The signed minor of cell (r, c) goes to (c, r); this transposing is what makes the result,
// divided by the determinant, the inverse.
void M4Adjoint(float out[16], const float m[16]) {
  float a[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) At4(a, c, r) = (((r + c) & 1) ? -1.0f : 1.0f) * Minor4(m, r, c);
  std::memcpy(out, a, sizeof a);
}

// The determinant is taken before M4Adjoint writes, so out may be m. The limit is absolute: a
// scale of 0.001 on three axes has determinant 1e-9 and is refused, with 0 returned and the
// undivided adjoint left in out. M4InvertGauss refuses only an exactly zero pivot.
int32_t M4InvertAdjoint(float out[16], const float m[16]) {
  const float det = M4Determinant(m);
  M4Adjoint(out, m);
  if (std::fabs(det) < 1.0e-8f) return 0;
  for (int i = 0; i < 16; ++i) out[i] /= det;
  return 1;
}

void M3Adjoint(float out[9], const float m[9]) {
  float a[9];
  At3(a, 0, 0) = At3(m, 1, 1) * At3(m, 2, 2) - At3(m, 1, 2) * At3(m, 2, 1);
  At3(a, 0, 1) = -At3(m, 0, 1) * At3(m, 2, 2) + At3(m, 0, 2) * At3(m, 2, 1);
  At3(a, 0, 2) = At3(m, 0, 1) * At3(m, 1, 2) - At3(m, 0, 2) * At3(m, 1, 1);
  At3(a, 1, 0) = -At3(m, 1, 0) * At3(m, 2, 2) + At3(m, 1, 2) * At3(m, 2, 0);
  At3(a, 1, 1) = At3(m, 0, 0) * At3(m, 2, 2) - At3(m, 0, 2) * At3(m, 2, 0);
  At3(a, 1, 2) = -At3(m, 0, 0) * At3(m, 1, 2) + At3(m, 0, 2) * At3(m, 1, 0);
  At3(a, 2, 0) = At3(m, 1, 0) * At3(m, 2, 1) - At3(m, 1, 1) * At3(m, 2, 0);
  At3(a, 2, 1) = -At3(m, 0, 0) * At3(m, 2, 1) + At3(m, 0, 1) * At3(m, 2, 0);
  At3(a, 2, 2) = At3(m, 0, 0) * At3(m, 1, 1) - At3(m, 0, 1) * At3(m, 1, 0);
  std::memcpy(out, a, sizeof a);
}

// A zero determinant returns 0 and leaves the plain adjoint in out, since det is then replaced by
// 1 to avoid the division. det must be read before M3Adjoint because out may be m.
int32_t M3Invert(float out[9], const float m[9]) {
  float det = Det3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  M3Adjoint(out, m);
  const int32_t ok = det != 0.0f;
  if (!ok) det = 1.0f;
  const float inv = 1.0f / det;
  for (int i = 0; i < 9; ++i) out[i] *= inv;
  return ok;
}

// out = a x b, so a acts on a row vector first. The sums go to r because out may be a or b, as in
// M4Rotate and the chain product.
void M4Multiply(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += At4(a, i, k) * At4(b, k, j);
      At4(r, i, j) = s;
    }
  std::memcpy(out, r, sizeof r);
}

namespace {
void Mul3(float out[9], const float a[9], const float b[9]) {  // out = a x b
  float r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      At3(r, i, j) = At3(a, i, 0) * At3(b, 0, j) + At3(a, i, 1) * At3(b, 1, j) + At3(a, i, 2) * At3(b, 2, j);
  std::memcpy(out, r, sizeof r);
}
}  // namespace

// The factors are swapped: out = b x a, the opposite of M4Multiply's order, so b acts first on a
// row vector. Use Mul3 for a x b.
void M3Multiply(float out[9], const float a[9], const float b[9]) { Mul3(out, b, a); }

// Forms m3 x the upper part of m4 and writes just the upper 3x3 of out; its fourth row and column
// keep what they held, so the caller must have set them.
void M4M3MultiplyUpper(float out[16], const float m3[9], const float m4[16]) {
  float u[9], r[9];
  M3FromM4(u, m4);
  Mul3(r, m3, u);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) At4(out, i, j) = At3(r, i, j);
}

void M3M4MultiplyUpper(float out[9], const float m3[9], const float m4[16]) {
  float u[9];
  M3FromM4(u, m4);
  Mul3(out, m3, u);
}

void M4M3MultiplyUpperRev(float out[16], const float m4[16], const float m3[9]) {
  float u[9], r[9];
  M3FromM4(u, m4);
  Mul3(r, u, m3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) At4(out, i, j) = At3(r, i, j);
}

void M4Copy(float out[16], const float m[16]) { std::memmove(out, m, 16 * sizeof(float)); }
void M3Copy(float out[9], const float m[9]) { std::memmove(out, m, 9 * sizeof(float)); }

void M4Swap(float a[16], float b[16]) {
  for (int i = 0; i < 16; ++i) std::swap(a[i], b[i]);
}

void M3FromM4(float out[9], const float m[16]) {
  float r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) At3(r, i, j) = At4(m, i, j);
  std::memcpy(out, r, sizeof r);
}

void M4FromM3(float out[16], const float m[9]) {
  float r[16] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) At4(r, i, j) = At3(m, i, j);
  At4(r, 3, 3) = 1.0f;
  std::memcpy(out, r, sizeof r);
}

// Multiplies from m1 rightwards and stops at the first null, so a null in the middle drops every
// matrix after it. A null m1 leaves out untouched. acc holds the running product, so out may be
// one of the factors.
void M3MultiplyChain(float out[9], const float* m1, const float* m2, const float* m3, const float* m4,
                     const float* m5, const float* m6, const float* m7, const float* m8) {
  const float* list[8] = {m1, m2, m3, m4, m5, m6, m7, m8};
  if (!m1) return;
  float acc[9];
  M3Copy(acc, m1);
  for (int i = 1; i < 8 && list[i]; ++i) Mul3(acc, acc, list[i]);
  M3Copy(out, acc);
}

void M4MultiplyChain(float out[16], const float* m1, const float* m2, const float* m3, const float* m4,
                     const float* m5, const float* m6, const float* m7, const float* m8) {
  const float* list[8] = {m1, m2, m3, m4, m5, m6, m7, m8};
  if (!m1) return;
  float acc[16];
  M4Copy(acc, m1);
  for (int i = 1; i < 8 && list[i]; ++i) M4Multiply(acc, acc, list[i]);
  M4Copy(out, acc);
}

void M4Zero(float m[16]) { std::memset(m, 0, 16 * sizeof(float)); }
void M3Zero(float m[9]) { std::memset(m, 0, 9 * sizeof(float)); }

void M4Identity(float m[16]) {
  M4Zero(m);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void M3Identity(float m[9]) {
  M3Zero(m);
  m[0] = m[4] = m[8] = 1.0f;
}

void M4TransformPoint(const float m[16], float v[3]) { M4TransformPointTo(v, m, v); }

// Row 3 of m adds the translation. The fourth column is ignored and nothing is divided by w, so a
// perspective matrix such as M4Frustum's needs M4TransformVec4, with the divide done by the
// caller.
void M4TransformPointTo(float out[3], const float m[16], const float v[3]) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = v[0] * At4(m, 0, j) + v[1] * At4(m, 1, j) + v[2] * At4(m, 2, j) + At4(m, 3, j);
  V3Copy(out, r);
}

void M4TransformIntPoint(const float m[16], int32_t v[3]) {
  float f[3] = {float(v[0]), float(v[1]), float(v[2])};
  M4TransformPoint(m, f);
  for (int i = 0; i < 3; ++i) v[i] = int32_t(f[i]);
}

void M4TransformVector(const float m[16], float v[3]) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = v[0] * At4(m, 0, j) + v[1] * At4(m, 1, j) + v[2] * At4(m, 2, j);
  V3Copy(v, r);
}

void M4TransformVec4(const float m[16], float v[4]) {
  float r[4];
  for (int j = 0; j < 4; ++j)
    r[j] = v[0] * At4(m, 0, j) + v[1] * At4(m, 1, j) + v[2] * At4(m, 2, j) + v[3] * At4(m, 3, j);
  std::memcpy(v, r, sizeof r);
}

void M3TransformVector(const float m[9], float v[3]) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = v[0] * At3(m, 0, j) + v[1] * At3(m, 1, j) + v[2] * At3(m, 2, j);
  V3Copy(v, r);
}

void M3TransformIntVector(const float m[9], int32_t v[3]) {
  float f[3] = {float(v[0]), float(v[1]), float(v[2])};
  M3TransformVector(m, f);
  for (int i = 0; i < 3; ++i) v[i] = int32_t(f[i]);
}

void M3TransformVectorDouble(const float m[9], double v[3]) {
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = v[0] * At3(m, 0, j) + v[1] * At3(m, 1, j) + v[2] * At3(m, 2, j);
  v[0] = r[0];
  v[1] = r[1];
  v[2] = r[2];
}

// Takes the dot product with each row, which is v times the transpose of m. For a pure rotation
// this undoes M3TransformVector.
void M3TransposeTransform(const float m[9], float v[3]) {
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = At3(m, i, 0) * v[0] + At3(m, i, 1) * v[1] + At3(m, i, 2) * v[2];
  V3Copy(v, r);
}

void M3ScaleAll(float m[9], float s) {
  for (int i = 0; i < 9; ++i) m[i] *= s;
}

void M4ScaleFirst12(float m[16], float s) {
  for (int i = 0; i < 12; ++i) m[i] *= s;
}

void M4ScaleUpper3(float m[16], float s) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) At4(m, i, j) *= s;
}

void M3SkewFromVector(float out[9], const float v[3]) {
  const float r[9] = {0, -v[2], v[1], v[2], 0, -v[0], -v[1], v[0], 0};
  std::memcpy(out, r, sizeof r);
}

void M3NormaliseRows(float m[9]) {
  for (int i = 0; i < 3; ++i) V3Normalise(m + 3 * i);
}

// The fourth element is divided by the length of the first three so that the row keeps its
// proportions; a zero length leaves it alone. Row 3 isn't touched.
void M4NormaliseRows(float m[16]) {
  for (int i = 0; i < 3; ++i) {
    const float len = V3Normalise(m + 4 * i);
    if (len != 0.0f) m[4 * i + 3] /= len;
  }
}

void PrintV3(const char* label, const float v[3]) {
  std::printf("%s\n", label);
  std::printf("%f %f %f\n", v[0], v[1], v[2]);
  std::printf("\n");
}

void PrintM3(const char* label, const float m[9]) {
  std::printf("%s\n", label);
  for (int c = 0; c < 3; ++c) std::printf("%f %f %f\n", At3(m, 0, c), At3(m, 1, c), At3(m, 2, c));
  std::printf("\n");
}

void PrintM4(const char* label, const float m[16]) {
  std::printf("%s\n", label);
  for (int c = 0; c < 4; ++c) std::printf("%f %f %f %f\n", At4(m, 0, c), At4(m, 1, c), At4(m, 2, c), At4(m, 3, c));
  std::printf("\n");
}

// --- views and projections -----------------------------------------------------------------------------

void M4Ortho(float m[16], float l, float r, float b, float t, float n, float f) {
  // An empty range would divide by zero, so m is then left as it was. Otherwise each range maps to
  // -1..1: l = 0, r = 10 gives scale 0.2 and offset -1, so x = 5 lands on 0.
  if (r - l == 0.0f || t - b == 0.0f || f - n == 0.0f) return;
  M4Identity(m);
  At4(m, 0, 0) = 2.0f / (r - l);
  At4(m, 1, 1) = 2.0f / (t - b);
  At4(m, 2, 2) = -2.0f / (f - n);
  At4(m, 3, 0) = -(r + l) / (r - l);
  At4(m, 3, 1) = -(t + b) / (t - b);
  At4(m, 3, 2) = -(f + n) / (f - n);
}

void M4Frustum(float m[16], float l, float r, float b, float t, float n, float f) {
  if (r - l == 0.0f || t - b == 0.0f || f - n == 0.0f) return;
  M4Zero(m);
  At4(m, 0, 0) = 2.0f * n / (r - l);
  At4(m, 1, 1) = 2.0f * n / (t - b);
  At4(m, 2, 0) = (r + l) / (r - l);
  At4(m, 2, 1) = (t + b) / (t - b);
  At4(m, 2, 2) = -(f + n) / (f - n);
  // This cell gives w = -z, and dividing by it makes the perspective. With n = 1 and f = 3 the z
  // terms are -2 and -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
  At4(m, 2, 3) = -1.0f;
  At4(m, 3, 2) = -2.0f * f * n / (f - n);
}

// Multiplies a translation in from the left, so it acts before what m already does: the offset is
// measured along m's own rows and only row 3 changes.
void M4Translate(float m[16], float x, float y, float z) {
  for (int j = 0; j < 4; ++j) At4(m, 3, j) += x * At4(m, 0, j) + y * At4(m, 1, j) + z * At4(m, 2, j);
}

void M4MultiplyInPlace(const float a[16], float b[16]) { M4Multiply(b, a, b); }

namespace {
// Rotation about axis index 0..2 as a row-vector matrix: (1, 0, 0) x Rz(θ) = (cos θ, sin θ, 0).
void AxisRotation3(float r[9], int axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  M3Identity(r);
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  At3(r, i, i) = c;
  At3(r, i, j) = s;
  At3(r, j, i) = -s;
  At3(r, j, j) = c;
}
int AxisIndex(char axis) {
  if (axis == 'x' || axis == 'X') return 0;
  if (axis == 'y' || axis == 'Y') return 1;
  if (axis == 'z' || axis == 'Z') return 2;
  return -1;
}
}  // namespace

// Multiplying from the left makes the new rotation act before everything already in m. An unknown
// axis letter leaves m unchanged.
void M4Rotate(float m[16], char axis, float angle) {
  const int a = AxisIndex(axis);
  if (a < 0) return;
  float r3[9], r4[16];
  AxisRotation3(r3, a, angle);
  M4FromM3(r4, r3);
  M4Multiply(m, r4, m);
}

// Each call puts its step in front of the earlier ones, so a point passes them in reverse: azimuth
// about z, incidence about x, twist about z, then the shift by -distance. Reordering the calls
// changes the view.
void M4PolarView(float m[16], float distance, float azimuth, float incidence, float twist) {
  M4Identity(m);
  M4Translate(m, 0.0f, 0.0f, -distance);
  M4Rotate(m, 'z', -twist);
  M4Rotate(m, 'x', -incidence);
  M4Rotate(m, 'z', -azimuth);
}

// z points from target to eye, so the target lands on the negative z axis. The axes fill the
// columns, and row 3 holds minus the eye measured along them, which sends the eye to the origin.
// Without twist, eye (0, 0, 5) and target (0, 0, 0) give x = (1, 0, 0), y = (0, 1, 0) and put the
// target at (0, 0, -5). Equal points give only the shift.
void M4LookAt(float m[16], const float eye[3], const float target[3], float twist) {
  float z[3], x[3], y[3];
  V3Sub(z, eye, target);
  if (V3Normalise(z) == 0.0f) {
    M4Identity(m);
    M4Translate(m, -eye[0], -eye[1], -eye[2]);
    return;
  }
  float up[3] = {0, 0, 1};
  // Looking almost straight along z would make the cross product with up nearly vanish, so y
  // serves as up instead.
  if (std::fabs(z[2]) > 0.999f) { up[1] = 1; up[2] = 0; }
  V3Cross(x, up, z);
  V3Normalise(x);
  V3Cross(y, z, x);
  M4Identity(m);
  for (int i = 0; i < 3; ++i) {
    At4(m, i, 0) = x[i];
    At4(m, i, 1) = y[i];
    At4(m, i, 2) = z[i];
  }
  At4(m, 3, 0) = -V3Dot(eye, x);
  At4(m, 3, 1) = -V3Dot(eye, y);
  At4(m, 3, 2) = -V3Dot(eye, z);
  float r3[9], r4[16];
  AxisRotation3(r3, 2, -twist);
  M4FromM3(r4, r3);
  M4Multiply(m, m, r4);
}

// --- quaternions ---------------------------------------------------------------------------------------

void QuatMultiply(float out[4], const float a[4], const float b[4]) {
  // With QuatToM3's matrices the product reads from the right: the rotation of b acts first, then
  // that of a. The locals let out be a or b.
  const float w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  const float x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  const float y = a[0] * b[2] + a[2] * b[0] + a[3] * b[1] - a[1] * b[3];
  const float z = a[0] * b[3] + a[3] * b[0] + a[1] * b[2] - a[2] * b[1];
  out[0] = w;
  out[1] = x;
  out[2] = y;
  out[3] = z;
}

// For a unit b, negating w gives minus its conjugate, the same rotation as its inverse, so the
// result is a times that inverse up to sign. b is changed during the call and then restored, so it
// must be writable.
void QuatMultiplyNegW(float out[4], const float a[4], float b[4]) {
  const float saved = b[0];
  b[0] = -b[0];
  float r[4];
  QuatMultiply(r, a, b);
  b[0] = saved;
  std::memcpy(out, r, sizeof r);
}

// q must have length 1, otherwise the result isn't a rotation. (0.7071, 0, 0, 0.7071), a quarter
// turn about z, makes q0 and q3 about 1, so the first row is (0, 1, 0): x turns onto y.
void QuatToM3(float m[9], const float q[4]) {
  const float s = 1.4142135f;  // each product then carries the factor 2 of the rotation formula
  const float q0 = s * q[0], q1 = s * q[1], q2 = s * q[2], q3 = s * q[3];
  const float qda = q0 * q1, qdb = q0 * q2, qdc = q0 * q3;
  const float qaa = q1 * q1, qab = q1 * q2, qac = q1 * q3;
  const float qbb = q2 * q2, qbc = q2 * q3, qcc = q3 * q3;
  const float r[9] = {1.0f - qbb - qcc, qdc + qab,        -qdb + qac,
                      -qdc + qab,       1.0f - qaa - qcc, qda + qbc,
                      qdb + qac,        -qda + qbc,       1.0f - qaa - qbb};
  std::memcpy(m, r, sizeof r);
}

void QuatToM4(float m[16], const float q[4]) {
  float r[9];
  QuatToM3(r, q);
  M4FromM3(m, r);
}

void M3ToQuat(float q[4], const float wmat[9]) {
  float m[9];
  M3Copy(m, wmat);
  M3NormaliseRows(m);
  // For a rotation tr is w squared. Dividing by w works only while it's clear of 0, so at
  // half-turns the branches below start from the largest diagonal element instead. diag(1, -1, -1)
  // has tr = 0, takes the x branch with s = 4 and gives (0, 1, 0, 0).
  const float tr = 0.25f * (1.0f + At3(m, 0, 0) + At3(m, 1, 1) + At3(m, 2, 2));
  const float eps = 1.1920929e-07f;
  if (tr > eps) {
    float s = std::sqrt(tr);
    q[0] = s;
    s = 1.0f / (4.0f * s);
    q[1] = (At3(m, 1, 2) - At3(m, 2, 1)) * s;
    q[2] = (At3(m, 2, 0) - At3(m, 0, 2)) * s;
    q[3] = (At3(m, 0, 1) - At3(m, 1, 0)) * s;
  } else if (At3(m, 0, 0) > At3(m, 1, 1) && At3(m, 0, 0) > At3(m, 2, 2)) {
    float s = 2.0f * std::sqrt(std::fmax(0.0f, 1.0f + At3(m, 0, 0) - At3(m, 1, 1) - At3(m, 2, 2)));
    q[1] = 0.25f * s;
    s = s > eps ? 1.0f / s : 0.0f;
    q[0] = (At3(m, 1, 2) - At3(m, 2, 1)) * s;
    q[2] = (At3(m, 1, 0) + At3(m, 0, 1)) * s;
    q[3] = (At3(m, 2, 0) + At3(m, 0, 2)) * s;
  } else if (At3(m, 1, 1) > At3(m, 2, 2)) {
    float s = 2.0f * std::sqrt(std::fmax(0.0f, 1.0f + At3(m, 1, 1) - At3(m, 0, 0) - At3(m, 2, 2)));
    q[2] = 0.25f * s;
    s = s > eps ? 1.0f / s : 0.0f;
    q[0] = (At3(m, 2, 0) - At3(m, 0, 2)) * s;
    q[1] = (At3(m, 1, 0) + At3(m, 0, 1)) * s;
    q[3] = (At3(m, 2, 1) + At3(m, 1, 2)) * s;
  } else {
    float s = 2.0f * std::sqrt(std::fmax(0.0f, 1.0f + At3(m, 2, 2) - At3(m, 0, 0) - At3(m, 1, 1)));
    q[3] = 0.25f * s;
    s = s > eps ? 1.0f / s : 0.0f;
    q[0] = (At3(m, 0, 1) - At3(m, 1, 0)) * s;
    q[1] = (At3(m, 2, 0) + At3(m, 0, 2)) * s;
    q[2] = (At3(m, 2, 1) + At3(m, 1, 2)) * s;
  }
  QuatNormalise(q);
}

void M3ToQuatTwist(float q[4], const float wmat[9]) {
  float m[9];
  M3Copy(m, wmat);
  M3NormaliseRows(m);
  // Tilt: the rotation that brings the third row onto the z axis, about the axis perpendicular to both.
  float nor[3] = {At3(m, 2, 1), -At3(m, 2, 0), 0.0f};
  V3Normalise(nor);
  float angle = 0.5f * AcosClamped(At3(m, 2, 2));
  float co = std::cos(angle), si = std::sin(angle);
  const float q1[4] = {co, nor[0] * si, nor[1] * si, nor[2] * si};
  float tilt[9], rest[9];
  QuatToM3(tilt, q1);
  Mul3(rest, m, tilt);  // only a turn about z remains
  angle = 0.5f * std::atan2(At3(rest, 0, 1), At3(rest, 0, 0));
  co = std::cos(angle);
  si = std::sin(angle);
  const float q2[4] = {co, 0.0f, 0.0f, si};
  // m = M(q) and m x M(q1) = M(q1 q) = M(q2), so q = q1* q2.
  const float q1inv[4] = {q1[0], -q1[1], -q1[2], -q1[3]};
  QuatMultiply(q, q1inv, q2);
}

void M4ToQuat(float q[4], const float m[16]) {
  float r[9];
  M3FromM4(r, m);
  M3ToQuat(q, r);
}

// The default is a half-turn about x, not the identity, which would be (1, 0, 0, 0). QuatNormalise
// and AxisAngleToQuat return it for zero length, and AxisAngleToM3 recognises it by these exact
// values.
void QuatSetDefault(float q[4]) {
  q[0] = 0.0f;
  q[1] = 1.0f;
  q[2] = 0.0f;
  q[3] = 0.0f;
}

void QuatNormalise(float q[4]) {
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (len != 0.0f) {
    for (int i = 0; i < 4; ++i) q[i] /= len;
  } else {
    QuatSetDefault(q);
  }
}

namespace {
// Rows: the tracked axis along dir, the up axis made perpendicular to it, the third completing a right-handed
// frame. Returns false when dir is zero.
bool TrackFrame(float m[9], const float dir[3], int track, int up) {
  float d[3];
  V3Copy(d, dir);
  if (V3Normalise(d) == 0.0f || track == up) return false;
  float u[3] = {0, 0, 0};
  u[up] = 1.0f;
  float proj[3];
  V3Project(proj, u, d);
  V3Sub(u, u, proj);
  if (V3Normalise(u) == 0.0f) {  // up parallel to dir: take the next axis
    u[0] = u[1] = u[2] = 0.0f;
    u[(up + 1) % 3 == track ? (up + 2) % 3 : (up + 1) % 3] = 1.0f;
    V3Project(proj, u, d);
    V3Sub(u, u, proj);
    V3Normalise(u);
  }
  const int third = 3 - track - up;
  float t[3];
  // Row order x, y, z must be right-handed: row(third) = row(third+1) x row(third+2).
  float* rows[3] = {m, m + 3, m + 6};
  V3Copy(rows[track], d);
  V3Copy(rows[up], u);
  V3Cross(t, rows[(third + 1) % 3], rows[(third + 2) % 3]);
  V3Copy(rows[third], t);
  return true;
}
}  // namespace

// The result lives in a per-thread buffer that the next call on the same thread overwrites, so
// copy it if it must last. Axes 0 to 2 mean x, y, z and 3 to 5 their negatives, done by reversing
// dir: axis 4 tracks y along -dir. Zero dir, equal axis and up, or an up outside 0..2 give the
// identity.
float* V3ToQuat(const float dir[3], int32_t axis, int32_t up) {
  thread_local float q[4];
  float d[3];
  V3Copy(d, dir);
  if (axis >= 3) V3Scale(d, -1.0f);
  const int track = axis % 3;
  float m[9];
  if (up < 0 || up > 2 || !TrackFrame(m, d, track, up)) {
    q[0] = 1.0f;
    q[1] = q[2] = q[3] = 0.0f;
    return q;
  }
  M3ToQuat(q, m);
  return q;
}

void M3FromTrackAxis(float out[9], const float dir[3], int32_t axis) {
  const int track = axis % 3;
  const int up = track == 2 ? 1 : 2;
  if (!TrackFrame(out, dir, track, up)) M3Identity(out);
}

void M3FromTrackAxisNeg(float out[9], const float dir[3], int32_t axis) {
  float d[3];
  V3Copy(d, dir);
  if (axis == 3) V3Scale(d, -1.0f);
  M3FromTrackAxis(out, d, axis);
}

void QuatInterpolateNear(float out[4], const float a[4], const float b[4], float t) {
  const float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float w0, w1;
  float bb[4] = {b[0], b[1], b[2], b[3]};
  if (c + 1.0f > 0.0001f) {
    // When the two nearly agree, sin(omega) nears 0, so linear weights replace the division. This
    // also keeps a c rounded above 1 away from acos.
    if (1.0f - c > 0.0001f) {
      const float omega = std::acos(c), sinom = std::sin(omega);
      w0 = std::sin((1.0f - t) * omega) / sinom;
      w1 = std::sin(t * omega) / sinom;
    } else {
      w0 = 1.0f - t;
      w1 = t;
    }
  } else {
    // a and b are almost opposite, so no arc between them is preferred. bb is set perpendicular to
    // b (their products cancel in pairs) and the weights run over a quarter turn.
    bb[0] = b[3];
    bb[1] = -b[2];
    bb[2] = b[1];
    bb[3] = -b[0];
    w0 = float(std::sin((1.0 - t) * 1.5707963267948966));
    w1 = float(std::sin(t * 1.5707963267948966));
  }
  for (int i = 0; i < 4; ++i) out[i] = w0 * a[i] + w1 * bb[i];
}

void QuatSlerp(float out[4], const float a[4], const float b[4], float t) {
  float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float aa[4] = {a[0], a[1], a[2], a[3]};
  // q and -q are the same rotation; negating the copy of a makes the dot product positive, so the
  // blend takes the shorter arc. At t = 0 the result may therefore be -a.
  if (c < 0.0f) {
    c = -c;
    for (float& v : aa) v = -v;
  }
  float w0, w1;
  if (1.0f - c > 0.0001f) {
    const float omega = std::acos(c), sinom = std::sin(omega);
    w0 = std::sin((1.0f - t) * omega) / sinom;
    w1 = std::sin(t * omega) / sinom;
  } else {
    w0 = 1.0f - t;
    w1 = t;
  }
  for (int i = 0; i < 4; ++i) out[i] = w0 * aa[i] + w1 * b[i];
}

void QuatAddScaled(float out[4], const float a[4], const float b[4], float t) {
  for (int i = 0; i < 4; ++i) out[i] = a[i] + t * b[i];
}

void EulerToM3(const float e[3], float m[9]) {
  float rx[9], ry[9], rz[9];
  AxisRotation3(rx, 0, e[0]);
  AxisRotation3(ry, 1, e[1]);
  AxisRotation3(rz, 2, e[2]);
  Mul3(m, rx, ry);  // x first, then y, then z (row vectors)
  Mul3(m, m, rz);
}

void EulerToM4(const float e[3], float m[16]) {
  float r[9];
  EulerToM3(e, r);
  M4FromM3(m, r);
}

namespace {
void M3ToEulerAt(const float wmat[9], float e[3], float eps, bool normalise) {
  float m[9];
  M3Copy(m, wmat);
  if (normalise) M3NormaliseRows(m);
  // For a rotation row 0 is (cos y cos z, cos y sin z, -sin y), so the length of its first two
  // cells is the size of cos y. It's never negative, which keeps e[1] within a quarter turn of 0.
  const float cy = std::hypot(At3(m, 0, 0), At3(m, 0, 1));
  if (cy > eps) {
    e[0] = std::atan2(At3(m, 1, 2), At3(m, 2, 2));
    e[1] = std::atan2(-At3(m, 0, 2), cy);
    e[2] = std::atan2(At3(m, 0, 1), At3(m, 0, 0));
  } else {
    // With cos y near 0 the x and z turns share one axis and can't be told apart, so z is set to 0
    // and x takes the whole turn.
    e[0] = std::atan2(-At3(m, 2, 1), At3(m, 1, 1));
    e[1] = std::atan2(-At3(m, 0, 2), cy);
    e[2] = 0.0f;
  }
}
}  // namespace

void M3ToEuler(const float m[9], float e[3]) { M3ToEulerAt(m, e, 1.9073486e-06f, true); }
void M3ToEulerAlt(const float m[9], float e[3]) { M3ToEulerAt(m, e, 1.1920929e-07f, false); }

void QuatToEuler(const float q[4], float e[3]) {
  float m[9];
  QuatToM3(m, q);
  M3ToEuler(m, e);
}

void EulerToQuat(const float e[3], float q[4]) {
  float m[9];
  EulerToM3(e, m);
  M3ToQuat(q, m);
}

void AxisAngleToQuat(float q[4], const float axis[3], float angle) {
  float a[3];
  V3Copy(a, axis);
  if (V3Normalise(a) == 0.0f) {
    QuatSetDefault(q);
    return;
  }
  const float s = std::sin(angle * 0.5f);
  q[0] = std::cos(angle * 0.5f);
  q[1] = a[0] * s;
  q[2] = a[1] * s;
  q[3] = a[2] * s;
}

void AxisAngleToM3(const float axis[3], float angle, float m[9]) {
  float q[4];
  AxisAngleToQuat(q, axis, angle);
  // A zero axis came back as the default half-turn about x but must mean no rotation here. A real
  // half-turn about x can look the same, so the axis itself is checked too.
  if (q[0] == 0.0f && q[1] == 1.0f && q[2] == 0.0f && q[3] == 0.0f && V3Dot(axis, axis) == 0.0f) {
    M3Identity(m);
    return;
  }
  QuatToM3(m, q);
}

void EulerRotate(float e[3], char axis, float angle) {
  const int a = AxisIndex(axis);
  if (a < 0) return;
  float m[9], r[9];
  EulerToM3(e, m);
  AxisRotation3(r, a, angle);
  // Multiplying from the right applies the new turn after x, y and z. The angles read back may be
  // a different triple for the same rotation.
  Mul3(m, m, r);
  M3ToEuler(m, e);
}

void SizeToM3(const float size[3], float m[9]) {
  M3Zero(m);
  m[0] = size[0];
  m[4] = size[1];
  m[8] = size[2];
}

void M3ToSize(const float m[9], float size[3]) {
  for (int i = 0; i < 3; ++i) size[i] = std::sqrt(V3Dot(m + 3 * i, m + 3 * i));
}

void M4ToSize(const float m[16], float size[3]) {
  for (int i = 0; i < 3; ++i) size[i] = std::sqrt(V3Dot(m + 4 * i, m + 4 * i));
}

void TriToQuat(float q[4], const float a[3], const float b[3], const float c[3]) {
  float n[3], e[3], y[3], m[9];
  NormalTri(n, a, b, c);
  V3Sub(e, b, a);
  float proj[3];
  V3Project(proj, e, n);
  V3Sub(e, e, proj);
  if (V3Normalise(e) == 0.0f || V3Dot(n, n) == 0.0f) {
    q[0] = 1.0f;
    q[1] = q[2] = q[3] = 0.0f;
    return;
  }
  V3Cross(y, n, e);
  // Rows (e, y, n) take the world axes onto the triangle's frame; the transpose turns the frame back.
  const float r[9] = {e[0], y[0], n[0], e[1], y[1], n[1], e[2], y[2], n[2]};
  std::memcpy(m, r, sizeof r);
  M3ToQuat(q, m);
}

// --- triangles and areas -------------------------------------------------------------------------------

float NormalTri(float out[3], const float a[3], const float b[3], const float c[3]) {
  float d1[3], d2[3];
  // The returned length of the cross product is twice the triangle's area; 0 and a zero normal
  // mean no area. (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1), so the normal points to the side
  // from which the corners run counter-clockwise.
  V3Sub(d1, a, b);
  V3Sub(d2, b, c);
  V3Cross(out, d1, d2);
  return V3Normalise(out);
}

float NormalTriShort(float out[3], const int16_t a[3], const int16_t b[3], const int16_t c[3]) {
  const float fa[3] = {float(a[0]), float(a[1]), float(a[2])}, fb[3] = {float(b[0]), float(b[1]), float(b[2])},
              fc[3] = {float(c[0]), float(c[1]), float(c[2])};
  return NormalTri(out, fa, fb, fc);
}

float NormalTriInt(float out[3], const int32_t a[3], const int32_t b[3], const int32_t c[3]) {
  const float fa[3] = {float(a[0]), float(a[1]), float(a[2])}, fb[3] = {float(b[0]), float(b[1]), float(b[2])},
              fc[3] = {float(c[0]), float(c[1]), float(c[2])};
  return NormalTri(out, fa, fb, fc);
}

float NormalQuad(float out[3], const float a[3], const float b[3], const float c[3], const float d[3]) {
  float d1[3], d2[3];
  V3Sub(d1, a, c);
  V3Sub(d2, b, d);
  V3Cross(out, d1, d2);
  return V3Normalise(out);
}

float DistPointLine2D(const float p[2], const float a[2], const float b[2]) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0f) return 0.0f;
  return std::fabs(dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / len;
}

float DistPointSegment2D(const float p[2], const float a[2], const float b[2]) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float ll = dx * dx + dy * dy;
  // t places p's foot along the segment and is clamped to its ends. p (5, 3) against (0, 0)-(4, 0)
  // has t = 20 / 16 = 1.25, clamped to 1, for a distance of about 3.16, where DistPointLine2D
  // gives 3. Equal ends use the point a.
  float t = ll > 0.0f ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / ll : 0.0f;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const float q[2] = {a[0] + t * dx, a[1] + t * dy};
  return V2Distance(p, q);
}

float TriArea2D(const float a[2], const float b[2], const float c[2]) {
  return 0.5f * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
}

float TriArea3D(const float a[3], const float b[3], const float c[3]) {
  float d1[3], d2[3], n[3];
  V3Sub(d1, c, b);
  V3Sub(d2, a, b);
  V3Cross(n, d1, d2);
  return 0.5f * std::sqrt(V3Dot(n, n));
}

float QuadArea3D(const float a[3], const float b[3], const float c[3], const float d[3]) {
  float d1[3], d2[3], n1[3], n2[3];
  V3Sub(d1, b, a);
  V3Sub(d2, d, a);
  V3Cross(n1, d1, d2);
  V3Sub(d1, d, c);
  V3Sub(d2, b, c);
  V3Cross(n2, d1, d2);
  return 0.5f * (std::sqrt(V3Dot(n1, n1)) + std::sqrt(V3Dot(n2, n2)));
}

// Drops the axis along which normal is largest, sums the flat area in the other two and divides by
// that component to undo the foreshortening. normal must be unit: with (0, 0.8, 0.6) and area 10
// the x-z view shows 8, and 8 / 0.8 = 10. Fewer than three points or a zero normal give 0.
float PolygonArea3D(int32_t n, const float (*p)[3], const float normal[3]) {
  if (n < 3) return 0.0f;
  const float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
  int px = 0, py = 1;
  float big = az;
  if (ax >= ay && ax >= az) { px = 1; py = 2; big = ax; }
  else if (ay >= az) { px = 0; py = 2; big = ay; }
  if (big == 0.0f) return 0.0f;
  double area = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float* a = p[i];
    const float* b = p[(i + 1) % n];
    area += double(a[px]) * b[py] - double(b[px]) * a[py];
  }
  return float(std::fabs(area) * 0.5 / big);
}

// Solves for the crossing as fractions lambda along a and mu along b. Returns 2 for a crossing
// inside both, 1 for one on an end point, 0 for none and -1 for parallel segments, overlapping
// ones included, so test for > 0 rather than non-zero. (0, 0)-(2, 2) and (0, 2)-(2, 0) have det =
// -8, lambda = mu = 0.5 and give 2.
int32_t SegmentsCross2D(const float a1[2], const float a2[2], const float b1[2], const float b2[2]) {
  const double dax = double(a2[0]) - a1[0], day = double(a2[1]) - a1[1];
  const double dbx = double(b2[0]) - b1[0], dby = double(b2[1]) - b1[1];
  const double det = dax * dby - day * dbx;
  if (det == 0.0) return -1;
  const double ex = double(b1[0]) - a1[0], ey = double(b1[1]) - a1[1];
  const double lambda = (ex * dby - ey * dbx) / det;
  const double mu = (ex * day - ey * dax) / det;
  if (lambda < 0.0 || lambda > 1.0 || mu < 0.0 || mu > 1.0) return 0;
  if (lambda == 0.0 || lambda == 1.0 || mu == 0.0 || mu == 1.0) return 1;
  return 2;
}

int32_t SegmentsCrossShort(const int16_t a1[2], const int16_t a2[2], const int16_t b1[2], const int16_t b2[2]) {
  const float fa1[2] = {float(a1[0]), float(a1[1])}, fa2[2] = {float(a2[0]), float(a2[1])};
  const float fb1[2] = {float(b1[0]), float(b1[1])}, fb2[2] = {float(b2[0]), float(b2[1])};
  return SegmentsCross2D(fa1, fa2, fb1, fb2);
}

// --- colours -------------------------------------------------------------------------------------------

void ClampRgb16(int16_t c[3]) {
  for (int i = 0; i < 3; ++i) {
    if (c[i] < 0) c[i] = 0;
    if (c[i] > 255) c[i] = 255;
  }
}

void HsvToRgb(float h, float s, float v, float* r, float* g, float* b) {
  if (s == 0.0f) {
    *r = *g = *b = v;
    return;
  }
  // h runs from 0 to 1 and is cut into six sectors, f being the place inside one; 1 wraps to 0. h
  // = 0.5, s = 1, v = 1 is sector 3 with f = 0, giving (0, 1, 1).
  h *= 360.0f;
  if (h == 360.0f) h = 0.0f;
  h /= 60.0f;
  const float sector = std::floor(h);
  const float f = h - sector;
  const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
  switch (int(sector)) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
  }
}

void RgbToHsv(float r, float g, float b, float* h, float* s, float* v) {
  const float mx = std::fmax(r, std::fmax(g, b));
  const float mn = std::fmin(r, std::fmin(g, b));
  const float delta = mx - mn;
  *v = mx;
  *s = mx != 0.0f ? delta / mx : 0.0f;
  // Grey has no hue, so -1 marks it. Returning here also keeps a zero delta out of the divisions
  // below.
  if (*s == 0.0f) {
    *h = -1.0f;
    return;
  }
  float hh;
  if (r == mx) hh = (g - b) / delta;
  else if (g == mx) hh = 2.0f + (b - r) / delta;
  else hh = 4.0f + (r - g) / delta;
  hh *= 60.0f;
  if (hh < 0.0f) hh += 360.0f;
  *h = hh / 360.0f;
}

// Red goes to the low byte, then green, then blue. Channels are cut, not rounded (0.5 gives 127),
// and not clamped, so h, s and v must lie in 0..1.
uint32_t HsvToRgbPacked(float h, float s, float v) {
  float r, g, b;
  HsvToRgb(h, s, v, &r, &g, &b);
  return uint32_t(int32_t(r * 255.0f)) + 256u * uint32_t(int32_t(g * 255.0f)) + 65536u * uint32_t(int32_t(b * 255.0f));
}

uint32_t RgbToPacked(float r, float g, float b) {
  auto channel = [](float c) {
    float v = std::floor(c * 255.0f);
    // The negated test also catches NaN. Both limits must come before the cast, which is undefined
    // for values uint32_t can't hold.
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    return uint32_t(v);
  };
  return channel(r) + 256u * channel(g) + 65536u * channel(b);
}

void PackedToRgb(uint32_t packed, float* r, float* g, float* b) {
  *r = float(packed & 0xFF) / 255.0f;
  *g = float((packed >> 8) & 0xFF) / 255.0f;
  *b = float((packed >> 16) & 0xFF) / 255.0f;
}
