/*
 * Loads, creates, saves and filters textures on the CPU, with 8-bit RGBA as the common form
 * between pixel formats. A loader decodes the file into a CpuImage, settles size, levels and
 * format, creates the texture through the device, and then writes each level into its
 * TextureStorage. Saving goes the other way: storage is read into a CpuImage, encoded in memory
 * and only then written to disk. Missing mip levels come from repeated 2 x 2 box filtering, except
 * for textures without a memory copy, which OpenGL filters. Images are not resized to fit a
 * request; a size that differs from the file's is refused.
 */
#include "platform/d3d/D3DX9.h"
#include "platform/win/ReplacementFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/d3d/Device.h"
#include "platform/d3d/ImageFile.h"
#include "platform/d3d/PixelFormat.h"
#include "platform/win/Path.h"

namespace platform {

using d3d::CpuImage;
using d3d::ImageSurface;
using d3d::Rgba8;
using d3d::TextureStorage;

namespace {

// Decodes width * height pixels only, so a surface with several slices yields its first one.
std::vector<Rgba8> ToRgba(D3DFORMAT f, const ImageSurface& s) {
  std::vector<Rgba8> out(static_cast<size_t>(s.width) * s.height);
  d3d::DecodeToRgba(f, s.bytes.data(), static_cast<int>(s.rowPitch), static_cast<int>(s.width),
                    static_cast<int>(s.height), out.data());
  return out;
}

// Sizes the level by the target format's own row pitch and level size, which for block-compressed
// formats are not width times pixel size. The buffer starts zeroed, so bytes the encoder leaves
// alone have a defined value.
ImageSurface FromRgba(D3DFORMAT f, const std::vector<Rgba8>& px, UINT w, UINT h) {
  ImageSurface s;
  s.width = w;
  s.height = h;
  s.rowPitch = d3d::RowPitch(f, w);
  s.slicePitch = static_cast<UINT>(d3d::LevelBytes(f, w, h));
  s.bytes.assign(s.slicePitch, 0);
  d3d::EncodeFromRgba(f, px.data(), static_cast<int>(w), static_cast<int>(h), s.bytes.data(), static_cast<int>(s.rowPitch));
  return s;
}

// Halves an RGBA image with a 2 x 2 box (a last odd row or column is dropped, a 1-pixel side is kept).
std::vector<Rgba8> Halve(const std::vector<Rgba8>& src, UINT w, UINT h, UINT* ow, UINT* oh) {
  UINT nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
  std::vector<Rgba8> out(static_cast<size_t>(nw) * nh);
  for (UINT y = 0; y < nh; ++y)
    for (UINT x = 0; x < nw; ++x) {
      // The clamps matter only for a side of 1, where both samples land on the same pixel and the
      // box averages along the other axis alone. A width of 5 gives 2 output columns, from columns
      // 0-1 and 2-3; column 4 is dropped.
      UINT x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      UINT y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
      const Rgba8* p[4] = {&src[y0 * w + x0], &src[y0 * w + x1], &src[y1 * w + x0], &src[y1 * w + x1]};
      Rgba8& o = out[static_cast<size_t>(y) * nw + x];
      // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 2, 2 sum to 7 and give 2 where
      // plain division would give 1.
      o.r = static_cast<uint8_t>((p[0]->r + p[1]->r + p[2]->r + p[3]->r + 2) / 4);
      o.g = static_cast<uint8_t>((p[0]->g + p[1]->g + p[2]->g + p[3]->g + 2) / 4);
      o.b = static_cast<uint8_t>((p[0]->b + p[1]->b + p[2]->b + p[3]->b + 2) / 4);
      o.a = static_cast<uint8_t>((p[0]->a + p[1]->a + p[2]->a + p[3]->a + 2) / 4);
    }
  *ow = nw;
  *oh = nh;
  return out;
}

// Level `level` of face `face` of the decoded file in the texture's format: copied when the formats match
// and the file has the level, otherwise converted, or filtered down from `above` (the level before, RGBA).
ImageSurface LevelFor(const CpuImage& file, UINT face, UINT level, D3DFORMAT target, DWORD colorKey,
                      std::vector<Rgba8>* rgba, UINT* w, UINT* h) {
  // rgba, w and h carry the previous level's pixels and size from call to call, so a face's levels
  // must be requested in ascending order from 0. A level the file lacks is made from that carried
  // state.
  bool fromFile = level < file.levels;
  if (fromFile) {
    const ImageSurface& s = file.At(face, level);
    *w = s.width;
    *h = s.height;
    // The unchanged copy keeps the file's exact bytes, avoiding a second lossy encode. Clearing
    // rgba tells EnsureRgba to decode this level; otherwise the next Halve would pair older pixels
    // with the new size.
    if (s.depth == 1 && target == file.format && colorKey == 0) {
      *rgba = {};
      return s;
    }
    // Works on a copy cut down to the first slice, because the RGBA path handles flat images only.
    ImageSurface flat = s;
    flat.depth = 1;
    flat.bytes.resize(flat.slicePitch);
    *rgba = ToRgba(file.format, flat);
  } else {
    UINT nw, nh;
    *rgba = Halve(*rgba, *w, *h, &nw, &nh);
    *w = nw;
    *h = nh;
  }
  // Filtered levels need no keying of their own, as they descend from pixels already keyed.
  if (colorKey && fromFile) {
    for (Rgba8& p : *rgba) {
      // The key is compared as a whole 0xAARRGGBB word, alpha included: 0xFF00FF00 matches opaque
      // green but not green with alpha 254. A match becomes transparent black.
      uint32_t argb = (static_cast<uint32_t>(p.a) << 24) | (static_cast<uint32_t>(p.r) << 16) |
                      (static_cast<uint32_t>(p.g) << 8) | p.b;
      if (argb == colorKey) p = Rgba8{0, 0, 0, 0};
    }
  }
  return FromRgba(target, *rgba, *w, *h);
}

// The RGBA of a level for the next level's filtering, when LevelFor copied it through.
void EnsureRgba(std::vector<Rgba8>* rgba, const ImageSurface& s, D3DFORMAT f) {
  // A converted level keeps its RGBA from before encoding, so the next level is filtered from that
  // rather than from the target format's reduced precision.
  if (rgba->empty()) *rgba = ToRgba(f, s);
}

// Separates a bad call (no data, D3DERR_INVALIDCALL) from bytes that cannot be decoded
// (D3DXERR_INVALIDDATA). The info is optional and is filled only after the decode succeeds; the
// error text is dropped.
HRESULT Decode(const void* data, UINT size, CpuImage* image, D3DXIMAGE_INFO* info) {
  if (!data || size == 0) return D3DERR_INVALIDCALL;
  std::string error;
  if (!d3d::DecodeImage(static_cast<const uint8_t*>(data), size, image, &error)) return D3DXERR_INVALIDDATA;
  if (info && !d3d::ReadImageInfo(static_cast<const uint8_t*>(data), size, info, &error)) return D3DXERR_INVALIDDATA;
  return D3D_OK;
}

// Zero and the three special constants all mean the file's own dimension; any other value passes
// through for the caller to compare.
UINT Requested(UINT v, UINT fromFile) { return (v == 0 || v == D3DX_DEFAULT || v == D3DX_DEFAULT_NONPOW2 || v == D3DX_FROM_FILE) ? fromFile : v; }

// FROM_FILE keeps the file's count, while 0 and DEFAULT ask for the full chain. With 3 levels in
// the file and a full chain of 7, they give 3 and 7, and an explicit 20 is cut to 7.
UINT RequestedLevels(UINT v, UINT fileLevels, UINT full) {
  if (v == D3DX_FROM_FILE) return std::min(fileLevels, full);
  if (v == 0 || v == D3DX_DEFAULT) return full;
  return std::min(v, full);
}

// Fills every face and level of a texture's storage from a decoded file of the same size.
void Fill(TextureStorage& st, const CpuImage& file, DWORD colorKey) {
  for (UINT f = 0; f < st.faces; ++f) {
    // The filtering state starts afresh for each face, so a missing level is never filtered from
    // another face's pixels.
    std::vector<Rgba8> rgba;
    UINT w = 0, h = 0;
    // A file with fewer faces than the texture repeats its last face.
    UINT fileFace = std::min(f, file.faces - 1);
    for (UINT l = 0; l < st.levels; ++l) {
      ImageSurface s = LevelFor(file, fileFace, l, st.format, colorKey, &rgba, &w, &h);
      // A level copied straight from the file can still hold several slices, so anything but a
      // volume is trimmed to one before writing.
      if (st.type != D3DRTYPE_VOLUMETEXTURE) {
        s.depth = 1;
        s.bytes.resize(s.slicePitch);
      }
      EnsureRgba(&rgba, s, st.format);
      st.Write(f, l, s);
    }
  }
}

bool WriteFileAtomically(const char* path, const std::vector<uint8_t>& bytes) {
  if (!path || !*path) return false;
  return platform::ReplaceFileContents(path, bytes.data(), bytes.size());
}

// The whole content of a texture (every face and level), read from its memory or from the device.
bool ReadTexture(TextureStorage& st, CpuImage* out) {
  out->type = st.type;
  out->format = st.format;
  out->width = st.width;
  out->height = st.height;
  out->depth = st.depth;
  out->levels = st.levels;
  out->faces = st.faces;
  // Surfaces are appended face by face, with the levels of each face in order. On a failed read
  // the image is left partly filled, and the caller must discard it.
  out->surfaces.clear();
  for (UINT f = 0; f < st.faces; ++f)
    for (UINT l = 0; l < st.levels; ++l) {
      ImageSurface s;
      if (!st.Read(f, l, &s)) return false;
      out->surfaces.push_back(std::move(s));
    }
  return true;
}

}  // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
  if (!data || size == 0 || !info) return D3DERR_INVALIDCALL;
  std::string error;
  return d3d::ReadImageInfo(static_cast<const uint8_t*>(data), size, info, &error) ? D3D_OK : D3DXERR_INVALIDDATA;
}

