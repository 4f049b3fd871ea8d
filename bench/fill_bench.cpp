// The fill on a one-colour model whose faces hold 2048 x 2048 samples in all (64 x 64 faces of 32 x 32,
// linked across their sides as a plane), the long-fill question answered Yes. Region growing (one thread)
// and painting (the click fill's pass over the region with the pen, once without a distortion and once
// through the fill modulator with a fractal distortion; spread over the processors the process may use)
// are timed apart and printed with their rates (samples per second) beside the bound measured in the same
// run: one plain pass over the region on one thread that reads every sample and writes every texel once.
// The goal is a wall time of at most 5 x the bound for each. Each figure is the best of three runs, wall
// time beside the processor time of the whole process (all threads) over the same run; the load average
// is printed with them, since on a loaded machine the wall times of the spread pass say little. No device
// is needed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Thread.h"
#include "tool_framework/PenState.h"
#include "tools/fill/FillDistortions.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillRegion.h"
#include "tools/fill/FillSettings.h"
#include "tools/fill/FillTool.h"
#include "platform/win/LargeMemory.h"

namespace {

constexpr int32_t kFacesPerSide = 64;
constexpr int32_t kSide = 32;

void BuildPlane(PolyMesh& m) {
  for (int32_t fy = 0; fy < kFacesPerSide; ++fy)
    for (int32_t fx = 0; fx < kFacesPerSide; ++fx) {
      FaceRecord r;
      r.GridW = r.GridH = kSide;
      r.Samples = new SurfaceSample[kSide * kSide];
      for (int32_t i = 0; i < kSide * kSide; ++i) {
        r.Samples[i].Color = 0xFF8090A0;
        r.Samples[i].Pos = Vector3D(float(fx * kSide + i % kSide), float(fy * kSide + i / kSide), 0);
      }
      auto at = [](int32_t x, int32_t y) { return y * kFacesPerSide + x; };
      r.NbrU0 = fx > 0 ? at(fx - 1, fy) : -1;
      r.NbrU1 = fx + 1 < kFacesPerSide ? at(fx + 1, fy) : -1;
      r.NbrV0 = fy > 0 ? at(fx, fy - 1) : -1;
      r.NbrV1 = fy + 1 < kFacesPerSide ? at(fx, fy + 1) : -1;
      m.FaceRecords.Add(r);
    }
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) m.GetFaceLayerData(f, 0, true);
}

// The bound: every sample of the region read and its texel written once, in region order.
uint32_t PlainPass(PolyMesh& m) {
  uint32_t check = 0;
  for (int32_t i = 0; i < FillRegion.GetAmount(); ++i) {
    const FillRegionEntry& e = FillRegion.Values[i];
    FaceRecord& r = m.FaceRecords[e.Face];
    const size_t k = size_t(e.Y) * size_t(r.GridW) + e.X;
    const SurfaceSample& s = r.Samples[k];
    LayerTexel& t = r.Layers[0].Texels[k];
    t.Color = s.Color;
    t.Weight = e.Weight;
    check += t.Color >> 24;
  }
  return check;
}

// Wall and processor milliseconds of the best run (by wall time).
struct Timing {
  double Wall = 1e30, Cpu = 0;
};

template <class Work>
void TimeRun(Timing& best, Work&& work) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  work();
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = 1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC;
  if (wall < best.Wall) best = Timing{wall, cpu};
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "unknown" : one;
}

void PrintRow(const char* name, const Timing& t, const Timing& bound, int32_t region) {
  std::printf("%-26s %8.2f ms wall, %8.2f ms processor, %7.2f M samples/s; / bound: %5.2f (goal <= 5)\n", name,
              t.Wall, t.Cpu, region / t.Wall / 1e3, t.Wall / bound.Wall);
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  PolyMesh m;
  BuildPlane(m);
  const double samples = double(kFacesPerSide * kSide) * double(kFacesPerSide * kSide);
  FillWithFreeze = false;
  ColorDiffLimit = 32.0f;
  Timing grow, bound;
  int32_t region = 0;
  uint32_t check = 0;
  for (int run = 0; run < 3; ++run) {
    platform::ClearMessageBoxAnswers();
    platform::QueueMessageBoxAnswer(IDYES);
    ExpandSurface walk;
    bool done = true;
    TimeRun(grow, [&] { done = walk.Expand(m, (kFacesPerSide / 2) * kFacesPerSide + kFacesPerSide / 2, 5, 7); });
    region = FillRegion.GetAmount();
    if (!done) std::printf("the walk was declined\n");
    TimeRun(bound, [&] { check += PlainPass(m); });
  }
  platform::TakeShownMessageBoxes();

  // Painting: the pen's colour, depth and specular at full strength, front and back faces alike.
  ProgressSuppressed = true;
  PenChannels[0] = PenChannels[1] = PenChannels[3] = true;
  SkipBackfaces = false;
  StrokeColor = Vector4D(0.2f, 0.6f, 0.4f, 1.0f);
  // Each pass also on one thread, for the processor time a pass costs without the spread.
  Timing paint[2], paintDistorted[2];
  FractalNoise noise;
  for (int run = 0; run < 3; ++run)
    for (int one = 0; one < 2; ++one) {
      platform::SetProcessorCountForTests(one);
      ActiveGlobalModificator = nullptr;
      TimeRun(paint[one], [&] { PaintFillRegion(m, false, true, false); });

      DistortionType = 10;
      SetUpFillSpace(false, false);
      TheFillModificator.Prepare();
      TheFillModificator.Bind(&noise);
      ActiveGlobalModificator = &TheFillModificator;
      TimeRun(paintDistorted[one], [&] { PaintFillRegion(m, false, true, false); });
      ActiveGlobalModificator = nullptr;
      TheFillModificator.Bind(nullptr);
    }
  platform::SetProcessorCountForTests(0);

  std::printf("model: %.0f samples; region: %d samples%s\n", samples, region,
              double(region) == samples ? " (all)" : " (NOT all: the plane's links are broken)");
  std::printf("processors: %d, painting threads: %d, load average: %s   [check %u]\n", platform::GetProcessorCount(),
              FillPaintWorkers(region), LoadAverage().c_str(), check);
  std::printf("%-26s %8.2f ms wall, %8.2f ms processor, %7.2f M samples/s\n", "bound (read + write once)",
              bound.Wall, bound.Cpu, region / bound.Wall / 1e3);
  PrintRow("region growing", grow, bound, region);
  PrintRow("painting, no distortion", paint[0], bound, region);
  PrintRow("painting, fractal noise", paintDistorted[0], bound, region);
  PrintRow("  the same on one thread", paint[1], bound, region);
  PrintRow("  the same on one thread", paintDistorted[1], bound, region);
  return 0;
}
