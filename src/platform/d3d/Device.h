// The OpenGL implementation behind D3D9.h. Internal to src/platform/d3d: nothing outside this folder sees
// an OpenGL name.
//
// Memory rows and OpenGL rows are the same: row 0 of every texture, render target and back buffer is the
// top row the caller sees. Vertex shaders end by flipping y and moving geometry half a pixel (see
// ShaderProgram.h), so drawing lands where Direct3D 9 puts it; the back buffer is an off-screen texture
// that Present copies, flipped, onto the window.
#pragma once
#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/D3D9.h"
#include "platform/d3d/Image.h"
#include "platform/d3d/PixelFormat.h"

struct SDL_Window;

namespace platform::d3d {

class Device;
class ShaderProgram;
class Direct3D;

// Private usage bit of off-screen plain surfaces: lockable even in the default pool.
constexpr DWORD kUsageAlwaysLockable = 0x80000000u;

// How a Direct3D format is held by OpenGL.
struct GLFormat {
  GLenum internalFormat = 0;
  GLenum format = 0;  // pixel transfer format (0 for block formats)
  GLenum type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  bool compressed = false;   // uploaded as blocks
  bool renderable = false;   // usable as a render target
  bool depth = false;
  bool stencil = false;
};
// False for a format the device cannot hold. Block formats without driver support are held as RGBA8 and
// converted at upload (`compressed` false then).
bool GLFormatFor(D3DFORMAT f, bool s3tc, GLFormat* out);

// Lifetime shared by every object: the caller's count, and the device's own bindings (a texture on a
// stage, a surface as render target), which keep an object alive without showing in the caller's count.
class Lifetime {
 public:
  virtual ~Lifetime() = default;
  // A reference taken again on an object the caller had let go of while the device still binds it (through
  // GetIndices, GetTexture, GetStreamSource ...) revives it: it holds the device again, as it did before its
  // last release, so that the next release gives back only what this one took.
  ULONG AddRefCount() {
    if (external_++ == 0) OnRevive();
    return external_;
  }
  ULONG ReleaseCount();
  void Bind() { ++bound_; }
  void Unbind();
  ULONG External() const { return external_; }
  bool Orphaned() const { return external_ == 0; }

 protected:
  // Called when the caller's count reaches 0 (before any destruction).
  virtual void OnLastRelease() {}
  // Called when the caller's count goes from 0 to 1 again; undoes what the last release gave back.
  virtual void OnRevive() {}
  // Frees the object; the default deletes it.
  virtual void Destroy() { delete this; }

 private:
  ULONG external_ = 1;
  int bound_ = 0;
};

// Pixels of a texture (any kind) or of a standalone surface: an OpenGL texture, and for every pool but the
// default one (and dynamic default-pool textures), a copy in memory that locks hand out.
class TextureStorage {
 public:
  TextureStorage(Device* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool);
  ~TextureStorage();
  // Makes the OpenGL texture; false when the driver refuses (out of memory).
  HRESULT Create();

  Device* device;
  D3DRESOURCETYPE type;
  UINT width, height, depth, levels, faces;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  GLFormat gl;
  GLuint name = 0;
  GLenum target = GL_TEXTURE_2D;
  bool hasMemory = false;  // a memory copy exists
  bool onGpu = false;      // an OpenGL texture exists
  CpuImage memory;

  HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags);
  HRESULT Unlock(UINT face, UINT level);
  void AddDirty(const RECT* rect);
  // Sends a rectangle (null: all) of one level from memory to OpenGL.
  void Upload(UINT face, UINT level, const RECT* rect);
  void UploadAll();
  // Reads one level (a whole 2D surface) from memory or from OpenGL into `out` (pitch RowPitch).
  bool Read(UINT face, UINT level, ImageSurface* out);
  // Writes one level from memory layout bytes (pitch RowPitch) into memory and OpenGL.
  void Write(UINT face, UINT level, const ImageSurface& in);
  GLenum FaceTarget(UINT face) const {
    return type == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
  }
  size_t GpuBytes() const;
  void DescribeLevel(UINT level, D3DSURFACE_DESC* desc) const;

