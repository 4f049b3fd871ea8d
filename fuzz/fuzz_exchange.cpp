// Fuzz target of the read-back of an image-editor exchange file: any bytes, saved as the exchange file,
// read through the checked read-back (8 x 8, layer "Layer 1" expected, "Wireframe" a guide) and, when it
// passes, loaded into a painted model in texture space and through a view:
//   - read without crashing; a refused file returns no layer;
//   - a passed file returns 8 x 8 pixels per layer, "Layer 1" among them, no guide layer;
//   - loading keeps every texel's specular byte and gives weights in 0..1.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "comms/cMesh.h"
#include "FuzzSupport.h"
#include "export/ExchangeFile.h"
#include "export/LayerImages.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"

namespace {
constexpr int kSide = 8;
PolyMesh* Model = nullptr;
TexelMap View;

// A 2 x 2 sheet over the 8 x 8 texture with grids of 4 x 4, layer 1 on every face with specular 0x5A.
void BuildModel() {
  Model = new PolyMesh;
  auto* mesh = new comms::cMesh;
  for (int y = 0; y <= 2; ++y)
    for (int x = 0; x <= 2; ++x) {
      mesh->Positions.Add(comms::cVec3(float(x) / 2, float(y) / 2, 0));
      comms::cVec2 t;
      t.x = float(x) / 2;
      t.y = float(y) / 2;
      mesh->TexCoords.Add(t);
    }
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const int a = y * 3 + x, q[4] = {a, a + 1, a + 4, a + 3};
      mesh->Polygons.Add(comms::cPolyRecord(4, 0, 0));
      for (int k = 0; k < 4; ++k) mesh->Polygons.Add(comms::cPolyRecord(q[k], q[k], -1));
    }
  bool missing = false;
  Model->ImportMaterials(*mesh, "fuzz", &missing);
  delete mesh;
  Model->ComputeVertexNormals();
  for (int32_t i = 0; i < Model->Vertices.GetAmount(); ++i) Model->OrigPositions.Add(Model->Vertices[i].Pos);
  Model->RenderTexW = Model->RenderTexH = kSide;
  Model->BuildTexelGrids(64, false);
  for (int32_t f = 0; f < Model->FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = Model->FaceRecords[f];
    FaceLayerRef* L = Model->GetFaceLayerData(f, 1, true);
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      L->Texels[i].Color = 0x5A000000u | uint32_t(i * 40503u) & 0xFFFFFFu;
      L->Texels[i].Weight = 0.5f;
    }
  }
  View.viewProj = Matrix4D(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0.5f, 1);
  BuildTexelMap(*Model, View, kSide, kSide);
}

void CheckTexels() {
  for (int32_t f = 0; f < Model->FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = Model->FaceRecords[f];
    const FaceLayerRef* L = Model->GetFaceLayerData(f, 1, false);
    if (!L) continue;
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      fuzz_support::Check(L->Texels[i].Weight >= 0.0f && L->Texels[i].Weight <= 1.0f, "weights in 0..1");
      fuzz_support::Check((L->Texels[i].Color >> 24) == 0x5A || (L->Texels[i].Color >> 24) == (r.Samples[i].Color >> 24),
                          "the specular byte is kept");
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_exchange");
  SuppressProgress(true);
  BuildModel();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  fuzz_support::WriteInputFile("Layers.psd", data, size);
  ExchangeFile file;
  if (!file.Read("Layers.psd", kSide, kSide, {"Layer 1"}, {"Wireframe"})) {
    Check(file.layers.empty(), "a refused file returns no layer");
    return 0;
  }
  bool expected = false;
  for (const ExchangeLayer& L : file.layers) {
    Check(L.pixels.size() == size_t(kSide * kSide), "every layer has the exported size");
    Check(L.name != "Wireframe", "guide layers stay out");
    expected |= L.name == "Layer 1";
  }
  Check(expected, "the exported layer is there");
  const ExchangeLayer& L = file.layers.front();
  Check(LoadLayerColor(*Model, 1, false, L.pixels.data(), file.width, file.height, nullptr), "a checked image loads");
  CheckTexels();
  LayerDepthSource s;
  s.layerId = 1;
  s.width = s.height = s.imageWidth = s.imageHeight = kSide;
  s.viewProj = View.viewProj;
  s.depth = View.depth;
  s.newImage = L.pixels.data();
  Check(LoadLayerDepth(*Model, s), "a checked picture loads");
  CheckTexels();
  return 0;
}
