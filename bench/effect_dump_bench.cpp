// The effect editor's frame dump: 100 frames of a 4-second effect at 25 frames per second into 512 x 512
// TGA files on the real device (offscreen works: SDL_VIDEODRIVER=offscreen), with an effect manager that
// draws nothing, so the time is the dump's own: its render target, clears, manager calls and file saves.
// Against it, 100 bare SaveTexture calls of a render target of the same size. Prints the milliseconds per
// frame of both and their ratio (target: at most 1.5).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "editors/EffectEditor.h"
#include "engine/IEffectManager.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3drender.h"
#include "particles/PEmitter.h"
#include "particles/ParticleLibrary.h"
#include "platform/win/Path.h"
#include "engine_root/SceneLibrary.h"
#include "platform/win/LargeMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Instances by call, a fixed total time, nothing drawn.
class QuietManager : public IEffectManager {
 public:
  void Tick() override {}
  void RenderNullLayer() override {}
  void Update(float) override {}
  void EndFrame() override {}
  void Render() override {}
  void SetPaused(bool) override {}
  int32_t SpawnNodeAt(int32_t, const Matrix4D*) override { return 0x10000; }
  int32_t SpawnNode(int32_t) override { return 0x10000; }
  void WarmUp(int32_t, float, float, bool) override {}
  bool RenderTableEffect(int32_t, int32_t, const Matrix4D*) override { return false; }
  void SetTransformByPath(const Matrix4D*) override {}
  void SetTransform(int32_t, const Matrix4D*) override {}
  bool IsValid(int32_t) override { return true; }
  void KillByPath() override {}
  void Kill(int32_t) override {}
  float GetAgeByPath() override { return 0; }
  float GetAge(int32_t) override { return 0; }
  void SetTableEffectAlpha(int32_t, int32_t, float) override {}
  void SetAlphaByPath(float) override {}
  void SetAlpha(int32_t, float) override {}
  void SetTableEffectEmission(int32_t, int32_t, float) override {}
  void SetEmissionScaleByPath(float) override {}
  void SetEmissionScale(int32_t, float) override {}
  void SetColor(uint32_t) override {}
  uint32_t GetColor() override { return 0; }
  void SetTargetPointByPath(const Vector3D*) override {}
  void SetAutoUpdate(bool, float, float) override {}
  void SetHighlightSelected(bool) override {}
  bool GetHighlightSelected() override { return false; }
  void Clear() override {}
  int32_t GetNumParticles() override { return 0; }
  int32_t GetNumEmitterInstances() override { return 1; }
  float GetScreenCoverage() override { return 0; }
  float GetTimeScale() override { return 1; }
  void SetTimeScale(float) override {}
  bool IsPaused() override { return false; }
  int32_t LoadEffectTable(const char*) override { return -1; }
  int32_t GetTableRowSize(int32_t) override { return 0; }
  bool AttachTableRow(int32_t, int32_t) override { return false; }
  int32_t FindInTableRow(int32_t, const char*) override { return -1; }
  // 99 steps of 1/25 s after the first frame: 100 frames.
  float GetEmitterTotalTime(int32_t) override { return 3.96f; }
  void SetContext(int32_t) override {}
  int32_t GetContext() override { return 0; }
};

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  namespace fs = std::filesystem;
  const fs::path work = fs::temp_directory_path() / "effect_dump_bench";
  fs::remove_all(work);
  fs::create_directories(work / "out");
  fs::copy(fs::path(MORVANE_SOURCE_DIR) / "data" / "Shaders", work / "Shaders", fs::copy_options::recursive);
  fs::current_path(work);
  static ResourceManager resources;
  IRM = &resources;
  std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 640 480\n";
  IRS->Init(nullptr, nullptr);
  if (!GetD3DDevice()) {
    std::printf("no device\n");
    return 1;
  }
  InstallSceneLibrary();
  RegisterSceneClasses();
  RegisterParticleClasses();
  static QuietManager manager;
  IEM = &manager;

  static EffectEditor editor;
  editor.LockFPS = false;
  editor.ShowBackdrop = false;
  editor.TreeRoot.LinkChild(new PBurstEmitter);
  editor.DumpSide = 512;
  editor.DumpFPS = 25.0f;
  IRS->BeginFrame();
  editor.Render();
  const auto start = Clock::now();
  const int32_t frames = editor.DumpFrames((work / "out" / "frame").string());
  const double dumpMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  IRS->EndFrame();

  const int target = IRS->CreateTexture("BareTarget", 512, 512, 3, 1, 2, true, 0, false);
  const auto bareStart = Clock::now();
  for (int i = 0; i < 100; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "out/bare%03d.tga", i);
    IRS->SaveTexture(target, (work / name).string().c_str());
  }
  const double bareMs = std::chrono::duration<double, std::milli>(Clock::now() - bareStart).count();
  const double perFrame = dumpMs / (frames > 0 ? frames : 1), perSave = bareMs / 100.0;
  std::printf("frames %d; dump %.2f ms per frame; bare SaveTexture %.2f ms; ratio %.2f (target 1.5)\n", frames,
              perFrame, perSave, perFrame / perSave);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
