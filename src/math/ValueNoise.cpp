#include "math/ValueNoise.h"

#include <cmath>

float LatticeNoise2D(int32_t i, int32_t j) {
  uint32_t n = uint32_t(i) + 57u * uint32_t(j);
  n = (n << 13) ^ n;
  const uint32_t m = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
  return 1.0f - float(double(m) / 1073741824.0);
}

namespace {

// i + d in wrapping 32-bit arithmetic (the lattice is a torus of 2^32 points per axis).
int32_t Wrap(int32_t i, int32_t d) { return int32_t(uint32_t(i) + uint32_t(d)); }

}  // namespace

float SmoothLatticeNoise2D(int32_t i, int32_t j) {
  auto L = [i, j](int32_t di, int32_t dj) { return LatticeNoise2D(Wrap(i, di), Wrap(j, dj)); };
  const float corners = (L(-1, -1) + L(1, -1) + L(-1, 1) + L(1, 1)) / 16.0f;
  const float sides = (L(-1, 0) + L(1, 0) + L(0, -1) + L(0, 1)) / 8.0f;
  return corners + sides + L(0, 0) / 4.0f;
}

namespace {

// floor(v) as an integer; NaN and values beyond the int range are held to its ends (NaN to 0), so any float
// argument gives a defined lattice point.
int32_t FloorToInt(float v) {
  const double f = std::floor(double(v));
  if (!(f == f)) return 0;
  if (f <= -2147483648.0) return INT32_MIN;
  if (f >= 2147483647.0) return INT32_MAX;
  return int32_t(f);
}

float CosineWeight(float f) {
  constexpr float kPi = 3.14159265f;
  return (1.0f - std::cos(f * kPi)) * 0.5f;
}

}  // namespace

float ValueNoise2D(float x, float y) {
  const int32_t ix = FloorToInt(x), iy = FloorToInt(y);
  const float fx = x - float(ix), fy = y - float(iy);
  const int32_t ix1 = Wrap(ix, 1), iy1 = Wrap(iy, 1);
  const float s00 = SmoothLatticeNoise2D(ix, iy), s10 = SmoothLatticeNoise2D(ix1, iy);
  const float s01 = SmoothLatticeNoise2D(ix, iy1), s11 = SmoothLatticeNoise2D(ix1, iy1);
  const float u = CosineWeight(fx), v = CosineWeight(fy);
  const float a = s00 * (1.0f - u) + s10 * u;
  const float b = s01 * (1.0f - u) + s11 * u;
  return a * (1.0f - v) + b * v;
}
