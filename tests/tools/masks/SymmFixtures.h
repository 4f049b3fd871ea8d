// Mirror-symmetric test meshes for the topological symmetry: a grid of 2 n x n cells, symmetric about the
// plane x = 0 (the plane's edges are shared), whose cells are quads except a triangle pair, a pentagon with
// its triangle, and a triangle pair on the symmetry line on each half (poles at the diagonal corners and the
// polygons' centres). Options shuffle the vertex order, the polygon order and each polygon's first corner,
// pose the x < 0 half differently (a hinge turn about the y axis and a bump) and replace one quad of that
// half by two triangles. The model is built as the import builds it: one subdivision pass and texel grids.
#pragma once
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "comms/cMesh.h"
#include "model/PolyMesh.h"
#include "tool_framework/TopoSymmetry.h"

namespace symm_test {

struct MeshOptions {
  int N = 8;
  unsigned Seed = 0;          // 0: no shuffling
  bool Posed = false;         // the x < 0 half turned and bent
  bool Deviating = false;     // one quad of the x < 0 half made of two triangles
  int32_t Samples = 20000;    // texel grid budget of the whole model
  bool Flat = false;          // no height: every quad in one plane
  bool Tilt = false;          // the whole mesh turned off the axes (the symmetry plane with it)
  unsigned RotateFaces = 0;   // nonzero: each face's corner loop starts at a random corner (this seed)
};

// The corner indices of a face's loop, closing repeat included.
inline std::vector<int32_t> Loop(PolyMesh& m, int32_t face) {
  std::vector<int32_t> out;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    out.push_back(el.value);
    return true;
  });
  return out;
}

struct GridPoint {
  int x, y;
};
using Polygon = std::vector<GridPoint>;

// The cells of the x > 0 half; cell (i, j) spans x i..i+1, y j..j+1.
inline std::vector<Polygon> HalfPolygons(int N, bool deviate) {
  std::vector<Polygon> out;
  auto quad = [&](int i, int j) { out.push_back({{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}}); };
  const int pi = std::min(3, N - 2), pj = std::min(2, N - 1);  // pentagon cell pi and its neighbour pi + 1
  const int di = std::min(3, N - 1), dj = std::min(5, N - 1);  // the deviating cell
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      if ((i == 1 && j == 1) || (i == 0 && j == std::min(3, N - 1)) || (deviate && i == di && j == dj)) {
        out.push_back({{i, j}, {i + 1, j}, {i + 1, j + 1}});
        out.push_back({{i, j}, {i + 1, j + 1}, {i, j + 1}});
      } else if (i == pi && j == pj) {
        out.push_back({{i, j}, {i + 1, j}, {i + 2, j}, {i + 1, j + 1}, {i, j + 1}});
      } else if (i == pi + 1 && j == pj) {
        out.push_back({{i + 1, j}, {i + 1, j + 1}, {i, j + 1}});
      } else {
        quad(i, j);
      }
    }
  return out;
}

// A fixed turn of about 40 degrees about (1, 2, 3), so no coordinate plane holds a face.
inline Vector3D Tilted(const Vector3D& p) {
  Vector3D k(1, 2, 3);
  k.normalize();
  const float a = 0.7f, c = std::cos(a), s = std::sin(a);
  const Vector3D kxp(k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x);
  return p * c + kxp * s + k * (k.dot(p) * (1 - c));
}

inline float Height(float x, float y) { return 0.3f * std::cos(0.6f * x) * std::sin(0.5f * y + 0.3f); }

// The symmetric mesh; `unposed` receives the positions without the pose (per mesh vertex).
inline comms::cMesh* MakeSymmetricMesh(const MeshOptions& o, std::vector<Vector3D>* unposed = nullptr) {
  const int N = o.N;
  auto id = [&](int x, int y) { return (y * (2 * N + 1)) + (x + N); };
  const int V = (2 * N + 1) * (N + 1);
  std::vector<Polygon> polys;
  for (const Polygon& p : HalfPolygons(N, false)) polys.push_back(p);
  for (Polygon p : HalfPolygons(N, o.Deviating)) {
    // The mirror image, wound the other way so both halves face the same side.
    std::reverse(p.begin(), p.end());
    for (GridPoint& g : p) g.x = -g.x;
    polys.push_back(p);
  }
  std::vector<int> perm(static_cast<size_t>(V));
  for (int i = 0; i < V; ++i) perm[size_t(i)] = i;
  std::mt19937 rng(o.Seed);
  if (o.Seed) {
    std::shuffle(perm.begin(), perm.end(), rng);
    std::shuffle(polys.begin(), polys.end(), rng);
    for (Polygon& p : polys) std::rotate(p.begin(), p.begin() + long(rng() % p.size()), p.end());
  }
  auto* mesh = new comms::cMesh;
  std::vector<Vector3D> pos(static_cast<size_t>(V)), plain(static_cast<size_t>(V));
  std::vector<comms::cVec2> tex(static_cast<size_t>(V));
  for (int y = 0; y <= N; ++y)
    for (int x = -N; x <= N; ++x) {
      Vector3D P(float(x), float(y), o.Flat ? 0.0f : Height(float(x), float(y)));
      if (o.Tilt) P = Tilted(P);
      Vector3D Q = P;
      if (o.Posed && x < 0) {
        const float a = 0.45f, c = std::cos(a), s = std::sin(a);
        Q = Vector3D(c * P.x - s * P.z, P.y + 0.05f * P.x * P.x, s * P.x + c * P.z);
      }
      const size_t k = size_t(perm[size_t(id(x, y))]);
      pos[k] = Q;
      plain[k] = P;
      tex[k].x = float(x + N) / float(2 * N);
      tex[k].y = float(y) / float(N);
    }
  for (int i = 0; i < V; ++i) {
    mesh->Positions.Add(comms::cVec3(pos[size_t(i)].x, pos[size_t(i)].y, pos[size_t(i)].z));
    mesh->TexCoords.Add(tex[size_t(i)]);
  }
  for (const Polygon& p : polys) {
    mesh->Polygons.Add(comms::cPolyRecord(int(p.size()), -1, -1));
    for (const GridPoint& g : p) {
      const int k = perm[size_t(id(g.x, g.y))];
      mesh->Polygons.Add(comms::cPolyRecord(k, k, -1));
    }
  }
  if (unposed) *unposed = plain;
  return mesh;
}

