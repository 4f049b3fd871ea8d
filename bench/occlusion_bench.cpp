// The occlusion bake per light direction on a rolling height field of quads, 32 x 32 samples a face, at
// about 250k samples (16 x 16 faces) and 1M samples (32 x 32 faces). Each size is baked with 4 and with 12
// directions; the difference over 8 is the time of one direction (the depth image cleared and drawn, every
// sample tested), apart from the once-per-bake work. Prints ms per direction at both sizes and their
// ratio; the target is a ratio of at most 5. Times are the process's CPU time (the bake is single-threaded), so
// other work on the machine does not inflate them. No device is needed.
#include <cmath>
#include <ctime>
#include <cstdio>

#include "math/Random.h"
#include "model/PolyMesh.h"
#include "tools/masks/OcclusionTool.h"
#include "platform/win/LargeMemory.h"

namespace {

constexpr int32_t kSide = 32;

float Height(float x, float y) { return 0.05f * std::sin(x * 9.0f) * std::cos(y * 7.0f); }

Vector3D HeightNormal(float x, float y) {
  const float e = 1e-3f;
  const float dx = (Height(x + e, y) - Height(x - e, y)) / (2 * e);
  const float dy = (Height(x, y + e) - Height(x, y - e)) / (2 * e);
  Vector3D n(-dx, -dy, 1);
  n.normalize();
  return n;
}

// n x n faces over the unit square, linked across their sides, vertices at the face corners.
void BuildField(PolyMesh& m, int32_t n) {
  for (int32_t y = 0; y <= n; ++y)
    for (int32_t x = 0; x <= n; ++x) {
      const float u = float(x) / float(n), v = float(y) / float(n);
      m.AddVertex(Vector3D(u, v, Height(u, v)));
    }
  const float step = 1.0f / float(n * kSide);
  for (int32_t fy = 0; fy < n; ++fy)
    for (int32_t fx = 0; fx < n; ++fx) {
      FaceRecord r;
      r.GridW = r.GridH = kSide;
      r.Samples = new SurfaceSample[kSide * kSide];
      for (int32_t i = 0; i < kSide * kSide; ++i) {
        const float u = (float(fx * kSide + i % kSide) + 0.5f) * step;
        const float v = (float(fy * kSide + i / kSide) + 0.5f) * step;
        r.Samples[i].Pos = Vector3D(u, v, Height(u, v));
        r.Samples[i].Normal = HeightNormal(u, v);  // and so the base normal
      }
      auto at = [n](int32_t x, int32_t y) { return y * n + x; };
      r.NbrU0 = fx > 0 ? at(fx - 1, fy) : -1;
      r.NbrU1 = fx + 1 < n ? at(fx + 1, fy) : -1;
      r.NbrV0 = fy > 0 ? at(fx, fy - 1) : -1;
      r.NbrV1 = fy + 1 < n ? at(fx, fy + 1) : -1;
      m.FaceRecords.Add(r);
    }
  m.NewLayer(true);
}

double BakeMs(int32_t faces, int32_t lights) {
  PolyMesh m;
  BuildField(m, faces);
  SetRandomSeed(1);
  const std::clock_t start = std::clock();
  BakeOcclusion(m, lights, 1, 0);
  return double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

double MsPerDirection(int32_t faces) {
  const double few = BakeMs(faces, 4), many = BakeMs(faces, 12);
  const double per = (many - few) / 8.0;
  std::printf("%7d samples: 4 directions %.1f ms, 12 directions %.1f ms, %.2f ms per direction\n",
              faces * faces * kSide * kSide, few, many, per);
  return per;
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  const double small = MsPerDirection(16);
  const double large = MsPerDirection(32);
  const double ratio = small > 0 ? large / small : 0;
  std::printf("ratio 1M / 250k: %.2f (target <= 5)\n", ratio);
  return ratio <= 5.0 ? 0 : 1;
}
