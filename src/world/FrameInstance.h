// FrameInstance: one built sprite frame, keyed by (package slot, frame, tint colour, level). Its parts, then
// their vertices, then their index lists follow it in one block of the frame pool. Each part is a set of
// triangles over one cell of a sprite surface (or over a texture of its own, GP2 pages); a part with no
// index list is a quad (indices 0, 1, 2, 2, 1, 3 implied).
//
// Frame space: pixels of the sprite, x to the right, y down, z the depth offset (GU2D). Texture coordinates
// are already in the surface's 0..1 range.
#pragma once
#include <cstdint>

#include "math/Rct.h"

struct SpriteVertex {
  float x, y, z;
  float u, v;
  uint32_t colour;
};

struct FramePart {
  uint16_t vertexCount = 0;
  uint16_t triangleCount = 0;
  SpriteVertex* vertices = nullptr;
  uint16_t* indices = nullptr;  // 3 per triangle; null for a quad
  int16_t surface = -1;         // sprite surface holding the part's cell
  int16_t texture = -1;         // texture id used instead of the surface's; -1 for none
};

struct FrameKey {
  int16_t package = 0;
  int16_t frame = 0;
  uint32_t colour = 0;
  int32_t level = 0;

  // a = package + frame * 541 + colour (32-bit wrap-around), then the engine's mix.
  uint32_t hash() const;
  bool equal(const FrameKey& o) const {
    return package == o.package && frame == o.frame && colour == o.colour && level == o.level;
  }
};

struct FrameInstance {
  FramePart* parts = nullptr;
  int32_t partCount = 0;
  int16_t width = 0, height = 0;  // the package's nominal frame size
  Rct rect;                       // extent of the built parts
  float zMin = 0, zMax = 0;       // depth range (GU2D); (0, 0) otherwise
  FrameKey key;
  int32_t cacheIndex = -1;
  int16_t state = -1;  // -1 not built; otherwise built (0, or the segment index of quad packages)
  uint8_t busy = 0;    // set while being built: pins its surfaces against recycling
};
