// cImage format names and the per-pixel operations: reading Rgb8 pixels, bilinear sampling, channel
// swaps, grey conversion and the normal-map generator (a 5 x 5 Sobel-like kernel over heights that wrap
// at the edges, exact for power-of-two sizes).
#include <cmath>
#include <cstring>
#include <new>

#include "comms/cImage.h"
#include "comms/cText.h"

namespace comms {

namespace {

// The position in this table is the numeric format value, so the entries must stay in the order of
// the format constants, as must kChannels below.
const char* const kFormatNames[23] = {"None",   "R8",     "Rg8",     "Rgb8",  "Rgba8",  "R16",   "Rg16",   "Rgb16",
                                      "Rgba16", "R16f",   "Rg16f",   "Rgb16f", "Rgba16f", "R32f", "Rg32f",  "Rgb32f",
                                      "Rgba32f", "Rgbe8", "Rgb565", "Rgba4", "Dxt1",    "Dxt3",  "Dxt5"};

// The % operator keeps the sign of v, so a negative remainder is moved up by n: Wrap(-1, 4) turns
// -1 into 3. n must be above 0.
int Wrap(int v, int n) {
  const int r = v % n;
  return r < 0 ? r + n : r;
}

}  // namespace

int cImageFormatChannels(int format) {
  static constexpr int kChannels[23] = {0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 3, 3, 4, 3, 4, 4};
  return format >= 0 && format <= kImageDxt5 ? kChannels[format] : 0;
}

const char* cImageFormatName(int format) {
  return format >= 0 && format <= kImageDxt5 ? kFormatNames[format] : nullptr;
}

// An unknown or null name gives 0, the same answer as "None".
int cImageFormatFromName(const char* name) {
  if (!name) return 0;
  for (int i = 0; i <= kImageDxt5; ++i)
    if (cStrEqualNoCase(name, kFormatNames[i])) return i;
  return 0;
}

// Counts the binary digits of the longer side, which is the number of sizes from full down to 1: 5
// gives 3 (5, 2, 1) and 256 gives 9.
int cImage::MaxLevels() const {
  unsigned m = static_cast<unsigned>(width > height ? width : height);
  int n = 0;
  while (m) {
    ++n;
    m >>= 1;
  }
  return n;
}

// Reads the first level only. Coordinates outside the image wrap round to the opposite edge, which
// lets SampleBilinear pass neighbours such as -1 unchecked.
cRgb cImage::GetRgb8(int x, int y) const {
  if (format != kImageRgb8 || width <= 0 || height <= 0 || !pixels) return {};
  const byte* p = pixels + (int64_t(Wrap(y, height)) * width + Wrap(x, width)) * 3;
  return {p[0], p[1], p[2]};
}

// Pixel centres lie at half positions. With width 4, u = 0.5 gives fx = 1.5, an even blend of
// columns 1 and 2; u = 0 gives -0.5, which blends columns 3 and 0 through the wrap.
cColor cImage::SampleBilinear(float u, float v) const {
  const float fx = width * u - 0.5f, fy = height * v - 0.5f;
  // The bound keeps the casts to int below within range.
  if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e9f || std::fabs(fy) > 1e9f) return cColorBlack;
  const float x0 = std::floor(fx), y0 = std::floor(fy);
  const int ix0 = static_cast<int>(x0), iy0 = static_cast<int>(y0);
  const int ix1 = static_cast<int>(std::ceil(fx)), iy1 = static_cast<int>(std::ceil(fy));
  const cRgb p00 = GetRgb8(ix0, iy0), p10 = GetRgb8(ix1, iy0), p01 = GetRgb8(ix0, iy1), p11 = GetRgb8(ix1, iy1);
  const float s = fx - x0, t = fy - y0;
  const float w00 = (1 - s) * (1 - t), w10 = s * (1 - t), w01 = (1 - s) * t, w11 = s * t;
  // The blend is cut to a whole number before the division, so each result is a multiple of 1/255.
  auto mix = [&](int a, int b, int c, int d) {
    return static_cast<float>(static_cast<int>(a * w00 + b * w10 + c * w01 + d * w11)) / 255.0f;
  };
  return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b), 1};
}

bool cImage::SwapChannels(int a, int b) {
  if (format < kImageR8 || format > kImageRgba32f || !pixels) return false;
  const int channels = cImageFormatChannels(format);
  if (a < 0 || b < 0 || a >= channels || b >= channels) return false;
  // Bytes per channel, read off the order of the format constants: 8-bit formats first, then
  // 16-bit, then 32-bit. tmp below has room for the widest.
  const int size = format <= kImageRgba8 ? 1 : format <= kImageRgba16f ? 2 : 4;
  const int count = PixelCount(0, levels);
  if (count < 0) return false;
  const int pixelBytes = size * channels;
  for (int64_t i = 0; i < count; ++i) {
    byte* p = pixels + i * pixelBytes;
    byte tmp[4];
    std::memcpy(tmp, p + a * size, size);
    std::memcpy(p + a * size, p + b * size, size);
    std::memcpy(p + b * size, tmp, size);
  }
  return true;
}

