// Freeze mask algorithms and file (see FreezeMask.h).
#include "tools/masks/FreezeMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ClassEngine/BinStream.h"
#include "app_services/TexImage.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tool_framework/UndoRecords.h"

// Computes, edits and stores a mask value per surface sample, 0 being free and 1 frozen.
// FreezeCondition turns the mode, the thresholds and the Ctrl state into a freedom value, which
// the pen's texel operation blends into the mask and FreezeByCondition writes over the whole
// model. PrepareFreezeCondition has to run after FREEZE_DIFF changes and before the condition is
// evaluated, because the condition reads only the converted globals. The whole-model commands
// write their undo record before the first change. Loading is split in two: parsing checks the
// bytes without touching the model, and applying then changes it face by face.
int32_t FreezeMode = 0;
int32_t FreezeCommand = 0;
float FREEZE_DIFF = 0.8f;
int32_t FREEZE_DETAILS = 2;
float FREEZE_SMOOTH = 1.0f;
float FreezeHeightSlope = 800.0f;
float FreezeColorThreshold = (1.0f - 0.8f) * 256.0f;
bool FreezeCtrlState = false;

namespace {

// NaN fails both comparisons and comes back unchanged, so callers with untrusted floats have to
// test for it first, as StoredValue does.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Answers 0 for a face without a sample array or with an empty grid; the loops below use that as
// their test for skipping a face.
int32_t SampleCount(const FaceRecord& r) {
  return r.Samples && r.GridW > 0 && r.GridH > 0 ? r.GridW * r.GridH : 0;
}

const SurfaceSample* SampleAt(PolyMesh& m, int32_t face, int32_t x, int32_t y) {
  return m.GetCellSamples(face, x, y).Sample;
}

// The freeze value of the sample at (x, y) of the face's grid (across its sides beyond it); false when the
// look-up finds no sample.
bool FreezeAt(PolyMesh& m, int32_t face, int32_t x, int32_t y, float& value) {
  const SampleRef r = m.GetCellSamples(face, x, y);
  if (!r.Sample) return false;
  value = FreezeOfRef(m, r);
  return true;
}

// Height modes: how far the sample stands out along its normal above the mean of its four neighbours at
// grid distance d, relative to the square of their spread.
float HeightCondition(PolyMesh& m, const StrokeTarget& t, bool top) {
  const int32_t d = FREEZE_DETAILS;
  const SurfaceSample* A = SampleAt(m, t.Face, t.GridX + d, t.GridY);
  const SurfaceSample* B = SampleAt(m, t.Face, t.GridX - d, t.GridY);
  const SurfaceSample* C = SampleAt(m, t.Face, t.GridX, t.GridY + d);
  const SurfaceSample* D = SampleAt(m, t.Face, t.GridX, t.GridY - d);
  // A missing neighbour gives freedom 0, which freezes the sample fully unless Ctrl inverts the
  // condition.
  if (!A || !B || !C || !D || !t.Sample) return 0.0f;
  const Vector3D mean = (A->Pos + B->Pos + C->Pos + D->Pos) * 0.25f;
  const float s = A->Pos.distance(B->Pos) + C->Pos.distance(D->Pos);
  // Coinciding neighbours give no height scale: such a sample counts as level with them.
  float g = 0.0f;
  // Dividing by the spread twice makes the height relative to its square. With a slope of 80, a
  // sample 0.01 above the mean and a spread of 2 give g = 0.0025, so top mode yields 0.5 - 0.2 =
  // 0.3 and bottom mode 0.7. A level sample gets 0.5 in both.
  if (s > 0.0f) g = (t.Sample->Pos - mean).dot(t.Sample->Normal) / s / s;
  if (!std::isfinite(g)) g = 0.0f;
  const float c = top ? 0.5f - g * FreezeHeightSlope : 0.5f + g * FreezeHeightSlope;
  return Clamp01(c);
}

// Colour modes: near the primary pen colour (the stroke's reference colour) stays free, far from it freezes.
float ColorCondition(const StrokeTarget& t, bool inverse) {
  if (!t.Sample) return 0.0f;
  const Vector4D& primary = t.Stroke ? t.Stroke->Dependence.Reference : PrimaryColor;
  const Vector4D s = ColorToVector4D(t.Sample->Color);
  // The sample's colour runs 0..255 and the reference 0..1, so the reference is scaled up before
  // the distance is taken.
  const float dx = s.x - primary.x * 255.0f, dy = s.y - primary.y * 255.0f, dz = s.z - primary.z * 255.0f;
  const float e = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float threshold = FreezeColorThreshold;
  // The factor 4 in the next step keeps a wide core fully free and leaves a short ramp near the
  // threshold. With a threshold of 51.2, a distance of 20 gives 0.62, which becomes 1, while 45
  // gives 0.14, which becomes about 0.55. From 51.2 on the result is 0.
  float c = e < threshold ? 1.0f - e / (threshold + 1.0f) : 0.0f;
  c = std::min(1.0f, 4.0f * c);
  return inverse ? 1.0f - c : c;
}

// Tells whether a value breaks the "all below 0.001" rule (below) or the "all above 0.999" rule. A
// face without stored values reads as all 0. The comparisons are negated so that NaN breaks both
// rules and the face is stored as mixed.
bool AnyOutside(const PolyMesh& m, int32_t f, bool below) {
  const int32_t n = SampleCount(m.FaceRecords[f]);
  const float* values = m.FreezeValues.Of(f);
  for (int32_t j = 0; j < n; ++j) {
    const float v = values ? values[j] : 0.0f;
    if (below ? !(v < 0.001f) : !(v > 0.999f)) return true;
  }
  return false;
}

void RedrawWholeMask(PolyMesh& m) {
  m.MarkAllFacesDirty();
  m.Render(true);
}

// Little-endian readers over the file's bytes; every read is checked against the end.
struct ByteReader {
  const uint8_t* p;
  int64_t left;
  // A read that does not fit changes neither the position nor the remaining count. The copy is
  // skipped for zero bytes, when p may be null.
  bool Take(void* out, int64_t n) {
    if (n < 0 || n > left) return false;
    if (n) std::memcpy(out, p, size_t(n));
    p += n;
    left -= n;
    return true;
  }
  bool U8(uint8_t& v) { return Take(&v, 1); }
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!Take(b, 4)) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
};

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// A stored value as a mask value: finite and within 0..1.
float StoredValue(float v) { return std::isfinite(v) ? Clamp01(v) : 0.0f; }

