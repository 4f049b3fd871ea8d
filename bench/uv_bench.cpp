// Benchmark of the UV-mapping tool's automatic unwrap on painted models: generated sphere, torus, capped
// cylinder and a 100k-triangle noisy surface, each `AutoEdges` then `Unwrap` on one core, and the import's
// full unwrap ("FULL_UNWRAP", `AutoUnwrapModel`) of the same model.
//
// Per mesh, of the stored layout (what `ApplyUV` gives the model): wall time of the unwrap (and for the
// noisy surface its processor time on all threads and on the calling thread: the chart solve and the
// exhaustive packing's attempts are spread over the worker pool, the rest runs on the calling thread); the number of
// charts (islands: polygons joined by shared uv records); the area-weighted L2 stretch over the whole model
// (the layout scaled once so its uv area is the model's 3D area: a chart laid out at another texel density
// than the rest counts as stretched; per triangle sqrt((s1^2 + s2^2) / 2), 1 is ideal); the worst chart's
// own L2 stretch (each chart at its own 3D area); the share of the model's area stretched over 2x (or folded
// flat) at the model's scale; the utilisation (uv area of the layout over the unit square); and a digest of
// the stored layout (every record's vertex and bits of u, v, every polygon's list), which changes with any
// change of the result.
// Goals, printed beside the noisy surface's figures: unwrap in at most 2 s, L2 stretch at most 1.05, no chart
// over 2, utilisation at least 0.65. OPENBLAS_NUM_THREADS=1 is set when unset; UV_BENCH_CASE=noisy (a part
// of a mesh name) measures that mesh alone; UV_BENCH_THREADS=n lets the unwrap use n processors (1: all of
// it on the calling thread). The machine's load average is printed with the goals.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <vector>

#include "BenchPaintedModel.h"
#include "platform/win/Thread.h"
#include "uv_tool/ChartStretch.h"
#include "uv_tool/UvMapper.h"
#include "platform/win/LargeMemory.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Builder {
  comms::cMesh* mesh = new comms::cMesh;
  int32_t Vertex(float x, float y, float z) {
    mesh->Positions.Add(comms::cVec3(x, y, z));
    comms::cVec2 t;
    t.x = 0;
    t.y = 0;
    mesh->TexCoords.Add(t);
    return mesh->Positions.Count() - 1;
  }
  void Polygon(const std::vector<int32_t>& q) {
    mesh->Polygons.Add(comms::cPolyRecord(int(q.size()), 0, 0));
    for (int32_t k : q) mesh->Polygons.Add(comms::cPolyRecord(k, k, -1));
  }
  // A (w x h) grid of quads over a parametric surface, wrapped in u when asked.
  template <class Fn>
  void Grid(int w, int h, bool wrapU, Fn pos) {
    const int cols = wrapU ? w : w + 1;
    const int32_t base = mesh->Positions.Count();
    for (int j = 0; j <= h; ++j)
      for (int i = 0; i < cols; ++i) {
        const Vector3D p = pos(float(i) / float(w), float(j) / float(h));
        Vertex(p.x, p.y, p.z);
      }
    auto idx = [&](int i, int j) { return base + j * cols + (wrapU ? i % w : i); };
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) Polygon({idx(i, j), idx(i + 1, j), idx(i + 1, j + 1), idx(i, j + 1)});
  }
};

comms::cMesh* MakeSphere() {
  Builder b;
  b.Grid(64, 32, true, [](float u, float v) {
    const float th = u * 2 * kPi, ph = (0.02f + 0.96f * v) * kPi;
    return Vector3D(std::sin(ph) * std::cos(th), std::cos(ph), std::sin(ph) * std::sin(th));
  });
  return b.mesh;
}

comms::cMesh* Torus() {
  Builder b;
  b.Grid(64, 32, true, [](float u, float v) {
    const float a = u * 2 * kPi, c = v * 2 * kPi, r = 1.0f + 0.35f * std::cos(c);
    return Vector3D(r * std::cos(a), 0.35f * std::sin(c), r * std::sin(a));
  });
  return b.mesh;
}

comms::cMesh* Cylinder() {
  Builder b;
  b.Grid(64, 16, true, [](float u, float v) {
    const float a = u * 2 * kPi;
    return Vector3D(std::cos(a), 3.0f * v, std::sin(a));
  });
  // The caps: one 64-gon each, sharing the rims' vertices (rows 0 and 16 of the grid).
  std::vector<int32_t> bottom, top;
  for (int i = 0; i < 64; ++i) {
    bottom.push_back(63 - i);
    top.push_back(16 * 64 + i);
  }
  b.Polygon(bottom);
  b.Polygon(top);
  return b.mesh;
}