  // Dirty region of level 0 for UpdateTexture, and whether any is set.
  RECT dirty{};
  bool dirtySet = false;

 private:
  struct LockState {
    bool locked = false;
    RECT rect{};
    DWORD flags = 0;
  };
  std::vector<LockState> locks_;
};

class SurfaceImpl;

// What the three texture kinds share: storage, their level surfaces, the device's bindings.
class TextureBase : public Lifetime {
 public:
  TextureBase(Device* device, std::unique_ptr<TextureStorage> storage);
  ~TextureBase() override;
  TextureStorage& Storage() { return *storage_; }
  SurfaceImpl* SurfaceAt(UINT face, UINT level);
  ULONG AddRefImpl();
  ULONG ReleaseImpl();

 protected:
  void OnLastRelease() override;
  void OnRevive() override;
  Device* device_;
  std::unique_ptr<TextureStorage> storage_;
  std::vector<SurfaceImpl*> surfaces_;
};

TextureBase* TextureOf(IDirect3DBaseTexture9* texture);

class Texture2D final : public IDirect3DTexture9, public TextureBase {
 public:
  using TextureBase::TextureBase;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return storage_->levels; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT* rect) override;
};

class TextureCube final : public IDirect3DCubeTexture9, public TextureBase {
 public:
  using TextureBase::TextureBase;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return storage_->levels; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override;
};

class TextureVolume final : public IDirect3DVolumeTexture9, public TextureBase {
 public:
  using TextureBase::TextureBase;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
  DWORD GetLevelCount() override { return storage_->levels; }
  HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
};

// A surface: one face and level of a texture (its counts are the texture's), or a standalone surface with
// storage of its own (depth-stencil and off-screen surfaces, and the device's back buffer and depth buffer,
// which the device owns: their count only tracks the caller's references).
class SurfaceImpl final : public IDirect3DSurface9 {
 public:
  enum class Kind { TextureLevel, Standalone, Implicit };
  SurfaceImpl(Device* device, TextureBase* container, UINT face, UINT level);
  SurfaceImpl(Device* device, std::unique_ptr<TextureStorage> storage, bool implicit);
  ~SurfaceImpl() override;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  TextureStorage& Storage() { return container_ ? container_->Storage() : *own_; }
  UINT Face() const { return face_; }
  UINT Level() const { return level_; }
  Kind GetKind() const { return kind_; }
  UINT Width() { return MipSize(Storage().width, level_); }
  UINT Height() { return MipSize(Storage().height, level_); }
  // Device bindings (render target, depth buffer).
  void Bind();
  void Unbind();
  ULONG ImplicitRefs() const { return implicitRefs_; }
  // Attaches the surface to the bound draw or read framebuffer (a colour surface at colour attachment
  // `index`).
  void Attach(GLenum framebuffer, int index = 0);

 private:
  Device* device_;
  Kind kind_;
  TextureBase* container_ = nullptr;
  UINT face_ = 0, level_ = 0;
  std::unique_ptr<TextureStorage> own_;
  // Standalone surfaces count like any object; implicit ones only count the caller's references.
  ULONG refs_ = 1;
  ULONG implicitRefs_ = 0;
  int bound_ = 0;
  bool released_ = false;
  friend class TextureBase;
};