// The stored grid resampled onto the face's grid; a one-wide stored side is constant along that axis.
void ResampleInto(PolyMesh& m, int32_t face, const FreezeMaskFile::Face& f) {
  const FaceRecord& r = m.FaceRecords[face];
  const int32_t sx = f.W, sy = f.H, w = r.GridW, h = r.GridH;
  const float* p = f.Values.data();
  for (int32_t j = 0; j < h; ++j) {
    // Sample centres are aligned, not grid corners. For 2 stored rows and 4 face rows, fy is
    // -0.25, 0.25, 0.75 and 1.25, clamped to 0, 0.25, 0.75 and 1.
    float fy = (float(j) + 0.5f) / float(h) * float(sy) - 0.5f;
    fy = std::clamp(fy, 0.0f, float(sy - 1));
    int32_t iy = int32_t(std::floor(fy));
    // On the last stored row the pair steps back by one, so that iy1 stays inside the grid and ty
    // becomes 1. With a single stored row both indices are 0 and ty is 0.
    if (iy >= sy - 1) iy = std::max(0, sy - 2);
    const int32_t iy1 = std::min(iy + 1, sy - 1);
    const float ty = sy > 1 ? fy - float(iy) : 0.0f;
    for (int32_t i = 0; i < w; ++i) {
      float fx = (float(i) + 0.5f) / float(w) * float(sx) - 0.5f;
      fx = std::clamp(fx, 0.0f, float(sx - 1));
      int32_t ix = int32_t(std::floor(fx));
      if (ix >= sx - 1) ix = std::max(0, sx - 2);
      const int32_t ix1 = std::min(ix + 1, sx - 1);
      const float tx = sx > 1 ? fx - float(ix) : 0.0f;
      const float p00 = p[iy * sx + ix], p10 = p[iy * sx + ix1], p01 = p[iy1 * sx + ix], p11 = p[iy1 * sx + ix1];
      // Bilinear blend in expanded form: tx = ty = 1 leaves exactly p11. A non-finite corner makes
      // the whole sum non-finite, which StoredValue then turns into 0.
      const float v = p00 + (p10 - p00) * tx + (p01 - p00) * ty + (p00 + p11 - p10 - p01) * tx * ty;
      m.FreezeValues.Set(face, int64_t(w) * h, j * w + i, StoredValue(v));
    }
  }
}

}  // namespace

