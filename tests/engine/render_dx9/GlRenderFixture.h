// The render system on the OpenGL device for the buffer and draw-queue tests: started once per process in
// a 128 x 128 window, with helpers to read the back buffer and to compare colours within 1 per channel.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Path.h"

namespace render_test {

constexpr int kSize = 128;

inline RenderSystemDX9& StartedRenderSystem() {
  RenderSystemDX9* rs = RenderSystemDX9::Get();
  if (!rs->GetHWND()) {
    std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 " << kSize << " " << kSize << "\n";
    IRS->Init(nullptr, nullptr);
  }
  return *rs;
}

// Colours compared channel by channel (red, green, blue) within 1.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
  for (int s = 0; s < 24; s += 8) {
    const int a = int((actual >> s) & 0xFF), e = int((expected >> s) & 0xFF);
    if (std::abs(a - e) > 1)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// The back buffer as 0xAARRGGBB words, row by row (kSize x kSize).
class BackBuffer {
 public:
  explicit BackBuffer(IDirect3DDevice9* device) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, copy))) {
      D3DLOCKED_RECT locked;
      if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        width_ = desc.Width;
        pixels_.resize(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
          std::memcpy(&pixels_[size_t(y) * desc.Width], static_cast<const char*>(locked.pBits) + y * locked.Pitch,
                      desc.Width * 4);
        copy->UnlockRect();
      }
    }
    if (copy) copy->Release();
    back->Release();
  }
  bool Valid() const { return !pixels_.empty(); }
  uint32_t At(int x, int y) const { return pixels_[size_t(y) * width_ + size_t(x)]; }

 private:
  std::vector<uint32_t> pixels_;
  size_t width_ = 0;
};

// Pre-transformed vertex of VertexTnL: screen position, 1/w, two colours, one texture coordinate set.
struct TnLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(TnLVertex) == 32);

// The four corners of a screen rectangle covering pixels [x0, x1) x [y0, y1), in the order of the shared
// quad indices: top-left, top-right, bottom-left, bottom-right.
inline void QuadCorners(TnLVertex* out, float x0, float y0, float x1, float y1, uint32_t color) {
  const float xs[4] = {x0 - 0.5f, x1 - 0.5f, x0 - 0.5f, x1 - 0.5f};
  const float ys[4] = {y0 - 0.5f, y0 - 0.5f, y1 - 0.5f, y1 - 0.5f};
  for (int i = 0; i < 4; ++i) out[i] = {xs[i], ys[i], 0.5f, 1.0f, color, 0, float(i & 1), float(i >> 1)};
}

// Plain states for drawing coloured pre-transformed geometry with the fixed-function pipeline.
inline void PlainColourStates(IDirect3DDevice9* device) {
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  for (DWORD s = 0; s < 8; ++s) device->SetTexture(s, nullptr);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

}  // namespace render_test
