/*
 * Tints 16-bit pixels in place and copies or shrinks square pixel blocks into a destination with a
 * byte pitch. FillCell walks the output pixels and hands Reduce four samples plus the block they
 * came from; Reduce picks a sample, blends or averages depending on alpha. Nothing is kept between
 * calls.
 */
#include "world/SpritePixels.h"

#include <cstring>

namespace {

inline int A(uint16_t p) { return p >> 12; }
inline int R(uint16_t p) { return (p >> 8) & 15; }
inline int G(uint16_t p) { return (p >> 4) & 15; }
inline int B(uint16_t p) { return p & 15; }
inline uint16_t Pack(int a, int r, int g, int b) { return uint16_t(a << 12 | r << 8 | g << 4 | b); }

// TintPixels passes only odd alphas, so a - 1 cannot wrap below zero. With c = 8, t = 0x80 and a =
// 15 the sum is 128 + 112 = 240, giving 15; with a = 1 the tint adds nothing.
inline int TintChannel(int c, uint32_t t, int a) {
  int v = 16 * c + int(((t & 0xF0) * 16u * uint32_t(a - 1)) / 256u);
  return (v > 255 ? 255 : v) >> 4;
}

uint16_t Reduce(const uint16_t* s[4], const uint16_t* block, int stride, int n) {
  int a[4] = {A(*s[0]), A(*s[1]), A(*s[2]), A(*s[3])};
  int sum = a[0] + a[1] + a[2] + a[3];
  if (sum > 0 && sum < 52) {
    if (a[0] != a[1] || a[0] != a[2] || a[0] != a[3]) {
      int best = 0;
      for (int i = 1; i < 4; ++i)
        if (a[i] > a[best]) best = i;
      return *s[best];
    }
    // The first sample weighs more than the others: 8, 4, 4, 4 give (8 + 20 / 4) / 2 = 6.
    int r = (R(*s[0]) + (R(*s[0]) + R(*s[1]) + R(*s[2]) + R(*s[3])) / 4) / 2;
    int g = (G(*s[0]) + (G(*s[0]) + G(*s[1]) + G(*s[2]) + G(*s[3])) / 4) / 2;
    int b = (B(*s[0]) + (B(*s[0]) + B(*s[1]) + B(*s[2]) + B(*s[3])) / 4) / 2;
    return Pack(a[0], r, g, b);
  }
  int ta = 0, tr = 0, tg = 0, tb = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint16_t p = block[y * stride + x];
      ta += A(p);
      tr += R(p);
      tg += G(p);
      tb += B(p);
    }
  int d = n * n;
  return Pack(ta / d, tr / d, tg / d, tb / d);
}

}  // namespace

void TintPixels(uint16_t* px, uint32_t count, uint32_t colour) {
  const uint32_t tr = (colour >> 16) & 0xFF, tg = (colour >> 8) & 0xFF, tb = colour & 0xFF;
  // Up to three pixels after the last full group stay untinted.
  for (uint32_t i = 0; i + 4 <= count; i += 4) {
    uint16_t* g = px + i;
    bool anyOdd = false;
    for (int k = 0; k < 4; ++k) anyOdd |= (A(g[k]) & 1) != 0;
    for (int k = 0; k < 4; ++k) {
      uint16_t p = g[k];
      int a = A(p);
      if (!anyOdd) {
        if (a) g[k] = uint16_t(p | 0x1000);
      } else if (a & 1) {
        g[k] = Pack(15, TintChannel(R(p), tr, a), TintChannel(G(p), tg, a), TintChannel(B(p), tb, a));
      }
    }
  }
}

void FillCell(uint8_t* dst, int pitch, const uint16_t* src, int srcStride, int side, int level) {
  const int out = side >> level;
  if (level == 0) {
    for (int y = 0; y < out; ++y)
      std::memcpy(dst + size_t(y) * size_t(pitch), src + size_t(y) * size_t(srcStride), size_t(out) * 2);
    return;
  }
  const int step = 1 << level;  // 2 or 4 source pixels per output pixel
  for (int y = 0; y < out; ++y) {
    uint16_t* row = reinterpret_cast<uint16_t*>(dst + size_t(y) * size_t(pitch));
    for (int x = 0; x < out; ++x) {
      const uint16_t* block = src + size_t(y * step) * size_t(srcStride) + size_t(x * step);
      // At level 2 these are only the top left 2 x 2 of the 4 x 4 block, while the mean in Reduce
      // covers all 16 pixels.
      const uint16_t* s[4] = {block, block + 1, block + srcStride, block + srcStride + 1};
      row[x] = Reduce(s, block, srcStride, step);
    }
  }
}
