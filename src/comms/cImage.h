// cImage: the comms runtime's image: pixel data in one pixel format with a width, a height, a depth (volume
// images) and a chain of mipmap levels stored one after the other. Level i is max(1, width >> i) x
// max(1, height >> i) x max(1, depth >> i) and starts where level i - 1 ends. Rows run top row first; the
// channel bytes of an 8-bit format run red first.
#pragma once
#include <cstdint>

#include "comms/cBitmap.h"
#include "comms/cColor.h"
#include "comms/cList.h"

namespace comms {

// Pixel formats by code: bytes per pixel in cImageFormatBytes (per 4 x 4 block for Dxt*).
enum cImageFormat : int32_t {
  kImageNone = 0,
  kImageR8 = 1,
  kImageRg8 = 2,
  kImageRgb8 = 3,
  kImageRgba8 = 4,
  kImageR16 = 5,
  kImageRg16 = 6,
  kImageRgb16 = 7,
  kImageRgba16 = 8,
  kImageR16f = 9,
  kImageRg16f = 10,
  kImageRgb16f = 11,
  kImageRgba16f = 12,
  kImageR32f = 13,
  kImageRg32f = 14,
  kImageRgb32f = 15,
  kImageRgba32f = 16,
  kImageRgbe8 = 17,
  kImageRgb565 = 18,
  kImageRgba4 = 19,
  kImageDxt1 = 20,
  kImageDxt3 = 21,
  kImageDxt5 = 22,
};

// Bytes per pixel of a format (per 4 x 4 block for Dxt1/3/5); 0 for None and unknown codes.
int cImageFormatBytes(int format);
// Channels of a format (the Dxt formats count 3 or 4); 0 for None and unknown codes.
int cImageFormatChannels(int format);
// "None", "R8" ... "Dxt5" for codes 0..22; null for others.
const char* cImageFormatName(int format);
// The code whose name equals the text ignoring case; 0 ("None") when there is none.
int cImageFormatFromName(const char* name);

class cImage {
 public:
  cImage() = default;
  cImage(int format, int width, int height, int depth, int levels) { Create(format, width, height, depth, levels); }
  cImage(const cImage& other) { *this = other; }
  cImage& operator=(const cImage& other);
  ~cImage() { Free(); }

  // Frees, stores the five values and allocates DataSize(0, levels) bytes (not cleared); the pixels, or
  // null (and an empty image) when a size is negative, the format unknown or the bytes beyond 32 bits.
  byte* Create(int format, int width, int height, int depth, int levels);
  void Free();

  // Bytes of `count` levels from level `first` in the given format (0: the image's own); -1 when the sum
  // does not fit in 31 bits.
  int DataSize(int first, int count, int format = 0) const;
  int PixelCount(int first, int count) const;
  // The first byte of level i; null when i >= levels.
  byte* GetLevel(int i) const;
  // The length of a full mipmap chain: the significant bits of max(width, height).
  int MaxLevels() const;

  // Pixel (x, y) of level 0 of an Rgb8 image, x and y wrapping around (negative ones to the far side);
  // black for any other image.
  cRgb GetRgb8(int x, int y) const;
  // Bilinear sample of an Rgb8 image at (u, v) in 0..1, wrapping at the edges: bytes / 255, alpha 1.
  cColor SampleBilinear(float u, float v) const;
  // Exchanges channels a and b of every pixel of every level (formats 1..16); false, unchanged, otherwise.
  bool SwapChannels(int a, int b);
  // Rgb8 and Rgba8 (and Rgb16, Rgba16 by their high bytes) become R8: (77 r + 151 g + 28 b + 128) >> 8.
  bool ToGray();
  // A grey height image (R8, or colour made grey first) becomes an Rgb8 normal map over every level
  // (Rgba8 with the height kept in alpha); the slope scale shrinks by `levelFactor` per level.
  bool ToNormalMap(bool heightInAlpha, float levelFactor);

  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t format = kImageNone;
  int32_t levels = 0;
  byte* pixels = nullptr;

 private:
  int64_t Walk(int first, int count, int format, bool bytes) const;
};

}  // namespace comms
