// The painting application's frame on a generated model of about 100,000 triangles (a grid of quads), with
// no tool active and the cursor resting over the model: ms per frame of the whole routine and of the model's
// drawing alone (the texture-space pass, the pending cells and the cells drawn, as the routine does them),
// and their difference, the routine's own work (goal: at most 1 ms). Each in wall-clock time, and in the
// processor time of the calling thread, which leaves out the software rasteriser's worker threads. The render
// system runs on the OpenGL device offscreen (SDL_VIDEODRIVER=offscreen unless set); FRAME_BENCH_GRID=n runs
// on an n x n grid. FRAME_BENCH_IMPORT=1 instead imports a generated sphere of 1,024 faces through the
// import with its default options (the resolution it proposes and the refinement proposed with it;
// FRAME_BENCH_RESOLUTION=r asks for r million samples instead, which refines to the import's full face limit)
// and measures the frame on what the defaults give (goal: at least 15 frames per second). Beside the wall
// figure, the frames per second the calling thread's processor time alone would allow: a loaded machine
// stretches the wall time of the rasteriser's threads and of the calling thread alike.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BenchPaintedModel.h"
#include "engine_base/AppConfig.h"
#include "engine_root/Camera.h"
#include "BenchDevice.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3drender.h"
#include "model/ModelHost.h"
#include "model/ShowProgress.h"
#include "platform/win/Path.h"
#include "simple_widgets/SimpleWidgets.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "main_window/MainWindowServices.h"
#include "main_window/PaintAppFrame.h"
#include "world/FontManager.h"
#include "platform/win/LargeMemory.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGrid = 224;  // 224 x 224 quads: 100,352 triangles
constexpr int kFrames = 200;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