// Builds the model from the given mesh (taken over) as the import does (one subdivision pass, grids).
inline void BuildModelFromMesh(PolyMesh& m, comms::cMesh* mesh, const MeshOptions& o) {
  {
    bool missing = false;
    m.ImportMaterials(*mesh, "symm", &missing);
    delete mesh;
  }
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  {
    VertexKinds kinds;
    kinds.AddRepeat(0, m.Vertices.GetAmount());
    const int32_t F = m.FaceRecords.GetAmount();
    for (int32_t f = 0; f < F; ++f) m.SubdivideFace(f, false, kinds);
  }
  if (o.RotateFaces) {
    std::mt19937 rng(o.RotateFaces);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      std::vector<int32_t> loop = Loop(m, f);
      if (loop.size() != 5) continue;
      const size_t r = rng() % 4;
      size_t k = 0;
      ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        el.value = loop[(k + r) % 4];
        ++k;
        return true;
      });
    }
  }
  m.ComputeVertexNormals();
  m.RenderTexW = m.RenderTexH = 1024;
  m.BuildTexelGrids(o.Samples, false);
}

// Builds the symmetric model from the options as the import does.
inline void BuildSymmetricModel(PolyMesh& m, const MeshOptions& o, std::vector<Vector3D>* unposed = nullptr) {
  BuildModelFromMesh(m, MakeSymmetricMesh(o, unposed), o);
}

inline std::vector<int32_t> FaceVertices(PolyMesh& m, int32_t f) {
  std::vector<int32_t> out;
  for (int32_t c : Loop(m, f)) out.push_back(m.Corners[c].PosIndex);
  return out;
}

// The centre of a face's corners in the given positions (the model's own when empty).
inline Vector3D CornerCentre(PolyMesh& m, int32_t f) {
  const std::vector<int32_t> v = FaceVertices(m, f);
  Vector3D c;
  for (size_t k = 0; k + 1 < v.size(); ++k) c += m.Vertices[v[k]].Pos;
  return v.size() > 1 ? c * (1.0f / float(v.size() - 1)) : c;
}

// The true mirror partner of every face of an unposed symmetric model (-1 none), by the face centres.
inline std::vector<int32_t> TrueMirrorMap(PolyMesh& m) {
  const int32_t F = m.FaceRecords.GetAmount();
  std::map<std::tuple<long, long, long>, int32_t> at;
  auto key = [](const Vector3D& p) {
    return std::make_tuple(std::lround(p.x * 64), std::lround(p.y * 64), std::lround(p.z * 64));
  };
  for (int32_t f = 0; f < F; ++f) at[key(CornerCentre(m, f))] = f;
  std::vector<int32_t> out(size_t(F), -1);
  for (int32_t f = 0; f < F; ++f) {
    Vector3D c = CornerCentre(m, f);
    c.x = -c.x;
    auto it = at.find(key(c));
    if (it != at.end() && it->second != f) out[size_t(f)] = it->second;
  }
  return out;
}

// The polygon whose corners' centre is nearest to (x, y) in the xy-plane of the unposed positions.
inline int32_t PolygonAt(PolyMesh& m, float x, float y) {
  const int32_t P = CountPolygons(m);
  int32_t best = -1;
  float bestD = 1e30f;
  for (int32_t p = 0; p < P; ++p) {
    Vector3D c;
    int n = 0;
    bool first = true;
    ForEachOfKey(m.PolyCorners, UniKey1(uint32_t(p)), [&](auto& el) {
      if (!first) {
        c += m.Vertices[m.Corners[el.value].PosIndex].Pos;
        ++n;
      }
      first = false;
      return true;
    });
    if (!n) continue;
    c *= 1.0f / float(n);
    const float d = (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y);
    if (d < bestD) {
      bestD = d;
      best = p;
    }
  }
  return best;
}

}  // namespace symm_test

namespace symm_test {

// Pairs every face of a model with its mirror image across the plane x = planeX (model units) in the
// symmetry face map, with the rotation code that carries corner k onto the partner's corner (R - k - 1).
inline void PairMirrorFaces(PolyMesh& m, float planeX) {
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) {
    Vector3D c = CornerCentre(m, f);
    c.x = 2 * planeX - c.x;
    for (int32_t g = 0; g < F; ++g) {
      if (g == f || CornerCentre(m, g).distance(c) > 1e-4f) continue;
      const std::vector<int32_t> a = FaceVertices(m, f), b = FaceVertices(m, g);
      for (int32_t R = 0; R < 4; ++R) {
        bool all = true;
        for (int k = 0; k < 4 && all; ++k) {
          Vector3D A = m.Vertices[a[size_t(k)]].Pos;
          A.x = 2 * planeX - A.x;
          all = A.distance(m.Vertices[b[size_t((R - k - 1 + 8) % 4)]].Pos) < 1e-4f;
        }
        if (all) SymmetryFaceMap.Add(UniKey1(uint32_t(f)), SymmetryPartner{g, R});
      }
    }
  }
}

}  // namespace symm_test
