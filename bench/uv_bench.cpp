// Benchmark of the UV-mapping tool's automatic unwrap on painted models: generated sphere, torus, capped
// cylinder and a 100k-triangle noisy surface, each `AutoEdges` then `Unwrap` on one core, and the import's
// full unwrap ("FULL_UNWRAP", `AutoUnwrapModel`) of the same model.
//
// Per mesh: wall time; the area-weighted L2 stretch of the clusters as the conformal core solves them
// (before packing and the atlas normalisation; each cluster's uv area scaled to its 3D area; per triangle
// sqrt((s1^2 + s2^2) / 2), 1 is ideal); and the packing efficiency (uv area of the stored layout over the
// unit square). Goal: the 100k mesh unwrapped in at most 2 s. OPENBLAS_NUM_THREADS=1 is set when unset.
//
// The noisy surface's stretch (about 6) is the input's roughness, not a broken solve: its noise of +-0.02 on
// cells 0.045 wide tilts neighbouring triangles by up to ~40 degrees, so no triangle can be mapped conformally
// and the solve, held only by its two pins, lets the scale drift across the sheet. The sheet's x and z extents
// are equal, so both pins (lowest and highest z, first vertex wins) lie on the x = 0 edge; the uv/3D area
// ratio is ~100 along that edge and falls to ~0.0005 at the far side (1st to 99th percentile: 16 to 0.002),
// with no folded triangle. Without the noise the same sheet gives 1.0004; noise 0.005 gives 1.21, 0.01 3.25;
// pinned at opposite corners instead (tried, not kept) it gives 3.50.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "BenchPaintedModel.h"
#include "uv/lscm/LscmExport.h"
#include "uv/lscm/LscmMesh.h"
#include "uv/tool/UvMapper.h"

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

// The conformal solve as `UvMapper::Unwrap` runs it, on a private mesh; the area-weighted L2 stretch of the
// solved clusters against the mapper's positions.
double SolvedStretch(UvMapper& mapper) {
  LscmMesh* mesh = LscmNewMesh();
  DynArray<int32_t, 15> list;
  int32_t room = 0;
  for (int32_t p = 0; p < mapper.PolygonCount(); ++p) room += 2 * std::max(mapper.GetPolygon(p, list) - 3, 0);
  if (!LscmAllocArrays(mesh, mapper.VertexCount(), room)) return 0;
  for (int32_t i = 0; i < mapper.VertexCount(); ++i) {
    const Vector3D& q = mapper.Positions[i];
    LscmSetVertex(mesh, i, q.x, q.y, q.z, i);
  }
  std::vector<int32_t> groups;
  const int32_t m = mapper.FillLscmFaces(mesh, groups);
  LscmSetFaceCount(mesh, int32_t(groups.size()));
  LscmSmoothVertices(mesh, 1);
  for (int32_t c = 1; c <= m; ++c) LscmSolveGroup(mesh, groups.data(), c);
  double sum = 0, area = 0;
  for (int32_t k = 0; k < m; ++k) {
    LscmExportVertex* r = nullptr;
    int32_t rc = 0, ic = 0, *idx = nullptr, *src = nullptr;
    if (!LscmExportGroup(mesh, k, groups.data(), &r, &rc, &idx, &ic, &src)) continue;
    double a3 = 0, a2 = 0;
    for (int32_t t = 0; t + 2 < ic; t += 3) {
      const Vector3D p0 = mapper.Positions[r[idx[t]].sourceIndex], p1 = mapper.Positions[r[idx[t + 1]].sourceIndex],
                     p2 = mapper.Positions[r[idx[t + 2]].sourceIndex];
      a3 += TriangleArea3D(p0, p1, p2);
      a2 += 0.5 * std::fabs((r[idx[t + 1]].u - r[idx[t]].u) * (r[idx[t + 2]].v - r[idx[t]].v) -
                            (r[idx[t + 2]].u - r[idx[t]].u) * (r[idx[t + 1]].v - r[idx[t]].v));
    }
    const double scale = a2 > 0 ? std::sqrt(a3 / a2) : 0;
    for (int32_t t = 0; t + 2 < ic && scale > 0; t += 3) {
      const LscmExportVertex &q0 = r[idx[t]], &q1 = r[idx[t + 1]], &q2 = r[idx[t + 2]];
      const Vector3D p0 = mapper.Positions[q0.sourceIndex], p1 = mapper.Positions[q1.sourceIndex],
                     p2 = mapper.Positions[q2.sourceIndex];
      const double u0 = q0.u * scale, v0 = q0.v * scale, u1 = q1.u * scale, v1 = q1.v * scale,
                   u2 = q2.u * scale, v2 = q2.v * scale;
      const double A = 0.5 * ((u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0));
      const double a = TriangleArea3D(p0, p1, p2);
      if (std::fabs(A) < 1e-12 || a <= 0) continue;
      const Vector3D Ss = (p0 * float(v1 - v2) + p1 * float(v2 - v0) + p2 * float(v0 - v1)) * float(1 / (2 * A));
      const Vector3D St = (p0 * float(u2 - u1) + p1 * float(u0 - u2) + p2 * float(u1 - u0)) * float(1 / (2 * A));
      sum += a * (Ss.dot(Ss) + St.dot(St)) / 2;
      area += a;
    }
    LscmFreeExport(r, idx, src);
  }
  LscmFreeArrays(mesh);
  LscmDeleteMesh(mesh);
  return area > 0 ? std::sqrt(sum / area) : 0;
}

// Summed uv area of the stored layout (the unit square is 1).
double LayoutArea(UvMapper& mapper) {
  double area = 0;
  for (int32_t p = 0; p < mapper.PolygonCount(); ++p) {
    std::vector<int32_t> r;
    ForEachOfKey(mapper.PolyUVs, UniKey1(uint32_t(p)), [&](auto& el) {
      r.push_back(el.value);
      return true;
    });
    for (size_t j = 2; j + 1 < r.size(); ++j) {
      const UvRecord &a = mapper.UVs[r[0]], &b = mapper.UVs[r[j - 1]], &c = mapper.UVs[r[j]];
      area += 0.5 * std::fabs((b.U - a.U) * (c.V - a.V) - (c.U - a.U) * (b.V - a.V));
    }
  }
  return area;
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

int main() {
  setenv("OPENBLAS_NUM_THREADS", "1", 0);
  struct Case {
    const char* name;
    comms::cMesh* (*make)();
  } cases[] = {{"sphere", MakeSphere}, {"torus", Torus}, {"capped cylinder", Cylinder}, {"noisy surface", NoisySurface}};
  std::printf("%-16s %9s %9s %8s %8s %9s %8s | %9s %8s\n", "mesh", "triangles", "clusters", "edges s", "unwrap s",
              "stretch", "packing", "full s", "packing");
  for (const Case& c : cases) {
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
    const bool packed = mapper.Unwrap();
    const double unwrap = Seconds(t0);
    const double stretch = SolvedStretch(mapper);
    const double packing = LayoutArea(mapper);

    PolyMesh full;
    bench_support::ImportBenchMesh(full, c.make());
    full.ViewScale = 1;
    t0 = std::chrono::steady_clock::now();
    AutoUnwrapModel(full, false);
    const double fullTime = Seconds(t0);
    std::printf("%-16s %9d %9d %8.3f %8.3f %9.4f %7.1f%%%s | %9.3f %7.1f%%\n", c.name, int(triangles),
                int(mapper.Clusters.GetAmount()), edges, unwrap, stretch, 100 * packing, packed ? "" : "!",
                fullTime, 100 * ModelLayoutArea(full));
  }
  return 0;
}
