// Surface backups of the painted model and the body of the surface undo record (see SurfaceBackups.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine_base/kLog.h"
#include "model/FaceBackupFill.h"
#include "model/ModelHost.h"
#include "model/PenStrokeState.h"
#include "model/PolyMesh.h"
#include "model/SurfaceBackups.h"
#include "platform/win/LargeMemory.h"

// Keeps copies of a face's layer texels, freeze values, base normals and corners, taken before a
// change, and puts them back on undo. Touching a face adds a record to the model's
// FaceLayerBackups table unless one with Saved at 0 is already there for that face and layer;
// filling then copies the data in. OneBackupItem::Restore writes records back and recomposes the
// affected faces. WriteSurfaceUndoRecord and ReadSurfaceUndoRecord turn an item into bytes and
// back together with the pen state below, which is global and shared by both.
float PenPrevRadius = 0;
float PenCurRadius = 0;
Vector3D PenPointBefore;
Vector3D PenPrevPoint;
Vector3D PenPoint;
Vector3D PenCentre;
// Slot i of each Mirror array belongs with slot i of the others: reset, writing and reading handle
// all eight slots under one index.
Vector3D MirrorPointBefore[8];
Vector3D MirrorPrevPoint[8];
Vector3D MirrorPoint[8];
Vector3D MirrorCentre[8];
float StripLengthAtSegment = 0;
float StripLength = 0;
float MirrorStripLengthAtSegment[8] = {};
float MirrorStripLength[8] = {};

void ResetPenStrokeState() {
  PenPrevRadius = PenCurRadius = 0;
  PenPointBefore = PenPrevPoint = PenPoint = PenCentre = Vector3D(0, 0, 0);
  for (int i = 0; i < 8; ++i) {
    MirrorPointBefore[i] = MirrorPrevPoint[i] = MirrorPoint[i] = MirrorCentre[i] = Vector3D(0, 0, 0);
    MirrorStripLengthAtSegment[i] = MirrorStripLength[i] = 0;
  }
  StripLengthAtSegment = StripLength = 0;
}

// Overwrites the pointers without releasing them, so it is meant for a record that owns no arrays
// yet; a record that holds some needs Free first.
void FaceLayerTexels::Reset() {
  Texels = nullptr;
  BaseNormals = nullptr;
  FreezeValues = nullptr;
  LayerID = 0;
  for (int k = 0; k < 4; ++k) CornerPos[k] = CornerNormal[k] = Vector3D(0, 0, 0);
  Face = 0;
  Saved = 0;
  Reserved = 0;
}

// Nulls the pointers after deleting, so a second call does nothing. Face, LayerID and the corners
// stay as they were.
void FaceLayerTexels::Free() {
  delete[] Texels;
  delete[] BaseNormals;
  delete[] FreezeValues;
  Texels = nullptr;
  BaseNormals = nullptr;
  FreezeValues = nullptr;
}

namespace {
// Number of samples that sizes each per-face array here, for example 256 for a 16 by 16 grid. An
// index out of range or a face without samples gives 0, which callers take as nothing to copy.
int32_t SampleCount(PolyMesh& m, int32_t face) {
  if (face < 0 || face >= m.FaceRecords.GetAmount()) return 0;
  const FaceRecord& r = m.FaceRecords[face];
  return r.Samples ? r.GridW * r.GridH : 0;
}

FaceLayerTexels* FirstBackup(PolyMesh& m, int32_t face, int32_t layer) {
  FaceLayerTexels** p = m.FaceLayerBackups.Find(UniKey2<>(uint32_t(face), uint32_t(layer)));
  return p ? *p : nullptr;
}

// SaveFaceBackup's first half: the record's fields and its base-normal array when the sculpting tool is
// current. The texel and freeze arrays and the face's record in the layer when missing are made by the
// fill: a pen application fills its new backups on its workers, and the first writes into fresh memory are
// the slow part of making them.
void PrepareFaceBackup(PolyMesh& m, int32_t face, FaceLayerTexels& r) {
  const bool sculpt = GetModelHost().IsSculptTool();
  r.Face = face;
  r.Saved = 0;
  r.LayerID = m.CurrentLayerID;
  const int32_t n = SampleCount(m, face);
  if (n == 0) return;
  // A non-null BaseNormals is the signal by which FillFaceBackup knows to copy the base normals,
  // so the tool is consulted here and not again during the fill.
  if (sculpt) r.BaseNormals = new Vector3D[size_t(n)];
}
}  // namespace

