// Time of the texture bake on one generated input, with 1 worker and with N: a painted grid of about 1M
// triangles (a gently waved sheet, its faces painted) baked onto a flat 5,000-face low-poly sheet, all five
// maps at 2048 x 2048. Prints both wall times, the speed-up and the speed-up per core, and checks that both
// runs give the same maps bit for bit (exit code 1 when not).
// BAKE_BENCH_TRIANGLES, BAKE_BENCH_LOWFACES, BAKE_BENCH_MAP (side: 512, 1024, 2048 or 4096) and
// BAKE_BENCH_THREADS (default: the processor count clamped to 1..8) change the input.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchPaintedModel.h"
#include "comms/cMesh.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/win/Thread.h"
#include "tools/BakeParams.h"
#include "tools/BakePipeline.h"

namespace {
using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

float Waves(float u, float v) { return 0.01f * std::sin(u * 40.0f) * std::cos(v * 30.0f); }

struct Kept {
  std::vector<BakeBuffers> rounds;
  static void Keep(void* context, int32_t, const BakeBuffers& b) { static_cast<Kept*>(context)->rounds.push_back(b); }
};

bool SameMaps(const Kept& a, const Kept& b) {
  if (a.rounds.size() != b.rounds.size()) return false;
  for (size_t i = 0; i < a.rounds.size(); ++i) {
    const BakeBuffers &x = a.rounds[i], &y = b.rounds[i];
    if (x.colour != y.colour || x.specular != y.specular || x.tangentNormals != y.tangentNormals ||
        x.worldNormals != y.worldNormals || x.displacement.size() != y.displacement.size() ||
        std::memcmp(x.displacement.data(), y.displacement.data(), x.displacement.size() * sizeof(float)) != 0)
      return false;
  }
  return true;
}
}  // namespace

int main() {
  SuppressProgress(true);
  const int triangles = EnvInt("BAKE_BENCH_TRIANGLES", 1000000);
  const int lowFaces = EnvInt("BAKE_BENCH_LOWFACES", 5000);
  const int side = EnvInt("BAKE_BENCH_MAP", 2048);
  const int threads = EnvInt("BAKE_BENCH_THREADS", BakeThreadCount());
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
  for (int run = 0; run < 2; ++run) {
    request.threads = run == 0 ? 1 : threads;
    request.onRound = &Kept::Keep;
    request.context = run == 0 ? &one : &many;
    const auto start = Clock::now();
    const BakeReport report = RunTextureBake(request);
    seconds[run] = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%d worker%s: %.2f s (%d round%s)\n", report.threads, report.threads == 1 ? "" : "s", seconds[run],
                report.rounds, report.rounds == 1 ? "" : "s");
  }
  delete low;
  const double speedUp = seconds[0] / seconds[1];
  std::printf("speed-up %.2f with %d workers (%.2f per worker; goal 0.75)\n", speedUp, threads, speedUp / threads);
  const bool same = SameMaps(one, many);
  std::printf("maps %s\n", same ? "identical" : "DIFFER");
  return same ? 0 : 1;
}
