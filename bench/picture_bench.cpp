// The picture laid over the model while a stroke is held: every texel of a 256 x 256 pen footprint is
// projected to picture coordinates (cube mapping, blended near the cube's edges) and the picture sampled
// with the blend of two bilinear samples. Target: 1 ms per footprint, an eighth of an 8-ms stroke frame:
// one point at a time on one thread (processor time), and the whole footprint in one call spread over the
// cores (wall time per call).
// Beside it, the rich-text layout of a 2,000-character hint (colour tags, a link, paragraphs) at the width
// of a hint box, measured without drawing and drawn through a font manager that draws nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <string>

#include "FixedFontManager.h"
#include "app_services/PictureProjection.h"
#include "simple_widgets/RichText.h"
#include "app_services/TexImage.h"
#include "platform/win/Thread.h"

namespace {

constexpr int kSide = 256;

// A 512 x 512 picture turned by 0.3 rad in the cube mapping, and a patch of a sphere: positions and normals
// across an edge of the cube, so about half the texels blend. The picture is 32-bit colour, or 8-bit grey as
// a painting material's depth, opacity and specular images are.
struct Footprint {
  TexImage picture;
  std::vector<Vector3D> points, normals;
  std::vector<Vector4D> samples;

  explicit Footprint(bool grey = false) {
    picture.Width = picture.Height = 512;
    if (grey) {
      picture.Pixels8 = new uint8_t[512 * 512];
      for (int i = 0; i < 512 * 512; ++i) picture.Pixels8[i] = uint8_t(i * 2654435761u >> 24);
    } else {
      picture.Pixels = new uint32_t[512 * 512];
      for (int i = 0; i < 512 * 512; ++i) picture.Pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    }
    ResetPictureMatrix(picture);
    RotatePictureMatrix(100, 100, 0.3f);
    PictureMappingType = 1;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const float a = 0.4f + 0.6f * float(x) / kSide, b = -0.3f + 0.6f * float(y) / kSide;
        const Vector3D n(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
        normals.push_back(n);
        points.push_back(Vector3D(n.x * 300, n.y * 300, n.z * 300));
      }
    samples.resize(points.size());
  }
};

// One point at a time on the calling thread, as a pen's texel function asks (processor time).
void BM_ProjectAndSampleFootprint(benchmark::State& state) {
  Footprint f;
  for (auto _ : state) {
    float sum = 0;
    for (size_t i = 0; i < f.points.size(); ++i) {
      Vector4D p(f.points[i], 1.0f), second(0, 0, 0, 0);
      ProjectToPictureBlended(p, second, f.normals[i]);
      sum += f.picture.SampleBlend(p, second).y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.counters["goal_ms"] = 1.0;
}
BENCHMARK(BM_ProjectAndSampleFootprint)->Unit(benchmark::kMillisecond);

// The whole footprint in one call (wall time per call; "Time" is the figure): on one thread (threads:1) and
// spread over the cores (threads:0, all the processors).
void BM_ProjectAndSampleFootprintSpread(benchmark::State& state) {
  platform::SetProcessorCountForTests(int32_t(state.range(0)));
  Footprint f;
  for (auto _ : state) {
    SamplePictureAtPoints(f.picture, f.points.data(), f.normals.data(), int32_t(f.points.size()), f.samples.data());
    benchmark::DoNotOptimize(f.samples.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.counters["goal_ms"] = 1.0;
  state.counters["processors"] = platform::GetProcessorCount();
  platform::SetProcessorCountForTests(0);
}
BENCHMARK(BM_ProjectAndSampleFootprintSpread)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same call from the 8-bit grey picture, on one thread.
void BM_ProjectAndSampleGreyFootprint(benchmark::State& state) {
  platform::SetProcessorCountForTests(1);
  Footprint f(true);
  for (auto _ : state) {
    SamplePictureAtPoints(f.picture, f.points.data(), f.normals.data(), int32_t(f.points.size()), f.samples.data());
    benchmark::DoNotOptimize(f.samples.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.counters["goal_ms"] = 1.0;
  platform::SetProcessorCountForTests(0);
}
BENCHMARK(BM_ProjectAndSampleGreyFootprint)->Unit(benchmark::kMillisecond)->UseRealTime();

FixedFont g_font;

std::string Hint() {
  const char* const words[] = {"Paint", "with", "the", "{C FF00FF00}left{C}", "button;", "hold", "{CR}Shift{C}",
                               "to", "smooth,", "Ctrl", "to", "erase", "(see", "the", "{R FFFFFF00 pens}pen", "list{C})."};
  std::string text;
  for (int i = 0; text.size() < 2000; ++i) {
    text += words[i % 16];
    text += i % 40 == 39 ? "\n" : " ";
  }
  text.resize(2000);
  return text;
}

void BM_RichTextHint(benchmark::State& state) {
  ActiveFontManager = &g_font;
  const std::string text = Hint();
  const bool draw = state.range(0) != 0;
  int height = 0;
  for (auto _ : state) {
    int width = 300;
    height = DrawRichText(10, 10, text.c_str(), 12, 0xFFFFFFFF, &width, 10000, 0, draw);
    benchmark::DoNotOptimize(height);
  }
  state.counters["height"] = height;
}
BENCHMARK(BM_RichTextHint)->Arg(0)->Arg(1)->ArgName("draw")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
