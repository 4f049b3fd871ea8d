// The image-plane import for colour pictures that give render textures of 512, 1024 and 2048 (and 4096 when
// asked: IMAGE_PLANE_BENCH_4096=1, about 2 GB), with a depth picture of the same size: wall time per import,
// the samples written and the time per million samples, and each time's ratio to that of 512. The work grows
// with the samples (16x from 512 to 2048, 64x to 4096). Run with SDL_VIDEODRIVER=offscreen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "model/PolyMesh.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Path.h"
#include "main_window/ImagePlane.h"
#include "platform/win/LargeMemory.h"

namespace {

int MakePicture(const char* name, int side, uint32_t colour) {
  const int id = IRS->CreateTexture(name, side, side, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  if (id == -1) return -1;
  int pitch = 0;
  auto* bits = static_cast<char*>(IRS->LockTexture(id, &pitch, 0));
  if (!bits) return -1;
  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(pitch));
    for (int x = 0; x < side; ++x) row[x] = colour ^ uint32_t((x * 7 + y * 13) & 0xFF);
  }
  IRS->UnlockTexture(id, 0);
  return id;
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 256 256\n";
  if (IRS) IRS->Init(nullptr, nullptr);
  if (!IRS || !GetD3DDevice()) {
    std::printf("no render system: nothing measured\n");
    return 0;
  }
  std::vector<int> sides = {500, 1000, 2000};
  if (const char* big = std::getenv("IMAGE_PLANE_BENCH_4096"); big && std::strcmp(big, "1") == 0) sides.push_back(4000);
  double base = 0;
  for (int side : sides) {
    ImagePlaneParams p;
    p.ColorTexture = MakePicture("bench_colour", side, 0xFF406080u);
    p.DepthTexture = MakePicture("bench_depth", side, 0xFF008000u);
    p.DepthScale = 5.0f;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = BuildImagePlane(p);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PolyMesh& m = GetPolyMesh();
    const double samples = double(m.TotalSamples);
    if (base == 0) base = ms;
    std::printf("T %4d: %s %9.1f ms, %10.0f samples, %6.1f ms per million samples, %5.1f x the time at 512\n",
                m.RenderTexW, ok ? "ok    " : "failed", ms, samples, ms / (samples / 1e6), ms / base);
    m.Clear(true);
    IRS->DeleteTexture(p.ColorTexture);
    IRS->DeleteTexture(p.DepthTexture);
  }
  return 0;
}