// Copies the face's present state into r, so it has to run before the face is changed. Arrays r
// already has are reused and must hold n entries. A face without samples leaves r untouched,
// corners included.
void FillFaceBackup(PolyMesh& m, int32_t face, FaceLayerTexels& r) {
  const int32_t n = SampleCount(m, face);
  if (n == 0) return;
  if (!r.Texels) r.Texels = new LayerTexel[size_t(n)];
  if (!r.FreezeValues) r.FreezeValues = new float[size_t(n)];
  // The record's layer, made now when the face has none (its texels take the samples' colours, which the
  // backup then holds).
  FaceLayerRef* layer = m.GetFaceLayerData(face, r.LayerID, true);
  FaceRecord& rec = m.FaceRecords[face];
  const float* freeze = m.FreezeValues.Of(face);
  for (int32_t j = 0; j < n; ++j) {
    r.FreezeValues[j] = freeze ? freeze[j] : 0.0f;
    if (r.BaseNormals) r.BaseNormals[j] = BaseNormalAt(rec, j);
  }
  if (layer && layer->Texels) std::memcpy(static_cast<void*>(r.Texels), layer->Texels, sizeof(LayerTexel) * size_t(n));
  // k counts each corner element visited, even one whose indices are out of range, so slot k means
  // the k-th element of the walk. OneBackupItem::Restore counts the same way, and the two must
  // stay in step or corners would get each other's values.
  int32_t k = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    const int32_t c = el.value;
    if (c >= 0 && c < m.Corners.GetAmount()) {
      const CornerRecord& cr = m.Corners[c];
      if (cr.PosIndex >= 0 && cr.PosIndex < m.Vertices.GetAmount()) r.CornerPos[k] = m.Vertices[cr.PosIndex].Pos;
      if (cr.NIndex >= 0 && cr.NIndex < m.Normals.GetAmount()) r.CornerNormal[k] = m.Normals[cr.NIndex];
    }
    // Stops the walk after the fourth element, since the record has four corner slots.
    return ++k < 4;
  });
}

void PolyMesh::TouchFaceLayer(int32_t face, FaceLayerTexels** record) {
  if (FaceLayerTexels* r = TouchFaceLayerUnfilled(*this, face, record)) FillFaceBackup(*this, face, *r);
}

// Returns a record only when it has just made one, and the caller must then pass it to
// FillFaceBackup before the face changes. Null means a pending backup exists or the face has no
// samples. The optional record output is separate: it receives the backup that stands for the
// face's earlier state, new or old.
FaceLayerTexels* TouchFaceLayerUnfilled(PolyMesh& m, int32_t face, FaceLayerTexels** record) {
  // One pending backup per face and layer: a new one only once every earlier one went into an undo record
  // (records committed while a stroke stays open keep their place in the table).
  bool pending = false, seen = false;
  FaceLayerTexels* first = nullptr;  // the key's first entry: what FirstBackup answers unless none is seen
  ForEachOfKey(m.FaceLayerBackups, UniKey2<>(uint32_t(face), uint32_t(m.CurrentLayerID)), [&](auto& el) {
    if (!seen) {
      seen = true;
      first = el.value;
    }
    // The walk ends at the first entry not yet Saved. With two entries that are both Saved it runs
    // to the end, pending stays false and a second generation is appended behind them.
    pending = el.value && !el.value->Saved;
    return !pending;
  });
  FaceLayerTexels* r = nullptr;
  if (!pending && SampleCount(m, face) > 0) {
    r = new FaceLayerTexels;
    r->Reset();
    PrepareFaceBackup(m, face, *r);
    // The record is findable from here on, while its texel and freeze arrays are still null until
    // the fill; FindFaceLayer returns null for it in that interval.
    m.FaceLayerBackups.Add(UniKey2<>(uint32_t(face), uint32_t(m.CurrentLayerID)), r);
  }
  if (record) {
    // FaceLayerBackupRecord without a second walk of the key: the record just made is appended behind
    // every older one, so it is the key's first entry only when the walk saw none.
    *record = nullptr;
    if (face >= 0 && face < m.FaceRecords.GetAmount()) {
      // A pin counts only if it belongs to the current layer. Otherwise the oldest entry wins:
      // with one Saved entry and a new one just added, the output is the Saved one, not r.
      FaceLayerTexels* pinned = m.BackupPins.Of(face);
      *record = pinned && pinned->LayerID == m.CurrentLayerID ? pinned : seen ? first : r;
    }
  }
  return r;
}

