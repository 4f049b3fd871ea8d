// ObservedDevice: stands in front of the render system's device for the life of the object. Every call
// goes on to the real device; the draw calls and scenes are recorded with the shader current at the
// render system and the texture it has bound to stage 0, so a test can see what was drawn and in which
// order. With wrapBuffers set, the vertex and index buffers created meanwhile can be told to refuse their
// locks (FailBufferLocks); delete such buffers before the object goes.
//
// Make textures and shaders before installing it: they keep the device they were made with.
#pragma once
#include <vector>

#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"

namespace observed {

// While set, buffers made through an ObservedDevice with wrapBuffers refuse every lock.
inline bool FailBufferLocks = false;

// Shared part of the two buffer wrappers. The wrapper keeps its own reference count and holds
// exactly one reference on the inner buffer, so AddRef and Release calls on the wrapper reach the
// inner buffer only once, when the last one lets go.
template <class Base>
class FailableBuffer : public Base {
 public:
  // Takes over the caller's reference to inner without adding one. The caller must not release
  // inner itself afterwards, since Release does that when the wrapper goes.
  explicit FailableBuffer(Base* inner) : inner_(inner) {}
  ULONG AddRef() override { return ++refs_; }
  // Counts down the wrapper's own references. With refs_ at 2 the first call returns 1 and leaves
  // the inner buffer alone; the second reaches 0, releases the inner buffer and then deletes the
  // wrapper. The inner release has to come first because inner_ is a member of the object being
  // deleted.
  ULONG Release() override {
    if (--refs_ > 0) return refs_;
    inner_->Release();
    delete this;
    return 0;
  }
  // Answers with the device the inner buffer reports, not with the ObservedDevice. Draws made
  // through that pointer are not recorded.
  HRESULT GetDevice(IDirect3DDevice9** device) override { return inner_->GetDevice(device); }
  D3DRESOURCETYPE GetType() override { return inner_->GetType(); }
  // The flag is read at each lock, so a test can switch it on and off between two locks of the
  // same buffer. A refused lock never reaches the inner buffer and leaves *data as it was.
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return FailBufferLocks ? D3DERR_INVALIDCALL : inner_->Lock(offset, size, data, flags);
  }
  // Not subject to FailBufferLocks, so a lock taken before the flag was set can still be ended.
  HRESULT Unlock() override { return inner_->Unlock(); }
  // Adds no reference: the pointer is good for as long as the wrapper lives or someone else holds
  // the inner buffer.
  Base* Inner() const { return inner_; }

 protected:
  Base* inner_;
  // Starts at 1 for whoever receives the new wrapper, in place of the reference the create call
  // gave on the inner buffer.
  ULONG refs_ = 1;
};

// GetDesc takes a different structure for vertex and index buffers, so it can't live in the
// template. The separate class also gives SetStreamSource a type to recognise a wrapper by.
class FailableVertexBuffer final : public FailableBuffer<IDirect3DVertexBuffer9> {
 public:
  using FailableBuffer::FailableBuffer;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override { return inner_->GetDesc(desc); }
};

class FailableIndexBuffer final : public FailableBuffer<IDirect3DIndexBuffer9> {
 public:
  using FailableBuffer::FailableBuffer;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override { return inner_->GetDesc(desc); }
};

// One recorded draw call, filled in by Record just before the call goes to the real device.
struct Draw {
  bool indexed = false;
  D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
  INT baseVertex = 0;  // the start vertex of a draw without indices
  // As passed by the caller; stays 0 for a draw without indices.
  UINT numVertices = 0;
  UINT startIndex = 0;
  // Counts primitives, not vertices: a D3DPT_TRIANGLELIST draw with 2 here uses 6 vertices or
  // indices.
  UINT primitives = 0;
  int shader = -1;                           // the render system's current shader
  int texture0 = -1;                         // the texture the render system has bound to stage 0
  // For comparing only, as the buffer may be gone by the time a test looks. A wrapped buffer bound
  // through ObservedDevice shows up as its inner buffer, so compare with Inner(), not with the
  // wrapper.
  IDirect3DIndexBuffer9* indices = nullptr;  // the device's index buffer (not held)
};

class ObservedDevice final : public IDirect3DDevice9 {
 public:
  // real must be read from rs->device before the body overwrites it; otherwise every call would be
  // forwarded to this object again. No reference is taken on the device.
  explicit ObservedDevice(RenderSystemDX9* rs) : rs_(rs), real(rs->device) { rs_->device = this; }
  // Puts back the device found at construction. If two of these are stacked on one render system,
  // the later one must go first. Clearing the flag keeps a refusal set by one test from reaching
  // the next.
  ~ObservedDevice() override {
    rs_->device = real;
    FailBufferLocks = false;
  }
  // A copy would put the real device back when it died, ending the recording while the first
  // object still stood.
  ObservedDevice(const ObservedDevice&) = delete;
  ObservedDevice& operator=(const ObservedDevice&) = delete;

