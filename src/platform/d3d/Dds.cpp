/*
 * Translates between DDS bytes in memory and a CpuImage. Reading runs in two checked stages:
 * ParseHeader lifts the raw fields into a Header, then Describe turns them into the image's shape
 * and format, and only after that does ReadDds size, allocate and copy the surfaces. ReadDdsInfo
 * stops after the same two stages, so both readers accept the same headers. WriteDds goes the
 * other way, using the same format tables as the reader, so a format has one description for both
 * directions. Surfaces run face by face, and within a face level by level, in both directions.
 */
#include "platform/d3d/Dds.h"

#include <cstring>

#include "platform/d3d/PixelFormat.h"

namespace platform::d3d {

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderSize = 124;
// Offset of the first surface: 4 bytes of magic and 124 of header make 128.
constexpr uint32_t kFileHeaderBytes = 4 + kHeaderSize;

constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000,
                   DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;
constexpr uint32_t kMaxDimension = 16384;

// One row of the table below: the pixel-format flags, the bits per pixel and the channel masks
// that together identify a format. The reader compares all of them and the writer copies them out.
struct MaskFormat {
  D3DFORMAT format;
  uint32_t flags, bits, r, g, b, a;
};

// Uncompressed formats described by masks, as read and as written.
constexpr MaskFormat kMaskFormats[] = {
    {D3DFMT_A8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {D3DFMT_X8R8G8B8, DDPF_RGB, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {D3DFMT_A8B8G8R8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, DDPF_RGB, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {D3DFMT_R8G8B8, DDPF_RGB, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {D3DFMT_R5G6B5, DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0},
    {D3DFMT_A1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {D3DFMT_X1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {D3DFMT_A4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {D3DFMT_X4R4G4B4, DDPF_RGB, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {D3DFMT_A2R10G10B10, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
    {D3DFMT_A2B10G10R10, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
    {D3DFMT_G16R16, DDPF_RGB, 32, 0x0000FFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_L8, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0x00FF, 0, 0, 0xFF00},
    {D3DFMT_L16, DDPF_LUMINANCE, 16, 0xFFFF, 0, 0, 0},
    {D3DFMT_A8, DDPF_ALPHA, 8, 0, 0, 0, 0xFF},
    {D3DFMT_V8U8, DDPF_BUMPDUDV, 16, 0x00FF, 0xFF00, 0, 0},
};

// Formats written as their format number in the four-character code.
constexpr D3DFORMAT kNumberFormats[] = {D3DFMT_A16B16G16R16, D3DFMT_R16F,    D3DFMT_G16R16F,      D3DFMT_A16B16G16R16F,
                                        D3DFMT_R32F,         D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};

// Builds the value byte by byte, so `p` needs no alignment and the host's byte order does not
// matter. The caller must have checked that four bytes are there.
uint32_t Rd(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Appends the low byte first, the order Rd expects: 124 goes out as 7C 00 00 00.
void Put(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Header fields as they stand in the file. Nothing here has been range-checked until Describe has
// accepted it.
struct Header {
  uint32_t flags, height, width, pitch, depth, mipCount;
  uint32_t pfFlags, fourCC, bits, r, g, b, a;
  uint32_t caps, caps2;
};

// Gives back false so that a check can report and return in one statement; `error` may be null
// when the caller wants no text.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// A four-character code decides alone: when its flag is set and the code is unknown, the masks are
// not tried. Otherwise the first table row whose kind, bit count and masks all agree wins.
D3DFORMAT FormatOf(const Header& h) {
  if (h.pfFlags & DDPF_FOURCC) {
    switch (h.fourCC) {
      case D3DFMT_DXT1:
      case D3DFMT_DXT2:
      case D3DFMT_DXT3:
      case D3DFMT_DXT4:
      case D3DFMT_DXT5: return static_cast<D3DFORMAT>(h.fourCC);
      default: break;
    }
    for (D3DFORMAT f : kNumberFormats)
      if (h.fourCC == static_cast<uint32_t>(f)) return f;
    return D3DFMT_UNKNOWN;
  }
  for (const MaskFormat& m : kMaskFormats) {
    uint32_t kind = m.flags & ~DDPF_ALPHAPIXELS;
    if (!(h.pfFlags & kind) || h.bits != m.bits) continue;
    // An alpha mask counts only when a flag announces it. With 32 bits, the usual colour masks and
    // a = 0xFF000000 but no alpha flag, alpha is taken as 0, so A8R8G8B8 fails to match and
    // X8R8G8B8 is chosen.
    bool hasAlpha = (h.pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0 && h.a != 0;
    uint32_t wantA = m.a;
    if (h.r == m.r && h.g == m.g && h.b == m.b && (hasAlpha ? h.a : 0) == wantA) return m.format;
  }
  return D3DFMT_UNKNOWN;
}

// Checks the size first, which makes every fixed offset read below lie inside the data. It judges
// only the container; whether the image makes sense is left to Describe.
bool ParseHeader(const uint8_t* data, size_t size, Header* h, std::string* error) {
  if (!data || size < kFileHeaderBytes) return Fail(error, "DDS file shorter than its header");
  if (Rd(data) != kMagic) return Fail(error, "not a DDS file");
  const uint8_t* p = data + 4;
  if (Rd(p) != kHeaderSize) return Fail(error, "DDS header has a wrong size");
  h->flags = Rd(p + 4);
  h->height = Rd(p + 8);
  h->width = Rd(p + 12);
  h->pitch = Rd(p + 16);
  h->depth = Rd(p + 20);
  h->mipCount = Rd(p + 24);
  // The pixel format block starts 72 bytes into the header, after seven 4-byte fields and eleven
  // reserved ones (28 + 44). It is 32 bytes long, which puts the caps at 104.
  const uint8_t* pf = p + 72;
  if (Rd(pf) != 32) return Fail(error, "DDS pixel format has a wrong size");
  h->pfFlags = Rd(pf + 4);
  h->fourCC = Rd(pf + 8);
  h->bits = Rd(pf + 12);
  h->r = Rd(pf + 16);
  h->g = Rd(pf + 20);
  h->b = Rd(pf + 24);
  h->a = Rd(pf + 28);
  h->caps = Rd(p + 104);
  h->caps2 = Rd(p + 108);
  // The code DX10 announces a further header between this one and the surfaces, so reading on
  // would take its bytes for pixels.
  if ((h->pfFlags & DDPF_FOURCC) && h->fourCC == MAKEFOURCC('D', 'X', '1', '0'))
    return Fail(error, "DDS files with the extended header are not supported");
  return true;
}

// Shape of the image the header describes, checked.
bool Describe(const Header& h, CpuImage* img, std::string* error) {
  // Bounding both sides here keeps the size sums in ReadDds within a known range.
  if (h.width == 0 || h.height == 0 || h.width > kMaxDimension || h.height > kMaxDimension)
    return Fail(error, "DDS image has an invalid size");
  img->format = FormatOf(h);
  if (img->format == D3DFMT_UNKNOWN) return Fail(error, "DDS pixel format is not supported");
  img->width = h.width;
  img->height = h.height;
  img->depth = 1;
  img->type = D3DRTYPE_TEXTURE;
  // The cube flag is tested before the volume flag, so a header carrying both is taken as a cube
  // map. A volume flag with no depth field, or a depth of 1, leaves a plain 2D texture.
  if (h.caps2 & DDSCAPS2_CUBEMAP) {
    if ((h.caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES) return Fail(error, "DDS cube map lacks faces");
    if (h.width != h.height) return Fail(error, "DDS cube map faces are not square");
    img->type = D3DRTYPE_CUBETEXTURE;
  } else if ((h.caps2 & DDSCAPS2_VOLUME) && (h.flags & DDSD_DEPTH) && h.depth > 1) {
    if (h.depth > 2048) return Fail(error, "DDS volume has an invalid depth");
    img->type = D3DRTYPE_VOLUMETEXTURE;
    img->depth = h.depth;
  }
  UINT full = FullMipCount(img->width, img->height, img->depth);
  // A missing or zero mip count means the top level alone.
  img->levels = (h.flags & DDSD_MIPMAPCOUNT) && h.mipCount > 0 ? h.mipCount : 1;
  // A 256 x 256 image has 9 levels down to 1 x 1, so a count of 10 is refused.
  if (img->levels > full) return Fail(error, "DDS mip count exceeds the image's chain");
  img->faces = img->type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
  return true;
}

// Bytes of one packed row in the file.
size_t PackedRowBytes(D3DFORMAT f, UINT width) {
  if (IsBlockCompressed(f)) return static_cast<size_t>(RowPitch(f, width));
  // Uses the pixel size rather than RowPitch so that no padding is counted: a row of three R8G8B8
  // pixels is 9 bytes.
  return static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel(f));
}

}  // namespace

bool IsDds(const uint8_t* data, size_t size) { return data && size >= 4 && Rd(data) == kMagic; }

// Succeeds on the header alone, so a file whose surfaces are cut short still passes here and fails
// in ReadDds. `info` may be null to test the header only.
bool ReadDdsInfo(const uint8_t* data, size_t size, D3DXIMAGE_INFO* info, std::string* error) {
  Header h;
  CpuImage img;
  if (!ParseHeader(data, size, &h, error) || !Describe(h, &img, error)) return false;
  if (info) {
    info->Width = img.width;
    info->Height = img.height;
    info->Depth = img.depth;
    info->MipLevels = img.levels;
    info->Format = img.format;
    info->ResourceType = img.type;
    info->ImageFileFormat = D3DXIFF_DDS;
  }
  return true;
}

// Works on a local image and moves it out at the end, so `*image` is untouched on failure.
bool ReadDds(const uint8_t* data, size_t size, CpuImage* image, std::string* error) {
  Header h;
  CpuImage img;
  if (!ParseHeader(data, size, &h, error) || !Describe(h, &img, error)) return false;
  // Check that the data holds every surface before allocating anything.
  size_t need = 0;
  // Adds up each level of each face. A 4 x 4 A8R8G8B8 image with 3 levels needs 64 + 16 + 4 = 84
  // bytes.
  for (UINT f = 0; f < img.faces; ++f)
    for (UINT l = 0; l < img.levels; ++l) {
      UINT w = MipSize(img.width, l), hh = MipSize(img.height, l), d = MipSize(img.depth, l);
      need += PackedRowBytes(img.format, w) * RowCount(img.format, hh) * d;
    }
  // The subtraction cannot wrap, since ParseHeader refused anything shorter than the header. Bytes
  // beyond the last surface are ignored.
  if (size - kFileHeaderBytes < need) return Fail(error, "DDS file is shorter than its surfaces");
  if (!AllocateImage(img)) return Fail(error, "DDS pixel format is not supported");
  const uint8_t* src = data + kFileHeaderBytes;
  // `src` moves steadily through the file, so the nesting of these loops is the file's surface
  // order and must match WriteDds.
  for (UINT f = 0; f < img.faces; ++f)
    for (UINT l = 0; l < img.levels; ++l) {
      ImageSurface& s = img.At(f, l);
      size_t packed = PackedRowBytes(img.format, s.width);
      UINT rows = RowCount(img.format, s.height);
      for (UINT z = 0; z < s.depth; ++z)
        for (UINT y = 0; y < rows; ++y) {
          // Copied row by row because the image's rows and slices have their own pitches, while
          // the file's follow one another directly. For DXTn a row is a row of 4 x 4 blocks.
          std::memcpy(s.bytes.data() + static_cast<size_t>(z) * s.slicePitch + static_cast<size_t>(y) * s.rowPitch,
                      src, packed);
          src += packed;
        }
    }
  *image = std::move(img);
  return true;
}

// Looks the format up first and answers an empty vector when it finds none, before any byte is
// written.
std::vector<uint8_t> WriteDds(const CpuImage& img) {
  std::vector<uint8_t> out;
  uint32_t pfFlags = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
  bool known = false;
  if (IsBlockCompressed(img.format)) {
    pfFlags = DDPF_FOURCC;
    fourCC = img.format;
    known = true;
  }
  for (D3DFORMAT f : kNumberFormats)
    if (f == img.format) {
      pfFlags = DDPF_FOURCC;
      fourCC = f;
      known = true;
    }
  for (const MaskFormat& m : kMaskFormats)
    if (m.format == img.format) {
      pfFlags = m.flags;
      bits = m.bits;
      r = m.r;
      g = m.g;
      b = m.b;
      a = m.a;
      known = true;
    }
  // The loops below visit faces times levels surfaces, so an image holding another number is
  // refused here.
  if (!known || img.surfaces.size() != static_cast<size_t>(img.faces) * img.levels) return out;

  bool compressed = IsBlockCompressed(img.format);
  bool cube = img.type == D3DRTYPE_CUBETEXTURE;
  bool volume = img.type == D3DRTYPE_VOLUMETEXTURE;
  uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  flags |= compressed ? DDSD_LINEARSIZE : DDSD_PITCH;
  if (img.levels > 1) flags |= DDSD_MIPMAPCOUNT;
  if (volume) flags |= DDSD_DEPTH;
  // For DXTn this field is the byte size of the whole top level; for the other formats it is the
  // size of one row.
  uint32_t pitch = compressed ? static_cast<uint32_t>(LevelBytes(img.format, img.width, img.height))
                              : static_cast<uint32_t>(PackedRowBytes(img.format, img.width));
  uint32_t caps = DDSCAPS_TEXTURE;
  if (img.levels > 1) caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
  if (cube || volume) caps |= DDSCAPS_COMPLEX;
  uint32_t caps2 = cube ? (DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES) : volume ? DDSCAPS2_VOLUME : 0;

  Put(out, kMagic);
  Put(out, kHeaderSize);
  Put(out, flags);
  Put(out, img.height);
  Put(out, img.width);
  Put(out, pitch);
  Put(out, volume ? img.depth : 0);
  Put(out, img.levels > 1 ? img.levels : 0);
  // Eleven reserved fields, which bring the pixel format block to the offset ParseHeader reads it
  // from.
  for (int i = 0; i < 11; ++i) Put(out, 0);
  Put(out, 32);
  Put(out, pfFlags);
  Put(out, fourCC);
  Put(out, bits);
  Put(out, r);
  Put(out, g);
  Put(out, b);
  Put(out, a);
  Put(out, caps);
  Put(out, caps2);
  // Three unused fields complete the header's 31 values, or 124 bytes; one more or less would
  // shift the surfaces.
  Put(out, 0);
  Put(out, 0);
  Put(out, 0);
  for (UINT f = 0; f < img.faces; ++f)
    for (UINT l = 0; l < img.levels; ++l) {
      const ImageSurface& s = img.At(f, l);
      size_t packed = PackedRowBytes(img.format, s.width);
      UINT rows = RowCount(img.format, s.height);
      for (UINT z = 0; z < s.depth; ++z)
        for (UINT y = 0; y < rows; ++y) {
          const uint8_t* row = s.bytes.data() + static_cast<size_t>(z) * s.slicePitch + static_cast<size_t>(y) * s.rowPitch;
          out.insert(out.end(), row, row + packed);
        }
    }
  return out;
}

}  // namespace platform::d3d
