// Texture objects. Every texture of the system is one TextureDX9, owned by the render system's texture table
// (which creates, names and deletes it). A texture either comes from an image file found through the
// resource manager (loaded on first use, reloaded when the file changes) or is created empty with a size and
// a format (render targets, paint layers, work buffers, depth buffers). The object hides the three texture
// kinds (2D, cube, volume), the depth-stencil case, the pool and the release and re-creation around a
// device reset.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/RenderColorFormat.h"
#include "engine_base/kResourceManager.h"
#include "platform/d3d/D3D9.h"

class Rct;

// The Direct3D format of a ColorFormat; D3DFMT_UNKNOWN for Unknown and for values outside the enumeration
// (never another format in their place).
D3DFORMAT ColorFormatToD3D(int format);
// The ColorFormat of a Direct3D format; CF_Unknown for a format the engine has no name for.
ColorFormat D3DToColorFormat(D3DFORMAT format);
// The reflected name of a ColorFormat ("ARGB8888" ...); "Unknown" outside the enumeration.
const char* ColorFormatName(int format);

// Texture types and kinds.
constexpr int TEXTURE_2D = 1;
constexpr int TEXTURE_VOLUME = 2;
constexpr int TEXTURE_CUBE = 3;
constexpr int TEXKIND_SYSTEMMEM = 1;
constexpr int TEXKIND_DEVICE = 2;   // lost on a device reset
constexpr int TEXKIND_MANAGED = 3;  // kept by the device

class ITexture {
 public:
  virtual const char* GetName() = 0;
  virtual int GetTextureType() = 0;
  virtual int GetMipLevels() = 0;
  virtual int GetKind() = 0;
  // Loads the texture when it is not loaded yet.
  virtual ColorFormat GetFormat() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual bool Reserved7() = 0;
  // Created with the render-target usage.
  virtual bool GetCreateFlag8() = 0;
  // A depth texture.
  virtual bool HasUsage() = 0;
  virtual int Reserved10() = 0;
  // The file format follows the path's extension (bmp, tga, png, jpg, dds; letter case ignored).
  virtual bool SaveToFile(const char* path) = 0;
  virtual void SetName(const char* name) = 0;
  // Reads width and height from the file without loading the pixels.
  virtual void ReadImageInfo() = 0;
  virtual bool Load() = 0;
  virtual void SetID(int id) = 0;
  virtual int GetID() = 0;
  virtual void Bind(int stage) = 0;
  // Locks the rectangle (x, y, width, height) of a level of a 2D texture: the bits, and the row pitch in
  // *pitch; null when there is nothing to lock.
  virtual void* LockRect(int* pitch, const Rct* rect, int level) = 0;
  virtual void* Lock(int* pitch, int level) = 0;
  virtual void Unlock(int level) = 0;
  // format: a ColorFormat; kind: TEXKIND_*; depthFormat: 0 colour texture, 1 D16_LOCKABLE, 2 D32, 3 D15S1,
  // 4 D24S8, any other non-zero value D16.
  virtual bool Create(int width, int height, int format, int mipLevels, int kind, bool renderTarget,
                      int depthFormat, bool dynamic) = 0;
  virtual bool Recreate() = 0;
  virtual void Release() = 0;
  virtual void Restore() = 0;
  virtual void Invalidate() = 0;
  virtual const char* GetFolder() = 0;
  virtual void SetFolder(const char* folder) = 0;
  virtual ~ITexture() = default;
};

class TextureDX9 : public ITexture, public IResource {
 public:
  explicit TextureDX9(IDirect3DDevice9* device);
  TextureDX9();
  ~TextureDX9() override;
  TextureDX9(const TextureDX9&) = delete;
  TextureDX9& operator=(const TextureDX9&) = delete;

