// Benchmark of the conformal unwrapper in the UV-mapping tool's calling order: generated meshes (sphere,
// torus, capped cylinder, a 100k-triangle noisy height field) cut into disk-like clusters, seam bits on
// every edge between two clusters (on both faces, as the tool sets them), one smoothing pass, one solve per
// cluster, the common scale and the export of every cluster.
//
// Per cluster: solve time, mean and 95th-percentile angle distortion |θuv - θ3d| / θ3d over all corners,
// and the area-weighted L2 stretch with the uv area scaled to the 3D area (1 is ideal).
// Run with OPENBLAS_NUM_THREADS=1 (set here when unset) for one-core figures.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "uv_lscm/LscmExport.h"
#include "uv_lscm/LscmMesh.h"
#include "platform/win/LargeMemory.h"

namespace {

struct Mesh {
  const char* name;
  std::vector<std::array<float, 3>> v;
  std::vector<std::array<int32_t, 3>> t;
  std::vector<int32_t> cluster;
};

constexpr float kPi = 3.14159265f;

// A (w x h) grid of quads over a parametric surface; cluster of each quad from its cell.
template <class Fn, class Cl>
void ParamGrid(Mesh& m, int w, int h, bool wrapU, Fn pos, Cl clusterOf) {
  const int cols = wrapU ? w : w + 1;
  const int32_t base = int32_t(m.v.size());
  for (int j = 0; j <= h; ++j)
    for (int i = 0; i < cols; ++i) m.v.push_back(pos(float(i) / float(w), float(j) / float(h)));
  auto idx = [&](int i, int j) { return base + j * cols + (wrapU ? i % w : i); };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int32_t c = clusterOf(i, j);
      m.t.push_back({idx(i, j), idx(i + 1, j), idx(i + 1, j + 1)});
      m.t.push_back({idx(i, j), idx(i + 1, j + 1), idx(i, j + 1)});
      m.cluster.push_back(c);
      m.cluster.push_back(c);
    }
}

Mesh Sphere() {
  Mesh m{"sphere", {}, {}, {}};
  // Latitude bands of 60 degrees between the caps' rims, six sectors each: every cluster is a disk.
  ParamGrid(m, 96, 48, true,
            [](float u, float v) {
              const float th = u * 2 * kPi, ph = (0.02f + 0.96f * v) * kPi;
              return std::array<float, 3>{std::sin(ph) * std::cos(th), std::sin(ph) * std::sin(th), std::cos(ph)};
            },
            [](int i, int j) { return 1 + (j * 3 / 48) * 6 + i * 6 / 96; });
  return m;
}

Mesh Torus() {
  Mesh m{"torus", {}, {}, {}};
  ParamGrid(m, 96, 48, true,
            [](float u, float v) {
              const float a = u * 2 * kPi, b = v * 2 * kPi, r = 1.0f + 0.35f * std::cos(b);
              return std::array<float, 3>{r * std::cos(a), r * std::sin(a), 0.35f * std::sin(b)};
            },
            [](int i, int j) { return 1 + (j * 4 / 48) * 8 + i * 8 / 96; });
  return m;
}

Mesh Cylinder() {
  Mesh m{"capped cylinder", {}, {}, {}};
  ParamGrid(m, 64, 32, true,
            [](float u, float v) {
              const float a = u * 2 * kPi;
              return std::array<float, 3>{std::cos(a), std::sin(a), 3.0f * v};
            },
            [](int i, int) { return 1 + i * 2 / 64; });
  // Caps: fans of rings around the axis, one cluster each.
  for (int cap = 0; cap < 2; ++cap) {
    const float z = cap ? 3.0f : 0.0f;
    const int32_t centre = int32_t(m.v.size());
    m.v.push_back({0, 0, z});
    const int rings = 8;
    for (int r = 1; r <= rings; ++r)
      for (int i = 0; i < 64; ++i) {
        const float a = float(i) / 64.0f * 2 * kPi, rad = float(r) / rings;
        m.v.push_back({rad * std::cos(a), rad * std::sin(a), z});
      }
    auto ring = [&](int r, int i) { return r == 0 ? centre : centre + 1 + (r - 1) * 64 + i % 64; };
    for (int r = 0; r < rings; ++r)
      for (int i = 0; i < 64; ++i) {
        if (r == 0) {
          m.t.push_back({centre, ring(1, i), ring(1, i + 1)});
          m.cluster.push_back(3 + cap);
          continue;
        }
        m.t.push_back({ring(r, i), ring(r + 1, i), ring(r + 1, i + 1)});
        m.t.push_back({ring(r, i), ring(r + 1, i + 1), ring(r, i + 1)});
        m.cluster.push_back(3 + cap);
        m.cluster.push_back(3 + cap);
      }
  }
  return m;
}

