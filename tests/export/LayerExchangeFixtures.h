// Painted models for the tests of the layer images, the face samplers and the editor link.
#pragma once
#include <cstddef>
#include <cstring>
#include <vector>

#include "model/LayerDisplacements.h"
#include "model/ModelFixtures.h"
#include "model/PolyMesh.h"

namespace exchange_test {

// An nx x ny sheet over texture 0..1 on a tex x tex texture, grids of about `samples` samples, and layer 1
// painted: every texel a colour of its own (face, index), a weight from 0.2 to 1.0 and specular byte 0x5A;
// with `relief` the layer also lifts the texels off the plane.
inline void MakePaintedSheet(PolyMesh& m, int nx, int ny, int tex, int32_t samples, bool relief = true) {
  model_test::Build(m, model_test::MakeSheet(nx, ny), "sheet");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  m.RenderTexW = m.RenderTexH = tex;
  m.BuildTexelGrids(samples, false);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* L = m.GetFaceLayerData(f, 1, true);
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      L->Texels[i].Color = 0x5A000000u | uint32_t(40 + f * 50) << 16 | uint32_t(i * 7 % 256) << 8 | uint32_t(200 - i);
      L->Texels[i].Weight = 0.2f + 0.8f * float(i % 5) / 4.0f;
      SetDisplacementAt(r, *L, i, Vector3D(0, 0, relief ? 0.01f * float(i) : 0.0f));
    }
    m.ComposeFaceLayers(f);
  }
}

// A copy of every face's texel records (layer, texels) for comparison.
struct TexelSnapshot {
  struct Record {
    int32_t face, layer;
    std::vector<uint8_t> bytes;
    bool operator==(const Record& o) const { return face == o.face && layer == o.layer && bytes == o.bytes; }
  };
  std::vector<Record> records;
  bool operator==(const TexelSnapshot& o) const { return records == o.records; }
};

inline TexelSnapshot Snapshot(PolyMesh& m) {
  TexelSnapshot s;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
      TexelSnapshot::Record rec{f, r.Layers[k].LayerID, {}};
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        const LayerTexel& T = r.Layers[k].Texels[i];
        const size_t n = sizeof(LayerTexel);
        const auto* p = reinterpret_cast<const uint8_t*>(&T);
        rec.bytes.insert(rec.bytes.end(), p, p + n);
      }
      s.records.push_back(std::move(rec));
    }
  }
  return s;
}

}  // namespace exchange_test
