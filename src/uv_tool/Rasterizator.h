// Triangle scan conversion into grid cells, for the packer's island grids.
//
// In:  three corners (x, y in cells, an int attribute) of a triangle in any orientation.
// Out: one `PutCell` (x, y, attribute) call per covered cell. Cell (i, j) is the square [i, i + 1) x [j, j + 1);
//      indices may be negative (the caller clips).
//
// `RasterizeTriangle` runs three passes: rows (a span per row, at the row's centre j + 0.5), the three
// corner cells, then the same row scan over the triangle with x and y swapped (reported transposed), so a
// triangle thinner than a cell along either axis still reaches every cell it crosses. Cells can therefore
// be reported more than once; `PutCell` must take repeats. While a reported cell lies on the border (first
// or last cell of a span, or a corner cell), `EdgeFlag` is set.
//
// An edge crosses a scan line c when c lies in [start y, end y) or (end y, start y]: a corner exactly on a
// line centre is met by the edge that starts there only, never twice.
//
// `TextureRasterisator` adds three destination corners with source texture coordinates. Copying a texture
// triangle is not needed by the packer; every cell it reports carries the plain colour 0xFF00FF00.
#pragma once
#include <cstdint>

// A corner of a triangle handed to the rasterisers.
struct RasterVertex {
  float x = 0, y = 0;
  int32_t attr = 0;
};

// down(value): the nearest integer to value - 0.49999999999, i.e. the floor except within 1e-11 below an
// integer.
int32_t RasterDown(double value);

class Rasterizator {
 public:
  virtual ~Rasterizator() = default;

  // The per-cell operation; the base class does nothing.
  virtual void PutCell(int32_t /*x*/, int32_t /*y*/, int32_t /*attr*/) {}

  // One scan pass: rows from the lowest to the highest corner row; transposed reports (row, column).
  void ScanTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2, bool transposed);
  // Rows pass, corner cells, columns pass.
  void RasterizeTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2);

  bool EdgeFlag = false;  // the cell being reported lies on the triangle's border
  float Margin = 0;       // extra width on both sides of every span
};

// A destination corner with its source texture coordinate.
struct TexRasterVertex {
  float x = 0, y = 0;
  int32_t attr = 0;
  float u = 0, v = 0;
};

class TextureRasterisator : public Rasterizator {
 public:
  // Cells go through Plot.
  void PutCell(int32_t x, int32_t y, int32_t attr) override { Plot(x, y, attr); }
  // The colour sink; empty here.
  virtual void PutColor(int32_t /*x*/, int32_t /*y*/, int32_t /*attr*/, uint32_t /*color*/) {}

  // Stores the corners and rasterises the triangle on their (x, y, attribute). No source texture is read:
  // `texture` is kept for the callers' form and every cell gets the plain colour.
  void RasterizeTextured(const TexRasterVertex& v0, const TexRasterVertex& v1, const TexRasterVertex& v2,
                         int32_t texture);
  void Plot(int32_t x, int32_t y, int32_t attr);

  int32_t SamplerIndex = -1;  // no source texture
  float Footprint = 1;        // source texels per destination cell along one side
  TexRasterVertex Dest[3];    // the triangle last set up
};
