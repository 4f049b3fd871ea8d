// Writes the effect editor's five backdrops into a data folder, "Scripts\F1.dds" .. "F5.dds" (A8R8G8B8,
// 64 x 64, opaque), each a ground of its own kind so effects can be judged over light, dark and busy
// grounds: F1 a grey checkerboard, F2 black, F3 a sandy gradient with dunes, F4 a green field with grass
// stripes, F5 white with a blue grid.
//
//   make_effect_backdrops <data folder>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/d3d/Dds.h"
#include "platform/d3d/ImageFile.h"

namespace {

constexpr int kSide = 64;

uint32_t Rgb(float r, float g, float b) {
  auto c = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

platform::d3d::CpuImage MakeImage(const std::function<uint32_t(int, int)>& pixel) {
  platform::d3d::CpuImage image;
  image.format = D3DFMT_A8R8G8B8;
  image.width = kSide;
  image.height = kSide;
  platform::d3d::AllocateImage(image);
  auto& s = image.surfaces[0];
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const uint32_t p = pixel(x, y);
      uint8_t* d = s.bytes.data() + size_t(y) * s.rowPitch + size_t(x) * 4;
      d[0] = uint8_t(p), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p >> 16), d[3] = uint8_t(p >> 24);
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_effect_backdrops <data folder>\n");
    return 2;
  }
  const std::function<uint32_t(int, int)> grounds[5] = {
      [](int x, int y) { return ((x / 8 + y / 8) % 2) ? Rgb(0.55f, 0.55f, 0.55f) : Rgb(0.35f, 0.35f, 0.35f); },
      [](int, int) { return Rgb(0.0f, 0.0f, 0.0f); },
      [](int x, int y) {
        const float dune = 0.08f * std::sin(float(x) * 0.15f + 0.5f * std::sin(float(y) * 0.1f));
        return Rgb(0.85f + dune, 0.72f + dune, 0.45f + dune - float(y) / 1024.0f);
      },
      [](int x, int y) {
        const float stripe = ((x + y / 3) % 8 < 4) ? 0.06f : -0.06f;
        return Rgb(0.2f, 0.55f + stripe, 0.15f);
      },
      [](int x, int y) { return (x % 8 == 0 || y % 8 == 0) ? Rgb(0.2f, 0.3f, 0.9f) : Rgb(1.0f, 1.0f, 1.0f); },
  };
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Scripts";
  std::filesystem::create_directories(folder);
  bool ok = true;
  for (int i = 0; i < 5; ++i) {
    const std::vector<uint8_t> bytes = platform::d3d::WriteDds(MakeImage(grounds[i]));
    const std::filesystem::path path = folder / ("F" + std::to_string(i + 1) + ".dds");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ok = ok && bool(out);
    std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
  }
  return ok ? 0 : 1;
}
