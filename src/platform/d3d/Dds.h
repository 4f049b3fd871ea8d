// DDS files: "DDS " then a 124-byte header and the surfaces, little-endian.
//
// Reads 2D textures, complete cube maps (six faces, each with its mip chain, in the order +X, -X, +Y, -Y,
// +Z, -Z) and volumes, in DXT1 to DXT5, the float formats named by their format number in the
// four-character code, and the uncompressed formats described by bit masks. Rows in the file are packed
// (no padding); every count and size is checked against the data before anything is allocated.
// Writes the same shapes: uncompressed formats with their masks (format number code for the float and
// 16-bit-per-channel formats), DXTn with its four-character code, all levels and faces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/Image.h"

namespace platform::d3d {

bool IsDds(const uint8_t* data, size_t size);
// Size, levels, format and kind from the header alone.
bool ReadDdsInfo(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, std::string* error);
bool ReadDds(const uint8_t* data, size_t size, CpuImage* image, std::string* error);
// Empty when the image's format has no DDS description.
std::vector<uint8_t> WriteDds(const CpuImage& image);

}  // namespace platform::d3d
