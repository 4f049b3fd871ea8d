// psd_Image and psd_Layer: the layered PSD files through which layers, pens and stored texel blocks travel
// to the user's image editor and back. A small subset of the format: 8-bit samples; raw or PackBits channels
// on reading, raw channels on writing; no masks, no image resources; a white composite image.
//
// File (every multi-byte field big-endian, through SwapBytes16 / SwapBytes32):
//   header        "8BPS", version 1, 6 zero bytes, channels (2), height (4), width (4), depth (2), mode (2)
//   colour data   length (4) and bytes (skipped on reading); image resources likewise
//   layer section layer-and-mask length L + 4, layer-information length L, layer count (2, signed: a
//                 negative count means the same number of layers), the layer records, every layer's channel
//                 data, four zero bytes and one zero pad byte when L would be odd
//   composite     compression 0, width x height x channels bytes of 0xFF (never read)
//   layer record  top, left, bottom, right (4 each), channel count c (2), c x (id (2), data length (4)),
//                 "8BIM", blend key (4), opacity, clipping, flags, filler (1 each), extra length E (4), then
//                 E bytes: mask length 0 (4), blending-ranges length 0 (4), the name (length byte, bytes,
//                 zeros up to a multiple of 4) and, for a locked layer, "8BIM" "lspf" 4 7 (4 each)
//   channel data  compression code (2), then data length - 2 bytes: raw samples (code 0) or PackBits rows
//                 (code 1: one 2-byte byte count per row, then the runs); other codes are kept all zero
//   flags         written 13 (bits 0, 2, 3) for a locked layer plus 2 for a hidden one; read: bit 0 locked,
//                 bit 1 hidden
//
// Reading checks every count, length and rectangle against the file before it allocates or copies: a file
// with reversed bounds, a channel length under 2, data cut short, raw data shorter than its rectangle,
// PackBits row counts past the channel's bytes, a rectangle larger than its bytes can decode to or larger
// than the format allows, a depth other than 8, is refused whole: Read answers false and the image keeps
// what it held before. A file whose layer section is empty (a flattened file) reads as an image without
// layers.
//
// Writing computes every length before the first byte and saves through a temporary file and a rename, so a
// failed write leaves any old file as it was.
//
// Buffers returned by the Get operations are new[] arrays that the caller deletes with delete[].
#pragma once
#include <cstdint>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/DynArray.h"
#include "ClassEngine/ValueTypes.h"

// Blend keys: 0 "norm", 1 "mul ", 2 "over". A key not in the table reads as 0; an index not in the
// table writes "norm". The layer connectors carry a painted layer's colour operation here.
int psd_BlendModeFromKey(const char* key);
const char* psd_BlendKeyFromMode(int mode);

// Decodes one channel's stored bytes (after its compression code) into `out`, which holds w x h samples and
// is zero-filled by the caller. Code 0: the first w x h bytes. Code 1: PackBits rows after h 2-byte big-endian
// byte counts; row r starts at output r x w, output past the row's width is dropped, the header -128 is a
// no-op. Other codes decode nothing. False, with `out` partly written, when the bytes run out first.
bool psd_DecodeChannel(const uint8_t* stored, int64_t storedSize, uint8_t* out, int32_t w, int32_t h,
                       int32_t code);

// One layer. The image owns the channel buffers: the layer's destructor frees only its arrays and name.
class psd_Layer : public BaseClass {
 public:
  int32_t channelCount = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // exclusive
  int32_t bottom = 0;  // exclusive
  int32_t blendMode = 0;
  uint8_t opacity = 255;
  uint8_t locked = 0;
  uint8_t hidden = 0;
  _str name;
  // PSD channel id per channel: -1 transparency, 0 red, 1 green, 2 blue, others as stored.
  DynArray<int16_t> channelIds;
  // One buffer per channel, in channelIds' order: (right - left) x (bottom - top) samples, rows from the
  // top; 8-bit samples, or 16-bit for the 16-bit operations (cast to uint16_t*).
  DynArray<uint8_t*> channelData;
};

class psd_Image {
 public:
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 3;
  int32_t depth = 8;
  int32_t colorMode = 3;  // as read; the writer always writes 3 (RGB)
  ClassArray<psd_Layer> layers;  // file order, bottom layer first

  psd_Image() = default;
  ~psd_Image();
  psd_Image(const psd_Image&) = delete;
  psd_Image& operator=(const psd_Image&) = delete;

  // Reads a file, appending its layers; false when it cannot be opened, is not a PSD file ("8BPS") or is
  // refused (see the top of this file), the image then unchanged.
  bool Read(const char* path);
  // Writes the image; false, nothing written and any old file kept, when a layer's arrays do not hold its
  // channel count or its bounds are reversed, the depth is neither 8 nor 16, or the file cannot be saved.
  // Names longer than 255 bytes are cut to 255.
  bool Write(const char* path) const;

  // The layer at an index, null outside the list.
  psd_Layer* GetLayer(int index) const;

  // Layers covering the whole image (width and height set first): from 0xAARRGGBB colours (channels -1, 0,
  // 1, 2), or from `count` interleaved samples per pixel (ids 0, 1, 2, 3 .. count - 2, and -1 last when
  // count is above 3). False, nothing added, without pixels or when memory runs out.
  bool AddLayerFromArgb(const uint32_t* argb, const char* name);
  bool AddLayerFromChannels(const uint8_t* samples, int count, const char* name);
  bool AddLayerFromChannels16(const uint16_t* samples, int count, const char* name);

  // The layer as width x height 0xAARRGGBB colours, 0 where it has no pixel. With 4 or more channels:
  // alpha, red, green, blue from the channels with ids -1, 0, 1, 2 when it has all four, else the first
  // four in stored order; a layer of fewer channels is opaque, its red, green and blue from the channels
  // with ids 0, 1, 2. Null for a layer index outside the list.
  uint32_t* GetLayerArgb(int index) const;
  // width x height x count interleaved samples (count := the layer's channel count), 0 where the layer has
  // no pixel. A 4-channel layer is placed by id as the bytes of a little-endian 0xAARRGGBB word (id 2, 1,
  // 0, -1); other counts keep the stored order. Null, count untouched, for an index outside the list.
  uint8_t* GetLayerChannels(int& count, int index) const;
  // GetLayerChannels of the first layer named exactly `name` (case-sensitive); null when none.
  uint8_t* FindLayerChannels(int& count, const char* name) const;
  // The 16-bit samples of a layer made by AddLayerFromChannels16, in stored channel order.
  uint16_t* GetLayerChannels16(int& count, int index) const;

 private:
  bool AddLayer(const void* samples, int count, int sampleBytes, const int16_t* ids, const char* name);
};
