// Small meshes for the unwrapper's tests, built through the same setters the UV-mapping tool uses.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "uv_lscm/LscmMesh.h"

namespace lscm_test {

struct Tri {
  int32_t a, b, c;
  int16_t seams = 0;
  int32_t cluster = 1;
};

// A heap mesh of its own, freed on destruction.
struct TestMesh {
  LscmMesh* mesh = LscmNewMesh();
  std::vector<int32_t> clusterOf;

  TestMesh(const std::vector<std::array<float, 3>>& verts, const std::vector<Tri>& tris) {
    LscmAllocArrays(mesh, int32_t(verts.size()), int32_t(tris.size()));
    for (size_t i = 0; i < verts.size(); ++i)
      LscmSetVertex(mesh, int32_t(i), verts[i][0], verts[i][1], verts[i][2], int32_t(i));
    for (size_t i = 0; i < tris.size(); ++i) {
      LscmSetFace(mesh, int32_t(i), tris[i].a, tris[i].b, tris[i].c, int32_t(i), tris[i].seams);
      clusterOf.push_back(tris[i].cluster);
    }
    LscmSetFaceCount(mesh, int32_t(tris.size()));
  }
  ~TestMesh() {
    LscmFreeArrays(mesh);
    LscmDeleteMesh(mesh);
  }
  TestMesh(const TestMesh&) = delete;
  TestMesh& operator=(const TestMesh&) = delete;

  int32_t Solve(int32_t cluster = 1) { return LscmSolveGroup(mesh, clusterOf.data(), cluster); }
  float* Uv(int32_t face, int corner) { return mesh->texFaces[face].uv[corner]; }
};

// A w x h grid of quads as triangles in the plane z = 0, scaled by `cell`.
inline void Grid(int w, int h, float cell, std::vector<std::array<float, 3>>& verts, std::vector<Tri>& tris) {
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) verts.push_back({x * cell, y * cell, 0.0f});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int32_t i = y * (w + 1) + x;
      tris.push_back({i, i + 1, i + w + 2});
      tris.push_back({i, i + w + 2, i + w + 1});
    }
}

inline float Dist(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

}  // namespace lscm_test