void PrepareFreezeCondition() {
  FreezeHeightSlope = FREEZE_DIFF * 100.0f;
  FreezeColorThreshold = (1.0f - FREEZE_DIFF) * 256.0f;
}

// Mode 0 and unknown modes give 0, so the pen alone decides and freezes at full strength. The Ctrl
// inversion comes last and therefore applies to every mode.
float FreezeCondition(PolyMesh& model, const StrokeTarget& target) {
  float c = 0.0f;
  switch (FreezeMode) {
    case 1: c = HeightCondition(model, target, true); break;
    case 2: c = HeightCondition(model, target, false); break;
    case 3: c = ColorCondition(target, false); break;
    case 4: c = ColorCondition(target, true); break;
    default: c = 0.0f; break;
  }
  if (FreezeCtrlState) c = 1.0f - c;
  return c;
}

float FreezeTexel(float /*scale*/, StrokeTarget* target, float radius, float falloff) {
  if (!target || !target->Sample) return 0.0f;
  const float r = std::sqrt(target->PenU * target->PenU + target->PenV * target->PenV);
  // Full strength up to 5/6 of the pen radius, then a linear fall to 0 at the rim; r = 0.9 gives
  // 0.6. Beyond the rim the weight turns negative and is left so: the max and min below then keep
  // the existing mask.
  const float edge = std::min(1.0f, 6.0f * (1.0f - r));
  const float weight = radius != 0.0f ? falloff / radius : 1.0f;
  const float w = std::min(1.0f, weight * edge);
  PolyMesh& m = RegionModel();
  const float c = FreezeCondition(m, *target);
  const float mask = TargetFreeze(*target);
  if (!FreezeCtrlState) {
    const float f = Clamp01(1.0f - c) * w;
    // Taking the larger value keeps repeated passes from building up: a target of 0.6 lifts a mask
    // of 0.2 to 0.6 and leaves it there on the next pass.
    SetTargetFreeze(m, *target, std::max(mask, f));
  } else {
    // With Ctrl, c is already inverted, so the samples that a plain stroke would freeze most are
    // the ones freed most.
    const float f = 1.0f - Clamp01(c) * w;
    SetTargetFreeze(m, *target, std::min(mask, f));
  }
  return 0.0f;
}

float SmoothFreezeTexel(float /*scale*/, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  if (!target || !target->Sample) return 0.0f;
  PolyMesh& m = RegionModel();
  const int32_t x = target->GridX, y = target->GridY;
  const int32_t dx[4] = {-1, 1, -1, 1}, dy[4] = {-1, -1, 1, 1};
  float sum = 0.0f;
  int32_t n = 0;
  for (int k = 0; k < 4; ++k)
    if (float v; FreezeAt(m, target->Face, x + dx[k], y + dy[k], v)) {
      sum += v;
      ++n;
    }
  // The mean is taken over the neighbours actually found, so a missing one does not pull it
  // towards 0; with none found the mask stays.
  if (n > 0) {
    const float mask = TargetFreeze(*target);
    // Weighted mean of the neighbours and the sample's own value. For a mean of 0.2 and a mask of
    // 0.8, strength 1 gives 0.5, strength 0.5 gives 0.6 and strength 0 keeps 0.8.
    SetTargetFreeze(m, *target, (sum / float(n) * FREEZE_SMOOTH + mask) / (1.0f + FREEZE_SMOOTH));
  }
  return 0.0f;
}

