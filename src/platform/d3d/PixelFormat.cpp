/*
 * Computes the memory sizes of Direct3D formats and converts their pixels to and from 8-bit RGBA.
 * DecodeToRgba and EncodeFromRgba both split in two: block formats go block by block through
 * DecodeDxtBlock or stb_dxt, the others pixel by pixel through a switch. Both ask
 * IsStorableColorFormat first and take their step from BytesPerBlock or BytesPerPixel, so a new
 * format has to enter the size table, the storable list and both switches together. No state is
 * kept between calls. The caller supplies all buffers, sized for the pitch it passes and the rows
 * RowCount gives.
 */
#include "platform/d3d/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace platform::d3d {

namespace {

// Put together byte by byte, so the result is little-endian on any host and p needs no alignment.
uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// The copy through memcpy allows an unaligned p; unlike Rd16 and Rd32 it takes the bytes in the
// host's order.
float RdF(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
void Wr16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void WrF(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// Scales a value of `bits` bits to 0..255, rounding to nearest; v must not exceed the field's
// maximum, or the cast cuts it. Example: 16 in 5 bits gives (16 * 255 + 15) / 31 = 132.
uint8_t Expand(uint32_t v, int bits) {
  uint32_t max = (1u << bits) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}
// Reverse of Expand, also rounded, so that a value expanded from a narrow field returns to itself:
// 132 to 5 bits gives (132 * 31 + 127) / 255 = 16.
uint32_t Shrink(uint8_t v, int bits) {
  uint32_t max = (1u << bits) - 1;
  return (static_cast<uint32_t>(v) * max + 127) / 255;
}
uint8_t FromUnit(float f) {
  // Written as a negated test so that NaN, for which every comparison is false, also ends up as 0
  // and does not reach lround.
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(f * 255.0f));
}
float ToUnit(uint8_t v) { return static_cast<float>(v) / 255.0f; }

// 5:6:5 colour to RGB8 with the usual bit replication.
Rgba8 From565(uint16_t c) {
  Rgba8 p;
  p.r = Expand((c >> 11) & 31, 5);
  p.g = Expand((c >> 5) & 63, 6);
  p.b = Expand(c & 31, 5);
  p.a = 255;
  return p;
}

// Decodes the 8-byte colour part of a block: two 5:6:5 end colours, then sixteen 2-bit palette
// indices. Only DXT1 gives the order of the end colours a meaning, so the other formats pass dxt1
// = false and get the four-colour palette whatever the order.
void DecodeColorBlock(const uint8_t* b, bool dxt1, Rgba8 out[16]) {
  uint16_t c0 = Rd16(b), c1 = Rd16(b + 2);
  Rgba8 pal[4];
  pal[0] = From565(c0);
  pal[1] = From565(c1);
  if (c0 > c1 || !dxt1) {
    // Two colours at one and two thirds between the ends, with the division truncating: ends of
    // 255 and 0 give 170 and 85.
    pal[2] = Rgba8{static_cast<uint8_t>((2 * pal[0].r + pal[1].r) / 3), static_cast<uint8_t>((2 * pal[0].g + pal[1].g) / 3),
                   static_cast<uint8_t>((2 * pal[0].b + pal[1].b) / 3), 255};
    pal[3] = Rgba8{static_cast<uint8_t>((pal[0].r + 2 * pal[1].r) / 3), static_cast<uint8_t>((pal[0].g + 2 * pal[1].g) / 3),
                   static_cast<uint8_t>((pal[0].b + 2 * pal[1].b) / 3), 255};
  } else {
    pal[2] = Rgba8{static_cast<uint8_t>((pal[0].r + pal[1].r) / 2), static_cast<uint8_t>((pal[0].g + pal[1].g) / 2),
                   static_cast<uint8_t>((pal[0].b + pal[1].b) / 2), 255};
    // In the three-colour mode index 3 is transparent black, the only way a DXT1 block yields
    // alpha 0.
    pal[3] = Rgba8{0, 0, 0, 0};
  }
  // Pixel 0 sits in the lowest two bits and the pixels run row by row, so pixel 5 (second row,
  // second column) uses bits 10 and 11.
  uint32_t idx = Rd32(b + 4);
  for (int i = 0; i < 16; ++i) out[i] = pal[(idx >> (2 * i)) & 3];
}

}  // namespace

bool IsBlockCompressed(D3DFORMAT f) {
  return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// None of these is in IsStorableColorFormat, so the converters refuse depth pixels.
bool IsDepthFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_D32_LOCKABLE: return true;
    default: return false;
  }
}

