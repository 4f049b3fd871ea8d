// Benchmarks of the masking tools, one section per tool (no device is needed).
//
// Topological symmetry: the matching run (face table, shapes, seed and walk) on generated mirror-symmetric
// models of about 50,000 and 200,000 faces, one half posed differently, the whole model paired. Prints the
// time per run and per face at each size and the ratio of the two run times; the target is a ratio of at most
// 5 for the four times larger model (the run grows with the face count, not faster). The runs that count are
// the repeated ones on one model (the face table emptied before each, as the tool's activation does, so it is
// built inside the run); the first run after the model's reset, which makes its working arrays anew, is
// shown beside them. The ratio of the calling thread's processor times follows, as a busy machine stretches
// the wall times unevenly.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "model/PolyMesh.h"
#include "platform/win/Thread.h"
#include "tools/masks/SymmFixtures.h"
#include "tool_framework/TopoSymmetry.h"
#include "platform/win/LargeMemory.h"

namespace {

// ---- Topological symmetry ----

struct SymmetryTiming {
  int32_t Faces = 0, Pairs = 0;
  double Ms = 1e30, FirstMs = 1e30;
  double CpuMs = 1e30;  // processor time of the best run (all threads), steadier than Ms on a busy machine
  double ThreadMs = 1e30;  // the calling thread's processor time, best run: the steadiest on a busy machine
};

double ThreadCpuMs() { return platform::GetThreadCpuSeconds() * 1000.0; }

SymmetryTiming TimeSymmetryMatch(int n, int runs) {
  using Clock = std::chrono::steady_clock;
  PolyMesh& m = GetPolyMesh();
  m.Clear(true);
  symm_test::BuildSymmetricModel(m, symm_test::MeshOptions{.N = n, .Seed = 5, .Posed = true, .Samples = 4 * n * n * 4});
  PickedPairList.NValues = 0;
  PickedPairList.Add(PickedPair{symm_test::PolygonAt(m, 0.5f, 0.5f), symm_test::PolygonAt(m, -0.5f, 0.5f)});
  SymmetryTiming t;
  t.Faces = m.FaceRecords.GetAmount();
  ResetSymmetryModelData();  // a new model
  for (int run = 0; run <= runs; ++run) {
    FacePolygonTable.NValues = 0;  // built inside the run
    const std::clock_t cpuStart = std::clock();
    const double threadStart = ThreadCpuMs();
    const auto start = Clock::now();
    const SymmetryMatchResult r = MatchSymmetricHalves(m);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double threadMs = ThreadCpuMs() - threadStart;
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    double& best = run == 0 ? t.FirstMs : t.Ms;
    best = ms < best ? ms : best;
    if (run > 0) {
      t.CpuMs = std::min(t.CpuMs, cpuMs);
      t.ThreadMs = std::min(t.ThreadMs, threadMs);
    }
    t.Pairs = r.Pairs;
  }
  return t;
}

void SymmetrySection() {
  // 2 n x n cells of (mostly) quads, four faces each after the subdivision. The two sizes take turns, a few
  // rounds each, and the best of each is kept: a busy machine then slows both alike instead of one of them.
  SymmetryTiming small, large;
  for (int round = 0; round < 4; ++round)
    for (const int n : {79, 158}) {
      const SymmetryTiming t = TimeSymmetryMatch(n, 2);
      SymmetryTiming& best = n == 79 ? small : large;
      best.Faces = t.Faces;
      best.Pairs = t.Pairs;
      best.Ms = std::min(best.Ms, t.Ms);
      best.FirstMs = std::min(best.FirstMs, t.FirstMs);
      best.ThreadMs = std::min(best.ThreadMs, t.ThreadMs);
    }
  for (const SymmetryTiming& t : {small, large})
    std::printf("symmetry matching: %7d faces, %7d pairs: %9.1f ms, %7.3f us per face (first run on the model %.1f ms)\n",
                t.Faces, t.Pairs, t.Ms, 1000.0 * t.Ms / t.Faces, t.FirstMs);
  std::printf("symmetry matching: run time 200k / 50k = %.2f (target <= 5); per face %.2f; first runs %.2f\n",
              large.Ms / small.Ms, (large.Ms / large.Faces) / (small.Ms / small.Faces), large.FirstMs / small.FirstMs);
  std::printf("symmetry matching: calling thread's processor time %.1f ms / %.1f ms = %.2f\n", large.ThreadMs,
              small.ThreadMs, large.ThreadMs / small.ThreadMs);
  GetPolyMesh().Clear(true);
}

}  // namespace

// Without arguments the two sizes are compared; `mask_bench N RUNS` times RUNS runs on the model of 2 N x N
// cells alone (for a profiler).
MORVANE_START_WITH_LARGE_PAGES()

int main(int argc, char** argv) {
  if (argc == 3) {
    const int n = std::atoi(argv[1]), runs = std::atoi(argv[2]);
    if (n < 4 || n > 400 || runs < 1 || runs > 1000) {
      std::fprintf(stderr, "usage: mask_bench [N RUNS] with N 4..400 and RUNS 1..1000\n");
      return 1;
    }
    const SymmetryTiming t = TimeSymmetryMatch(n, runs);
    std::printf("symmetry matching: %7d faces, %7d pairs: %9.1f ms, %7.3f us per face (first run on the model %.1f ms), "
                "processor %.1f ms, calling thread %.1f ms\n",
                t.Faces, t.Pairs, t.Ms, 1000.0 * t.Ms / t.Faces, t.FirstMs, t.CpuMs, t.ThreadMs);
    GetPolyMesh().Clear(true);
    return 0;
  }
  SymmetrySection();
  return 0;
}
