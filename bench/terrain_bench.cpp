// CPU cost of the terrain's frame pass (ITerrain::Render) on a 4097 x 4097 in-memory height field (a bowl
// with a ridge), TilesPerSide 512 and OneTileSide 128 (65536 units across), the camera 300 units above the
// ground looking ahead and down:
//   - SteadyView: the same view every frame (nothing to build or upload); target <= 1 ms per pass.
//   - FlightTilePerFrame: the camera moves one finest tile (128 units) per frame along x; target <= 4 ms on
//     average. Reports the worst frame, the quads drawn and the builds per frame.
// Both with a render system that answers buffers and draw calls without drawing. DeviceSteadyView is the
// steady view on the OpenGL device offscreen (SDL_VIDEODRIVER=offscreen), when there is one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine_root/Camera.h"
#include "engine_base/kResourceManager.h"
#include "math/DrawCall.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "support/NullRenderSystem.h"
#include "world/HeightFieldCore.h"
#include "world/TerrainRenderer.h"

namespace {

constexpr int kSide = 4097;
constexpr int kTiles = 512;
constexpr float kTile = 128.0f;

// Buffers with a ring that never wraps during a run, and one reused draw-call record.
class BenchRS : public NullRenderSystem {
 public:
  int frame = 1;
  std::vector<uint8_t> scratch = std::vector<uint8_t>(0x1000000);
  DrawCall call;
  int GetFrameCount() override { return frame; }
  int RegisterVertexFormat(const VertexDeclaration&) override { return 2; }
  int CreateIB(const char*, int, int, bool) override { return 0; }
  int CreateVB(const char*, int, int, bool) override { return 1; }
  void* AppendIB(int, int, int* first, int* stamp) override {
    *first = 0;
    *stamp = 1;
    return scratch.data();
  }
  void* AppendVB(int, int, int* first, int* stamp) override {
    *first = 0;
    *stamp = 1;
    return scratch.data();
  }
  bool IsIBStampValid(int, int stamp) override { return stamp == 1; }
  bool IsVBStampValid(int, int stamp) override { return stamp == 1; }
  DrawCall* AllocDrawCall() override {
    call.Init();
    return &call;
  }
};

HeightFieldCore& Field() {
  static HeightFieldCore* core = [] {
    auto* c = new HeightFieldCore;
    const float a = float(kTiles) * kTile;
    const Rct rect(-a / 2, -a / 2, a, a);
    std::vector<float> h(size_t(kSide) * size_t(kSide));
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const float x = rect.x + rect.w * float(i) / float(kSide - 1);
        const float y = rect.y + rect.h * float(j) / float(kSide - 1);
        h[size_t(j) * size_t(kSide) + size_t(i)] = (x * x + y * y) / 2e6f + 200.0f - std::fabs(y) * 0.01f;
      }
    c->SetField(rect, kSide, std::move(h));
    return c;
  }();
  return *core;
}

TerrainRenderer& Terrain() {
  static TerrainRenderer* t = [] {
    auto* r = new TerrainRenderer;
    r->SetCore(&Field());
    r->SetTilesPerSide(kTiles);
    r->OneTileSide = kTile;
    const float a = float(kTiles) * kTile;
    r->Build(Rct(-a / 2, -a / 2, a, a));
    return r;
  }();
  return *t;
}

// The camera 300 units above the ground at (x, y), looking along +x and down.
void Place(PerspCamera& camera, float x, float y) {
  const float z = Field().GetHeight(x, y) + 300.0f;
  camera.SetPerspective(3.14159265f / 2.0f, 1.0f, 20000.0f, 4.0f / 3.0f);
  camera.SetViewport(Rct(0, 0, 1024, 768));
  camera.SetPos(Vector3D(x, y, z));
  Vector3D dir(1.0f, 0.0f, -0.35f);
  dir.normalize();
  Vector3D right, up;
  right.cross(dir, Vector3D(0, 0, 1));
  right.normalize();
  up.cross(right, dir);
  camera.SetAxes(right, up, dir);
  SetCurrentCamera(&camera);
}