Mesh HeightField() {
  Mesh m{"noisy height field", {}, {}, {}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
  ParamGrid(m, 224, 224, false,
            [&](float u, float v) {
              return std::array<float, 3>{u * 10, v * 10,
                                          0.6f * std::sin(u * 7) * std::cos(v * 5) + noise(rng)};
            },
            [](int, int) { return 1; });
  return m;
}

float Angle(const float* p, const float* q, const float* r, int dim) {
  double a = 0, b = 0, ab = 0;
  for (int k = 0; k < dim; ++k) {
    const double x = q[k] - p[k], y = r[k] - p[k];
    a += x * x;
    b += y * y;
    ab += x * y;
  }
  if (a <= 0 || b <= 0) return 0;
  return float(std::acos(std::clamp(ab / std::sqrt(a * b), -1.0, 1.0)));
}

struct Stats {
  double meanAngle = 0, p95Angle = 0, stretch = 0;
};

Stats Measure(const LscmMesh* mesh, const std::vector<int32_t>& clusterOf, int32_t k) {
  std::vector<float> dist;
  double a3 = 0, auv = 0;
  struct Tri { double area3; double g2; double G2; double auv; };
  std::vector<Tri> tris;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (clusterOf[size_t(f)] != k) continue;
    const float* P[3];
    const float* U[3];
    for (int c = 0; c < 3; ++c) {
      P[c] = mesh->verts[mesh->faces[f].v[c]].co;
      U[c] = mesh->texFaces[f].uv[c];
    }
    for (int c = 0; c < 3; ++c) {
      const float t3 = Angle(P[c], P[(c + 1) % 3], P[(c + 2) % 3], 3);
      const float tu = Angle(U[c], U[(c + 1) % 3], U[(c + 2) % 3], 2);
      if (t3 > 0) dist.push_back(std::fabs(tu - t3) / t3);
    }
    // Stretch of the map from the triangle's own 2D frame to uv (singular values of its Jacobian).
    double e1[3], e2[3];
    for (int a = 0; a < 3; ++a) { e1[a] = P[1][a] - P[0][a]; e2[a] = P[2][a] - P[0][a]; }
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    if (l1 <= 0) continue;
    const double x2 = l1, x3 = (e2[0] * e1[0] + e2[1] * e1[1] + e2[2] * e1[2]) / l1;
    const double cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double area2 = std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]);
    const double y3 = area2 / l1;
    if (y3 <= 0) continue;
    const double du1 = U[1][0] - U[0][0], dv1 = U[1][1] - U[0][1], du2 = U[2][0] - U[0][0], dv2 = U[2][1] - U[0][1];
    // J = [d(uv)/dx, d(uv)/dy]: columns from the two edges.
    const double Sx[2] = {du1 / x2, dv1 / x2};
    const double Sy[2] = {(du2 - x3 * Sx[0]) / y3, (dv2 - x3 * Sx[1]) / y3};
    const double a = Sx[0] * Sx[0] + Sx[1] * Sx[1], c = Sy[0] * Sy[0] + Sy[1] * Sy[1];
    const double b = Sx[0] * Sy[0] + Sx[1] * Sy[1];
    const double root = std::sqrt((a - c) * (a - c) + 4 * b * b);
    const double uvArea = std::fabs(du1 * dv2 - du2 * dv1) / 2;
    tris.push_back({area2 / 2, (a + c - root) / 2, (a + c + root) / 2, uvArea});
    a3 += area2 / 2;
    auv += uvArea;
  }
  Stats s;
  if (!dist.empty()) {
    double sum = 0;
    for (float d : dist) sum += d;
    s.meanAngle = sum / double(dist.size());
    std::sort(dist.begin(), dist.end());
    s.p95Angle = dist[size_t(0.95 * double(dist.size() - 1))];
  }
  // Scaling uv by k multiplies squared singular values by k^2; k^2 = a3 / auv makes the areas equal.
  const double k2 = auv > 0 ? a3 / auv : 0;
  double num = 0;
  for (const Tri& t : tris) num += t.area3 * (t.g2 + t.G2) / 2 * k2;
  s.stretch = a3 > 0 ? std::sqrt(num / a3) : 0;
  return s;
}

