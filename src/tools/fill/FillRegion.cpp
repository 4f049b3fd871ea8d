// Region growing of the fill (see FillRegion.h).
//
// The walk runs in passes: each pass looks around the samples the previous pass took (a run at the end of
// FillRegion, which is the front) and appends what it takes. Each entry's four grid neighbours are looked up
// through the model (which carries a position one step outside a face into the face across that side); a
// neighbour is taken when its weight exceeds 0.01. A bit per sample keeps a taken sample from being taken
// twice, so the walk is linear in the region's size; the samples themselves are only read.
#include "tools/fill/FillRegion.h"

#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "tools/fill/FillSettings.h"

DynArray<FillRegionEntry, 15> FillRegion;
comms::cList<int32_t> ChangedFaces;
comms::cList<int32_t> RefreshFaces;
float FillSeedColor[4] = {0, 0, 0, 0};

namespace {

// The walk's visited set: one bit per sample of every face with a sample array, the faces' bits one after
// the other (a face's first bit in g_firstBit). Both buffers keep their size from walk to walk.
std::vector<int64_t> g_firstBit;
std::vector<uint64_t> g_visited;

bool Visited(int32_t face, int32_t x, int32_t y, int32_t gridW) {
  const int64_t bit = g_firstBit[size_t(face)] + int64_t(y) * gridW + x;
  return (g_visited[size_t(bit >> 6)] >> (bit & 63)) & 1u;
}

void Visit(int32_t face, int32_t x, int32_t y, int32_t gridW) {
  const int64_t bit = g_firstBit[size_t(face)] + int64_t(y) * gridW + x;
  g_visited[size_t(bit >> 6)] |= uint64_t(1) << (bit & 63);
}

constexpr int32_t kAhead = 16;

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

// A hint only: the samples next to a front entry's row, above and below it, are fetched early.
void PrefetchRows(PolyMesh& m, const FillRegionEntry& a) {
  if (a.Face < 0 || a.Face >= m.FaceRecords.GetAmount()) return;
  const FaceRecord& f = m.FaceRecords.Values[a.Face];
  if (!f.Samples) return;
  const size_t at = size_t(a.Y) * size_t(f.GridW) + a.X;
  if (a.Y > 0) __builtin_prefetch(f.Samples + at - size_t(f.GridW));
  if (a.Y + 1 < f.GridH) __builtin_prefetch(f.Samples + at + size_t(f.GridW));
}

// Sizes the visited set to the model, all clear, and reserves the region's buffer, kept from walk to walk,
// with room for the largest region the model allows: growing it by copying would write every entry again
// and touch fresh memory at every growth, and pages of the reserve a walk never reaches are never touched.
void PrepareWalk(PolyMesh& m) {
  const int32_t faces = m.FaceRecords.GetAmount();
  g_firstBit.resize(size_t(faces));
  int64_t samples = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const FaceRecord& r = m.FaceRecords.Values[f];
    g_firstBit[size_t(f)] = samples;
    if (r.Samples && r.GridW > 0 && r.GridH > 0) samples += int64_t(r.GridW) * int64_t(r.GridH);
  }
  g_visited.assign(size_t((samples + 63) / 64), 0);
  FillRegion.Reserve(int32_t(samples < kMaxFillSamples ? samples : kMaxFillSamples) + 4);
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

// The weight of a sample's colour and mask value (ExpandSurface::Weight).
float ColourWeight(const SurfaceSample* sample, float freeze) {
  float c[4];
  UnpackColor(sample->Color, c);
  float d2 = 0.0f;
  for (int k = 0; k < 4; ++k) d2 += (c[k] - FillSeedColor[k]) * (c[k] - FillSeedColor[k]);
  const float d = std::sqrt(d2);
  const float room = (FillWithFreeze ? 0.9f : 0.7f) - freeze;
  if (!(d < ColorDiffLimit) || !(room > 0.0f)) return 0.0f;
  const float w = (2.0f - 2.0f * d / ColorDiffLimit) * room * 2.0f;
  return w < 1.0f ? w : 1.0f;
}

// The plain weight depends on nothing but a sample's colour and mask value, and neighbouring samples mostly
// share both: the last answer is kept with its key and reused.
class LastWeight {
 public:
  float Of(const SurfaceSample* s, float freeze) {
    uint32_t mask;
    std::memcpy(&mask, &freeze, sizeof mask);
    if (!valid_ || s->Color != colour_ || mask != mask_) {
      valid_ = true;
      colour_ = s->Color;
      mask_ = mask;
      weight_ = ColourWeight(s, freeze);
    }
    return weight_;
  }

 private:
  bool valid_ = false;
  uint32_t colour_ = 0, mask_ = 0;
  float weight_ = 0.0f;
};

}  // namespace

