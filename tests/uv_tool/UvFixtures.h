// Small models for the UV tool's tests: a quad strip (optionally with a break in its texture mapping), a
// torus of quads (every vertex of valence 4) and the shared sheet and cube of the model tests.
#pragma once
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "app_options/OptionsShell.h"
#include "model/ModelFixtures.h"
#include "model/PolyMesh.h"
#include "tools/UndoFixtures.h"
#include "uv_tool/UvMapTool.h"
#include "uv_tool/UvMapper.h"

namespace uv_test {

using model_test::Poly;

// A strip of n unit quads along x (vertices 0..n on y = 0, n+1..2n+1 on y = 1). With `breakAt` > 0 the
// quads from `breakAt` on use texture coordinates of their own, so the edge x = breakAt is a seam.
inline comms::cMesh* MakeStrip(int n, int breakAt = 0) {
  std::vector<Vector3D> pos;
  std::vector<std::pair<float, float>> uv;
  for (int y = 0; y <= 1; ++y)
    for (int x = 0; x <= n; ++x) {
      pos.emplace_back(float(x), float(y), 0.0f);
      uv.emplace_back(float(x) / float(n), float(y));
    }
  const int shifted = int(uv.size());
  for (int y = 0; y <= 1; ++y)
    for (int x = 0; x <= n; ++x) uv.emplace_back(float(x) / float(n) + 0.5f, float(y));
  std::vector<Poly> polys;
  for (int x = 0; x < n; ++x) {
    std::vector<int> q = {x, x + 1, x + n + 2, x + n + 1};
    std::vector<int> t = q;
    if (breakAt > 0 && x >= breakAt)
      for (int& k : t) k += shifted;
    polys.push_back({q, t});
  }
  return model_test::MakeMesh(pos, uv, polys);
}

// A torus of n x m quads with continuous texture coordinates across every edge but the two wrap seams.
inline comms::cMesh* MakeTorus(int n, int m, float R = 3, float r = 1) {
  std::vector<Vector3D> pos;
  std::vector<std::pair<float, float>> uv;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * float(i) / float(n), b = 6.2831853f * float(j) / float(m);
      pos.emplace_back((R + r * std::cos(b)) * std::cos(a), r * std::sin(b), (R + r * std::cos(b)) * std::sin(a));
    }
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i) uv.emplace_back(float(i) / float(n), float(j) / float(m));
  std::vector<Poly> polys;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      const int i1 = (i + 1) % n, j1 = (j + 1) % m;
      std::vector<int> q = {j * n + i, j * n + i1, j1 * n + i1, j1 * n + i};
      const int t0 = j * (n + 1) + i;
      std::vector<int> t = {t0, t0 + 1, t0 + n + 2, t0 + n + 1};
      polys.push_back({q, t});
    }
  return model_test::MakeMesh(pos, uv, polys);
}

// A model and its mapper built from a mesh.
struct Mapped {
  PolyMesh model;
  UvMapper mapper;
  explicit Mapped(comms::cMesh* mesh) {
    model_test::Build(model, mesh);
    mapper.BuildFromModel(model);
  }
};

inline std::set<std::pair<int, int>> SeamSet(UvMapper& m) {
  std::set<std::pair<int, int>> out;
  UvEdgeTable::Cursor c;
  m.Seams.FindAll(c);
  for (int32_t i; (i = m.Seams.NextIndex(c)) >= 0;) {
    auto* el = m.Seams.GetElement(i);
    out.insert({int(el->key.k1), int(el->key.k2)});
  }
  return out;
}

inline std::vector<int> ClusterIds(UvMapper& m) {
  std::vector<int> out;
  for (int32_t p = 0; p < m.Faces.GetAmount(); ++p) out.push_back(m.Faces[p].Cluster);
  return out;
}

inline std::vector<std::pair<int, int>> Edges(const DynArray<UvEdge, 15>& list) {
  std::vector<std::pair<int, int>> out;
  for (int32_t i = 0; i < list.GetAmount(); ++i) out.push_back({list.Values[i].A, list.Values[i].B});
  return out;
}

// The layout tool's steps on the painted model, with `Shell` answering the dialogs: an empty model and
// mapper before and after, one solver thread.
template <class Shell>
class UvStepsFixture : public undo_test::UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    SetOptionsShell(&shell);
    UV_map_Tool::Instance.Mapper.Clear();
    GetPolyMesh().Clear(false);
    UV_map_Tool::UV_WorkMode = 1;
  }
  void TearDown() override {
    SetOptionsShell(nullptr);
    UV_map_Tool::Instance.Deactivate();
    UV_map_Tool::Instance.Mapper.Clear();
    GetPolyMesh().Clear(false);
    UndoStoreFixture::TearDown();
  }
  Shell shell;
};

}  // namespace uv_test
