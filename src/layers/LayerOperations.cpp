#include "layers/LayerOperations.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ClassEngine/XmlNode.h"
#include "app_services/TexImage.h"
#include "engine_base/kLog.h"
#include "model/LayerDisplacements.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/SurfaceBackups.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/PenState.h"
#include "tool_framework/UndoRecords.h"


namespace {

void ClearCached() { GetModelHost().ClearCachedBuffers(); }

int32_t ListIndexOf(PolyMesh& m, int32_t id) {
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j)
    if (m.Layers.Values[j] && m.Layers.Values[j]->LayerID == id) return j;
  return -1;
}

int32_t FaceTexelCount(PolyMesh& m, int32_t face) {
  const FaceRecord& r = m.FaceRecords[face];
  return r.Samples ? r.GridW * r.GridH : 0;
}

// Swaps list entries i and j and their `LayerOrder` slots.
void SwapListEntries(PolyMesh& m, int32_t i, int32_t j) {
  std::swap(m.Layers.Values[i], m.Layers.Values[j]);
  const int32_t a = m.Layers.Values[i]->LayerID, b = m.Layers.Values[j]->LayerID;
  if (a >= 0 && b >= 0 && a < m.LayerOrder.GetAmount() && b < m.LayerOrder.GetAmount())
    std::swap(m.LayerOrder.Values[a], m.LayerOrder.Values[b]);
  else
    m.RebuildLayerSlots();
}

// (a x s + b x t) / d, channel by channel.
Vector4D Mix(const Vector4D& a, float s, const Vector4D& b, float t, float d) {
  return Vector4D((a.x * s + b.x * t) / d, (a.y * s + b.y * t) / d, (a.z * s + b.z * t) / d, (a.w * s + b.w * t) / d);
}

Vector4D Unpack(uint32_t c) {
  return Vector4D(float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), float(c >> 24));
}

// The layer colour of a texel with the layer's contrast, brightness and specular adjustments and its blend
// operation against `below` applied, clamped to 0..255: as the composition does it.
Vector4D AdjustedColour(const OneLayerInfo& L, uint32_t colour, const Vector4D& below) {
  Vector4D P = Unpack(colour);
  const float contrast = L.Contrast + 1;
  P.x = (P.x - 128) * contrast + 128 + L.Brightness;
  P.y = (P.y - 128) * contrast + 128 + L.Brightness;
  P.z = (P.z - 128) * contrast + 128 + L.Brightness;
  P.w = (L.SpecContrast + 1) * P.w + L.SpecBrightness;
  if (L.ColorOp > 0 && L.ColorOp < 7 && LayerBlendOps[L.ColorOp]) LayerBlendOps[L.ColorOp](P, below);
  P.x = std::clamp(P.x, 0.0f, 255.0f);
  P.y = std::clamp(P.y, 0.0f, 255.0f);
  P.z = std::clamp(P.z, 0.0f, 255.0f);
  P.w = std::clamp(P.w, 0.0f, 255.0f);
  return P;
}

// Ends the surface edit in progress: its pending backups become one surface record (or nothing).
void CommitSurfaceEdit(PolyMesh& m) { m.PushSurfaceUndo(); }

// The frame of every whole-layer rewrite: cached buffers dropped, the open edit closed, the layer's faces
// backed up, `rewrite` on every record of the layer (with its face and texel count), the backups closed
// into one record and the layer's faces refreshed.
template <class Fn>
void RewriteLayerRecords(PolyMesh& m, int32_t id, Fn&& rewrite) {
  ClearCached();
  CommitSurfaceEdit(m);
  BackupLayerFaces(m, id);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceLayerRef* r = m.GetFaceLayerData(f, id, false);
    if (!r || !r->Texels) continue;
    rewrite(m.FaceRecords[f], *r, FaceTexelCount(m, f));
  }
  CommitSurfaceEdit(m);
  RefreshLayerFaces(m, id);
}

