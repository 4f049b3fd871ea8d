// Region application (see RegionApplication.h).
//
// Vertex positions during an application: the composition's normal update (PolyMesh::UpdateFaceNormals)
// adds each face's corner samples into the vertices whose touched flag (`ScratchFlag`) is set, as a sum with
// a weight; the ending divides the sums back into averages and leaves every weight at 1.0 and every touched
// flag clear.
#include "tool_framework/RegionApplication.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine_base/kLog.h"
#include "math/Random.h"
#include "math/Rct.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"
#include "model/SurfaceBackups.h"
#include "model/TexelSamplers.h"
#include "tool_framework/AreaMasks.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/Time.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionCollection.h"

int32_t SurfaceEditCount = 0;
int32_t TexelsPerMs = 0;
UniHash<UniKey1, void*, 3517> CachedBuffers;
void (*InvisibleLayerWarning)() = nullptr;
float AreaDepthFalloffAt(const Vector3D& worldPoint) { return AreaZChecker.DepthFalloff(worldPoint); }

void StrokeTarget::Init(PolyMesh& model) {
  Normal = Vector3D(0, 0, 0);
  Position = Vector3D(0, 0, 0);
  Layer = nullptr;
  for (int32_t j = 0; j < model.Layers.GetAmount(); ++j)
    if (model.Layers.Values[j] && model.Layers.Values[j]->LayerID == model.CurrentLayerID) {
      Layer = model.Layers.Values[j];
      break;
    }
}

namespace {
// False (after the warning) when the model has a layer of the current ID and it is hidden.
bool CurrentLayerPaintable(PolyMesh& m) {
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j) {
    const OneLayerInfo* L = m.Layers.Values[j];
    if (!L || L->LayerID != m.CurrentLayerID) continue;
    if (L->Visible) return true;
    if (InvisibleLayerWarning)
      InvisibleLayerWarning();
    else
      Logger::Warning("PAINT_INVIS_LAYER");
    return false;
  }
  return true;
}

int64_t PerformanceCount() {
  int64_t t = 0;
  platform::QueryPerformanceCounter(&t);
  return t;
}

// Callback calls per millisecond from the ticks elapsed, in 64 bits (a long application on a fast counter
// passes 2^31 ticks).
void UpdateTexelsPerMs(int64_t count, int64_t startTicks) {
  int64_t frequency = 0;
  if (count <= 0 || !platform::QueryPerformanceFrequency(&frequency) || frequency <= 0) return;
  const int64_t ticks = PerformanceCount() - startTicks;
  if (ticks <= 0) return;
  const int64_t us = ticks / frequency * 1000000 + (ticks % frequency) * 1000000 / frequency;
  if (us <= 0) return;
  const int64_t perMs = (count * 1000 + us / 2) / us;
  TexelsPerMs = perMs > INT32_MAX ? INT32_MAX : int32_t(perMs);
}

void DivideByWeight(VertexRecord& v) {
  if (v.W != 1.0f && v.W != 0.0f) v.Pos *= 1.0f / v.W;
  v.W = 1.0f;
}

// A snapshot for every region point whose vertex has none yet.
void SnapshotRegionPoint(const RegionPoint& p, float scale) {
  if (VertexSnapshots.Find(UniKey1(uint32_t(p.Vertex)))) return;
  VertexSnapshot s;
  s.Position = p.Position * (1.0f / scale);
  s.Normal = s.NormalCopy = p.Normal;
  VertexSnapshots.Add(UniKey1(uint32_t(p.Vertex)), s);
}