// The unnamed filter arguments have no effect: missing levels always come from the box filter.
// Nothing is created until the file has decoded and its size has been accepted.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD, DWORD, DWORD colorKey, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                            IDirect3DTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  CpuImage file;
  HRESULT hr = Decode(data, size, &file, sourceInfo);
  if (FAILED(hr)) return hr;
  UINT w = Requested(width, file.width), h = Requested(height, file.height);
  if (w != file.width || h != file.height) return D3DERR_INVALIDCALL;  // images are never resampled
  UINT levels = RequestedLevels(mipLevels, file.levels, d3d::FullMipCount(w, h));
  D3DFORMAT f = (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) ? file.format : format;
  // A file read as several faces or slices gives its first as a 2D texture.
  file.type = D3DRTYPE_TEXTURE;
  // Slices after the first are cut off at every level, and the depth is set to 1, so that Fill
  // sees a plain 2D image.
  if (file.depth > 1) {
    for (UINT l = 0; l < file.levels; ++l) {
      ImageSurface& s = file.At(0, l);
      s.bytes.resize(s.slicePitch);
      s.depth = 1;
    }
    file.depth = 1;
  }
  // The new texture is held locally and handed over last, so the caller's pointer stays null on
  // every failure after the argument check.
  IDirect3DTexture9* t = nullptr;
  hr = device->CreateTexture(w, h, levels, usage, f, pool, &t, nullptr);
  if (FAILED(hr)) return hr;
  Fill(d3d::TextureOf(t)->Storage(), file, colorKey);
  *texture = t;
  return D3D_OK;
}

