#include "tool_framework/UndoRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/XmlNode.h"
#include "engine_base/kLog.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/SurfaceBackups.h"

BasicUndoMaker* (*NewUvUndoMaker)() = nullptr;
BasicUndoMaker* (*NewOffsetUndoMaker)() = nullptr;
bool SurfaceLinksDirty = false;
CurveUndoAccess CurveUndoHooks;
bool (*CurrentToolEditsVertices)() = nullptr;
VertexSelectionAccess VertexSelectionHooks;

namespace {

// The range of layer IDs the model ever gives a layer; the document reader allows the same.
constexpr uint32_t kMaxLayerId = uint32_t(PolyMesh::kMaxLayerId);

int64_t BytesLeft(BinStream& in) { return int64_t(in.Size()) - int64_t(in.GetReadPos()); }

bool Fail(std::string* error, const char* what, const char* why) {
  Logger::Warning("Undo record '%s': %s; nothing restored", what, why);
  if (error) *error = why;
  return false;
}

// Reads exactly n bytes; false when the stream has fewer.
bool ReadExactly(BinStream& in, void* to, int64_t n) {
  if (n < 0 || n > BytesLeft(in)) return false;
  return n == 0 || in.Read(to, int32_t(n)) == int32_t(n);
}

void PutFloat(BinStream& out, float f) { out.Write(&f, 4); }
void PutVector(BinStream& out, const Vector3D& v) {
  PutFloat(out, v.x);
  PutFloat(out, v.y);
  PutFloat(out, v.z);
}
Vector3D VectorAt(const uint8_t* p) {
  float f[3];
  std::memcpy(f, p, 12);
  return Vector3D(f[0], f[1], f[2]);
}

int32_t SamplesOf(const FaceRecord& r) { return r.Samples ? r.GridW * r.GridH : 0; }

// Every backup of the model's pending table, in table order.
std::vector<FaceLayerTexels*> PendingBackups(PolyMesh& m) {
  std::vector<FaceLayerTexels*> all;
  decltype(m.FaceLayerBackups)::Cursor c;
  m.FaceLayerBackups.FindAll(c);
  while (FaceLayerTexels** p = m.FaceLayerBackups.Next(c))
    if (*p) all.push_back(*p);
  return all;
}

void Unlink(PolyMesh& m, int32_t face, const FaceLayerTexels* record) {
  if (face < 0 || face >= m.FaceRecords.GetAmount()) return;
  m.BackupPins.Unpin(face, record);
}

bool PushSurfaceItem(OneBackupItem& item) {
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagSurface);
  WriteSurfaceUndoRecord(item, out);
  return PushUndo(out);
}

std::string LayerListXml(ClassArray<OneLayerInfo>& list) {
  XmlNode node;
  list.Save(&node, &list, nullptr);
  DString text;
  node.Write(text, 0);
  return std::string(text.buf ? text.buf : "");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Surface records

bool WriteSurfaceUndo(PolyMesh& m) {
  m.DropStrokeSlots();  // the backups the slots name are released
  if (SurfaceLinksDirty) {
    SurfaceLinksDirty = false;
    m.BackupPins.Clear();
  }
  std::vector<FaceLayerTexels*> all = PendingBackups(m);
  OneBackupItem item;
  item.Model = &m;
  for (FaceLayerTexels*& r : all) {
    if (!r->Saved) {
      item.Items.Add(*r);
      continue;
    }
    // Already in an earlier record: released.
    Unlink(m, r->Face, nullptr);
    r->Free();
    delete r;
    r = nullptr;
  }
  const bool pushed = item.Items.GetAmount() > 0 && PushSurfaceItem(item);
  item.Items.Free();  // the entries share the arrays of the table's records, released next
  for (FaceLayerTexels* r : all) {
    if (!r) continue;
    Unlink(m, r->Face, r);
    r->Free();
    delete r;
  }
  m.FaceLayerBackups.Clear();
  SettleAfterFreedBackups(all.size());
  return pushed;
}

bool PushPendingSurfaceUndo(PolyMesh& m) {
  m.DropStrokeSlots();  // the pending backups become saved ones: the next frame takes new backups
  std::vector<FaceLayerTexels*> all = PendingBackups(m);
  if (std::none_of(all.begin(), all.end(), [](const FaceLayerTexels* r) { return !r->Saved; })) return false;
  OneBackupItem item;
  item.Model = &m;
  for (FaceLayerTexels* r : all) {
    item.Items.Add(*r);
    if (r->Face >= 0 && r->Face < m.FaceRecords.GetAmount() && !m.BackupPins.Of(r->Face)) {
      m.BackupPins.Pin(r->Face, r);
      SurfaceLinksDirty = true;
    }
  }
  const bool pushed = PushSurfaceItem(item);
  item.Items.Free();
  for (FaceLayerTexels* r : all) r->Saved = 1;
  return pushed;
}

bool RestoreSurfaceRecord(PolyMesh& m, BinStream& in, std::string* error) {
  OneBackupItem item;
  item.Model = &m;
  if (!ReadSurfaceUndoRecord(item, in, error)) return false;
  m.DropStrokeSlots();  // backups and the faces' links to them change
  item.Restore();
  item.DropRestored();
  // The saved backups are the state at the start of a stroke still open: they become its faces' links.
  for (int32_t i = 0; i < item.Items.GetAmount(); ++i) {
    FaceLayerTexels& r = item.Items.Values[i];
    const UniKey2<> key(uint32_t(r.Face), uint32_t(r.LayerID));
    if (m.FaceLayerBackups.Find(key)) {
      r.Free();
      continue;
    }
    auto* kept = new FaceLayerTexels(r);
    m.FaceLayerBackups.Add(key, kept);
    m.BackupPins.Pin(r.Face, kept);
  }
  item.Items.Free();
  return true;
}

void SurfaceUndo::Restore(BinStream& in) { RestoreSurfaceRecord(GetPolyMesh(), in, nullptr); }

// ---------------------------------------------------------------------------------------------------------
// Freeze records

uint8_t FreezeToByte(float value) {
  float x = value * 255.0f;
  if (!(x >= 0.0f)) x = 0.0f;  // NaN too
  if (x > 255.0f) x = 255.0f;
  return uint8_t(std::lrint(x));  // the default rounding: to nearest, ties to even
}

bool WriteFreezeUndo(PolyMesh& m) {
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagFreeze);
  std::vector<uint8_t> bytes;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    const int32_t n = SamplesOf(r);
    bytes.resize(size_t(n));
    const float* freeze = m.FreezeValues.Of(f);
    for (int32_t j = 0; j < n; ++j) bytes[size_t(j)] = freeze ? FreezeToByte(freeze[j]) : 0;
    out.Write(bytes.data(), n);
  }
  return PushUndo(out);
}

