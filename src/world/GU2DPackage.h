// GU2D mesh sprite packages: frames are lists of parts, each a set of triangles over one texture page of up
// to 256 x 256 ARGB 4-4-4-4 pixels. Pages are decoded once per (tint colour, level) into a square cell of
// the sprite surfaces; the page cache (CacheStamp entries) remembers the cell while the surface's
// generation is the one it was filled under.
//
// Header (from the file start): "GU2D", u32 data size, u32 frame count, u32 offsets of the vertex (12),
// index (20), part (28) and page (36) arrays, u32 page data base (40), u32 (44, the second count), u32
// version (48), u16 width, u16 height, u8 interleave (56), u8 flags (57, version >= 6 only; bit 0: vertices
// carry colours). The frame table (u32 first part, u32 part count) follows the 57- or 58-byte header.
// Part: u16 page, u32 first vertex, u32 vertex count, u32 first index, u32 triangle count (18 bytes).
// Vertex: s16 x, y, z, u, v (+ u32 ARGB with flags bit 0). Index: u16 per corner, relative to the part.
// Page record (32 bytes): u16 width, u16 height, u16 coding (low byte: compression block; high byte: pixel
// format 0 raw, 1 palette + index bytes + alpha nibbles, 2 palette + 5:3 codes with runs), u32 data offset
// at 8 from the page data base.
//
// Every count, offset, index and page number is checked against the file: a frame that would read outside
// it is not built. A page must be square or wider than tall, with a power-of-two width of at most 256.
#pragma once
#include <cstdint>

#include "world/SpritePackage.h"

class GU2DPackage : public SpritePackage {
 public:
  bool ReadHeader(const uint8_t* fileStart, uint32_t length) override;
  int GetFrameWidth(int) override { return width; }
  int GetFrameHeight(int) override { return height; }
  void GetFrameRect(Rct* out, int) override {
    if (out) out->Set(0, 0, float(width), float(height));
  }
  uint32_t GetDataSize() override { return dataSize; }
  int32_t GetTag() override { return int32_t(FourCC("GU2D")); }
  bool Unload() override;
  int HitTest(const FrameInstance* instance, float x, float y, bool exact) override;
  FrameInstance* CacheFrame(int frame, uint32_t colour, int level) override;

  // The surface holding the page's cell for (colour, level), its cell position in u and v; -1 on failure.
  int CachePage(int page, uint32_t colour, int level, float* u, float* v);

  uint32_t dataSize = 0;
  uint32_t vertexOffset = 0, indexOffset = 0, partOffset = 0, pageOffset = 0, pageDataBase = 0;
  uint32_t version = 0;
  int width = 0, height = 0;
  uint8_t flags = 0;
  uint32_t headerSize = 57;
  uint32_t vertexSize = 10;

 protected:
  struct PartRecord {
    uint32_t page, firstVertex, vertexCount, firstIndex, triangleCount;
  };
  // The frame's first part and part count, checked against the part array; false without data.
  bool FrameParts(int frame, uint32_t* first, uint32_t* count);
  // Part record i, with its vertices and indices checked against the file and the FramePart limits.
  bool ReadPart(uint32_t i, uint32_t vertexBytes, PartRecord* part);
};

// Barycentric hit test over the triangles of a mesh instance (GU2D and GP2): -2 on a hit, else 0. Without
// `exact` a point within [-0.2, 1.2] of every coordinate hits at once.
int MeshHitTest(const FrameInstance* instance, float x, float y, bool exact);
// Drops the page cells placed in one surface (the surface is being recycled).
void DropGU2DPagesInSurface(int surface);
// Empties the page cache (the sprite manager's cache reset).
void ResetGU2DPageCache();
