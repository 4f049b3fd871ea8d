// Lifecycle of the painted model and its small operations: construction, Clear, adding vertices, normals,
// corners and faces, the edge table, face spheres, the symmetry tables and the Hermite curve point.
#include "model/PolyMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "model/CellPickIndex.h"
#include "model/FaceChunks.h"
#include "model/ModelHost.h"
#include "model/RecoveryCopies.h"
#include "model/StrokeSlots.h"
#include "platform/win/Time.h"
#include "model/RenderCell.h"

std::string CurrentDocPath;
bool RefreshPending = false;

PolyMesh& GetPolyMesh() {
  static PolyMesh* model = new PolyMesh;  // lives for the whole run
  return *model;
}

int32_t RoundDownHalf(float value) {
  float d = value - 0.49999999999f;
  return int32_t(std::nearbyint(d));
}

PolyMesh::PolyMesh() : PickIndex(std::make_unique<CellPickIndex>()), FaceSlots(std::make_unique<StrokeSlots>()) {
  Bounds.minv = Vector3D(1e11f, 1e11f, 1e11f);
  Bounds.maxv = Vector3D(-1e11f, -1e11f, -1e11f);
}

PolyMesh::~PolyMesh() {
  Clear(true);
  ClearBackups();  // the model owns its backups; a clear that keeps the tools keeps them
}

void PolyMesh::FreeFaceData() {
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = FaceRecords[f];
    ReleaseSamplesOf(r);
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) ReleaseLayerTexels(r.Layers[k].Texels);
    r.Free();
  }
  FaceRecords.Free();
  std::vector<float>().swap(ExportCoefs);
  FreezeValues.Clear();
  BackupPins.Clear();  // the pins are the faces'
}

void PolyMesh::Clear(bool keepTools) {
  ModelHost& host = GetModelHost();
  if (!keepTools) {
    host.SelectToolByName("StdPen");
    host.ResetToolsModelData();
    host.DeleteDestroyedWidgets();
  }
  {
    decltype(RenderCells)::Cursor c;
    RenderCells.FindAll(c);
    while (RenderCell** cell = RenderCells.Next(c)) delete *cell;
  }
  SymmPartner.Free();
  SymmPartnerInv.Free();
  CornerParents.Free();
  VertexMapValues.Clear();
  VMapTypes.DeleteElements();
  TotalSamples = 0;
  if (this == &GetPolyMesh()) CurrentDocPath.clear();
  if (!keepTools) {
    host.ClearImageEditorConnectors();
    host.ClearCachedBuffers();
  }
  OrigPositions.Free();
  RenderCells.Clear();
  Vertices.Free();
  Corners.Free();
  Normals.Free();
  Faces.Clear();
  PolyCorners.Clear();
  CellFaces.Clear();
  RenderCellFaces.Clear();
  RenderCellKeys.Clear();
  Bounds.minv = Vector3D(FLT_MAX, FLT_MAX, FLT_MAX);
  Bounds.maxv = Vector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  DirtyFaces.Clear();
  ++DirtyFacesEpoch;
  EdgeFaces.Clear();
  VertexCells.Clear();
  CellBoxes.Clear();
  ListedCells = ListedCellTable();
  CellVertices.Clear();
  Layers.DeleteElements();
  LayerSlotById.Free();
  LayerIdsRepeat = false;
  Materials.DeleteElements();
  SubObjects.DeleteElements();
  FacesChanged();
  FreeFaceData();
  if (!keepTools) {
    host.ClearTouchedVertices();
    ClearBackups();
    // Unsaved work of the program's model leaves it here, and only after the user agreed to drop it (the
    // commands that replace the work ask first): its autosave copy is no longer offered at the next start.
    // The record goes now and not at the question, so that work kept after all (the command cancelled, the
    // file unreadable) stays recoverable.
    if (this == &GetPolyMesh() && host.IsDocumentModified()) DropAutosaveRecords();
    host.ClearUndo();
    host.HideLayersPanel();
    host.FreeModelThumbnails();
    host.DeleteDestroyedWidgets();
  }
  // Placed as a new model: the cell size and origin belong to the content just dropped, and a model built
  // into the cleared one (rather than imported or opened, which set their own) would otherwise be cut into
  // the old content's cells.
  ViewScale = 1.0f;
  CellSize = 1.0f;
  Origin = Vector3D(0, 0, 0);
}

int32_t PolyMesh::AddVertex(const Vector3D& pos) {
  VertexRecord v;
  v.Pos = pos;
  v.W = 1.0f;
  Bounds.Extend(pos);
  return Vertices.Add(v);
}