// Fills a record of the caller's without entering it in FaceLayerBackups. r should have been
// Reset, because the fill writes through any non-null texel or freeze pointer it finds.
void PolyMesh::SaveFaceBackup(int32_t face, FaceLayerTexels& r) {
  PrepareFaceBackup(*this, face, r);
  FillFaceBackup(*this, face, r);
}

void PolyMesh::BackupLayerFace(int32_t layerId, int32_t face, bool withNeighbours) {
  // The touch functions take the layer from CurrentLayerID, so it is swapped for the duration of
  // the calls and put back at the end. An early return added in between would leave the model on
  // the wrong layer.
  const int32_t saved = CurrentLayerID;
  CurrentLayerID = layerId;
  TouchFaceLayer(face);
  if (withNeighbours && face >= 0 && face < FaceRecords.GetAmount()) {
    const FaceRecord& r = FaceRecords[face];
    // A neighbour index of -1 marks a side without a neighbour. The neighbours are backed up on
    // the same layer as the face.
    const int32_t nbrs[4] = {r.NbrV0, r.NbrV1, r.NbrU0, r.NbrU1};
    for (int32_t nb : nbrs)
      if (nb != -1) TouchFaceLayer(nb);
  }
  CurrentLayerID = saved;
}

FaceLayerTexels* FaceLayerBackupRecord(PolyMesh& m, int32_t face) {
  if (face < 0 || face >= m.FaceRecords.GetAmount()) return nullptr;
  // A pin left from another layer (the current layer changed since) is not this layer's state.
  if (FaceLayerTexels* pinned = m.BackupPins.Of(face); pinned && pinned->LayerID == m.CurrentLayerID)
    return pinned;
  return FirstBackup(m, face, m.CurrentLayerID);
}

// Gives the texels as they were backed up, not the live ones. Null when the face has no backup on
// the current layer or its arrays are not filled yet.
LayerTexel* PolyMesh::FindFaceLayer(int32_t face) {
  FaceLayerTexels* r = FaceLayerBackupRecord(*this, face);
  return r ? r->Texels : nullptr;
}

// freed counts records, not bytes: 8191 does nothing, 8192 settles the heaps.
void SettleAfterFreedBackups(size_t freed) {
  // Fewer leave the workers' heaps too few loose blocks to slow the next stroke's first frame.
  constexpr size_t kWorthSettling = 8192;
  if (freed >= kWorthSettling) platform::SettleWorkerHeaps();
}

void PolyMesh::ClearBackups() {
  DropStrokeSlots();  // the slots hold the backups' texels
  for (int32_t i = 0; i < Backups.GetAmount(); ++i) delete Backups.Values[i];
  Backups.Free();
  UniHash<UniKey2<>, FaceLayerTexels*, 3517>::Cursor c;
  FaceLayerBackups.FindAll(c);
  size_t freed = 0;
  while (FaceLayerTexels** p = FaceLayerBackups.Next(c)) {
    (*p)->Free();
    delete *p;
    ++freed;
  }
  // Comes after the loop, which still walks the table while deleting the records its entries point
  // to.
  FaceLayerBackups.Clear();
  // The pins pointed into the records just destroyed.
  BackupPins.Clear();
  SettleAfterFreedBackups(freed);
}

OneBackupItem::~OneBackupItem() { Items.Free(); }

