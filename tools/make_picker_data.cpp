// Writes the colour picker's run-time data into a data folder: the backdrops of the four colour-field
// layouts ("Textures\cp_hsv.dds" .. "cp_hsv4.dds", A8R8G8B8, field space over the whole texture) and the
// default picture "PickData\sky.jpg", a sky-like gradient.
//
//   make_picker_data <data folder>
//
// The field's effect multiplies the vertex colours by the backdrop, so the backdrops are white; their alpha
// rounds the ring of "HSL1" and the disc of "HSL3" (the geometry is a 32-sided polygon) and is opaque
// elsewhere inside the shapes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d/Dds.h"
#include "platform/d3d/ImageFile.h"

namespace {

using platform::d3d::CpuImage;

CpuImage MakeImage(int w, int h, D3DFORMAT format, const std::function<uint32_t(int, int)>& pixel) {
  CpuImage image;
  image.format = format;
  image.width = UINT(w);
  image.height = UINT(h);
  platform::d3d::AllocateImage(image);
  auto& s = image.surfaces[0];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      uint8_t* d = s.bytes.data() + size_t(y) * s.rowPitch + size_t(x) * 4;
      d[0] = uint8_t(p), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p >> 16), d[3] = uint8_t(p >> 24);
    }
  return image;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
  return bool(out);
}

// White with the alpha of a shape given by a signed distance in field units (negative inside), softened over
// one field unit.
uint32_t White(float inside) {
  const float a = std::clamp(0.5f + inside, 0.0f, 1.0f);
  return uint32_t(std::lround(a * 255)) << 24 | 0xFFFFFFu;
}

CpuImage Backdrop(int size, const std::function<float(float, float)>& inside) {
  return MakeImage(size, size, D3DFMT_A8R8G8B8, [&](int x, int y) {
    const float k = 256.0f / float(size);
    return White(inside((float(x) + 0.5f) * k, (float(y) + 0.5f) * k) / k);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picker_data <data folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  bool ok = true;
  // HSL1: the disc of the hue ring (radius 128), the triangle inside it.
  ok &= Write(root / "Textures" / "cp_hsv.dds", platform::d3d::WriteDds(Backdrop(128, [](float x, float y) {
                return 127.5f - std::hypot(x - 128, y - 128);
              })));
  // HSL2 and HSL4: rectangles and squares drawn exactly, an opaque backdrop.
  ok &= Write(root / "Textures" / "cp_hsv2.dds",
              platform::d3d::WriteDds(Backdrop(16, [](float, float) { return 16.0f; })));
  ok &= Write(root / "Textures" / "cp_hsv4.dds",
              platform::d3d::WriteDds(Backdrop(16, [](float, float) { return 16.0f; })));
  // HSL3: the disc (centre (128, 119), radius 116) and the value bar below it.
  ok &= Write(root / "Textures" / "cp_hsv3.dds", platform::d3d::WriteDds(Backdrop(128, [](float x, float y) {
                return y >= 232 ? 16.0f : 115.5f - std::hypot(x - 128, y - 119);
              })));
  // The sky: deep blue at the top to a pale haze at the horizon, a warm glow low on the left.
  const CpuImage sky = MakeImage(256, 160, D3DFMT_X8R8G8B8, [](int x, int y) {
    const float t = float(y) / 159.0f;
    const float glow = std::exp(-(std::pow((float(x) - 60) / 70, 2.0f) + std::pow((float(y) - 150) / 40, 2.0f)));
    const float r = 40 + 170 * t * t + 60 * glow, g = 90 + 130 * t + 30 * glow, b = 190 + 50 * t;
    auto c = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
  });
  std::vector<uint8_t> jpg;
  std::string error;
  ok &= platform::d3d::EncodeImage(sky, D3DXIFF_JPG, &jpg, &error) && Write(root / "PickData" / "sky.jpg", jpg);
  if (!ok) std::fprintf(stderr, "make_picker_data: failed %s\n", error.c_str());
  return ok ? 0 : 1;
}
