/*
 * Computes the sizes of mipmap chains and manages the pixel block that holds them. Walk does the
 * arithmetic in 64 bits for DataSize and PixelCount; Create allocates by that result, and GetLevel
 * uses it as an offset.
 */
#include "comms/cImage.h"

#include <cstring>
#include <new>

namespace comms {

int cImageFormatBytes(int format) {
  static constexpr int kBytes[23] = {0, 1, 2, 3, 4, 2, 4, 6, 8, 2, 4, 6, 8, 4, 8, 12, 16, 4, 2, 2, 8, 16, 16};
  return format >= 0 && format <= kImageDxt5 ? kBytes[format] : 0;
}

namespace {

// Products and sums of sizes stop at this bound, far beyond any size that DataSize answers.
constexpr int64_t kSizeBound = int64_t(1) << 62;

// Dividing first detects the overflow without causing it; neither factor may be negative.
int64_t MulBounded(int64_t a, int64_t b) { return a != 0 && b > kSizeBound / a ? kSizeBound : a * b; }

}  // namespace

// An 8 x 4 x 1 Rgba8 image with 4 levels sums 32 + 8 + 2 + 1 = 43 pixels, or 172 bytes. As Dxt1 it
// has 2 + 1 + 1 + 1 = 5 blocks, or 40 bytes.
int64_t cImage::Walk(int first, int count, int fmt, bool bytes) const {
  if (fmt == 0) fmt = format;
  const bool blocks = fmt >= kImageDxt1 && fmt <= kImageDxt5;
  if (first < 0 || first > 31) return 0;
  int64_t w = width >> first, h = height >> first, d = depth >> first;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (d < 1) d = 1;
  int64_t sum = 0;
  while (count > 0) {
    sum += blocks ? MulBounded((w + 3) / 4, (h + 3) / 4) : MulBounded(MulBounded(w, h), d);
    if (sum > kSizeBound) sum = kSizeBound;
    w /= 2;
    h /= 2;
    d /= 2;
    // The level just added was 1 x 1 x 1, so a larger count adds nothing more.
    if (w == 0 && h == 0 && d == 0) break;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (d < 1) d = 1;
    --count;
  }
  return bytes ? MulBounded(sum, cImageFormatBytes(fmt)) : sum;
}

int cImage::DataSize(int first, int count, int fmt) const {
  const int64_t n = Walk(first, count, fmt, true);
  return n > 0x7FFFFFFF ? -1 : static_cast<int>(n);
}

int cImage::PixelCount(int first, int count) const {
  const int64_t n = Walk(first, count, 0, false);
  return n > 0x7FFFFFFF ? -1 : static_cast<int>(n);
}

byte* cImage::GetLevel(int i) const {
  if (i < 0 || i >= levels || !pixels) return nullptr;
  // The bytes of the i levels before it are the offset; level 0 gives 0.
  return pixels + DataSize(0, i);
}

void cImage::Free() {
  delete[] pixels;
  pixels = nullptr;
  width = height = depth = format = levels = 0;
}

byte* cImage::Create(int fmt, int w, int h, int d, int lv) {
  Free();
  if (w < 0 || h < 0 || d < 0 || lv < 0 || cImageFormatBytes(fmt) == 0) return nullptr;
  width = w;
  height = h;
  depth = d;
  format = fmt;
  levels = lv;
  const int size = DataSize(0, lv);
  if (size < 0) {
    Free();
    return nullptr;
  }
  // An image of size 0 still gets one byte, so null always means failure.
  pixels = new (std::nothrow) byte[size > 0 ? size : 1];
  if (!pixels) Free();
  return pixels;
}

cImage& cImage::operator=(const cImage& other) {
  // Without this test, Free would destroy the source of a self-assignment.
  if (&other == this) return *this;
  Free();
  if (!other.pixels) return *this;
  if (Create(other.format, other.width, other.height, other.depth, other.levels))
    std::memcpy(pixels, other.pixels, static_cast<size_t>(DataSize(0, levels)));
  return *this;
}

}  // namespace comms
