// The layer records the painted model needs: new layers, the lookup (and repair) of a layer by ID, a
// face's texels in one layer, and the composition of a face's samples from its layers.
//
// Stacking order is the order of the layer list (`LayerSlotById` maps an ID to its list position + 1).
// Blend operations other than 0 come from `LayerBlendOps`, which the layers subsystem fills; an entry left
// null blends as operation 0.
#include <algorithm>
#include <cstdio>

#include "model/PolyMesh.h"
#include "app/TexImage.h"

LayerBlendOp LayerBlendOps[7] = {};

void PolyMesh::RebuildLayerSlots() {
  int32_t highest = 0;
  for (int32_t j = 0; j < Layers.GetAmount(); ++j) highest = std::max(highest, Layers.Values[j]->LayerID);
  LayerSlotById.Free();
  LayerSlotById.AddRepeat(0, highest + 1);
  for (int32_t j = 0; j < Layers.GetAmount(); ++j) {
    int32_t id = Layers.Values[j]->LayerID;
    if (id >= 0) LayerSlotById.Values[id] = j + 1;
  }
}

int32_t PolyMesh::NewLayer(bool makeCurrent) {
  RegisterModelClasses();
  int32_t id = 0;
  for (int32_t j = 0; j < Layers.GetAmount(); ++j) id = std::max(id, Layers.Values[j]->LayerID + 1);
  auto* layer = new OneLayerInfo;
  char name[32];
  std::snprintf(name, sizeof name, "Layer %d", id);
  layer->Name = name;
  layer->LayerID = id;
  layer->SetDefaults();
  Layers.Add(layer);
  RebuildLayerSlots();
  if (makeCurrent) CurrentLayerID = id;
  return id;
}

OneLayerInfo* PolyMesh::FindOrAddLayer(int32_t layerId) {
  for (int32_t j = 0; j < Layers.GetAmount(); ++j)
    if (Layers.Values[j]->LayerID == layerId) return Layers.Values[j];
  NewLayer(false);
  OneLayerInfo* layer = Layers.Values[Layers.GetAmount() - 1];
  layer->LayerID = layerId;
  RebuildLayerSlots();
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    FaceLayerList& list = FaceRecords[f].Layers;
    for (int32_t k = 0; k < list.GetAmount(); ++k)
      if (list[k].LayerID == layerId) list[k].Info = layer;
  }
  return layer;
}

namespace {
int32_t LayerRank(PolyMesh& m, int32_t id) {
  return id >= 0 && id < m.LayerSlotById.GetAmount() ? m.LayerSlotById.Values[id] : INT32_MAX;
}
}  // namespace

FaceLayerRef* PolyMesh::GetFaceLayerData(int32_t face, int32_t layerId, bool create) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return nullptr;
  FaceLayerList& list = FaceRecords[face].Layers;
  for (int32_t k = 0; k < list.GetAmount(); ++k)
    if (list[k].LayerID == layerId) return &list[k];
  if (!create) return nullptr;
  OneLayerInfo* info = FindOrAddLayer(layerId);
  FaceRecord& r = FaceRecords[face];
  const int32_t n = r.GridW * r.GridH;
  FaceLayerRef ref;
  ref.Texels = new LayerTexel[size_t(std::max(n, 1))];
  for (int32_t i = 0; i < n; ++i) ref.Texels[i].Color = r.Samples ? r.Samples[i].Color : 0;
  ref.LayerID = layerId;
  ref.Info = info;
  const int32_t rank = LayerRank(*this, layerId);
  int32_t at = list.GetAmount();
  for (int32_t k = 1; k < list.GetAmount(); ++k) {
    if (LayerRank(*this, list[k].LayerID) > rank) {
      at = k;
      break;
    }
  }
  list.Insert(at, ref);
  return &list[at];
}

FaceLayerRef* PolyMesh::GetFaceCurrentLayerData(int32_t face, bool create) {
  return GetFaceLayerData(face, CurrentLayerID, create);
}

void PolyMesh::ComposeFaceLayers(int32_t face) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return;
  FaceRecord& r = FaceRecords[face];
  if (!r.Samples) return;
  const int32_t n = r.GridW * r.GridH;
  for (int32_t i = 0; i < n; ++i) {
    SurfaceSample& s = r.Samples[i];
    Vector3D D;
    Vector4D C(0, 0, 0, 0);
    float A = 0;
    bool first = true;
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
      FaceLayerRef& ref = r.Layers[k];
      OneLayerInfo* L = ref.Info;
      if (!L || !L->Visible) continue;
      LayerTexel& T = ref.Texels[i];
      D += T.Displacement * L->DepthTransparency;
      T.Aux = L->EmbossPower * T.Weight * 2.0f / ViewScale;
      D += s.Normal * T.Aux;
      const float w = T.Weight * L->ColorTransparency;
      Vector4D P = ColorToVector4D(T.Color);
      P.x = (P.x - 128) * (L->Contrast + 1) + 128 + L->Brightness;
      P.y = (P.y - 128) * (L->Contrast + 1) + 128 + L->Brightness;
      P.z = (P.z - 128) * (L->Contrast + 1) + 128 + L->Brightness;
      P.w = (L->SpecContrast + 1) * P.w + L->SpecBrightness;
      if (L->ColorOp > 0 && L->ColorOp < 7 && LayerBlendOps[L->ColorOp]) LayerBlendOps[L->ColorOp](P, C);
      P.x = std::clamp(P.x, 0.0f, 255.0f);
      P.y = std::clamp(P.y, 0.0f, 255.0f);
      P.z = std::clamp(P.z, 0.0f, 255.0f);
      P.w = std::clamp(P.w, 0.0f, 255.0f);
      if (first) {
        C = P;
        first = false;
      }
      C.x = C.x * (1 - w) + P.x * w;
      C.y = C.y * (1 - w) + P.y * w;
      C.z = C.z * (1 - w) + P.z * w;
      C.w = C.w * (1 - w) + P.w * w;
      A = (1 - w) * A + w;
    }
    s.Pos = D;
    s.Color = Vector4DToColor(C);
    s.Alpha = A;
  }
}

void PolyMesh::RefreshFacesWithFlags(int32_t layerId) {
  const int32_t F = FaceRecords.GetAmount();
  int32_t holding = 0;
  for (int32_t f = 0; f < F; ++f)
    if (GetFaceLayerData(f, layerId, false)) ++holding;
  // Many faces: their corners from one walk of the face table rather than a walk of each face's chain.
  FaceCornerLists lists;
  const bool gathered = holding > 64 && holding > F / 64;
  if (gathered) GatherFaceCorners(lists, F);
  auto invalidate = [&](int32_t c) {
    if (c >= 0 && c < Corners.GetAmount()) InvalidateElementCells(uint32_t(Corners[c].PosIndex));
  };
  for (int32_t f = 0; f < F; ++f) {
    if (!GetFaceLayerData(f, layerId, false)) continue;
    if (gathered) {
      for (int32_t k = 0; k < lists.Count(f); ++k) invalidate(lists.Of(f)[k]);
    } else {
      ForEachOfKey(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        invalidate(el.value);
        return true;
      });
    }
    MarkFaceDirty(f);
    ComposeFaceLayers(f);
  }
}
