/*
 * Answers height queries by bilinear interpolation over a square grid of samples, giving 0 until
 * SetField has accepted a grid.
 */
#include "world/HeightFieldCore.h"

#include <algorithm>
#include <cmath>

bool HeightFieldCore::SetField(const Rct& rect, int side, std::vector<float> heights) {
  if (side < 2 || !(rect.w > 0.0f) || !(rect.h > 0.0f) || heights.size() != size_t(side) * size_t(side)) return false;
  rect_ = rect;
  side_ = side;
  heights_ = std::move(heights);
  return true;
}

float HeightFieldCore::GetHeight(float x, float y) {
  if (side_ < 2) return 0.0f;
  const float last = float(side_ - 1);
  float fx = (x - rect_.x) / rect_.w * last, fy = (y - rect_.y) / rect_.h * last;
  if (!std::isfinite(fx) || !std::isfinite(fy)) return 0.0f;
  fx = std::fmin(std::fmax(fx, 0.0f), last);
  fy = std::fmin(std::fmax(fy, 0.0f), last);
  // Stopping at side_ - 2 keeps i + 1 and row1 inside the grid. With side_ 5, the far edge has fx
  // = 4, so i = 3 and tx = 1, which yields the last sample.
  const int i = std::min(int(fx), side_ - 2), j = std::min(int(fy), side_ - 2);
  const float tx = fx - float(i), ty = fy - float(j);
  const float* row0 = &heights_[size_t(j) * size_t(side_)];
  const float* row1 = row0 + side_;
  const float a = row0[i] + (row0[i + 1] - row0[i]) * tx;
  const float b = row1[i] + (row1[i + 1] - row1[i]) * tx;
  return a + (b - a) * ty;
}
