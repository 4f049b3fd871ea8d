// The sculpt engine's costs.
//
// 1. A held draw-mode stroke on a painted model of about a million triangles (the benchmark grid OBJ through
//    the model's own import, with texel grids of 4 million samples and render cells): a round pen of 2% of
//    the diagonal dragged across the model for 100 frames, in straight segments from pen point to pen point
//    as the sculpt tool's strokes run (the tool allows no curved segment, whose reach test costs the
//    collection more). Per frame, in processor time: the pen hit, the
//    region collection, the sculpt pass (and each mirror copy's collection and pass), the normals, and the
//    CPU half of the render-cell rebuild the moved vertices cause (no device: nothing is uploaded), and the
//    whole frame in wall time. Without and with an X mirror copy; goals <= 8 ms per frame plain, <= 12 ms
//    mirrored (the mean over all frames, the first included; the first frame and the mean of the others are
//    printed beside it). The machine's load is printed beside the figures. The sculpt pass spreads its per-vertex and
//    per-face work over the cores: the processor time counts every worker, the calling thread's own time
//    is printed beside it.
// 2. The surface rebuild after a sculpt, on a flat grid of about 100,000 quads whose touched faces get
//    8 x 8 or 32 x 32 samples: microseconds per rebuilt face with about 1,000 and about 100,000 touched
//    faces (MEMORY: 32 x 32 samples on 100,000 faces take about 7 GB; SCULPT_BENCH_BIG32=0 measures 20,000
//    there instead). The goal is a per-face cost that does not grow with the count: ratio <= 1.5.
//
// MODEL_BENCH_GRID=n runs part 1 on an n x n grid; SCULPT_BENCH_REBUILD=0 leaves part 2 out;
// SCULPT_BENCH_STROKES=plain or =mirror makes only that stroke of part 1 (a profile of one of them);
// SCULPT_BENCH_PERF_CONTROL=path writes "enable" and "disable" to that file (a profiler's control pipe, the
// profiler started disabled) around each stroke of part 1, so a profile holds the strokes alone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "BenchMeshFile.h"
#include "BenchPaintedModel.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/win/Thread.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/UndoRecords.h"
#include "tools/sculpt/SculptEngine.h"
#include "tools/sculpt/SculptTool.h"
#include "platform/win/LargeMemory.h"

