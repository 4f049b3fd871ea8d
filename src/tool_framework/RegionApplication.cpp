// Region application (see RegionApplication.h).
//
// Vertex positions during an application: the composition's normal update (PolyMesh::UpdateFaceNormals)
// adds each face's corner samples into the vertices whose touched flag (`ScratchFlag`) is set, as a sum with
// a weight; the ending divides the sums back into averages and leaves every weight at 1.0 and every touched
// flag clear.
#include "tool_framework/RegionApplication.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine_base/kLog.h"
#include "math/Random.h"
#include "math/Rct.h"
#include "model/FaceBackupFill.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"
#include "model/StrokeSlots.h"
#include "model/SurfaceBackups.h"
#include "model/TexelSamplers.h"
#include "tool_framework/AreaMasks.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "app_services/PictureProjection.h"
#include "platform/ParallelFor.h"
#include "platform/win/Time.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/RegionPictures.h"
#include "tool_framework/StrokeContext.h"

int32_t SurfaceEditCount = 0;
int32_t TexelsPerMs = 0;
int32_t ApplicationWorkers = 1;
int32_t KeptCompositions = 0;
ApplicationPhaseTimes ApplicationPhases;
UniHash<UniKey1, void*, 3517> CachedBuffers;
void (*InvisibleLayerWarning)() = nullptr;
float AreaDepthFalloffAt(const Vector3D& worldPoint) { return AreaZChecker.DepthFalloff(worldPoint); }

void SetTargetFreeze(PolyMesh& m, StrokeTarget& t, float value) {
  if (!t.Freeze) {
    // A target of no face (filled by hand without values) has nowhere to keep a value.
    if (!t.Record || FreezeStore::IsZero(value)) return;
    t.Freeze = m.FreezeValues.Make(t.Face, int64_t(t.Record->GridW) * t.Record->GridH);
  }
  t.Freeze[t.Record ? t.Sample - t.Record->Samples : 0] = value;
}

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

// Adds the ms from `ticks` to `until` (now when not given) to `phase` and sets `ticks` to that time.
void AddPhaseTime(double& phase, int64_t& ticks, int64_t until = 0) {
  const int64_t now = until ? until : PerformanceCount();
  int64_t frequency = 0;
  if (platform::QueryPerformanceFrequency(&frequency) && frequency > 0)
    phase += double(now - ticks) * 1000.0 / double(frequency);
  ticks = now;
}

// A snapshot for every region point whose vertex has none yet.
void SnapshotRegionPoint(const RegionPoint& p, float scale) {
  if (FindRegionPointSnapshot(p)) return;
  VertexSnapshot s;
  s.Position = p.Position * (1.0f / scale);
  s.Normal = s.NormalCopy = p.Normal;
  AddRegionPointSnapshot(p, s);
}

// The texel arrays of one face for an application; false for a face that has nothing to visit.
struct FaceTexels {
  SurfaceSample* Samples = nullptr;
  LayerTexel* Texels = nullptr;
  LayerTexel* Base = nullptr;
  int32_t W = 0, H = 0;
};
// The target at the first texel of face f's arrays.
void AimTarget(StrokeTarget& target, int32_t f, const FaceTexels& t, const FaceRecord& record, float* freeze) {
  target.Face = f;
  target.Record = &record;
  target.Freeze = freeze;
  target.Sample = t.Samples;
  target.Texel = t.Texels;
  target.BaseTexel = t.Base;
  target.StripU = target.StripV = 0;
}

// What BeginFace leaves for the filling of the face's new backup (model/FaceBackupFill.h): the fill makes
// the backup's texels and, when the face has no record in the current layer, that record.
struct FillLater {
  bool Texels = false;  // the face's record in the current layer: `out.Texels` is null until the fill
  bool Base = false;    // the saved texels are the new backup's: `out.Base` is null until the fill
};

// With `fill` given, a backup made for the face is left for the caller to fill and named there (null: none
// made), and `later` says which of `out`'s arrays are to be set once it is filled: the face's record in the
// current layer is left to the fill when the model has that layer (a fill may not add a layer to the
// model).
bool BeginFace(PolyMesh& m, int32_t f, bool touchLayer, StrokeTarget& target, FaceTexels& out,
               FaceLayerTexels** fill = nullptr, FillLater* later = nullptr) {
  if (f < 0 || f >= m.FaceRecords.GetAmount()) return false;
  // The backup the face's texels are painted relative to, found by the touch's own walk of the backups.
  FaceLayerTexels* touched = nullptr;
  if (touchLayer) {
    if (fill)
      *fill = TouchFaceLayerUnfilled(m, f, &touched);
    else
      m.TouchFaceLayer(f, &touched);
  }
  FaceRecord& fr = m.FaceRecords[f];
  if (!fr.Samples || fr.GridW <= 0 || fr.GridH <= 0) return false;
  target.Init(m);
  FaceLayerTexels* const made = fill && later ? *fill : nullptr;
  FaceLayerRef* T = m.GetFaceCurrentLayerData(f, !(made && target.Layer));
  const bool texelsLater = !T && made && target.Layer;
  if (!texelsLater && (!T || !T->Texels)) return false;
  if (!target.Layer) target.Layer = m.LayerOfId(T->LayerID);
  LayerTexel* const texels = T ? T->Texels : nullptr;
  const FaceLayerTexels* saved = touchLayer ? touched : FaceLayerBackupRecord(m, f);
  const bool baseLater = made && saved == made;
  LayerTexel* const base = baseLater ? nullptr : saved && saved->Texels ? saved->Texels : texels;
  if (later) *later = FillLater{texelsLater, baseLater};
  out = FaceTexels{fr.Samples, texels, base, fr.GridW, fr.GridH};
  AimTarget(target, f, out, m.FaceRecords[f], m.FreezeValues.Of(f));
  return true;
}

// Clears the bits of FilledFaces (below).
void ForgetFilledFaces();

// BeginFace through the face's stroke slot (null: none). The edit's first visit of the face in the current
// layer (and its first visit that takes the undo backup) makes the look-ups and keeps what they found in
// the slot; later visits read the slot. Within one slot generation nothing the look-ups read changes for
// the face: its backup stays pending, its layer record and grid stay (see model/StrokeSlots.h).
bool BeginSlotFace(PolyMesh& m, StrokeFaceSlot* slot, int32_t f, bool touchLayer, StrokeTarget& target,
                   FaceTexels& out, FaceLayerTexels** fill = nullptr, FillLater* later = nullptr) {
  if (later) *later = FillLater{};
  if (slot && slot->TexelLayer == m.CurrentLayerID && (slot->Touched || !touchLayer)) {
    target.Init(m);
    // Without a layer of the current ID in the model's list the target takes the record's layer: the
    // plain path has it.
    if (target.Layer) {
      out = FaceTexels{slot->Samples, slot->Texels, slot->Base, slot->W, slot->H};
      AimTarget(target, f, out, m.FaceRecords[f], m.FreezeValues.Of(f));
      return true;
    }
  }
  if (!BeginFace(m, f, touchLayer, target, out, fill, later)) return false;
  if (slot) {
    if (slot->TexelLayer != m.CurrentLayerID) {
      slot->Touched = 0;
      // A slot filled in another layer before: the faces' bits may name texel parts of the layer
      // before (FilledFaces).
      if (slot->TexelLayer != -1) ForgetFilledFaces();
    }
    slot->TexelLayer = m.CurrentLayerID;
    slot->Touched |= touchLayer ? 1 : 0;
    slot->Samples = out.Samples;
    slot->Texels = out.Texels;
    slot->Base = out.Base;
    slot->W = out.W;
    slot->H = out.H;
  }
  return true;
}

// The face's own base normals when the target's face has them and the arrays are that face's samples (null:
// each base normal is its sample's Normal).
const Vector3D* OwnBaseNormals(const StrokeTarget& target, const FaceTexels& ft) {
  const FaceRecord* r = target.Record;
  return r && r->BaseNormalSlot() && r->Samples == ft.Samples ? BaseNormalsOfSlot(r->BaseNormalSlot()) : nullptr;
}

// The current layer's settings a texel's position reads, taken once a face (`layer` null: no layer of the
// current ID, whose texels the composition gives neither depth transparency nor relief).
struct LayerRelief {
  float DepthTransparency = 1, EmbossPower = 0, UnitScale = 1;
  bool Relief = false;
  LayerRelief(const OneLayerInfo* layer, float unitScale) : UnitScale(unitScale) {
    if (!layer) return;
    DepthTransparency = layer->DepthTransparency;
    EmbossPower = layer->EmbossPower;
    Relief = true;
  }
};

// The texel's position without the current layer's own displacement and relief.
Vector3D TexelPosition(const SurfaceSample& s, const Vector3D& baseNormal, const StrokeTarget& t,
                       const LayerRelief& layer) {
  const float relief = layer.Relief ? ReliefOf(layer.EmbossPower, t.Texel->Weight, layer.UnitScale) : 0.0f;
  return s.Pos - ((TargetDisplacement(t) - SavedDisplacement(t)) * layer.DepthTransparency + baseNormal * relief);
}

// How far ahead the region's face loops ask for what the coming faces read: the faces lie scattered over
// the model's arrays, and a frame visits thousands of them, each a few cache lines.
constexpr int32_t kRecordsAhead = 16, kDataAhead = 8;

