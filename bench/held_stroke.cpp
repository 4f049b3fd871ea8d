// A held pen stroke on a painted model of about a million triangles (the benchmark grid, imported as the
// model benchmark does, with a 2048 x 2048 texture and 4 million samples): a round pen of 2% of the model's
// diagonal painting colour and raising depth, dragged across the model for 100 frames. Per frame the pen hit,
// the region collection and the application (callbacks, composition, normals, cells) are timed in processor
// time and wall time, and the commit once at the end of the stroke; then the same stroke with an X mirror
// copy. Prints the first frame on its own (it meets every buffer the stroke makes), the mean of the others
// with the breakdown and the worst, each beside its goal, and the machine's load. MODEL_BENCH_GRID=n runs on
// an n x n grid. No device is needed.
//
// The application spreads its faces over the cores, so a frame is timed three ways: wall time (what the
// user waits, the figure the goal is for), the processor time of the whole process (every worker's) and
// that of the calling thread. HELD_STROKE_WORKERS=n limits the workers to n processors (1: one thread).
// HELD_STROKE_PERF_CONTROL=path writes "enable" and "disable" to that file (a profiler's control pipe, the
// profiler started disabled) around each timed stroke, so a profile holds the strokes and not the model's
// making.
//
// The pen is a stand-in of the drawing pens (the same per-texel work: a falloff, a colour blend and a
// displacement along the sample's base normal). Last, the picture pen: the pens' own drawing texel function
// painting depth, colour and specular through a painting material whose pictures (a 512 x 512 colour image,
// 256 x 256 depth and specular images) are laid over the model from the axis planes, the same stroke plain.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "BenchMeshFile.h"
#include "BenchPaintedModel.h"
#include "model/ModelOps.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/win/Thread.h"
#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "platform/win/LargeMemory.h"

