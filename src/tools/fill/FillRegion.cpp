// Region growing of the fill (see FillRegion.h).
//
// The walk runs in passes over two fronts: the samples taken in the previous pass and those taken in this
// one. Each entry's four grid neighbours are looked up through the model (which carries a position one step
// outside a face into the face across that side); a neighbour is taken when its weight exceeds 0.01. Because
// a taken sample carries the visit offset, the walk is linear in the region's size and needs no visited set.
#include "tools/fill/FillRegion.h"

#include <cmath>

#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "tools/fill/FillSettings.h"

DynArray<FillRegionEntry, 15> FillRegion;
comms::cList<int32_t> ChangedFaces;
comms::cList<int32_t> RefreshFaces;
float FillSeedColor[4] = {0, 0, 0, 0};

namespace {

constexpr float kVisitOffset = 4.0f;

DynArray<FillFrontEntry, 15> g_fronts[2];
// The mask value of every FillRegion entry before its visit offset: adding 4.0 and taking it off again
// would round a mask value to the coarser float steps above 4 (2^-21), so the walk puts the old value back.
DynArray<float, 15> g_oldMasks;

// The sample a lookup answered when it is a real texel of a face with a sample array; null for the
// model's default sample, a missing sample or a position outside the grid it names.
SurfaceSample* RealSample(PolyMesh& m, const SampleRef& r) {
  if (!r.Sample || r.Face < 0 || r.Face >= m.FaceRecords.GetAmount()) return nullptr;
  FaceRecord& f = m.FaceRecords[r.Face];
  if (!f.Samples || r.X < 0 || r.Y < 0 || r.X >= f.GridW || r.Y >= f.GridH) return nullptr;
  SurfaceSample* s = &f.Samples[size_t(r.Y) * size_t(f.GridW) + size_t(r.X)];
  return s == r.Sample ? s : nullptr;
}

void UnpackColor(uint32_t c, float out[4]) {
  out[0] = float((c >> 16) & 0xFF);
  out[1] = float((c >> 8) & 0xFF);
  out[2] = float(c & 0xFF);
  out[3] = float(c >> 24);
}

// Marks a sample as visited: the visit offset on its mask value, the old value kept aside.
void Visit(SurfaceSample& s) {
  g_oldMasks.Add(s.Freeze);
  s.Freeze += kVisitOffset;
}

constexpr int32_t kAhead = 8;

// A hint only: the samples next to a front entry's row, above and below it, are fetched early.
void PrefetchRows(PolyMesh& m, const FillFrontEntry& a) {
  if (a.Face < 0 || a.Face >= m.FaceRecords.GetAmount()) return;
  const FaceRecord& f = m.FaceRecords.Values[a.Face];
  if (!f.Samples) return;
  const size_t at = size_t(a.Y) * size_t(f.GridW) + a.X;
  if (a.Y > 0) __builtin_prefetch(f.Samples + at - size_t(f.GridW));
  if (a.Y + 1 < f.GridH) __builtin_prefetch(f.Samples + at + size_t(f.GridW));
}

// Takes the visit offset off every sample of the region, restoring each mask value exactly.
void RemoveVisitOffsets(PolyMesh& m) {
  const int32_t n = FillRegion.GetAmount();
  for (int32_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const FillRegionEntry& a = FillRegion.Values[i + kAhead];
      const FaceRecord& f = m.FaceRecords.Values[a.Face];
      __builtin_prefetch(f.Samples + size_t(a.Y) * size_t(f.GridW) + a.X, 1);
    }
    const FillRegionEntry& e = FillRegion.Values[i];
    FaceRecord& f = m.FaceRecords[e.Face];
    SurfaceSample& s = f.Samples[size_t(e.Y) * size_t(f.GridW) + e.X];
    if (s.Freeze > 3.0f) s.Freeze = g_oldMasks.Values[i];
  }
  g_oldMasks.Free();
}

void ReleaseFronts() {
  g_fronts[0].Free();
  g_fronts[1].Free();
}