// Asks for the record of the region's i-th face.
void PrefetchRecord(PolyMesh& m, int32_t i) {
  if (i >= RegionFaces.GetAmount()) return;
  const int32_t f = RegionFaces.Values[i];
  if (f < 0 || f >= m.FaceRecords.GetAmount()) return;
  const char* r = reinterpret_cast<const char*>(&m.FaceRecords[f]);
  __builtin_prefetch(r);
  __builtin_prefetch(r + sizeof(FaceRecord) - 1);
}

// Asks for the samples and the layer records of the region's i-th face (its record asked for earlier).
void PrefetchFaceData(PolyMesh& m, int32_t i) {
  if (i >= RegionFaces.GetAmount()) return;
  const int32_t f = RegionFaces.Values[i];
  if (f < 0 || f >= m.FaceRecords.GetAmount()) return;
  const FaceRecord& r = m.FaceRecords[f];
  if (const char* s = reinterpret_cast<const char*>(r.Samples)) {
    const size_t bytes = size_t(r.GridW) * size_t(r.GridH) * sizeof(SurfaceSample);
    for (size_t at = 0; at < bytes && at < 512; at += 64) __builtin_prefetch(s + at);
  }
  if (r.Layers.Values) __builtin_prefetch(r.Layers.Values);
}

// Asks for the texels of every layer record of the region's i-th face (its layer list asked for earlier).
void PrefetchFaceTexels(PolyMesh& m, int32_t i) {
  if (i >= RegionFaces.GetAmount()) return;
  const int32_t f = RegionFaces.Values[i];
  if (f < 0 || f >= m.FaceRecords.GetAmount()) return;
  const FaceRecord& r = m.FaceRecords[f];
  const size_t bytes = std::min<size_t>(size_t(r.GridW) * size_t(r.GridH) * sizeof(LayerTexel), 256);
  for (int32_t k = 0; k < r.Layers.NValues; ++k)
    if (const char* t = reinterpret_cast<const char*>(r.Layers.Values[k].Texels))
      for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(t + at);
}

// The three stages of asking ahead for the face the loop will reach.
void PrefetchAhead(PolyMesh& m, int32_t i) {
  PrefetchRecord(m, i + kRecordsAhead);
  PrefetchFaceData(m, i + kDataAhead);
  PrefetchFaceTexels(m, i + kDataAhead / 2);
}

// Asks for the backup-table entries the region's i-th face's application looks up (TouchFaceLayer,
// FindFaceLayer) in two stages, as PrefetchAhead's distances.
void PrefetchBackupEntries(PolyMesh& m, int32_t i) {
  for (const auto& [ahead, stage] : {std::pair{kRecordsAhead, 0}, std::pair{kDataAhead, 1}}) {
    if (i + ahead >= RegionFaces.GetAmount()) continue;
    const int32_t f = RegionFaces.Values[i + ahead];
    m.FaceLayerBackups.PrefetchKey(UniKey2<>(uint32_t(f), uint32_t(m.CurrentLayerID)), stage);
  }
}

// Asks for what the sample normals of the region's i-th face read across its sides: stage 0 the four
// neighbours' records (the face's own asked for earlier), stage 1 their samples.
void PrefetchNeighbours(PolyMesh& m, int32_t i, int stage) {
  if (i >= RegionFaces.GetAmount()) return;
  const int32_t f = RegionFaces.Values[i], F = m.FaceRecords.GetAmount();
  if (f < 0 || f >= F) return;
  const FaceRecord& r = m.FaceRecords[f];
  for (const int32_t nb : {r.NbrV0, r.NbrV1, r.NbrU0, r.NbrU1}) {
    if (nb < 0 || nb >= F) continue;
    const FaceRecord& n = m.FaceRecords[nb];
    if (stage == 0) {
      __builtin_prefetch(&n);
      continue;
    }
    if (const char* samples = reinterpret_cast<const char*>(n.Samples)) {
      const size_t bytes = size_t(n.GridW) * size_t(n.GridH) * sizeof(SurfaceSample);
      for (size_t at = 0; at < bytes && at < 256; at += 64) __builtin_prefetch(samples + at);
    }
  }
}

// The same for the dirty-face entries of the normal update's MarkFaceDirty.
void PrefetchDirtyEntries(PolyMesh& m, int32_t i) {
  for (const auto& [ahead, stage] : {std::pair{kRecordsAhead, 0}, std::pair{kDataAhead, 1}})
    if (i + ahead < RegionFaces.GetAmount())
      m.DirtyFaces.PrefetchKey(UniKey1(uint32_t(RegionFaces.Values[i + ahead])), stage);
}

// The region's slots for the face loops: the slots of the faces ahead, and the i-th face's slot while the
// model's slots last (null otherwise: the loop looks the face up in the model's tables).
struct RegionSlotCursor {
  StrokeFaceSlot* const* Slots = nullptr;
  uint32_t Generation = 0;
  explicit RegionSlotCursor(const PolyMesh& m) { Slots = RegionFaceSlots(m, Generation); }
  StrokeFaceSlot* At(const PolyMesh& m, int32_t i) const {
    if (!Slots || m.FaceSlots->Generation() != Generation) return nullptr;
    StrokeFaceSlot* s = Slots[i];
    return s && s->Face == RegionFaces.Values[i] ? s : nullptr;
  }
  // Asks for the slot of the face kRecordsAhead on. Always inlined: called, a function that only reads and
  // prefetches is taken for one without effects, and the compiler drops the call.
  __attribute__((always_inline)) void PrefetchSlot(int32_t i) const {
    if (i + kRecordsAhead < RegionFaces.GetAmount()) PrefetchSlotAt(i + kRecordsAhead);
  }
  // Asks for the slot of the region's j-th face.
  __attribute__((always_inline)) void PrefetchSlotAt(int32_t j) const {
    // The slot's first line, its texel part's (which the application reads first) and its last.
    const char* s = reinterpret_cast<const char*>(Slots[j]);
    __builtin_prefetch(s);
    __builtin_prefetch(s + offsetof(StrokeFaceSlot, TexelLayer));
    __builtin_prefetch(s + offsetof(StrokeFaceSlot, Base));
    __builtin_prefetch(s + sizeof(StrokeFaceSlot) - 1);
  }
  // PrefetchSlot, and the samples and texels of the face kDataAhead on (its slot asked for earlier) when its
  // texel part is filled.
  void Prefetch(const PolyMesh& m, int32_t i) const {
    const int32_t n = RegionFaces.GetAmount();
    PrefetchSlot(i);
    if (i + kDataAhead >= n) return;
    // The record's stroke total is written after the face's texels.
    const int32_t f = RegionFaces.Values[i + kDataAhead];
    if (f >= 0 && size_t(f) < m.ExportCoefs.size()) __builtin_prefetch(&m.ExportCoefs[size_t(f)], 1);
    const StrokeFaceSlot* s = Slots[i + kDataAhead];
    if (!s || s->TexelLayer != m.CurrentLayerID) return;
    const size_t texels = std::min<size_t>(size_t(s->W) * size_t(s->H) * sizeof(LayerTexel), 256);
    const size_t samples = std::min<size_t>(size_t(s->W) * size_t(s->H) * sizeof(SurfaceSample), 512);
    for (size_t at = 0; at < samples; at += 64) __builtin_prefetch(reinterpret_cast<const char*>(s->Samples) + at);
    // The arrays of a face whose backup a worker is filling are set by that worker during the walk.
    const char* own = reinterpret_cast<const char*>(__atomic_load_n(&s->Texels, __ATOMIC_RELAXED));
    const char* base = reinterpret_cast<const char*>(__atomic_load_n(&s->Base, __ATOMIC_RELAXED));
    for (size_t at = 0; at < texels; at += 64) {
      if (own) __builtin_prefetch(own + at);
      if (base) __builtin_prefetch(base + at);
    }
  }
};

// Spreading the region's faces over the cores: faces a worker must have at least (a pool run costs a few
// microseconds, a face about one), and faces a worker takes at a time.
constexpr int32_t kFacesPerWorker = 48, kFacesPerChunk = 32;

// The workers for the region's per-face work: one unless every face of the region is the pen collection's,
// with its slot (then no face is listed twice, so no two workers touch one face). The cursor has the slots
// only then (RegionFaceSlots), so no slot is read here.
int32_t RegionWorkers(const PolyMesh& m, const RegionSlotCursor& slots) {
  const int32_t n = RegionFaces.GetAmount();
  const int32_t workers = platform::ParallelWorkerCount(n, kFacesPerWorker, platform::kMostParallelWorkers);
  if (workers <= 1 || !slots.Slots || m.FaceSlots->Generation() != slots.Generation) return 1;
  return workers;
}

// A face's corner sums as its worker finds them: where each goes (the vertex and normal of the corner, and
// which of the four sums, for the corners whose vertex is touched), and the sums.
struct FaceCornerAdds {
  PolyMesh::FaceNormalSums Sums;
  int32_t Vertex[4], Normal[4];
  uint8_t Quadrant[4];
  uint8_t Count = 0;
};

// The ordered pass spread over shares: share s of `shares` takes the vertices, and separately the normals,
// whose index falls to it, in region order. Each vertex and each normal then gets its adds, its division and
// its normalising in region order from one thread: the same floats as one thread doing all. Indices fall to
// shares by blocks of 16, so two shares rarely write one cache line.
int32_t ShareOf(int32_t index, int32_t shares) {
  const uint32_t h = uint32_t(index >> 4) * 2654435761u;
  return int32_t((uint64_t(h) * uint32_t(shares)) >> 32);
}

// One add of the ordered pass: a face's sum for a corner and the vertex (or normal) it goes into.
struct CornerAdd {
  int32_t Index;
  Vector3D Sum;
};