// A size here does not mean that the format can be converted: P8, A4L4, R3G3B2 and the depth
// formats have one but no converter. DXT formats return 0, so callers must branch on
// IsBlockCompressed before they use the result as a step.
int BytesPerPixel(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_R3G3B2:
    case D3DFMT_A4L4:
    case D3DFMT_P8: return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_INDEX16: return 2;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_INDEX32: return 4;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    default: return 0;
  }
}

int BytesPerBlock(D3DFORMAT f) {
  if (f == D3DFMT_DXT1) return 8;
  if (IsBlockCompressed(f)) return 16;
  return 0;
}

// Has to agree with the cases of both conversion switches. A format listed here without a case
// there would pass the first check and fail only at its first pixel.
bool IsStorableColorFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
    case D3DFMT_V8U8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return true;
    default: return false;
  }
}

// A width of 0 counts as 1. Example for width 5: DXT1 needs two blocks, 16 bytes; R8G8B8 needs 15
// bytes, rounded up to 16. A format without a size gives 0.
UINT RowPitch(D3DFORMAT f, UINT width) {
  if (IsBlockCompressed(f)) return ((std::max<UINT>(width, 1) + 3) / 4) * static_cast<UINT>(BytesPerBlock(f));
  UINT bytes = std::max<UINT>(width, 1) * static_cast<UINT>(BytesPerPixel(f));
  return (bytes + 3) & ~3u;
}

// A partly covered row of blocks counts as a full one: height 5 makes two block rows.
UINT RowCount(D3DFORMAT f, UINT height) {
  if (IsBlockCompressed(f)) return (std::max<UINT>(height, 1) + 3) / 4;
  return std::max<UINT>(height, 1);
}

// Widened to size_t before the multiplication, so that large levels do not wrap in 32 bits. An 8 x
// 8 DXT5 level is 32 bytes per block row times 2 rows, 64 bytes.
size_t LevelBytes(D3DFORMAT f, UINT width, UINT height) {
  return static_cast<size_t>(RowPitch(f, width)) * RowCount(f, height);
}