// Works in passes: all records are written back first, then the restored faces and their
// neighbours are marked dirty, then every dirty face is composed, and only then are normals
// updated. Records with Saved set, or whose face the model lacks, are skipped in both loops over
// the items.
void OneBackupItem::Restore() {
  PolyMesh& m = Model ? *Model : GetPolyMesh();
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t i = 0; i < Items.GetAmount(); ++i) {
    FaceLayerTexels& r = Items.Values[i];
    if (r.Saved || r.Face < 0 || r.Face >= F) continue;
    // The true argument has the layer made for this face if it is missing, so a step can be
    // restored after its layer was removed.
    FaceLayerRef* layer = m.GetFaceLayerData(r.Face, r.LayerID, true);
    FaceRecord& rec = m.FaceRecords[r.Face];
    const int32_t n = SampleCount(m, r.Face);
    if (n > 0) {
      if (r.Texels && layer && layer->Texels)
        std::memcpy(static_cast<void*>(layer->Texels), r.Texels, sizeof(LayerTexel) * size_t(n));
      if (r.FreezeValues) m.FreezeValues.Assign(r.Face, r.FreezeValues, n);
      if (r.BaseNormals) {
        Vector3D* base = SplitBaseNormals(rec);
        for (int32_t j = 0; j < n; ++j) base[j] = r.BaseNormals[j];
      }
    }
    int32_t k = 0;
    // Unlike the walk in FillFaceBackup this one goes on past four elements: the first four get
    // their saved position and normal, and the cells of any further valid corner are still
    // invalidated.
    ForEachOfKey(m.Faces, UniKey1(uint32_t(r.Face)), [&](auto& el) {
      const int32_t c = el.value;
      if (c >= 0 && c < m.Corners.GetAmount()) {
        const CornerRecord& cr = m.Corners[c];
        if (k < 4) {
          if (cr.PosIndex >= 0 && cr.PosIndex < m.Vertices.GetAmount()) m.Vertices[cr.PosIndex].Pos = r.CornerPos[k];
          if (cr.NIndex >= 0 && cr.NIndex < m.Normals.GetAmount()) m.Normals[cr.NIndex] = r.CornerNormal[k];
        }
        m.InvalidateElementCells(uint32_t(cr.PosIndex));
      }
      ++k;
      return true;
    });
  }
  for (int32_t i = 0; i < Items.GetAmount(); ++i) {
    const FaceLayerTexels& r = Items.Values[i];
    if (r.Saved || r.Face < 0 || r.Face >= F) continue;
    m.MarkFaceDirty(r.Face);
    const FaceRecord& rec = m.FaceRecords[r.Face];
    const int32_t nbrs[4] = {rec.NbrV0, rec.NbrV1, rec.NbrU0, rec.NbrU1};
    for (int32_t nb : nbrs)
      if (nb != -1) m.MarkFaceDirty(nb);
  }
  // The faces are copied out of the table first, so the loops below do not iterate it while the
  // model is being worked on. Faces that were dirty before the restore are included.
  std::vector<int32_t> dirty;
  UniHash<UniKey1, int32_t, 47993>::Cursor c;
  m.DirtyFaces.FindAll(c);
  while (int32_t* f = m.DirtyFaces.Next(c)) dirty.push_back(*f);
  for (int32_t f : dirty) m.ComposeFaceLayers(f);
  for (int32_t f : dirty)
    if (f >= 0 && f < F) m.UpdateFaceNormals(f, false);
}

// Frees the records with Saved at 0 and closes the gaps in place, keeping the order. Flags 0, 1,
// 0, 1 leave the second and fourth records in slots 0 and 1 and a count of 2. It must follow
// Restore, which needs the arrays freed here.
void OneBackupItem::DropRestored() {
  int32_t kept = 0;
  for (int32_t i = 0; i < Items.GetAmount(); ++i) {
    FaceLayerTexels& r = Items.Values[i];
    if (!r.Saved) {
      r.Free();
      continue;
    }
    Items.Values[kept++] = r;
  }
  Items.NValues = kept;
}