// The region's corner adds as the normal workers leave them for the shares: each chunk of kFacesPerChunk
// faces (the chunks of the normals' run, so one worker's) lists its adds in kSlotsPerChunk places, sorted by
// share, the vertex adds and then the normal adds of each, each list in region order. A share reads its own
// lists chunk after chunk, so its adds come in region order and it reads no other share's.
struct RegionCornerLists {
  static constexpr int32_t kSlotsPerChunk = kFacesPerChunk * 4 * 2;
  int32_t Shares = 1;
  std::vector<CornerAdd> Adds;           // kSlotsPerChunk a chunk
  std::vector<int32_t> Starts;           // 2 Shares + 1 a chunk: where each list starts in the chunk's places
  std::vector<uint32_t> Listed;          // a chunk: equal to Stamp once its lists are made in this run
  uint32_t Stamp = 0;
  // Sizes the lists for a run and starts its stamp.
  void Size(int32_t chunks, int32_t shares) {
    Shares = shares;
    if (++Stamp == 0) {
      std::fill(Listed.begin(), Listed.end(), 0u);
      Stamp = 1;
    }
    if (Listed.size() < size_t(chunks)) Listed.resize(size_t(chunks), 0u);
    if (Adds.size() < size_t(chunks) * kSlotsPerChunk) Adds.resize(size_t(chunks) * kSlotsPerChunk);
    if (Starts.size() < size_t(chunks) * size_t(2 * shares + 1)) Starts.resize(size_t(chunks) * size_t(2 * shares + 1));
  }
  // Lists chunk c's adds (its faces' in `adds`, in region order).
  void List(int32_t c, const FaceCornerAdds* adds, int32_t faces) {
    int32_t* starts = &Starts[size_t(c) * size_t(2 * Shares + 1)];
    int32_t at[2 * platform::kMostParallelWorkers + 1] = {};
    for (int32_t i = 0; i < faces; ++i)
      for (int32_t k = 0; k < adds[i].Count; ++k) {
        ++at[2 * ShareOf(adds[i].Vertex[k], Shares)];
        ++at[2 * ShareOf(adds[i].Normal[k], Shares) + 1];
      }
    int32_t sum = 0;
    for (int32_t l = 0; l < 2 * Shares; ++l) {
      starts[l] = sum;
      sum += at[l];
      at[l] = starts[l];
    }
    starts[2 * Shares] = sum;
    CornerAdd* out = &Adds[size_t(c) * kSlotsPerChunk];
    for (int32_t i = 0; i < faces; ++i) {
      const FaceCornerAdds& a = adds[i];
      for (int32_t k = 0; k < a.Count; ++k) {
        out[at[2 * ShareOf(a.Vertex[k], Shares)]++] = CornerAdd{a.Vertex[k], a.Sums.Pos[a.Quadrant[k]]};
        out[at[2 * ShareOf(a.Normal[k], Shares) + 1]++] = CornerAdd{a.Normal[k], a.Sums.Normal[a.Quadrant[k]]};
      }
    }
  }
  // Says chunk c's lists are made (after List); a chunk whose work stopped on an exception is said to have
  // none, so no share waits for it (the run throws the exception again).
  void Publish(int32_t c, bool listed) {
    if (!listed) std::fill_n(&Starts[size_t(c) * size_t(2 * Shares + 1)], 2 * Shares + 1, 0);
    __atomic_store_n(&Listed[size_t(c)], Stamp, __ATOMIC_RELEASE);
  }
  // Returns once chunk c's lists are made.
  void WaitFor(int32_t c) const {
    for (int32_t spins = 0; __atomic_load_n(&Listed[size_t(c)], __ATOMIC_ACQUIRE) != Stamp;) platform::WaitStep(spins);
  }
  // The adds of PolyMesh::AddFaceNormalSums into share s's vertices and normals, in its order, each chunk's
  // once it is listed.
  void AddShare(PolyMesh& m, int32_t chunks, int32_t s) const {
    constexpr int32_t kAhead = 8;
    for (int32_t c = 0; c < chunks; ++c) {
      WaitFor(c);
      const int32_t* starts = &Starts[size_t(c) * size_t(2 * Shares + 1)];
      const CornerAdd* in = &Adds[size_t(c) * kSlotsPerChunk];
      for (int32_t j = starts[2 * s], e = starts[2 * s + 1]; j < e; ++j) {
        if (j + kAhead < e) __builtin_prefetch(&m.Vertices[in[j + kAhead].Index], 1);
        VertexRecord& v = m.Vertices[in[j].Index];
        v.Pos += in[j].Sum * 1000.0f;
        v.W += 1000.0f;
      }
      for (int32_t j = starts[2 * s + 1], e = starts[2 * s + 2]; j < e; ++j) {
        if (j + kAhead < e) __builtin_prefetch(&m.Normals[in[j + kAhead].Index], 1);
        m.Normals[in[j].Index] += in[j].Sum * 16384.0f;
      }
    }
  }
};
RegionCornerLists& CornerLists() {
  static RegionCornerLists lists;
  return lists;
}

// Where face `slot`'s sums go, as PolyMesh::AddFaceNormalSums adds them with the slot's lists: the corner
// list's entries up to its closing repeat, the first four, each when its vertex is touched. Reads the
// vertices' touched flags, which no worker changes.
void ResolveCornerAdds(const PolyMesh& m, const StrokeFaceSlot& slot, FaceCornerAdds& out) {
  out.Count = 0;
  if (!out.Sums.Valid) return;
  const int32_t* corners = m.FaceSlots->EntriesOf(slot);
  int32_t k = 0, first = -1;
  for (int32_t i = 0; i < slot.EntryCount && k < 4; ++i) {
    const int32_t corner = corners[i];
    if (k > 0 && corner == first) continue;
    if (k == 0) first = corner;
    const int32_t pos = i < 4 ? slot.Vertex[i] : m.Corners[corner].PosIndex;
    if (m.Vertices[pos].ScratchFlag) {
      out.Vertex[out.Count] = pos;
      out.Normal[out.Count] = i < 4 ? slot.Normal[i] : m.Corners[corner].NIndex;
      out.Quadrant[out.Count] = uint8_t(k);
      ++out.Count;
    }
    ++k;
  }
}

// The dirty mark of the region's i-th face, through its slot when it has one.
void MarkRegionFaceDirty(PolyMesh& m, StrokeFaceSlot* slot, int32_t f) {
  if (!slot) {
    m.MarkFaceDirty(f);
    return;
  }
  // A face listed in this epoch is still listed (the table only loses entries by being emptied).
  if (slot->DirtyMark != m.DirtyFacesEpoch) {
    m.MarkFaceDirty(f);
    slot->DirtyMark = m.DirtyFacesEpoch;
  }
}

// Lists the region's faces among the faces to redraw, in region order, when every face has its slot (see
// MarkRegionFaceDirty): nothing else of the application reads the table or the slots' marks, so a worker does
// it beside the others' faces.
void MarkRegionFacesDirty(PolyMesh& m, const RegionSlotCursor& slots) {
  const int32_t n = RegionFaces.GetAmount();
  const uint32_t epoch = m.DirtyFacesEpoch;
  thread_local std::vector<int32_t> marked;
  marked.clear();
  for (int32_t i = 0; i < n; ++i) {
    slots.PrefetchSlot(i);
    StrokeFaceSlot* slot = slots.At(m, i);
    if (slot->DirtyMark == epoch) continue;
    slot->DirtyMark = epoch;
    marked.push_back(RegionFaces.Values[i]);
  }
  const int32_t count = int32_t(marked.size());
  for (int32_t i = 0; i < count; ++i) {
    for (const auto& [ahead, stage] : {std::pair{kRecordsAhead, 0}, std::pair{kDataAhead, 1}})
      if (i + ahead < count) m.DirtyFaces.PrefetchKey(UniKey1(uint32_t(marked[size_t(i + ahead)])), stage);
    m.MarkFaceDirty(marked[size_t(i)]);
  }
}

// The ending's averages for the vertices and normals whose index `mine` answers true for: the region points'
// vertices divided and normals normalised, then every region vertex divided and its touched flag cleared.
template <class Mine>
void EndShare(PolyMesh& m, Mine mine) {
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
    const RegionPoint& p = RegionPoints.Values[i];
    if (mine(p.Vertex)) DivideByWeight(m.Vertices[p.Vertex]);
    if (mine(p.NormalIndex)) m.Normals[p.NormalIndex].normalize();
  }
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) {
    const int32_t index = RegionVertices.Values[i];
    if (!mine(index)) continue;
    VertexRecord& v = m.Vertices[index];
    v.ScratchFlag = 0;
    DivideByWeight(v);
  }
}

// What the texel walk on the workers already did of the application's ending.
struct DoneInWalk {
  bool CellsMarked = false;  // the region points' cells are invalid
  bool Composed = false;     // every region face is composed from its layers
  bool Marked = false;       // every region face is listed among the faces to redraw
  int64_t Ticks = 0;         // the phase timer of a walk on the workers (ApplicationPhases; 0: not timed)
  int32_t Workers = 0;       // RegionWorkers of the walk's region and slots, which the walk keeps (0: unknown)
  // The worker that walked each chunk of kFacesPerChunk faces (null: not walked on the workers).
  const std::vector<int8_t>* WalkedBy = nullptr;
  // By place in the region, when every region face is composed (Composed): 0 for a face current in the
  // record of compositions whose positions the walk left as they were (kept, or composed again to the same
  // bits), the normals of the faces across its sides as an earlier application left them (see
  // RegionSurroundings); null: every face may have moved.
  const uint8_t* Moved = nullptr;
};

