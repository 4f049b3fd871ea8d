// Texture objects: loading from image files through the resource manager, creation of empty textures,
// locking, saving, and the release and re-creation around device resets.
#include "render_dx9/d3dtexture.h"

#include <cstring>
#include <strings.h>

#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3dutil.h"
#include "math/Rct.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/PixelFormat.h"
#include "platform/win/File.h"

namespace {

// The rows are read in both directions: by position when starting from an engine value, by search
// when coming back from Direct3D.
struct FormatPair {
  ColorFormat color;
  D3DFORMAT d3d;
  const char* name;
};

// A row's position must equal the numeric value of its ColorFormat, because ColorFormatToD3D and
// ColorFormatName index the table directly. The array is sized by CF_Count, so a row forgotten at
// the end would be zero-filled and ColorFormatName would return a null pointer for it.
constexpr FormatPair kFormats[CF_Count] = {
    {CF_Unknown, D3DFMT_UNKNOWN, "Unknown"},
    {CF_ARGB4444, D3DFMT_A4R4G4B4, "ARGB4444"},
    {CF_XRGB1555, D3DFMT_X1R5G5B5, "XRGB1555"},
    {CF_ARGB8888, D3DFMT_A8R8G8B8, "ARGB8888"},
    {CF_RGB565, D3DFMT_R5G6B5, "RGB565"},
    {CF_A8, D3DFMT_A8, "A8"},
    {CF_RGB888, D3DFMT_R8G8B8, "RGB888"},
    {CF_XRGB8888, D3DFMT_X8R8G8B8, "XRGB8888"},
    {CF_V8U8, D3DFMT_V8U8, "V8U8"},
    {CF_R16F, D3DFMT_R16F, "R16F"},
    {CF_GR16F, D3DFMT_G16R16F, "GR16F"},
    {CF_ABGR16F, D3DFMT_A16B16G16R16F, "ABGR16F"},
    {CF_R32F, D3DFMT_R32F, "R32F"},
    {CF_GR32F, D3DFMT_G32R32F, "GR32F"},
    {CF_ABGR32F, D3DFMT_A32B32G32R32F, "ABGR32F"},
    {CF_DXT1, D3DFMT_DXT1, "DXT1"},
    {CF_DXT2, D3DFMT_DXT2, "DXT2"},
    {CF_DXT3, D3DFMT_DXT3, "DXT3"},
    {CF_DXT4, D3DFMT_DXT4, "DXT4"},
    {CF_DXT5, D3DFMT_DXT5, "DXT5"},
};

// Bytes that `pixels` pixels of a format take (level 0 of a texture).
int FormatBytes(ColorFormat format, int pixels) {
  switch (format) {
    case CF_ARGB4444:
    case CF_XRGB1555:
    case CF_RGB565:
    case CF_V8U8: return pixels * 2;
    case CF_ARGB8888:
    case CF_XRGB8888: return pixels * 4;
    case CF_RGB888: return pixels * 3;
    case CF_DXT1:
    case CF_DXT2:
    case CF_DXT3:
    case CF_DXT4:
    case CF_DXT5: return pixels / 2;
    default: return pixels;
  }
}

// A power of two has a single set bit, which v & (v - 1) clears: 1024 & 1023 is 0, while 96 & 95
// leaves 64. The lower bound is needed because 0 would pass the bit test too.
bool IsPowerOfTwoUpTo2048(int v) { return v >= 1 && v <= 2048 && (v & (v - 1)) == 0; }

// The file kind of a save path, by the extension of its file name (letter case ignored); DDS for any other.
D3DXIMAGE_FILEFORMAT SaveFormatOf(const char* path) {
  // The dot is searched for after the last slash of either kind, so a dot in a folder name is not
  // taken for an extension: "out.png/map" has an empty extension and gives DDS.
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  const char* dot = std::strrchr(name, '.');
  const char* ext = dot ? dot + 1 : "";
  if (strcasecmp(ext, "bmp") == 0) return D3DXIFF_BMP;
  if (strcasecmp(ext, "tga") == 0) return D3DXIFF_TGA;
  if (strcasecmp(ext, "png") == 0) return D3DXIFF_PNG;
  if (strcasecmp(ext, "jpg") == 0 || strcasecmp(ext, "jpeg") == 0) return D3DXIFF_JPG;
  return D3DXIFF_DDS;
}

// Create comes here only with a non-zero selector, so the default branch serves negative values
// and those above 4.
D3DFORMAT DepthFormatOf(int depthFormat) {
  switch (depthFormat) {
    case 1: return D3DFMT_D16_LOCKABLE;
    case 2: return D3DFMT_D32;
    case 3: return D3DFMT_D15S1;
    case 4: return D3DFMT_D24S8;
    default: return D3DFMT_D16;
  }
}

// Reverse of the kind-to-pool choice in Create, used after a file load. The result decides whether
// Invalidate and Restore act on the texture, since both skip TEXKIND_MANAGED.
int KindOfPool(D3DPOOL pool) {
  switch (pool) {
    case D3DPOOL_DEFAULT: return TEXKIND_DEVICE;
    case D3DPOOL_SYSTEMMEM: return TEXKIND_SYSTEMMEM;
    default: return TEXKIND_MANAGED;
  }
}

// An empty folder leaves the current directory as it is, so a texture without one is looked up
// from wherever the caller stands.
void ChangeDirectory(const std::string& dir) {
  if (!dir.empty()) platform::SetCurrentDirectory(dir.c_str());
}

}  // namespace