void SteadyView(benchmark::State& state) {
  BenchRS rs;
  IRS = &rs;
  TerrainRenderer& t = Terrain();
  t.ForgetRenderSystem();
  t.Reset();
  PerspCamera camera;
  Place(camera, 0.0f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    t.Render();
    ++rs.frame;
  }
  for (auto _ : state) {
    t.Render();
    ++rs.frame;
  }
  state.counters["QuadsDrawn"] = t.QuadsDrawn();
  state.counters["builds"] = t.GeomCreated;
  SetCurrentCamera(nullptr);
  IRS = nullptr;
}
BENCHMARK(SteadyView)->Unit(benchmark::kMillisecond);

void FlightTilePerFrame(benchmark::State& state) {
  BenchRS rs;
  IRS = &rs;
  TerrainRenderer& t = Terrain();
  t.ForgetRenderSystem();
  t.Reset();
  PerspCamera camera;
  float x = -20000.0f;
  Place(camera, x, 0.0f);
  t.Render();
  ++rs.frame;
  double worst = 0.0, builds = 0.0, quads = 0.0;
  int64_t frames = 0;
  for (auto _ : state) {
    x += kTile;
    if (x > 20000.0f) x = -20000.0f;
    Place(camera, x, 0.0f);
    const auto t0 = std::chrono::steady_clock::now();
    t.Render();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, ms);
    builds += t.GeomCreated;
    quads += t.QuadsDrawn();
    ++frames;
    ++rs.frame;
  }
  state.counters["worst_ms"] = worst;
  state.counters["builds_per_frame"] = frames ? builds / double(frames) : 0.0;
  state.counters["QuadsDrawn"] = frames ? quads / double(frames) : 0.0;
  SetCurrentCamera(nullptr);
  IRS = nullptr;
}
BENCHMARK(FlightTilePerFrame)->Unit(benchmark::kMillisecond);

void DeviceSteadyView(benchmark::State& state) {
  static bool started = false;
  if (!started) {
    const std::string dataDir =
        (std::filesystem::temp_directory_path() / ("terrain_bench_data_" + std::to_string(std::random_device()())))
            .string();
    std::filesystem::create_directories(dataDir + "/Shaders");
    std::filesystem::create_directories(dataDir + "/Textures");
    for (const char* folder : {"Shaders", "Textures"})
      for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(MORVANE_SOURCE_DIR) / "data" / folder))
        if (e.is_regular_file() && (std::string(folder) == "Shaders" || e.path().filename() == "defground.bmp"))
          std::filesystem::copy_file(e.path(), dataDir + "/" + folder + "/" + e.path().filename().string(),
                                     std::filesystem::copy_options::overwrite_existing);
    std::ofstream(dataDir + "/config.txt") << "morvane\n";
    std::filesystem::current_path(dataDir);
    static ResourceManager resources;
    IRM = &resources;
    std::ofstream(dataDir + "/window.txt") << "0 0 1024 768\n";
    IRS = RenderSystemDX9::Get();
    IRS->Init(nullptr, nullptr);
    started = true;
  }
  if (!GetD3DDevice()) {
    state.SkipWithError("no OpenGL device (run with SDL_VIDEODRIVER=offscreen)");
    return;
  }
  IRS = RenderSystemDX9::Get();
  RenderSystemDX9::Get()->active = true;
  TerrainRenderer& t = Terrain();
  t.ForgetRenderSystem();
  t.Reset();
  PerspCamera camera;
  Place(camera, 0.0f, 0.0f);
  for (int i = 0; i < 3; ++i)
    if (IRS->BeginFrame()) {
      camera.Render();
      t.Render();
      IRS->EndFrame();
    }
  for (auto _ : state) {
    if (!IRS->BeginFrame()) continue;
    camera.Render();
    t.Render();
    IRS->EndFrame();
  }
  state.counters["QuadsDrawn"] = t.QuadsDrawn();
  SetCurrentCamera(nullptr);
}
BENCHMARK(DeviceSteadyView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