void Run(const Mesh& m) {
  LscmMesh* mesh = GetLscmMesh();
  const int32_t nf = int32_t(m.t.size());
  LscmAllocArrays(mesh, int32_t(m.v.size()), nf);
  for (size_t i = 0; i < m.v.size(); ++i) LscmSetVertex(mesh, int32_t(i), m.v[i][0], m.v[i][1], m.v[i][2], int32_t(i));
  // Seam bits on both faces of every edge between two clusters.
  std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int>>> edges;
  for (int32_t f = 0; f < nf; ++f)
    for (int e = 0; e < 3; ++e) {
      int32_t a = m.t[size_t(f)][size_t(e)], b = m.t[size_t(f)][size_t((e + 1) % 3)];
      edges[{std::min(a, b), std::max(a, b)}].push_back({f, e});
    }
  std::vector<int16_t> seams(size_t(nf), 0);
  for (auto& [key, users] : edges) {
    bool cut = false;
    for (auto& u : users) cut |= m.cluster[size_t(u.first)] != m.cluster[size_t(users[0].first)];
    if (cut)
      for (auto& u : users) seams[size_t(u.first)] = int16_t(seams[size_t(u.first)] | (1 << u.second));
  }
  for (int32_t f = 0; f < nf; ++f) {
    const auto& t = m.t[size_t(f)];
    LscmSetFace(mesh, f, t[0], t[1], t[2], f, seams[size_t(f)]);
  }
  LscmSetFaceCount(mesh, nf);
  LscmSmoothVertices(mesh, 1);
  const int32_t clusters = *std::max_element(m.cluster.begin(), m.cluster.end());
  std::printf("\n%s: %zu vertices, %d triangles, %d clusters\n", m.name, m.v.size(), nf, clusters);
  std::printf("%8s %9s %10s %12s %12s %9s\n", "cluster", "triangles", "solve ms", "mean angle", "p95 angle", "stretch");
  for (int32_t k = 1; k <= clusters; ++k) {
    const auto start = std::chrono::steady_clock::now();
    LscmSolveGroup(mesh, m.cluster.data(), k);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const Stats s = Measure(mesh, m.cluster, k);
    const long tris = std::count(m.cluster.begin(), m.cluster.end(), k);
    std::printf("%8d %9ld %10.2f %11.3f%% %11.3f%% %9.4f\n", k, tris, ms, 100 * s.meanAngle, 100 * s.p95Angle,
                s.stretch);
  }
  const float scale = LscmGlobalScale(mesh);
  LscmClusterOf = const_cast<int32_t*>(m.cluster.data());
  const auto start = std::chrono::steady_clock::now();
  for (int32_t k = 0; k < clusters; ++k) {
    LscmExportVertex* records;
    int32_t *idx, *ids, nr, ni;
    LscmExportStatic(k, &records, &nr, &idx, &ni, &ids);
    LscmFreeExport(records, idx, ids);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("common scale %.6f, export of all clusters %.2f ms\n", scale, ms);
  LscmClusterOf = nullptr;
  LscmFreeArrays(mesh);
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  setenv("OPENBLAS_NUM_THREADS", "1", 0);
  Run(Sphere());
  Run(Torus());
  Run(Cylinder());
  Run(HeightField());
  return 0;
}