// The range test keeps the table index valid for any int, since Create passes on the number its
// caller gave.
D3DFORMAT ColorFormatToD3D(int format) {
  if (format < 0 || format >= CF_Count) return D3DFMT_UNKNOWN;
  return kFormats[format].d3d;
}

// A CF_Unknown result is how CreateFromMemory and Create notice a format the engine could not
// report.
ColorFormat D3DToColorFormat(D3DFORMAT format) {
  if (format == D3DFMT_UNKNOWN) return CF_Unknown;
  for (const FormatPair& f : kFormats)
    if (f.d3d == format) return f.color;
  return CF_Unknown;
}

const char* ColorFormatName(int format) {
  if (format < 0 || format >= CF_Count) return "Unknown";
  return kFormats[format].name;
}

// ---- TextureDX9 ----

TextureDX9::TextureDX9(IDirect3DDevice9* device) : device_(device) {}
// Starts without a device: until AttachDevice supplies one, Create only records its parameters and
// returns false, and a file load fails.
TextureDX9::TextureDX9() = default;
// The object owns its device objects: deleting it releases them (a no-op after Release), so a texture the
// table deletes without releasing first does not keep its device texture or surface alive.
TextureDX9::~TextureDX9() { TextureDX9::Release(); }

// The caller passes its own __LINE__, so the log entry points at the place of the failed call and
// not at this helper.
void TextureDX9::LogFailure(int line, HRESULT result) { Logger::ErrorAt(__FILE__, line, D3DErrorName(result)); }

// Null becomes an empty string, since building a std::string from a null pointer is undefined.
// Pixels already loaded are left alone; the new name counts at the next Load.
void TextureDX9::SetName(const char* name) { name_ = name ? name : ""; }
void TextureDX9::SetFolder(const char* folder) { folder_ = folder ? folder : ""; }

ColorFormat TextureDX9::GetFormat() {
  // A created texture is left out even when its Create failed, so its name is not searched for as
  // a file. A failed Load is not signalled: format_ comes back with the value it had, CF_Unknown
  // on a fresh object.
  if (!bound_ && !depthSurface_ && !created_) Load();
  return format_;
}