// Each texel of the layer rewritten by `rewrite` (its colour and weight).
template <class Fn>
void RewriteLayer(PolyMesh& m, int32_t id, Fn&& rewrite) {
  RewriteLayerRecords(m, id, [&](FaceRecord&, FaceLayerRef& r, int32_t n) {
    for (int32_t i = 0; i < n; ++i) rewrite(r.Texels[i]);
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Visibility, undo records and refresh

bool IsLayerVisible(PolyMesh& model, int32_t layerId) { return model.FindOrAddLayer(layerId)->Visible; }

void PushLayersUndo(PolyMesh& model, int32_t layerId) {
  if (!WriteLayersUndo(model, layerId)) Logger::Warning("The layers undo record of layer %d was not written", layerId);
}

void SetLayerVisible(PolyMesh& model, int32_t layerId, bool visible) {
  ClearCached();
  PushLayersUndo(model, layerId);
  model.FindOrAddLayer(layerId)->Visible = visible;
  RefreshLayerFaces(model, layerId);
}

void RefreshLayerFaces(PolyMesh& model, int32_t layerId) { model.RefreshLayerFaces(layerId); }

void BackupLayerFaces(PolyMesh& model, int32_t layerId) {
  model.CurrentLayerID = layerId;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
    if (model.GetFaceLayerData(f, layerId, false)) model.TouchFaceLayer(f);
}

// ---------------------------------------------------------------------------------------------------------
// Delete

void RegisterDeletedLayerUndo() {
  for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i)
    if (UndoMakers.Values[i] && UndoMakers.Values[i]->GetTag() == kUndoTagDeletedLayer) return;
  RegisterUndoMaker(new DeletedLayerUndo);
}

namespace {

// One record: the layers record's body with the layer visible, then the surface body of its faces.
bool WriteDeletedLayerUndo(PolyMesh& m, int32_t id) {
  RegisterDeletedLayerUndo();
  // The layers record's body: the layer ID and the whole list as XML (the layer still visible).
  RegisterModelClasses();
  XmlNode node;
  m.Layers.Save(&node, &m.Layers, nullptr);
  DString text;
  node.Write(text, 0);
  const std::string xml = text.buf ? text.buf : "";
  OneBackupItem item;
  item.Model = &m;
  const int32_t saved = m.CurrentLayerID;
  m.CurrentLayerID = id;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    if (!m.GetFaceLayerData(f, id, false) || FaceTexelCount(m, f) == 0) continue;
    FaceLayerTexels r;
    r.Reset();
    m.SaveFaceBackup(f, r);
    item.Items.Add(r);
  }
  m.CurrentLayerID = saved;
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagDeletedLayer);
  out.WriteDWORD(uint32_t(id));
  out.WriteDWORD(uint32_t(xml.size() + 1));
  out.Write(xml.c_str(), int32_t(xml.size() + 1));
  WriteSurfaceUndoRecord(item, out);
  for (int32_t i = 0; i < item.Items.GetAmount(); ++i) item.Items.Values[i].Free();
  return PushUndo(out);
}

}  // namespace

bool RestoreDeletedLayerRecord(PolyMesh& m, BinStream& in) {
  // The body in memory: the layer ID is read ahead, then each half by its own reader, which checks it.
  const int32_t left = in.Size() - in.GetReadPos();
  if (left < 4) {
    Logger::Warning("Undo record 'LDEL': the body is shorter than its header; nothing restored");
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  if (in.Read(bytes.data(), left) != left) {
    Logger::Warning("Undo record 'LDEL': the body is cut short; nothing restored");
    return false;
  }
  MemoryBinStream body;
  body.Write(bytes.data(), left);
  body.SetReadPos(0);
  const int32_t id = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                             uint32_t(bytes[3]) << 24);
  if (!RestoreLayersRecord(m, body, nullptr)) return false;
  if (!RestoreSurfaceRecord(m, body, nullptr)) return false;
  RefreshLayerFaces(m, id);
  return true;
}

void DeletedLayerUndo::Restore(BinStream& in) { RestoreDeletedLayerRecord(GetPolyMesh(), in); }

