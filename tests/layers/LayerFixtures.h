// The small painted model of the layer tests: a 2 x 2 sheet of unit quads, no subdivision, 4 x 4 sample
// grids, the base layer 0 and the texture layer 1 that every model starts with. No device.
#pragma once
#include <gtest/gtest.h>

#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "simple_widgets/WidgetsFolder.h"

namespace layers_test {

inline void BuildLayerSheet(PolyMesh& m) {
  using namespace model_test;
  Build(m, MakeSheet(2, 2), "sheet");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  m.RenderTexW = m.RenderTexH = 1024;
  m.BuildTexelGrids(64, false);
}

// Every texel of the face's record of `layerId` (made when missing) set to one colour and weight.
inline FaceLayerRecord* FillLayer(PolyMesh& m, int32_t face, int32_t layerId, uint32_t colour, float weight,
                                  Vector3D displacement = Vector3D(0, 0, 0)) {
  FaceLayerRecord* r = m.GetFaceLayerData(face, layerId, true);
  const int32_t n = m.FaceRecords[face].GridW * m.FaceRecords[face].GridH;
  for (int32_t i = 0; i < n; ++i) {
    r->Texels[i].Color = colour;
    r->Texels[i].Weight = weight;
    SetDisplacementAt(m.FaceRecords[face], *r, i, displacement);
  }
  return r;
}

inline OneLayerInfo& Layer(PolyMesh& m, int32_t id) { return *m.FindOrAddLayer(id); }

// The settings folder of a layers frame (null when it has none).
inline WidgetsFolder* SettingsFolder(BaseWidget* frame) {
  for (int32_t i = 0; i < frame->SubWidgets.NValues; ++i)
    if (auto* f = dynamic_cast<WidgetsFolder*>(frame->SubWidgets.Values[i])) return f;
  return nullptr;
}

}  // namespace layers_test
