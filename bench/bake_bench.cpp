// Time of the texture bake on one generated input, with 1 worker and with N: a painted grid of about 1M
// triangles (a gently waved sheet, its faces painted) baked onto a flat 5,000-face low-poly sheet, all five
// maps at 2048 x 2048. Prints both wall times, the speed-up and the speed-up per worker beside the goal, the
// serial time (the calling thread alone) and each worker's processor time, the speed-up those CPU times
// allow on an idle machine, and checks that both runs give the same maps bit for bit (through a digest;
// exit code 1 when not).
// Usage: bake_bench [workers] (default BAKE_BENCH_THREADS, else the processor count clamped to 1..8).
// BAKE_BENCH_TRIANGLES, BAKE_BENCH_LOWFACES and BAKE_BENCH_MAP (side: 512, 1024, 2048 or 4096) change the
// input.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchPaintedModel.h"
#include "comms/cMesh.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/win/Thread.h"
#include "tools/BakeParams.h"
#include "tools/BakePipeline.h"
#include "platform/win/LargeMemory.h"

namespace {
using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

float Waves(float u, float v) { return 0.01f * std::sin(u * 40.0f) * std::cos(v * 30.0f); }

// 64-bit FNV-1a over bytes: the maps of both runs are compared through it, so the check neither copies 80 MB
// per run nor counts in the bake's time.
uint64_t Digest(uint64_t h, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct Kept {
  std::vector<uint64_t> digests;
  double seconds = 0;  // spent in this callback, taken off the bake's wall time
  static void Keep(void* context, int32_t, const BakeBuffers& b) {
    auto& kept = *static_cast<Kept*>(context);
    const auto start = Clock::now();
    uint64_t h = 14695981039346656037ull;
    h = Digest(h, b.colour.data(), b.colour.size() * 4);
    h = Digest(h, b.specular.data(), b.specular.size() * 4);
    h = Digest(h, b.tangentNormals.data(), b.tangentNormals.size() * 4);
    h = Digest(h, b.worldNormals.data(), b.worldNormals.size() * 4);
    h = Digest(h, b.displacement.data(), b.displacement.size() * 4);
    kept.digests.push_back(h);
    kept.seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
};
}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main(int argc, char** argv) {
  SuppressProgress(true);
  const int triangles = EnvInt("BAKE_BENCH_TRIANGLES", 1000000);
  const int lowFaces = EnvInt("BAKE_BENCH_LOWFACES", 5000);
  const int side = EnvInt("BAKE_BENCH_MAP", 2048);
  const int threads = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 8) : EnvInt("BAKE_BENCH_THREADS", BakeThreadCount());
  const int n = std::max(1, int(std::lround(std::sqrt(triangles / 2.0))));
  const int lowN = std::max(1, int(std::lround(std::sqrt(double(lowFaces)))));

  PolyMesh& painted = GetPolyMesh();
  bench_support::ImportBenchMesh(painted, bench_support::UnitGridMesh(n, Waves));
  painted.RenderTexW = painted.RenderTexH = side;
  painted.BuildTexelGrids(4 * n * n, false);
  for (int32_t f = 0; f < painted.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = painted.FaceRecords[f];
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      r.Samples[i].Color = 0x40000000u | (uint32_t(f) * 2654435761u) >> 8;
      r.Samples[i].Alpha = 1;
    }
  }
  painted.ViewScale = 1024.0f;  // a 1024-unit model, as an import scales it

  BakeParams params;
  params.TexSizeX = params.TexSizeY = side >= 4096 ? 3 : side >= 2048 ? 2 : side >= 1024 ? 1 : 0;
  params.InScanDepth = params.OutScanDepth = 20.0f;
  comms::cMesh* low = bench_support::UnitGridMesh(lowN);
  BakeRequest request;
  request.mesh = low;
  request.params = &params;
  request.names[0] = "c.tga";
  request.names[1] = "s.tga";
  request.names[2] = "t.tga";
  request.names[3] = "w.tga";
  request.names[4] = "d.tif";
  request.writeFiles = false;
  std::printf("%d painted triangles (%d faces) onto %d low-poly faces, five maps at %d x %d, %d processors\n",
              2 * n * n, painted.FaceRecords.GetAmount(), lowN * lowN, side, side, platform::GetProcessorCount());

  Kept one, many;
  double seconds[2];
  BakeReport reports[2];
  for (int run = 0; run < 2; ++run) {
    request.threads = run == 0 ? 1 : threads;
    request.onRound = &Kept::Keep;
    request.context = run == 0 ? &one : &many;
    const auto start = Clock::now();
    const BakeReport& report = reports[run] = RunTextureBake(request);
    seconds[run] = std::chrono::duration<double>(Clock::now() - start).count() - (run == 0 ? one : many).seconds;
    std::printf("%d worker%s: %.2f s (%d round%s)\n", report.threads, report.threads == 1 ? "" : "s", seconds[run],
                report.rounds, report.rounds == 1 ? "" : "s");
  }
  delete low;
  // Where the time of each run went: the calling thread alone (serial) and the workers' processor time.
  // On a loaded machine the wall ratio understates the scaling; the serial share and the workers' CPU times
  // (even, and adding up to the one-worker time) show what an idle machine gives.
  for (int run = 0; run < 2; ++run) {
    const BakeReport& r = reports[run];
    const double serial = seconds[run] - r.passSeconds;
    double cpu = 0, most = 0;
    for (double c : r.workerCpuSeconds) cpu += c, most = std::max(most, c);
    std::printf("%d worker%s: serial %.2f s (%.1f %% of the one-worker time), in the workers %.2f s wall, "
                "%.2f s CPU (per worker:", r.threads, r.threads == 1 ? "" : "s", serial, 100 * serial / seconds[0],
                r.passSeconds, cpu);
    for (double c : r.workerCpuSeconds) std::printf(" %.2f", c);
    std::printf("; largest %.2f)\n", most);
  }
  const double speedUp = seconds[0] / seconds[1];
  std::printf("speed-up %.2f with %d workers (%.2f per worker; goal 0.75)\n", speedUp, threads, speedUp / threads);
  // The speed-up an idle machine allows with these figures: the one-worker run's serial time and CPU time
  // against the serial time plus the busiest worker's CPU time of the run with N.
  double most = 0, single = 0;
  for (double c : reports[1].workerCpuSeconds) most = std::max(most, c);
  for (double c : reports[0].workerCpuSeconds) single += c;
  const double bound =
      (seconds[0] - reports[0].passSeconds + single) / (seconds[1] - reports[1].passSeconds + most);
  std::printf("idle-machine bound from CPU times: %.2f (%.2f per worker; goal 0.75)\n", bound, bound / threads);
  const bool same = one.digests == many.digests;
  std::printf("maps %s (digest %016llx)\n", same ? "identical" : "DIFFER",
              one.digests.empty() ? 0ull : (unsigned long long)one.digests[0]);
  return same ? 0 : 1;
}