// Converts all levels into a new one-byte-per-pixel buffer; 16-bit images drop to 8 bits. On
// failure the image is unchanged.
bool cImage::ToGray() {
  if (format != kImageRgb8 && format != kImageRgba8 && format != kImageRgb16 && format != kImageRgba16) return false;
  if (!pixels) return false;
  const int count = PixelCount(0, levels);
  if (count < 0) return false;
  const int channels = cImageFormatChannels(format);
  const int size = format <= kImageRgba8 ? 1 : 2;
  byte* gray = new (std::nothrow) byte[count > 0 ? count : 1];
  if (!gray) return false;
  for (int64_t i = 0; i < count; ++i) {
    // A 16-bit channel is read by its high (second, little-endian) byte.
    const byte* p = pixels + i * channels * size + (size - 1);
    // The weights add up to 256, so the shift by 8 divides them out and 128 rounds: white stays
    // 255 and pure red 255 becomes 77.
    gray[i] = static_cast<byte>((p[0] * 77 + p[size] * 151 + p[2 * size] * 28 + 128) >> 8);
  }
  delete[] pixels;
  pixels = gray;
  format = kImageR8;
  return true;
}

bool cImage::ToNormalMap(bool heightInAlpha, float levelFactor) {
  // This replaces the pixels in place, so from here on a colour image is R8 even if a later step
  // returns false.
  if (format == kImageRgb8 || format == kImageRgba8) ToGray();
  if (format != kImageR8 || !pixels) return false;
  const int outFormat = heightInAlpha ? kImageRgba8 : kImageRgb8;
  const int outBytes = heightInAlpha ? 4 : 3;
  const int size = DataSize(0, levels, outFormat);
  if (size < 0) return false;
  byte* out = new (std::nothrow) byte[size > 0 ? size : 1];
  if (!out) return false;
  static constexpr int KX[5][5] = {
      {1, 2, 0, -2, -1}, {4, 8, 0, -8, -4}, {6, 12, 0, -12, -6}, {4, 8, 0, -8, -4}, {1, 2, 0, -2, -1}};
  static constexpr int KY[5][5] = {
      {1, 4, 6, 4, 1}, {2, 8, 12, 8, 2}, {0, 0, 0, 0, 0}, {-2, -8, -12, -8, -2}, {-1, -4, -6, -4, -1}};
  const int longest = width > height ? width : height;
  // A larger image gets a smaller z and so steeper normals. At a longest side of 128, z is 12240,
  // equal to the largest possible gx (255 times the kernel's positive sum of 48).
  float z = 1566720.0f / static_cast<float>(longest > 0 ? longest : 1);
  for (int i = 0; i < levels; ++i) {
    // Sides halve per level but stop at 1, so 8 x 2 goes to 4 x 1, then 2 x 1.
    const int w = (width >> i) > 1 ? width >> i : 1, h = (height >> i) > 1 ? height >> i : 1;
    const byte* P = GetLevel(i);
    byte* O = out + DataSize(0, i, outFormat);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float gx = 0, gy = 0;
        for (int r = 0; r < 5; ++r)
          for (int c = 0; c < 5; ++c) {
            // The mask wraps only when the side is a power of two: for w = 8, column -2 becomes 6.
            // A side of 1 masks everything to 0, so its gradient is 0.
            const float H = P[int64_t((y + r - 2) & (h - 1)) * w + ((x + c - 2) & (w - 1))];
            gx += H * KX[r][c];
            gy += H * KY[r][c];
          }
        float k = 1.0f / std::sqrt(z * z + gy * gy + gx * gx);
        if (!std::isfinite(k)) k = 0;  // a level factor of 0 on a flat level
        byte* o = O + (int64_t(y) * w + x) * outBytes;
        // Maps -1..1 to 0..255 with truncation: a zero component is stored as 127 and a full one
        // as 255.
        o[0] = static_cast<byte>(static_cast<int>((gx * k + 1) * 127.5f));
        o[1] = static_cast<byte>(static_cast<int>((gy * k + 1) * 127.5f));
        o[2] = static_cast<byte>(static_cast<int>((z * k + 1) * 127.5f));
        if (heightInAlpha) o[3] = P[int64_t(y) * w + x];
      }
    // A factor above 1 flattens the smaller levels, one below 1 steepens them.
    z *= levelFactor;
  }
  delete[] pixels;
  pixels = out;
  format = outFormat;
  return true;
}

}  // namespace comms
