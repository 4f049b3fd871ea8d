// Pixel formats in memory: sizes and pitches of the Direct3D formats the layer stores, and conversion of
// their pixels to and from 8-bit RGBA (for image files, mip filtering, and drivers without block
// compression). Pure CPU code; rows are top down.
//
// Memory layout is Direct3D's: A8R8G8B8 is the little-endian word 0xAARRGGBB (bytes B, G, R, A), R5G6B5 the
// 16-bit word with red in the top bits, and so on; DXTn images are 4 x 4 blocks of 8 (DXT1) or 16 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d/D3D9Types.h"

namespace platform::d3d {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

bool IsBlockCompressed(D3DFORMAT f);
bool IsDepthFormat(D3DFORMAT f);
// Bytes per pixel of an uncompressed format; bytes per 4 x 4 block of a compressed one; 0 for a format
// the layer does not store.
int BytesPerPixel(D3DFORMAT f);
int BytesPerBlock(D3DFORMAT f);
// Whether the layer can hold pixels of this format in memory and convert them (DecodeToRgba/EncodeFromRgba).
bool IsStorableColorFormat(D3DFORMAT f);

// Bytes from one row to the next: pixel rows rounded up to 4 bytes, or one row of 4 x 4 blocks.
UINT RowPitch(D3DFORMAT f, UINT width);
// Rows in memory: pixel rows, or rows of blocks.
UINT RowCount(D3DFORMAT f, UINT height);
size_t LevelBytes(D3DFORMAT f, UINT width, UINT height);
// Size of mip level `level` of a dimension (at least 1).
inline UINT MipSize(UINT size, UINT level) {
  UINT s = level >= 32 ? 0 : size >> level;
  return s ? s : 1;
}
// Levels of a full chain down to 1 x 1.
UINT FullMipCount(UINT width, UINT height, UINT depth = 1);

// Converts a width x height image (rows `pitch` bytes apart) to RGBA8. Channels a format lacks read as a
// Direct3D sampler reads them (alpha 255; green and blue 255 for one- and two-channel float formats; red,
// green and blue 0 for A8). False for a format without a converter.
bool DecodeToRgba(D3DFORMAT f, const uint8_t* src, int pitch, int width, int height, Rgba8* out);
// The reverse: RGBA8 to the format (block formats are compressed). False for a format without a converter.
bool EncodeFromRgba(D3DFORMAT f, const Rgba8* src, int width, int height, uint8_t* dst, int pitch);
// One 4 x 4 DXT block (DXT1 to DXT5) to 16 pixels, rows top down.
void DecodeDxtBlock(D3DFORMAT f, const uint8_t* block, Rgba8 out[16]);

// IEEE half-precision conversions.
float HalfToFloat(uint16_t h);
uint16_t FloatToHalf(float f);

}  // namespace platform::d3d