// Halves the largest dimension until it reaches 1, counting the levels: 256 x 64 gives 9. The 1u
// in the maximum makes an all-zero size one level.
UINT FullMipCount(UINT width, UINT height, UINT depth) {
  UINT m = std::max({width, height, depth, 1u});
  UINT n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Splits the half into sign, 5-bit exponent and 10-bit mantissa and rebuilds the value with ldexp.
// Example: 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^(15 - 25) = 1.
float HalfToFloat(uint16_t h) {
  uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, mant = h & 1023;
  float v;
  // Zero and subnormal halves have no implied leading one; their mantissa counts units of 2^-24.
  if (exp == 0)
    v = std::ldexp(static_cast<float>(mant), -24);
  else if (exp == 31)
    v = mant ? NAN : INFINITY;
  else
    v = std::ldexp(static_cast<float>(mant | 1024), static_cast<int>(exp) - 25);
  // Negating the finished value keeps the sign of zero and of infinity as well.
  return sign ? -v : v;
}

// Rounds to the nearest half. Example: for 1.0 frexp returns 0.5 and e = 1, which gives mantissa 0
// and exponent 15, so 0x3C00.
uint16_t FloatToHalf(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t sign = (x >> 16) & 0x8000;
  float a = std::fabs(f);
  // Any NaN becomes one quiet NaN; its sign stays, its payload is dropped.
  if (std::isnan(f)) return static_cast<uint16_t>(sign | 0x7E00);
  // The largest finite half is 65504 and the next step would be 65536. From the midpoint 65520 on,
  // values round up to infinity.
  if (a >= 65520.0f) return static_cast<uint16_t>(sign | 0x7C00);
  // Below 2^-14 the value is counted in units of 2^-24 with exponent bits 0. If rounding reaches
  // 1024 the bits become 0x0400, which is the smallest normal half, so no extra carry is needed.
  if (a < 6.103515625e-05f) {  // subnormal half
    return static_cast<uint16_t>(sign | static_cast<uint32_t>(std::lround(a / 5.9604644775390625e-08f)));
  }
  int e;
  float m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
  // Doubling m brings it into [1, 2); without the implied one, the rest is the fraction in
  // 1024ths. For 1.5, m is 0.75 and the mantissa 512.
  uint32_t mant = static_cast<uint32_t>(std::lround((m * 2.0f - 1.0f) * 1024.0f));
  uint32_t exp = static_cast<uint32_t>(e - 1 + 15);
  // Rounding can lift a value just below a power of two to a full 1024. The carry then goes into
  // the exponent, as the mantissa field has only 10 bits.
  if (mant == 1024) {
    mant = 0;
    ++exp;
  }
  if (exp >= 31) return static_cast<uint16_t>(sign | 0x7C00);
  return static_cast<uint16_t>(sign | (exp << 10) | mant);
}

// DXT2 is decoded like DXT3 and DXT4 like DXT5. The colours come out as stored, with no division
// by alpha.
void DecodeDxtBlock(D3DFORMAT f, const uint8_t* block, Rgba8 out[16]) {
  if (f == D3DFMT_DXT1) {
    DecodeColorBlock(block, true, out);
    return;
  }
  // In the 16-byte formats the alpha half comes first and the colour half starts at byte 8. The
  // colour step sets alpha too, so the alpha loops below have to run after it.
  DecodeColorBlock(block + 8, false, out);
  if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
    // Four bits of alpha per pixel, the even pixel in the low half of the byte; times 17 maps 15
    // to 255 exactly.
    for (int i = 0; i < 16; ++i) out[i].a = static_cast<uint8_t>(((block[i / 2] >> ((i & 1) * 4)) & 15) * 17);
    return;
  }
  uint8_t a0 = block[0], a1 = block[1];
  uint8_t pal[8];
  pal[0] = a0;
  pal[1] = a1;
  // The order of the end values selects the palette. With a0 > a1 there are six steps between
  // them: 255 and 0 give (6 * 255) / 7 = 218 for entry 2.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) pal[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
  } else {
    // Otherwise there are four steps, and the last two entries are fixed at 0 and 255. For 0 and
    // 255, entry 2 is 255 / 5 = 51.
    for (int i = 1; i < 5; ++i) pal[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
    pal[6] = 0;
    pal[7] = 255;
  }
  uint64_t bits = 0;
  // The 3-bit indices cross byte borders (pixel 2 takes bits 6 to 8), so all 48 bits are gathered
  // into one little-endian number first.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i].a = pal[(bits >> (3 * i)) & 7];
}

