// Throughput of the per-vertex math: transforming points by a Matrix4D, and the ray-triangle test that
// picking runs once per triangle.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/AABoundBox.h"
#include "math/Intersection.h"
#include "math/Matrix4D.h"
#include "math/Random.h"
#include "math/Triangle.h"

namespace {
constexpr int kCount = 1 << 20;  // about a million

std::vector<Vector3D> RandomPoints(int n) {
  SetRandomSeed(1);
  std::vector<Vector3D> pts(n);
  for (Vector3D& p : pts) p.random(-100, 100, -100, 100, -100, 100);
  return pts;
}

Matrix4D SomeTransform() {
  return Matrix4D(Vector3D(1.5f, 0.5f, 2.0f), Vector3D(1, 2, 3), 0.7f, Vector3D(10, -20, 30));
}

// p *= M over a million points, written to a second array.
void BM_TransformPoints(benchmark::State& state) {
  const std::vector<Vector3D> in = RandomPoints(kCount);
  std::vector<Vector3D> out(kCount);
  const Matrix4D m = SomeTransform();
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      out[i] = in[i];
      out[i] *= m;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformPoints)->Unit(benchmark::kMillisecond);

// The same in place through Matrix4D::transformPt.
void BM_TransformPointsInPlace(benchmark::State& state) {
  std::vector<Vector3D> pts = RandomPoints(kCount);
  const Matrix4D m = SomeTransform();
  for (auto _ : state) {
    for (Vector3D& p : pts) m.transformPt(p);
    benchmark::DoNotOptimize(pts.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformPointsInPlace)->Unit(benchmark::kMillisecond);

// One ray against a million small triangles scattered in a box (about half face the ray).
void BM_RayTriangle(benchmark::State& state) {
  SetRandomSeed(2);
  const AABoundBox box(-10, -10, -10, 10, 10, 10);
  std::vector<Triangle> tris(kCount);
  for (Triangle& t : tris) t.Random(box, 0.5f, 2.0f);
  const Line3D ray(Vector3D(0.1f, -0.2f, -50), Vector3D(0.01f, 0.02f, 1));
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    float u, v, t;
    for (const Triangle& tri : tris) hits += RayTriangleX(ray, tri.v[0], tri.v[1], tri.v[2], u, v, t);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["hits"] = hits;
}
BENCHMARK(BM_RayTriangle)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