  // In call order, across scenes and frames; nothing here empties it, so a test interested in one
  // part of a run clears it beforehand. The two UP draws add no entry.
  std::vector<Draw> draws;
  // Both scene counters go up before the real device answers, so calls that fail are counted too.
  int scenesBegun = 0;
  int scenesEnded = 0;
  // Looked at only when a buffer is created. Changing it later neither wraps existing buffers nor
  // unwraps them.
  bool wrapBuffers = false;

  // References are counted on the real device. This object's own life is not governed by them; it
  // ends with its scope or owner.
  ULONG AddRef() override { return real->AddRef(); }
  ULONG Release() override { return real->Release(); }

  HRESULT BeginScene() override {
    ++scenesBegun;
    return real->BeginScene();
  }
  HRESULT EndScene() override {
    ++scenesEnded;
    return real->EndScene();
  }
  // Recorded before it is forwarded, so a draw the device rejects is listed too.
  // DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2) gives baseVertex 4, primitives 2, and 0 for both
  // numVertices and startIndex.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override {
    Record(false, type, INT(startVertex), 0, 0, primitiveCount);
    return real->DrawPrimitive(type, startVertex, primitiveCount);
  }
  // minVertexIndex is forwarded but not recorded.
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override {
    Record(true, type, baseVertexIndex, numVertices, startIndex, primitiveCount);
    return real->DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             void* sharedHandle) override {
    const HRESULT hr = real->CreateVertexBuffer(length, usage, fvf, pool, buffer, sharedHandle);
    // On success the caller gets the wrapper in place of the real buffer, and the reference just
    // created passes to the wrapper. After a failure *buffer is left as the real device left it.
    if (SUCCEEDED(hr) && wrapBuffers) *buffer = new FailableVertexBuffer(*buffer);
    return hr;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            void* sharedHandle) override {
    const HRESULT hr = real->CreateIndexBuffer(length, usage, format, pool, buffer, sharedHandle);
    if (SUCCEEDED(hr) && wrapBuffers) *buffer = new FailableIndexBuffer(*buffer);
    return hr;
  }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
    // The real device must be given the buffer it made itself, not the wrapper. Plain buffers fail
    // the cast and pass through as they are, and so does null, so unbinding still works.
    if (auto* wrapped = dynamic_cast<FailableVertexBuffer*>(buffer)) buffer = wrapped->Inner();
    return real->SetStreamSource(stream, buffer, offset, stride);
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override {
    // Unwraps as SetStreamSource does; this is why Record later finds the inner buffer at the
    // device.
    if (auto* wrapped = dynamic_cast<FailableIndexBuffer*>(buffer)) buffer = wrapped->Inner();
    return real->SetIndices(buffer);
  }

  // ---- Everything else goes on unchanged ----
  HRESULT TestCooperativeLevel() override { return real->TestCooperativeLevel(); }
  UINT GetAvailableTextureMem() override { return real->GetAvailableTextureMem(); }
  HRESULT GetDirect3D(IDirect3D9** d3d) override { return real->GetDirect3D(d3d); }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return real->GetDeviceCaps(caps); }
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override {
    return real->GetDisplayMode(swapChain, mode);
  }
  HRESULT GetCreationParameters(D3DDEVTYPE* type, HWND* focusWindow, DWORD* behaviourFlags) override {
    return real->GetCreationParameters(type, focusWindow, behaviourFlags);
  }
  HRESULT SetCursorProperties(UINT hotX, UINT hotY, IDirect3DSurface9* image) override {
    return real->SetCursorProperties(hotX, hotY, image);
  }
  void SetCursorPosition(int x, int y, DWORD flags) override { real->SetCursorPosition(x, y, flags); }
  BOOL ShowCursor(BOOL show) override { return real->ShowCursor(show); }
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override { return real->Reset(params); }
  // Leaves no mark in draws, so the list alone doesn't show where one frame ends.
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion) override {
    return real->Present(sourceRect, destRect, destWindow, dirtyRegion);
  }
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override {
    return real->GetBackBuffer(swapChain, index, type, surface);
  }
  HRESULT SetDialogBoxMode(BOOL enable) override { return real->SetDialogBoxMode(enable); }
  // Textures are never wrapped, so FailBufferLocks has no effect on them.
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void* sharedHandle) override {
    return real->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
  }
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DVolumeTexture9** texture, void* sharedHandle) override {
    return real->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture, sharedHandle);
  }
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, void* sharedHandle) override {
    return real->CreateCubeTexture(edge, levels, usage, format, pool, texture, sharedHandle);
  }
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                    void* sharedHandle) override {
    return real->CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface, sharedHandle);
  }
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, void* sharedHandle) override {
    return real->CreateOffscreenPlainSurface(width, height, format, pool, surface, sharedHandle);
  }
  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override {
    return real->UpdateTexture(source, destination);
  }
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override {
    return real->GetRenderTargetData(renderTarget, destination);
  }
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override {
    return real->GetFrontBufferData(swapChain, destination);
  }
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override {
    return real->StretchRect(source, sourceRect, destination, destRect, filter);
  }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
    return real->SetRenderTarget(index, surface);
  }
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
    return real->GetRenderTarget(index, surface);
  }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override { return real->SetDepthStencilSurface(surface); }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override { return real->GetDepthStencilSurface(surface); }
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, DWORD color, float z, DWORD stencil) override {
    return real->Clear(count, rects, flags, color, z, stencil);
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    return real->SetTransform(state, matrix);
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    return real->GetTransform(state, matrix);
  }
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override { return real->SetViewport(viewport); }
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return real->GetViewport(viewport); }
  HRESULT SetMaterial(const D3DMATERIAL9* material) override { return real->SetMaterial(material); }
  HRESULT GetMaterial(D3DMATERIAL9* material) override { return real->GetMaterial(material); }
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override { return real->SetLight(index, light); }
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override { return real->GetLight(index, light); }
  HRESULT LightEnable(DWORD index, BOOL enable) override { return real->LightEnable(index, enable); }
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override { return real->GetLightEnable(index, enable); }
  HRESULT SetClipPlane(DWORD index, const float* plane) override { return real->SetClipPlane(index, plane); }
  HRESULT GetClipPlane(DWORD index, float* plane) override { return real->GetClipPlane(index, plane); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override { return real->SetRenderState(state, value); }
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override { return real->GetRenderState(state, value); }
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override { return real->GetTexture(stage, texture); }
  // Not recorded: Draw::texture0 comes from what the render system reports, not from the calls
  // made here.
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override { return real->SetTexture(stage, texture); }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
    return real->GetTextureStageState(stage, type, value);
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    return real->SetTextureStageState(stage, type, value);
  }
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
    return real->GetSamplerState(sampler, type, value);
  }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    return real->SetSamplerState(sampler, type, value);
  }
  HRESULT SetScissorRect(const RECT* rect) override { return real->SetScissorRect(rect); }
  HRESULT GetScissorRect(RECT* rect) override { return real->GetScissorRect(rect); }
  // Forwarded without an entry in draws, as is DrawIndexedPrimitiveUP.
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                          UINT vertexStride) override {
    return real->DrawPrimitiveUP(type, primitiveCount, vertexData, vertexStride);
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
                                 const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                 UINT vertexStride) override {
    return real->DrawIndexedPrimitiveUP(type, minVertexIndex, numVertices, primitiveCount, indexData, indexFormat,
                                        vertexData, vertexStride);
  }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override {
    return real->CreateVertexDeclaration(elements, decl);
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override { return real->SetVertexDeclaration(decl); }
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override { return real->GetVertexDeclaration(decl); }
  HRESULT SetFVF(DWORD fvf) override { return real->SetFVF(fvf); }
  HRESULT GetFVF(DWORD* fvf) override { return real->GetFVF(fvf); }
  // Hands out the inner buffer even if a wrapper was bound, so locks on the result are not refused
  // by FailBufferLocks. GetIndices behaves the same way.
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override {
    return real->GetStreamSource(stream, buffer, offset, stride);
  }
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override { return real->SetStreamSourceFreq(stream, setting); }
  HRESULT GetStreamSourceFreq(UINT stream, UINT* setting) override {
    return real->GetStreamSourceFreq(stream, setting);
  }
  HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override { return real->GetIndices(buffer); }

 private:
  // Takes a snapshot of the call's arguments and the state around it. The shader and texture are
  // asked of the render system, the index buffer of the real device, so it has to run at the time
  // of the draw and not later.
  void Record(bool indexed, D3DPRIMITIVETYPE type, INT base, UINT numVertices, UINT start, UINT primitives) {
    Draw d;
    d.indexed = indexed;
    d.type = type;
    d.baseVertex = base;
    d.numVertices = numVertices;
    d.startIndex = start;
    d.primitives = primitives;
    d.shader = rs_->GetCurrentShader();
    d.texture0 = rs_->GetBoundTexture(0);
    IDirect3DIndexBuffer9* indices = nullptr;
    // With no index buffer bound, d.indices stays null. The lookup is made for draws without
    // indices too, so a buffer left bound from earlier appears there as well.
    if (SUCCEEDED(real->GetIndices(&indices)) && indices) {
      d.indices = indices;
      // GetIndices added a reference; without giving it back, each recorded draw would keep the
      // buffer alive for good.
      indices->Release();
    }
    draws.push_back(d);
  }

  // Not owned; it must outlive this object, because the destructor writes the device back into it.
  RenderSystemDX9* rs_;

 public:
  // Public so a test can go past the observer: draws made through it are not recorded and buffers
  // made through it are not wrapped. Const because the destructor must restore this same device.
  IDirect3DDevice9* const real;
};

}  // namespace observed