// Vertex and index buffers. The content lives in the OpenGL buffer. A dynamic buffer (locked every frame,
// often with a discard) keeps a copy in memory that its locks hand out, and so does a large static one (the
// render system's shared rings, written piece by piece all over). A static buffer of up to kLargestStaged
// bytes keeps none (a model's render cells are such buffers, and a copy of each doubled their memory): its
// lock hands out a staging block of the device's, filled from the OpenGL buffer over the locked range, and
// its unlock sends that range back. The content either way is what a caller would find in a copy: zeros at
// creation, then what was written.
class BufferBase : public Lifetime {
 public:
  BufferBase(Device* device, GLenum target, UINT size, DWORD usage, D3DPOOL pool);
  ~BufferBase() override;
  HRESULT Create();
  ULONG ReleaseImpl();
  HRESULT LockImpl(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT UnlockImpl();
  GLuint Name() const { return name_; }
  UINT Size() const { return size_; }
  D3DPOOL Pool() const { return pool_; }
  DWORD Usage() const { return usage_; }
  // Bytes this buffer holds in memory beside the OpenGL buffer (the copy of a dynamic buffer; the staging
  // block of a locked static one).
  size_t HeldBytes() const { return memory_.capacity() + (staging_ ? size_ : 0); }

 protected:
  void OnLastRelease() override;
  void OnRevive() override;
  static constexpr UINT kLargestStaged = 4u << 20;
  bool Shadowed() const { return (usage_ & D3DUSAGE_DYNAMIC) != 0 || size_ > kLargestStaged; }
  // Static buffers: fills [from, to) of the staging block from the OpenGL buffer.
  void ReadBack(UINT from, UINT to);
  Device* device_;
  GLenum target_;
  UINT size_;
  DWORD usage_;
  D3DPOOL pool_;
  GLuint name_ = 0;
  std::vector<uint8_t> memory_;          // dynamic buffers: the copy the locks hand out
  std::unique_ptr<uint8_t[]> staging_;  // static buffers while locked: size_ bytes, valid over the lock range
  bool locked_ = false;
  UINT lockOffset_ = 0, lockSize_ = 0;
  DWORD lockFlags_ = 0;
};

class VertexBufferImpl final : public IDirect3DVertexBuffer9, public BufferBase {
 public:
  VertexBufferImpl(Device* device, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool)
      : BufferBase(device, GL_ARRAY_BUFFER, size, usage, pool), fvf_(fvf) {}
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return LockImpl(offset, size, data, flags); }
  HRESULT Unlock() override { return UnlockImpl(); }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

 private:
  DWORD fvf_;
};

class IndexBufferImpl final : public IDirect3DIndexBuffer9, public BufferBase {
 public:
  IndexBufferImpl(Device* device, UINT size, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : BufferBase(device, GL_ELEMENT_ARRAY_BUFFER, size, usage, pool), format_(format) {}
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return LockImpl(offset, size, data, flags); }
  HRESULT Unlock() override { return UnlockImpl(); }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  D3DFORMAT Format() const { return format_; }

 private:
  D3DFORMAT format_;
};

class VertexDeclImpl final : public IDirect3DVertexDeclaration9, public Lifetime {
 public:
  VertexDeclImpl(Device* device, std::vector<D3DVERTEXELEMENT9> elements);
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  // Elements without the closing one.
  const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }

 protected:
  void OnLastRelease() override;
  void OnRevive() override;

 private:
  Device* device_;
  std::vector<D3DVERTEXELEMENT9> elements_;
};

// The elements a flexible vertex format code stands for (all in stream 0), and the vertex size.
std::vector<D3DVERTEXELEMENT9> ElementsForFvf(DWORD fvf, UINT* stride);

class FixedFunction;

class Device final : public IDirect3DDevice9 {
 public:
  Device(Direct3D* d3d, HWND focus, DWORD behaviour);
  ~Device() override;
  HRESULT Init(D3DPRESENT_PARAMETERS* params);