struct Stats {
  std::vector<double> ms;
  void Print(const char* what) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("%-36s mean %7.3f ms  median %7.3f ms  worst %7.3f ms\n", what, sum / double(ms.size()),
                ms[ms.size() / 2], ms.back());
  }
};

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  namespace fs = std::filesystem;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SuppressProgress(true);
  const char* gridText = std::getenv("FRAME_BENCH_GRID");
  const int grid = gridText && std::atoi(gridText) > 0 ? std::atoi(gridText) : kGrid;

  const fs::path work = EnterBenchDataFolder("frame_bench");
  std::ofstream(work / "config.txt") << "morvane\n";
  static FontManager fonts;
  ActiveFontManager = &fonts;
  ResetAppModeForTests();
  std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 1024 768\n";
  if (IRS) IRS->Init(nullptr, nullptr);
  if (!IRS || !GetD3DDevice()) {
    std::printf("no device: nothing measured\n");
    return 1;
  }
  RenderSystemDX9::Get()->active = true;
  InstallPaintingServices();
  InstallMainWindowServices();

  OrthoCamera camera;
  camera.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1));
  const Rct view(0, 0, 1024, 768);
  auto frame = [&](bool routine) {
    if (!IRS->BeginFrame()) return;
    IRS->SetViewport(&view, 0.0f, 1.0f, false);
    IRS->ClearDevice(0xFF000000, true, true, false);
    camera.SetViewport(view);
    camera.Render();
    PolyMesh& m = GetPolyMesh();
    if (routine) {
      PaintAppFrame();
    } else {
      m.Render(false);
      m.UpdatePendingCells();
      GetCurrentTool()->DrawModel();
    }
    IRS->EndFrame();
    WidgetsFrame();
  };
  frame(true);  // the first run builds the application and empties the model

  PolyMesh& m = GetPolyMesh();
  const bool imported = std::getenv("FRAME_BENCH_IMPORT") != nullptr;
  if (imported) {
    // A sphere of 32 x 32 quads (its poles fans of triangles), texture coordinates over the square.
    const fs::path obj = work / "sphere.obj";
    {
      std::ofstream f(obj);
      const int n = 32;
      for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
          const double a = 6.283185307179586 * x / n, b = 3.141592653589793 * y / n;
          f << "v " << std::sin(b) * std::cos(a) << " " << std::cos(b) << " " << std::sin(b) * std::sin(a) << "\n";
          f << "vt " << double(x) / n << " " << double(y) / n << "\n";
        }
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const int a = y * (n + 1) + x + 1;
          f << "f";
          for (int q : {a, a + n + 1, a + n + 2, a + 1}) f << " " << q << "/" << q;
          f << "\n";
        }
    }
    const char* resolution = std::getenv("FRAME_BENCH_RESOLUTION");
    ImportOptionDefaults().MeshResolution = resolution ? float(std::atof(resolution)) : 0.0f;
    m.RenderTexW = m.RenderTexH = 2048;
    m.CreateRenderTargets();
    // The options as the dialog offers them, confirmed at once (no dialog is shown).
    auto* ask = ThePaintingModelHost().AskImportOptions;
    ThePaintingModelHost().AskImportOptions = nullptr;
    const bool read = m.ImportMesh(obj.string().c_str());
    ThePaintingModelHost().AskImportOptions = ask;
    if (!read) {
      std::printf("the sphere was not imported\n");
      return 1;
    }
    std::printf("imported sphere of 1024 faces: %d faces, %d samples (the status line's polygons)\n",
                m.FaceRecords.GetAmount(), m.TotalSamples);
  } else {
    bench_support::ImportBenchMesh(m, bench_support::UnitGridMesh(grid));
    m.CellSize = 0.01f;
    m.ViewScale = 1000.0f;
    m.BuildTexelGrids(1000000, true);
    m.RebuildCells();
    m.RenderTexW = m.RenderTexH = 1024;
    m.CreateRenderTargets();
    m.MarkAllFacesDirty();
    std::printf("grid %d: %d triangles, %d samples\n", grid, 2 * grid * grid, m.TotalSamples);
  }
  // The whole model in view, the cursor over its middle.
  camera.SetProjection(1300.0f, 10.0f, 10000.0f, 1024.0f / 768.0f);
  camera.SetPos(imported ? Vector3D(0, 0, -5000) : Vector3D(500, 500, -5000));
  MouseX = 512;
  MouseY = 384;
  for (int i = 0; i < 10; ++i) frame(true);  // cells built, previews made

  Stats whole, drawing, wholeCpu, drawingCpu;
  for (int i = 0; i < kFrames; ++i) {
    m.MarkFaceDirty(i % m.FaceRecords.GetAmount());  // a little texture-space work, as while painting
    double c = ThreadMs();
    auto a = Clock::now();
    frame(true);
    auto b = Clock::now();
    wholeCpu.ms.push_back(ThreadMs() - c);
    whole.ms.push_back(Ms(a, b));
    m.MarkFaceDirty(i % m.FaceRecords.GetAmount());
    c = ThreadMs();
    a = Clock::now();
    frame(false);
    b = Clock::now();
    drawingCpu.ms.push_back(ThreadMs() - c);
    drawing.ms.push_back(Ms(a, b));
  }
  std::printf("cursor on the model: %s\n", m.CursorHit ? "yes" : "no");
  Stats own, ownCpu;
  for (int i = 0; i < kFrames; ++i) {
    own.ms.push_back(whole.ms[size_t(i)] - drawing.ms[size_t(i)]);
    ownCpu.ms.push_back(wholeCpu.ms[size_t(i)] - drawingCpu.ms[size_t(i)]);
  }
  whole.Print("frame with the routine (wall)");
  {
    double sum = 0;
    for (double v : whole.ms) sum += v;
    double cpu = 0;
    for (double v : wholeCpu.ms) cpu += v;
    const double fps = 1000.0 * double(whole.ms.size()) / sum;
    std::printf("frames per second with the routine: %.1f (goal: at least 15)%s\n", fps, fps >= 15 ? "" : "   !");
    std::printf("frames per second by the calling thread's time: %.1f\n", 1000.0 * double(wholeCpu.ms.size()) / cpu);
  }
  drawing.Print("model's drawing only (wall)");
  own.Print("the routine's own work (wall)");
  wholeCpu.Print("frame with the routine (thread)");
  drawingCpu.Print("model's drawing only (thread)");
  ownCpu.Print("the routine's own work (thread)");
  return 0;
}