bool RestoreFreezeRecord(PolyMesh& m, BinStream& in, std::string* error) {
  int64_t total = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) total += SamplesOf(m.FaceRecords[f]);
  if (BytesLeft(in) != total) return Fail(error, "FRIZ", "the body does not match the model's samples");
  std::vector<uint8_t> bytes(static_cast<size_t>(total));
  if (!ReadExactly(in, bytes.data(), total)) return Fail(error, "FRIZ", "the body is cut short");
  size_t at = 0;
  std::vector<float> values;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const int32_t n = SamplesOf(m.FaceRecords[f]);
    values.resize(size_t(n));
    for (int32_t j = 0; j < n; ++j) values[size_t(j)] = float(bytes[at + size_t(j)]) / 255.0f;
    m.FreezeValues.Assign(f, values.data(), n);  // a face whose bytes are all 0 holds none
    at += size_t(n);
  }
  m.MarkAllFacesDirty();
  m.Render(true);
  return true;
}

void FreezeUndo::Restore(BinStream& in) { RestoreFreezeRecord(GetPolyMesh(), in, nullptr); }

// ---------------------------------------------------------------------------------------------------------
// Layer records

bool WriteLayersUndo(PolyMesh& m, int32_t layerId) {
  RegisterModelClasses();
  const std::string xml = LayerListXml(m.Layers);
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagLayers);
  out.WriteDWORD(uint32_t(layerId));
  out.WriteDWORD(uint32_t(xml.size() + 1));
  out.Write(xml.c_str(), int32_t(xml.size() + 1));
  return PushUndo(out);
}