bool TextureDX9::Load() {
  // A search that found no file is remembered, so later calls from Bind, Lock or GetFormat cost
  // one test instead of five lookups and a warning.
  if (loadFailed_) return false;
  if (!IRM) return false;
  // The current directory belongs to the whole process and is moved below, so the caller's is
  // saved here and put back on both ways out.
  const std::string before = platform::GetCurrentDirectory();

  // The name as given, then with each of the usual image extensions in its place. Every lookup starts from
  // the texture's folder (a lookup leaves the resource manager's root current).
  static constexpr const char* kExtensions[] = {"dds", "tga", "jpg", "bmp"};
  ChangeDirectory(folder_);
  std::string tried = name_;
  int32_t index = IRM->FindResource(tried.c_str());
  // The order of the list is the preference: when the exact name is missing but a dds and a tga
  // exist, the dds wins.
  for (const char* ext : kExtensions) {
    if (index >= 0) break;
    FilePath path;
    path.Set(name_.c_str());
    path.SetExtension(ext);
    tried = path.c_str();
    ChangeDirectory(folder_);
    index = IRM->FindResource(tried.c_str());
  }
  if (index < 0) {
    Logger::Warning("Could not load texture <%s>", tried.c_str());
    loadFailed_ = true;
    platform::SetCurrentDirectory(before.c_str());
    return false;
  }

  IRM->BindResource(index, this);
  int32_t size = 0;
  char* data = IRM->ReadResource(index, &size);
  // CreateFromMemory logs its own failures, so the warning below covers only absent or empty data.
  // The file buffer can be given back afterwards because D3DX has already decoded it into the
  // texture.
  bool ok = data && size > 0 && CreateFromMemory(data, static_cast<UINT>(size));
  if (!data || size <= 0) Logger::Warning("Couldn't create texture from memory data: %s", name_.c_str());
  IRM->FreeResourceData(index);
  platform::SetCurrentDirectory(before.c_str());
  return ok;
}

// The image header decides which of the three typed pointers is filled; bound_ then points at the
// same object without a reference of its own. The old objects go first, so a failed reload leaves
// the texture empty instead of showing the previous image.
bool TextureDX9::CreateFromMemory(const void* data, UINT size) {
  ReleaseD3D(texture2D_);
  ReleaseD3D(cubeTexture_);
  ReleaseD3D(volumeTexture_);
  ReleaseD3D(depthSurface_);
  bound_ = nullptr;

  D3DXIMAGE_INFO info;
  HRESULT hr = platform::D3DXGetImageInfoFromFileInMemory(data, size, &info);
  if (FAILED(hr) || !device_) {
    Logger::Warning("Couldn't create texture from memory data: %s", name_.c_str());
    return false;
  }
  // A file format the engine has no name for is widened to A8R8G8B8, so the reported format is the one the
  // pixels are in.
  const D3DFORMAT loadFormat = D3DToColorFormat(info.Format) == CF_Unknown ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN;
  switch (info.ResourceType) {
    case D3DRTYPE_VOLUMETEXTURE:
      hr = platform::D3DXCreateVolumeTextureFromFileInMemoryEx(
          device_, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
          D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &volumeTexture_);
      bound_ = volumeTexture_;
      type_ = TEXTURE_VOLUME;
      break;
    case D3DRTYPE_CUBETEXTURE:
      hr = platform::D3DXCreateCubeTextureFromFileInMemoryEx(device_, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                             loadFormat, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                                             0, nullptr, nullptr, &cubeTexture_);
      bound_ = cubeTexture_;
      type_ = TEXTURE_CUBE;
      break;
    default:
      hr = platform::D3DXCreateTextureFromFileInMemoryEx(device_, data, size, D3DX_DEFAULT, D3DX_DEFAULT,
                                                         D3DX_DEFAULT, 0, loadFormat, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                         D3DX_DEFAULT, 0, nullptr, nullptr, &texture2D_);
      bound_ = texture2D_;
      type_ = TEXTURE_2D;
      break;
  }
  if (FAILED(hr) || !bound_) {
    ReleaseD3D(texture2D_);
    ReleaseD3D(cubeTexture_);
    ReleaseD3D(volumeTexture_);
    bound_ = nullptr;
    Logger::Warning("Couldn't create texture from memory data: %s", name_.c_str());
    return false;
  }

  mipLevels_ = static_cast<int>(bound_->GetLevelCount());
  // The description is read back from level 0 instead of taken from info: with D3DX_DEFAULT, D3DX
  // rounds the size up to powers of two, so a 100x60 file becomes 128x64. The fields describe the
  // object in memory, not the file.
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_MANAGED;
  if (texture2D_) {
    D3DSURFACE_DESC desc;
    texture2D_->GetLevelDesc(0, &desc);
    format = desc.Format;
    pool = desc.Pool;
    width_ = static_cast<int>(desc.Width);
    height_ = static_cast<int>(desc.Height);
  } else if (cubeTexture_) {
    D3DSURFACE_DESC desc;
    cubeTexture_->GetLevelDesc(0, &desc);
    format = desc.Format;
    pool = desc.Pool;
    width_ = static_cast<int>(desc.Width);
    height_ = static_cast<int>(desc.Height);
  } else {
    D3DVOLUME_DESC desc;
    volumeTexture_->GetLevelDesc(0, &desc);
    format = desc.Format;
    pool = desc.Pool;
    width_ = static_cast<int>(desc.Width);
    height_ = static_cast<int>(desc.Height);
  }
  kind_ = KindOfPool(pool);
  format_ = D3DToColorFormat(format);
  // This only warns; the load still succeeds. Cube and volume textures are not checked.
  if (type_ == TEXTURE_2D && (!IsPowerOfTwoUpTo2048(width_) || !IsPowerOfTwoUpTo2048(height_)))
    Logger::Warning("Texture <%s> has an incorrect size: %dx%d", name_.c_str(), width_, height_);
  // The object may have been made by Create before. Clearing created_ sends a later Recreate to
  // Load instead of making an empty texture.
  depthFormat_ = 0;
  renderTarget_ = false;
  created_ = false;
  return true;
}