comms::cMesh* NoisySurface() {
  Builder b;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
  b.Grid(224, 224, false, [&](float u, float v) {
    return Vector3D(u * 10, 0.6f * std::sin(u * 7) * std::cos(v * 5) + noise(rng), v * 10);
  });
  return b.mesh;
}

double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

struct LayoutFigures {
  int32_t charts = 0;
  double l2 = 0;          // over the model, one scale for the whole layout
  double worstChart = 0;  // the largest chart L2, each chart at its own scale
  double over2 = 0;       // share of the 3D area stretched over 2x or folded, at the model's scale
  double utilisation = 0; // uv area over the unit square
};

// The stored layout measured polygon by polygon (fan triangles of its uv list) against the mapper's
// positions. Charts are found from the records: polygons that share a uv record are one chart.
LayoutFigures MeasureLayout(UvMapper& mapper) {
  LayoutFigures out;
  const int32_t np = mapper.PolygonCount(), nr = mapper.UVs.GetAmount();
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(np));
  std::vector<int32_t> parent(static_cast<size_t>(nr));
  for (int32_t r = 0; r < nr; ++r) parent[size_t(r)] = r;
  auto root = [&](int32_t r) {
    while (parent[size_t(r)] != r) r = parent[size_t(r)] = parent[size_t(parent[size_t(r)])];
    return r;
  };
  for (int32_t p = 0; p < np; ++p) {
    ForEachOfKey(mapper.PolyUVs, UniKey1(uint32_t(p)), [&](auto& el) {
      lists[size_t(p)].push_back(el.value);
      return true;
    });
    for (int32_t r : lists[size_t(p)]) parent[size_t(root(r))] = root(lists[size_t(p)][0]);
  }
  // Fan triangles (uv list closed by its first entry again).
  struct Tri {
    int32_t chart, r[3];
  };
  std::vector<Tri> tris;
  for (auto& l : lists)
    for (size_t j = 2; j + 1 < l.size(); ++j) tris.push_back({root(l[0]), {l[0], l[j - 1], l[j]}});
  std::map<int32_t, double> orientation;
  auto uv = [&](int32_t r) { return mapper.UVs[r]; };
  auto pos = [&](int32_t r) { return mapper.Positions[mapper.UVs[r].Vertex]; };
  for (const Tri& t : tris) {
    const UvRecord a = uv(t.r[0]), b = uv(t.r[1]), c = uv(t.r[2]);
    orientation[t.chart] += (b.U - a.U) * (c.V - a.V) - (c.U - a.U) * (b.V - a.V);
  }
  out.charts = int32_t(orientation.size());
  std::map<int32_t, ChartStretch> charts;
  ChartStretch model;
  std::vector<std::pair<ChartStretch, double>> each;
  for (const Tri& t : tris) {
    const UvRecord a = uv(t.r[0]), b = uv(t.r[1]), c = uv(t.r[2]);
    ChartStretch one;
    one.Add(pos(t.r[0]), pos(t.r[1]), pos(t.r[2]), a.U, a.V, b.U, b.V, c.U, c.V,
            orientation[t.chart] < 0 ? -1.0 : 1.0);
    charts[t.chart].Merge(one);
    model.Merge(one);
    each.emplace_back(one, 0.0);
  }
  out.l2 = model.L2();
  for (auto& [id, c] : charts) out.worstChart = std::max(out.worstChart, c.L2());
  // A triangle's own stretch at the model's scale: its raw s^2 times the model's uv-to-3D area ratio.
  const double ratio = model.Area3 > 0 ? model.AreaUv / model.Area3 : 0;
  double bad = 0, all = 0;
  for (auto& [one, unused] : each) {
    all += one.Area3 + one.Folded;
    if (one.Folded > 0 || (one.Area3 > 0 && std::sqrt(one.Weighted / one.Area3 * ratio) > 2)) bad += one.Area3 + one.Folded;
    out.utilisation += one.AreaUv;
  }
  out.over2 = all > 0 ? bad / all : 0;
  return out;
}

// FNV-1a over the stored records and every polygon's list of them.
uint32_t LayoutDigest(UvMapper& mapper) {
  uint32_t h = 2166136261u;
  auto add = [&](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 16777619u;
  };
  for (int32_t r = 0; r < mapper.UVs.GetAmount(); ++r) {
    const UvRecord& rec = mapper.UVs[r];
    add(&rec.Vertex, sizeof rec.Vertex);
    add(&rec.U, sizeof rec.U);
    add(&rec.V, sizeof rec.V);
  }
  for (int32_t p = 0; p < mapper.PolygonCount(); ++p)
    ForEachOfKey(mapper.PolyUVs, UniKey1(uint32_t(p)), [&](auto& el) {
      add(&el.value, sizeof el.value);
      return true;
    });
  return h;
}

