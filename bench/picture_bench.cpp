// The picture laid over the model while a stroke is held: every texel of a 256 x 256 pen footprint is
// projected to picture coordinates (cube mapping, blended near the cube's edges) and the picture sampled
// with the blend of two bilinear samples. Target: 1 ms per footprint, an eighth of an 8-ms stroke frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/PictureProjection.h"
#include "app/TexImage.h"

namespace {

constexpr int kSide = 256;

void BM_ProjectAndSampleFootprint(benchmark::State& state) {
  TexImage picture;
  picture.Width = picture.Height = 512;
  picture.Pixels = new uint32_t[512 * 512];
  for (int i = 0; i < 512 * 512; ++i) picture.Pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  ResetPictureMatrix(picture);
  RotatePictureMatrix(100, 100, 0.3f);
  PictureMappingType = 1;
  // A patch of a sphere: positions and normals across an edge of the cube, so about half the texels blend.
  std::vector<Vector3D> points, normals;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float a = 0.4f + 0.6f * float(x) / kSide, b = -0.3f + 0.6f * float(y) / kSide;
      const Vector3D n(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
      normals.push_back(n);
      points.push_back(Vector3D(n.x * 300, n.y * 300, n.z * 300));
    }
  for (auto _ : state) {
    float sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      Vector4D p(points[i], 1.0f), second(0, 0, 0, 0);
      ProjectToPictureBlended(p, second, normals[i]);
      sum += picture.SampleBlend(p, second).y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ProjectAndSampleFootprint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