int32_t PolyMesh::AddNormal(const Vector3D& n) { return Normals.Add(Normalized(n)); }

int32_t PolyMesh::AddCorner(const CornerRecord& c) { return Corners.Add(c); }

void PolyMesh::SetExportCoef(int32_t f, float value) {
  if (size_t(f) >= ExportCoefs.size()) {
    if (value == 0.0f && !std::signbit(value)) return;  // as a face past the array reads
    HoldExportCoefs();
  }
  ExportCoefs[size_t(f)] = value;
}

void PolyMesh::HoldExportCoefs() {
  if (ExportCoefs.size() < size_t(FaceRecords.GetAmount())) ExportCoefs.resize(size_t(FaceRecords.GetAmount()), 0.0f);
}

void PolyMesh::AddFaceCorner(int32_t face, int32_t corner) {
  FacesChanged();
  if (face == FaceRecords.GetAmount()) {
    FaceRecord r;
    r.Level = 0;
    r.RegionFlag = 0;
    r.GridW = r.GridH = 0;
    r.SetVisible(true);
    FaceRecords.Add(r);
  }
  Faces.Add(UniKey1(uint32_t(face)), corner);
}

void PolyMesh::FreezeCornerLists() {
  // Polygon numbers are below the face numbers: the refinement keeps each polygon's number for a face.
  Faces.Freeze(FaceRecords.GetAmount());
  PolyCorners.Freeze(FaceRecords.GetAmount());
}

int32_t PolyMesh::CountFaceEntries(int32_t face) {
  int32_t n = 0;
  ForEachOfKey(Faces, UniKey1(uint32_t(face)), [&](auto&) {
    ++n;
    return true;
  });
  return n;
}

int32_t PolyMesh::FaceEntry(int32_t face, int32_t n) {
  int32_t* v = Faces.Find(UniKey1(uint32_t(face)), n);
  return v ? *v : -1;
}

namespace {
int32_t CornerVertex(PolyMesh& m, int32_t corner) {
  if (corner < 0 || corner >= m.Corners.GetAmount()) return 0;
  return m.Corners.Values[corner].PosIndex;
}
}  // namespace

void PolyMesh::AddFaceEdges(int32_t face) {
  int32_t prev = -1;
  bool first = true;
  ForEachOfKey(Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    int32_t v = CornerVertex(*this, el.value);
    if (!first) {
      EdgeKey e = EdgeKey::Make(uint32_t(prev), uint32_t(v));
      EdgeFaces.Add(UniKey2<>(e.a, e.b), face);
    }
    first = false;
    prev = v;
    return true;
  });
}

void PolyMesh::AddFaceEdges(int32_t face, const int32_t* corners, int32_t n) {
  for (int32_t i = 1; i < n; ++i) {
    const int32_t a = CornerVertex(*this, corners[i - 1]), b = CornerVertex(*this, corners[i]);
    EdgeKey e = EdgeKey::Make(uint32_t(a), uint32_t(b));
    EdgeFaces.Add(UniKey2<>(e.a, e.b), face);
  }
}

void PolyMesh::GatherFaceCorners(FaceCornerLists& out, int32_t faces) {
  faces = std::max(faces, 0);
  out.Start.assign(size_t(faces) + 1, 0);
  out.List.clear();
  if (Faces.IsFlat()) {
    // Flat lists are laid out face after face already.
    for (int32_t f = 0; f < faces; ++f) {
      Faces.ForEachValueOf(uint32_t(f), [&](int32_t value) { out.List.push_back(value); });
      out.Start[size_t(f) + 1] = int32_t(out.List.size());
    }
    return;
  }
  // The entries are counted in memory order; then each face's are copied in the order a walk of its key
  // gives them (from the key index), faces spread over the cores, each writing its own stretch of the list.
  const int32_t slots = Faces.GetCapacity();
  for (int32_t i = 0; i < slots; ++i) {
    const auto* el = Faces.GetElement(i);
    if (el && el->key.k1 < uint32_t(faces)) ++out.Start[el->key.k1 + 1];
  }
  for (int32_t f = 0; f < faces; ++f) out.Start[size_t(f) + 1] += out.Start[size_t(f)];
  out.List.resize(size_t(out.Start[size_t(faces)]));
  if (faces == 0) return;
  Faces.ForEachIndexOfKeyValue(0, [](int32_t) {});  // makes the key index here: the walks below only read it
  ForFaceChunks(
      faces, 8192,
      [&](int32_t begin, int32_t end) {
        for (int32_t f = begin; f < end; ++f) {
          int32_t at = out.Start[size_t(f)];
          Faces.ForEachIndexOfKeyValue(uint32_t(f),
                                       [&](int32_t i) { out.List[size_t(at++)] = Faces.GetElement(i)->value; });
        }
      },
      [](int32_t) {});
}