double ModelLayoutArea(PolyMesh& model) {
  double area = 0;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    std::vector<int32_t> r;
    ForEachOfKey(model.PolyCorners, UniKey1(uint32_t(f)), [&](auto& el) {
      r.push_back(el.value);
      return true;
    });
    for (size_t j = 2; j + 1 < r.size(); ++j) {
      const CornerRecord &a = model.Corners[r[0]], &b = model.Corners[r[j - 1]], &c = model.Corners[r[j]];
      area += 0.5 * std::fabs((b.U - a.U) * (c.V - a.V) - (c.U - a.U) * (b.V - a.V));
    }
  }
  return area;
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  setenv("OPENBLAS_NUM_THREADS", "1", 0);
  if (const char* threads = std::getenv("UV_BENCH_THREADS")) platform::SetProcessorCountForTests(std::atoi(threads));
  struct Case {
    const char* name;
    comms::cMesh* (*make)();
  } cases[] = {{"sphere", MakeSphere}, {"torus", Torus}, {"capped cylinder", Cylinder}, {"noisy surface", NoisySurface}};
  std::printf("%-16s %9s %8s %8s %7s %8s %7s %7s %7s %9s | %9s %8s\n", "mesh", "triangles", "edges s", "unwrap s",
              "charts", "L2", "worst", ">2x", "used", "digest", "full s", "used");
  LayoutFigures noisy;
  double noisyTime = 0, noisyCpu = 0, noisyThread = 0;
  const char* only = std::getenv("UV_BENCH_CASE");  // a part of a mesh name: only that mesh
  for (const Case& c : cases) {
    if (only && !std::strstr(c.name, only)) continue;
    PolyMesh model;
    bench_support::ImportBenchMesh(model, c.make());
    model.ViewScale = 1;
    UvMapper mapper;
    mapper.BuildFromModel(model);
    int32_t triangles = 0;
    DynArray<int32_t, 15> list;
    for (int32_t p = 0; p < mapper.PolygonCount(); ++p) triangles += std::max(mapper.GetPolygon(p, list) - 3, 0);
    auto t0 = std::chrono::steady_clock::now();
    mapper.AutoEdges();
    const double edges = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    const double thread0 = platform::GetThreadCpuSeconds();
    const bool packed = mapper.Unwrap();
    const double unwrap = Seconds(t0), unwrapCpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    const double unwrapThread = platform::GetThreadCpuSeconds() - thread0;
    const LayoutFigures f = MeasureLayout(mapper);

    PolyMesh full;
    bench_support::ImportBenchMesh(full, c.make());
    full.ViewScale = 1;
    t0 = std::chrono::steady_clock::now();
    AutoUnwrapModel(full, false);
    const double fullTime = Seconds(t0);
    std::printf("%-16s %9d %8.3f %8.3f %7d %8.4f %7.3f %6.1f%% %6.3f%s %08x | %9.3f %6.1f%%\n", c.name, int(triangles),
                edges, unwrap, int(f.charts), f.l2, f.worstChart, 100 * f.over2, f.utilisation, packed ? "" : "!",
                unsigned(LayoutDigest(mapper)), fullTime, 100 * ModelLayoutArea(full));
    if (c.make == NoisySurface) {
      noisy = f;
      noisyTime = unwrap;
      noisyCpu = unwrapCpu;
      noisyThread = unwrapThread;
    }
  }
  std::printf("\nnoisy surface, AutoEdges + Unwrap (! after a figure: goal missed); load average (1 min) %.2f\n",
              bench_support::LoadAverage());
  auto line = [](const char* what, double value, const char* goal, bool met) {
    std::printf("  %-28s %10.4f   goal %s%s\n", what, value, goal, met ? "" : "   !");
  };
  line("unwrap time (s)", noisyTime, "<= 2", noisyTime <= 2);
  std::printf("  %-28s %10.4f   (all threads; the wall time on an idle machine when on one)\n", "unwrap processor time (s)",
              noisyCpu);
  std::printf("  %-28s %10.4f\n", "calling thread's time (s)", noisyThread);
  line("L2 stretch over the model", noisy.l2, "<= 1.05", noisy.l2 <= 1.05);
  line("worst chart L2 stretch", noisy.worstChart, "<= 2", noisy.worstChart <= 2);
  line("area over 2x or folded", noisy.over2, "0 (no chart over 2x)", noisy.over2 == 0);
  line("utilisation", noisy.utilisation, ">= 0.65", noisy.utilisation >= 0.65);
  std::printf("  %-28s %10d\n", "charts", int(noisy.charts));
  return 0;
}
