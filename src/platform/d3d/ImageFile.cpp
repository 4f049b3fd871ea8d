#include "platform/d3d/ImageFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/d3d/Dds.h"
#include "platform/d3d/PixelFormat.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
// The decoder's memory starts zeroed: a damaged JPEG can make it decode with a Huffman table no segment
// defined, whose entries would otherwise be whatever the heap held (a symbol index far outside the table).
// Zeroed, such a table decodes every code as symbol 0, an empty block.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace platform::d3d {

namespace {

D3DXIMAGE_FILEFORMAT KindOf(const uint8_t* d, size_t n) {
  if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return D3DXIFF_PNG;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return D3DXIFF_JPG;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return D3DXIFF_BMP;
  return D3DXIFF_TGA;  // TGA has no signature; stb checks its header
}

D3DFORMAT FormatForChannels(int comp) {
  switch (comp) {
    case 1: return D3DFMT_L8;
    case 2: return D3DFMT_A8L8;
    case 3: return D3DFMT_X8R8G8B8;
    default: return D3DFMT_A8R8G8B8;
  }
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Where a JPEG's segments begin, just past its start-of-image marker (whose 0xFF may be repeated), when the
// image decoder we build in would take the data as a JPEG; 0 when it would not.
size_t JpegBody(const uint8_t* d, size_t n) {
  size_t p = 0;
  while (p < n && d[p] == 0xFF) ++p;
  return p > 0 && p < n && d[p] == 0xD8 ? p + 1 : 0;
}

// A JPEG's Huffman tables from its body at `p`, walked as the decoder walks them (segments by their lengths,
// entropy-coded data byte by byte up to the next marker, the tables of a segment one after another by their
// code counts, bytes past the end read as 0): false when a table lists more than 256 codes. The decoder
// writes such a table's sizes and symbols past the end of its arrays, into memory it does not own, before it
// finds the segment inconsistent, so such a file is refused before the decoder sees it.
bool JpegHuffmanTablesFit(const uint8_t* d, size_t n, size_t p) {
  const auto at = [&](size_t i) -> uint32_t { return i < n ? d[i] : 0; };
  while (p < n) {
    if (d[p] != 0xFF) {
      ++p;
      continue;
    }
    while (p < n && d[p] == 0xFF) ++p;
    if (p >= n) break;
    const uint8_t marker = d[p++];
    // Markers without a length: a stuffed zero in entropy-coded data, TEM, the restart markers, start of image.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9) break;  // end of image: the decoder reads no further
    const uint32_t length = at(p) << 8 | at(p + 1);
    if (length < 2) break;  // the decoder refuses the segment
    if (marker == 0xC4) {
      int64_t left = int64_t(length) - 2;
      for (size_t t = p + 2; left > 0;) {
        const uint32_t kind = at(t);
        if ((kind >> 4) > 1 || (kind & 15) > 3) break;  // the decoder refuses the table
        uint32_t codes = 0;
        for (size_t k = 1; k <= 16; ++k) codes += at(t + k);
        if (codes > 256) return false;
        left -= 17 + int64_t(codes);
        t += 17 + codes;
      }
    }
    p += length;
  }
  return true;
}

// The checks made before the decoder reads the data.
bool SafeToDecode(const uint8_t* data, size_t size, std::string* error) {
  if (const size_t body = JpegBody(data, size); body && !JpegHuffmanTablesFit(data, size, body))
    return Fail(error, "damaged JPEG data: a Huffman table lists more than 256 codes");
  return true;
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

bool FormatHasAlpha(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A32B32G32R32F:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return true;
    default: return false;
  }
}

bool ReadImageInfo(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty image data");
  if (IsDds(data, size)) return ReadDdsInfo(data, size, info, error);
  if (size > static_cast<size_t>(INT_MAX)) return Fail(error, "image data too large");
  if (!SafeToDecode(data, size, error)) return false;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp))
    return Fail(error, std::string("unrecognised image data: ") + stbi_failure_reason());
  if (w <= 0 || h <= 0) return Fail(error, "image of no pixels");
  if (info) {
    info->Width = static_cast<UINT>(w);
    info->Height = static_cast<UINT>(h);
    info->Depth = 1;
    info->MipLevels = 1;
    info->Format = FormatForChannels(comp);
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = KindOf(data, size);
  }
  return true;
}