// How the application's runs hand their chunks of faces out. A face's lines (its record, slot, samples and
// texels) are read by the walk, read again by the normals right after, and by the next frame's walk, whose
// region is nearly the same in nearly the same order: each worker walks a block of the region's chunks of
// its own (then helps with the others'), and sets the normals of the chunks it walked, so a face's lines
// mostly stay in one processor's caches instead of moving between all of them.
struct ApplicationChunks {
  platform::OwnedChunks Owned;  // the walk's hand-out, then (made again) the normals'
  std::vector<int8_t> WalkedBy;
};
static_assert(platform::kMostParallelWorkers <= 127, "a chunk's walker is kept in a byte");
ApplicationChunks& RunChunks() {
  static ApplicationChunks chunks;
  return chunks;
}

// The faces next to the region that the region's samples reach: a face across a side of a region face reads
// that face's border samples for its own border normals, and the texture pass draws every face with a ring
// of the samples across its sides and corners (PolyMesh::BuildFaceTexels), which reaches a face two sides
// away. The first faces get their sample normals set again (they add nothing to the vertices: only the
// region's faces do) and both are redrawn, so the samples and the texture are what a composition of the
// whole model gives (a document read); without it a face that the stroke left out kept normals and a drawn
// ring from the region's samples before the stroke, a seam in the relief.
//
// A face's sample normals read only the positions of its own samples and of those just across its sides,
// and a position changes only when its face is composed. So a face across the sides of region faces none of
// which moved in this application keeps its normals (DoneInWalk::Moved): every region face the walk finds
// current was composed in an earlier application of the same record of compositions (ComposedFaces), whose
// ending set the normals of the faces across its sides, and no position has changed since but through an
// application's composition, whose moves each ending so answers.
// The redraw is listed whatever moved: a face's drawn ring overlaps its neighbours' pictures, so the faces
// are drawn again in the same order as always.
//
// Spread over the workers by chunks of region faces (ListChunk), then merged in region order on one thread
// (MarkAround): the faces across the region's sides in the order the region's faces and their sides
// (V0, U1, V1, U0) list them first, then those across their sides in that order. Kept from application to
// application (fresh memory is costly); the bits are cleared by each application for the faces it set them
// for.
class RegionSurroundings {
 public:
  // Starts an application: the region's faces marked, room for the lists of `chunks` chunks.
  void Start(const PolyMesh& m, int32_t chunks) {
    const int32_t F = m.FaceRecords.GetAmount();
    const size_t words = (size_t(F) + 63) / 64;
    if (inRegion_.size() < words) {
      inRegion_.resize(words, 0);
      listed_.resize(words, 0);
      claimed_.resize(words, 0);
    }
    if (++stamp_ == 0) {
      std::fill(done_.begin(), done_.end(), 0u);
      stamp_ = 1;
    }
    if (done_.size() < size_t(chunks)) done_.resize(size_t(chunks), 0u);
    if (counts_.size() < size_t(chunks)) {
      counts_.resize(size_t(chunks), 0);
      lists_.resize(size_t(chunks), nullptr);
    }
    // Each worker's room for the lists of all the chunks, so a list never moves while it is read.
    const size_t most = size_t(chunks) * kPerChunk;
    for (Room& room : rooms_) {
      room.Used = 0;
      if (room.Capacity >= most) continue;
      // Twice what is asked: a held stroke's region grows a little from frame to frame.
      room.Lists.reset(new Across[2 * most]);
      room.Capacity = 2 * most;
    }
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i)
      if (const int32_t f = RegionFaces.Values[i]; f >= 0 && f < F) Set(inRegion_, f);
  }
  // Lists the faces across the sides of region faces begin .. end - 1 (chunk c) that are not region faces,
  // each with the faces across its own sides, and sets the sample normals of those of them across a side of
  // a face that `moved` says may have moved (null: every face), each face by the first chunk to claim it.
  void ListChunk(PolyMesh& m, int32_t worker, int32_t c, int32_t begin, int32_t end, const uint8_t* moved) {
    const int32_t F = m.FaceRecords.GetAmount();
    Room& room = rooms_[size_t(worker)];
    Across* out = room.Lists.get() + room.Used;
    lists_[size_t(c)] = out;
    int32_t count = 0;
    bool refresh[kPerChunk];
    for (int32_t i = begin; i < end; ++i) {
      const int32_t f = RegionFaces.Values[i];
      if (f < 0 || f >= F) continue;
      const FaceRecord& r = m.FaceRecords[f];
      for (const int32_t nb : {r.NbrV0, r.NbrU1, r.NbrV1, r.NbrU0}) {
        if (nb < 0 || nb >= F || Has(inRegion_, nb)) continue;
        refresh[count] = !moved || moved[i];
        out[count++].Face = nb;
      }
    }
    for (int32_t k = 0; k < count && k < kDataAhead; ++k) __builtin_prefetch(&m.FaceRecords[out[k].Face]);
    PolyMesh::FaceNormalSums unused;
    for (int32_t k = 0; k < count; ++k) {
      if (k + kDataAhead < count) __builtin_prefetch(&m.FaceRecords[out[k + kDataAhead].Face]);
      Across& a = out[k];
      const FaceRecord& r = m.FaceRecords[a.Face];
      a.Sides[0] = r.NbrV0;
      a.Sides[1] = r.NbrU1;
      a.Sides[2] = r.NbrV1;
      a.Sides[3] = r.NbrU0;
      if (refresh[k] && Claim(a.Face)) m.UpdateFaceSampleNormals(a.Face, false, unused);
    }
    counts_[size_t(c)] = count;
    room.Used += size_t(count);
  }
  // Says chunk c's list is made (after ListChunk); a chunk whose work stopped on an exception is said to have
  // none, so MarkAround does not wait for it (the run throws the exception again).
  void Publish(int32_t c, bool listed) {
    if (!listed) counts_[size_t(c)] = 0;
    __atomic_store_n(&done_[size_t(c)], stamp_, __ATOMIC_RELEASE);
  }
  // Marks for redraw the faces the lists of chunks 0 .. chunks - 1 hold (each list awaited) and the faces
  // across their sides, in order, and clears the bits the application set.
  void MarkAround(PolyMesh& m, int32_t chunks) {
    const int32_t F = m.FaceRecords.GetAmount();
    around_.clear();
    for (int32_t c = 0; c < chunks; ++c) {
      for (int32_t spins = 0; __atomic_load_n(&done_[size_t(c)], __ATOMIC_ACQUIRE) != stamp_;)
        platform::WaitStep(spins);
      const Across* in = lists_[size_t(c)];
      for (int32_t k = 0, e = counts_[size_t(c)]; k < e; ++k)
        if (!Has(listed_, in[k].Face)) {
          Set(listed_, in[k].Face);
          around_.push_back(in + k);
        }
    }
    const size_t first = around_.size();
    faces_.clear();
    for (const Across* a : around_) faces_.push_back(a->Face);
    for (size_t k = 0; k < first; ++k)
      for (const int32_t nb : around_[k]->Sides) {
        if (nb < 0 || nb >= F || Has(inRegion_, nb) || Has(listed_, nb)) continue;
        Set(listed_, nb);
        faces_.push_back(nb);
      }
    const size_t count = faces_.size();
    for (size_t k = 0; k < count; ++k) {
      for (const auto& [ahead, stage] : {std::pair{kRecordsAhead, 0}, std::pair{kDataAhead, 1}})
        if (k + size_t(ahead) < count) m.DirtyFaces.PrefetchKey(UniKey1(uint32_t(faces_[k + size_t(ahead)])), stage);
      m.MarkFaceDirty(faces_[k]);
      Clear(listed_, faces_[k]);
      if (k < first) Clear(claimed_, faces_[k]);
    }
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i)
      if (const int32_t f = RegionFaces.Values[i]; f >= 0 && f < F) Clear(inRegion_, f);
  }

 private:
  // A face across a side of a region face, and the faces across its own sides (V0, U1, V1, U0).
  struct Across {
    int32_t Face;
    int32_t Sides[4];
  };
  static constexpr int32_t kPerChunk = kFacesPerChunk * 4;
  static bool Has(const std::vector<uint64_t>& bits, int32_t f) { return (bits[size_t(f) >> 6] >> (f & 63)) & 1; }
  static void Set(std::vector<uint64_t>& bits, int32_t f) { bits[size_t(f) >> 6] |= uint64_t(1) << (f & 63); }
  static void Clear(std::vector<uint64_t>& bits, int32_t f) { bits[size_t(f) >> 6] &= ~(uint64_t(1) << (f & 63)); }
  // True for the first chunk of the application to claim face f.
  bool Claim(int32_t f) {
    const uint64_t bit = uint64_t(1) << (f & 63);
    return !(__atomic_fetch_or(&claimed_[size_t(f) >> 6], bit, __ATOMIC_RELAXED) & bit);
  }
  // A bit per face of the model (a few hundred kilobytes on the largest models, so the scattered look-ups
  // stay in the cache): the region's faces, the faces listed for redraw, the faces whose normals are set.
  std::vector<uint64_t> inRegion_, listed_, claimed_;
  // By worker: the lists of the chunks it took, one after the other, with room for every chunk's longest.
  struct Room {
    std::unique_ptr<Across[]> Lists;
    size_t Capacity = 0, Used = 0;
  };
  Room rooms_[platform::kMostParallelWorkers];
  std::vector<const Across*> lists_;  // a chunk: its list, in its worker's room
  std::vector<int32_t> counts_;       // a chunk: the faces its list holds
  std::vector<uint32_t> done_;     // a chunk: equal to stamp_ once its list is made in this application
  uint32_t stamp_ = 0;
  std::vector<const Across*> around_;
  std::vector<int32_t> faces_;
};
RegionSurroundings& Surroundings() {
  static RegionSurroundings surroundings;
  return surroundings;
}

