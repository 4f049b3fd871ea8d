// What the held-stroke byte tests share: a hash over raw bytes and the benchmarks' round pen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/ModelRecords.h"
#include "tool_framework/RegionApplication.h"

namespace stroke_test {

// FNV-1a over raw bytes.
struct ByteHash {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
};

// The benchmarks' round pen: weight (1 - d^2) times the falloff; blends red in and raises the texel along
// its base normal.
inline float RoundRedTexel(float, StrokeTarget* t, float radius, float falloff) {
  const float d2 = t->PenU * t->PenU + t->PenV * t->PenV;
  if (d2 >= 1.0f || radius <= 0.0f) return 0.0f;
  const float w = (1.0f - d2) * (falloff / radius) * 0.5f;
  LayerTexel& x = *t->Texel;
  const uint32_t c = x.Color;
  const float b = float(c & 0xFF) * (1 - w), g = float((c >> 8) & 0xFF) * (1 - w),
              r = float((c >> 16) & 0xFF) * (1 - w) + 255.0f * w;
  x.Color = (c & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  x.Weight = x.Weight + w > 1.0f ? 1.0f : x.Weight + w;
  x.Displacement += t->Sample->BaseNormal * (w * radius * 0.05f);
  return w;
}

}  // namespace stroke_test