// Follows the same path as the 2D loader, but the file must really be a cube map; a flat image is
// refused with D3DXERR_INVALIDDATA. One edge length stands for both sides, so only the file's
// width is compared.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD,
                                                DWORD, DWORD colorKey, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                                IDirect3DCubeTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  CpuImage file;
  HRESULT hr = Decode(data, size, &file, sourceInfo);
  if (FAILED(hr)) return hr;
  if (file.type != D3DRTYPE_CUBETEXTURE) return D3DXERR_INVALIDDATA;
  UINT e = Requested(edge, file.width);
  if (e != file.width) return D3DERR_INVALIDCALL;
  UINT levels = RequestedLevels(mipLevels, file.levels, d3d::FullMipCount(e, e));
  D3DFORMAT f = (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) ? file.format : format;
  IDirect3DCubeTexture9* t = nullptr;
  hr = device->CreateCubeTexture(e, levels, usage, f, pool, &t, nullptr);
  if (FAILED(hr)) return hr;
  Fill(d3d::TextureOf(t)->Storage(), file, colorKey);
  *texture = t;
  return D3D_OK;
}

// The color key is ignored here along with the filter arguments, since levels are written exactly
// as decoded, without passing through Fill.
HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD, DWORD, DWORD,
                                                  D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                                  IDirect3DVolumeTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  CpuImage file;
  HRESULT hr = Decode(data, size, &file, sourceInfo);
  if (FAILED(hr)) return hr;
  if (file.type != D3DRTYPE_VOLUMETEXTURE) return D3DXERR_INVALIDDATA;
  UINT w = Requested(width, file.width), h = Requested(height, file.height), d = Requested(depth, file.depth);
  if (w != file.width || h != file.height || d != file.depth) return D3DERR_INVALIDCALL;
  // Volumes keep the file's own levels and format: slices are not filtered here.
  D3DFORMAT f = (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) ? file.format : format;
  if (f != file.format) return D3DERR_INVALIDCALL;
  // Unlike in the 2D and cube loaders, 0 or DEFAULT means the file's level count, not a full
  // chain, and a larger request is cut to what the file has. The copy loop below therefore finds a
  // file level for each texture level.
  UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT || mipLevels == D3DX_FROM_FILE)
                    ? file.levels
                    : std::min(mipLevels, file.levels);
  IDirect3DVolumeTexture9* t = nullptr;
  hr = device->CreateVolumeTexture(w, h, d, levels, usage, f, pool, &t, nullptr);
  if (FAILED(hr)) return hr;
  TextureStorage& st = d3d::TextureOf(t)->Storage();
  for (UINT l = 0; l < levels; ++l) st.Write(0, l, file.At(0, l));
  *texture = t;
  return D3D_OK;
}

