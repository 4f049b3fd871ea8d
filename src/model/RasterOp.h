// Texture-space rasterisers: the one triangle scan converter with its per-pixel operation (`RasterOp`),
// two operations (`TexRast` paints a constant colour into a texture holder, `RastUvIntrs` counts texel
// overlaps on a 512 x 512 grid), and `TexBuffer`, an editable memory copy of a texture with 64 x 64 dirty
// tiles.
//
// Coverage rule: pixel (j, i) is covered when its centre (j + 0.5, i + 0.5001) lies inside the triangle,
// the span's left end excluded and its right end included (left < j + 0.5 <= right). Rows are sampled
// 0.0001 below the pixel centre so that a vertex or a horizontal edge on a row's centre line is not
// ambiguous. Crossings and spans are 32-bit floats; x must lie within -1000000 .. 1000000.
// Each vertex carries (w1, w2, z): P0 (0, 0, z0), P1 (1, 0, z1), P2 (0, 1, z2), interpolated linearly.
#pragma once
#include <cstdint>

#include "math/Vector4D.h"

class RasterOp {
 public:
  virtual ~RasterOp() = default;
  // Called once per covered pixel; w1, w2 the weights of the second and third vertex.
  virtual void PutTexel(int x, int y, float z, float w1, float w2) {
    (void)x, (void)y, (void)z, (void)w1, (void)w2;
  }
  void RasterizeTriangle(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                         float z2);
  // The same scan limited to the rows firstRow .. endRow - 1: each row is worked out on its own, so the
  // pixels and weights of those rows are exactly the ones the whole scan gives them.
  void RasterizeTriangleRows(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                             float z2, int64_t firstRow, int64_t endRow);
};

class TexBuffer;

// Writes `Color` at (x mod w, h - 1 - (y mod h)): rows count from the bottom of the image.
class TexRast : public RasterOp {
 public:
  TexBuffer* Target = nullptr;
  uint32_t Color = 0;
  void PutTexel(int x, int y, float z, float w1, float w2) override;
};

// Counts hits per texel of a 512 x 512 grid (8-bit counts that wrap) and the hits on already-hit texels.
class RastUvIntrs : public RasterOp {
 public:
  RastUvIntrs();
  ~RastUvIntrs() override;
  RastUvIntrs(const RastUvIntrs&) = delete;
  RastUvIntrs& operator=(const RastUvIntrs&) = delete;
  void PutTexel(int x, int y, float z, float w1, float w2) override;

  uint8_t* Counts = nullptr;
  int32_t Width = 512;
  int32_t Height = 512;
  int32_t Overlaps = 0;
};

class TexBuffer {
 public:
  TexBuffer() = default;
  ~TexBuffer() { Clear(); }
  TexBuffer(const TexBuffer&) = delete;
  TexBuffer& operator=(const TexBuffer&) = delete;

  void Clear();
  // Copies the named texture (looked up or loaded by the render system) row by row at its pitch.
  bool Load(const char* name);
  // A new 2048 x 2048 texture "texture%03d.tga" filled with the byte; every tile dirty.
  void Create(uint8_t fill);
  void Save();
  void SetPixel(float u, float v, const Vector4D& color);
  void SetPixelValue(float u, float v, uint32_t value);
  void FillQuad(float u0, float v0, uint32_t color, float u1, float v1, float, float u2, float v2, float,
                float u3, float v3, float);
  // Bilinear with wrap-around; (1, 1, 1, 1) when empty.
  Vector4D SampleBilinear(float u, float v) const;
  void UploadDirtyTiles();
  // Puts pixels in without a device (tests and generated textures); the holder takes a copy.
  void SetPixels(int32_t width, int32_t height, const uint32_t* pixels);

  char* Name = nullptr;
  int32_t TexId = -1;
  int32_t Width = 1, Height = 1;
  int32_t TileSize = 64;
  int32_t TilesX = 0, TilesY = 0;
  uint32_t* Pixels = nullptr;
  uint8_t* DirtyTiles = nullptr;
};
