// A small painted model for the fuzz targets of the model's readers: a sheet of 3 x 2 quads with texture
// coordinates, refined once, with grids and the two first layers.
#pragma once
#include "comms/cMesh.h"
#include "model/PolyMesh.h"

namespace fuzz_support {

inline void BuildSheetModel(PolyMesh& m) {
  const int nx = 3, ny = 2;
  auto* mesh = new comms::cMesh;
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x) {
      mesh->Positions.Add(comms::cVec3(float(x), float(y), 0.0f));
      comms::cVec2 t;
      t.x = float(x) / nx;
      t.y = float(y) / ny;
      mesh->TexCoords.Add(t);
    }
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const int a = y * (nx + 1) + x;
      const int q[4] = {a, a + 1, a + nx + 2, a + nx + 1};
      mesh->Polygons.Add(comms::cPolyRecord(4, -1, -1));
      for (int k : q) mesh->Polygons.Add(comms::cPolyRecord(k, k, -1));
    }
  bool missing = false;
  m.ImportMaterials(*mesh, "sheet", &missing);
  delete mesh;
  m.ComputeVertexNormals();
  VertexKinds kinds;
  kinds.AddRepeat(0, m.Vertices.GetAmount());
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) m.SubdivideFace(f, false, kinds);
  m.ComputeVertexNormals();
  m.RenderTexW = m.RenderTexH = 512;
  m.BuildTexelGrids(600, false);
}

}  // namespace fuzz_support