// The texel arrays of one face for an application; false for a face that has nothing to visit.
struct FaceTexels {
  SurfaceSample* Samples = nullptr;
  LayerTexel* Texels = nullptr;
  LayerTexel* Base = nullptr;
  int32_t W = 0, H = 0;
};
bool BeginFace(PolyMesh& m, int32_t f, bool touchLayer, StrokeTarget& target, FaceTexels& out) {
  if (f < 0 || f >= m.FaceRecords.GetAmount()) return false;
  if (touchLayer) m.TouchFaceLayer(f);
  FaceRecord& fr = m.FaceRecords[f];
  if (!fr.Samples || fr.GridW <= 0 || fr.GridH <= 0) return false;
  target.Init(m);
  FaceLayerRef* T = m.GetFaceCurrentLayerData(f, true);
  if (!T || !T->Texels) return false;
  if (!target.Layer) target.Layer = T->Info;
  LayerTexel* B = m.FindFaceLayer(f);
  out.Samples = fr.Samples;
  out.Texels = T->Texels;
  out.Base = B ? B : T->Texels;
  out.W = fr.GridW;
  out.H = fr.GridH;
  target.Face = f;
  target.Sample = out.Samples;
  target.Texel = out.Texels;
  target.BaseTexel = out.Base;
  target.StripU = target.StripV = 0;
  return true;
}

// The texel's position without the current layer's own displacement and relief.
Vector3D TexelPosition(const SurfaceSample& s, const LayerTexel& t, const LayerTexel& b, float depthTransparency) {
  return s.Pos - ((t.Displacement - b.Displacement) * depthTransparency + s.BaseNormal * t.Aux);
}

// The ending of both applications: cells, composition, normals, and the vertex averages.
void FinishApplication(PolyMesh& m) {
  const int32_t F = m.FaceRecords.GetAmount();
  if (RegionPoints.GetAmount() > 0)
    m.InvalidateElementCells(&RegionPoints.Values[0].Vertex, RegionPoints.GetAmount(), sizeof(RegionPoint));
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) m.ComposeFaceLayers(RegionFaces.Values[i]);
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    if (f < 0 || f >= F) continue;
    m.UpdateFaceNormals(f, false);
    m.MarkFaceDirty(f);
  }
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
    const RegionPoint& p = RegionPoints.Values[i];
    DivideByWeight(m.Vertices[p.Vertex]);
    m.Normals[p.NormalIndex].normalize();
  }
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) {
    VertexRecord& v = m.Vertices[RegionVertices.Values[i]];
    v.ScratchFlag = 0;
    DivideByWeight(v);
  }
}

}  // namespace

void FinishRegionApplication() { FinishApplication(RegionModel()); }

int32_t SymmetryCopies(int32_t out[7]) {
  if (SymmetryKind == -1) {
    out[0] = 1;
    return 1;
  }
  return MirrorCopyIndices(SymmetryMask, out);
}

