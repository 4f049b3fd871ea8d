// The editors' costs:
//   - SpritePaletteFrame2048: one frame of a 1024 x 768 sprite palette showing a package of 2048 frames
//     (8 x 8 quads), on a render system that does nothing: the palette's layout, 2048 thumbnails queued
//     and the sprite flush (goal: at most 1 ms per frame). DeviceSpritePaletteFrame2048: the same palette
//     as whole frames on the OpenGL device (SDL_VIDEODRIVER=offscreen), present included.
//   - ArrangeTextures/1000/100 and /10000/1000: arranging 1,000 textures named by 100 node files, and ten
//     times both (goal: at most twelve times the time, so the matching stays linear). Each iteration
//     writes the folders afresh outside the timing. ArrangeTexturesMatchOnly declines the question: the
//     scans, the node files read and the matching without the moves. Run with TMPDIR on a memory file
//     system to leave the disk's flushes out of the figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "BenchDevice.h"
#include "BenchSprites.h"
#include "editors/SpritePalette.h"
#include "editors/Utilities.h"
#include "scene/BasicNodes.h"
#include "engine_base/kStream.h"
#include "particles/PRenderer.h"
#include "particles/ParticleLibrary.h"
#include "platform/win/MessageBox.h"
#include "engine_root/SceneLibrary.h"
#include "scene/Texture.h"
#include "sprites/SpritePackageWriter.h"

namespace fs = std::filesystem;

namespace {

fs::path ScratchFolder(const char* prefix) {
  const fs::path dir = fs::temp_directory_path() / (std::string(prefix) + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  return dir;
}

// A package of 2048 one-quad frames, "bench_palette", written in `dir`, and a 1024 x 768 palette showing
// it with four cells selected.
void SetUpPalette(SpriteManager* m, const fs::path& dir, SpritePalette* palette) {
  QuadPackageSpec spec;
  for (int i = 0; i < 2048; ++i) {
    QuadFrameSpec f;
    f.quads.push_back(SolidQuad(3, 0, 0, uint16_t(0xF000 | (i & 0xFFF))));
    spec.frames.push_back(f);
  }
  const std::string path = (dir / "palette.g16").string();
  WriteFileBytes(path, WriteQuadPackage(spec));
  m->SetGPPath(m->GetPackageID("bench_palette"), path.c_str());
  palette->SpritePackage = "bench_palette";
  palette->SetExt(0, 0, 1024, 768);
  palette->Selection = {1, 5, 700, 2047};
}

void SpritePaletteFrame2048(benchmark::State& state) {
  BenchRenderSystem rs;
  SpriteManager* m = NullSetup(rs);
  const fs::path dir = ScratchFolder("editor_bench_sprites_");
  SpritePalette palette;
  SetUpPalette(m, dir, &palette);
  palette.Render();  // the package is read and the frames built once
  for (auto _ : state) palette.Render();
  state.counters["cell"] = palette.CellSize;
  m->ResetForTests();
  IRS = nullptr;
  fs::remove_all(dir);
}
BENCHMARK(SpritePaletteFrame2048)->Unit(benchmark::kMicrosecond);

// The same palette drawn on the OpenGL device, a whole frame each: begin, the palette, end and present.
void DeviceSpritePaletteFrame2048(benchmark::State& state) {
  if (!StartOffscreenDevice("editor_bench_data_", 1024, 768)) {
    state.SkipWithError("no OpenGL device (run with SDL_VIDEODRIVER=offscreen)");
    return;
  }
  SpriteManager* m = GetSpriteManagerObject();
  m->ResetForTests();
  m->InitDevice();
  const fs::path dir = ScratchFolder("editor_bench_sprites_");
  SpritePalette palette;
  SetUpPalette(m, dir, &palette);
  // One frame first: the package is read, the shaders compile and the surfaces fill.
  if (IRS->BeginFrame()) {
    palette.Render();
    IRS->EndFrame();
  }
  // The device's own cost of a frame, without the palette, beside the figure.
  constexpr int kEmptyFrames = 20;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kEmptyFrames; ++i)
    if (IRS->BeginFrame()) IRS->EndFrame();
  state.counters["empty_frame_us"] =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kEmptyFrames;
  for (auto _ : state) {
    if (!IRS->BeginFrame()) continue;
    palette.Render();
    IRS->EndFrame();
  }
  state.counters["cell"] = palette.CellSize;
  fs::remove_all(dir);
}
BENCHMARK(DeviceSpritePaletteFrame2048)->Unit(benchmark::kMicrosecond);

void WriteNodeFile(SNode* root, const fs::path& file) {
  FOutStream out(file.c_str());
  root->WriteNodeStream(out);
  out.CloseFile();
}

// Textures t<i>.tga in 10 folders; model j names ten of them by texture nodes (every tenth a particle
// renderer's texture instead), so about a third of the textures are named by nothing.
void WriteDataRoot(const fs::path& root, int textures, int models) {
  fs::remove_all(root);
  for (int f = 0; f < 10; ++f) fs::create_directories(root / "Textures" / ("set" + std::to_string(f)));
  fs::create_directories(root / "Models");
  for (int i = 0; i < textures; ++i) {
    const fs::path file = root / "Textures" / ("set" + std::to_string(i % 10)) / ("t" + std::to_string(i) + ".tga");
    FOutStream(file.c_str()).Write("texel", 5);
  }
  for (int j = 0; j < models; ++j) {
    Group group;
    for (int k = 0; k < 10; ++k) {
      const std::string name = "Textures\\t" + std::to_string((j * 7 + k * 13) % textures) + ".tga";
      if (k == 9) {
        auto* r = new PRenderer;
        r->Texture = name;
        group.LinkChild(r);
      } else {
        auto* t = new Texture;
        t->SetName(name.c_str());
        group.LinkChild(t);
      }
    }
    WriteNodeFile(&group, root / "Models" / ("m" + std::to_string(j) + ".c2m"));
  }
}

// With `move`, the whole command; without, the user declines the question: the scans, the reading of the
// node files and the matching alone.
void Arrange(benchmark::State& state, bool move) {
  static const bool registered = [] {
    RegisterSceneClasses();
    RegisterParticleClasses();
    return true;
  }();
  (void)registered;
  const int textures = int(state.range(0)), models = int(state.range(1));
  const fs::path root = ScratchFolder("editor_bench_arrange_");
  int moved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteDataRoot(root, textures, models);
    platform::QueueMessageBoxAnswer(move ? IDYES : IDNO);
    if (move) platform::QueueMessageBoxAnswer(IDOK);
    state.ResumeTiming();
    moved = ArrangeTexturesIn(root.string()).moved;
  }
  state.counters["moved"] = moved;
  fs::remove_all(root);
}
void ArrangeTextures(benchmark::State& state) { Arrange(state, true); }
void ArrangeTexturesMatchOnly(benchmark::State& state) { Arrange(state, false); }
BENCHMARK(ArrangeTextures)->Args({1000, 100})->Args({10000, 1000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ArrangeTexturesMatchOnly)
    ->Args({1000, 100})
    ->Args({10000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
