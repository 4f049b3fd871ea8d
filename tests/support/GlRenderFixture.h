// The render system on the OpenGL device for the tests that start it whole: started once per process in a
// 128 x 128 window, with a scratch data folder of the shipped shaders, helpers to read the back buffer and
// to compare colours within 1 per channel, and plain states for drawing coloured geometry.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "engine_base/kResourceManager.h"
#include "render_dx9/d3dIndexBuffer.h"
#include "render_dx9/d3dVertexBuffer.h"
#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Path.h"
#include "support/GlDevice.h"
#include "support/TestSupport.h"

namespace render_test {

constexpr int kSize = 128;

// What the render system's start left, read right after it: later tests of the same process change the
// viewport and give the shared vertex buffers a format, so checks of the start read these.
struct StateAtStart {
  Rct viewport;
  int sharedDynamicFormat = 0;  // the shared vertex buffers' user data (their vertex format; -1: none yet)
  int sharedStaticFormat = 0;
  bool sharedStaticHeld = true;  // a buffer named "SharedStatic" in either table before any look-up
};

// Whether the render system's tables hold a vertex or index buffer of that exact name (without the
// look-up by name, which makes the shared static pair).
inline bool HoldsBufferNamed(RenderSystemDX9& rs, const char* name) {
  for (int id = 0; id < 64; ++id) {
    IVertexBuffer* vb = rs.VertexBufferAt(id);
    IIndexBuffer* ib = rs.IndexBufferAt(id);
    if ((vb && std::strcmp(vb->GetName(), name) == 0) || (ib && std::strcmp(ib->GetName(), name) == 0)) return true;
  }
  return false;
}

inline StateAtStart& RecordedStateAtStart() {
  static StateAtStart state;
  return state;
}

inline RenderSystemDX9& StartedRenderSystem() {
  RenderSystemDX9* rs = RenderSystemDX9::Get();
  if (!rs->GetHWND()) {
    std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 " << kSize << " " << kSize << "\n";
    IRS->Init(nullptr, nullptr);
    StateAtStart& state = RecordedStateAtStart();
    rs->GetViewport(&state.viewport);
    state.sharedStaticHeld = HoldsBufferNamed(*rs, "SharedStatic");
    IVertexBuffer* dynamic = rs->VertexBufferAt(IRS->FindVB("SharedDynamic"));
    IVertexBuffer* fixed = rs->VertexBufferAt(IRS->FindVB("SharedStatic"));
    state.sharedDynamicFormat = dynamic ? dynamic->GetUserData() : 0;
    state.sharedStaticFormat = fixed ? fixed->GetUserData() : 0;
  }
  return *rs;
}

// The state the process's one start left (the render system started first if no test has yet).
inline const StateAtStart& StateRightAfterStart() {
  StartedRenderSystem();
  return RecordedStateAtStart();
}

// Colours compared channel by channel (red, green, blue) within `tolerance`.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 1) {
  return testing_support::NearColour(actual, expected, testing_support::kRgbChannels, tolerance);
}

using testing_support::BackBuffer;
using testing_support::ReadBackBuffer;

// The folder of the application's data ("Shaders" and the rest) in the source tree.
inline std::filesystem::path ShippedDataFolder() {
  return std::filesystem::path(MORVANE_SOURCE_DIR) / "data";
}

// A scratch data folder holding copies of the shipped shaders and the given extra files (paths under the
// folder, '/' between folders), made the current directory with a resource manager of its own until it
// is destroyed.
struct ScratchData {
  testing_support::ScratchDir root;
  std::unique_ptr<ResourceManager> resources;
  IResourceManager* previous = IRM;

  explicit ScratchData(std::initializer_list<std::pair<const char*, const char*>> extraFiles = {}) {
    std::filesystem::create_directories(root.path() + "/Shaders");
    for (const auto& e : std::filesystem::directory_iterator(ShippedDataFolder() / "Shaders"))
      if (e.is_regular_file())
        std::filesystem::copy_file(e.path(), root.path() + "/Shaders/" + e.path().filename().string());
    for (const auto& [name, text] : extraFiles) root.Write(name, text);
    std::filesystem::current_path(root.path());
    resources = std::make_unique<ResourceManager>();
    IRM = resources.get();
    // The folders the render system's start registers: it registered them with the resource manager of
    // its time, which is not this one when an earlier test of the process started it.
    for (const char* folder : {"Shaders", "Models", "Textures", "Scripts"}) IRM->RegisterPath(folder, folder, 1);
  }
  ~ScratchData() {
    IRM = previous;
    // Out of the folder before it is removed; the folder the process started in may be gone by now.
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  }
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

// The same plain states with stage 0 showing its texture alone (colour and alpha), as on a fresh device
// for geometry without vertex colours: the device keeps the states an earlier test of the process left.
inline void PlainTextureStates(IDirect3DDevice9* device) {
  PlainColourStates(device);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// Ends a frame of the render system: flushes its draw calls, unbinds the shader, reads the back buffer and
// ends the frame without the widget GUI's drawing. The pixels, top row first.
inline std::vector<uint32_t> EndFrameReadingPixels(IDirect3DDevice9* device) {
  IRS->FlushDrawCalls();
  IRS->SetShader(-1, 0);
  std::vector<uint32_t> pixels = ReadBackBuffer(device);
  IRS->EnableEngineGui(false);
  IRS->EndFrame();
  return pixels;
}

// One frame over the whole window: cleared to `background`, then `draw` (which flushes what it queues on
// the immediate drawing), the back buffer read and the frame ended. The pixels, top row first.
template <class Draw>
std::vector<uint32_t> ClearedFrame(uint32_t background, Draw draw) {
  EXPECT_TRUE(IRS->BeginFrame());
  const Rct whole(0, 0, kSize, kSize);
  IRS->SetViewport(&whole, 0.0f, 1.0f, false);
  IRS->ClearDevice(background, true, true, false);
  draw();
  std::vector<uint32_t> pixels = ReadBackBuffer(GetD3DDevice());
  IRS->EndFrame();
  return pixels;
}

}  // namespace render_test
