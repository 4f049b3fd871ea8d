// The painted model's surface services on the benchmark grid (the mesh benchmark's OBJ, imported as the
// model benchmark does): resampling the model to twice its sample budget and back, against the import's
// texel-grid stage for the same samples; and capturing a 1280 x 1024 view into stored texels with every tile
// read, against rasterising the same triangles with an empty per-pixel operation. Prints one line per stage
// with its wall time and the ratios. MODEL_BENCH_GRID=n runs on an n x n grid. No device is needed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "BenchMeshFile.h"
#include "BenchPaintedModel.h"
#include "model/ModelOps.h"
#include "model/PixStorage.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/win/LargeMemory.h"

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point g_start;
void Begin() { g_start = Clock::now(); }
double End(const char* stage) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_start).count();
  std::printf("%-40s %10.1f ms\n", stage, ms);
  std::fflush(stdout);
  return ms;
}

// The triangles the capture draws, through a per-pixel operation that does nothing.
void RasterizeDrawnFaces(PolyMesh& m, PixStorage& s) {
  RasterOp empty;
  const float scale = s.Projector.Scale;
  decltype(s.DrawnFaces)::Cursor c;
  s.DrawnFaces.FindAll(c);
  while (int32_t* fp = s.DrawnFaces.Next(c)) {
    const int32_t f = *fp;
    const FaceRecord& rec = m.FaceRecords[f];
    if (!rec.Samples) continue;
    for (int32_t y = -1; y <= rec.GridH - 1; ++y)
      for (int32_t x = -1; x <= rec.GridW - 1; ++x) {
        SampleRef r[4] = {m.GetCellSamples(f, x, y), m.GetCellSamples(f, x + 1, y), m.GetCellSamples(f, x, y + 1),
                          m.GetCellSamples(f, x + 1, y + 1)};
        Vector3D P[4];
        for (int k = 0; k < 4; ++k) {
          P[k] = r[k].Sample->Pos * m.ViewScale;
          s.Projector.Project(P[k]);
          P[k] *= scale;
        }
        empty.RasterizeTriangle(P[0].x, P[0].y, P[0].z, P[1].x, P[1].y, P[1].z, P[2].x, P[2].y, P[2].z);
        empty.RasterizeTriangle(P[3].x, P[3].y, P[3].z, P[1].x, P[1].y, P[1].z, P[2].x, P[2].y, P[2].z);
      }
  }
}
}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  SuppressProgress(true);
  const char* gridText = std::getenv("MODEL_BENCH_GRID");
  const int grid = gridText ? std::atoi(gridText) : kGrid;
  const std::string obj = BenchObjPath(grid > 0 ? grid : kGrid);
  std::printf("grid %d: %d triangles\n", grid, 2 * grid * grid);

  PolyMesh& m = GetPolyMesh();
  if (!bench_support::ImportRefinedBenchModel(m, obj)) return 1;
  Begin();
  m.BuildTexelGrids(4000000, true);
  const double gridMs = End("import: texel grids");
  const int32_t budget = m.TotalSamples;
  m.RebuildCells();
  std::printf("faces %d, samples %d\n", m.FaceRecords.GetAmount(), budget);

  Begin();
  m.Resize(budget * 2, m.RenderTexW, m.RenderTexH);
  const double upMs = End("resize to twice the budget");
  const int32_t doubled = m.TotalSamples;
  Begin();
  m.Resize(budget, m.RenderTexW, m.RenderTexH);
  const double downMs = End("resize back");
  // The texel-grid stage scaled to the samples each resize makes.
  std::printf("resize up %.2f x, back %.2f x the texel-grid stage for the same samples (target <= 2)\n",
              upMs / (gridMs * double(doubled) / budget), downMs / (gridMs * double(m.TotalSamples) / budget));

  // A 1280 x 1024 view of the whole model, orthographic, in front of the camera.
  m.RebuildCells();
  Vector3D lo = m.Bounds.minv * m.ViewScale, hi = m.Bounds.maxv * m.ViewScale;
  const Vector3D centre = (lo + hi) * 0.5f;
  const float extent = std::max(hi.x - lo.x, hi.y - lo.y);
  const float k = 1.8f / extent;
  PixStorage storage;
  storage.Projector.Set(Matrix4D(k, 0, 0, 0, 0, k * 1.25f, 0, 0, 0, 0, k * 0.01f, 0, -centre.x * k,
                                 -centre.y * k * 1.25f, 0.5f - centre.z * k * 0.01f, 1),
                        1.0f, 1280, 1024);
  Begin();
  for (uint32_t ty = 0; ty < 1024 / 32; ++ty)
    for (uint32_t tx = 0; tx < 1280 / 32; ++tx) storage.FetchTexel(tx * 32, ty * 32, true);
  const double captureMs = End("capture 1280 x 1024, every tile");
  Begin();
  RasterizeDrawnFaces(m, storage);
  const double rasterMs = End("reference: same triangles, empty op");
  int32_t drawn = 0;
  decltype(storage.DrawnFaces)::Cursor c;
  storage.DrawnFaces.FindAll(c);
  while (storage.DrawnFaces.Next(c)) ++drawn;
  std::printf("faces drawn %d; capture %.2f x the empty rasterisation (target <= 2)\n", drawn, captureMs / rasterMs);
  return 0;
}