// Adjusts the caller's values in place to ones the device can hold. Each pointer may be null; a
// null width or height still takes part in the level calculation through its default.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* mipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL) {
  if (!device) return D3DERR_INVALIDCALL;
  D3DCAPS9 caps;
  device->GetDeviceCaps(&caps);
  UINT w = width ? *width : D3DX_DEFAULT, h = height ? *height : D3DX_DEFAULT;
  if (w == 0 || w == D3DX_DEFAULT || w == D3DX_DEFAULT_NONPOW2) w = 256;
  if (h == 0 || h == D3DX_DEFAULT || h == D3DX_DEFAULT_NONPOW2) h = 256;
  // Limits the size before the chain is counted, so that the level count below fits the final
  // size.
  w = std::min<UINT>(w, caps.MaxTextureWidth);
  h = std::min<UINT>(h, caps.MaxTextureHeight);
  if (width) *width = w;
  if (height) *height = h;
  if (mipLevels) {
    UINT full = d3d::FullMipCount(w, h);
    *mipLevels = (*mipLevels == 0 || *mipLevels == D3DX_DEFAULT) ? full : std::min(*mipLevels, full);
  }
  if (format) {
    d3d::GLFormat gl;
    // gl is read only after GLFormatFor has succeeded, so the order of the tests matters. A format
    // is kept if it is renderable whenever a render target is asked for, and if a depth format
    // comes with depth-stencil usage.
    bool held = *format != D3DFMT_UNKNOWN && d3d::GLFormatFor(*format, true, &gl) &&
                (!(usage & D3DUSAGE_RENDERTARGET) || gl.renderable) && !(gl.depth && !(usage & D3DUSAGE_DEPTHSTENCIL));
    // The condition groups as (has alpha or unknown), so an unsupported format with alpha and
    // D3DFMT_UNKNOWN both become A8R8G8B8, and the rest X8R8G8B8.
    if (!held) *format = d3d::FormatHasAlpha(*format) || *format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  }
  return D3D_OK;
}

// The corrections are made to this function's own copies of the arguments, so the caller must
// query the texture to learn what it got. A request for 0 x 0 yields 256 x 256 if the device
// allows that size.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
  if (FAILED(hr)) return hr;
  return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXSaveTextureToFileA(const char* path, D3DXIMAGE_FILEFORMAT fileFormat, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY*) {
  d3d::TextureBase* t = d3d::TextureOf(texture);
  if (!path || !t) return D3DERR_INVALIDCALL;
  CpuImage image;
  if (!ReadTexture(t->Storage(), &image)) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  std::string error;
  // Encoding finishes in memory before the path is touched, so a format that cannot be encoded
  // leaves an existing file as it was. E_FAIL is returned only when the write itself fails.
  if (!d3d::EncodeImage(image, fileFormat, &bytes, &error)) return D3DERR_INVALIDCALL;
  return WriteFileAtomically(path, bytes) ? D3D_OK : E_FAIL;
}

HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT fileFormat, IDirect3DSurface9* surface,
                               const PALETTEENTRY*, const RECT* sourceRect) {
  // The cast yields null both for a null surface and for one not implemented by this device layer,
  // and the next test rejects both.
  auto* s = dynamic_cast<d3d::SurfaceImpl*>(surface);
  if (!path || !s) return D3DERR_INVALIDCALL;
  TextureStorage& st = s->Storage();
  ImageSurface level;
  if (!st.Read(s->Face(), s->Level(), &level)) return D3DERR_INVALIDCALL;
  CpuImage image;
  image.type = D3DRTYPE_TEXTURE;
  image.format = st.format;
  image.levels = 1;
  if (sourceRect) {
    RECT r = *sourceRect;
    // Right and bottom are exclusive: (10, 20)-(74, 52) saves 64 x 32 pixels. Empty or
    // out-of-bounds rectangles are refused, as are block-compressed formats, whose single pixels
    // have no byte address of their own.
    if (r.left < 0 || r.top < 0 || r.right > static_cast<LONG>(level.width) || r.bottom > static_cast<LONG>(level.height) ||
        r.left >= r.right || r.top >= r.bottom || d3d::IsBlockCompressed(st.format))
      return D3DERR_INVALIDCALL;
    image.width = static_cast<UINT>(r.right - r.left);
    image.height = static_cast<UINT>(r.bottom - r.top);
    // Type, format, level count and size must all be set by now, because the allocation is laid
    // out from them.
    if (!d3d::AllocateImage(image)) return D3DERR_INVALIDCALL;
    ImageSurface& out = image.At(0, 0);
    size_t bpp = static_cast<size_t>(d3d::BytesPerPixel(st.format));
    // Source and destination rows can have different pitches, so each row is copied separately.
    // With 4-byte pixels and left = 10, a row's copy starts 40 bytes in.
    for (UINT y = 0; y < image.height; ++y)
      std::copy_n(level.bytes.data() + (r.top + y) * level.rowPitch + r.left * bpp, image.width * bpp,
                  out.bytes.data() + y * out.rowPitch);
  } else {
    image.width = level.width;
    image.height = level.height;
    image.surfaces.push_back(std::move(level));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!d3d::EncodeImage(image, fileFormat, &bytes, &error)) return D3DERR_INVALIDCALL;
  return WriteFileAtomically(path, bytes) ? D3D_OK : E_FAIL;
}

// Rebuilds the levels below sourceLevel and leaves that level itself unchanged. The filter
// argument can only refuse the call, through NONE in its low byte; every other value gets the same
// filtering.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY*, UINT sourceLevel, DWORD filter) {
  d3d::TextureBase* t = d3d::TextureOf(texture);
  if (!t || (filter & 0xFF) == D3DX_FILTER_NONE) return D3DERR_INVALIDCALL;
  TextureStorage& st = t->Storage();
  // DEFAULT must be replaced before the range check, which would otherwise reject it as too large.
  if (sourceLevel == D3DX_DEFAULT) sourceLevel = 0;
  if (sourceLevel >= st.levels) return D3DERR_INVALIDCALL;
  if (st.type == D3DRTYPE_VOLUMETEXTURE) return D3DERR_INVALIDCALL;
  if (!st.hasMemory) {
    // Pixels that live only on the device (render targets) are filtered there.
    if (!st.onGpu || st.gl.depth) return D3DERR_INVALIDCALL;
    // The GL calls act on whichever context is current, so the texture's own device has to come
    // first. Unit 15 stays active with this texture bound when the function returns.
    st.device->MakeCurrent();
    glActiveTexture(GL_TEXTURE0 + 15);
    glBindTexture(st.target, st.name);
    // glGenerateMipmap derives the levels after the base level from it, so the base is moved to
    // sourceLevel for the call. It is put back to 0 afterwards so that sampling can reach the
    // whole chain again.
    glTexParameteri(st.target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(sourceLevel));
    glGenerateMipmap(st.target);
    glTexParameteri(st.target, GL_TEXTURE_BASE_LEVEL, 0);
    return D3D_OK;
  }
  for (UINT f = 0; f < st.faces; ++f) {
    const ImageSurface& src = st.memory.At(f, sourceLevel);
    // The chain is carried on in RGBA and encoded separately for each level, so encoding losses do
    // not build up from one level to the next. If sourceLevel is the last level, nothing is
    // written and the call still succeeds.
    std::vector<Rgba8> rgba = ToRgba(st.format, src);
    UINT w = src.width, h = src.height;
    for (UINT l = sourceLevel + 1; l < st.levels; ++l) {
      UINT nw, nh;
      rgba = Halve(rgba, w, h, &nw, &nh);
      w = nw;
      h = nh;
      st.Write(f, l, FromRgba(st.format, rgba, w, h));
    }
  }
  return D3D_OK;
}

