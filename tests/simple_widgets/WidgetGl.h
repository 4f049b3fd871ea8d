// The render system for the widget tests on the OpenGL device, started once per process (a 128 x 128
// window) over one scratch data folder: the shipped shaders, and skins and an icon sheet made here with
// known colours (skin: corners red, edges green, centre blue; pushed skin dark grey; backgrounds white;
// icon 55 of the base sheet white). A fixed-size font manager of the world library draws the text.
#pragma once
#include <string>
#include <vector>

#include "render_dx9/d3drender.h"
#include "platform/d3d/Dds.h"
#include "support/GlRenderFixture.h"
#include "world/FontManager.h"

namespace widget_gl {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// A texture file of w x h texels whose colour is f(x, y).
template <class F>
std::string Dds(int w, int h, F f) {
  platform::d3d::CpuImage image;
  image.format = D3DFMT_A8R8G8B8;
  image.width = UINT(w);
  image.height = UINT(h);
  platform::d3d::AllocateImage(image);
  auto& s = image.surfaces[0];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = f(x, y);
      uint8_t* d = s.bytes.data() + size_t(y) * s.rowPitch + size_t(x) * 4;
      d[0] = uint8_t(p), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p >> 16), d[3] = uint8_t(p >> 24);
    }
  const std::vector<uint8_t> bytes = platform::d3d::WriteDds(image);
  return std::string(bytes.begin(), bytes.end());
}

// The skin: corners red, edges green, centre blue (cut on quarters of 64 texels).
inline uint32_t SkinTexel(int x, int y) {
  const bool midX = x >= 16 && x < 48, midY = y >= 16 && y < 48;
  if (midX && midY) return kBlue;
  if (midX || midY) return kGreen;
  return kRed;
}

inline RenderSystemDX9& RS() {
  static FontManager fonts;
  ActiveFontManager = &fonts;
  static render_test::ScratchData data;
  static const bool written = [] {
    data.root.Write("Textures/stdbutton.dds", Dds(64, 64, SkinTexel));
    data.root.Write("Textures/stdbutton2.dds", Dds(64, 64, [](int, int) { return 0xFF404040u; }));
    for (const char* name : {"Textures/grey.dds", "Textures/vista.dds", "Textures/grad2.dds"})
      data.root.Write(name, Dds(64, 64, [](int, int) { return kWhite; }));
    data.root.Write("Textures/icons/baseicons.dds",
                    Dds(256, 1024, [](int x, int y) { return (y / 64) * 4 + x / 64 == 55 ? kWhite : 0u; }));
    return true;
  }();
  (void)written;
  return render_test::StartedRenderSystem();
}

}  // namespace widget_gl
