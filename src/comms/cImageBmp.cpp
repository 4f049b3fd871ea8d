// BMP decoding: a 14-byte file header and an information header of at least 40 bytes, little-endian;
// uncompressed 24- or 32-bit pixels in rows padded to a multiple of 4 bytes, bottom row first unless the
// height is negative. Pixels become R, G, B (and A as stored) with the top row first.
//
// Everything the header claims is checked against the file before anything is allocated: the pixel rows
// start at the header's data offset and must lie wholly inside the file.
#include <cstdint>
#include <cstring>

#include "comms/cIO.h"
#include "comms/cImage.h"
#include "comms/cMessage.h"

namespace comms {

namespace {

uint32_t U32(const byte* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const byte* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr int kBiRgb = 0;
constexpr int kBiBitfields = 3;

}  // namespace

cImage* cImageBmp::Decode(cFile* file) {
  if (!file) return nullptr;
  const int start = file->position < 0 ? 0 : file->position;
  const int64_t available = static_cast<int64_t>(file->data.count) - start;
  if (available < 2) return nullptr;
  const byte* h = file->data.items + start;
  if (U16(h) != 0x4D42) return nullptr;
  const char* name = file->name.c_str();
  if (available < kFileHeader + kInfoHeader) {
    cWarning("cImageBmp::Decode(): Can't decode file \"%s\"", name);
    return nullptr;
  }

  const uint32_t dataOffset = U32(h + 10);
  const uint32_t infoSize = U32(h + 14);
  const int32_t width = static_cast<int32_t>(U32(h + 18));
  const int32_t rawHeight = static_cast<int32_t>(U32(h + 22));
  const uint16_t bits = U16(h + 28);
  const uint32_t compression = U32(h + 30);
  if (bits != 24 && bits != 32) {
    cWarning("cImageBmp::Decode(): Can't decode file \"%s\"", name);
    return nullptr;
  }
  // Only plain pixels (32-bit files may carry the standard channel masks, read as stored).
  const bool plain = compression == kBiRgb || (bits == 32 && compression == kBiBitfields);
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  const int bpp = bits / 8;
  const int64_t rowBytes = ((static_cast<int64_t>(width) * bpp) + 3) / 4 * 4;
  const bool headerOk = infoSize >= kInfoHeader && infoSize <= available - kFileHeader && width > 0 && height > 0 &&
                        height <= 0x7FFFFFFF && plain && dataOffset >= kFileHeader + infoSize &&
                        dataOffset <= available;
  // The rows must lie inside the file (divided, so that no product of header values can overflow).
  const int64_t room = available - dataOffset;
  if (!headerOk || rowBytes > room || height > room / rowBytes) {
    cWarning("cImageBmp::Decode(): Can't decode file \"%s\"", name);
    return nullptr;
  }

  cImage* image = new cImage;
  byte* out = image->Create(bpp == 3 ? kImageRgb8 : kImageRgba8, width, static_cast<int>(height), 1, 1);
  if (!out) {
    delete image;
    cWarning("cImageBmp::Decode(): Can't decode file \"%s\"", name);
    return nullptr;
  }
  const byte* rows = h + dataOffset;
  const int64_t lineBytes = static_cast<int64_t>(width) * bpp;
  for (int64_t k = 0; k < height; ++k) {
    const byte* src = rows + k * rowBytes;
    byte* dst = out + (topDown ? k : height - 1 - k) * lineBytes;
    std::memcpy(dst, src, static_cast<size_t>(lineBytes));
    for (int64_t x = 0; x < lineBytes; x += bpp) {
      const byte b = dst[x];
      dst[x] = dst[x + 2];
      dst[x + 2] = b;
    }
  }
  file->position = static_cast<int>(start + dataOffset + rowBytes * height);
  return image;
}

}  // namespace comms