bool RestoreLayersRecord(PolyMesh& m, BinStream& in, std::string* error) {
  if (BytesLeft(in) < 8) return Fail(error, "LR01", "the body is shorter than its header");
  const uint32_t layerId = in.ReadDWORD();
  const uint32_t n = in.ReadDWORD();
  if (layerId > kMaxLayerId) return Fail(error, "LR01", "the layer ID cannot exist");
  if (n < 1 || int64_t(n) > BytesLeft(in)) return Fail(error, "LR01", "the text length exceeds the body");
  std::string text(size_t(n), '\0');
  if (!ReadExactly(in, text.data(), n)) return Fail(error, "LR01", "the text is cut short");
  text.resize(std::strlen(text.c_str()));

  // The list is read into a list of its own and checked whole before the model's is replaced.
  RegisterModelClasses();
  ClassArray<OneLayerInfo> fresh;
  XmlNode node;
  if (text.empty() || node.Parse(text.c_str()) <= 0) return Fail(error, "LR01", "the layer list is not readable");
  LoadErrors errors;
  fresh.Load(&node, &fresh, &errors, nullptr);
  int32_t kept = 0;
  for (int32_t i = 0; i < fresh.GetAmount(); ++i)
    if (fresh.Values[i]) fresh.Values[kept++] = fresh.Values[i];
  fresh.NValues = kept;
  if (errors.Text.buf && *errors.Text.buf) Logger::Warning("%s", errors.Text.buf);
  // Layer operations never leave a model without layers: an empty list is not a list this run wrote.
  if (fresh.GetAmount() == 0) return Fail(error, "LR01", "the layer list is empty");
  for (int32_t i = 0; i < fresh.GetAmount(); ++i)
    if (fresh.Values[i]->LayerID < 0 || uint32_t(fresh.Values[i]->LayerID) > kMaxLayerId)
      return Fail(error, "LR01", "a layer has an ID that cannot exist");

  m.Layers.DeleteElements();
  for (int32_t i = 0; i < fresh.GetAmount(); ++i) m.Layers.Add(fresh.Values[i]);
  fresh.NValues = 0;  // the model's list owns them now
  m.RebuildLayerSlots();
  // A layer the list lacks that a face record names is made anew.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceLayerList& list = m.FaceRecords[f].Layers;
    for (int32_t k = 0; k < list.GetAmount(); ++k) m.FindOrAddLayer(list[k].LayerID);
  }
  // Face records follow the list's order. The ranks come from the model's slot table, rebuilt after the
  // layers made above, so every ID a face names has one (a table sized by the record's list alone would be
  // read past its end). Neighbour swaps until a pass swaps nothing: a stable sort.
  auto rank = [&](int32_t id) {
    return id >= 0 && id < m.LayerSlotById.GetAmount() ? m.LayerSlotById.Values[id] : 0;
  };
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceLayerList& list = m.FaceRecords[f].Layers;
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int32_t k = 0; k + 1 < list.GetAmount(); ++k) {
        if (rank(list[k].LayerID) > rank(list[k + 1].LayerID)) {
          std::swap(list[k], list[k + 1]);
          swapped = true;
        }
      }
    }
  }
  // The layer's visibility, depth or place may differ from the record's: its faces' relief follows too.
  m.RefreshLayerFaces(int32_t(layerId));
  m.CurrentLayerID = int32_t(layerId);
  GetModelHost().SelectLayer(int32_t(layerId));
  return true;
}

void LayersUndo::Restore(BinStream& in) { RestoreLayersRecord(GetPolyMesh(), in, nullptr); }

// ---------------------------------------------------------------------------------------------------------
// Curve records

bool WriteCurveUndo() {
  if (!CurveUndoHooks.CurrentCurve) return false;
  uint32_t identity = 0;
  CurvePointLists lists;
  if (!CurveUndoHooks.CurrentCurve(&identity, &lists)) return false;
  const size_t n = lists.Positions.size();
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagCurves);
  out.WriteDWORD(identity);
  out.WriteDWORD(uint32_t(n));
  // The lists have one count; a shorter one is written padded with zeros so the body stays well formed.
  for (size_t i = 0; i < n; ++i) PutVector(out, i < lists.Positions.size() ? lists.Positions[i] : Vector3D());
  for (size_t i = 0; i < n; ++i) PutVector(out, i < lists.Normals.size() ? lists.Normals[i] : Vector3D());
  for (size_t i = 0; i < n; ++i) PutFloat(out, i < lists.Radii.size() ? lists.Radii[i] : 0.0f);
  for (size_t i = 0; i < n; ++i) PutFloat(out, i < lists.Depths.size() ? lists.Depths[i] : 0.0f);
  return PushUndo(out);
}

bool RestoreCurveRecord(BinStream& in, std::string* error) {
  if (BytesLeft(in) < 8) return Fail(error, "CURV", "the body is shorter than its header");
  const uint32_t identity = in.ReadDWORD();
  const uint32_t n = in.ReadDWORD();
  if (int64_t(n) * 32 != BytesLeft(in)) return Fail(error, "CURV", "the point count does not match the body");
  std::vector<uint8_t> bytes(size_t(n) * 32);
  if (!ReadExactly(in, bytes.data(), int64_t(bytes.size()))) return Fail(error, "CURV", "the body is cut short");
  CurvePointLists lists;
  const uint8_t* p = bytes.data();
  for (uint32_t i = 0; i < n; ++i, p += 12) lists.Positions.push_back(VectorAt(p));
  for (uint32_t i = 0; i < n; ++i, p += 12) lists.Normals.push_back(VectorAt(p));
  for (uint32_t i = 0; i < n; ++i, p += 4) {
    float f;
    std::memcpy(&f, p, 4);
    lists.Radii.push_back(f);
  }
  for (uint32_t i = 0; i < n; ++i, p += 4) {
    float f;
    std::memcpy(&f, p, 4);
    lists.Depths.push_back(f);
  }
  if (!CurveUndoHooks.RestoreCurve || !CurveUndoHooks.RestoreCurve(identity, lists))
    return Fail(error, "CURV", "no curve tool has the record's identity");
  return true;
}