bool AskToGoOn() {
  return platform::MessageBox(GetLocalText("QUEST_LONG_FILL"), GetLocalText("FILL_WARNING"),
                              MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Every edge neighbour of a face changed by the walk, and every edge neighbour of those, joins RefreshFaces.
void WidenRefreshSet(PolyMesh& m) {
  const int32_t faces = m.FaceRecords.GetAmount();
  auto neighbours = [&](int32_t f, int32_t out[4]) {
    const FaceRecord& r = m.FaceRecords[f];
    out[0] = r.NbrV0;
    out[1] = r.NbrV1;
    out[2] = r.NbrU0;
    out[3] = r.NbrU1;
  };
  for (int32_t f = 0; f < faces; ++f) {
    if (!ChangedFaces.GetBit(f)) continue;
    int32_t first[4];
    neighbours(f, first);
    for (int32_t n : first) {
      if (n < 0 || n >= faces) continue;
      RefreshFaces.SetBit(n, true);
      int32_t second[4];
      neighbours(n, second);
      for (int32_t k : second)
        if (k >= 0 && k < faces) RefreshFaces.SetBit(k, true);
    }
  }
}

}  // namespace

float ExpandSurface::Weight(const SurfaceSample*, const SurfaceSample* sample) {
  float c[4];
  UnpackColor(sample->Color, c);
  float d2 = 0.0f;
  for (int k = 0; k < 4; ++k) d2 += (c[k] - FillSeedColor[k]) * (c[k] - FillSeedColor[k]);
  const float d = std::sqrt(d2);
  const float room = (FillWithFreeze ? 0.9f : 0.7f) - sample->Freeze;
  if (!(d < ColorDiffLimit) || !(room > 0.0f)) return 0.0f;
  const float w = (2.0f - 2.0f * d / ColorDiffLimit) * room * 2.0f;
  return w < 1.0f ? w : 1.0f;
}

bool ExpandSurface::Expand(PolyMesh& m, int32_t face, int32_t x, int32_t y) {
  ReleaseFronts();
  FillRegion.Free();
  g_oldMasks.Free();
  ChangedFaces.Free();
  RefreshFaces.Free();

  // The seed must be a texel of the face itself: a face without samples (or no face) gives no region.
  if (face < 0 || face >= m.FaceRecords.GetAmount() || !m.FaceRecords[face].Samples) return true;
  const SampleRef seedRef = m.GetCellSamples(face, x, y);
  SurfaceSample* seed = RealSample(m, seedRef);
  if (!seed) return true;
  FillRegion.Add(FillRegionEntry{seedRef.Face, uint16_t(seedRef.X), uint16_t(seedRef.Y), 1.0f});
  g_fronts[0].Add(FillFrontEntry{seedRef.Face, uint16_t(seedRef.X), uint16_t(seedRef.Y)});
  Visit(*seed);
  UnpackColor(seed->Color, FillSeedColor);
  // The seed's face is painted even when every neighbour of the seed is refused.
  ChangedFaces.SetBit(seedRef.Face, true);
  RefreshFaces.SetBit(seedRef.Face, true);

  static constexpr int32_t kStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  int32_t taken = 0;
  bool asked = false;
  int current = 0;
  int32_t lastMarked = seedRef.Face;
  for (;;) {
    DynArray<FillFrontEntry, 15>& from = g_fronts[current];
    DynArray<FillFrontEntry, 15>& to = g_fronts[1 - current];
    bool took = false;
    for (int32_t i = 0; i < from.GetAmount(); ++i) {
      // The rows above and below an entry a few steps ahead are fetched early: a front runs across the
      // grids, so its vertical neighbours are cache misses the loop would otherwise wait for one by one.
      if (i + kAhead < from.GetAmount()) PrefetchRows(m, from.Values[i + kAhead]);
      const FillFrontEntry e = from.Values[i];
      FaceRecord& home = m.FaceRecords[e.Face];
      for (const auto& step : kStep) {
        const int32_t nx = int32_t(e.X) + step[0], ny = int32_t(e.Y) + step[1];
        SampleRef r;
        SurfaceSample* s;
        if (nx >= 0 && ny >= 0 && nx < home.GridW && ny < home.GridH) {
          // Inside the entry's own face the lookup is plain indexing, and the face is marked already (the
          // face of every taken sample is).
          if (!home.Visible) continue;
          s = &home.Samples[size_t(ny) * size_t(home.GridW) + size_t(nx)];
          r.X = nx;
          r.Y = ny;
          r.Face = e.Face;
        } else {
          r = m.GetCellSamples(e.Face, nx, ny);
          s = RealSample(m, r);
          // Hidden faces, faces without samples and frozen or taken samples are never entered.
          if (!s || !m.FaceRecords[r.Face].Visible || !(s->Freeze < 1.0f)) continue;
          // Bits are only ever set during the walk, so a face marked a moment ago needs no second look.
          if (r.Face != lastMarked) {
            ChangedFaces.SetBit(r.Face, true);
            RefreshFaces.SetBit(r.Face, true);
            lastMarked = r.Face;
          }
        }
        // Frozen samples and samples already taken (they carry the visit offset) are refused at once.
        if (!(s->Freeze < 1.0f)) continue;
        const float w = Weight(seed, s);
        if (w <= 0.01f) continue;
        Visit(*s);
        to.Add(FillFrontEntry{r.Face, uint16_t(r.X), uint16_t(r.Y)});
        FillRegion.Add(FillRegionEntry{r.Face, uint16_t(r.X), uint16_t(r.Y), w});
        took = true;
        ++taken;
        if (taken > kLongFillSamples && !asked) {
          asked = true;
          if (!AskToGoOn()) {
            ReleaseFronts();
            ChangedFaces.Free();
            RefreshFaces.Free();
            RemoveVisitOffsets(m);
            return false;
          }
        }
      }
    }
    from.NValues = 0;
    current = 1 - current;
    if (!took || taken >= kMaxFillSamples) break;
  }

  RemoveVisitOffsets(m);
  WidenRefreshSet(m);
  ReleaseFronts();
  return true;
}

bool FindFillSeed(PolyMesh& m, int32_t face, const Vector3D& worldPoint, int32_t& x, int32_t& y) {
  if (face < 0 || face >= m.FaceRecords.GetAmount()) return false;
  const FaceRecord& f = m.FaceRecords[face];
  if (!f.Samples || f.GridW <= 0 || f.GridH <= 0) return false;
  // Sample positions are model units; the cursor point is in world units (model x ViewScale).
  const float scale = m.ViewScale != 0.0f ? m.ViewScale : 1.0f;
  const Vector3D p = worldPoint * (1.0f / scale);
  float best = 3.4e38f;
  x = y = 0;
  for (int32_t j = 0; j < f.GridH; ++j) {
    const SurfaceSample* row = f.Samples + size_t(j) * size_t(f.GridW);
    for (int32_t i = 0; i < f.GridW; ++i) {
      const Vector3D d = row[i].Pos - p;
      const float d2 = d.dot(d);
      if (d2 < best) {
        best = d2;
        x = i;
        y = j;
      }
    }
  }
  return true;
}
