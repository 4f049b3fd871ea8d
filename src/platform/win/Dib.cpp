/*
 * Parses, decodes and builds device-independent bitmaps and converts them to and from BMP files.
 * ReadHeaderOnly does the shared header work: it finds where the rows begin without checking that
 * they are present. ReadDibHeader adds the row checks, and DecodeDib relies on those before it
 * indexes any pixel. The two file conversions use ReadHeaderOnly alone, so they also carry images
 * that DecodeDib refuses. The code keeps no state between calls.
 */
#include "platform/win/Dib.h"

#include <cstring>

namespace platform {

namespace {

// Assembled byte by byte, so the pointer needs no alignment and the result does not depend on the
// host's byte order.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The header fields and the offset of the rows, without looking at the rows.
bool ReadHeaderOnly(const uint8_t* data, size_t size, DibInfo& info) {
  // The fixed fields read below end at byte 36, so 40 bytes cover them all. `info` is filled in
  // along the way and may be half written when this returns false; callers pass a scratch object.
  if (!data || size < 40) return false;
  const uint32_t headerSize = U32(data);
  if (headerSize < 40 || headerSize > size) return false;
  const int32_t width = int32_t(U32(data + 4));
  const int32_t height = int32_t(U32(data + 8));
  // INT32_MIN is refused because its negation two lines down does not fit an int32_t.
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  info.headerSize = headerSize;
  info.width = width;
  info.height = height < 0 ? -height : height;
  info.topDown = height < 0;
  info.bitCount = U16(data + 14);
  info.compression = U32(data + 16);
  const uint32_t colorsUsed = U32(data + 32);
  size_t offset = headerSize;
  if (info.compression == BI_BITFIELDS) {
    // A 40-byte header is followed by the red, green and blue masks; longer headers hold them (from byte
    // 40) and, from 56 bytes on, an alpha mask.
    const size_t count = headerSize >= 56 ? 4 : 3;
    // Three masks starting at byte 40 end at byte 52, so a header of 41 to 51 bytes would cut
    // through them.
    if (headerSize > 40 && headerSize < 52) return false;
    // With the short header the masks lie outside it and push the table and rows back by 3 * 4
    // bytes; in longer headers headerSize already counts them.
    if (headerSize == 40) offset += 12;
    if (40 + 4 * count > size) return false;
    for (size_t k = 0; k < 4; ++k) info.masks[k] = k < count ? U32(data + 40 + 4 * k) : 0;
  } else if (info.compression == BI_RGB) {
    info.masks[0] = 0x00FF0000u, info.masks[1] = 0x0000FF00u, info.masks[2] = 0x000000FFu, info.masks[3] = 0;
  }
  // An optional table for 24 and 32 bits, the palette for fewer; either way it lies before the rows.
  size_t table = colorsUsed;
  // Zero colours used means a full palette at low depths: 8 bits give 256 entries, so after a
  // 40-byte header the rows start at 40 + 1024 = 1064.
  if (table == 0 && info.bitCount > 0 && info.bitCount <= 8) table = size_t(1) << info.bitCount;
  // Compared with size / 4 before multiplying, so table * 4 cannot overflow.
  if (table > size / 4) return false;
  offset += table * 4;
  if (offset > size) return false;
  info.pixelOffset = offset;
  return true;
}

// Where a mask's lowest bit lies and how many bits it spans.
void MaskShape(uint32_t mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  // Without this return the first loop would never end, since a zero mask has no low bit to find.
  // For 0xF800 the loops give shift 11 and bits 5.
  if (!mask) return;
  while (!(mask & 1u)) mask >>= 1, ++shift;
  while (mask & 1u) mask >>= 1, ++bits;
}

// A field of a pixel scaled to 0..255.
uint32_t Field(uint32_t pixel, uint32_t mask, int shift, int bits) {
  const uint32_t v = (pixel & mask) >> shift;
  // Wide fields lose their low bits; narrow ones are stretched with rounding. A 5-bit 16 gives (16
  // * 255 + 15) / 31 = 132, and 31 gives 255. A mask of 0 bits would divide by zero, so callers
  // must not pass one.
  if (bits >= 8) return v >> (bits - 8);
  const uint32_t max = (1u << bits) - 1;
  return (v * 255 + max / 2) / max;
}

}  // namespace

bool ReadDibHeader(const uint8_t* data, size_t size, DibInfo& info) {
  // Read into a local so that the caller's `info` changes only on success.
  DibInfo read;
  if (!ReadHeaderOnly(data, size, read)) return false;
  if (read.bitCount == 24 || read.bitCount == 32) {
    // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes with one of padding.
    const uint64_t stride = ((uint64_t(read.width) * uint64_t(read.bitCount) + 31) / 32) * 4;
    const uint64_t bytes = stride * uint64_t(read.height);
    if (stride == 0 || bytes / stride != uint64_t(read.height)) return false;
    // The subtraction cannot wrap, because ReadHeaderOnly has already refused an offset beyond
    // `size`.
    if (bytes > uint64_t(size) - read.pixelOffset) return false;
    read.stride = size_t(stride);
  } else {
    read.stride = 0;
  }
  info = read;
  return true;
}

bool DecodeDib(const uint8_t* data, size_t size, DibInfo& info, std::vector<uint32_t>& pixels) {
  pixels.clear();
  DibInfo h;
  if (!ReadDibHeader(data, size, h)) return false;
  const bool rgb24 = h.bitCount == 24 && h.compression == BI_RGB;
  const bool rgb32 = h.bitCount == 32 && h.compression == BI_RGB;
  const bool fields32 = h.bitCount == 32 && h.compression == BI_BITFIELDS;
  if (!rgb24 && !rgb32 && !fields32) return false;
  int shift[4], bits[4];
  for (int k = 0; k < 4; ++k) MaskShape(h.masks[k], shift[k], bits[k]);
  if (fields32 && (!h.masks[0] || !h.masks[1] || !h.masks[2])) return false;

  const size_t w = size_t(h.width), rows = size_t(h.height);
  // By now the rows are known to lie within the data, at 3 or 4 bytes a pixel, so a small input
  // cannot claim a huge image and force a large allocation.
  pixels.resize(w * rows);
  for (size_t r = 0; r < rows; ++r) {
    // Output row 0 is the bottom row.
    const size_t stored = h.topDown ? rows - 1 - r : r;
    // The source is recomputed for each row, which skips the padding. In a top-down image of 3
    // rows, output row 0 reads stored row 2.
    const uint8_t* src = data + h.pixelOffset + stored * h.stride;
    uint32_t* dst = pixels.data() + r * w;
    if (rgb24) {
      for (size_t x = 0; x < w; ++x, src += 3)
        dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
    } else if (rgb32) {
      for (size_t x = 0; x < w; ++x, src += 4) dst[x] = U32(src);
    } else {
      for (size_t x = 0; x < w; ++x, src += 4) {
        const uint32_t p = U32(src);
        const uint32_t a = h.masks[3] ? Field(p, h.masks[3], shift[3], bits[3]) : 0xFF;
        dst[x] = a << 24 | Field(p, h.masks[0], shift[0], bits[0]) << 16 | Field(p, h.masks[1], shift[1], bits[1]) << 8 |
                 Field(p, h.masks[2], shift[2], bits[2]);
      }
    }
  }
  info = h;
  return true;
}

// Needs no row padding because each pixel fills 4 bytes. DecodeDib returns the bottom row first,
// so decoding this result yields the rows in the reverse of the order given here.
std::vector<uint8_t> MakeDib32(const uint32_t* pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> out;
  if (!pixels || width <= 0 || height <= 0) return out;
  out.reserve(40 + size_t(width) * size_t(height) * 4);
  Put32(out, 40);
  Put32(out, uint32_t(width));
  Put32(out, uint32_t(height));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, BI_RGB);
  Put32(out, 0);   // image size: may be 0 for BI_RGB
  Put32(out, 1);   // pixels per metre
  Put32(out, 1);
  Put32(out, 0);   // colours used
  Put32(out, 0);   // colours important
  for (int32_t y = height - 1; y >= 0; --y)
    for (int32_t x = 0; x < width; ++x) Put32(out, pixels[size_t(y) * size_t(width) + size_t(x)]);
  return out;
}

