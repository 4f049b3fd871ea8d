// Sprite drawing and unpacking costs:
//   - QueueAndFlush10k: 10,000 one-quad sprites from 4 surfaces queued and drawn, per frame, on a render
//     system that does nothing (the processor's share: lookups, records, sort, transform, index writing);
//     Flush5000 times the flush alone of 5,000 queued sprites.
//   - DeviceQueueAndFlush10k: the same on the OpenGL device offscreen (SDL_VIDEODRIVER=offscreen), when
//     the device starts.
//   - FLZ decoding beside LZO1X's bounds-testing decoder on the same 1 MB of sprite-like data, and one
//     128 KB page.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchSprites.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3drender.h"
#include "math/Vector3D.h"
#include "support/NullRenderSystem.h"
#include "sprites/SpritePackageWriter.h"
#include "world/FlzDecoder.h"
#include "world/SpriteManager.h"
#include "world/SpriteSurfaces.h"

namespace {

std::string g_Dir;

// Four frames, each one 256 x 256 quad filling a surface of its own.
int FourSurfacePackage(SpriteManager* m) {
  if (g_Dir.empty()) {
    g_Dir =
        (std::filesystem::temp_directory_path() / ("sprite_bench_" + std::to_string(std::random_device()()))).string();
    std::filesystem::create_directories(g_Dir);
  }
  QuadPackageSpec spec;
  spec.framesPerSegment = 1;
  for (uint16_t c : {0xFF00, 0xF0F0, 0xF00F, 0xFFF0}) {
    QuadFrameSpec f;
    f.quads.push_back(SolidQuad(8, 0, 0, c));
    spec.frames.push_back(f);
  }
  const std::string path = g_Dir + "/four.g16";
  WriteFileBytes(path, WriteQuadPackage(spec));
  int pkg = m->GetPackageID("bench_four");
  m->SetGPPath(pkg, path.c_str());
  for (int f = 0; f < 4; ++f) m->GetFrameInstance(pkg, f, 0, 0);
  return pkg;
}

// Each sprite is a whole-surface quad shown 16 x 16 pixels large (the device's fill cost stays small).
void QueueTenThousand(SpriteManager* m, int pkg) {
  for (int i = 0; i < 10000; ++i) {
    const Matrix4D place(1.0f / 16, 0, 0, 0, 0, 1.0f / 16, 0, 0, 0, 0, 1, 0, float(i % 97), float(i % 89), 0, 1);
    m->DrawFrame(pkg, i & 3, &place, 0);
  }
}

void QueueAndFlush10k(benchmark::State& state) {
  BenchRenderSystem rs;
  SpriteManager* m = NullSetup(rs);
  const int pkg = FourSurfacePackage(m);
  for (auto _ : state) {
    QueueTenThousand(m, pkg);
    m->Flush(true);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
  m->ResetForTests();
  IRS = nullptr;
}
BENCHMARK(QueueAndFlush10k)->Unit(benchmark::kMillisecond);

void Flush5000(benchmark::State& state) {
  BenchRenderSystem rs;
  SpriteManager* m = NullSetup(rs);
  const int pkg = FourSurfacePackage(m);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 5000; ++i) {
      Vector3D at(float(i % 97), float(i % 89), 0);
      m->DrawFrameAt(pkg, i & 3, &at, false, 0);
    }
    state.ResumeTiming();
    m->Flush(true);
  }
  m->ResetForTests();
  IRS = nullptr;
}
BENCHMARK(Flush5000)->Unit(benchmark::kMillisecond);

void DeviceQueueAndFlush10k(benchmark::State& state) {
  if (!StartOffscreenDevice("sprite_bench_data_", 256, 256)) {
    state.SkipWithError("no OpenGL device (run with SDL_VIDEODRIVER=offscreen)");
    return;
  }
  SpriteManager* m = GetSpriteManagerObject();
  m->InitDevice();
  const int pkg = FourSurfacePackage(m);
  // One frame first: shaders compile and the surfaces fill on first use.
  if (IRS->BeginFrame()) {
    QueueTenThousand(m, pkg);
    m->Flush(true);
    IRS->EndFrame();
  }
  for (auto _ : state) {
    if (!IRS->BeginFrame()) continue;
    QueueTenThousand(m, pkg);
    m->Flush(true);
    IRS->EndFrame();
  }
}
BENCHMARK(DeviceQueueAndFlush10k)->Unit(benchmark::kMillisecond);

// Sprite-like bytes: runs of transparent texels, repeated rows and some noise.
const Bytes& Megabyte() {
  static const Bytes data = [] {
    std::mt19937 rng(11);
    Bytes b;
    while (b.size() < (1u << 20)) {
      const int kind = int(rng() % 4);
      if (kind == 0) b.insert(b.end(), size_t(rng() % 200), 0);
      else if (kind == 1 && b.size() > 512) {
        const size_t from = b.size() - 512;
        for (size_t i = 0; i < 256; ++i) b.push_back(b[from + i]);
      } else {
        for (int i = 0; i < 64; ++i) b.push_back(uint8_t(rng() % 16 * 17));
      }
    }
    b.resize(1u << 20);
    return b;
  }();
  return data;
}

void FlzDecode1MB(benchmark::State& state) {
  const Bytes& in = Megabyte();
  const Bytes packed = FlzEncode(in.data(), in.size());
  Bytes out(in.size() + 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(FlzDecode(packed.data(), out.data(), uint32_t(packed.size()), uint32_t(in.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(FlzDecode1MB)->Unit(benchmark::kMillisecond);

void Lzo1xSafe1MB(benchmark::State& state) {
  const Bytes& in = Megabyte();
  const Bytes block = LzoBlock(in.data(), in.size(), 2);
  Bytes out(in.size() + 3);
  for (auto _ : state) {
    lzo_uint len = in.size();
    benchmark::DoNotOptimize(lzo1x_decompress_safe(block.data() + 9, block.size() - 9, out.data(), &len, nullptr));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(Lzo1xSafe1MB)->Unit(benchmark::kMillisecond);

void FlzDecodePage128K(benchmark::State& state) {
  const Bytes& in = Megabyte();
  const Bytes packed = FlzEncode(in.data(), 131072);
  Bytes out(131072 + 3);
  for (auto _ : state) benchmark::DoNotOptimize(FlzDecode(packed.data(), out.data(), uint32_t(packed.size()), 131072));
  state.SetBytesProcessed(int64_t(state.iterations()) * 131072);
}
BENCHMARK(FlzDecodePage128K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
