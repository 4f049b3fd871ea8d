// Small models built in code for the painted-model tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "comms/cMesh.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"

namespace model_test {

// Face f's samples as whole 48-byte records (Pos, Normal, Color, the freeze value, Alpha, then the base
// normal), the bytes the hashes of painted results were pinned on.
inline std::vector<uint8_t> WholeSamples(const PolyMesh& m, int32_t f) {
  const FaceRecord& r = m.FaceRecords[f];
  const size_t n = r.Samples ? size_t(r.GridW) * size_t(r.GridH) : 0;
  std::vector<uint8_t> out(n * kStoredSampleBytes);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* at = out.data() + i * kStoredSampleBytes;
    const float freeze = SampleFreeze(m, f, int64_t(i));
    std::memcpy(at, &r.Samples[i], 28);  // Pos, Normal, Color
    std::memcpy(at + 28, &freeze, 4);
    std::memcpy(at + 32, &r.Samples[i].Alpha, 4);
    std::memcpy(at + 36, &BaseNormalAt(r, int32_t(i)), sizeof(Vector3D));
  }
  return out;
}

// n texels of layer `layerId` as whole 24-byte records (Displacement, Color, Weight, then the relief the
// composition gives them, 0 in a layer the model lacks), the bytes the hashes of painted results were
// pinned on.
inline std::vector<uint8_t> WholeTexels(const PolyMesh& m, int32_t layerId, const LayerTexel* t, size_t n) {
  const OneLayerInfo* L = nullptr;
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j)
    if (m.Layers.Values[j] && m.Layers.Values[j]->LayerID == layerId) L = m.Layers.Values[j];
  std::vector<uint8_t> out(n * 24);
  for (size_t i = 0; i < n; ++i) {
    const float relief = L ? ReliefOf(L->EmbossPower, t[i].Weight, m.ViewScale) : 0.0f;
    std::memcpy(out.data() + i * 24, &t[i], 20);
    std::memcpy(out.data() + i * 24 + 20, &relief, 4);
  }
  return out;
}

struct Poly {
  Poly(std::vector<int> p, std::vector<int> t = {}) : positions(std::move(p)), texcoords(std::move(t)) {}
  std::vector<int> positions;
  std::vector<int> texcoords;  // empty: none (-1)
  int material = -1;
  int node = -1;
};

// An exchange mesh with the given positions, texture coordinates and polygons (no normals).
inline comms::cMesh* MakeMesh(const std::vector<Vector3D>& positions, const std::vector<std::pair<float, float>>& uvs,
                              const std::vector<Poly>& polys) {
  auto* m = new comms::cMesh;
  for (const Vector3D& p : positions) m->Positions.Add(comms::cVec3(p.x, p.y, p.z));
  for (auto [u, v] : uvs) {
    comms::cVec2 t;
    t.x = u;
    t.y = v;
    m->TexCoords.Add(t);
  }
  for (const Poly& p : polys) {
    m->Polygons.Add(comms::cPolyRecord(int(p.positions.size()), p.material, p.node));
    for (size_t k = 0; k < p.positions.size(); ++k)
      m->Polygons.Add(comms::cPolyRecord(p.positions[k], p.texcoords.empty() ? -1 : p.texcoords[k], -1));
  }
  return m;
}

// A flat grid of nx x ny quads in the XY plane, texture coordinates spanning 0..1.
inline comms::cMesh* MakeSheet(int nx, int ny) {
  std::vector<Vector3D> pos;
  std::vector<std::pair<float, float>> uv;
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x) {
      pos.emplace_back(float(x), float(y), 0.0f);
      uv.emplace_back(float(x) / nx, float(y) / ny);
    }
  std::vector<Poly> polys;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      int a = y * (nx + 1) + x;
      std::vector<int> q = {a, a + 1, a + nx + 2, a + nx + 1};
      polys.push_back({q, q});
    }
  return MakeMesh(pos, uv, polys);
}

// The height at (x, y) of a bump of `height` round (cx, cy), falling off as 1 / (1 + spread x distance^2).
inline float BumpHeight(float x, float y, float cx, float cy, float height, float spread) {
  const float dx = x - cx, dy = y - cy;
  return height / (1.0f + spread * (dx * dx + dy * dy));
}

// MakeSheet raised into a bump (BumpHeight), with a small ripple of `ripple` over the vertices' order.
inline comms::cMesh* MakeBumpySheet(int nx, int ny, float cx, float cy, float height, float spread, float ripple) {
  comms::cMesh* mesh = MakeSheet(nx, ny);
  for (int32_t i = 0; i < mesh->Positions.Count(); ++i) {
    comms::cVec3& p = mesh->Positions[i];
    p.z = BumpHeight(p.x, p.y, cx, cy, height, spread) + ripple * float((i * 7) % 5);
  }
  return mesh;
}