namespace {
void PutVec(BinStream& out, const Vector3D& v) {
  const float f[3] = {v.x, v.y, v.z};
  out.Write(f, 12);
}

void PutVecs(BinStream& out, const Vector3D* v) {
  for (int i = 0; i < 8; ++i) PutVec(out, v[i]);
}

// The fixed-size part of a body, read before anything is changed.
struct PenFields {
  float PrevRadius;
  Vector3D Older, Prev, Hit, Centre;
  Vector3D MOlder[8], MPrev[8], MHit[8], MCentre[8];
  float Length;
  float MLength[8];
};

// Always returns false, so a caller can report and leave in one statement. error may be null.
bool Fail(std::string* error, const char* why) {
  Logger::Warning("Surface undo record: %s; nothing restored", why);
  if (error) *error = why;
  return false;
}

// An undo record holds each texel in 24 bytes: its displacement, colour and weight as the texel holds them,
// then its relief (ReliefOf, 0 for a layer the model lacks), which a reader passes over.
constexpr size_t kUndoTexelBytes = 24;
static_assert(sizeof(LayerTexel) == 20, "the texel's own bytes lead its undo bytes");

void PutUndoTexels(BinStream& out, const PolyMesh& m, int32_t layerId, const LayerTexel* texels, int32_t n) {
  const OneLayerInfo* L = nullptr;
  // LayerSlotById stores the slot plus one, so a value of 0 means no such layer: a stored 3 leads
  // to Layers.Values[2].
  if (layerId >= 0 && layerId < m.LayerSlotById.GetAmount() && m.LayerSlotById.Values[layerId] > 0)
    L = m.Layers.Values[m.LayerSlotById.Values[layerId] - 1];
  std::vector<uint8_t> bytes(kUndoTexelBytes * size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const float relief = L ? ReliefOf(L->EmbossPower, texels[i].Weight, m.ViewScale) : 0.0f;
    // Texel i starts at 24 * i and its relief follows 20 bytes later, so texel 2 occupies bytes 48
    // to 71 with the relief at 68.
    std::memcpy(bytes.data() + kUndoTexelBytes * size_t(i), &texels[i], sizeof(LayerTexel));
    std::memcpy(bytes.data() + kUndoTexelBytes * size_t(i) + sizeof(LayerTexel), &relief, 4);
  }
  out.Write(bytes.data(), int32_t(bytes.size()));
}

void GetUndoTexels(BinStream& in, LayerTexel* texels, int32_t n) {
  std::vector<uint8_t> bytes(kUndoTexelBytes * size_t(n));
  in.Read(bytes.data(), int32_t(bytes.size()));
  for (int32_t i = 0; i < n; ++i)
    std::memcpy(static_cast<void*>(&texels[i]), bytes.data() + kUndoTexelBytes * size_t(i), sizeof(LayerTexel));
}

Vector3D VecAt(const uint8_t* p) {
  float f[3];
  std::memcpy(f, p, 12);
  return Vector3D(f[0], f[1], f[2]);
}
}  // namespace