void ApplyToPenRegion(PenTexelCallback callback, bool touchLayer) {
  PolyMesh& m = RegionModel();
  if (!callback) return;
  if (CurrentStripIndex != 0 && PenPoint.distance(PenPrevPoint) < 0.1f) return;
  SetRandomSeed(StrokeSeed);
  if (!CurrentLayerPaintable(m)) return;
  PrepareStrokeCurve();
  ++SurfaceEditCount;
  const float scale = m.ViewScale;

  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) {
    VertexRecord& v = m.Vertices[RegionVertices.Values[i]];
    v.ScratchFlag = 1;
    DivideByWeight(v);
  }
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) SnapshotRegionPoint(RegionPoints.Values[i], scale);

  BasicPenShape* const savedPen = CurrentPen;
  const int32_t savedPenIndex = CurrentPenIndex;
  if (RandomPenSet.size() > 1) {
    const int32_t k = RandomInt() % int32_t(RandomPenSet.size());
    const int32_t index = RandomPenSet[size_t(k)];
    if (index >= 0 && index < PenList.GetAmount()) {
      CurrentPen = PenList.Values[index];
      CurrentPenIndex = index;
    }
  }

  Vector3D X, N, Y;
  GetPenFrame(X, N, Y, true);
  const bool modeRadius = PenMode == 0 || PenMode == 4 || PenMode == 5;
  const float L = PenPoint.distance(PenPrevPoint);
  float aspect = 1.0f;
  if (CurrentStripIndex != 0 && CurrentStrip) aspect = CurrentStrip->GetAspect();
  const float savedDepth = PenDepth;
  if (CurrentPen) PenDepth *= CurrentPen->DepthModulator;

  const int64_t start = PerformanceCount();
  int64_t count = 0;
  float volumeSign = PenAxisSign.x * PenAxisSign.y * PenAxisSign.z;
  if (volumeSign == 0.0f) volumeSign = 1.0f;
  const bool strip = CurrentStripIndex != 0 && PenCurRadius > 0.0f;

  StrokeTarget target;
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    FaceTexels ft;
    if (!BeginFace(m, f, touchLayer, target, ft)) continue;
    target.Normal = N;
    const float depthTransparency = target.Layer ? target.Layer->DepthTransparency : 1.0f;
    float faceSum = 0;
    for (int32_t y = 0, j = 0; y < ft.H; ++y) {
      for (int32_t x = 0; x < ft.W; ++x, ++j) {
        SurfaceSample& s = ft.Samples[j];
        target.GridX = x;
        target.GridY = y;
        target.Sample = &s;
        target.Texel = &ft.Texels[j];
        target.BaseTexel = &ft.Base[j];
        target.Position = TexelPosition(s, ft.Texels[j], ft.Base[j], depthTransparency);
        float t = 0;
        const Vector3D d = StrokeOffset(target.Position * scale, t);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float r = (1.0f - t) * PenPrevRadius + t * PenCurRadius;
        const float R = modeRadius ? r : PenRadius;
        target.PenU = d.dot(X) / R;
        target.PenV = d.dot(Y) / R;
        const float e = d.dot(N) / R;
        const float h = 1.0f - e * e;
        // Farther than R along the pen normal (or no radius at all): not reached.
        if (!(h > 0.0f)) continue;
        if (strip) {
          target.StripU = t * L / PenCurRadius / aspect + StripLength;
          target.StripV = Cross(StrokeTangent(t), s.BaseNormal).dot(d) * volumeSign / PenCurRadius;
        }
        faceSum += callback(scale, &target, R / scale, h * r / scale);
        ++count;
      }
    }
    m.FaceRecords[f].ExportCoef += ClampNonNegative(faceSum);
  }

  PenDepth = savedDepth;
  UpdateTexelsPerMs(count, start);
  FinishApplication(m);
  if (PenCurRadius > 0.0f) StripLength += L / PenCurRadius / aspect;
  CurrentPen = savedPen;
  CurrentPenIndex = savedPenIndex;
}

void ApplyToPenRegionSymmetric(PenTexelCallback callback, bool touchLayer) {
  ApplyToPenRegion(callback, touchLayer);
  ForEachSymmetryCopy([&] {
    Vector3D unused;
    CollectPenRegion(unused);
    ApplyToPenRegion(callback, touchLayer);
  });
}

