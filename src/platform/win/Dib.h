// Device-independent bitmaps as the image clipboard carries them (CF_DIB): a BITMAPINFOHEADER of biSize
// bytes (40 or one of the longer versions), for BI_BITFIELDS with a 40-byte header three colour masks after
// it, a colour table of biClrUsed entries, then the rows, each padded to a multiple of 4 bytes. A positive
// biHeight stores the bottom row first, a negative one the top row first. Little-endian throughout.
//
// The "image/bmp" form that other programs exchange is the same block after the 14-byte file header
// ("BM", file size, two reserved words, offset of the rows from the start of the file).
//
// Reading checks every field against the bytes given before it allocates or indexes: a header longer than
// the data, a width or height of 0 (or a height of -2^31), a row stride or image size that overflows, rows
// that run past the data, masks that are zero, are all refused. Only 24-bit BI_RGB and 32-bit BI_RGB or
// BI_BITFIELDS images decode; anything else is refused (the header still reads for ReadDibHeader).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
// The clipboard format number of a DIB.
constexpr uint32_t CF_DIB = 8;

struct DibInfo {
  int32_t width = 0;
  int32_t height = 0;        // rows, always positive
  bool topDown = false;      // biHeight was negative
  int32_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t headerSize = 0;   // biSize
  size_t pixelOffset = 0;    // from the start of the DIB to the first row
  size_t stride = 0;         // bytes per stored row
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};  // red, green, blue, alpha (0: none)
};

// Reads and checks the header (and, for BI_BITFIELDS, the masks). For a bit count of 24 or 32 the rows are
// checked to lie inside `size`; other bit counts are reported as read (pixelOffset and stride 0). False for
// a header that cannot be trusted.
bool ReadDibHeader(const uint8_t* data, size_t size, DibInfo& info);

// Decodes a 24-bit BI_RGB or a 32-bit BI_RGB / BI_BITFIELDS DIB into width x height 0xAARRGGBB words (blue
// in byte 0), rows bottom first whatever the DIB's own order. 24-bit pixels and BI_BITFIELDS without an
// alpha mask get alpha 0xFF; 32-bit BI_RGB keeps the fourth byte as stored. False (pixels emptied) for
// anything refused.
bool DecodeDib(const uint8_t* data, size_t size, DibInfo& info, std::vector<uint32_t>& pixels);

// A 32-bit BI_RGB DIB (biSize 40, positive height, biSizeImage 0, 1 pixel per metre both ways) of width x
// height 0xAARRGGBB pixels given top row first; the rows are stored bottom row first.
std::vector<uint8_t> MakeDib32(const uint32_t* pixels, int32_t width, int32_t height);

// The "image/bmp" file of a DIB: the 14-byte file header before it (its row offset from ReadDibHeader).
// Empty when the DIB's header is refused.
std::vector<uint8_t> DibToBmpFile(const uint8_t* dib, size_t size);
// The DIB inside an "image/bmp" file; false when the file header is not "BM" or the file is too short.
bool BmpFileToDib(const uint8_t* file, size_t size, std::vector<uint8_t>& dib);

}  // namespace platform