bool DecodeImage(const uint8_t* data, size_t size, CpuImage* image, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty image data");
  if (IsDds(data, size)) return ReadDds(data, size, image, error);
  if (size > static_cast<size_t>(INT_MAX)) return Fail(error, "image data too large");
  if (!SafeToDecode(data, size, error)) return false;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp))
    return Fail(error, std::string("unrecognised image data: ") + stbi_failure_reason());
  if (w <= 0 || h <= 0) return Fail(error, "image of no pixels");
  int got = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &got, 4);
  if (!pixels) return Fail(error, std::string("undecodable image data: ") + stbi_failure_reason());
  CpuImage img;
  img.type = D3DRTYPE_TEXTURE;
  img.format = FormatForChannels(comp);
  img.width = static_cast<UINT>(w);
  img.height = static_cast<UINT>(h);
  img.levels = 1;
  bool ok = AllocateImage(img) &&
            EncodeFromRgba(img.format, reinterpret_cast<const Rgba8*>(pixels), w, h, img.At(0, 0).bytes.data(),
                           static_cast<int>(img.At(0, 0).rowPitch));
  stbi_image_free(pixels);
  if (!ok) return Fail(error, "image could not be converted");
  *image = std::move(img);
  return true;
}

bool EncodeImage(const CpuImage& image, D3DXIMAGE_FILEFORMAT kind, std::vector<uint8_t>* out, std::string* error) {
  if (!out || image.surfaces.empty()) return Fail(error, "no image to write");
  out->clear();
  if (kind == D3DXIFF_DDS) {
    *out = WriteDds(image);
    return out->empty() ? Fail(error, "format cannot be written to a DDS file") : true;
  }
  const ImageSurface& s = image.At(0, 0);
  std::vector<Rgba8> rgba(static_cast<size_t>(s.width) * s.height);
  if (!DecodeToRgba(image.format, s.bytes.data(), static_cast<int>(s.rowPitch), static_cast<int>(s.width),
                    static_cast<int>(s.height), rgba.data()))
    return Fail(error, "format cannot be converted for the image file");
  int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
  bool alpha = FormatHasAlpha(image.format) && kind != D3DXIFF_JPG;
  int comp = alpha ? 4 : 3;
  std::vector<uint8_t> packed(static_cast<size_t>(w) * h * comp);
  for (size_t i = 0; i < rgba.size(); ++i) {
    packed[i * comp + 0] = rgba[i].r;
    packed[i * comp + 1] = rgba[i].g;
    packed[i * comp + 2] = rgba[i].b;
    if (alpha) packed[i * comp + 3] = rgba[i].a;
  }
  int ok = 0;
  switch (kind) {
    case D3DXIFF_BMP:
    case D3DXIFF_DIB: ok = stbi_write_bmp_to_func(Append, out, w, h, comp, packed.data()); break;
    case D3DXIFF_TGA:
      stbi_write_tga_with_rle = 0;
      ok = stbi_write_tga_to_func(Append, out, w, h, comp, packed.data());
      break;
    case D3DXIFF_PNG: ok = stbi_write_png_to_func(Append, out, w, h, comp, packed.data(), w * comp); break;
    case D3DXIFF_JPG: ok = stbi_write_jpg_to_func(Append, out, w, h, comp, packed.data(), 95); break;
    default: return Fail(error, "image file kind cannot be written");
  }
  if (!ok || out->empty()) return Fail(error, "image could not be encoded");
  return true;
}

}  // namespace platform::d3d
