// The layer records of the painted model: new layers, the lookup (and repair) of a layer by ID, a face's
// texels in one layer, the composition of a face's samples from its layers and the seven blend operations.
//
// Stacking order is the order of the layer list (`LayerSlotById`, alias `LayerOrder`, maps an ID to its list
// position + 1). A face's records lie in that order, bottom first; its first record is the base layer's,
// made with the face, and a new record is never put before it.
//
// Composition, per sample, layers bottom first, invisible layers skipped:
//   position  D += displacement x DepthTransparency + BaseNormal x emboss,
//             emboss = EmbossPower x weight x 2 / unit scale (cached in the texel for the merge);
//   colour    P = (texel - 128) x (Contrast + 1) + 128 + Brightness, specular (SpecContrast + 1) x w +
//             SpecBrightness; the blend operation of the layer on (P, C); P clamped to 0..255; the lowest
//             visible layer sets C outright; then C = C (1 - w) + P w, coverage A = A (1 - w) + w with
//             w = weight x ColorTransparency.
// The unit scale is `ViewScale` (1024 over the bounding-box diagonal, set when the model is built).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/LayerDisplacements.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "app_services/TexImage.h"
#include "engine_base/kLog.h"

void LayerBlendModulate(Vector4D& p, const Vector4D& b) {
  p.x = p.x * b.x / 255;
  p.y = p.y * b.y / 255;
  p.z = p.z * b.z / 255;
  p.w = b.w;
}

void LayerBlendModulate2x(Vector4D& p, const Vector4D& b) {
  p.x = p.x * b.x * 2 / 255;
  p.y = p.y * b.y * 2 / 255;
  p.z = p.z * b.z * 2 / 255;
  p.w = b.w;
}

void LayerBlendAdd(Vector4D& p, const Vector4D& b) {
  p.x += b.x;
  p.y += b.y;
  p.z += b.z;
  p.w += b.w;
}

void LayerBlendSubtract(Vector4D& p, const Vector4D& b) {
  p.x = b.x - p.x;
  p.y = b.y - p.y;
  p.z = b.z - p.z;
  p.w += b.w;
}

void LayerBlendMax(Vector4D& p, const Vector4D& b) {
  p.x = std::max(p.x, b.x);
  p.y = std::max(p.y, b.y);
  p.z = std::max(p.z, b.z);
  p.w = b.w;
}

void LayerBlendMin(Vector4D& p, const Vector4D& b) {
  p.x = std::min(p.x, b.x);
  p.y = std::min(p.y, b.y);
  p.z = std::min(p.z, b.z);
  p.w = b.w;
}

LayerBlendOp LayerBlendOps[7] = {nullptr,       LayerBlendModulate, LayerBlendModulate2x, LayerBlendAdd,
                                 LayerBlendSubtract, LayerBlendMax,      LayerBlendMin};

void PolyMesh::RebuildLayerSlots() {
  int32_t highest = 0;
  for (int32_t j = 0; j < Layers.GetAmount(); ++j) highest = std::max(highest, Layers.Values[j]->LayerID);
  LayerSlotById.Free();
  LayerSlotById.AddRepeat(0, highest + 1);
  LayerIdsRepeat = false;
  for (int32_t j = 0; j < Layers.GetAmount(); ++j) {
    int32_t id = Layers.Values[j]->LayerID;
    if (id < 0) continue;
    if (LayerSlotById.Values[id] > 0) LayerIdsRepeat = true;
    LayerSlotById.Values[id] = j + 1;
  }
}

OneLayerInfo* PolyMesh::FindLayer(int32_t layerId) const {
  for (int32_t j = 0; j < Layers.GetAmount(); ++j)
    if (Layers.Values[j] && Layers.Values[j]->LayerID == layerId) return Layers.Values[j];
  return nullptr;
}