// out receives width * height pixels without gaps between rows. pitch is in bytes: from pixel row
// to pixel row, or from block row to block row for DXT.
bool DecodeToRgba(D3DFORMAT f, const uint8_t* src, int pitch, int width, int height, Rgba8* out) {
  if (!IsStorableColorFormat(f)) return false;
  if (IsBlockCompressed(f)) {
    int bb = BytesPerBlock(f);
    for (int by = 0; by < (height + 3) / 4; ++by) {
      for (int bx = 0; bx < (width + 3) / 4; ++bx) {
        Rgba8 px[16];
        DecodeDxtBlock(f, src + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * bb, px);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) {
            int ix = bx * 4 + x, iy = by * 4 + y;
            // Blocks at the right and bottom edge may reach past the image, and those pixels are
            // dropped. For width 5 the second block supplies only column 4.
            if (ix < width && iy < height) out[static_cast<size_t>(iy) * width + ix] = px[y * 4 + x];
          }
      }
    }
    return true;
  }
  int bpp = BytesPerPixel(f);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * bpp;
      Rgba8& o = out[static_cast<size_t>(y) * width + x];
      switch (f) {
        case D3DFMT_A8R8G8B8: o = Rgba8{p[2], p[1], p[0], p[3]}; break;
        case D3DFMT_X8R8G8B8: o = Rgba8{p[2], p[1], p[0], 255}; break;
        case D3DFMT_R8G8B8: o = Rgba8{p[2], p[1], p[0], 255}; break;
        case D3DFMT_A8B8G8R8: o = Rgba8{p[0], p[1], p[2], p[3]}; break;
        case D3DFMT_X8B8G8R8: o = Rgba8{p[0], p[1], p[2], 255}; break;
        case D3DFMT_R5G6B5: o = From565(Rd16(p)); break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
          uint16_t w = Rd16(p);
          o = Rgba8{Expand((w >> 10) & 31, 5), Expand((w >> 5) & 31, 5), Expand(w & 31, 5),
                    static_cast<uint8_t>(f == D3DFMT_X1R5G5B5 || (w & 0x8000) ? 255 : 0)};
          break;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
          uint16_t w = Rd16(p);
          o = Rgba8{static_cast<uint8_t>(((w >> 8) & 15) * 17), static_cast<uint8_t>(((w >> 4) & 15) * 17),
                    static_cast<uint8_t>((w & 15) * 17),
                    static_cast<uint8_t>(f == D3DFMT_X4R4G4B4 ? 255 : ((w >> 12) & 15) * 17)};
          break;
        }
        case D3DFMT_A8: o = Rgba8{0, 0, 0, p[0]}; break;
        case D3DFMT_L8: o = Rgba8{p[0], p[0], p[0], 255}; break;
        case D3DFMT_A8L8: o = Rgba8{p[0], p[0], p[0], p[1]}; break;
        // Only the high byte of the 16-bit value is kept; the wider integer formats below do the
        // same.
        case D3DFMT_L16: o = Rgba8{p[1], p[1], p[1], 255}; break;
        case D3DFMT_V8U8:
          // Signed components are shifted by 128 into 0..255, so a stored 0 reads as 128.
          // EncodeFromRgba subtracts the same amount.
          o = Rgba8{static_cast<uint8_t>(static_cast<int8_t>(p[0]) + 128), static_cast<uint8_t>(static_cast<int8_t>(p[1]) + 128),
                    255, 255};
          break;
        case D3DFMT_A2R10G10B10: {
          uint32_t w = Rd32(p);
          o = Rgba8{Expand((w >> 20) & 1023, 10), Expand((w >> 10) & 1023, 10), Expand(w & 1023, 10),
                    Expand(w >> 30, 2)};
          break;
        }
        case D3DFMT_A2B10G10R10: {
          uint32_t w = Rd32(p);
          o = Rgba8{Expand(w & 1023, 10), Expand((w >> 10) & 1023, 10), Expand((w >> 20) & 1023, 10),
                    Expand(w >> 30, 2)};
          break;
        }
        case D3DFMT_G16R16: o = Rgba8{p[1], p[3], 255, 255}; break;
        case D3DFMT_A16B16G16R16: o = Rgba8{p[1], p[3], p[5], p[7]}; break;
        // FromUnit clamps to 0..1, so float values outside that range are lost in this conversion.
        case D3DFMT_R16F: o = Rgba8{FromUnit(HalfToFloat(Rd16(p))), 255, 255, 255}; break;
        case D3DFMT_G16R16F: o = Rgba8{FromUnit(HalfToFloat(Rd16(p))), FromUnit(HalfToFloat(Rd16(p + 2))), 255, 255}; break;
        case D3DFMT_A16B16G16R16F:
          o = Rgba8{FromUnit(HalfToFloat(Rd16(p))), FromUnit(HalfToFloat(Rd16(p + 2))),
                    FromUnit(HalfToFloat(Rd16(p + 4))), FromUnit(HalfToFloat(Rd16(p + 6)))};
          break;
        case D3DFMT_R32F: o = Rgba8{FromUnit(RdF(p)), 255, 255, 255}; break;
        case D3DFMT_G32R32F: o = Rgba8{FromUnit(RdF(p)), FromUnit(RdF(p + 4)), 255, 255}; break;
        case D3DFMT_A32B32G32R32F:
          o = Rgba8{FromUnit(RdF(p)), FromUnit(RdF(p + 4)), FromUnit(RdF(p + 8)), FromUnit(RdF(p + 12))};
          break;
        default: return false;
      }
    }
  }
  return true;
}