// Writes a fixed header, then for each record a fixed block followed by its arrays. Array lengths
// are not stored: the reader works them out from its own model's sample counts, so the face grids
// must match. PenCurRadius and StripLength are not written either; the reader derives them from
// other fields.
void WriteSurfaceUndoRecord(OneBackupItem& item, BinStream& out) {
  PolyMesh& m = item.Model ? *item.Model : GetPolyMesh();
  out.Write(&PenPrevRadius, 4);
  PutVec(out, PenPointBefore);
  PutVec(out, PenPrevPoint);
  PutVec(out, PenPoint);
  PutVec(out, PenCentre);
  PutVecs(out, MirrorPointBefore);
  PutVecs(out, MirrorPrevPoint);
  PutVecs(out, MirrorPoint);
  PutVecs(out, MirrorCentre);
  out.Write(&StripLengthAtSegment, 4);
  out.Write(MirrorStripLengthAtSegment, 32);
  out.WriteDWORD(DWORD(item.Items.GetAmount()));
  for (int32_t i = 0; i < item.Items.GetAmount(); ++i) {
    const FaceLayerTexels& r = item.Items.Values[i];
    const int32_t n = SampleCount(m, r.Face);
    const bool tex = r.Texels && n > 0, normals = r.BaseNormals && n > 0, freeze = r.FreezeValues && n > 0;
    // Layout: three presence flags at 0, the layer at 12, four positions at 16, four normals at
    // 64, the face at 112, Saved at 116 and Reserved at 117. The reader uses the same offsets, so
    // both must change together.
    uint8_t block[kSurfaceUndoRecordBlockBytes] = {};
    const uint32_t present[3] = {tex ? 1u : 0u, normals ? 1u : 0u, freeze ? 1u : 0u};
    std::memcpy(block, present, 12);
    std::memcpy(block + 12, &r.LayerID, 4);
    for (int k = 0; k < 4; ++k) {
      const float p[3] = {r.CornerPos[k].x, r.CornerPos[k].y, r.CornerPos[k].z};
      const float q[3] = {r.CornerNormal[k].x, r.CornerNormal[k].y, r.CornerNormal[k].z};
      std::memcpy(block + 16 + 12 * k, p, 12);
      std::memcpy(block + 64 + 12 * k, q, 12);
    }
    std::memcpy(block + 112, &r.Face, 4);
    block[116] = r.Saved;
    block[117] = r.Reserved;
    out.Write(block, sizeof block);
    // The arrays go out as texels, freeze values, base normals, although the flags are ordered
    // texels, normals, freeze. The reader follows the same order.
    if (tex) PutUndoTexels(out, m, r.LayerID, r.Texels, n);
    if (freeze) out.Write(r.FreezeValues, 4 * n);
    if (normals)
      for (int32_t j = 0; j < n; ++j) PutVec(out, r.BaseNormals[j]);
  }
}