namespace {
// The ID a new layer takes: one above the highest, so IDs follow the order layers were made in. A list
// that reaches kMaxLayerId (a document may hold any ID up to it) gets the lowest free ID instead; ID 0 is
// never given again, the tools treat it as the base layer. -1 when every ID is taken. The stacking order
// is the list's, so a reused ID does not move the layer. `reused` tells whether the ID is such a free one.
int32_t FreeLayerId(const ClassArray<OneLayerInfo>& layers, bool* reused = nullptr) {
  int32_t next = 0;
  for (int32_t j = 0; j < layers.GetAmount(); ++j) next = std::max(next, layers.Values[j]->LayerID + 1);
  if (reused) *reused = next > PolyMesh::kMaxLayerId;
  if (next <= PolyMesh::kMaxLayerId) return next;
  std::vector<bool> taken(size_t(PolyMesh::kMaxLayerId) + 1, false);
  for (int32_t j = 0; j < layers.GetAmount(); ++j) {
    const int32_t id = layers.Values[j]->LayerID;
    if (id >= 0 && id <= PolyMesh::kMaxLayerId) taken[size_t(id)] = true;
  }
  for (int32_t id = 1; id <= PolyMesh::kMaxLayerId; ++id)
    if (!taken[size_t(id)]) return id;
  return -1;
}

// Appends a layer of that ID with the default settings, named "Layer <nameNumber>".
OneLayerInfo* AppendLayer(PolyMesh& m, int32_t id, int32_t nameNumber) {
  RegisterModelClasses();
  auto* layer = new OneLayerInfo;
  char name[32];
  std::snprintf(name, sizeof name, "Layer %d", nameNumber);
  layer->Name = name;
  layer->LayerID = id;
  layer->SetDefaults();
  m.Layers.Add(layer);
  m.RebuildLayerSlots();
  return layer;
}
}  // namespace

int32_t PolyMesh::NewLayer(bool makeCurrent) {
  bool reused = false;
  const int32_t id = FreeLayerId(Layers, &reused);
  if (id < 0) {
    Logger::Warning("No layer can be added: all %d layer IDs are in use", kMaxLayerId + 1);
    return -1;
  }
  if (reused && this == &GetPolyMesh()) {
    // The ID may be named by older undo records, written while it was a layer since deleted: undone now,
    // they would restore that layer's list entry and texels into this one. The history is given up, as a
    // merge gives it up; the work stays as modified (unsaved) as it was.
    ModelHost& host = GetModelHost();
    const bool modified = host.IsDocumentModified();
    host.ClearUndo();
    host.SetDocumentModified(modified);
    Logger::Message("Layer ID %d is given again: the undo history is cleared", id);
  }
  AppendLayer(*this, id, id);
  if (makeCurrent) CurrentLayerID = id;
  return id;
}

OneLayerInfo* PolyMesh::FindOrAddLayer(int32_t layerId) {
  for (int32_t j = 0; j < Layers.GetAmount(); ++j)
    if (Layers.Values[j]->LayerID == layerId) return Layers.Values[j];
  // Named as a new layer would be (the ID asked for may lie outside the range new layers get).
  const int32_t free = FreeLayerId(Layers);
  return AppendLayer(*this, layerId, free >= 0 ? free : layerId);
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
  const FaceRecord& r = FaceRecords[face];
  return AddFaceLayerRecord(face, layerId, new LayerTexel[size_t(std::max(r.GridW * r.GridH, 1))]);
}

FaceLayerRef* PolyMesh::AddFaceLayerRecord(int32_t face, int32_t layerId, LayerTexel* texels, int32_t room) {
  FindOrAddLayer(layerId);  // a record's layer is in the list
  FaceRecord& r = FaceRecords[face];
  FaceLayerList& list = r.Layers;
  const int32_t n = r.GridW * r.GridH;
  FaceLayerRef ref;
  ref.Texels = texels;
  for (int32_t i = 0; i < n; ++i) ref.Texels[i].Color = r.Samples ? r.Samples[i].Color : 0;
  ref.LayerID = layerId;
  const int32_t rank = LayerRank(*this, layerId);
  int32_t at = list.GetAmount();
  for (int32_t k = 1; k < list.GetAmount(); ++k) {
    if (LayerRank(*this, list[k].LayerID) > rank) {
      at = k;
      break;
    }
  }
  // A list that cannot take the record (no room to be had, or a face on more layers than a list holds)
  // leaves the face as it was: the texels handed over are released.
  if (!list.Insert(at, ref, room)) {
    ReleaseLayerTexels(texels);
    return nullptr;
  }
  return &list[at];
}

FaceLayerRef* PolyMesh::GetFaceCurrentLayerData(int32_t face, bool create) {
  return GetFaceLayerData(face, CurrentLayerID, create);
}

namespace {
// One visible record of the face being composed, with its layer's settings read once for all samples.
struct LayerPass {
  const FaceLayerRef* Ref;
  LayerTexel* Texels;
  LayerBlendOp Op;
  float Depth, Emboss, ColorTransparency, Contrast1, Brightness, SpecContrast1, SpecBrightness;
};
}  // namespace