bool TextureDX9::Create(int width, int height, int format, int mipLevels, int kind, bool renderTarget, int depthFormat,
                        bool dynamic) {
  // The parameters are stored before anything can fail, so a Create without a device can be
  // repeated later by Recreate. For a colour texture the size, level count and format are
  // provisional and are replaced below by what the device settles on.
  width_ = width;
  height_ = height;
  createFormat_ = format;
  format_ = (format >= 0 && format < CF_Count) ? static_cast<ColorFormat>(format) : CF_Unknown;
  mipLevels_ = mipLevels;
  kind_ = kind;
  renderTarget_ = renderTarget;
  depthFormat_ = depthFormat;
  dynamic_ = dynamic;
  type_ = TEXTURE_2D;
  created_ = true;
  contentsLost_ = false;

  // Release drops the device objects and leaves the fields just set. It has to run before the new
  // object is made, or the old pointers would be overwritten and their references lost.
  Release();
  if (!device_ || width <= 0 || height <= 0) return false;

  HRESULT hr;
  // A depth texture is a bare surface: bound_ stays null, so Bind empties the stage, and the
  // surface is reached through GetSurface. TRUE lets Direct3D discard its contents when another
  // depth surface is set.
  if (depthFormat != 0) {
    hr = device_->CreateDepthStencilSurface(static_cast<UINT>(width), static_cast<UINT>(height),
                                            DepthFormatOf(depthFormat), D3DMULTISAMPLE_NONE, 0, TRUE, &depthSurface_,
                                            nullptr);
    if (FAILED(hr)) {
      LogFailure(__LINE__, hr);
      depthSurface_ = nullptr;
      return false;
    }
    return true;
  }

  const D3DFORMAT requested = ColorFormatToD3D(format);
  if (requested == D3DFMT_UNKNOWN) {
    Logger::Error("Unknown texture format %d: %s", format, name_.c_str());
    return false;
  }
  DWORD usage = 0;
  if (renderTarget) usage |= D3DUSAGE_RENDERTARGET;
  if (dynamic) usage |= D3DUSAGE_DYNAMIC;
  // Direct3D accepts render-target usage only in the default pool and refuses dynamic usage in the
  // managed one, so the caller has to choose a matching kind. A kind other than the two tested
  // here means managed.
  const D3DPOOL pool = kind == TEXKIND_SYSTEMMEM ? D3DPOOL_SYSTEMMEM
                       : kind == TEXKIND_DEVICE  ? D3DPOOL_DEFAULT
                                                 : D3DPOOL_MANAGED;
  UINT w = static_cast<UINT>(width), h = static_cast<UINT>(height);
  // Zero asks for the full mip chain, and a negative count is mapped to it: a 256x256 texture then
  // gets 9 levels, from 256 down to 1. The real number is read back after creation.
  UINT levels = mipLevels < 0 ? 0u : static_cast<UINT>(mipLevels);
  // The device may ask for another size, level count or format; what it gives is what is kept and reported.
  D3DFORMAT actual = requested;
  // The call adjusts w, h, levels and actual in place. A failure is logged without giving up;
  // CreateTexture below has the last word.
  hr = platform::D3DXCheckTextureRequirements(device_, &w, &h, &levels, usage, &actual, pool);
  if (FAILED(hr)) LogFailure(__LINE__, hr);
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  mipLevels_ = static_cast<int>(levels);
  format_ = D3DToColorFormat(actual);
  if (format_ == CF_Unknown) actual = requested;  // no engine name for the substitute: ask for the exact one
  format_ = D3DToColorFormat(actual);

  hr = device_->CreateTexture(w, h, levels, usage, actual, pool, &texture2D_, nullptr);
  if (hr == D3DERR_OUTOFVIDEOMEMORY) {
    Logger::Error("Not enough video memory to create texture: %s(%dx%d)", name_.c_str(), width_, height_);
    texture2D_ = nullptr;
    return false;
  }
  if (FAILED(hr) || !texture2D_) {
    LogFailure(__LINE__, hr);
    texture2D_ = nullptr;
    return false;
  }
  mipLevels_ = static_cast<int>(texture2D_->GetLevelCount());
  bound_ = texture2D_;
  const RECT whole{0, 0, width_, height_};
  texture2D_->AddDirtyRect(&whole);
  return true;
}

