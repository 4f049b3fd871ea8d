/*
 * Finds a key's place among sorted floats by halving, and unpacks or multiplies packed colours one
 * byte at a time.
 */
#include "math/ScalarColor.h"

#include <cstring>

int FindFloatKey(float key, const void* base, int count, unsigned stride) {
  if (count <= 0) return 0;
  if (stride < 4) stride = 4;
  const unsigned char* bytes = static_cast<const unsigned char*>(base);
  auto keyAt = [&](int i) {
    float k;
    // Copying the bytes lets a key sit at any alignment inside a larger record.
    std::memcpy(&k, bytes + static_cast<size_t>(i) * stride, sizeof k);
    return k;
  };
  int lo = 0, n = count, last = 0;
  for (;;) {
    const int half = n / 2;
    const float k = keyAt(lo + half);
    if (k == key) return lo + half;
    if (key > k) {
      lo += half;
      n -= half;
      last = 1;
    } else {
      n -= half;
      last = 0;
    }
    // The last probe is at lo itself, so last tells whether key belongs after it. Keys 1, 2, 3
    // with key 2.5 end at lo = 1, last = 1, giving 2.
    if (half == 0) return lo + last;
  }
}

void UnpackColorARGB(uint32_t c, float* a, float* r, float* g, float* b) {
  *a = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
  *r = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  *g = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  *b = static_cast<float>(c & 0xFF) / 255.0f;
}

uint32_t ModulateColor(uint32_t a, uint32_t b) {
  uint32_t out = a & 0xFF000000u;
  // The shift divides by 256, so white darkens slightly: 200 * 255 >> 8 is 199.
  for (int shift = 0; shift < 24; shift += 8) out |= (((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) >> 8) << shift;
  return out;
}

uint32_t ModulateColor2X(uint32_t a, uint32_t b) {
  uint32_t out = a & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t c = ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) >> 7;
    // Without the limit, 200 * 200 >> 7 = 312 would spill into the next channel.
    if (c > 255u) c = 255u;
    out |= c << shift;
  }
  return out;
}