void PolyMesh::ComposeFaceLayers(int32_t face) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return;
  FaceRecord& r = FaceRecords[face];
  if (!r.Samples) return;
  // The visible records, bottom first; the buffer only grows (the bake composes on its worker threads).
  thread_local std::vector<LayerPass> passes;
  passes.clear();
  for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
    const FaceLayerRef& ref = r.Layers[k];
    const OneLayerInfo* L = LayerOfId(ref.LayerID);
    if (!L || !L->Visible) continue;
    const LayerBlendOp op = L->ColorOp > 0 && L->ColorOp < 7 ? LayerBlendOps[L->ColorOp] : nullptr;
    passes.push_back({&ref, ref.Texels, op, L->DepthTransparency, L->EmbossPower, L->ColorTransparency, L->Contrast + 1,
                      L->Brightness, L->SpecContrast + 1, L->SpecBrightness});
  }
  const float unitScale = ViewScale;
  const int32_t n = r.GridW * r.GridH;
  // The face's own base normals, or its samples' normals: one loop for each, so the common case reads the
  // sample alone.
  auto composeAll = [&](auto baseOf) {
    for (int32_t i = 0; i < n; ++i) {
      SurfaceSample& s = r.Samples[i];
      const Vector3D& baseNormal = baseOf(s, i);
      Vector3D D;
      Vector4D C(0, 0, 0, 0);
      float A = 0;
      bool first = true;
      for (const LayerPass& L : passes) {
        LayerTexel& T = L.Texels[i];
        D += DisplacementAt(r, *L.Ref, i) * L.Depth;
        // Relief rises along the sample's base normal, not the composed surface normal (which the relief
        // itself changes).
        D += baseNormal * ReliefOf(L.Emboss, T.Weight, unitScale);
        const float w = T.Weight * L.ColorTransparency;
        const uint32_t c = T.Color;
        Vector4D P(float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), float(c >> 24));
        P.x = (P.x - 128) * L.Contrast1 + 128 + L.Brightness;
        P.y = (P.y - 128) * L.Contrast1 + 128 + L.Brightness;
        P.z = (P.z - 128) * L.Contrast1 + 128 + L.Brightness;
        P.w = L.SpecContrast1 * P.w + L.SpecBrightness;
        if (L.Op) L.Op(P, C);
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
      SetComposedPos(r, i, D);
      s.Color = Vector4DToColor(C);
      s.Alpha = A;
    }
  };
  if (r.BaseNormalSlot()) {
    const Vector3D* ownBase = BaseNormalsOfSlot(r.BaseNormalSlot());
    composeAll([ownBase](const SurfaceSample&, int32_t i) -> const Vector3D& { return ownBase[i]; });
  } else {
    composeAll([](const SurfaceSample& s, int32_t) -> const Vector3D& { return s.Normal; });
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

void PolyMesh::RefreshLayerFaces(int32_t layerId) {
  const int32_t F = FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) {
    if (!GetFaceLayerData(f, layerId, false)) continue;
    ForEachOfKey(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      const int32_t c = el.value;
      if (c >= 0 && c < Corners.GetAmount()) {
        const int32_t v = Corners[c].PosIndex;
        InvalidateElementCells(uint32_t(v));
        if (v >= 0 && v < Vertices.GetAmount()) Vertices[v].ScratchFlag = 1;
      }
      return true;
    });
    MarkFaceDirty(f);
    ComposeFaceLayers(f);
  }
  for (int32_t f = 0; f < F; ++f)
    if (GetFaceLayerData(f, layerId, false)) UpdateFaceNormals(f, false);
  for (int32_t v = 0; v < Vertices.GetAmount(); ++v) {
    VertexRecord& r = Vertices[v];
    r.ScratchFlag = 0;
    if (r.W != 0) r.Pos = r.Pos * (1.0f / r.W);
    r.W = 1.0f;
  }
  for (int32_t k = 0; k < Normals.GetAmount(); ++k) Normals[k].normalize();
}

bool PolyMesh::RemoveFaceLayerRecord(int32_t face, int32_t layerId) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return false;
  DropStrokeSlots();  // the faces' grids, corners or layer records change
  FaceLayerList& list = FaceRecords[face].Layers;
  for (int32_t k = 0; k < list.GetAmount(); ++k) {
    if (list[k].LayerID != layerId) continue;
    ReleaseLayerTexels(list[k].Texels);
    list.RemoveAt(k);
    return true;
  }
  return false;
}
