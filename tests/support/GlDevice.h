// The Direct3D-shaped device on OpenGL for tests: a window and a device made offscreen for each test, the
// back buffer read back as 0xAARRGGBB words, and colours compared channel by channel within a tolerance.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d/D3D9.h"
#include "platform/win/Window.h"

namespace testing_support {

constexpr uint32_t kAllChannels = 0xFFFFFFFFu;
constexpr uint32_t kRgbChannels = 0x00FFFFFFu;

// Colours compared channel by channel within `tolerance`; `channels` masks the channels compared.
inline ::testing::AssertionResult NearColour(uint32_t actual, uint32_t expected, uint32_t channels = kAllChannels,
                                             int tolerance = 1) {
  for (int s = 0; s < 32; s += 8) {
    if (!((channels >> s) & 0xFF)) continue;
    const int a = int((actual >> s) & 0xFF), e = int((expected >> s) & 0xFF);
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// A colour target's pixels (the back buffer or a render-target texture's level) as 0xAARRGGBB words, row by
// row, at its own size (given in `width` and `height` once known); empty when it cannot be read.
inline std::vector<uint32_t> ReadTargetPixels(IDirect3DDevice9* device, IDirect3DSurface9* target,
                                              UINT* width = nullptr, UINT* height = nullptr) {
  std::vector<uint32_t> pixels;
  D3DSURFACE_DESC desc;
  if (!target || FAILED(target->GetDesc(&desc))) return pixels;
  if (width) *width = desc.Width;
  if (height) *height = desc.Height;
  IDirect3DSurface9* copy = nullptr;
  if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                    nullptr)) &&
      SUCCEEDED(device->GetRenderTargetData(target, copy))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      pixels.resize(size_t(desc.Width) * desc.Height);
      for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<const char*>(locked.pBits) + y * locked.Pitch,
                    desc.Width * 4);
      copy->UnlockRect();
    }
  }
  if (copy) copy->Release();
  return pixels;
}

// The back buffer as ReadTargetPixels gives it.
inline std::vector<uint32_t> ReadBackBuffer(IDirect3DDevice9* device, UINT* width = nullptr, UINT* height = nullptr) {
  IDirect3DSurface9* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return {};
  std::vector<uint32_t> pixels = ReadTargetPixels(device, back, width, height);
  back->Release();
  return pixels;
}

// A render-target texture of width x height in A8R8G8B8 and its level 0, each holding a reference the caller
// releases; false (nothing held) when either cannot be made.
inline bool MakeTargetTexture(IDirect3DDevice9* device, UINT width, UINT height, IDirect3DTexture9** texture,
                              IDirect3DSurface9** level) {
  *texture = nullptr;
  *level = nullptr;
  if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture,
                                   nullptr)))
    return false;
  if (SUCCEEDED((*texture)->GetSurfaceLevel(0, level))) return true;
  (*texture)->Release();
  *texture = nullptr;
  return false;
}

// The back buffer read once, addressed by pixel.
class BackBuffer {
 public:
  explicit BackBuffer(IDirect3DDevice9* device) : pixels_(ReadBackBuffer(device, &width_)) {}
  bool Valid() const { return !pixels_.empty(); }
  uint32_t At(int x, int y) const { return pixels_[size_t(y) * width_ + size_t(x)]; }

 private:
  UINT width_ = 0;
  std::vector<uint32_t> pixels_;
};

// A window of width x height in `style` under a window class of the test's own, and a device on it with an
// X8R8G8B8 back buffer and, when asked, a D24S8 depth buffer: made in a fixture's SetUp, released in its
// TearDown; both releases must be the last.
struct DeviceWindowShape {
  UINT width, height;
  DWORD style;
  bool depthStencil;
};

class DeviceWindow {
 protected:
  void MakeDeviceWindow(const std::string& windowClass, const std::string& title, const DeviceWindowShape& shape) {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = &DefaultProc;
    wc.lpszClassName = windowClass.c_str();
    platform::RegisterClassEx(&wc);
    window = platform::CreateWindowEx(0, windowClass.c_str(), title.c_str(), shape.style, 0, 0, int(shape.width),
                                      int(shape.height), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    d3d = platform::Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    params.BackBufferWidth = shape.width;
    params.BackBufferHeight = shape.height;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = shape.depthStencil ? TRUE : FALSE;
    if (shape.depthStencil) params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.hDeviceWindow = window;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
  }

  void ReleaseDeviceWindow(const std::string& windowClass) {
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
      device = nullptr;
    }
    if (d3d) {
      EXPECT_EQ(d3d->Release(), 0u);
      d3d = nullptr;
    }
    if (window) platform::DestroyWindow(window);
    window = nullptr;
    platform::UnregisterClass(windowClass.c_str(), nullptr);
  }

  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS params;

 private:
  static LRESULT DefaultProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return platform::DefWindowProc(w, m, wp, lp); }
};

// A window of kSize x kSize and a device on it with a depth buffer (DeviceWindow), made for each test under
// the fixture's own window class.
class GlDeviceTest : public ::testing::Test, protected DeviceWindow {
 public:
  static constexpr UINT kSize = 64;

 protected:
  GlDeviceTest(std::string windowClass, std::string title)
      : windowClass_(std::move(windowClass)), title_(std::move(title)) {}

  void SetUp() override { MakeDeviceWindow(windowClass_, title_, {kSize, kSize, WS_OVERLAPPEDWINDOW, true}); }
  void TearDown() override { ReleaseDeviceWindow(windowClass_); }

  // The back buffer's pixels, rows top down, as 0xAARRGGBB with the unused alpha forced to 0xFF.
  std::vector<DWORD> ReadBack() {
    std::vector<DWORD> out = ReadBackBuffer(device);
    EXPECT_EQ(out.size(), size_t(kSize) * kSize) << "the back buffer could not be read";
    for (DWORD& p : out) p |= 0xFF000000u;
    return out;
  }
  static DWORD At(const std::vector<DWORD>& px, int x, int y) { return px[static_cast<size_t>(y) * kSize + x]; }

 private:
  std::string windowClass_, title_;
};

}  // namespace testing_support