  const char* GetName() override { return name_.c_str(); }
  int GetTextureType() override { return type_; }
  int GetMipLevels() override { return mipLevels_; }
  int GetKind() override { return kind_; }
  ColorFormat GetFormat() override;
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  bool Reserved7() override { return false; }
  bool GetCreateFlag8() override { return renderTarget_; }
  bool HasUsage() override { return depthFormat_ != 0; }
  int Reserved10() override { return 0; }
  bool SaveToFile(const char* path) override;
  void SetName(const char* name) override;
  void ReadImageInfo() override;
  bool Load() override;
  void SetID(int id) override { id_ = id; }
  int GetID() override { return id_; }
  void Bind(int stage) override;
  void* LockRect(int* pitch, const Rct* rect, int level) override;
  void* Lock(int* pitch, int level) override;
  void Unlock(int level) override;
  bool Create(int width, int height, int format, int mipLevels, int kind, bool renderTarget, int depthFormat,
              bool dynamic) override;
  bool Recreate() override;
  void Release() override;
  void Restore() override;
  void Invalidate() override;
  const char* GetFolder() override { return folder_.c_str(); }
  void SetFolder(const char* folder) override;

  // IResource: a change of the file re-creates the texture.
  bool Reload() override { return Recreate(); }
  bool Unload() override { return false; }

  // The depth surface when there is one (no reference added); otherwise surface `index` of a 2D texture
  // (mip level) or of a cube texture (face index % 6 of level index / 6), with a reference the caller
  // releases. Null when nothing applies.
  IDirect3DSurface9* GetSurface(int index);
  // Bytes of level 0; 0 while nothing is loaded.
  int MemorySize();

  // The texture that Bind sets (null: not loaded).
  IDirect3DBaseTexture9* GetD3DTexture() const { return bound_; }
  IDirect3DTexture9* GetD3DTexture2D() const { return texture2D_; }
  bool LoadFailed() const { return loadFailed_; }
  // The render system's device, given to every texture of its table when the device is made: a texture
  // entered by name before the device existed gets it, and one made on an earlier device (gone with a
  // device change or a restart; its objects were released with it) makes its objects on the new one. No
  // device takes none away.
  void AttachDevice(IDirect3DDevice9* device) {
    if (device) device_ = device;
  }
  // True when the last Restore re-created a device-memory texture without its former contents (they could
  // not be kept across the reset); the owner redraws it. Cleared by Create.
  bool ContentsLost() const { return contentsLost_; }

 private:
  bool CreateFromMemory(const void* data, UINT size);
  // Keeps level 0 of a device-memory texture in memory before a reset; false when it cannot be read.
  bool KeepContents();
  // Writes the kept contents into the re-created texture; false when they do not fit it.
  bool PutBackContents();
  void LogFailure(int line, HRESULT result);

  IDirect3DDevice9* device_ = nullptr;
  IDirect3DTexture9* texture2D_ = nullptr;
  IDirect3DCubeTexture9* cubeTexture_ = nullptr;
  IDirect3DVolumeTexture9* volumeTexture_ = nullptr;
  IDirect3DSurface9* depthSurface_ = nullptr;
  IDirect3DBaseTexture9* bound_ = nullptr;
  int id_ = -1;
  std::string name_;
  std::string folder_;
  int type_ = TEXTURE_2D;
  int mipLevels_ = 0;
  int kind_ = TEXKIND_MANAGED;
  int depthFormat_ = 0;
  ColorFormat format_ = CF_Unknown;
  int width_ = 0;
  int height_ = 0;
  bool renderTarget_ = false;
  bool dynamic_ = false;
  bool loadFailed_ = false;
  // Made by Create (not loaded from a file): re-creation repeats Create, and Bind never looks for a file.
  bool created_ = false;
  // The format Create was asked for (format_ is the one the device gave).
  int createFormat_ = CF_Unknown;

  // The contents of a device-memory texture across a reset: level 0 rows, tightly packed.
  std::vector<uint8_t> kept_;
  UINT keptRowBytes_ = 0;
  UINT keptRows_ = 0;
  bool contentsPending_ = false;  // a colour texture was released by Invalidate
  bool contentsLost_ = false;
};
