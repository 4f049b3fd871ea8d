// The patch behind the fill tool's preview ball: a grid of cells shaped as a smoothed dome, the colour and
// displaced position of every cell that the fill preview computes (FillPreview.h), and the two textures
// that the "preview_fill" effect draws: the cells' colours and their packed normals (normal in the three
// low bytes, height in the high byte). User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

class FillPreviewImage {
 public:
  struct Cell {
    Vector3D Position;   // (column offset, height, row offset)
    Vector3D Normal;     // of the dome
    Vector3D Displaced;  // written by the preview
    uint32_t Color = 0;  // written by the preview
    uint32_t PackedNormal = 0;
    uint8_t HeightByte = 0;
  };

  Cell* Cells = nullptr;  // Width x Height, row-major
  int Width = 0;
  int Height = 0;
  float Scale = 0.0f;
  int ColorTexture = -1;
  int NormalTexture = -1;

  FillPreviewImage() = default;
  ~FillPreviewImage() { Free(); }
  FillPreviewImage(const FillPreviewImage&) = delete;
  FillPreviewImage& operator=(const FillPreviewImage&) = delete;

  // Frees the cells and deletes both textures.
  void Free();
  // Builds the dome and its two textures; nothing when the size is already w x h.
  void Build(int w, int h);
  // The dome's normals from the cell positions (up on the border).
  void ComputeNormals();
  // The packed normals (with the height byte) from the displaced positions.
  void EncodeNormals();
  // Copies the colours and packed normals into the two textures; nothing is written when either lock fails.
  void Upload();

  Cell& At(int row, int column) { return Cells[row * Width + column]; }
};

// The process-wide patch of the fill tool's panel (made on first use, so that it goes before the render
// system at exit).
FillPreviewImage& TheFillPreviewImage();
