// Frames of the engine widget editors on the CPU: a colour track editor drawing its four component curves of
// 1000 samples each, its key markers and colour strip (the drawing batches are filled and emptied; no device).
#include <benchmark/benchmark.h>

#include "widgets/TrackEdit.h"

namespace {

void BM_ColorTrackEditFrame(benchmark::State& state) {
  ColorCurve curve;
  for (int i = 0; i < 50; ++i) {
    ColorF c;
    c.a = 1.0f;
    c.r = static_cast<float>(i % 5) / 4.0f;
    c.g = static_cast<float>(i % 7) / 6.0f;
    c.b = static_cast<float>(i % 3) / 2.0f;
    curve.AddKey(static_cast<float>(i) * 20.0f, c);
  }
  ColorTrackEdit edit;
  edit.PosX = 10;
  edit.PosY = 10;
  edit.Width = 800;
  edit.Height = 300;
  edit.NumCurveSamples = 1000;
  edit.SetCurve(&curve);
  for (auto _ : state) {
    edit.Render();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ColorTrackEditFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
