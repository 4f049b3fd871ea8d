/*
 * Lays out a CpuImage's storage, one zeroed buffer per face and mip level, after normalising the
 * face count and depth to its type.
 */
#include "platform/d3d/Image.h"

#include "platform/d3d/PixelFormat.h"

namespace platform::d3d {

bool AllocateImage(CpuImage& image) {
  if (BytesPerPixel(image.format) == 0 && BytesPerBlock(image.format) == 0) return false;
  if (image.width == 0 || image.height == 0 || image.depth == 0 || image.levels == 0) return false;
  image.faces = image.type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
  if (image.type != D3DRTYPE_VOLUMETEXTURE) image.depth = 1;
  // Sized before At is used, since At indexes this vector by levels: a cube with 3 levels has 18
  // surfaces, and face 2, level 1 is index 7.
  image.surfaces.assign(static_cast<size_t>(image.faces) * image.levels, ImageSurface{});
  for (UINT f = 0; f < image.faces; ++f) {
    for (UINT l = 0; l < image.levels; ++l) {
      ImageSurface& s = image.At(f, l);
      s.width = MipSize(image.width, l);
      s.height = MipSize(image.height, l);
      s.depth = MipSize(image.depth, l);
      s.rowPitch = RowPitch(image.format, s.width);
      s.slicePitch = static_cast<UINT>(LevelBytes(image.format, s.width, s.height));
      s.bytes.assign(static_cast<size_t>(s.slicePitch) * s.depth, 0);
    }
  }
  return true;
}

}  // namespace platform::d3d