// Treats the source's top level as a height field and writes the surface normal at each texel as a
// color. Both textures must have the same size, and they must be different objects.
HRESULT D3DXComputeNormalMap(IDirect3DTexture9* destination, IDirect3DTexture9* source, const PALETTEENTRY*,
                             DWORD flags, DWORD channel, float amplitude) {
  d3d::TextureBase* dt = d3d::TextureOf(destination);
  d3d::TextureBase* sl = d3d::TextureOf(source);
  if (!dt || !sl || dt == sl) return D3DERR_INVALIDCALL;
  TextureStorage& ds = dt->Storage();
  TextureStorage& ss = sl->Storage();
  if (ds.width != ss.width || ds.height != ss.height || !d3d::IsStorableColorFormat(ds.format))
    return D3DERR_INVALIDCALL;
  ImageSurface top;
  if (!ss.Read(0, 0, &top)) return D3DERR_INVALIDCALL;
  std::vector<Rgba8> px = ToRgba(ss.format, top);
  int w = static_cast<int>(top.width), h = static_cast<int>(top.height);
  std::vector<float> height(px.size());
  // Height is the mean of the chosen channels scaled to 0..1, with luminance counting as one
  // channel: red 255 and green 0 together give 255 / 510 = 0.5. With no channel chosen, the whole
  // field is flat at 0.
  for (size_t i = 0; i < px.size(); ++i) {
    const Rgba8& p = px[i];
    float sum = 0;
    int n = 0;
    if (channel & D3DX_CHANNEL_RED) sum += p.r, ++n;
    if (channel & D3DX_CHANNEL_GREEN) sum += p.g, ++n;
    if (channel & D3DX_CHANNEL_BLUE) sum += p.b, ++n;
    if (channel & D3DX_CHANNEL_ALPHA) sum += p.a, ++n;
    if (channel & D3DX_CHANNEL_LUMINANCE) sum += 0.2125f * p.r + 0.7154f * p.g + 0.0721f * p.b, ++n;
    height[i] = n ? sum / (255.0f * n) : 0.0f;
  }
  // Brings a neighbour coordinate back inside the image. For size 4, mirroring turns -1 into 1 and
  // 4 into 2, while repeating turns them into 3 and 0. The extra + size is needed because % keeps
  // the sign of a negative value. In a 1-pixel image both ways give 0.
  auto wrap = [](int v, int size, bool mirror) {
    if (mirror) {
      if (v < 0) return std::min(-v, size - 1);
      if (v >= size) return std::max(2 * size - 2 - v, 0);
      return v;
    }
    return ((v % size) + size) % size;
  };
  bool mu = flags & D3DX_NORMALMAP_MIRROR_U, mv = flags & D3DX_NORMALMAP_MIRROR_V;
  float sign = (flags & D3DX_NORMALMAP_INVERTSIGN) ? -1.0f : 1.0f;
  auto H = [&](int x, int y) { return height[static_cast<size_t>(wrap(y, h, mv)) * w + wrap(x, w, mu)]; };
  std::vector<Rgba8> out(px.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each slope is half the difference between the two neighbours. Heights 0 on the left and 1
      // on the right with amplitude 2 give sx = 1 and the normal (-1, 0, 1) / 1.414, stored as
      // (37, 128, 218). A flat texel becomes (128, 128, 255).
      float sx = (H(x + 1, y) - H(x - 1, y)) * 0.5f * amplitude;
      float sDown = (H(x, y + 1) - H(x, y - 1)) * 0.5f * amplitude;
      // Height rising to the right lowers red, and height rising down the image raises green;
      // INVERTSIGN flips both. As nz is 1 the length is at least 1, so the divisions below cannot
      // hit zero.
      float nx = -sx * sign, ny = sDown * sign, nz = 1.0f;
      float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      auto enc = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp((v + 1.0f) * 0.5f, 0.0f, 1.0f) * 255.0f)); };
      out[static_cast<size_t>(y) * w + x] = Rgba8{enc(nx / len), enc(ny / len), enc(nz / len), 255};
    }
  ds.Write(0, 0, FromRgba(ds.format, out, static_cast<UINT>(w), static_cast<UINT>(h)));
  // Lower levels are box averages of the finished normal colors, not normals computed from a
  // smaller height field.
  if (ds.levels > 1) return D3DXFilterTexture(destination, nullptr, 0, D3DX_FILTER_BOX);
  return D3D_OK;
}

}  // namespace platform