void ApplyToRectRegion(PenTexelCallback callback, const Rct& /*rect*/, float /*unused*/, bool touchLayer) {
  PolyMesh& m = RegionModel();
  if (!callback) return;
  if (!CurrentLayerPaintable(m)) return;
  ++SurfaceEditCount;
  if (CurrentStripIndex != 0 && PenPoint.x == PenPrevPoint.x && PenPoint.y == PenPrevPoint.y &&
      PenPoint.z == PenPrevPoint.z)
    return;
  const float scale = m.ViewScale;

  // The mean normal of the region's vertices as the edit first found them.
  Vector3D N;
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
    const RegionPoint& p = RegionPoints.Values[i];
    const VertexSnapshot* s = VertexSnapshots.Find(UniKey1(uint32_t(p.Vertex)));
    const Vector3D n = s ? s->Normal : p.Normal;
    if (!(SkipBackfaces && n.dot(PenViewDir) >= 0.0f)) N += n;
    if (!s) SnapshotRegionPoint(p, scale);
  }
  if (N.norm() == 0.0f) N = Vector3D(1, 0, 0);
  N.normalize();
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) m.Vertices[RegionVertices.Values[i]].ScratchFlag = 1;

  const int64_t start = PerformanceCount();
  int64_t count = 0;
  SkipBackfaces = IgnoreBackfaces;
  const float R = PenCurRadius / scale;
  StrokeTarget target;
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    FaceTexels ft;
    if (!BeginFace(m, f, touchLayer, target, ft)) continue;
    target.Normal = N;
    target.PenU = target.PenV = 0;
    const float depthTransparency = target.Layer ? target.Layer->DepthTransparency : 1.0f;
    float faceSum = 0;
    for (int32_t y = 0, j = 0; y < ft.H; ++y) {
      for (int32_t x = 0; x < ft.W; ++x, ++j) {
        SurfaceSample& s = ft.Samples[j];
        float w = 1.0f;
        if (SkipBackfaces) {
          w = -4.0f * s.Normal.dot(PenViewDir);
          w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
        }
        if (!(w > 0.0f)) continue;
        target.GridX = x;
        target.GridY = y;
        target.Sample = &s;
        target.Texel = &ft.Texels[j];
        target.BaseTexel = &ft.Base[j];
        const Vector3D world = s.Pos * scale;
        w *= AreaDepthFalloffAt(world);
        target.Position = TexelPosition(s, ft.Texels[j], ft.Base[j], depthTransparency);
        const float a = AreaMaskAt(world);
        target.PenU = 1.0f - a;
        if (a > 0.0f && w > 0.0f) {
          faceSum += callback(scale, &target, R, R * w);
          ++count;
        }
      }
    }
    m.FaceRecords[f].ExportCoef += ClampNonNegative(faceSum);
  }
  SkipBackfaces = true;
  UpdateTexelsPerMs(count, start);
  FinishApplication(m);
}

void ApplyToRectRegionSymmetric(PenTexelCallback callback, const Rct& rect, float unused, bool touchLayer) {
  ApplyToRectRegion(callback, rect, unused, touchLayer);
  ForEachSymmetryCopy([&] {
    CollectRectRegion(rect);
    ApplyToRectRegion(callback, rect, unused, touchLayer);
  });
}

void CommitTouchedVertices() {
  // A stroke released off the model still ends here: its snapshots belong to the one painted model.
  PolyMesh& m = RegionModel();
  if (!HashIsEmpty(VertexSnapshots)) {
    decltype(VertexSnapshots)::Cursor c;
    VertexSnapshots.FindAll(c);
    for (int32_t i; (i = VertexSnapshots.NextIndex(c)) >= 0;) {
      const auto* el = VertexSnapshots.GetElement(i);
      if (!el) continue;
      if (const CellKeyT* cell = m.VertexCells.Find(el->key))
        if (CellBox* box = m.CellBoxes.Find(*cell)) box->Valid = false;
    }
    VertexSnapshots.Reset();
  }
  m.PushSurfaceUndo();
}

void RevertToStrokeBackups() {
  PolyMesh& m = RegionModel();
  OneBackupItem item;
  item.Model = &m;
  struct Entry {
    UniKey2<> Key;
    FaceLayerTexels* Record;
  };
  std::vector<Entry> entries;
  decltype(m.FaceLayerBackups)::Cursor c;
  m.FaceLayerBackups.FindAll(c);
  for (int32_t i; (i = m.FaceLayerBackups.NextIndex(c)) >= 0;)
    if (const auto* el = m.FaceLayerBackups.GetElement(i)) entries.push_back({el->key, el->value});
  for (const Entry& e : entries) {
    FaceLayerTexels* r = e.Record;
    if (!r) continue;
    if (!r->Saved) {
      item.Items.Add(*r);
      continue;
    }
    // A record already in an undo record is dropped; a face still pinned to it lets go first.
    if (r->Face >= 0 && r->Face < m.FaceRecords.GetAmount() && m.FaceRecords[r->Face].CurLayerCache == r)
      m.FaceRecords[r->Face].CurLayerCache = nullptr;
    m.FaceLayerBackups.RemoveValue(e.Key, r);
    r->Free();
    delete r;
  }
  if (!entries.empty()) item.Restore();
}

void ClearCachedBuffers() {
  decltype(CachedBuffers)::Cursor c;
  CachedBuffers.FindAll(c);
  while (void** p = CachedBuffers.Next(c)) std::free(*p);
  CachedBuffers.Clear();
}