void PolyMesh::RemoveFaceEdges(int32_t face) {
  FacesChanged();
  int32_t prev = -1;
  bool first = true;
  DynArray<int32_t, 15> verts;
  ForEachOfKey(Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    verts.Add(CornerVertex(*this, el.value));
    return true;
  });
  for (int32_t i = 0; i < verts.GetAmount(); ++i) {
    int32_t v = verts.Values[i];
    if (!first) {
      EdgeKey e = EdgeKey::Make(uint32_t(prev), uint32_t(v));
      EdgeFaces.RemoveValue(UniKey2<>(e.a, e.b), face);
    }
    first = false;
    prev = v;
  }
  Faces.Remove(UniKey1(uint32_t(face)), -1);
}

Sphere PolyMesh::GetFaceSphere(int32_t face) {
  static DynArray<Vector3D, 15> points;
  points.NValues = 0;
  bool first = true;
  ForEachOfKey(Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    if (!first) {
      int32_t v = CornerVertex(*this, el.value);
      if (v >= 0 && v < Vertices.GetAmount()) points.Add(Vertices.Values[v].Pos);
    }
    first = false;
    return true;
  });
  Sphere s;
  s.c = Vector3D(0, 0, 0);
  s.r = 0;
  if (points.GetAmount() == 0) return s;
  for (int32_t i = 0; i < points.GetAmount(); ++i) s.c += points.Values[i];
  s.c /= float(points.GetAmount());
  for (int32_t i = 0; i < points.GetAmount(); ++i) s.r = std::fmax(s.r, s.c.distance(points.Values[i]));
  return s;
}

void PolyMesh::UpdateSymmetryMap() {
  if (CornerParents.GetAmount() == 0 || SymmPartner.GetAmount() > 0) return;
  GetModelHost().FindSymmetryPartners(*this, SymmPartner);
  SymmPartnerInv.AddRepeat(-1, SymmPartner.GetAmount());
  for (int32_t i = 0; i < SymmPartner.GetAmount(); ++i) {
    int32_t p = SymmPartner.Values[i];
    if (p >= 0 && p < SymmPartnerInv.GetAmount()) SymmPartnerInv.Values[p] = i;
  }
}

int32_t PolyMesh::GetSymmetryPartner(int32_t face) {
  UpdateSymmetryMap();
  return face >= 0 && face < SymmPartner.GetAmount() ? SymmPartner.Values[face] : -1;
}

int32_t PolyMesh::GetSymmetryPartnerInv(int32_t face) {
  UpdateSymmetryMap();
  return face >= 0 && face < SymmPartnerInv.GetAmount() ? SymmPartnerInv.Values[face] : -1;
}

Vector3D HermiteSurfacePoint(const Vector3D& P0, const Vector3D& N0, const Vector3D& P1, const Vector3D& N1,
                             float t, Vector3D* normalOut, float tension) {
  Vector3D d = P1 - P0;
  float L = d.norm();
  float s = L * tension;
  Vector3D dn = Normalized(d);
  Vector3D B0 = Normalized(Cross(N0, dn));
  Vector3D B1 = Normalized(Cross(N1, dn));
  Vector3D T0 = Cross(B0, N0) * s;
  Vector3D T1 = Cross(B1, N1) * s;
  float t2 = t * t, t3 = t2 * t;
  Vector3D p = P0 * (2 * t3 - 3 * t2 + 1) + T0 * (t3 - 2 * t2 + t) + P1 * (-2 * t3 + 3 * t2) + T1 * (t3 - t2);
  if (normalOut) {
    Vector3D dir = (P0 - P1) * (6 * (t2 - t)) + T0 * (3 * t2 - 4 * t + 1) + T1 * (3 * t2 - 2 * t);
    dir.normalize();
    *normalOut = Normalized(Cross(dir, B0 + B1));
  }
  return p;
}

void BackupArrayRemoveRange(DynArray<OneBackupItem*, 15>& array, int32_t at, int32_t n) {
  if (at < 0) {
    n += at;
    at = 0;
  }
  if (n <= 0 || at >= array.GetAmount()) return;
  if (at + n > array.GetAmount()) n = array.GetAmount() - at;
  array.Del(at, n);
}