void DeleteLayer(PolyMesh& model, int32_t layerId, bool withUndo) {
  ClearCached();
  if (withUndo) {
    // The edit in progress is closed first so its record lies under the delete's.
    CommitSurfaceEdit(model);
    if (!WriteDeletedLayerUndo(model, layerId))
      Logger::Warning("The undo record of deleted layer %d was not written", layerId);
    model.FindOrAddLayer(layerId)->Visible = false;
    RefreshLayerFaces(model, layerId);
  }
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
    while (model.RemoveFaceLayerRecord(f, layerId)) {
    }
  const int32_t j = ListIndexOf(model, layerId);
  if (j >= 0) {
    model.Layers.DelElement(j);
    model.RebuildLayerSlots();  // the entries above moved down: the records' layers are found through it
  }
}

// ---------------------------------------------------------------------------------------------------------
// Order

void MoveLayerUp(PolyMesh& model, int32_t layerId) {
  ClearCached();
  PushLayersUndo(model, layerId);
  const int32_t i = ListIndexOf(model, layerId);
  if (i >= 0) {
    if (i == model.Layers.GetAmount() - 1) return;
    const int32_t other = model.Layers.Values[i + 1]->LayerID;
    SwapListEntries(model, i, i + 1);
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      FaceLayerList& list = model.FaceRecords[f].Layers;
      for (int32_t j = 0; j + 1 < list.GetAmount(); ++j) {
        if (list[j].LayerID != layerId) continue;
        if (list[j + 1].LayerID == other) std::swap(list[j], list[j + 1]);
        break;
      }
    }
  }
  RefreshLayerFaces(model, layerId);
}

void MoveLayerDown(PolyMesh& model, int32_t layerId) {
  ClearCached();
  PushLayersUndo(model, layerId);
  const int32_t i = ListIndexOf(model, layerId);
  if (i >= 0) {
    if (i < 1) return;
    const int32_t other = model.Layers.Values[i - 1]->LayerID;
    SwapListEntries(model, i, i - 1);
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      FaceLayerList& list = model.FaceRecords[f].Layers;
      for (int32_t j = 1; j < list.GetAmount(); ++j) {
        if (list[j].LayerID != layerId) continue;
        if (list[j - 1].LayerID == other) std::swap(list[j], list[j - 1]);
        break;
      }
    }
  }
  RefreshLayerFaces(model, layerId);
}

// ---------------------------------------------------------------------------------------------------------
// Duplicate

int32_t DuplicateLayer(PolyMesh& model, int32_t layerId) {
  ClearCached();
  const int32_t newId = model.NewLayer(false);
  if (newId < 0) return -1;  // no ID left for the copy: the list stays as it was
  OneLayerInfo* src = model.FindOrAddLayer(layerId);
  OneLayerInfo* dst = model.FindOrAddLayer(newId);
  // The new layer was appended at the top: down the list until it lies directly above the source.
  for (int32_t j = model.Layers.GetAmount() - 1; j >= 1 && model.Layers.Values[j - 1] != src; --j)
    SwapListEntries(model, j, j - 1);
  src->CopyTo(dst, false);
  dst->LayerID = newId;
  dst->Name = (std::string(src->Name.c_str() ? src->Name.c_str() : "") + " copy").c_str();
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    FaceLayerList& list = model.FaceRecords[f].Layers;
    for (int32_t k = 0; k < list.GetAmount(); ++k) {
      if (list[k].LayerID != layerId) continue;
      FaceRecord& r = model.FaceRecords[f];
      const int32_t n = r.GridW * r.GridH;
      FaceLayerRef copy;
      copy.Texels = new LayerTexel[size_t(std::max(n, 1))];
      if (list[k].Texels) {
        std::copy(list[k].Texels, list[k].Texels + n, copy.Texels);
        CopyDisplacements(r, list[k], copy);
      }
      copy.LayerID = newId;
      InsertFaceLayerRecord(list, k + 1, copy);
      break;
    }
  }
  RefreshLayerFaces(model, newId);
  return newId;
}

// ---------------------------------------------------------------------------------------------------------
// Merges

