// An image held in memory in a Direct3D format: a 2D texture, a cube map (six faces) or a volume, with its
// mip levels. Rows of each surface are RowPitch(format, width) bytes apart, slices of a volume
// RowPitch * RowCount bytes apart.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d/D3D9Types.h"

namespace platform::d3d {

struct ImageSurface {
  UINT width = 0, height = 0, depth = 1;
  UINT rowPitch = 0, slicePitch = 0;
  std::vector<uint8_t> bytes;
};

struct CpuImage {
  D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;  // D3DRTYPE_TEXTURE, D3DRTYPE_CUBETEXTURE or D3DRTYPE_VOLUMETEXTURE
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0, height = 0, depth = 1;
  UINT levels = 1;
  UINT faces = 1;
  std::vector<ImageSurface> surfaces;  // surfaces[face * levels + level]

  ImageSurface& At(UINT face, UINT level) { return surfaces[face * levels + level]; }
  const ImageSurface& At(UINT face, UINT level) const { return surfaces[face * levels + level]; }
};

// Sizes and zero-fills every surface for the image's type, format, size, levels and faces. False for a
// format the layer cannot hold.
bool AllocateImage(CpuImage& image);

}  // namespace platform::d3d