namespace {

// A colour pen: weight (1 - distance^2) times the depth falloff; blends red in. It moves no sample.
float ColourPenTexel(float, StrokeTarget* t, float radius, float falloff) {
  const float d2 = t->PenU * t->PenU + t->PenV * t->PenV;
  if (d2 >= 1.0f || radius <= 0.0f) return 0.0f;
  const float w = (1.0f - d2) * (falloff / radius) * PenOpacity;
  LayerTexel& x = *t->Texel;
  const uint32_t c = x.Color;
  const float b = float(c & 0xFF) * (1 - w), g = float((c >> 8) & 0xFF) * (1 - w),
              r = float((c >> 16) & 0xFF) * (1 - w) + 255.0f * w;
  x.Color = (c & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  x.Weight = std::min(1.0f, x.Weight + w);
  return w;
}

// The round pen: the colour pen that also raises the texel.
float RoundPenTexel(float depth, StrokeTarget* t, float radius, float falloff) {
  const float d2 = t->PenU * t->PenU + t->PenV * t->PenV;
  if (d2 >= 1.0f || radius <= 0.0f) return 0.0f;
  const float w = ColourPenTexel(depth, t, radius, falloff);
  TargetDisplacement(*t) += TargetBaseNormal(*t) * (w * PenDepth * radius * 0.05f);
  return w;
}

double ThreadMs() { return platform::GetThreadCpuSeconds() * 1000.0; }

// The calling thread's page faults so far (first touches of fresh memory: slow on these machines).
long ThreadFaults() {
  rusage u{};
  return getrusage(RUSAGE_THREAD, &u) == 0 ? u.ru_minflt : 0;
}

struct StrokeTimes {
  double hit = 0, collect = 0, apply = 0, wall = 0, thread = 0, worstFrame = 0, commit = 0;
  double collectThread = 0;  // the collection in the calling thread's processor time
  double warm = 0;           // WARM2=n: the least of n collections again right after the first, their data in
                             // the caches
  double faults = 0;         // the calling thread's page faults per frame (first frame apart)
  double firstCpu = 0, firstWall = 0;
  ApplicationPhaseTimes phases;  // the applications' phases in wall ms per frame (first frame apart)
  int worstIndex = 0;
  int64_t faces = 0;
};

// A w x h picture whose pixels change from one to the next: 32-bit colour, or 8-bit grey.
TexImage* PatternImage(int w, int h, bool grey) {
  auto* image = new TexImage;
  image->Width = w;
  image->Height = h;
  const size_t n = size_t(w) * size_t(h);
  if (grey)
    image->Pixels8 = new uint8_t[n];
  else
    image->Pixels = new uint32_t[n];
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = uint32_t(i) * 2654435761u;
    if (grey)
      image->Pixels8[i] = uint8_t(v >> 24);
    else
      image->Pixels[i] = v | 0xFF000000u;
  }
  image->AverageColor = Vector4D(128, 128, 128, 255);
  return image;
}

StrokeTimes HeldStroke(PolyMesh& m, float radius, const Vector3D& from, const Vector3D& to, bool mirror,
                       PenTexelCallback pen = &RoundPenTexel) {
  StrokeTimes out;
  PenHitRecord = nullptr;
  SymmetryMask = mirror ? 1 : 0;
  SymmetryCentre = (m.Bounds.minv + m.Bounds.maxv) * (0.5f * m.ViewScale);
  constexpr int kFrames = 100;
  for (int i = 0; i < kFrames; ++i) {
    const Vector3D p = from + (to - from) * (float(i) / (kFrames - 1));
    // The cursor pick is the frame routine's, not the stroke's: it is not timed.
    bench_support::CursorOver(m, p);
    const double w0 = bench_support::WallMs();
    ApplicationPhases = ApplicationPhaseTimes();
    const long f0 = ThreadFaults();
    const double h0 = ThreadMs();
    const double t0 = bench_support::CpuMs();
    UpdatePenHit(&m, radius);
    const double t1 = bench_support::CpuMs();
    const double h1 = ThreadMs();
    Vector3D n;
    PenNormal = CollectPenRegion(n);
    out.faces += RegionFaces.GetAmount();
    const double t2 = bench_support::CpuMs();
    const double h2 = ThreadMs();
    if (getenv("WARM2") && i > 0) {
      // The least of several collections again, their data just touched: steadier than one on a busy machine.
      const int repeats = std::max(1, std::atoi(getenv("WARM2")));
      double least = 1e30;
      for (int k = 0; k < repeats; ++k) {
        const double a = ThreadMs();
        Vector3D n2;
        PenNormal = CollectPenRegion(n2);
        least = std::min(least, ThreadMs() - a);
      }
      out.warm += least;
    }
    if (PenModel) ApplyToPenRegionSymmetric(pen, true);
    const double t3 = bench_support::CpuMs();
    const double wall = bench_support::WallMs() - w0;
    const double thread = ThreadMs() - h0;
    const long faults = ThreadFaults() - f0;
    if (i == 0) {
      out.firstCpu = t3 - t0;
      out.firstWall = wall;
      continue;
    }
    out.hit += t1 - t0;
    out.collect += t2 - t1;
    out.collectThread += h2 - h1;
    out.apply += t3 - t2;
    out.wall += wall;
    out.thread += thread;
    out.faults += double(faults);
    out.phases.Prepare += ApplicationPhases.Prepare;
    out.phases.Walk += ApplicationPhases.Walk;
    out.phases.Normals += ApplicationPhases.Normals;
    out.phases.CornerSums += ApplicationPhases.CornerSums;
    out.phases.Ending += ApplicationPhases.Ending;
    if (wall > out.worstFrame) {
      out.worstFrame = wall;
      out.worstIndex = i;
    }
  }
  const double c0 = bench_support::CpuMs();
  CommitTouchedVertices();
  out.commit = bench_support::CpuMs() - c0;
  out.hit /= kFrames - 1;
  out.collect /= kFrames - 1;
  out.collectThread /= kFrames - 1;
  out.warm /= kFrames - 1;
  if (getenv("WARM2")) std::printf("warm second collection %.3f ms\n", out.warm);
  out.apply /= kFrames - 1;
  out.wall /= kFrames - 1;
  out.thread /= kFrames - 1;
  out.faults /= kFrames - 1;
  for (double* p : {&out.phases.Prepare, &out.phases.Walk, &out.phases.Normals, &out.phases.CornerSums,
                    &out.phases.Ending})
    *p /= kFrames - 1;
  out.faces /= kFrames;
  m.ClearBackups();
  return out;
}

// The applications' phases on the workers, wall per frame.
void PrintPhases(const char* name, const StrokeTimes& t) {
  const ApplicationPhaseTimes& p = t.phases;
  std::printf("%-9s application phases per frame (wall): preparation %.3f, walk and composition %.3f, normals %.3f, "
              "corner sums %.3f, ending %.3f ms\n",
              name, p.Prepare, p.Walk, p.Normals, p.CornerSums, p.Ending);
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  SuppressProgress(true);
  if (const char* workers = std::getenv("HELD_STROKE_WORKERS")) platform::SetProcessorCountForTests(std::atoi(workers));
  // The round pen writes only its own texel and reads settings no application changes.
  AllowParallelTexelCallback(&RoundPenTexel);
  const char* gridText = std::getenv("MODEL_BENCH_GRID");
  const int grid = gridText ? std::atoi(gridText) : kGrid;
  const std::string obj = BenchObjPath(grid > 0 ? grid : kGrid);
  PolyMesh& m = GetPolyMesh();
  if (!bench_support::ImportRefinedBenchModel(m, obj)) return 1;
  m.BuildTexelGrids(4000000, true);
  m.RebuildCells();
  std::printf("grid %d: %d triangles; faces %d, samples %d\n", grid, 2 * grid * grid, m.FaceRecords.GetAmount(),
              m.TotalSamples);

  ResetPenState();
  PenViewDir = Vector3D(0, 0, -1);
  PenViewUp = Vector3D(0, 1, 0);
  PenViewRight = Vector3D(1, 0, 0);
  PenNormal = Vector3D(0, 0, 1);
  const float radius = 0.02f * 1024.0f;  // 2% of the diagonal in world units
  const Vector3D lo = m.Bounds.minv * m.ViewScale, hi = m.Bounds.maxv * m.ViewScale;
  const Vector3D from(lo.x + (hi.x - lo.x) * 0.1f, lo.y + (hi.y - lo.y) * 0.3f, hi.z);
  const Vector3D to(lo.x + (hi.x - lo.x) * 0.4f, lo.y + (hi.y - lo.y) * 0.6f, hi.z);
  std::printf("load %.1f\n", bench_support::LoadAverage());
  const bench_support::ProfilerSwitch profiler("HELD_STROKE_PERF_CONTROL");
  for (const bool mirror : {false, true}) {
    profiler.Enable();
    const bench_support::StealMeter steal;
    const StrokeTimes t = HeldStroke(m, radius, from, to, mirror);
    const double stolen = steal.Percent();
    profiler.Disable();
    const double goal = mirror ? 12.0 : 8.0;
    std::printf("%-9s first frame %.3f ms processor, %.3f ms wall (goal <= 50 ms)\n", mirror ? "mirror X" : "plain",
                t.firstCpu, t.firstWall);
    std::printf("%-9s per frame %.3f ms wall (goal <= %.0f ms), %.3f ms processor (all threads), %.3f ms calling "
                "thread: pen hit %.3f, collect %.3f, apply %.3f (processor); worst frame %.3f wall (frame %d); %lld "
                "faces per region; commit %.3f ms\n",
                mirror ? "mirror X" : "plain", t.wall, goal, t.hit + t.collect + t.apply, t.thread, t.hit, t.collect,
                t.apply, t.worstFrame, t.worstIndex, static_cast<long long>(t.faces), t.commit);
    std::printf("%-9s collection %.3f ms of the calling thread; %.1f page faults of the calling thread per frame; "
                "host steal %.1f%%\n",
                mirror ? "mirror X" : "plain", t.collectThread, t.faults, stolen);
    PrintPhases(mirror ? "mirror X" : "plain", t);
    if (getenv("PLAIN_ONLY")) return 0;
  }

  AllowParallelTexelCallback(&ColourPenTexel);
  {
    const StrokeTimes t = HeldStroke(m, radius, from, to, false, &ColourPenTexel);
    std::printf("%-9s first frame %.3f ms processor, %.3f ms wall\n", "colour", t.firstCpu, t.firstWall);
    std::printf("%-9s per frame %.3f ms wall (goal <= 8 ms), %.3f ms processor (all threads), %.3f ms calling thread: "
                "collect %.3f, apply %.3f (processor); %lld faces per region; %.1f page faults of the calling thread per "
                "frame\n",
                "colour", t.wall, t.hit + t.collect + t.apply, t.thread, t.collect, t.apply,
                static_cast<long long>(t.faces), t.faults);
    PrintPhases("colour", t);
  }

  // The picture pen: the material's three pictures over the model in the cube mapping.
  MtlImages material;
  material.images[0] = PatternImage(256, 256, true);
  material.images[1] = PatternImage(512, 512, false);
  material.images[3] = PatternImage(256, 256, true);
  for (int slot : {0, 1, 3}) material.enabled[slot] = true;
  CurrentMaterial = &material;
  CurrentMaterialIndex = 1;
  PictureMappingType = 1;
  ResetPictureMatrix(*material.images[1]);
  PenChannels[3] = true;
  StrokeColor = Vector4D(0.2f, 0.6f, 0.9f, 1.0f);
  const StrokeTimes t = HeldStroke(m, radius, from, to, false, &DrawingPenTexel);
  std::printf("%-9s first frame %.3f ms processor, %.3f ms wall\n", "picture", t.firstCpu, t.firstWall);
  std::printf("%-9s per frame %.3f ms wall, %.3f ms processor (all threads), %.3f ms calling thread: pen hit %.3f, "
              "collect %.3f, apply %.3f (processor); worst frame %.3f wall (frame %d); %lld faces per region; commit "
              "%.3f ms\n",
              "picture", t.wall, t.hit + t.collect + t.apply, t.thread, t.hit, t.collect, t.apply, t.worstFrame,
              t.worstIndex, static_cast<long long>(t.faces), t.commit);
  CurrentMaterial = nullptr;
  CurrentMaterialIndex = 0;
  std::printf("load %.1f\n", bench_support::LoadAverage());
  return 0;
}
