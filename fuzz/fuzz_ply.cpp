// Fuzz target of the unwrapper's PLY text reader (LscmReadTextFrom). Any bytes, taken as the text of a file:
//   - read without crashing; a failed read leaves the mesh empty;
//   - a mesh that comes back holds only triangles with indices into its own vertices, finite positions,
//     face links that name faces of the mesh, and vertex face lists that name faces using the vertex;
//   - written out again and read back, it has the same faces.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "FuzzSupport.h"
#include "uv_lscm/LscmCluster.h"
#include "uv_lscm/LscmMesh.h"

using fuzz_support::Check;

namespace {

void CheckMesh(const LscmMesh* m) {
  for (int32_t i = 0; i < m->totvert; ++i) {
    const mvert& v = m->verts[i];
    Check(std::isfinite(v.co[0]) && std::isfinite(v.co[1]) && std::isfinite(v.co[2]), "finite positions");
    for (int32_t k = 0; k < v.faceCount; ++k) {
      const int32_t f = v.faces[k];
      Check(f >= 0 && f < m->totface, "face list in range");
      Check(m->faces[f].v[0] == i || m->faces[f].v[1] == i || m->faces[f].v[2] == i, "face list names users");
    }
  }
  for (int32_t f = 0; f < m->totface; ++f) {
    const mface& mf = m->faces[f];
    Check(mf.v[3] == 0, "triangles only");
    for (int c = 0; c < 3; ++c) Check(mf.v[c] >= 0 && mf.v[c] < m->totvert, "vertex index in range");
    for (int s = 0; s < 3; ++s) Check(mf.adj[s] >= -1 && mf.adj[s] < m->totface && mf.adj[s] != f, "links in range");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  LscmMesh* mesh = LscmNewMesh();
  const int32_t ok = LscmReadTextFrom(mesh, reinterpret_cast<const char*>(data), size);
  if (!ok) {
    Check(mesh->totface == 0 && mesh->totvert == 0 && !mesh->verts, "failed read leaves the mesh empty");
  } else {
    CheckMesh(mesh);
    // Smoothing moved the positions; the faces must survive a write and a read.
    static const std::string path = "/tmp/fuzz_ply_" + std::to_string(std::random_device()()) + ".ply";
    if (LscmWritePly(mesh, path.c_str())) {
      LscmMesh* back = LscmNewMesh();
      Check(LscmReadText(back, path.c_str()) == 1, "written file reads back");
      Check(back->totface == mesh->totface && back->totvert == mesh->totvert, "same counts");
      for (int32_t f = 0; f < mesh->totface; ++f)
        for (int c = 0; c < 3; ++c) Check(back->faces[f].v[c] == mesh->faces[f].v[c], "same faces");
      LscmFreeArrays(back);
      LscmDeleteMesh(back);
      std::remove(path.c_str());
    }
  }
  LscmFreeArrays(mesh);
  LscmDeleteMesh(mesh);
  return 0;
}