  // IUnknown and IDirect3DDevice9 (D3D9.h).
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT GetDirect3D(IDirect3D9** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVTYPE* type, HWND* focusWindow, DWORD* behaviourFlags) override;
  HRESULT SetCursorProperties(UINT hotX, UINT hotY, IDirect3DSurface9* image) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  BOOL ShowCursor(BOOL show) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT SetDialogBoxMode(BOOL enable) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void* sharedHandle) override;
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DVolumeTexture9** texture, void* sharedHandle) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, void* sharedHandle) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             void* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            void* sharedHandle) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                    void* sharedHandle) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, void* sharedHandle) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, DWORD color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetClipPlane(DWORD index, const float* plane) override;
  HRESULT GetClipPlane(DWORD index, float* plane) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                          UINT vertexStride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
                                 const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                 UINT vertexStride) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override;
  HRESULT GetStreamSourceFreq(UINT stream, UINT* setting) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;

  // ---- Within the layer ----
  // Makes this device's context current (every OpenGL call of the layer goes through here first).
  void MakeCurrent();
  bool HasS3tc() const { return s3tc_; }
  // A GLSL program replaces the fixed-function pipeline while set (null: back to fixed function).
  void SetProgram(ShaderProgram* program);
  ShaderProgram* Program() const { return program_; }
  // Default-pool objects alive, for Reset's check.
  void TrackDefaultPool(int delta) { defaultPoolObjects_ += delta; }
  // Staging blocks of static buffer locks: a block of at least `size` bytes (one given back earlier when
  // one fits, so repeated locks reuse memory already touched), and its return. A few blocks are kept.
  std::unique_ptr<uint8_t[]> TakeStaging(size_t size);
  void GiveStaging(std::unique_ptr<uint8_t[]> block, size_t size);
  // platform::d3d::SubmitQueuedDraws (D3D9.h) on this device.
  void SubmitQueuedDraws();
  void TrackTextureBytes(long long delta) { textureBytes_ += delta; }
  GLuint ScratchFramebuffer(int which) const { return scratchFbo_[which]; }
  // Restores the draw framebuffer of the current render target after the layer used another.
  void RebindRenderTarget();
  const D3DVIEWPORT9& Viewport() const { return viewport_; }
  const float* ClipPlane(int i) const { return clipPlanes_[i]; }
  DWORD RenderState(D3DRENDERSTATETYPE s) const { return renderStates_[s]; }

  // Test hook state.
  int lostChecks = 0;
  bool notReset = false;
  static Device* Current();

 private:
  friend class FixedFunction;
  HRESULT CreateSwapChain();
  void DestroySwapChain();
  void ResetState();
  void ApplyRenderState(D3DRENDERSTATETYPE state);
  void ApplySampler(DWORD sampler);
  void ApplyViewport();
  void ApplyScissor();
  void UpdateFramebuffer();
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, bool indexed, INT baseVertex, UINT start,
               const void* upVertices, UINT upStride, const void* upIndices, D3DFORMAT upIndexFormat, UINT upVertexCount);
  void BindVertexAttributes(const std::vector<D3DVERTEXELEMENT9>& elements, const uint8_t* upData, UINT upStride);
  const std::vector<D3DVERTEXELEMENT9>* CurrentElements();
  bool IsLost() const { return lostChecks > 0 || notReset; }
  // Copies the last presented frame onto the window again (the window layer's repaint, run while a modal
  // dialog keeps the application from drawing); the back buffer and the device's state stay as they are.
  void ShowLastFrame();
  // Shows the w x h picture of the bound read framebuffer in the window, flipped and scaled to its drawable
  // size, and swaps; nothing once the window is gone.
  void ShowReadFramebuffer(GLint w, GLint h);

  ULONG refs_ = 1;
  Direct3D* d3d_;
  HWND focus_;
  HWND window_ = nullptr;
  SDL_Window* desktop_ = nullptr;
  void* context_ = nullptr;
  DWORD behaviour_;
  D3DPRESENT_PARAMETERS params_{};
  bool s3tc_ = false;
  bool inScene_ = false;
  bool dialogBoxMode_ = false;

  SurfaceImpl* backBuffer_ = nullptr;
  SurfaceImpl* autoDepth_ = nullptr;
  std::unique_ptr<TextureStorage> front_;  // the last presented frame
  bool framePresented_ = false;             // front_ holds a frame since the swap chain was made
  SurfaceImpl* renderTarget_ = nullptr;
  // The further colour targets, indices 1 and up (null: none); they draw the fragment stage's outputs 1...
  SurfaceImpl* extraTargets_[D3DMAX_RENDER_TARGETS - 1] = {};
  SurfaceImpl* depthStencil_ = nullptr;

  GLuint fbo_ = 0;
  GLuint scratchFbo_[2] = {0, 0};
  GLsync submitted_ = nullptr;  // the fence of the last SubmitQueuedDraws, waited for by the next
  GLuint vao_ = 0;
  GLuint streamVbo_ = 0, streamIbo_ = 0;
  GLuint samplers_[D3DMAX_TEXTURE_STAGES] = {};
  std::unique_ptr<FixedFunction> fixed_;
  ShaderProgram* program_ = nullptr;
  std::vector<GLuint> enabledAttributes_;

  DWORD renderStates_[D3DRS_COUNT] = {};
  DWORD stageStates_[D3DMAX_TEXTURE_STAGES][D3DTSS_COUNT] = {};
  DWORD samplerStates_[D3DMAX_TEXTURE_STAGES][D3DSAMP_COUNT] = {};
  IDirect3DBaseTexture9* textures_[D3DMAX_TEXTURE_STAGES] = {};
  struct Stream {
    VertexBufferImpl* buffer = nullptr;
    UINT offset = 0, stride = 0, frequency = 1;
  };
  std::array<Stream, 16> streams_{};
  IndexBufferImpl* indices_ = nullptr;
  VertexDeclImpl* decl_ = nullptr;
  DWORD fvf_ = 0;
  std::map<DWORD, std::vector<D3DVERTEXELEMENT9>> fvfElements_;
  D3DMATRIX world_{}, view_{}, projection_{}, textureTm_[D3DMAX_TEXTURE_STAGES]{};
  D3DVIEWPORT9 viewport_{};
  D3DMATERIAL9 material_{};
  struct Light {
    D3DLIGHT9 light;
    bool enabled = false;
  };
  std::map<DWORD, Light> lights_;
  float clipPlanes_[D3DMAX_CLIP_PLANES][4] = {};
  RECT scissor_{};
  bool cursorShown_ = false;
  int defaultPoolObjects_ = 0;
  long long textureBytes_ = 0;
  struct StagingBlock {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
  };
  std::vector<StagingBlock> staging_;
};

