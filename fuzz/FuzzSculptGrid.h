// The fixture of the sculpt fuzz targets: the one painted model as a flat 3 x 3 quad grid (16 vertices),
// the sculpt engine loaded on it. Built once per process.
#pragma once
#include "comms/cMesh.h"
#include "model/PolyMesh.h"
#include "tools/sculpt/SculptEngine.h"

namespace fuzz_support {

inline void BuildSculptGrid() {
  PolyMesh& m = GetPolyMesh();
  const int n = 3;
  auto* mesh = new comms::cMesh;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      mesh->Positions.Add(comms::cVec3(float(x), float(y), 0.0f));
      comms::cVec2 t;
      t.x = float(x) / n;
      t.y = float(y) / n;
      mesh->TexCoords.Add(t);
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      const int q[4] = {a, a + 1, a + n + 2, a + n + 1};
      mesh->Polygons.Add(comms::cPolyRecord(4, -1, -1));
      for (int k : q) mesh->Polygons.Add(comms::cPolyRecord(k, k, -1));
    }
  bool missing = false;
  m.ImportMaterials(*mesh, "grid", &missing);
  delete mesh;
  m.ComputeVertexNormals();
  InstallSculptEngine();
  GetSculptEngine().LoadFromModel();
}

}  // namespace fuzz_support