bool TextureDX9::Recreate() {
  Release();
  // A created texture is made again with its parameters (empty); a file texture reads its file again.
  if (created_) return Create(width_, height_, createFormat_, mipLevels_, kind_, renderTarget_, depthFormat_, dynamic_);
  return Load();
}

// bound_ is an alias of one of the textures and holds no reference, so it is cleared and not
// released. Size, format and creation parameters survive, which is what Recreate and Restore build
// on.
void TextureDX9::Release() {
  ReleaseD3D(texture2D_);
  ReleaseD3D(cubeTexture_);
  ReleaseD3D(volumeTexture_);
  ReleaseD3D(depthSurface_);
  bound_ = nullptr;
}

// First half of the reset pair, with Restore as the second. Direct3D refuses to reset a device
// while default-pool objects exist, so they are copied out and released here. Managed textures can
// stay because Direct3D keeps a system-memory copy of them.
void TextureDX9::Invalidate() {
  if (kind_ == TEXKIND_MANAGED) return;
  // The flag says there was something to keep, not that keeping it worked. If KeepContents fails,
  // kept_ stays empty, PutBackContents returns false and Restore reports the loss. A depth surface
  // leaves the flag false.
  contentsPending_ = texture2D_ != nullptr;
  kept_.clear();
  if (contentsPending_) KeepContents();
  Release();
}

void TextureDX9::Restore() {
  if (kind_ == TEXKIND_MANAGED || !created_) return;
  // Taken and cleared before Create, so the flag cannot carry over to the next reset if creation
  // fails.
  const bool pending = contentsPending_;
  contentsPending_ = false;
  const bool made = Create(width_, height_, createFormat_, mipLevels_, kind_, renderTarget_, depthFormat_, dynamic_);
  // Create clears contentsLost_, so the flag can be set only after it.
  if (made && pending && !PutBackContents()) {
    contentsLost_ = true;
    Logger::Warning("Texture <%s> lost its contents in the device reset", name_.c_str());
  }
  // The copy is as large as level 0, 4 MB for a 1024x1024 ARGB8888 texture. clear alone would hold
  // on to that memory.
  kept_.clear();
  kept_.shrink_to_fit();
}