// A disc round (cx, cy) of `spokes` triangles about its centre, which all of them share, and `rings` - 1 rings of
// quads out to `radius`, raised as MakeBumpySheet raises its sheet (BumpHeight and the ripple); texture
// coordinates are the XY position over the disc's square.
inline comms::cMesh* MakeBumpyDisc(int spokes, int rings, float radius, float cx, float cy, float height, float spread,
                                   float ripple) {
  std::vector<Vector3D> pos;
  std::vector<std::pair<float, float>> uv;
  auto add = [&](float x, float y) {
    const int i = int(pos.size());
    pos.emplace_back(x, y, BumpHeight(x, y, cx, cy, height, spread) + ripple * float((i * 7) % 5));
    uv.emplace_back(0.5f + (x - cx) / (2.0f * radius), 0.5f + (y - cy) / (2.0f * radius));
  };
  add(cx, cy);
  for (int r = 1; r <= rings; ++r)
    for (int k = 0; k < spokes; ++k) {
      const float a = 6.2831853f * float(k) / float(spokes), d = radius * float(r) / float(rings);
      add(cx + d * std::cos(a), cy + d * std::sin(a));
    }
  auto at = [&](int r, int k) { return 1 + (r - 1) * spokes + k % spokes; };
  std::vector<Poly> polys;
  for (int k = 0; k < spokes; ++k) {
    std::vector<int> t = {0, at(1, k), at(1, k + 1)};
    polys.push_back({t, t});
  }
  for (int r = 1; r < rings; ++r)
    for (int k = 0; k < spokes; ++k) {
      std::vector<int> q = {at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1)};
      polys.push_back({q, q});
    }
  return MakeMesh(pos, uv, polys);
}

// A unit cube of six quads with one texture island per side (seams on every edge).
inline comms::cMesh* MakeCube() {
  std::vector<Vector3D> pos = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  std::vector<std::pair<float, float>> uv;
  std::vector<Poly> polys;
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  for (int f = 0; f < 6; ++f) {
    float u0 = float(f % 3) / 3, v0 = float(f / 3) / 2;
    int base = int(uv.size());
    uv.emplace_back(u0 + 0.01f, v0 + 0.01f);
    uv.emplace_back(u0 + 0.32f, v0 + 0.01f);
    uv.emplace_back(u0 + 0.32f, v0 + 0.49f);
    uv.emplace_back(u0 + 0.01f, v0 + 0.49f);
    polys.push_back({{faces[f][0], faces[f][1], faces[f][2], faces[f][3]}, {base, base + 1, base + 2, base + 3}});
  }
  return MakeMesh(pos, uv, polys);
}

// Builds a model from a mesh (deleting it).
inline void Build(PolyMesh& m, comms::cMesh* mesh, const char* name = "model", bool* missing = nullptr) {
  bool flag = false;
  m.ImportMaterials(*mesh, name, missing ? missing : &flag);
  delete mesh;
}

// One regular subdivision pass over every face; with `smooth` the new vertices are then smoothed, as the
// open's refinement does.
inline void SubdividePass(PolyMesh& m, bool smooth = false) {
  VertexKinds kinds;
  kinds.AddRepeat(0, m.Vertices.GetAmount());
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) m.SubdivideFace(f, false, kinds);
  if (smooth) m.SmoothSubdivided(kinds);
}

// The corner indices of a face's loop, closing repeat included.
inline std::vector<int32_t> Loop(PolyMesh& m, int32_t face) {
  std::vector<int32_t> out;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    out.push_back(el.value);
    return true;
  });
  return out;
}

// Marks every cell box valid, so a test sees only the cells a call marks afterwards.
inline void ValidateAllCellBoxes(PolyMesh& m) {
  decltype(m.CellBoxes)::Cursor c;
  m.CellBoxes.FindAll(c);
  while (CellBox* box = m.CellBoxes.Next(c)) box->Valid = true;
}

// The keys of the cell boxes marked invalid.
using CellKeySet = std::set<std::tuple<uint32_t, uint32_t, uint32_t>>;
inline CellKeySet InvalidCellBoxes(PolyMesh& m) {
  CellKeySet out;
  decltype(m.CellBoxes)::Cursor c;
  m.CellBoxes.FindAll(c);
  for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;)
    if (const auto* el = m.CellBoxes.GetElement(i); el && !el->value.Valid) out.insert({el->key.k1, el->key.k2, el->key.k3});
  return out;
}

// The cell boxes that marking each vertex on its own makes invalid, the reference for calls that mark many
// at once. Every box is valid before and after.
inline CellKeySet CellBoxesOfVertices(PolyMesh& m, const std::vector<int32_t>& vertices) {
  ValidateAllCellBoxes(m);
  for (const int32_t v : vertices) m.InvalidateElementCells(uint32_t(v));
  CellKeySet marked = InvalidCellBoxes(m);
  ValidateAllCellBoxes(m);
  return marked;
}

// Reads into `read` the document `m` writes (in memory): the model as a reopen of its saved document gives it.
inline void ReadBack(PolyMesh& m, PolyMesh& read, const char* name) {
  MemoryBinStream out;
  std::string error;
  ASSERT_TRUE(m.WriteDocument(out, &error)) << error;
  const auto* data = static_cast<const uint8_t*>(out.GetData());
  ASSERT_TRUE(read.ReadDocument(data, int64_t(out.Size()), name, &error, nullptr)) << error;
}

}  // namespace model_test