std::vector<uint8_t> DibToBmpFile(const uint8_t* dib, size_t size) {
  std::vector<uint8_t> out;
  DibInfo info;
  // The size limit keeps 14 + size within the 32-bit file size field. The rows themselves are not
  // checked.
  if (!ReadHeaderOnly(dib, size, info) || size > 0xFFFFFFFFu - 14) return out;
  out.reserve(14 + size);
  out.push_back('B');
  out.push_back('M');
  Put32(out, uint32_t(14 + size));
  Put32(out, 0);
  Put32(out, uint32_t(14 + info.pixelOffset));
  out.insert(out.end(), dib, dib + size);
  return out;
}

bool BmpFileToDib(const uint8_t* file, size_t size, std::vector<uint8_t>& dib) {
  if (!file || size < 14 + 40 || file[0] != 'B' || file[1] != 'M') return false;
  const uint8_t* body = file + 14;
  const size_t bodySize = size - 14;
  DibInfo info;
  if (!ReadHeaderOnly(body, bodySize, info)) return false;
  // The rows start where the file header says; a gap after the header and table is dropped.
  const uint64_t rows = U32(file + 10);
  // With a 40-byte header and no table the rows would start at 54; if the file says 70, the 16
  // bytes between are left out, so that the offset computed from the header is right again. An
  // offset that points into the header or past the end is ignored and the body is copied as it is.
  if (rows >= 14 + info.pixelOffset && rows <= size) {
    dib.assign(body, body + info.pixelOffset);
    dib.insert(dib.end(), file + rows, file + size);
  } else {
    dib.assign(body, body + bodySize);
  }
  return true;
}

}  // namespace platform
