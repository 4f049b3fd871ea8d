// The fill on a one-colour model whose faces hold 2048 x 2048 samples in all (64 x 64 faces of 32 x 32,
// linked across their sides as a plane), single thread, the long-fill question answered Yes. Region growing
// and painting (the click fill's pass over the region with the pen, once without a distortion and once
// through the fill modulator with a fractal distortion) are timed apart and printed with their rates
// (samples per second) beside the bound measured in the same run: one plain pass over the region that reads
// every sample and writes every texel once. The target is a time of at most 5 x the bound for each. No
// device is needed.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/MessageBox.h"
#include "tool_framework/PenState.h"
#include "tools/fill/FillDistortions.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillRegion.h"
#include "tools/fill/FillSettings.h"
#include "tools/fill/FillTool.h"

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

}  // namespace

int main() {
  using Clock = std::chrono::steady_clock;
  PolyMesh m;
  BuildPlane(m);
  const double samples = double(kFacesPerSide * kSide) * double(kFacesPerSide * kSide);
  FillWithFreeze = false;
  ColorDiffLimit = 32.0f;
  double grow = 1e30, bound = 1e30;
  int32_t region = 0;
  uint32_t check = 0;
  for (int run = 0; run < 3; ++run) {
    platform::ClearMessageBoxAnswers();
    platform::QueueMessageBoxAnswer(IDYES);
    ExpandSurface walk;
    auto t0 = Clock::now();
    const bool done = walk.Expand(m, (kFacesPerSide / 2) * kFacesPerSide + kFacesPerSide / 2, 5, 7);
    grow = std::min(grow, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    region = FillRegion.GetAmount();
    if (!done) std::printf("the walk was declined\n");
    t0 = Clock::now();
    check += PlainPass(m);
    bound = std::min(bound, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  platform::TakeShownMessageBoxes();

  // Painting: the pen's colour, depth and specular at full strength, front and back faces alike.
  ProgressSuppressed = true;
  PenChannels[0] = PenChannels[1] = PenChannels[3] = true;
  SkipBackfaces = false;
  StrokeColor = Vector4D(0.2f, 0.6f, 0.4f, 1.0f);
  double paint = 1e30, paintDistorted = 1e30;
  FractalNoise noise;
  for (int run = 0; run < 3; ++run) {
    ActiveGlobalModificator = nullptr;
    auto t0 = Clock::now();
    PaintFillRegion(m, false, true, false);
    paint = std::min(paint, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    DistortionType = 10;
    SetUpFillSpace(false, false);
    TheFillModificator.Prepare();
    TheFillModificator.Bind(&noise);
    ActiveGlobalModificator = &TheFillModificator;
    t0 = Clock::now();
    PaintFillRegion(m, false, true, false);
    paintDistorted = std::min(paintDistorted, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    ActiveGlobalModificator = nullptr;
    TheFillModificator.Bind(nullptr);
  }

  std::printf("model: %.0f samples; region: %d samples%s\n", samples, region,
              double(region) == samples ? " (all)" : " (NOT all: the plane's links are broken)");
  std::printf("region growing: %8.2f ms, %7.2f M samples/s\n", grow, region / grow / 1e3);
  std::printf("bound (read every sample, write every texel once): %8.2f ms, %7.2f M samples/s\n", bound,
              region / bound / 1e3);
  std::printf("growing / bound: %.2f (target <= 5)   [check %u]\n", grow / bound, check);
  std::printf("painting, no distortion: %8.2f ms, %7.2f M samples/s; painting / bound: %.2f (target <= 5)\n", paint,
              region / paint / 1e3, paint / bound);
  std::printf("painting, fractal noise: %8.2f ms, %7.2f M samples/s; painting / bound: %.2f (target <= 5)\n",
              paintDistorted, region / paintDistorted / 1e3, paintDistorted / bound);
  return 0;
}
