// The particle scene of BenchParticleScene.h (100,000 billboards with a force, a drag, a colour ramp and a
// flip-book) as a whole frame on the OpenGL device (offscreen: SDL_VIDEODRIVER=offscreen unless set), in a
// 1024 x 768 window, the camera 500 units in front of the emitters: per frame the update, then the device
// frame (clear, both drawing passes, the draw-call flush and the present). Prints the milliseconds per frame
// of each part, in wall-clock time and in the processor time of the calling thread (the software
// rasteriser's own threads are left out of the latter). PARTICLE_DEVICE_FRAMES=n runs n frames (60).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "BenchParticleScene.h"
#include "engine_root/Camera.h"
#include "BenchDevice.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "platform/win/Path.h"
#include "platform/win/LargeMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  namespace fs = std::filesystem;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const char* framesText = std::getenv("PARTICLE_DEVICE_FRAMES");
  const int frames = framesText && std::atoi(framesText) > 0 ? std::atoi(framesText) : 60;

  const fs::path work = EnterBenchDataFolder("particle_device_bench");
  const fs::path data = fs::path(MORVANE_SOURCE_DIR) / "data";
  fs::create_directories(work / "Textures");
  fs::copy_file(data / "Textures" / "particle.tga", work / "Textures" / "particle.tga",
                fs::copy_options::overwrite_existing);
  fs::copy_file(data / "Textures" / "grey2x2.dds", work / "Textures" / "grey2x2.dds",
                fs::copy_options::overwrite_existing);
  std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 1024 768\n";
  if (IRS) IRS->Init(nullptr, nullptr);
  if (!IRS || !GetD3DDevice()) {
    std::printf("no device: nothing measured\n");
    return 1;
  }
  RenderSystemDX9::Get()->active = true;

  PerspCamera camera;
  const Rct view(0, 0, 1024, 768);
  camera.SetPerspective(3.14159265f / 2.0f, 10.0f, 10000.0f, 1024.0f / 768.0f);
  camera.SetViewport(view);
  camera.SetPos(Vector3D(0, -500, 0));
  SetCurrentCamera(&camera);
  bench_support::ParticleScene scene(true);

  double updateWall = 0, updateCpu = 0, drawWall = 0, drawCpu = 0;
  for (int f = -5; f < frames; ++f) {  // five frames to warm the device up
    const Clock::time_point t0 = Clock::now();
    const double c0 = ThreadMs();
    scene.Touch();
    scene.Step();
    const Clock::time_point t1 = Clock::now();
    const double c1 = ThreadMs();
    if (!IRS->BeginFrame()) break;
    IRS->SetViewport(&view, 0.0f, 1.0f, false);
    IRS->ClearDevice(0xFF000000, true, true, false);
    camera.Render();
    scene.Draw();
    IRS->EndFrame();
    const Clock::time_point t2 = Clock::now();
    const double c2 = ThreadMs();
    if (f < 0) continue;
    updateWall += Ms(t0, t1);
    updateCpu += c1 - c0;
    drawWall += Ms(t1, t2);
    drawCpu += c2 - c1;
  }
  const double n = double(frames);
  std::printf("particles %d, %d frames on the device\n", scene.Live(), frames);
  std::printf("update         %8.2f ms wall  %8.2f ms thread CPU\n", updateWall / n, updateCpu / n);
  std::printf("device frame   %8.2f ms wall  %8.2f ms thread CPU\n", drawWall / n, drawCpu / n);
  std::printf("whole frame    %8.2f ms wall  %8.2f ms thread CPU\n", (updateWall + drawWall) / n,
              (updateCpu + drawCpu) / n);
  SetCurrentCamera(nullptr);
  return 0;
}