// src is packed with no gaps between rows, while dst rows lie pitch bytes apart; padding bytes at
// the end of a row are not written.
bool EncodeFromRgba(D3DFORMAT f, const Rgba8* src, int width, int height, uint8_t* dst, int pitch) {
  if (!IsStorableColorFormat(f)) return false;
  if (IsBlockCompressed(f)) {
    int bb = BytesPerBlock(f);
    for (int by = 0; by < (height + 3) / 4; ++by) {
      for (int bx = 0; bx < (width + 3) / 4; ++bx) {
        // Edge blocks repeat the last row and column of the image.
        uint8_t px[64];
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) {
            int ix = std::min(bx * 4 + x, width - 1), iy = std::min(by * 4 + y, height - 1);
            const Rgba8& s = src[static_cast<size_t>(iy) * width + ix];
            uint8_t* d = px + (y * 4 + x) * 4;
            d[0] = s.r;
            d[1] = s.g;
            d[2] = s.b;
            d[3] = s.a;
          }
        uint8_t* out = dst + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * bb;
        if (f == D3DFMT_DXT1) {
          // With its alpha argument 0, stb writes just the 8-byte colour block. Source alpha is
          // therefore not stored in DXT1.
          stb_compress_dxt_block(out, px, 0, STB_DXT_HIGHQUAL);
        } else if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
          for (int i = 0; i < 8; ++i) {
            // Two pixels per byte, the even one in the low half, each alpha rounded to 4 bits: 128
            // becomes (1920 + 127) / 255 = 8, which decodes to 136.
            int lo = (px[(2 * i) * 4 + 3] * 15 + 127) / 255, hi = (px[(2 * i + 1) * 4 + 3] * 15 + 127) / 255;
            out[i] = static_cast<uint8_t>(lo | (hi << 4));
          }
          stb_compress_dxt_block(out + 8, px, 0, STB_DXT_HIGHQUAL);
        } else {
          // With its alpha argument 1, stb writes the 8 alpha bytes and then the 8 colour bytes,
          // which is the DXT5 layout that DecodeDxtBlock reads.
          stb_compress_dxt_block(out, px, 1, STB_DXT_HIGHQUAL);
        }
      }
    }
    return true;
  }
  int bpp = BytesPerPixel(f);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dst + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + static_cast<size_t>(x) * bpp;
      const Rgba8& s = src[static_cast<size_t>(y) * width + x];
      switch (f) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
          p[0] = s.b;
          p[1] = s.g;
          p[2] = s.r;
          p[3] = f == D3DFMT_A8R8G8B8 ? s.a : 255;
          break;
        case D3DFMT_R8G8B8:
          p[0] = s.b;
          p[1] = s.g;
          p[2] = s.r;
          break;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
          p[0] = s.r;
          p[1] = s.g;
          p[2] = s.b;
          p[3] = f == D3DFMT_A8B8G8R8 ? s.a : 255;
          break;
        case D3DFMT_R5G6B5: Wr16(p, (Shrink(s.r, 5) << 11) | (Shrink(s.g, 6) << 5) | Shrink(s.b, 5)); break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
          // One bit of alpha: 128 and above is opaque. The unused bit of X1R5G5B5 is set, like the
          // unused bits of the other X formats.
          Wr16(p, ((f == D3DFMT_X1R5G5B5 || s.a >= 128) ? 0x8000u : 0u) | (Shrink(s.r, 5) << 10) |
                      (Shrink(s.g, 5) << 5) | Shrink(s.b, 5));
          break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
          Wr16(p, ((f == D3DFMT_X4R4G4B4 ? 15u : Shrink(s.a, 4)) << 12) | (Shrink(s.r, 4) << 8) |
                      (Shrink(s.g, 4) << 4) | Shrink(s.b, 4));
          break;
        case D3DFMT_A8: p[0] = s.a; break;
        // Luminance is taken from red alone, with green and blue not weighed in, so a colour image
        // has to be turned to grey beforehand if they should count.
        case D3DFMT_L8: p[0] = s.r; break;
        case D3DFMT_A8L8:
          p[0] = s.r;
          p[1] = s.a;
          break;
        // Times 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 255 becomes 65535.
        // Decoding takes the high byte and so returns the original value.
        case D3DFMT_L16: Wr16(p, static_cast<uint32_t>(s.r) * 257); break;
        case D3DFMT_V8U8:
          p[0] = static_cast<uint8_t>(static_cast<int>(s.r) - 128);
          p[1] = static_cast<uint8_t>(static_cast<int>(s.g) - 128);
          break;
        case D3DFMT_A2R10G10B10:
          Wr32(p, (Shrink(s.a, 2) << 30) | (Shrink(s.r, 10) << 20) | (Shrink(s.g, 10) << 10) | Shrink(s.b, 10));
          break;
        case D3DFMT_A2B10G10R10:
          Wr32(p, (Shrink(s.a, 2) << 30) | (Shrink(s.b, 10) << 20) | (Shrink(s.g, 10) << 10) | Shrink(s.r, 10));
          break;
        case D3DFMT_G16R16:
          Wr16(p, static_cast<uint32_t>(s.r) * 257);
          Wr16(p + 2, static_cast<uint32_t>(s.g) * 257);
          break;
        case D3DFMT_A16B16G16R16:
          Wr16(p, static_cast<uint32_t>(s.r) * 257);
          Wr16(p + 2, static_cast<uint32_t>(s.g) * 257);
          Wr16(p + 4, static_cast<uint32_t>(s.b) * 257);
          Wr16(p + 6, static_cast<uint32_t>(s.a) * 257);
          break;
        case D3DFMT_R16F: Wr16(p, FloatToHalf(ToUnit(s.r))); break;
        case D3DFMT_G16R16F:
          Wr16(p, FloatToHalf(ToUnit(s.r)));
          Wr16(p + 2, FloatToHalf(ToUnit(s.g)));
          break;
        case D3DFMT_A16B16G16R16F:
          Wr16(p, FloatToHalf(ToUnit(s.r)));
          Wr16(p + 2, FloatToHalf(ToUnit(s.g)));
          Wr16(p + 4, FloatToHalf(ToUnit(s.b)));
          Wr16(p + 6, FloatToHalf(ToUnit(s.a)));
          break;
        case D3DFMT_R32F: WrF(p, ToUnit(s.r)); break;
        case D3DFMT_G32R32F:
          WrF(p, ToUnit(s.r));
          WrF(p + 4, ToUnit(s.g));
          break;
        case D3DFMT_A32B32G32R32F:
          WrF(p, ToUnit(s.r));
          WrF(p + 4, ToUnit(s.g));
          WrF(p + 8, ToUnit(s.b));
          WrF(p + 12, ToUnit(s.a));
          break;
        default: return false;
      }
    }
  }
  return true;
}

}  // namespace platform::d3d