// The ending of both applications: cells, composition, normals, and the vertex averages. Composing a face
// and setting its sample normals write only that face's samples (the normals read the neighbours' composed
// positions, so every face is composed first); what is shared is done in region order: the dirty-face table
// by one thread, the vertex and normal sums (whose float order matters) each by the one worker whose share
// holds its index, after every face's normals (see RegionCornerLists).
void FinishApplication(PolyMesh& m, DoneInWalk done = {}) {
  const int32_t F = m.FaceRecords.GetAmount();
  if (!done.CellsMarked) InvalidateRegionPointCells(m);
  const RegionSlotCursor slots(m);
  const int32_t workers = done.Workers > 0 ? done.Workers : RegionWorkers(m, slots);
  const int32_t n = RegionFaces.GetAmount();
  RegionSurroundings& around = Surroundings();
  if (workers > 1) {
    const uint8_t* const moved = done.Composed ? done.Moved : nullptr;
    if (!done.Composed)
      platform::ParallelFor(n, kFacesPerChunk, workers, [&](int32_t, int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) {
          PrefetchAhead(m, i);
          m.ComposeFaceLayers(RegionFaces.Values[i]);
        }
      });
    // One run: first the faces listed among the faces to redraw (unless the walk did it), beside the sample
    // normals by chunks of faces, each chunk listing its corner adds by share; then the shares of the ordered
    // pass and the ending, one a worker. Items are handed out in order, so a worker reaches a share only once
    // every chunk is taken by a worker that does it without waiting: the shares' waits for chunks end (and a
    // run on one thread meets no wait).
    const int32_t shares = workers;
    const int32_t chunks = (n + kFacesPerChunk - 1) / kFacesPerChunk;
    RegionCornerLists& lists = CornerLists();
    lists.Size(chunks, shares);
    // After its normals each chunk lists the faces across its sides and sets theirs (see RegionSurroundings);
    // once the region's faces are listed to redraw (by the walk), a worker marks them in the run, beside the
    // shares, else this thread does after it.
    around.Start(m, chunks);
    const bool aroundInRun = done.Marked;
    const int32_t aroundItems = aroundInRun ? 1 : 0;
    std::atomic<int32_t> chunksDone{0};
    std::atomic<int64_t> normalsEnd{0};
    // The chunks a worker walked are its own here too.
    platform::OwnedChunks* owned = nullptr;
    if (done.WalkedBy && done.WalkedBy->size() == size_t(chunks)) {
      owned = &RunChunks().Owned;
      owned->ByOwner(done.WalkedBy->data(), chunks, workers);
    }
    platform::ParallelFor(chunks + 1 + aroundItems + shares, 1, workers, [&](int32_t worker, int32_t begin, int32_t end) {
      for (int32_t item = begin; item < end; ++item) {
        if (item == 0) {
          if (!done.Marked) MarkRegionFacesDirty(m, slots);
        } else if (item <= chunks) {
          const int32_t chunk = owned ? owned->Take(worker) : item - 1;
          if (chunk < 0) continue;  // (never: the run has an item for every chunk)
          // Both lists of the chunk are said to be made whatever happens, the corner adds' first.
          struct Publish {
            RegionCornerLists& Lists;
            RegionSurroundings& Around;
            int32_t Chunk;
            bool Listed = false, ListedAround = false, Published = false;
            void Corners() {
              Published = true;
              Lists.Publish(Chunk, Listed);
            }
            ~Publish() {
              if (!Published) Lists.Publish(Chunk, Listed);
              Around.Publish(Chunk, ListedAround);
            }
          } publish{lists, around, chunk};
          FaceCornerAdds adds[kFacesPerChunk];
          const int32_t first = chunk * kFacesPerChunk, last = std::min(n, first + kFacesPerChunk);
          for (int32_t i = first; i < last; ++i) {
            PrefetchRecord(m, i + kRecordsAhead);
            PrefetchFaceData(m, i + kDataAhead);
            PrefetchNeighbours(m, i + kDataAhead, 0);
            PrefetchNeighbours(m, i + kDataAhead / 2, 1);
            StrokeFaceSlot* slot = slots.At(m, i);
            FaceCornerAdds& a = adds[i - first];
            m.UpdateFaceSampleNormals(RegionFaces.Values[i], false, a.Sums, slot);
            ResolveCornerAdds(m, *slot, a);
          }
          lists.List(chunk, adds, last - first);
          publish.Listed = true;
          publish.Corners();
          around.ListChunk(m, worker, chunk, first, last, moved);
          publish.ListedAround = true;
          if (chunksDone.fetch_add(1, std::memory_order_relaxed) == chunks - 1)
            normalsEnd.store(PerformanceCount(), std::memory_order_relaxed);
        } else if (item <= chunks + aroundItems) {
          around.MarkAround(m, chunks);
        } else {
          const int32_t share = item - chunks - 1 - aroundItems;
          lists.AddShare(m, chunks, share);
          EndShare(m, [&](int32_t index) { return ShareOf(index, shares) == share; });
        }
      }
    });
    // The normals' phase ends with the last chunk's lists; the corner sums and the ending, counted together,
    // with the run.
    if (done.Ticks) {
      AddPhaseTime(ApplicationPhases.Normals, done.Ticks, std::max(done.Ticks, normalsEnd.load(std::memory_order_relaxed)));
      AddPhaseTime(ApplicationPhases.CornerSums, done.Ticks);
    }
    if (!aroundInRun) around.MarkAround(m, chunks);
  } else {
    if (!done.Composed)
      for (int32_t i = 0; i < n; ++i) {
        PrefetchAhead(m, i);
        m.ComposeFaceLayers(RegionFaces.Values[i]);
      }
    for (int32_t i = 0; i < n; ++i) {
      PrefetchRecord(m, i + kRecordsAhead);
      PrefetchFaceData(m, i + kDataAhead);
      if (!slots.Slots) PrefetchDirtyEntries(m, i);
      PrefetchNeighbours(m, i + kDataAhead, 0);
      PrefetchNeighbours(m, i + kDataAhead / 2, 1);
      const int32_t f = RegionFaces.Values[i];
      if (f < 0 || f >= F) continue;
      // The corner list the pen collection read and the dirty mark, when the pen collection made this region.
      StrokeFaceSlot* slot = slots.At(m, i);
      if (slot) {
        PolyMesh::FaceNormalSums sums;
        m.UpdateFaceSampleNormals(f, false, sums, slot);
        m.AddFaceNormalSums(*slot, sums);
      } else {
        m.UpdateFaceNormals(f, false);
      }
      MarkRegionFaceDirty(m, slot, f);
    }
    EndShare(m, [](int32_t) { return true; });
    // The faces around, their normals spread over the cores as the region's own would be.
    const int32_t chunks = (n + kFacesPerChunk - 1) / kFacesPerChunk;
    around.Start(m, chunks);
    platform::ParallelFor(chunks, 1, platform::ParallelWorkerCount(n, kFacesPerWorker),
                          [&](int32_t worker, int32_t begin, int32_t end) {
                            for (int32_t c = begin; c < end; ++c) {
                              bool listed = false;
                              struct Publish {
                                RegionSurroundings& Around;
                                int32_t Chunk;
                                bool& Listed;
                                ~Publish() { Around.Publish(Chunk, Listed); }
                              } publish{around, c, listed};
                              around.ListChunk(m, worker, c, c * kFacesPerChunk,
                                               std::min(n, (c + 1) * kFacesPerChunk), nullptr);
                              listed = true;
                            }
                          });
    around.MarkAround(m, chunks);
  }
  if (done.Ticks) AddPhaseTime(ApplicationPhases.Ending, done.Ticks);
}

// What every texel of a pen application reads besides its own target: the stroke, the callback and the
// pen frame.
struct PenWalk {
  const StrokeContext* Stroke = nullptr;
  PenTexelCallback Callback = nullptr;
  float Scale = 1, L = 0, Aspect = 1, VolumeSign = 1;
  float UnitScale = 1;  // the model's ViewScale, for the texels' relief
  bool ModeRadius = false, Strip = false;
  Vector3D X, Y, N;
  // The path's reach along N and the largest radius a texel's reach is measured in (NaN: none known): a
  // texel surely that far along N from the path is not reached, and needs no nearest point.
  StrokeCurve::Band Band;
  float Reach = NAN;
};

