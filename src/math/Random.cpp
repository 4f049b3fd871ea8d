// The engine's generator and the random members of the math classes.
#include "math/Random.h"

#include <cmath>

#include "math/AABoundBox.h"
#include "math/Cylinder.h"
#include "math/Line3D.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Sphere.h"
#include "math/Triangle.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

namespace {
// Shared by every draw below, so an added, removed or reordered draw changes all later values of a
// replayed sequence.
uint32_t g_seed = 1;

float UnitDraw() { return RandomUnit(); }
// Also works with lo above hi: the draw then runs downward from lo.
float Draw(float lo, float hi) { return lo + (hi - lo) * UnitDraw(); }
}  // namespace

int RandomInt() {
  // Unsigned arithmetic makes the overflow wrap modulo 2^32, as the generator needs. From seed 1
  // the next seed is 2745024, whose bits 16 and up give 41.
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

// A negative seed is taken modulo 2^32. Bit 31 never reaches the output, so two seeds differing
// only there replay the same sequence.
void SetRandomSeed(int32_t seed) { g_seed = static_cast<uint32_t>(seed); }

float RandomUnit() { return static_cast<float>(RandomInt() / 32767.0); }

void Vector3D::random(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax) {
  // Separate statements fix the order x, y, z; draws placed in one call's argument list would have
  // no specified order.
  x = Draw(xmin, xmax);
  y = Draw(ymin, ymax);
  z = Draw(zmin, zmax);
}

void Vector4D::random(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax) {
  x = Draw(xmin, xmax);
  y = Draw(ymin, ymax);
  z = Draw(zmin, zmax);
  // The bounds cover only x, y and z; w is a plain unit draw.
  w = UnitDraw();
}

Vector3D Vector3D::GetRandomPos(const AABoundBox& box) {
  Vector3D p;
  p.random(box.minv.x, box.maxv.x, box.minv.y, box.maxv.y, box.minv.z, box.maxv.z);
  return p;
}

Vector3D Vector3D::GetRandomDir() {
  // Uniform on the sphere: z = 1 - 2b is uniform in [-1, 1] and 4b(1 - b) = 1 - z^2.
  const int a = RandomInt();
  // Drawn after the angle's integer, in its own statement, to keep the order fixed. For b = 0.5, s
  // is 0.5 and z is 0, so the result is a unit vector in the xy plane.
  const float b = UnitDraw();
  const float angle = static_cast<float>(a / 32767.0) * 6.2831855f;
  const float s = std::sqrt(b * (1.0f - b));
  return Vector3D(2.0f * std::cos(angle) * s, 2.0f * std::sin(angle) * s, 1.0f - 2.0f * b);
}

Vector3D AABoundBox::GetRandomPoint() const {
  Vector3D p;
  p.x = Draw(minv.x, maxv.x);
  p.y = Draw(minv.y, maxv.y);
  p.z = Draw(minv.z, maxv.z);
  return p;
}

void AABoundBox::Random(float lo, float hi, const Vector3D& size) {
  minv.x = Draw(lo, hi);
  minv.y = Draw(lo, hi);
  minv.z = Draw(lo, hi);
  // The size is a limit for each axis, added to the low corner, so the high corner may pass hi.
  maxv.x = minv.x + size.x * UnitDraw();
  maxv.y = minv.y + size.y * UnitDraw();
  maxv.z = minv.z + size.z * UnitDraw();
}

void AABoundBox::Random(const AABoundBox& box) {
  const AABoundBox in = box;  // box may be this
  minv.x = Draw(in.minv.x, in.maxv.x);
  minv.y = Draw(in.minv.y, in.maxv.y);
  minv.z = Draw(in.minv.z, in.maxv.z);
  // Starts at the new low corner, not the old one, so the result stays ordered whenever the source
  // box is.
  maxv.x = Draw(minv.x, in.maxv.x);
  maxv.y = Draw(minv.y, in.maxv.y);
  maxv.z = Draw(minv.z, in.maxv.z);
}

void AABoundBox::Random(const AABoundBox& box, float lo, float hi) {
  const AABoundBox in = box;
  minv.x = Draw(in.minv.x, in.maxv.x);
  minv.y = Draw(in.minv.y, in.maxv.y);
  minv.z = Draw(in.minv.z, in.maxv.z);
  // Here lo..hi is the range of the edge lengths, so the high corner may leave the source box.
  maxv.x = minv.x + Draw(lo, hi);
  maxv.y = minv.y + Draw(lo, hi);
  maxv.z = minv.z + Draw(lo, hi);
}

// A point on the surface, not in the interior: the construction of GetRandomDir scaled by r and
// moved to the centre.
Vector3D Sphere::RandomPoint() const {
  const int a = RandomInt();
  const float u = UnitDraw();
  const float angle = static_cast<float>(a / 32767.0) * 6.2831855f;
  const float k = std::sqrt(u * (1.0f - u));
  return c + Vector3D(2.0f * r * std::cos(angle) * k, 2.0f * r * std::sin(angle) * k, r * (1.0f - 2.0f * u));
}

void Line3D::Random(const AABoundBox& box, float minLen, float maxLen) {
  o = box.GetRandomPoint();
  dir = Vector3D::GetRandomDir();
  // The direction has unit length, so this factor becomes the segment's length.
  dir *= Draw(minLen, maxLen);
}

void Cylinder::Random(const AABoundBox& box, float lo, float hi) {
  core.Random(box, lo, hi);
  radius = Draw(lo, hi);
}

void Capsule::Random(const AABoundBox& box, float lo, float hi) {
  core.Random(box, lo, hi);
  radius = Draw(lo, hi);
}

void Triangle::Random(const AABoundBox& box, float minLen, float maxLen) {
  const Vector3D p0 = box.GetRandomPoint();
  // Both directions are drawn before both lengths. The lengths bound only the two edges at v[0];
  // the third edge follows from them.
  Vector3D first = Vector3D::GetRandomDir();
  Vector3D second = Vector3D::GetRandomDir();
  first *= Draw(minLen, maxLen);
  second *= Draw(minLen, maxLen);
  v[0] = p0;
  v[1] = p0 + first;
  v[2] = p0 + second;
}

void Matrix3D::Random(float lo, float hi) {
  // Elements are filled independently, row by row, so the result is not a rotation in general.
  for (auto& row : m)
    for (float& e : row) e = Draw(lo, hi);
}

void Matrix4D::Random(float lo, float hi) {
  for (auto& row : m)
    for (float& e : row) e = Draw(lo, hi);
}
