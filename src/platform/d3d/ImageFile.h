// Image files in memory: BMP, TGA, PNG and JPG (decoded and encoded with stb) and DDS (Dds.h).
//
// A decoded BMP, TGA, PNG or JPG becomes one 2D level: A8R8G8B8 when the file has alpha, X8R8G8B8 for
// colour without alpha, L8 for grey, A8L8 for grey with alpha. Encoding writes level 0 of a 2D image
// (converted to 8-bit RGB, or RGBA when the format has alpha and the file kind keeps it); DDS keeps the
// image's own format, levels and faces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/Image.h"

namespace platform::d3d {

bool ReadImageInfo(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, std::string* error);
bool DecodeImage(const uint8_t* data, size_t size, CpuImage* image, std::string* error);
bool EncodeImage(const CpuImage& image, D3DXIMAGE_FILEFORMAT kind, std::vector<uint8_t>* out, std::string* error);
// Whether pixels of the format carry alpha worth keeping in a file.
bool FormatHasAlpha(D3DFORMAT f);

}  // namespace platform::d3d