// The callback over the texels of the region's i-th face (its arrays in `ft`, the target aimed at its first
// texel): answers the sum of the callback's results, and counts the calls into `count`.
//
// With `changed` given, it is set when a call left its texel's bytes different (a callback writes only the
// texel it is called for).
template <class Pictures>
float PaintPenFace(const PenWalk& w, StrokeTarget& target, Pictures& pictures, int32_t i, const FaceTexels& ft,
                   int64_t& count, bool* changed = nullptr) {
  const StrokeContext& stroke = *w.Stroke;
  const float scale = w.Scale;
  target.Normal = w.N;
  const LayerRelief layer(target.Layer, w.UnitScale);
  // The face's own base normals or its samples' normals: a loop for each, so the common case reads the sample.
  float faceSum = 0;
  auto walk = [&](auto baseOf) {
    for (int32_t y = 0, j = 0; y < ft.H; ++y) {
      for (int32_t x = 0; x < ft.W; ++x, ++j) {
        SurfaceSample& s = ft.Samples[j];
        const Vector3D& baseNormal = baseOf(s, j);
        target.GridX = x;
        target.GridY = y;
        target.Sample = &s;
        target.Texel = &ft.Texels[j];
        target.BaseTexel = &ft.Base[j];
        target.Position = TexelPosition(s, baseNormal, target, layer);
        pictures.At(i, j);
        const Vector3D p = target.Position * scale;
        // Surely farther than any R along the pen normal: not reached (as below), and the solve for the
        // nearest point is spared.
        if (stroke.Curve.Beyond(p, w.Band, w.Reach)) continue;
        float t = 0;
        const Vector3D d = stroke.Curve.Offset(p, t);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float r = (1.0f - t) * stroke.PrevRadius + t * stroke.CurRadius;
        const float R = w.ModeRadius ? r : stroke.Radius;
        target.PenU = d.dot(w.X) / R;
        target.PenV = d.dot(w.Y) / R;
        const float e = d.dot(w.N) / R;
        const float h = 1.0f - e * e;
        // Farther than R along the pen normal (or no radius at all): not reached.
        if (!(h > 0.0f)) continue;
        if (w.Strip) {
          target.StripU = t * w.L / stroke.CurRadius / w.Aspect + stroke.StripLength;
          target.StripV = Cross(stroke.Curve.Tangent(t), baseNormal).dot(d) * w.VolumeSign / stroke.CurRadius;
        }
        if (changed && !*changed) {
          const LayerTexel before = ft.Texels[j];
          const Vector3D displacementBefore = TargetDisplacement(target);
          faceSum += w.Callback(scale, &target, R / scale, h * r / scale);
          *changed = std::memcmp(&before, &ft.Texels[j], sizeof(LayerTexel)) != 0 ||
                     std::memcmp(&displacementBefore, &TargetDisplacement(target), sizeof(Vector3D)) != 0;
        } else {
          faceSum += w.Callback(scale, &target, R / scale, h * r / scale);
        }
        ++count;
      }
    }
  };
  if (const Vector3D* ownBase = OwnBaseNormals(target, ft))
    walk([ownBase](const SurfaceSample&, int32_t j) -> const Vector3D& { return ownBase[j]; });
  else
    walk([](const SurfaceSample& s, int32_t) -> const Vector3D& { return s.Normal; });
  return faceSum;
}

// The most samples of a face whose positions the walk compares across its composition (DoneInWalk::Moved): a
// face of more is taken as moved.
constexpr int32_t kComparedSamples = 16;

// The model's weights are held (HoldExportCoefs) before the faces are spread over the workers.
void AddFaceTotal(PolyMesh& m, int32_t f, float faceSum) { m.ExportCoefs[size_t(f)] += ClampNonNegative(faceSum); }

// A face of the region as the application's first pass found it: its arrays and its layer.
struct PreparedFace {
  bool Ready = false;
  // The application whose first pass prepared the face (PreparedRegion::Stamp). A face that pass left alone
  // (its arrays and backup are its slot's) keeps an older stamp: its worker takes it from its slot and
  // reads nothing else here.
  uint32_t Stamp = 0;
  FaceTexels Texels;
  OneLayerInfo* Layer = nullptr;
  FaceLayerTexels* Fill = nullptr;  // the face's undo backup made in the first pass, to be filled
  FillLater Later;                  // the arrays the fill makes, set by the face's worker after it
};

// The faces of the model whose stroke slot holds the texel part in the current layer with the undo backup
// taken (a slot's `TexelLayer` and `Touched`), a bit per face: the application's first pass reads a bit
// instead of the slot of each face it reached before. A face's bit is set in the generation of the slots
// its slot belongs to, so the bits are cleared whenever the model, its slots' generation or the current
// layer differ from those they were set in (a slot's texel part changes only across those).
struct FilledFaces {
  const PolyMesh* Model = nullptr;
  uint32_t Generation = 0;
  int32_t Layer = -1;
  std::vector<uint64_t> Bits;
  void Check(const PolyMesh& m, uint32_t generation) {
    const size_t words = (size_t(m.FaceRecords.GetAmount()) + 63) / 64;
    if (Model == &m && Generation == generation && Layer == m.CurrentLayerID && Bits.size() == words) return;
    Model = &m;
    Generation = generation;
    Layer = m.CurrentLayerID;
    // Kept from model to model: cleared, not made anew.
    Bits.assign(words, 0);
  }
  bool Has(int32_t f) const { return (Bits[size_t(f) >> 6] >> (f & 63)) & 1; }
  void Set(int32_t f) { Bits[size_t(f) >> 6] |= uint64_t(1) << (f & 63); }
};
FilledFaces& FilledFaceBits() {
  static FilledFaces bits;
  return bits;
}
void ForgetFilledFaces() { FilledFaceBits().Model = nullptr; }
// The region's faces as an application prepares them, kept from frame to frame (fresh memory is costly).
struct PreparedRegion {
  std::vector<PreparedFace> Faces;
  std::vector<int32_t> FirstPass;  // the places in the region of the faces the first pass prepares
  std::vector<uint8_t> Moved;      // by place: DoneInWalk::Moved, set by each face's worker
  uint32_t Stamp = 0;
  // Starts an application of n faces: a stamp none of the faces carries.
  void Start(int32_t n) {
    if (Faces.size() < size_t(n)) Faces.resize(size_t(n));
    if (Moved.size() < size_t(n)) Moved.resize(size_t(n));
    if (++Stamp == 0) {
      for (PreparedFace& p : Faces) p.Stamp = 0;
      Stamp = 1;
    }
    FirstPass.clear();
  }
};
PreparedRegion& PreparedFaces() {
  static PreparedRegion region;
  return region;
}

// The faces whose composed samples are known to be those their layers give now, by stroke slot: a face
// composed by a walk of the workers stays so while nothing its composition reads changes, so a later walk
// that changes none of its texels leaves its samples as they are (in a held stroke most faces of a frame's
// region lie outside the pen's reach in that frame). What the composition reads and who changes it:
//   the face's texels in every layer: the walks (which tell), and outside them the other applications, undo,
//     fills, layer operations and loading, after any of which the record is forgotten (below);
//   the face's layer records and grid: a record made by a walk's first visit (the face is then composed),
//     a record removed or a grid rebuilt (the slots end);
//   the layers' settings and order and the model's scale: compared with those the record was made under;
//   the sample base normals: the sculpting edits, which end the slots.
// The record is forgotten whenever the model, its slots' generation or the layers' settings differ from
// those it was made under, when any application other than a walk on the workers ran since the last one
// (SurfaceEditCount counts them; the curve stroke's ending forgets it), and at every commit and revert.
struct ComposedFaces {
  const PolyMesh* Model = nullptr;
  uint32_t Generation = 0;
  int32_t EditCount = -1;             // SurfaceEditCount after the last walk that kept the record
  uint32_t Life = 1;                  // a slot's entry equal to it: the face's composition is current
  std::vector<uint32_t> Current;      // by stroke slot number - 1
  std::vector<unsigned char> Layers;  // the layers' settings the record holds under
  void Forget() {
    ++Life;
    Model = nullptr;
  }
};
ComposedFaces& ComposedFaceRecord() {
  static ComposedFaces record;
  return record;
}

// What the composition reads of the layers and the model: their order, each one's settings, the scale.
void LayerSettingsBytes(const PolyMesh& m, std::vector<unsigned char>& out) {
  out.clear();
  auto add = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
  };
  add(&m.ViewScale, sizeof m.ViewScale);
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j) {
    const OneLayerInfo* L = m.Layers.Values[j];
    add(&L, sizeof L);
    if (!L) continue;
    add(&L->LayerID, sizeof L->LayerID);
    add(&L->Visible, sizeof L->Visible);
    add(&L->ColorOp, sizeof L->ColorOp);
    for (const float v : {L->DepthTransparency, L->ColorTransparency, L->EmbossPower, L->Contrast, L->Brightness,
                          L->SpecContrast, L->SpecBrightness})
      add(&v, sizeof v);
  }
  for (int32_t j = 0; j < m.LayerSlotById.GetAmount(); ++j) add(&m.LayerSlotById.Values[j], sizeof(int32_t));
}

// The record for a walk on the workers of the current application (SurfaceEditCount already counts it):
// forgotten first when anything it holds under changed.
ComposedFaces& CheckComposedFaces(const PolyMesh& m, uint32_t generation) {
  ComposedFaces& c = ComposedFaceRecord();
  thread_local std::vector<unsigned char> now;
  LayerSettingsBytes(m, now);
  if (c.Model != &m || c.Generation != generation || c.EditCount + 1 != SurfaceEditCount || c.Layers != now) {
    c.Forget();
    c.Model = &m;
    c.Generation = generation;
    c.Layers.swap(now);
  }
  c.EditCount = SurfaceEditCount;
  if (c.Current.size() < size_t(m.FaceSlots->Count())) c.Current.resize(size_t(m.FaceSlots->Count()), 0);
  return c;
}

