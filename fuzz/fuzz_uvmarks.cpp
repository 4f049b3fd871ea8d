// Fuzz target of the UV marks record reader (UvMapper::ReadMarks, the 'CLMS' undo body and ".uv" store
// file), against the mapper of a small model (a torus of 6 x 4 quads and a strip with a texture break: 28
// polygons, 34 vertices):
//   - no crash, no assertion report;
//   - a refused record leaves the marks byte for byte as they were;
//   - an accepted record leaves a consistent mapper: user seeds within the cluster list, every polygon in a
//     cluster whose entry carries its id, seams within the vertices; writing it and reading that back is
//     accepted and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "comms/cMesh.h"
#include "ClassEngine/BinStream.h"
#include "FuzzSupport.h"
#include "model/PolyMesh.h"
#include "uv_tool/UnwrapJob.h"
#include "uv_tool/UvMapper.h"

namespace {

PolyMesh* g_model = nullptr;
UvMapper* g_mapper = nullptr;
UnwrapJob g_job;
std::vector<uint8_t> g_baseline;

void AddQuad(comms::cMesh& m, int a, int b, int c, int d, int t) {
  m.Polygons.Add(comms::cPolyRecord(4, -1, -1));
  for (int k : {a, b, c, d}) m.Polygons.Add(comms::cPolyRecord(k, k + t, -1));
}

void BuildModel(PolyMesh& model) {
  auto* mesh = new comms::cMesh;
  const int n = 6, rings = 4;
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < n; ++i)
      mesh->Positions.Add(comms::cVec3(float(i) + 0.1f * float(j), float(j), float(i * j % 3)));
  for (int x = 0; x <= 4; ++x) mesh->Positions.Add(comms::cVec3(float(x), 9.0f, 0.0f));
  for (int x = 0; x <= 4; ++x) mesh->Positions.Add(comms::cVec3(float(x), 10.0f, 0.0f));
  for (int k = 0; k < 2 * 34; ++k) {
    comms::cVec2 t;
    t.x = float(k % 7) / 7.0f;
    t.y = float(k / 7) / 10.0f;
    mesh->TexCoords.Add(t);
  }
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < n; ++i)
      AddQuad(*mesh, j * n + i, j * n + (i + 1) % n, ((j + 1) % rings) * n + (i + 1) % n, ((j + 1) % rings) * n + i, 0);
  for (int x = 0; x < 4; ++x) AddQuad(*mesh, 24 + x, 25 + x, 30 + x, 29 + x, x >= 2 ? 34 : 0);
  bool missing = false;
  model.ImportMaterials(*mesh, "fuzz", &missing);
  delete mesh;
}

std::vector<uint8_t> Marks(UvMapper& m) {
  MemoryBinStream s;
  m.WriteMarks(s);
  return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

bool ReadBytes(UvMapper& m, const uint8_t* data, size_t size) {
  MemoryBinStream s;
  s.Write(data, int32_t(size));
  return m.ReadMarks(s);
}

void CheckConsistent(UvMapper& m) {
  using fuzz_support::Check;
  Check(m.UserSeeds >= 0 && m.UserSeeds <= m.Clusters.GetAmount(), "user seeds within the cluster list");
  for (int32_t p = 0; p < m.PolygonCount(); ++p) {
    const int32_t c = m.Faces[p].Cluster;
    Check(c >= 1 && c <= m.Clusters.GetAmount(), "every polygon in a listed cluster");
    Check(m.Clusters[c - 1].Id == c, "a cluster id names its entry");
  }
  UvEdgeTable::Cursor cur;
  m.Seams.FindAll(cur);
  for (int32_t i; (i = m.Seams.NextIndex(cur)) >= 0;) {
    auto* el = m.Seams.GetElement(i);
    Check(el->key.k1 < el->key.k2 && el->key.k2 < uint32_t(m.VertexCount()), "seams within the vertices");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_uvmarks");
  g_model = new PolyMesh;
  BuildModel(*g_model);
  g_mapper = new UvMapper;
  g_mapper->BuildFromModel(*g_model);
  g_mapper->Job = &g_job;
  g_baseline = Marks(*g_mapper);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  UvMapper& m = *g_mapper;
  const std::vector<uint8_t> before = Marks(m);
  if (!ReadBytes(m, data, size)) {
    Check(Marks(m) == before, "a refused record changes nothing");
    return 0;
  }
  CheckConsistent(m);
  const std::vector<uint8_t> written = Marks(m);
  Check(ReadBytes(m, written.data(), written.size()), "a written record reads back");
  Check(Marks(m) == written, "a record read back writes the same bytes");
  CheckConsistent(m);
  Check(ReadBytes(m, g_baseline.data(), g_baseline.size()), "the baseline reads back");
  return 0;
}