void PolyMesh::SwapContent(PolyMesh& o) {
  // Slots name faces of their own model; the dirty lists change hands.
  FacesChanged();
  o.FacesChanged();
  ++DirtyFacesEpoch;
  ++o.DirtyFacesEpoch;
  // Reflected lists and hashes are swapped through their storage: each is a plain owner of its buffers.
  auto swapBytes = [](auto& a, auto& b) {
    alignas(16) unsigned char tmp[sizeof(a)];
    std::memcpy(tmp, static_cast<void*>(&a), sizeof a);
    std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof a);
    std::memcpy(static_cast<void*>(&b), tmp, sizeof a);
  };
  auto swapList = [](auto& a, auto& b) {
    std::swap(a.Values, b.Values);
    std::swap(a.NValues, b.NValues);
    std::swap(a.MaxValues, b.MaxValues);
  };
  swapList(Materials, o.Materials);
  swapList(SubObjects, o.SubObjects);
  swapList(VMapTypes, o.VMapTypes);
  swapList(Layers, o.Layers);
  // Elements know the list that owns them.
  auto reparent = [](auto& list) {
    for (int32_t i = 0; i < list.GetAmount(); ++i)
      if (list.Values[i]) list.Values[i]->SetParent(&list);
  };
  for (PolyMesh* m : {this, &o}) {
    reparent(m->Materials);
    reparent(m->SubObjects);
    reparent(m->VMapTypes);
    reparent(m->Layers);
  }
  std::swap(WhiteTexId, o.WhiteTexId);
  {
    _str t = FileName;
    FileName = o.FileName;
    o.FileName = t;
  }
  std::swap(CurrentMaterial, o.CurrentMaterial);
  std::swap(RenderTexW, o.RenderTexW);
  std::swap(RenderTexH, o.RenderTexH);
  std::swap(TotalSamples, o.TotalSamples);
  std::swap(Origin, o.Origin);
  std::swap(OrigPositions, o.OrigPositions);
  std::swap(Vertices, o.Vertices);
  std::swap(Normals, o.Normals);
  std::swap(Corners, o.Corners);
  FaceRecords.Swap(o.FaceRecords);
  std::swap(ExportCoefs, o.ExportCoefs);
  FreezeValues.Swap(o.FreezeValues);
  BackupPins.Swap(o.BackupPins);
  std::swap(CornerParents, o.CornerParents);
  swapBytes(VertexMapValues, o.VertexMapValues);
  std::swap(SymmPartner, o.SymmPartner);
  std::swap(SymmPartnerInv, o.SymmPartnerInv);
  swapBytes(Faces, o.Faces);
  swapBytes(PolyCorners, o.PolyCorners);
  swapBytes(DirtyFaces, o.DirtyFaces);
  EdgeFaces.Swap(o.EdgeFaces);
  CellFaces.Swap(o.CellFaces);
  swapBytes(CellBoxes, o.CellBoxes);
  std::swap(ListedCells, o.ListedCells);
  VertexCells.Swap(o.VertexCells);
  CellVertices.Swap(o.CellVertices);
  RenderCellFaces.Swap(o.RenderCellFaces);
  swapBytes(RenderCellKeys, o.RenderCellKeys);
  swapBytes(RenderCells, o.RenderCells);
  std::swap(Bounds, o.Bounds);
  std::swap(CellSize, o.CellSize);
  std::swap(ViewScale, o.ViewScale);
  std::swap(LayerSlotById, o.LayerSlotById);
  std::swap(LayerIdsRepeat, o.LayerIdsRepeat);
  std::swap(CurrentLayerID, o.CurrentLayerID);
}

void PolyMesh::PushSurfaceUndo() {
  // The edit ends here: the next one gathers its faces afresh.
  DropStrokeSlots();
  GetModelHost().WriteSurfaceUndoStep(*this);
}

void UndoLastStep() {
  GetModelHost().ClearCachedBuffers();
  GetModelHost().PopUndo();
}

bool ReadTextLine(std::FILE* file, char* buffer, int n) {
  int stored = 0;
  bool any = false;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    any = true;
    if (c == '\n') break;
    if (n - stored > 2) buffer[stored++] = char(c);
  }
  if (n > 0) buffer[stored < n ? stored : n - 1] = 0;
  return any;
}

bool IntervalElapsed(uint32_t* lastTick) {
  const uint32_t now = platform::GetTickCount();
  if (now - *lastTick <= 150) return false;
  *lastTick = now;
  return true;
}