// The pen application on `workers` threads. First, in region order on this thread, every face gets its
// layer record and undo backup (what is appended to shared tables keeps its order); then the faces' texels
// are walked on the workers, each face by one worker, each worker with a target and a picture walk of its
// own starting every face as the one-thread walk does. A backup made in the first pass is filled by the
// face's worker before the face's texels change (the copy reads only the face's own arrays and its corner
// vertices, which no worker changes). Answers the callback calls.
//
// Part of the ending is done in the same run (`done` says what): the calling thread marks the region's
// cells and lists the region's faces among the faces to redraw before it takes faces (no worker reads the
// cell tables, the dirty-face table or the slots' marks), and, unless the callbacks read pictures
// (whose gather reads the region's composed positions during the walk), each face is composed by its
// worker right after its texels are walked, while they are still near at hand: composing reads and writes
// only the face's own records, which no other face's walk reads.
int64_t ApplyOnWorkers(PolyMesh& m, const PenWalk& walk, bool touchLayer, StrokeTarget& target,
                       RegionPictures& pictures, const RegionSlotCursor& slots, int32_t workers, DoneInWalk& done) {
  const int32_t n = RegionFaces.GetAmount();
  PreparedRegion& prepared = PreparedFaces();
  prepared.Start(n);
  std::vector<PreparedFace>& faces = prepared.Faces;
  const uint32_t stamp = prepared.Stamp;
  // The faces whose slot already holds their arrays with the backup taken are left to their workers: this
  // pass reads only their bits. That needs the model's own layer of the current ID (the slot path takes it).
  StrokeTarget probe;
  probe.Init(m);
  OneLayerInfo* const modelLayer = probe.Layer;
  FilledFaces& filled = FilledFaceBits();
  const bool useBits = touchLayer && modelLayer;
  if (useBits) filled.Check(m, slots.Generation);
  // The faces the first pass prepares, in region order: with the bits, only those new to the edit in this
  // layer (a held stroke's frame meets most of its faces again); the workers prepare the others.
  std::vector<int32_t>& firstPass = prepared.FirstPass;
  for (int32_t i = 0; i < n; ++i)
    if (!useBits || !filled.Has(RegionFaces.Values[i])) firstPass.push_back(i);
  const int32_t listed = int32_t(firstPass.size());
  // A face new to the edit (its slot's texel part not yet filled) is looked up in the model's tables: its
  // record and backup-table entries are asked for kDataAhead faces on, its layer list and the entries' next
  // stage half as far (each slot asked for kRecordsAhead on).
  auto fresh = [&](int32_t k) -> const FaceRecord* {
    if (k >= listed) return nullptr;
    const int32_t j = firstPass[size_t(k)];
    if (!useBits) {
      const StrokeFaceSlot* s = slots.At(m, j);
      if (!s || (s->TexelLayer == m.CurrentLayerID && (s->Touched || !touchLayer))) return nullptr;
    }
    return &m.FaceRecords[RegionFaces.Values[j]];
  };
  auto backupKey = [&](int32_t k) {
    return UniKey2<>(uint32_t(RegionFaces.Values[firstPass[size_t(k)]]), uint32_t(m.CurrentLayerID));
  };
  // This pass reads the slots of the faces it looks up, not their arrays (the workers ask for those).
  for (int32_t k = 0; k < listed; ++k) {
    if (k + kRecordsAhead < listed) slots.PrefetchSlotAt(firstPass[size_t(k + kRecordsAhead)]);
    if (const FaceRecord* r = fresh(k + kDataAhead)) {
      __builtin_prefetch(r);
      __builtin_prefetch(reinterpret_cast<const char*>(r) + sizeof(FaceRecord) - 1);
      if (touchLayer) {
        m.FaceLayerBackups.PrefetchKey(backupKey(k + kDataAhead), 0);
        m.FaceLayerBackups.PrefetchAdd(backupKey(k + kDataAhead));
      }
    }
    if (const FaceRecord* r = fresh(k + kDataAhead / 2)) {
      if (r->Layers.Values) __builtin_prefetch(r->Layers.Values);
      if (touchLayer) m.FaceLayerBackups.PrefetchKey(backupKey(k + kDataAhead / 2), 1);
    }
    const int32_t i = firstPass[size_t(k)];
    PreparedFace& p = faces[size_t(i)];
    p.Stamp = stamp;
    p.Fill = nullptr;
    p.Later = FillLater{};
    const int32_t f = RegionFaces.Values[i];
    p.Ready = BeginSlotFace(m, slots.At(m, i), f, touchLayer, target, p.Texels, &p.Fill, &p.Later);
    p.Layer = target.Layer;
    // Its slot now holds its arrays, its backup taken (every face here has its slot).
    if (useBits && p.Ready) filled.Set(f);
  }
  pictures.ShareAmongWorkers();
  struct Worker {
    StrokeTarget Target;
    RegionPictures::Walk Pictures;
    int64_t Count = 0;
    int32_t Kept = 0;
    explicit Worker(RegionPictures& shared) : Pictures(shared) {}
  };
  std::vector<Worker> state;
  state.reserve(size_t(workers));
  for (int32_t w = 0; w < workers; ++w) {
    state.emplace_back(pictures);
    state.back().Target.Stroke = target.Stroke;
    state.back().Target.Pictures = target.Pictures ? &state.back().Pictures : nullptr;
  }
  (void)m.Faces.Find(UniKey1(0));  // the face table's key index, made here: the backup fills only read it
  const bool compose = !target.Pictures;
  // Reusing compositions needs every face's slot number (the region is the pen collection's: see
  // RegionWorkers).
  ComposedFaces* composed = compose ? &CheckComposedFaces(m, slots.Generation) : nullptr;
  // The region's cells marked and its faces listed to redraw, once, by worker 0 before its first face.
  bool regionUnmarked = true;  // read and written by worker 0 alone
  auto markRegion = [&] {
    regionUnmarked = false;
    InvalidateRegionPointCells(m);
    MarkRegionFacesDirty(m, slots);
  };
  std::atomic<bool> unmade{false};
  AddPhaseTime(ApplicationPhases.Prepare, done.Ticks);
  auto walkFaces = [&](int32_t worker, int32_t begin, int32_t end) {
    if (worker == 0 && regionUnmarked) markRegion();
    Worker& w = state[size_t(worker)];
    for (int32_t i = begin; i < end; ++i) {
      slots.Prefetch(m, i);
      PreparedFace& p = faces[size_t(i)];
      // Left by the first pass: its slot holds its arrays in the model's layer, its backup taken.
      const bool fromSlot = p.Stamp != stamp;
      const int32_t f = RegionFaces.Values[i];
      // The face's entry in the record of current compositions.
      uint32_t* current = nullptr;
      if (composed) {
        const int32_t number = m.FaceSlots->NumberOf(f);
        if (number > 0 && size_t(number) <= composed->Current.size()) current = &composed->Current[size_t(number - 1)];
      }
      FaceTexels ft;
      OneLayerInfo* layer = modelLayer;
      if (fromSlot) {
        const StrokeFaceSlot& s = *slots.At(m, i);
        ft = FaceTexels{s.Samples, s.Texels, s.Base, s.W, s.H};
      } else {
        if (p.Fill) FillFaceBackup(m, f, *p.Fill);
        // The arrays of the face that its backup's fill made (BeginFace left them null). Other workers ask
        // ahead for the slot's texels (RegionSlotCursor::Prefetch) while this one runs.
        if (p.Ready && (p.Later.Texels || p.Later.Base)) {
          FaceTexels& t = p.Texels;
          if (p.Later.Texels) {
            const FaceLayerRef* T = m.GetFaceCurrentLayerData(f, false);
            t.Texels = T ? T->Texels : nullptr;
          }
          if (p.Later.Base)
            t.Base = p.Fill->Texels;
          else if (!t.Base)
            t.Base = t.Texels;
          if (StrokeFaceSlot* s = slots.At(m, i)) {
            __atomic_store_n(&s->Texels, t.Texels, __ATOMIC_RELAXED);
            __atomic_store_n(&s->Base, t.Base, __ATOMIC_RELAXED);
          }
          // A record the fill could not make: the face is not walked (as BeginFace answers for it), and its
          // slot is let go after the run.
          if (!t.Texels) {
            p.Ready = false;
            unmade.store(true, std::memory_order_relaxed);
          }
        }
        if (!p.Ready) {
          prepared.Moved[size_t(i)] = 1;
          if (compose) m.ComposeFaceLayers(f);
          if (current) *current = composed->Life;
          continue;
        }
        ft = p.Texels;
        layer = p.Layer;
      }
      StrokeTarget& t = w.Target;
      // As BeginSlotFace leaves the target for a face.
      t.Normal = Vector3D(0, 0, 0);
      t.Position = Vector3D(0, 0, 0);
      t.Layer = layer;
      AimTarget(t, f, ft, m.FaceRecords[f], m.FreezeValues.Of(f));
      // Faces first visited now (their layer record may be new) are composed whatever their texels do.
      const bool wasCurrent = current && fromSlot && *current == composed->Life;
      bool changed = !wasCurrent;
      AddFaceTotal(m, f, PaintPenFace(walk, t, w.Pictures, i, ft, w.Count, wasCurrent ? &changed : nullptr));
      // A face composed again whose positions come out as they were (its texels changed in colour only) has
      // not moved either, when it was current before.
      bool moved = changed;
      if (compose && changed) {
        Vector3D before[kComparedSamples];
        const int32_t samples = ft.W * ft.H;
        const bool compare = wasCurrent && samples <= kComparedSamples;
        if (compare)
          for (int32_t j = 0; j < samples; ++j) before[j] = ft.Samples[j].Pos;
        m.ComposeFaceLayers(f);
        if (compare) {
          moved = false;
          for (int32_t j = 0; j < samples && !moved; ++j)
            moved = std::memcmp(&before[j], &ft.Samples[j].Pos, sizeof(Vector3D)) != 0;
        }
      }
      if (compose && !changed) ++w.Kept;
      prepared.Moved[size_t(i)] = moved ? 1 : 0;
      if (current) *current = composed->Life;
    }
  };
  // Each worker walks its block of the region's chunks first (see ApplicationChunks), one chunk an item.
  ApplicationChunks& run = RunChunks();
  const int32_t chunks = (n + kFacesPerChunk - 1) / kFacesPerChunk;
  run.Owned.Blocks(chunks, workers);
  run.WalkedBy.assign(size_t(chunks), 0);
  platform::ParallelFor(chunks, 1, workers, [&](int32_t worker, int32_t begin, int32_t end) {
    for (int32_t item = begin; item < end; ++item) {
      const int32_t chunk = run.Owned.Take(worker);
      if (chunk < 0) continue;  // (never: the run has an item for every chunk)
      run.WalkedBy[size_t(chunk)] = int8_t(worker);
      walkFaces(worker, chunk * kFacesPerChunk, std::min(n, (chunk + 1) * kFacesPerChunk));
    }
  });
  // The slots of faces whose record in the layer the fill could not make hold no arrays: they are looked
  // up again when next reached.
  if (unmade.load(std::memory_order_relaxed)) {
    for (int32_t i = 0; i < n; ++i) {
      const PreparedFace& p = faces[size_t(i)];
      if (p.Stamp == stamp && p.Later.Texels && !p.Texels.Texels)
        if (StrokeFaceSlot* s = slots.At(m, i)) s->TexelLayer = -1;
    }
    ForgetFilledFaces();
  }
  AddPhaseTime(ApplicationPhases.Walk, done.Ticks);
  // A run of no chunks (an empty region), or one whose chunks the pool threads took before the calling
  // thread came to take one, never reaches worker 0's start.
  if (regionUnmarked) markRegion();
  done.CellsMarked = true;
  done.Marked = true;
  done.Composed = compose;
  done.WalkedBy = &run.WalkedBy;
  done.Moved = prepared.Moved.data();
  int64_t count = 0;
  for (const Worker& w : state) {
    count += w.Count;
    KeptCompositions += w.Kept;
  }
  return count;
}

}  // namespace