int32_t MergeVisibleLayers(PolyMesh& model) {
  int32_t resultIndex = -1;
  for (int32_t j = 1; j < model.Layers.GetAmount(); ++j)
    if (model.Layers.Values[j]->Visible) {
      resultIndex = j;
      break;
    }
  if (resultIndex < 0) return -1;
  OneLayerInfo* result = model.Layers.Values[resultIndex];
  const int32_t resultId = result->LayerID;
  // Reset first: the result layer's own settings no longer change its texels when they are merged.
  result->SetDefaults();
  ClearCached();
  // The merge cannot be undone, so the history goes; the work it changed is still unsaved (quitting asks,
  // the autosave keeps its recovery copy).
  GetModelHost().ClearUndo();
  GetModelHost().SetDocumentModified(true);
  std::vector<Vector4D> colours;
  std::vector<float> coverage;
  std::vector<Vector3D> depth;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    if (model.FaceRecords[f].Layers.GetAmount() <= 1) continue;
    FaceLayerRef* out = model.GetFaceLayerData(f, resultId, true);
    if (!out || !out->Texels) continue;
    FaceRecord& r = model.FaceRecords[f];
    const int32_t n = FaceTexelCount(model, f);
    colours.assign(size_t(n), Vector4D(0, 0, 0, 0));
    coverage.assign(size_t(n), 0.0f);
    depth.assign(size_t(n), Vector3D(0, 0, 0));
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
      FaceLayerRef& ref = r.Layers[k];
      const OneLayerInfo* L = model.LayerOfId(ref.LayerID);
      if (!L || !ref.Texels || ref.LayerID == 0 || !L->Visible) continue;
      for (int32_t i = 0; i < n; ++i) {
        LayerTexel& T = ref.Texels[i];
        depth[size_t(i)] += DisplacementAt(r, ref, i) * L->DepthTransparency;
        depth[size_t(i)] += BaseNormalAt(r, i) * ReliefOf(L->EmbossPower, T.Weight, model.ViewScale);
        const float w = T.Weight * L->ColorTransparency;
        if (w <= 0) continue;
        Vector4D& C = colours[size_t(i)];
        float& A = coverage[size_t(i)];
        const Vector4D P = AdjustedColour(*L, T.Color, C);
        const float A2 = (1 - w) * A + w;
        C = Mix(C, (1 - w) * A, P, w, A2);
        A = A2;
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      out->Texels[i].Color = Vector4DToColor(colours[size_t(i)]);
      out->Texels[i].Weight = coverage[size_t(i)];
      SetDisplacementAt(r, *out, i, depth[size_t(i)]);
    }
  }
  std::vector<int32_t> merged;
  for (int32_t j = 1; j < model.Layers.GetAmount(); ++j)
    if (model.Layers.Values[j]->Visible && model.Layers.Values[j]->LayerID != resultId)
      merged.push_back(model.Layers.Values[j]->LayerID);
  for (int32_t id : merged) DeleteLayer(model, id, false);
  RefreshLayerFaces(model, resultId);
  return resultId;
}

int32_t MergeLayerDown(PolyMesh& model, int32_t layerId) {
  // Nothing merges (the base layer, a missing or hidden layer, no visible layer below): nothing changes,
  // the history included.
  if (layerId <= 0) return layerId;
  const int32_t q = ListIndexOf(model, layerId);
  if (q < 0 || !model.Layers.Values[q]->Visible) return layerId;
  int32_t destIndex = -1;
  for (int32_t j = q - 1; j >= 0; --j)
    if (model.Layers.Values[j]->Visible) {
      destIndex = j;
      break;
    }
  if (destIndex < 0) return layerId;
  ClearCached();
  // The merge cannot be undone, so the history goes; the work it changed is still unsaved (quitting asks,
  // the autosave keeps its recovery copy).
  GetModelHost().ClearUndo();
  GetModelHost().SetDocumentModified(true);
  OneLayerInfo* L = model.Layers.Values[q];
  const int32_t destId = model.Layers.Values[destIndex]->LayerID;
  L->Visible = false;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    if (!model.GetFaceLayerData(f, layerId, false)) continue;
    // The destination first: making its record may move the source record in the face's list.
    FaceLayerRef* dst = model.GetFaceLayerData(f, destId, true);
    FaceLayerRef* src = model.GetFaceLayerData(f, layerId, false);
    if (!dst || !src || !dst->Texels || !src->Texels) continue;
    FaceRecord& r = model.FaceRecords[f];
    const int32_t n = FaceTexelCount(model, f);
    for (int32_t i = 0; i < n; ++i) {
      const LayerTexel& S = src->Texels[i];
      LayerTexel& T = dst->Texels[i];
      Vector3D& D = DisplacementToWrite(r, *dst, i);
      D += DisplacementAt(r, *src, i) * L->DepthTransparency;
      D += BaseNormalAt(r, i) * ReliefOf(L->EmbossPower, S.Weight, model.ViewScale);
      const float w = S.Weight * L->ColorTransparency;
      const Vector4D B = Unpack(T.Color);
      const Vector4D P = AdjustedColour(*L, S.Color, B);
      const float A2 = (1 - w) * T.Weight + w;
      if (A2 > 0) {
        T.Color = Vector4DToColor(Mix(B, (1 - w) * T.Weight, P, w, A2));
        T.Weight = A2;
      }
    }
  }
  RefreshLayerFaces(model, destId);
  DeleteLayer(model, layerId, false);
  return destId;
}

