// cBitmap storage, BMP files and the whole-picture filters.
//
// BMP file: a 14-byte file header ("BM", file size, two reserved words, pixel offset) and the 40-byte
// information header, little-endian, then the rows. Files read may be 24- or 32-bit, uncompressed (a 32-bit
// file may carry the standard channel masks), with a longer information header, a pixel offset past the
// headers and top-down rows (negative height); every field is checked against the file size in 64-bit
// arithmetic before anything is allocated. The picture in memory is always 24-bit and bottom-up.
#include "comms/cBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/win/File.h"
#include "platform/win/ReplacementFile.h"

namespace comms {

namespace {

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, (15 + 3) / 4 * 4 = 16. The
// product is formed in 64 bits, but the result is narrowed to 32.
int32_t StrideOf(int64_t width, int bytesPerPixel) {
  return static_cast<int32_t>((width * bytesPerPixel + 3) / 4 * 4);
}

// Built byte by byte, so p needs no alignment and the host's byte order plays no part.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
// The image size is a 32-bit field; no picture larger than this is made or read.
constexpr int64_t kMaxImageBytes = 0x7FFFFFFF;

}  // namespace

cRgb cRgbFromColor(const cColor& c) {
  return {static_cast<uint8_t>(cColorChannelToByte(c.r)), static_cast<uint8_t>(cColorChannelToByte(c.g)),
          static_cast<uint8_t>(cColorChannelToByte(c.b))};
}

cColor cColorFromRgb(const cRgb& p) {
  constexpr float k = 0.003921569f;
  return {p.r * k, p.g * k, p.b * k, 1};
}

// The self test must come before Free, which would delete the very pixels to be copied. When the
// allocation fails the target stays empty; its former picture is already gone.
cBitmap& cBitmap::operator=(const cBitmap& other) {
  if (this == &other) return *this;
  Free();
  if (!other.pixels) return *this;
  pixels = new (std::nothrow) uint8_t[other.info.imageSize];
  if (!pixels) return *this;
  info = other.info;
  stride = other.stride;
  std::memcpy(pixels, other.pixels, other.info.imageSize);
  return *this;
}

// Reports nothing: after a size that is not positive, one over the limit or a failed allocation
// the bitmap is simply empty, so callers test pixels afterwards.
void cBitmap::Create(int width, int height) {
  Free();
  if (width <= 0 || height <= 0) return;
  const int32_t s = StrideOf(width, 3);
  // Formed in 64 bits because 32 would wrap: 40000 x 40000 has a stride of 120000 and needs
  // 4,800,000,000 bytes, which the next test refuses.
  const int64_t size = int64_t(s) * height;
  if (int64_t(width) * 3 > kMaxImageBytes || size > kMaxImageBytes) return;
  pixels = new (std::nothrow) uint8_t[size];
  if (!pixels) return;
  stride = s;
  info.size = kInfoHeader;
  info.width = width;
  info.height = height;
  info.planes = 1;
  info.bitCount = 24;
  info.imageSize = static_cast<uint32_t>(size);
}

// May be called repeatedly, as deleting null does nothing. Resetting the header makes width and
// height 0, so loops bounded by them do not run on an empty bitmap.
void cBitmap::Free() {
  delete[] pixels;
  pixels = nullptr;
  info = cBitmapInfoHeader();
  stride = 0;
}

cRgb cBitmap::GetPixel(int x, int y) const {
  if (!pixels || x < 0 || y < 0 || x >= info.width || y >= info.height) return {};
  const uint8_t* p = pixels + int64_t(info.height - 1 - y) * stride + 3 * x;
  return {p[2], p[1], p[0]};
}

void cBitmap::SetPixel(int x, int y, const cRgb& c) {
  if (!pixels || x < 0 || y < 0 || x >= info.width || y >= info.height) return;
  uint8_t* p = pixels + int64_t(info.height - 1 - y) * stride + 3 * x;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// Writes the block directly in memory order; the bottom-up layout does not matter when every row
// gets the same colour.
void cBitmap::Fill(const cRgb& c) {
  if (!pixels) return;
  for (int y = 0; y < info.height; ++y) {
    uint8_t* p = pixels + int64_t(y) * stride;
    for (int x = 0; x < info.width; ++x, p += 3) {
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
}

cRgb cBitmap::SampleBilinear(float u, float v) const {
  if (!pixels) return {};
  const int w = info.width, h = info.height;
  // Pixel centres lie at half steps, hence the 0.5. With w = 4, u = 0.5 gives fx = 1.5, an even
  // blend of columns 1 and 2.
  const float fx = w * u - 0.5f, fy = h * v - 0.5f;
  auto clampTo = [](float f, int n) {
    if (!(f > 0)) return 0;  // NaN too
    const int i = f >= n - 1 ? n - 1 : static_cast<int>(f);
    return i;
  };
  const int x0 = clampTo(std::floor(fx), w), x1 = clampTo(std::ceil(fx), w);
  const int y0 = clampTo(std::floor(fy), h), y1 = clampTo(std::ceil(fy), h);
  const cRgb p00 = GetPixel(x0, y0), p10 = GetPixel(x1, y0), p01 = GetPixel(x0, y1), p11 = GetPixel(x1, y1);
  // At the rim both columns clamp to the same pixel, and since the weights still add up to 1 that
  // pixel comes out: w = 4, u = 0 gives s = -0.5 and weights 1.5 and -0.5, both on column 0.
  const float s = fx - x0, t = fy - y0;
  const float w00 = (1 - s) * (1 - t), w10 = s * (1 - t), w01 = (1 - s) * t, w11 = s * t;
  auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const float f = a * w00 + b * w10 + c * w01 + d * w11;
    // The cast cuts the fraction off: halfway between 0 and 255 gives 127.
    return static_cast<uint8_t>(f <= 0 ? 0 : f >= 255 ? 255 : static_cast<int>(f));
  };
  return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b)};
}

void cBitmap::Blit(int x, int y, const cBitmap& source) {
  // The ends are summed in 64 bits so that a large offset plus the source size cannot overflow. A
  // negative x or y starts at 0 here and further inside the source: x = -3 begins with source
  // column 3.
  const int rowEnd = std::min<int64_t>(info.height, int64_t(y) + source.info.height);
  const int colEnd = std::min<int64_t>(info.width, int64_t(x) + source.info.width);
  for (int row = y < 0 ? 0 : y; row < rowEnd; ++row)
    for (int col = x < 0 ? 0 : x; col < colEnd; ++col) SetPixel(col, row, source.GetPixel(col - x, row - y));
}

cRgb cBitmap::BoxAverage(int x, int y, int size) const {
  cColor sum = cColorBlack;
  int count = 0;
  for (int j = 0; j < size; ++j)
    for (int k = 0; k < size; ++k)
      if (x + k < info.width && y + j < info.height) {
        sum += cColorFromRgb(GetPixel(x + k, y + j));
        ++count;
      }
  // Divides by the pixels actually added, so a block reaching past the right or bottom edge is not
  // darkened. With none added, the sum stays black.
  if (count != 0) sum /= static_cast<float>(count);
  return cRgbFromColor(sum);
}

void cBitmap::Downsample(int factor) {
  if (factor < 1) return;
  cBitmap small;
  // The division drops leftover columns and rows: a width of 10 with factor 4 gives 2, and columns
  // 8 and 9 are lost. A factor larger than either side gives a size of 0 and leaves the bitmap
  // empty.
  small.Create(info.width / factor, info.height / factor);
  for (int y = 0; y < small.info.height; ++y)
    for (int x = 0; x < small.info.width; ++x) small.SetPixel(x, y, BoxAverage(factor * x, factor * y, factor));
  *this = small;
}

void cBitmap::Sharpen(float a) {
  if (!pixels) return;
  // Results go to a copy so that each pixel is computed from unchanged neighbours, not from ones
  // already filtered.
  cBitmap work = *this;
  for (int y = 1; y < info.height; ++y)
    for (int x = 1; x < info.width; ++x) {
      const cColor c = cColorFromRgb(GetPixel(x, y));
      cColor d = cColorFromRgb(GetPixel(x - 1, y - 1)) + cColorFromRgb(GetPixel(x + 1, y - 1)) +
                 cColorFromRgb(GetPixel(x - 1, y + 1)) + cColorFromRgb(GetPixel(x + 1, y + 1));
      d /= 4;
      cColor r = c - d * a;
      // Dividing by 1 - a keeps flat areas as they are, since c = d gives c again; a must not be
      // 1. With a = 0.5, c = 0.6 and d = 0.4 the channel becomes (0.6 - 0.2) / 0.5 = 0.8.
      r /= (1 - a);
      work.SetPixel(x, y, cRgbFromColor(r));
    }
  *this = work;
}

bool cBitmap::SaveBmp(const char* path) const {
  if (!pixels || !path || !*path) return false;
  uint8_t head[kFileHeader + kInfoHeader] = {};
  Put16(head, 0x4D42);
  // For a 2 x 2 picture the stride is 8 and the image 16 bytes, so the file size is 40 + 16 + 14 =
  // 70 and the pixel offset below is 54.
  Put32(head + 2, info.size + info.imageSize + kFileHeader);
  Put32(head + 10, info.size + kFileHeader);
  uint8_t* h = head + kFileHeader;
  Put32(h, info.size);
  Put32(h + 4, static_cast<uint32_t>(info.width));
  Put32(h + 8, static_cast<uint32_t>(info.height));
  Put16(h + 12, info.planes);
  Put16(h + 14, info.bitCount);
  Put32(h + 16, info.compression);
  Put32(h + 20, info.imageSize);
  Put32(h + 24, static_cast<uint32_t>(info.xPelsPerMeter));
  Put32(h + 28, static_cast<uint32_t>(info.yPelsPerMeter));
  Put32(h + 32, info.colorsUsed);
  Put32(h + 36, info.colorsImportant);

  // A failed save never leaves a half-written file where a good one was.
  platform::ReplacementFile file(path);
  if (!file.IsOpen()) return false;
  file.Write(head, sizeof(head));
  file.Write(pixels, info.imageSize);
  // The results of the two writes are not looked at here; the answer is Commit's.
  return file.Commit();
}

bool cBitmap::LoadBmp(const char* path) {
  Free();
  if (!path) return false;
  HANDLE f = platform::OpenFileForRead(path);
  if (f == INVALID_HANDLE_VALUE) return false;
  const DWORD size = platform::GetFileSize(f);
  std::vector<uint8_t> data;
  bool ok = size != 0xFFFFFFFF && size <= kMaxImageBytes;
  if (ok) {
    data.resize(size);
    DWORD read = 0;
    // An empty file skips the read and is then turned down by LoadBmpFromMemory as shorter than
    // its headers.
    ok = size == 0 || (platform::ReadFile(f, data.data(), size, &read) && read == size);
  }
  platform::CloseHandle(f);
  return ok && LoadBmpFromMemory(data.data(), static_cast<int64_t>(data.size()));
}

bool cBitmap::LoadBmpFromMemory(const uint8_t* data, int64_t size) {
  Free();
  if (!data || size < kFileHeader + kInfoHeader || U16(data) != 0x4D42) return false;
  const uint8_t* h = data + kFileHeader;
  // The fields are widened to 64 bits so that the sums and the negated height below cannot
  // overflow, whatever the file holds.
  const int64_t offset = U32(data + 10);
  const int64_t infoSize = U32(h);
  const int64_t width = static_cast<int32_t>(U32(h + 4));
  const int64_t rawHeight = static_cast<int32_t>(U32(h + 8));
  const int bits = U16(h + 14);
  const uint32_t compression = U32(h + 16);
  if (bits != 24 && bits != 32) return false;
  // Compression 3 announces channel masks. They are not read: the pixel bytes are taken as blue,
  // green, red and one dropped byte.
  if (!(compression == 0 || (bits == 32 && compression == 3))) return false;
  const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (width <= 0 || height <= 0 || infoSize < kInfoHeader || infoSize > size - kFileHeader) return false;
  const int bpp = bits / 8;
  const int64_t rowBytes = (width * bpp + 3) / 4 * 4;
  if (offset < kFileHeader + infoSize || offset > size) return false;
  // Dividing avoids a product of two file values. For 3 x 2 pixels at 24 bits rowBytes is 12: with
  // 24 bytes after the offset 24 / 2 = 12 passes, with 23 the quotient is 11 and the file is
  // refused.
  if (rowBytes > (size - offset) / height) return false;  // the rows must lie wholly inside the file

  Create(static_cast<int>(width), static_cast<int>(height));
  if (!pixels) return false;
  for (int64_t row = 0; row < height; ++row) {
    // Stored row `row` is picture row height-1-row for bottom-up files, row for top-down ones.
    const uint8_t* src = data + offset + row * rowBytes;
    const int64_t y = rawHeight < 0 ? row : height - 1 - row;
    // Flips the picture row back to its place in memory: bottom-up files keep their row order,
    // while row 0 of a top-down file of height 4 lands in memory row 3.
    uint8_t* dst = pixels + (height - 1 - y) * stride;
    for (int64_t x = 0; x < width; ++x, src += bpp, dst += 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
  }
  return true;
}

void cBitmap::To24Bit() {
  if (info.bitCount != 32 || !pixels) return;
  const int32_t oldStride = StrideOf(info.width, 4);
  uint8_t* old = pixels;
  const int w = info.width, h = info.height;
  // Create begins with Free, which would delete the old block while it is still needed; clearing
  // the pointer leaves `old` as its owner. Free also resets the header, which is why w and h were
  // saved first.
  pixels = nullptr;
  Create(w, h);
  if (pixels) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = old + int64_t(h - 1 - y) * oldStride + 4 * int64_t(x);
        SetPixel(x, y, {p[2], p[1], p[0]});
      }
  }
  // Released whether or not Create succeeded; after a failure the bitmap is empty.
  delete[] old;
}

}  // namespace comms