void FinishRegionApplication() {
  ComposedFaceRecord().Forget();  // the curve stroke's own walk changed texels
  FinishApplication(RegionModel());
}

namespace {
std::vector<PenTexelCallback>& ParallelCallbacks() {
  static std::vector<PenTexelCallback> callbacks{&DrawingPenTexel, &AdditivePenTexel};
  return callbacks;
}
}  // namespace

void AllowParallelTexelCallback(PenTexelCallback callback) {
  if (callback && !ParallelTexelCallback(callback)) ParallelCallbacks().push_back(callback);
}

bool ParallelTexelCallback(PenTexelCallback callback) {
  for (const PenTexelCallback c : ParallelCallbacks())
    if (c == callback) return true;
  return false;
}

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
  m.HoldExportCoefs();  // the faces' weights, added to on the workers
  const float scale = m.ViewScale;
  const int64_t phaseStart = PerformanceCount();

  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) {
    VertexRecord& v = m.Vertices[RegionVertices.Values[i]];
    v.ScratchFlag = 1;
    DivideByWeight(v);
  }
  // The points' vertex slots lie scattered over the table: each is asked for a few points ahead.
  const int32_t points = RegionPoints.GetAmount();
  for (int32_t i = 0; i < points; ++i) {
    if (i + 8 < points) PrefetchRegionPointSlot(RegionPoints.Values[i + 8]);
    SnapshotRegionPoint(RegionPoints.Values[i], scale);
  }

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
  const float savedDepth = PenDepth;
  if (CurrentPen) PenDepth *= CurrentPen->DepthModulator;
  // Everything the texels read from here on, with the pen and depth just chosen.
  const StrokeContext stroke = StrokeContext::FromPenState();
  const bool modeRadius = stroke.Mode == 0 || stroke.Mode == 4 || stroke.Mode == 5;
  const float L = stroke.Curve.Point.distance(stroke.Curve.PrevPoint);
  float aspect = 1.0f;
  if (stroke.StripIndex != 0 && stroke.Strip) aspect = stroke.Strip->GetAspect();

  const int64_t start = PerformanceCount();
  int64_t count = 0;
  PenWalk walk;
  walk.Stroke = &stroke;
  walk.Callback = callback;
  walk.Scale = scale;
  walk.UnitScale = m.ViewScale;
  walk.L = L;
  walk.Aspect = aspect;
  walk.VolumeSign = PenAxisSign.x * PenAxisSign.y * PenAxisSign.z;
  if (walk.VolumeSign == 0.0f) walk.VolumeSign = 1.0f;
  walk.ModeRadius = modeRadius;
  walk.Strip = stroke.StripIndex != 0 && stroke.CurRadius > 0.0f;
  walk.X = X;
  walk.Y = Y;
  walk.N = N;
  walk.Band = stroke.Curve.BandAlong(N);
  const float reach = modeRadius ? std::max(std::fabs(stroke.PrevRadius), std::fabs(stroke.CurRadius))
                                 : std::fabs(stroke.Radius);
  if (reach > 0.0f && std::isfinite(reach)) walk.Reach = reach;

  StrokeTarget target;
  target.Stroke = &stroke;
  // The material's picture samples, taken for the region's texels together when a callback first asks.
  RegionPictures pictures(m, stroke, scale, X, Y, modeRadius);
  if (stroke.MaterialSet) target.Pictures = &pictures;
  const RegionSlotCursor slots(m);
  // The callback on several threads when it allows it and nothing it reaches is one-thread state: a
  // modulator keeps its last evaluation, and the screen mapping reads the device's matrices.
  const bool spread = ParallelTexelCallback(callback) && !stroke.Modulator &&
                      !(stroke.MaterialSet && PictureMappingType == 0);
  const int32_t workers = spread ? RegionWorkers(m, slots) : 1;
  ApplicationWorkers = workers;
  KeptCompositions = 0;
  DoneInWalk done;
  if (workers > 1) {
    done.Ticks = phaseStart;
    done.Workers = workers;
    count = ApplyOnWorkers(m, walk, touchLayer, target, pictures, slots, workers, done);
  } else {
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
      if (slots.Slots) {
        slots.Prefetch(m, i);
      } else {
        PrefetchAhead(m, i);
        PrefetchBackupEntries(m, i);
      }
      const int32_t f = RegionFaces.Values[i];
      FaceTexels ft;
      if (!BeginSlotFace(m, slots.At(m, i), f, touchLayer, target, ft)) continue;
      const float faceSum = PaintPenFace(walk, target, pictures, i, ft, count);
      AddFaceTotal(m, f, faceSum);
    }
  }

  PenDepth = savedDepth;
  UpdateTexelsPerMs(count, start);
  FinishApplication(m, done);
  // Only a walk on the workers keeps the record of current compositions.
  if (!done.Composed) ComposedFaceRecord().Forget();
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
  m.HoldExportCoefs();
  const float scale = m.ViewScale;

  // The mean normal of the region's vertices as the edit first found them.
  Vector3D N;
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
    const RegionPoint& p = RegionPoints.Values[i];
    const VertexSnapshot* s = FindRegionPointSnapshot(p);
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
  const StrokeContext stroke = StrokeContext::FromPenState();
  const float R = stroke.CurRadius / scale;
  StrokeTarget target;
  target.Stroke = &stroke;
  RegionPictures pictures(m, stroke, scale);
  if (stroke.MaterialSet) target.Pictures = &pictures;
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    const int32_t f = RegionFaces.Values[i];
    FaceTexels ft;
    if (!BeginFace(m, f, touchLayer, target, ft)) continue;
    target.Normal = N;
    target.PenU = target.PenV = 0;
    const Vector3D* ownBase = OwnBaseNormals(target, ft);
    const LayerRelief layer(target.Layer, m.ViewScale);
    float faceSum = 0;
    for (int32_t y = 0, j = 0; y < ft.H; ++y) {
      for (int32_t x = 0; x < ft.W; ++x, ++j) {
        SurfaceSample& s = ft.Samples[j];
        float w = 1.0f;
        if (stroke.SkipBackfaces) {
          w = -4.0f * s.Normal.dot(stroke.ViewDir);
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
        target.Position = TexelPosition(s, ownBase ? ownBase[j] : s.Normal, target, layer);
        pictures.At(i, j);
        const float a = AreaMaskAt(world);
        target.PenU = 1.0f - a;
        if (a > 0.0f && w > 0.0f) {
          faceSum += callback(scale, &target, R, R * w);
          ++count;
        }
      }
    }
    AddFaceTotal(m, f, faceSum);
  }
  SkipBackfaces = true;
  UpdateTexelsPerMs(count, start);
  ComposedFaceRecord().Forget();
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
  ComposedFaceRecord().Forget();
  if (!HashIsEmpty(VertexSnapshots)) {
    decltype(VertexSnapshots)::Cursor c;
    VertexSnapshots.FindAll(c);
    for (int32_t i; (i = VertexSnapshots.NextIndex(c)) >= 0;) {
      const auto* el = VertexSnapshots.GetElement(i);
      if (!el) continue;
      if (const CellKeyT* cell = m.VertexCells.Find(el->key))
        if (CellBox* box = m.CellBoxes.Find(*cell)) box->Valid = false;
    }
    ResetVertexSnapshots();
  }
  m.PushSurfaceUndo();
}

void RevertToStrokeBackups() {
  PolyMesh& m = RegionModel();
  ComposedFaceRecord().Forget();
  m.DropStrokeSlots();  // saved backups are released and the faces' links to them cut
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
    m.BackupPins.Unpin(r->Face, r);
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
