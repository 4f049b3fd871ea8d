// Texel neighbour links across texture seams: for every texel that a face of the painted model covers in
// its material's texture, the four neighbouring texels on the surface. Inside a face the neighbour is the
// next texel (wrapped into the texture); where the step leaves the face across a seam edge, the link leads
// to the texel on the other side of the seam, at the other face's texture position.
//
// Packed texel reference: bits 0..7 the material, bits 8..19 the texel x, bits 20..31 the texel y; so a
// material's texture must fit 4096 x 4096 texels and material indices 0..255 (others are skipped, logged).
// Directions: 0 = (-1, 0), 1 = (+1, 0), 2 = (0, -1), 3 = (0, +1). -1 means no face / no link.
#pragma once
#include <cstdint>

#include "model/ModelRecords.h"
#include "model/RasterOp.h"
#include "ClassEngine/unihash.h"

class PolyMesh;

struct TexelRecord {
  SurfaceSample Sample;  // reset when the tile is allocated; not used by the links
  int32_t Face;          // the face covering the texel, -1 none
  int32_t Links[4];      // packed neighbours, -1 none
};

inline int32_t PackTexelRef(int32_t material, int32_t x, int32_t y) {
  return int32_t((uint32_t(material) & 0xFFu) | ((uint32_t(x) & 0xFFFu) << 8) | ((uint32_t(y) & 0xFFFu) << 20));
}

// a mod b in 0 .. b - 1 (b > 0; 0 for b <= 0).
int32_t PositiveMod(int32_t a, int32_t b);

// How far two segments A-B and P-Q are from crossing, in segment parameters: 0 when they cross; t is the
// position on A-B. Parallel segments (|determinant| < 1e-7) answer 0 and leave t untouched.
float SegmentCrossing(float ax, float ay, float bx, float by, float px, float py, float qx, float qy, float& t);

// Sets Mask[x + y Width] to 1 for every covered texel inside the mask.
class TriRast : public RasterOp {
 public:
  void PutTexel(int x, int y, float z, float w1, float w2) override;
  uint8_t* Mask = nullptr;
  int32_t Width = 0, Height = 0;
};
void RasterizeMaskTriangle(float x0, float y0, float x1, float y1, float x2, float y2, uint8_t* mask, int32_t width,
                           int32_t height);

// The edge map: (smaller, larger) vertex index of an edge -> {first corner, second corner, material}, one
// entry per differently mapped side (two entries: a seam edge).
struct EdgeUv {
  int32_t A = 0, B = 0, Material = 0;
  bool operator==(const EdgeUv& o) const { return A == o.A && B == o.B && Material == o.Material; }
};
using EdgeUvMap = UniHash<UniKey2<>, EdgeUv, 3517>;
void BuildEdgeUvMap(PolyMesh& model, EdgeUvMap& map);

class TexelLinkMap {
 public:
  TexelLinkMap() = default;
  // Releases every tile.
  ~TexelLinkMap();
  TexelLinkMap(const TexelLinkMap&) = delete;
  TexelLinkMap& operator=(const TexelLinkMap&) = delete;

  void Build(PolyMesh& model);
  // The record of texel (x, y) of a material's texture; with create a missing tile is allocated (1024
  // records: samples reset, no face, no links); null without.
  TexelRecord* GetTexel(int32_t x, int32_t y, int32_t material, bool create);
  void Clear();

  int32_t Unused = 0;
  UniHash<UniKey3<>, TexelRecord*, 3517> Tiles;
};