bool TextureDX9::KeepContents() {
  if (!texture2D_ || !device_) return false;
  D3DSURFACE_DESC desc;
  if (FAILED(texture2D_->GetLevelDesc(0, &desc))) return false;
  // The format matters for the row count as well, since DXT formats are locked in rows of 4x4
  // blocks and not in single pixel lines.
  const UINT rows = platform::d3d::RowCount(desc.Format, desc.Height);
  const UINT rowBytes = platform::d3d::RowPitch(desc.Format, desc.Width);
  if (rows == 0 || rowBytes == 0) return false;

  // Rows are copied one at a time because locked.Pitch may exceed the pixel data: a row of 100
  // RGB565 pixels holds 200 bytes, and the next may start further on. Dropping the padding makes
  // kept_ independent of the pitch the re-created texture will have.
  auto copyOut = [&](const D3DLOCKED_RECT& locked) {
    kept_.resize(static_cast<size_t>(rows) * rowBytes);
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(kept_.data() + static_cast<size_t>(y) * rowBytes,
                  static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, rowBytes);
    keptRows_ = rows;
    keptRowBytes_ = rowBytes;
  };

  D3DLOCKED_RECT locked;
  if (desc.Usage & D3DUSAGE_RENDERTARGET) {
    // Render targets are read back through a system-memory surface.
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format, hence the
    // values from desc. The chain stops at the first failure and leaves later pointers null.
    bool ok = SUCCEEDED(texture2D_->GetSurfaceLevel(0, &target)) &&
              SUCCEEDED(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                             &copy, nullptr)) &&
              SUCCEEDED(device_->GetRenderTargetData(target, copy)) &&
              SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    if (ok) {
      copyOut(locked);
      copy->UnlockRect();
    }
    ReleaseD3D(copy);
    // A level's surface is counted on its texture, which stays held: the checked release would report the
    // texture's own count as a leak.
    if (target) target->Release();
    return ok;
  }
  if (desc.Pool != D3DPOOL_DEFAULT || (desc.Usage & D3DUSAGE_DYNAMIC)) {
    if (FAILED(texture2D_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return false;
    copyOut(locked);
    texture2D_->UnlockRect(0);
    return true;
  }
  return false;  // a default-pool texture that is neither a render target nor dynamic cannot be read
}

bool TextureDX9::PutBackContents() {
  if (kept_.empty() || !texture2D_ || !device_) return false;
  D3DSURFACE_DESC desc;
  if (FAILED(texture2D_->GetLevelDesc(0, &desc))) return false;
  // The device may settle on another size or format this time. Writing 1024-byte rows into a
  // texture with 512-byte rows would run past each row, so a different shape is refused.
  if (platform::d3d::RowCount(desc.Format, desc.Height) != keptRows_ ||
      platform::d3d::RowPitch(desc.Format, desc.Width) != keptRowBytes_)
    return false;

  auto copyIn = [&](const D3DLOCKED_RECT& locked) {
    for (UINT y = 0; y < keptRows_; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                  kept_.data() + static_cast<size_t>(y) * keptRowBytes_, keptRowBytes_);
  };

  D3DLOCKED_RECT locked;
  if (desc.Pool != D3DPOOL_DEFAULT || (desc.Usage & D3DUSAGE_DYNAMIC)) {
    if (FAILED(texture2D_->LockRect(0, &locked, nullptr, 0))) return false;
    copyIn(locked);
    texture2D_->UnlockRect(0);
    return true;
  }
  // A default-pool texture is filled from a system-memory texture of the same shape.
  IDirect3DTexture9* staging = nullptr;
  // UpdateTexture wants the source in system memory, the destination in the default pool and the
  // same format, so the staging texture repeats the level count as well as the shape.
  const UINT levels = texture2D_->GetLevelCount();
  bool ok = SUCCEEDED(device_->CreateTexture(desc.Width, desc.Height, levels, 0, desc.Format, D3DPOOL_SYSTEMMEM,
                                             &staging, nullptr)) &&
            SUCCEEDED(staging->LockRect(0, &locked, nullptr, 0));
  if (ok) {
    copyIn(locked);
    staging->UnlockRect(0);
    // Only level 0 was kept, so the smaller levels are computed from it before the upload.
    if (levels > 1) platform::D3DXFilterTexture(staging, nullptr, 0, D3DX_DEFAULT);
    // UpdateTexture transfers the dirty area of the source; this marks all of it.
    staging->AddDirtyRect(nullptr);
    HRESULT hr = device_->UpdateTexture(staging, texture2D_);
    if (FAILED(hr)) {
      LogFailure(__LINE__, hr);
      ok = false;
    }
  }
  ReleaseD3D(staging);
  return ok;
}

// Cube, volume and depth objects leave texture2D_ null and give false, as does a file texture not
// loaded yet: no Load is attempted.
bool TextureDX9::SaveToFile(const char* path) {
  if (!texture2D_ || !path) return false;
  HRESULT hr = platform::D3DXSaveTextureToFileA(path, SaveFormatOf(path), bound_, nullptr);
  if (FAILED(hr)) {
    LogFailure(__LINE__, hr);
    return false;
  }
  return true;
}

// Unlike Load, this tries only the exact name, and the current directory ends at the resource
// manager's root instead of the caller's. When the lookup or the header read fails, width and
// height keep their values.
void TextureDX9::ReadImageInfo() {
  if (!IRM) return;
  ChangeDirectory(folder_);
  const int32_t index = IRM->FindResource(name_.c_str());
  if (index >= 0) {
    IRM->BindResource(index, this);
    // The path the manager reports replaces the folder that was set, so a later Load starts its
    // lookup there.
    folder_ = IRM->GetPath(index);
    int32_t size = 0;
    char* data = IRM->ReadResource(index, &size);
    D3DXIMAGE_INFO info;
    if (data && size > 0 &&
        SUCCEEDED(platform::D3DXGetImageInfoFromFileInMemory(data, static_cast<UINT>(size), &info))) {
      width_ = static_cast<int>(info.Width);
      height_ = static_cast<int>(info.Height);
    }
    IRM->FreeResourceData(index);
  }
  platform::SetCurrentDirectory(IRM->GetRootDir());
}

void TextureDX9::Bind(int stage) {
  if (RenderShutdown) return;
  // If bound_ is still null after this, SetTexture receives null and empties the stage, so a
  // texture left by an earlier draw does not show up in its place.
  if (!bound_ && !created_) Load();
  if (!device_) return;
  HRESULT hr = device_->SetTexture(static_cast<DWORD>(stage), bound_);
  if (FAILED(hr)) LogFailure(__LINE__, hr);
}

// Loads a file texture on demand, which LockRect does not do. A non-null result must be matched by
// Unlock on the same level, and rows must be stepped by the returned pitch.
void* TextureDX9::Lock(int* pitch, int level) {
  if (!bound_ && !created_) Load();
  if (!texture2D_ || level < 0) return nullptr;
  D3DLOCKED_RECT locked;
  HRESULT hr = texture2D_->LockRect(static_cast<UINT>(level), &locked, nullptr, 0);
  if (FAILED(hr)) {
    LogFailure(__LINE__, hr);
    return nullptr;
  }
  if (pitch) *pitch = locked.Pitch;
  return locked.pBits;
}

void* TextureDX9::LockRect(int* pitch, const Rct* rect, int level) {
  if (!texture2D_ || level < 0) return nullptr;
  RECT r;
  // RECT holds edges, with right and bottom exclusive: x 10 and w 20 become left 10 and right 30.
  // Without a rect, r stays unset and null is passed, which locks the whole level.
  if (rect) {
    r.left = static_cast<LONG>(rect->x);
    r.top = static_cast<LONG>(rect->y);
    r.right = static_cast<LONG>(rect->x + rect->w);
    r.bottom = static_cast<LONG>(rect->y + rect->h);
  }
  D3DLOCKED_RECT locked;
  HRESULT hr = texture2D_->LockRect(static_cast<UINT>(level), &locked, rect ? &r : nullptr, 0);
  if (FAILED(hr)) {
    LogFailure(__LINE__, hr);
    return nullptr;
  }
  if (pitch) *pitch = locked.Pitch;
  return locked.pBits;
}

void TextureDX9::Unlock(int level) {
  if (texture2D_ && level >= 0) texture2D_->UnlockRect(static_cast<UINT>(level));
}

IDirect3DSurface9* TextureDX9::GetSurface(int index) {
  // A depth surface has no levels or faces, so the index is ignored, even a negative one.
  if (depthSurface_) return depthSurface_;
  if (index < 0) return nullptr;
  IDirect3DSurface9* surface = nullptr;
  HRESULT hr = S_OK;
  if (texture2D_) {
    hr = texture2D_->GetSurfaceLevel(static_cast<UINT>(index), &surface);
  } else if (cubeTexture_) {
    // The index runs through the six faces of a level before the next level: 8 is face 2 (8 % 6)
    // of level 1 (8 / 6).
    hr = cubeTexture_->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(index % 6), static_cast<UINT>(index / 6),
                                         &surface);
  } else {
    return nullptr;
  }
  if (FAILED(hr)) {
    LogFailure(__LINE__, hr);
    return nullptr;
  }
  return surface;
}

int TextureDX9::MemorySize() {
  if (!bound_ && !depthSurface_) return 0;
  return FormatBytes(format_, width_ * height_);
}