// The Direct3D object's implementation (Direct3D9.cpp).
class Direct3D final : public IDirect3D9 {
 public:
  Direct3D();
  bool Probe();
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                 D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

  const D3DCAPS9& Caps() const { return caps_; }
  bool S3tc() const { return s3tc_; }
  // The desktop's format and mode.
  D3DDISPLAYMODE Desktop();
  bool IsBackBufferFormat(D3DFORMAT f) const;

 private:
  ~Direct3D() override = default;
  std::vector<D3DDISPLAYMODE> Modes(D3DFORMAT format);
  ULONG refs_ = 1;
  D3DCAPS9 caps_{};
  std::string renderer_, version_, vendor_;
  bool s3tc_ = false;
};

// Another context was made current (the Direct3D object's probe): the next device call makes its own
// current again.
void ForgetCurrentContext();

// Failure simulation shared by Direct3D9.cpp and the test hooks.
struct CreateFailures {
  int count = 0;
  HRESULT result = D3DERR_NOTAVAILABLE;
};
CreateFailures& PendingCreateFailures();

// Clip-space transform helpers (row-vector 4 x 4, as D3DMATRIX).
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);
bool Invert(const D3DMATRIX& m, D3DMATRIX* out);
D3DMATRIX Identity();

}  // namespace platform::d3d