float ExpandSurface::Weight(const SurfaceSample*, const SurfaceSample* sample, float freeze) {
  return ColourWeight(sample, freeze);
}

bool ExpandSurface::Expand(PolyMesh& m, int32_t face, int32_t x, int32_t y) {
  FillRegion.NValues = 0;
  ChangedFaces.Free();
  RefreshFaces.Free();

  // The seed must be a texel of the face itself: a face without samples (or no face) gives no region.
  if (face < 0 || face >= m.FaceRecords.GetAmount() || !m.FaceRecords[face].Samples) return true;
  const SampleRef seedRef = m.GetCellSamples(face, x, y);
  SurfaceSample* seed = RealSample(m, seedRef);
  if (!seed) return true;
  PrepareWalk(m);
  FillRegion.Add(FillRegionEntry{seedRef.Face, uint16_t(seedRef.X), uint16_t(seedRef.Y), 1.0f});
  Visit(seedRef.Face, seedRef.X, seedRef.Y, m.FaceRecords.Values[seedRef.Face].GridW);
  UnpackColor(seed->Color, FillSeedColor);
  // The seed's face is painted even when every neighbour of the seed is refused.
  ChangedFaces.SetBit(seedRef.Face, true);
  RefreshFaces.SetBit(seedRef.Face, true);

  static constexpr int32_t kStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  // A walk of this class itself weighs through the kept answer; a class of its own keeps its Weight.
  const bool plainWeight = typeid(*this) == typeid(ExpandSurface);
  LastWeight last;
  int32_t taken = 0;
  bool asked = false;
  int32_t frontBegin = 0;
  int32_t lastMarked = seedRef.Face;
  for (;;) {
    const int32_t frontEnd = FillRegion.GetAmount();
    for (int32_t i = frontBegin; i < frontEnd; ++i) {
      // The rows above and below an entry a few steps ahead are fetched early: a front runs across the
      // grids, so its vertical neighbours are cache misses the loop would otherwise wait for one by one.
      if (i + kAhead < frontEnd) PrefetchRows(m, FillRegion.Values[i + kAhead]);
      const FillRegionEntry e = FillRegion.Values[i];
      FaceRecord& home = m.FaceRecords[e.Face];
      const float* homeFreeze = m.FreezeValues.Of(e.Face);
      for (const auto& step : kStep) {
        const int32_t nx = int32_t(e.X) + step[0], ny = int32_t(e.Y) + step[1];
        SampleRef r;
        SurfaceSample* s;
        float freeze;
        if (nx >= 0 && ny >= 0 && nx < home.GridW && ny < home.GridH) {
          // Inside the entry's own face the lookup is plain indexing, and the face is marked already (the
          // face of every taken sample is).
          if (!home.IsVisible() || Visited(e.Face, nx, ny, home.GridW)) continue;
          s = &home.Samples[size_t(ny) * size_t(home.GridW) + size_t(nx)];
          freeze = homeFreeze ? homeFreeze[size_t(ny) * size_t(home.GridW) + size_t(nx)] : 0.0f;
          r.X = nx;
          r.Y = ny;
          r.Face = e.Face;
        } else {
          r = m.GetCellSamples(e.Face, nx, ny);
          s = RealSample(m, r);
          // Hidden faces, faces without samples and frozen or taken samples are never entered.
          if (!s) continue;
          const FaceRecord& across = m.FaceRecords.Values[r.Face];
          freeze = FreezeOfRef(m, r);
          if (!across.IsVisible() || !(freeze < 1.0f) || Visited(r.Face, r.X, r.Y, across.GridW)) continue;
          // Bits are only ever set during the walk, so a face marked a moment ago needs no second look.
          if (r.Face != lastMarked) {
            ChangedFaces.SetBit(r.Face, true);
            RefreshFaces.SetBit(r.Face, true);
            lastMarked = r.Face;
          }
        }
        // Frozen samples are refused at once.
        if (!(freeze < 1.0f)) continue;
        const float w = plainWeight ? last.Of(s, freeze) : Weight(seed, s, freeze);
        if (w <= 0.01f) continue;
        Visit(r.Face, r.X, r.Y, m.FaceRecords.Values[r.Face].GridW);
        FillRegion.Add(FillRegionEntry{r.Face, uint16_t(r.X), uint16_t(r.Y), w});
        ++taken;
        if (taken > kLongFillSamples && !asked) {
          asked = true;
          if (!AskToGoOn()) {
            ChangedFaces.Free();
            RefreshFaces.Free();
            return false;
          }
        }
      }
    }
    const bool took = FillRegion.GetAmount() > frontEnd;
    frontBegin = frontEnd;
    if (!took || taken >= kMaxFillSamples) break;
  }

  WidenRefreshSet(m);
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