// Decodes everything into locals first and touches the pen state and the item only after the last
// record has passed, so a failure leaves both as they were. The stream's read position has moved
// on by then.
bool ReadSurfaceUndoRecord(OneBackupItem& item, BinStream& in, std::string* error) {
  PolyMesh& m = item.Model ? *item.Model : GetPolyMesh();
  const int64_t available = int64_t(in.Size()) - in.GetReadPos();
  if (available < kSurfaceUndoHeaderBytes) return Fail(error, "the body is shorter than its header");
  uint8_t head[kSurfaceUndoHeaderBytes];
  if (in.Read(head, kSurfaceUndoHeaderBytes) != kSurfaceUndoHeaderBytes)
    return Fail(error, "the body is shorter than its header");
  PenFields pen;
  std::memcpy(&pen.PrevRadius, head, 4);
  pen.Older = VecAt(head + 4);
  pen.Prev = VecAt(head + 16);
  pen.Hit = VecAt(head + 28);
  pen.Centre = VecAt(head + 40);
  // Each mirror array takes 96 bytes, eight vectors of 12, which puts the four at 52, 148, 244 and
  // 340 and the lengths at 436.
  for (int i = 0; i < 8; ++i) {
    pen.MOlder[i] = VecAt(head + 52 + 12 * i);
    pen.MPrev[i] = VecAt(head + 148 + 12 * i);
    pen.MHit[i] = VecAt(head + 244 + 12 * i);
    pen.MCentre[i] = VecAt(head + 340 + 12 * i);
  }
  std::memcpy(&pen.Length, head + 436, 4);
  std::memcpy(pen.MLength, head + 440, 32);
  uint32_t count;
  std::memcpy(&count, head + 472, 4);
  int64_t left = available - kSurfaceUndoHeaderBytes;
  // The product is taken in 64 bits, so a huge count cannot wrap around and slip under the limit.
  if (int64_t(count) * kSurfaceUndoRecordBlockBytes > left) return Fail(error, "the record count exceeds the body");

  // Restoring creates a missing layer (one deleted since the step); an ID far above every layer the model
  // has is damage, not history.
  int32_t highestLayer = 0;
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j) highestLayer = std::max(highestLayer, m.Layers.Values[j]->LayerID);
  constexpr int32_t kLayerSlack = 4096;
  std::vector<FaceLayerTexels> records;
  auto dropAll = [&] {
    for (FaceLayerTexels& r : records) r.Free();
  };
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t block[kSurfaceUndoRecordBlockBytes];
    if (in.Read(block, kSurfaceUndoRecordBlockBytes) != kSurfaceUndoRecordBlockBytes) {
      dropAll();
      return Fail(error, "a record is cut short");
    }
    left -= kSurfaceUndoRecordBlockBytes;
    FaceLayerTexels r;
    r.Reset();
    uint32_t present[3];
    std::memcpy(present, block, 12);
    std::memcpy(&r.LayerID, block + 12, 4);
    for (int k = 0; k < 4; ++k) {
      r.CornerPos[k] = VecAt(block + 16 + 12 * k);
      r.CornerNormal[k] = VecAt(block + 64 + 12 * k);
    }
    std::memcpy(&r.Face, block + 112, 4);
    r.Saved = block[116];
    r.Reserved = block[117];
    if (r.Face < 0 || r.Face >= m.FaceRecords.GetAmount()) {
      dropAll();
      return Fail(error, "a record names a face the model does not have");
    }
    // With 3 as the highest layer ID, IDs up to 4099 pass and 4100 is refused.
    if (r.LayerID < 0 || r.LayerID > highestLayer + kLayerSlack) {
      dropAll();
      return Fail(error, "a record names a layer outside the model's range");
    }
    const int64_t n = SampleCount(m, r.Face);
    // For 256 samples the texels need 6144 bytes, the freeze values 1024 and the normals 3072,
    // 10240 in all. Comparing this with left before allocating keeps a damaged record from reading
    // past the body.
    const int64_t need = (present[0] ? 24 * n : 0) + (present[2] ? 4 * n : 0) + (present[1] ? 12 * n : 0);
    if ((present[0] || present[1] || present[2]) && n == 0) {
      dropAll();
      return Fail(error, "a record carries arrays for a face without samples");
    }
    if (need > left) {
      dropAll();
      return Fail(error, "a record's arrays exceed the body");
    }
    // Added while its pointers are still null. The failures above therefore have no arrays of this
    // record to release, and dropAll in a later round reaches the ones allocated below.
    records.push_back(r);
    FaceLayerTexels& rr = records.back();
    if (present[0]) {
      rr.Texels = new LayerTexel[size_t(n)];
      GetUndoTexels(in, rr.Texels, n);
    }
    if (present[2]) {
      rr.FreezeValues = new float[size_t(n)];
      in.Read(rr.FreezeValues, int32_t(4 * n));
    }
    if (present[1]) {
      rr.BaseNormals = new Vector3D[size_t(n)];
      std::vector<float> f(size_t(3 * n));
      in.Read(f.data(), int32_t(12 * n));
      for (int64_t j = 0; j < n; ++j) rr.BaseNormals[j] = Vector3D(f[size_t(3 * j)], f[size_t(3 * j + 1)], f[size_t(3 * j + 2)]);
    }
    left -= need;
  }

  // The whole body is sound: the pen state steps back once and the records join the item.
  PenPrevRadius = pen.PrevRadius;
  PenPointBefore = pen.Older;
  PenPrevPoint = pen.Prev;
  PenPoint = pen.Hit;
  PenCentre = pen.Centre;
  for (int i = 0; i < 8; ++i) {
    MirrorPointBefore[i] = pen.MOlder[i];
    MirrorPrevPoint[i] = pen.MPrev[i];
    MirrorPoint[i] = pen.MHit[i];
    MirrorCentre[i] = pen.MCentre[i];
    MirrorStripLength[i] = pen.MLength[i];
  }
  // The value stored was StripLengthAtSegment; it comes back as StripLength, and the mirror
  // lengths do the same.
  StripLength = pen.Length;
  PenCurRadius = PenPrevRadius;
  // Shifts the points back by one: stored before A, previous B and current C end as current B with
  // previous and before both A. PenPoint must be set before PenPrevPoint is overwritten.
  PenPoint = PenPrevPoint;
  PenPrevPoint = PenPointBefore;
  for (int i = 0; i < 8; ++i) {
    MirrorPoint[i] = MirrorPrevPoint[i];
    MirrorPrevPoint[i] = MirrorPointBefore[i];
  }
  // Appends to whatever the item already holds. The copies carry the array pointers, so the arrays
  // now belong to the item and must not be freed through records.
  for (FaceLayerTexels& r : records) item.Items.Add(r);
  return true;
}