// ---------------------------------------------------------------------------------------------------------
// Whole-layer rewrites

void ColorToSpecular(PolyMesh& model, int32_t layerId) {
  RewriteLayer(model, layerId, [](LayerTexel& t) {
    Vector4D c = Unpack(t.Color);
    c.w = (c.x + c.y + c.z) / 3;
    t.Color = Vector4DToColor(c);
  });
}

void InvertLayerColor(PolyMesh& model, int32_t layerId) {
  RewriteLayer(model, layerId, [](LayerTexel& t) { t.Color = (t.Color & 0xFF000000u) | (~t.Color & 0x00FFFFFFu); });
}

void InvertLayerSpecular(PolyMesh& model, int32_t layerId) {
  RewriteLayer(model, layerId, [](LayerTexel& t) { t.Color = (t.Color & 0x00FFFFFFu) | (~t.Color & 0xFF000000u); });
}

void ClearLayerDepth(PolyMesh& model, int32_t layerId) {
  RewriteLayerRecords(model, layerId, [](FaceRecord& r, FaceLayerRef& ref, int32_t) { ClearDisplacements(r, ref); });
}

void ClearLayerCoverage(PolyMesh& model, int32_t layerId) {
  RewriteLayer(model, layerId, [](LayerTexel& t) { t.Weight = 0; });
}

void ClearLayerSpecular(PolyMesh& model, int32_t layerId) {
  RewriteLayer(model, layerId, [](LayerTexel& t) { t.Color &= 0x00FFFFFFu; });
}

void FillLayer(PolyMesh& model, int32_t layerId, bool keepCoverage) {
  const Vector3D pen(PrimaryColor.x, PrimaryColor.y, PrimaryColor.z);
  const bool colourOn = PenChannels[1], specularOn = PenChannels[3];
  uint32_t F = Vector4DToColor(Vector4D(pen.x * 255, pen.y * 255, pen.z * 255, PenSpecular * 255));
  if (!specularOn) F &= 0x00FFFFFFu;
  ClearCached();
  CommitSurfaceEdit(model);
  BackupLayerFaces(model, layerId);
  // Without keep-coverage every face gets a record: the faces without one are backed up too (their backup
  // makes the record, empty), so the undo takes the fill back on every face.
  if (!keepCoverage)
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) model.TouchFaceLayer(f);
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    FaceLayerRef* r = model.GetFaceLayerData(f, layerId, !keepCoverage);
    if (!r || !r->Texels) continue;
    const int32_t n = FaceTexelCount(model, f);
    for (int32_t i = 0; i < n; ++i) {
      LayerTexel& t = r->Texels[i];
      if (specularOn && !colourOn)
        t.Color = (t.Color & 0x00FFFFFFu) | (F & 0xFF000000u);
      else if (specularOn)
        t.Color = F;
      else
        t.Color = (t.Color & 0xFF000000u) | (F & 0x00FFFFFFu);
      if (!keepCoverage) t.Weight = 1.0f;
    }
  }
  CommitSurfaceEdit(model);
  RefreshLayerFaces(model, layerId);
}
