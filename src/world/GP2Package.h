// GP2 mesh sprite packages: the GU2D layout with 2D vertices (s16 x, y, u, v) and whole 256 x 256 DXT3
// pages packed with LZO1X. Pages live in a ring of dedicated textures "GP2Surf%02d" (512, or 4 when the
// application mode is set), filled through the scratch texture "GP2Scratch"; a (package, page) key hash
// remembers the ring slot. Frame instances are built anew on every request from a pool that the sprite
// manager empties once per rendered frame (at most 16384 instances between two resets).
//
// Frame record (12 bytes after the header): u16 first part, u16 part count, s16 x, s16 y, u16 width, u16
// height. Page record (32 bytes): u16 width, u16 height, u32 -, u32 data offset from the page data base,
// u32 packed length; the data is a 9-byte block header (not read) and an LZO1X stream that must unpack to
// between 65536 and 131072 bytes, of which the last 65536 are the texture.
//
// A page whose stream fails, or whose scratch texture cannot be locked, is taken out of the ring again and
// the frame using it fails: no ring slot keeps a page it does not hold.
#pragma once
#include <cstdint>

#include "world/GU2DPackage.h"

class GP2Package : public GU2DPackage {
 public:
  static constexpr int kMaxInstances = 16384;

  bool ReadHeader(const uint8_t* fileStart, uint32_t length) override;
  int GetFrameWidth(int frame) override;
  int GetFrameHeight(int frame) override;
  void GetFrameRect(Rct* out, int frame) override;
  uint32_t GetDataSize() override { return dataSize; }
  int32_t GetTag() override { return int32_t(FourCC("GP2D")); }
  bool Unload() override { return false; }  // GP2 packages keep their file
  FrameInstance* CacheFrame(int frame, uint32_t colour, int level) override;

  // The ring texture holding the page; -1 when it cannot be read or uploaded.
  int CacheGP2Page(int page);
};

// Creates the ring and the scratch texture once (no render system: nothing).
void CreateGP2Ring();
int GP2RingSize();
// The instance count becomes 0 and the pool is emptied (once per rendered frame).
void ResetGP2Instances();
// Forgets which page each key is cached in; the ring slots keep their recorded pages.
void ResetGP2Keys();
// For tests: forget the ring so the next creation makes it again (its textures are not released).
void ForgetGP2RingForTests();