void CurvesUndo::Restore(BinStream& in) { RestoreCurveRecord(in, nullptr); }

// ---------------------------------------------------------------------------------------------------------
// Vertex records

bool WriteVertexUndo(const VertexPositionEntry* entries, int32_t n) {
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagVertices);
  out.WriteDWORD(uint32_t(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) {
    out.WriteDWORD(entries[i].Vertex);
    PutVector(out, entries[i].Position);
  }
  return PushUndo(out);
}

bool WriteVertexSelectionUndo(const VertexSelectionEntry* entries, int32_t n) {
  MemoryBinStream out;
  out.WriteDWORD(kUndoTagVertexSelection);
  out.WriteDWORD(uint32_t(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) {
    out.WriteDWORD(entries[i].Vertex);
    out.WriteDWORD(entries[i].Value);
  }
  return PushUndo(out);
}

namespace {
// The n entries of a vertex body, 16 or 8 bytes each, read whole and with every index below `limit`.
bool ReadVertexEntries(BinStream& in, int32_t entryBytes, uint32_t limit, const char* what,
                       std::vector<uint8_t>& bytes, uint32_t& n, std::string* error) {
  if (BytesLeft(in) < 4) return Fail(error, what, "the body is shorter than its count");
  n = in.ReadDWORD();
  if (int64_t(n) * entryBytes > BytesLeft(in)) return Fail(error, what, "the count exceeds the body");
  bytes.resize(size_t(n) * size_t(entryBytes));
  if (!ReadExactly(in, bytes.data(), int64_t(bytes.size()))) return Fail(error, what, "the body is cut short");
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + size_t(i) * size_t(entryBytes), 4);
    if (v >= limit) return Fail(error, what, "an entry names a vertex the model does not have");
  }
  return true;
}
}  // namespace

bool RestoreVertexRecord(PolyMesh& m, BinStream& in, std::string* error) {
  std::vector<uint8_t> bytes;
  uint32_t n = 0;
  if (!ReadVertexEntries(in, 16, uint32_t(m.Vertices.GetAmount()), "VERT", bytes, n, error)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = bytes.data() + size_t(i) * 16;
    uint32_t v;
    std::memcpy(&v, e, 4);
    m.Vertices[int32_t(v)].Pos = VectorAt(e + 4);
    m.InvalidateElementCells(v);
  }
  m.ComputeVertexNormals();
  return true;
}

bool RestoreVertexSelectionRecord(PolyMesh& m, BinStream& in, std::string* error) {
  int32_t count = 0;
  uint32_t* values = VertexSelectionHooks.Values ? VertexSelectionHooks.Values(&count) : nullptr;
  if (!values) count = 0;
  const uint32_t limit = uint32_t(std::min(std::max(count, 0), m.Vertices.GetAmount()));
  std::vector<uint8_t> bytes;
  uint32_t n = 0;
  if (!ReadVertexEntries(in, 8, limit, "VSEL", bytes, n, error)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v, value;
    std::memcpy(&v, bytes.data() + size_t(i) * 8, 4);
    std::memcpy(&value, bytes.data() + size_t(i) * 8 + 4, 4);
    values[v] = value;
  }
  if (VertexSelectionHooks.Reset) VertexSelectionHooks.Reset();
  return true;
}

namespace {
bool ToolEditsVertices() { return CurrentToolEditsVertices && CurrentToolEditsVertices(); }
}  // namespace

void VertUndo::Restore(BinStream& in) {
  if (!ToolEditsVertices()) {
    PopUndo();  // dropped: the next older record is undone instead
    return;
  }
  RestoreVertexRecord(GetPolyMesh(), in, nullptr);
}

void VertSelUndo::Restore(BinStream& in) {
  if (!ToolEditsVertices()) {
    PopUndo();
    return;
  }
  RestoreVertexSelectionRecord(GetPolyMesh(), in, nullptr);
}

// ---------------------------------------------------------------------------------------------------------

void RegisterUndoMakers() {
  ClearUndo();
  RegisterUndoMaker(new SurfaceUndo);
  RegisterUndoMaker(new FreezeUndo);
  RegisterUndoMaker(new LayersUndo);
  RegisterUndoMaker(new CurvesUndo);
  RegisterUndoMaker(new VertUndo);
  RegisterUndoMaker(new VertSelUndo);
  if (NewUvUndoMaker) RegisterUndoMaker(NewUvUndoMaker());
  if (NewOffsetUndoMaker) RegisterUndoMaker(NewOffsetUndoMaker());
}