void FreezeByCondition(PolyMesh& m) {
  WriteFreezeUndo(m);
  PrepareFreezeCondition();
  bool changed = false;
  // Carries the reference colour that the colour modes compare with, so the command and a stroke
  // use the same one.
  const StrokeContext stroke = StrokeContext::FromPenState();
  StrokeTarget t;
  t.Stroke = &stroke;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    if (!SampleCount(r)) continue;
    for (int32_t y = 0; y < r.GridH; ++y)
      for (int32_t x = 0; x < r.GridW; ++x) {
        SurfaceSample& s = r.Samples[y * r.GridW + x];
        t.GridX = x;
        t.GridY = y;
        t.Face = f;
        t.Record = &r;
        // Fetched for each sample, not once per face, because a face may hold no values until one
        // is written.
        t.Freeze = m.FreezeValues.Of(f);
        t.Sample = &s;
        t.Normal = s.Normal;
        // Replaces the old value outright, unlike the stroke, which only raises or lowers it.
        const float v = Clamp01(1.0f - FreezeCondition(m, t));
        if (v != TargetFreeze(t)) changed = true;
        SetTargetFreeze(m, t, v);
      }
  }
  if (changed) RedrawWholeMask(m);
}

void UnfreezeAll(PolyMesh& m) {
  WriteFreezeUndo(m);
  bool changed = false;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    float* values = m.FreezeValues.Of(f);
    // A face without stored values is already free, so nothing is allocated for it.
    if (!values) continue;
    const int32_t n = SampleCount(m.FaceRecords[f]);
    for (int32_t j = 0; j < n; ++j)
      if (values[j] != 0.0f) {
        values[j] = 0.0f;
        changed = true;
      }
  }
  if (changed) RedrawWholeMask(m);
}

void InvertFreeze(PolyMesh& m) {
  WriteFreezeUndo(m);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const int32_t n = SampleCount(m.FaceRecords[f]);
    if (!n) continue;
    // Make is needed here, not Of: a face without stored values counts as all 0 and has to become
    // all 1.
    float* values = m.FreezeValues.Make(f, n);
    for (int32_t j = 0; j < n; ++j) values[j] = 1.0f - values[j];
  }
  RedrawWholeMask(m);
}

void FilterFreeze(PolyMesh& m, float k) {
  WriteFreezeUndo(m);
  const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    if (!SampleCount(r)) continue;
    for (int32_t y = 0; y < r.GridH; ++y)
      for (int32_t x = 0; x < r.GridW; ++x) {
        float sum = 0.0f;
        int32_t n = 0;
        for (int q = 0; q < 4; ++q)
          if (float v; FreezeAt(m, f, x + dx[q], y + dy[q], v)) {
            sum += v;
            ++n;
          }
        if (n == 0) continue;
        const int32_t j = y * r.GridW + x;
        const float mask = m.FreezeValues.At(f, j);
        // Moves the value by k times its distance from the mean. For a mean of 0.2 and a mask of
        // 0.6, k = 1 gives 0.2 and k = -0.5 gives 0.8. A negative k can overshoot 0..1, hence the
        // clamp.
        m.FreezeValues.Set(f, SampleCount(r), j, Clamp01((sum / float(n) - mask) * k + mask));
      }
  }
  m.MarkAllFacesDirty();
}

bool WriteFreezeMaskFile(BinStream& out, PolyMesh& m, std::string* error) {
  const int32_t F = m.FaceRecords.GetAmount();
  // Codes first: a grid that the one-byte sizes cannot hold refuses the whole file before a byte is out.
  std::vector<uint8_t> codes(size_t(F), 0);
  for (int32_t f = 0; f < F; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    if (!SampleCount(r)) continue;
    // Faces without stored values read as 0 and get code 1, so they never reach code 3, whose
    // writing below dereferences the values.
    codes[size_t(f)] = !AnyOutside(m, f, true) ? 1 : (!AnyOutside(m, f, false) ? 2 : 3);
    // Only mixed faces store their size, so a uniform face of 300 x 300 samples is still accepted.
    if (codes[size_t(f)] == 3 && (r.GridW > 255 || r.GridH > 255)) {
      if (error)
        *error = "face " + std::to_string(f) + " has a grid of " + std::to_string(r.GridW) + " x " +
                 std::to_string(r.GridH) + " samples; the mask file holds at most 255 per side";
      return false;
    }
  }
  out.WriteDWORD(kFreezeFileTag);
  out.WriteDWORD(uint32_t(F));
  for (int32_t f = 0; f < F; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    out.WriteBYTE(codes[size_t(f)]);
    if (codes[size_t(f)] != 3) continue;
    out.WriteBYTE(uint32_t(r.GridW));
    out.WriteBYTE(uint32_t(r.GridH));
    const int32_t n = r.GridW * r.GridH;
    const float* values = m.FreezeValues.Of(f);  // a mixed face holds values
    for (int32_t j = 0; j < n; ++j) {
      uint32_t bits;
      std::memcpy(&bits, &values[j], 4);
      out.WriteDWORD(bits);
    }
  }
  return true;
}

