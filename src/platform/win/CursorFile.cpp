// Cursor file reading of CursorFile.h.
#include "platform/win/CursorFile.h"

#include <cstring>

namespace platform {

namespace {

// Larger sides are refused, which also keeps the size products in ReadDib far from overflow.
constexpr int kMaxSide = 256;

// Neither U16 nor U32 checks bounds; the caller must have made sure that 2 or 4 bytes are there.
// Built byte by byte, they need no alignment.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The device-independent bitmap of one directory entry: header, palette, colour rows, mask rows.
bool ReadDib(const uint8_t* d, size_t size, CursorImage* out) {
  // The fixed header fields read below end at byte 36, so this check covers them all.
  if (size < 40) return false;
  const uint32_t headerSize = U32(d);
  const int32_t width = int32_t(U32(d + 4));
  // The height counts the colour rows and the mask rows together: a cursor 32 high says 64. An odd
  // value cannot be halved and is refused.
  const int32_t doubleHeight = int32_t(U32(d + 8));
  const int bpp = U16(d + 14);
  const uint32_t compression = U32(d + 16);
  uint32_t colorsUsed = U32(d + 32);
  if (headerSize < 40 || headerSize > size || compression != 0) return false;
  if (width <= 0 || width > kMaxSide || doubleHeight <= 0 || doubleHeight > 2 * kMaxSide || doubleHeight % 2)
    return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  const int height = doubleHeight / 2;
  size_t at = headerSize;
  uint32_t palette[256] = {};
  if (bpp <= 8) {
    const uint32_t maxColors = 1u << bpp;
    // A count of 0 means the full palette. Too large a count is cut to what the depth can index,
    // so palette[] is not overrun; entries the file leaves out stay black.
    if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
    if (size - at < size_t(colorsUsed) * 4) return false;
    for (uint32_t i = 0; i < colorsUsed; ++i) palette[i] = U32(d + at + i * 4) & 0xFFFFFF;
    at += size_t(colorsUsed) * 4;
  }
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, so 16 bytes, and their mask row
  // takes 4.
  const size_t colorStride = (size_t(width) * size_t(bpp) + 31) / 32 * 4;
  const size_t maskStride = (size_t(width) + 31) / 32 * 4;
  if (size - at < colorStride * size_t(height)) return false;
  const uint8_t* colorRows = d + at;
  at += colorStride * size_t(height);
  // Files whose mask is missing are read as fully shown.
  const uint8_t* maskRows = size - at >= maskStride * size_t(height) ? d + at : nullptr;
  std::vector<uint32_t> argb(size_t(width) * size_t(height));
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom up, so output row 0 comes from the last stored one.
    const uint8_t* row = colorRows + colorStride * size_t(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t c = 0;
      switch (bpp) {
        case 1: c = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
        case 4: c = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
        case 8: c = palette[row[x]]; break;
        case 24: c = uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 | uint32_t(row[x * 3 + 2]) << 16; break;
        case 32:
          c = U32(row + x * 4);
          if (c >> 24) anyAlpha = true;
          break;
      }
      argb[size_t(y) * size_t(width) + size_t(x)] = c;
    }
  }
  // If any pixel of a 32-bit image has alpha, the image's own alpha is used and the mask ignored.
  // Otherwise the mask decides: a 1 bit gives a fully clear pixel, a 0 bit an opaque one.
  if (!anyAlpha) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* mask = maskRows ? maskRows + maskStride * size_t(height - 1 - y) : nullptr;
      for (int x = 0; x < width; ++x) {
        const bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
        uint32_t& c = argb[size_t(y) * size_t(width) + size_t(x)];
        c = transparent ? 0 : (c & 0xFFFFFF) | 0xFF000000u;
      }
    }
  }
  out->width = width;
  out->height = height;
  out->argb.swap(argb);
  return true;
}

bool ReadCur(const uint8_t* d, size_t size, CursorImage* out) {
  // The 6-byte directory header and one 16-byte entry must be there. Type 1 (icon) is taken as
  // well as type 2 (cursor), and only the first entry is read.
  if (size < 6 + 16 || U16(d) != 0 || (U16(d + 2) != 2 && U16(d + 2) != 1) || U16(d + 4) == 0) return false;
  const uint8_t* entry = d + 6;
  const uint32_t bytes = U32(entry + 8), offset = U32(entry + 12);
  // Compared by subtraction, because offset + bytes could wrap around in 32 bits.
  if (offset > size || bytes > size - offset) return false;
  CursorImage image;
  if (!ReadDib(d + offset, bytes, &image)) return false;
  image.hotX = U16(entry + 4);
  image.hotY = U16(entry + 6);
  // A hot spot outside the image moves to its edge: 40 in a cursor 32 wide becomes 31.
  if (image.hotX >= image.width) image.hotX = image.width - 1;
  if (image.hotY >= image.height) image.hotY = image.height - 1;
  *out = std::move(image);
  return true;
}

// The first "icon" chunk of the "fram" list of a RIFF "ACON" file.
bool ReadAni(const uint8_t* d, size_t size, CursorImage* out) {
  size_t end = size;
  const uint32_t riffSize = U32(d + 4);
  // The size in the file can shorten the range but not extend it past the data. It excludes the
  // first 8 bytes, hence the + 8.
  if (riffSize < end - 8) end = size_t(riffSize) + 8;
  size_t at = 12;
  // Both tests are needed: once padding carries `at` past `end`, the unsigned difference wraps to
  // a huge number and only the second test stops the loop.
  while (end - at >= 8 && at < end) {
    const uint32_t chunkSize = U32(d + at + 4);
    const size_t body = at + 8;
    if (chunkSize > end - body) return false;
    if (std::memcmp(d + at, "LIST", 4) == 0 && chunkSize >= 4 && std::memcmp(d + body, "fram", 4) == 0) {
      size_t in = body + 4;
      const size_t listEnd = body + chunkSize;
      while (listEnd - in >= 8 && in < listEnd) {
        const uint32_t n = U32(d + in + 4);
        if (n > listEnd - in - 8) return false;
        if (std::memcmp(d + in, "icon", 4) == 0) return ReadCur(d + in + 8, n, out);
        in += 8 + size_t(n) + (n & 1);
      }
      return false;
    }
    // Chunks start at even offsets: a chunk of 5 bytes is followed by one byte of padding.
    at = body + size_t(chunkSize) + (chunkSize & 1);
  }
  return false;
}

}  // namespace

// Needs 12 bytes before it compares the RIFF marks, which ReadAni then relies on for its own first
// reads; everything else is tried as a .cur file.
bool ReadCursorFile(const uint8_t* data, size_t size, CursorImage* out) {
  if (!data || !out) return false;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "ACON", 4) == 0)
    return ReadAni(data, size, out);
  return ReadCur(data, size, out);
}

}  // namespace platform
