// Quad sprite packages (GU16 uniform, GN16 non-uniform, GU15 header only): flat animations whose frames are
// covered by square tiles of power-of-two sides with ARGB 4-4-4-4 pixels, grouped into compressed segments.
//
// GU16 header: "GU16", u32 body size, u8 frames per segment, u16 frame count, u16 width, u16 height, u32
// work size, u16 segment count, u32 segment entries ((file offset << 4) | method), u16 quad counts per frame.
// GN16 header: "GN16", u32 body size, u16 frame count, u32 work size, u16 segment count, segment records
// (u32 (offset << 4) | method, u16 frames), frame records (u16 quads, u16 width, u16 height, u16 segment).
// GU15: "GU15", u32 body size, u8 frame count; it carries no decodable data.
//
// Segment: u32 output size, then the packed data up to the next segment (or the body size). Method bits 0-1:
// 0 stored, 1 NRV2B (8-bit), 2 LZO1X; bits 2-3: 0 palette indices (GPAL table), 3 direct 12-bit colours.
// Unpacked: u32 A (colour stream at 4 + A), u32 B (alpha stream at 8 + B), then per frame an s16 quad count
// and u32 quad headers (bits 28-31 exponent e, side 2^e; bits 12-23 x, 0-11 y, signed 12-bit). Alpha: one
// byte per pixel pair (high nibble first); colours: one entry per visible pixel.
//
// Everything read is bounded: a table, stream or quad record outside its data, an exponent of 0 or above 8,
// more than 256 frames in a segment or a packing or colour coding that is not defined makes the segment
// malformed, and CacheFrame fails with "Could not unpack pixel data in file %s".
#pragma once
#include <cstdint>

#include "world/SpritePackage.h"

class QuadSpritePackage : public SpritePackage {
 public:
  static constexpr int kMaxSegmentFrames = 256;
  // Decodes the segment holding `frame` into the shared quad buffer (tinted with `colour`): the buffer, or
  // null. frameOffsets receives the offset of each frame's first quad record (kMaxSegmentFrames entries).
  virtual const uint8_t* DecodeFrameSegment(int frame, uint32_t* packedLength, int* segment, int* firstFrame,
                                            int* framesInSegment, uint32_t* frameOffsets, uint32_t colour);
  int HitTest(const FrameInstance* instance, float x, float y, bool exact) override;
  FrameInstance* CacheFrame(int frame, uint32_t colour, int level) override;
  uint32_t GetDataSize() override { return bodySize; }

  uint32_t bodySize = 0;

 protected:
  // The segment's place: file offset, method, packed length, frames in it and its first frame.
  struct SegmentPlace {
    uint32_t offset = 0;
    uint32_t method = 0;
    uint32_t packedLength = 0;
    int index = 0;
    int firstFrame = 0;
    int frames = 0;
  };
  virtual bool FindSegment(int frame, SegmentPlace* place) {
    (void)frame;
    (void)place;
    return false;
  }
  // Decodes a located segment; shared by GU16 and GN16.
  const uint8_t* DecodeSegment(const SegmentPlace& place, uint32_t* frameOffsets, uint32_t colour);
};

class GU16Package : public QuadSpritePackage {
 public:
  bool ReadHeader(const uint8_t* fileStart, uint32_t length) override;
  int GetPartCount(int frame) override;
  int GetFrameWidth(int frame) override { return frame == -1 ? 0 : width; }
  int GetFrameHeight(int frame) override { return frame == -1 ? 0 : height; }
  void GetFrameRect(Rct* out, int) override {
    if (out) out->Set(0, 0, float(width), float(height));
  }
  int32_t GetTag() override { return int32_t(FourCC("GU16")); }

  int framesPerSegment = 0;
  int width = 0, height = 0;
  int segmentCount = 0;

 protected:
  bool FindSegment(int frame, SegmentPlace* place) override;
};

class GN16Package : public QuadSpritePackage {
 public:
  bool ReadHeader(const uint8_t* fileStart, uint32_t length) override;
  int GetPartCount(int frame) override;
  int GetFrameWidth(int frame) override { return FrameField(frame, 2); }
  int GetFrameHeight(int frame) override { return FrameField(frame, 4); }
  void GetFrameRect(Rct* out, int frame) override;
  int32_t GetTag() override { return int32_t(FourCC("GN16")); }

  int segmentCount = 0;

 protected:
  bool FindSegment(int frame, SegmentPlace* place) override;
  uint32_t FrameRecord(int frame) const { return 16 + 6 * uint32_t(segmentCount) + 8 * uint32_t(frame); }
  // A u16 field of frame record f, 0 without data or for a frame out of range.
  int FrameField(int frame, int offset);
};

// Header only: its frames cannot be decoded and have no quads.
class GU15Package : public QuadSpritePackage {
 public:
  bool ReadHeader(const uint8_t* fileStart, uint32_t length) override;
  int32_t GetTag() override { return int32_t(FourCC("GU15")); }
  uint32_t GetDataSize() override { return 0; }
  const uint8_t* DecodeFrameSegment(int frame, uint32_t* packedLength, int* segment, int* firstFrame,
                                    int* framesInSegment, uint32_t* frameOffsets, uint32_t colour) override;
};