bool ParseFreezeMaskFile(const uint8_t* data, int64_t size, const PolyMesh& m, FreezeMaskFile& out,
                         std::string* error) {
  ByteReader in{data, data ? size : 0};
  uint32_t tag = 0, count = 0;
  if (!in.U32(tag) || tag != kFreezeFileTag) return Fail(error, "not a freeze mask file");
  // Matching the count before the resize ties the allocation to the model's size, not to a number
  // taken from the file.
  if (!in.U32(count) || count != uint32_t(m.FaceRecords.GetAmount()))
    return Fail(error, "the file was written for a model with another number of faces");
  FreezeMaskFile file;
  file.Faces.resize(count);
  for (uint32_t f = 0; f < count; ++f) {
    FreezeMaskFile::Face& face = file.Faces[f];
    if (!in.U8(face.Code)) return Fail(error, "the file is cut short");
    if (face.Code > 3) return Fail(error, "unknown face code");
    if (face.Code != 3) continue;
    uint8_t w = 0, h = 0;
    if (!in.U8(w) || !in.U8(h)) return Fail(error, "the file is cut short");
    if (w == 0 || h == 0) return Fail(error, "an empty stored grid");
    const int64_t n = int64_t(w) * h;
    // The whole block is checked before memory is reserved for it, which is why the reads in the
    // loop below need no test of their own.
    if (in.left < n * 4) return Fail(error, "the file is cut short");
    face.W = w;
    face.H = h;
    face.Values.resize(size_t(n));
    for (int64_t j = 0; j < n; ++j) {
      uint32_t bits = 0;
      in.U32(bits);
      std::memcpy(&face.Values[size_t(j)], &bits, 4);
    }
  }
  // The result is handed over only here, so a refused file leaves the caller's `out` as it was.
  out = std::move(file);
  return true;
}

void ApplyFreezeMaskFile(PolyMesh& m, const FreezeMaskFile& file) {
  const int32_t F = std::min<int32_t>(m.FaceRecords.GetAmount(), int32_t(file.Faces.size()));
  for (int32_t f = 0; f < F; ++f) {
    const FreezeMaskFile::Face& stored = file.Faces[size_t(f)];
    FaceRecord& r = m.FaceRecords[f];
    const int32_t n = SampleCount(r);
    // A mixed block stored for a face that has no samples is skipped (it was read whole).
    if (!n || stored.Code == 0) continue;
    if (stored.Code == 1 || stored.Code == 2) {
      const bool frozen = stored.Code == 2;
      // A face that already fits the stored code is left alone, without an undo touch or a redraw.
      if (!AnyOutside(m, f, !frozen)) continue;
      m.TouchFaceLayer(f);
      if (frozen)
        std::fill_n(m.FreezeValues.Make(f, n), n, 1.0f);
      else
        std::fill_n(m.FreezeValues.Of(f), n, 0.0f);  // a face with a value outside 0 holds values
      m.MarkFaceDirty(f);
      continue;
    }
    // The touch for undo has to come before the first value is written, or the old values would be
    // lost to it.
    m.TouchFaceLayer(f);
    // Both sides must match, not just the sample count: 2 x 8 stored values on a 4 x 4 face would
    // land in the wrong places if copied straight.
    if (stored.W == r.GridW && stored.H == r.GridH) {
      for (int32_t j = 0; j < n; ++j) m.FreezeValues.Set(f, n, j, StoredValue(stored.Values[size_t(j)]));
    } else {
      ResampleInto(m, f, stored);
    }
    m.MarkFaceDirty(f);
  }
}