namespace {

// A round pen: height 1 - r^2 over the unit disc.
class RoundPen : public BasicPenShape {
 public:
  float GetHeight(float u, float v) override { return std::max(0.0f, 1.0f - (u * u + v * v)); }
};

struct StrokeTimes {
  double boxes = 0;  // the cursor's refresh of the stale cell boxes (outside the frame's figures)
  double hit = 0, collect = 0, pass = 0, cells = 0, worst = 0, wall = 0, thread = 0;
  double passWall = 0;  // the sculpt pass (and the copies' collections and passes) in wall time
  double firstWall = 0, laterWall = 0;  // the first frame's wall time; the mean wall time of the others
  int64_t points = 0;
};

StrokeTimes HeldStroke(PolyMesh& m, float radius, const Vector3D& from, const Vector3D& to, bool mirror) {
  StrokeTimes out;
  PenHitRecord = nullptr;
  SymmetryMask = mirror ? 1 : 0;
  SymmetryCentre = (m.Bounds.minv + m.Bounds.maxv) * (0.5f * m.ViewScale);
  SculptTool::CurrentMode = 3;
  PenPressed = true;
  constexpr int kFrames = 100;
  for (int i = 0; i < kFrames; ++i) {
    const Vector3D p = from + (to - from) * (float(i) / (kFrames - 1));
    const double b0 = bench_support::CpuMs();
    m.RefreshStaleCellBoxes();  // as the program's cursor update does before it picks
    out.boxes += bench_support::CpuMs() - b0;
    bench_support::CursorOver(m, p);
    const double w0 = bench_support::WallMs();
    const double own0 = platform::GetThreadCpuSeconds();
    const double t0 = bench_support::CpuMs();
    UpdatePenHit(&m, radius);
    const double t1 = bench_support::CpuMs();
    Vector3D n;
    PenNormal = CollectPenRegion(n);
    out.points += RegionPoints.GetAmount();
    const double t2 = bench_support::CpuMs();
    const double p0 = bench_support::WallMs();
    if (PenModel) SculptTool::Instance.ApplyStep();
    out.passWall += bench_support::WallMs() - p0;
    const double t3 = bench_support::CpuMs();
    m.UpdatePendingCells();
    const double t4 = bench_support::CpuMs();
    const double frameWall = bench_support::WallMs() - w0;
    out.wall += frameWall;
    if (i == 0)
      out.firstWall = frameWall;
    else
      out.laterWall += frameWall;
    out.thread += (platform::GetThreadCpuSeconds() - own0) * 1000.0;
    out.hit += t1 - t0;
    out.collect += t2 - t1;
    out.pass += t3 - t2;
    out.cells += t4 - t3;
    out.worst = std::max(out.worst, t4 - t0);
  }
  PenPressed = false;
  GetSculptEngine().CommitUndo();
  CommitTouchedVertices();
  out.boxes /= kFrames;
  out.hit /= kFrames;
  out.collect /= kFrames;
  out.pass /= kFrames;
  out.passWall /= kFrames;
  out.cells /= kFrames;
  out.wall /= kFrames;
  out.laterWall /= kFrames - 1;
  out.thread /= kFrames;
  out.points /= kFrames;
  return out;
}

// A flat n x n grid as the painted model, the engine loaded; `rows` rows of faces from the bottom are
// moved (Touched) and every face with a corner in them gets g x g samples. Answers µs per rebuilt face.
double RebuildPerFace(int n, int rows, int g, int32_t& rebuilt) {
  PolyMesh& m = GetPolyMesh();
  m.Clear(true);
  bench_support::ImportBenchMesh(m, bench_support::UnitGridMesh(n));
  SculptEngine& e = GetSculptEngine();
  e.Reset();
  e.LoadFromModel();
  // Vertices of the first `rows` rows of faces (rows + 1 vertex rows) move up a little.
  const int32_t moved = (rows + 1) * (n + 1);
  for (int32_t v = 0; v < moved && v < m.Vertices.GetAmount(); ++v) {
    e.RememberPosition(v);
    m.Vertices[v].Pos.z += 0.001f * float(v % 7);
  }
  e.PositionUndo.Clear();
  // The faces the rebuild will visit: a corner touched or next to a touched vertex.
  std::vector<uint8_t> near(size_t(m.Vertices.GetAmount()), 0);
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) {
    if (!(e.Touched[v] & 1)) continue;
    near[size_t(v)] = 1;
    int32_t k;
    const int32_t* nb = e.Neighbours(v, k);
    for (int32_t i = 0; i < k; ++i) near[size_t(nb[i])] = 1;
  }
  rebuilt = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const int32_t* ring;
    const int32_t c = e.FaceRing(f, ring);
    bool hit = false;
    for (int32_t k = 0; k < c && !hit; ++k) hit = near[size_t(m.Corners[ring[k]].PosIndex)] != 0;
    if (!hit) continue;
    FaceRecord& r = m.FaceRecords[f];
    r.GridW = r.GridH = g;
    r.Samples = new SurfaceSample[size_t(g) * size_t(g)];
    ++rebuilt;
  }
  const double t0 = bench_support::CpuMs();
  e.RebuildSurface(false);
  const double ms = bench_support::CpuMs() - t0;
  e.Reset();
  m.Clear(true);
  return ms * 1000.0 / std::max(1, rebuilt);
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  SuppressProgress(true);
  InstallSculptEngine();
  // The sculpt tool is the program's current tool: it edits vertices, and its strokes run straight from pen
  // point to pen point (it allows no curved segment).
  CurrentToolEditsVertices = [] { return true; };
  CurrentToolAllowsCurvedStroke = [] { return false; };
  {
    const char* gridText = std::getenv("MODEL_BENCH_GRID");
    const int grid = gridText ? std::atoi(gridText) : bench_support::kGrid;
    PolyMesh& m = GetPolyMesh();
    if (!bench_support::ImportRefinedBenchModel(m, BenchObjPath(grid > 0 ? grid : bench_support::kGrid)))
      return 1;
    m.BuildTexelGrids(4000000, true);
    m.RebuildCells();
    std::printf("grid %d: %d triangles; faces %d, vertices %d, samples %d\n", grid, 2 * grid * grid,
                m.FaceRecords.GetAmount(), m.Vertices.GetAmount(), m.TotalSamples);
    ResetPenState();
    static RoundPen pen;
    pen.DepthModulator = 1.0f;
    CurrentPen = &pen;
    PenDepth = 0.5f;
    PenViewDir = Vector3D(0, 0, -1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, 1);
    GetSculptEngine().LoadFromModel();
    const float radius = 0.02f * 1024.0f;  // a few thousand vertices under the pen
    const Vector3D lo = m.Bounds.minv * m.ViewScale, hi = m.Bounds.maxv * m.ViewScale;
    const Vector3D from(lo.x + (hi.x - lo.x) * 0.1f, lo.y + (hi.y - lo.y) * 0.3f, hi.z);
    const Vector3D to(lo.x + (hi.x - lo.x) * 0.4f, lo.y + (hi.y - lo.y) * 0.6f, hi.z);
    const char* strokes = std::getenv("SCULPT_BENCH_STROKES");
    const std::string only = strokes ? strokes : "";
    const bench_support::ProfilerSwitch profiler("SCULPT_BENCH_PERF_CONTROL");
    for (const bool mirror : {false, true}) {
      if (!only.empty() && only != (mirror ? "mirror" : "plain")) continue;
      // Both strokes start from the imported surface: the first one's changes are put back.
      SculptEngine& e = GetSculptEngine();
      for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) m.Vertices[v].Pos = e.BasePositions[v];
      e.LoadFromModel();
      const bench_support::StealMeter steal;
      profiler.Enable();
      const StrokeTimes t = HeldStroke(m, radius, from, to, mirror);
      profiler.Disable();
      std::printf("%-9s per frame %.3f ms processor, %.3f ms calling thread, %.3f ms wall (goal <= %d ms): pen hit "
                  "%.3f, collect %.3f, sculpt pass %.3f (%.3f wall), cells %.3f; worst %.3f; first frame %.3f ms wall, the others "
                  "%.3f ms wall; %lld region vertices; cursor's box refresh %.3f ms; load %.1f, host steal %.1f%%\n",
                  mirror ? "mirror X" : "plain", t.hit + t.collect + t.pass + t.cells, t.thread, t.wall,
                  mirror ? 12 : 8, t.hit,
                  t.collect, t.pass, t.passWall, t.cells, t.worst, t.firstWall, t.laterWall, static_cast<long long>(t.points),
                  t.boxes, bench_support::LoadAverage(), steal.Percent());
    }
    GetSculptEngine().Reset();
    m.Clear(true);
  }
  if (const char* rebuild = std::getenv("SCULPT_BENCH_REBUILD"); rebuild && std::atoi(rebuild) == 0) return 0;
  const char* big32 = std::getenv("SCULPT_BENCH_BIG32");
  const bool full32 = !big32 || std::atoi(big32) != 0;
  const int n = 317;  // 100,489 quads
  for (const int g : {8, 32}) {
    int32_t smallCount = 0, bigCount = 0;
    const double small = RebuildPerFace(n, 2, g, smallCount);
    const int bigRows = g == 32 && !full32 ? 62 : n - 1;
    const double big = RebuildPerFace(n, bigRows, g, bigCount);
    std::printf("rebuild %dx%d: %d faces %.3f us/face, %d faces %.3f us/face, ratio %.2f (goal <= 1.5)\n", g, g,
                smallCount, small, bigCount, big, big / small);
  }
  return 0;
}
