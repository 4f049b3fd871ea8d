// Hidden-set operations and file (see HiddenFaces.h).
#include "tools/masks/HiddenFaces.h"

#include "ClassEngine/BinStream.h"
#include "model/PolyMesh.h"

namespace {

// Also filters the neighbour links: GrowHidden and FloodHidden pass them in unchecked, so an index
// outside the face table simply counts as no neighbour.
bool ValidFace(PolyMesh& m, int32_t f) { return f >= 0 && f < m.FaceRecords.GetAmount(); }

// The vertices of the face's corners in order, without the closing repeat.
void FaceVertices(PolyMesh& m, int32_t face, DynArray<int32_t, 15>& out) {
  // Appends to `out` without clearing it, so callers pass an empty array. Corners or vertices with
  // an index out of range are skipped, which means the result can be shorter than the face's
  // corner count, or empty.
  DynArray<int32_t, 15> corners;
  m.GetFaceCorners(face, corners);
  for (int32_t i = 0; i < corners.GetAmount(); ++i) {
    const int32_t c = corners.Values[i];
    if (c < 0 || c >= m.Corners.GetAmount()) continue;
    const int32_t v = m.Corners[c].PosIndex;
    if (v >= 0 && v < m.Vertices.GetAmount()) out.Add(v);
  }
}

void Neighbours(const FaceRecord& r, int32_t out[4]) {
  out[0] = r.NbrV0;
  out[1] = r.NbrV1;
  out[2] = r.NbrU0;
  out[3] = r.NbrU1;
}

}  // namespace

Vector3D FaceCentre(PolyMesh& m, int32_t face) {
  if (!ValidFace(m, face)) return Vector3D(0, 0, 0);
  DynArray<int32_t, 15> vertices;
  FaceVertices(m, face, vertices);
  Vector3D sum(0, 0, 0);
  const int32_t n = vertices.GetAmount();
  if (n == 0) return sum;
  for (int32_t i = 0; i < n; ++i) sum += m.Vertices[vertices.Values[i]].Pos;
  // Averaging and scaling are done in one multiplication: with four corners and a ViewScale of 2,
  // the sum is multiplied by 0.5. The empty case has returned above, so n is never 0 here.
  return sum * (m.ViewScale / float(n));
}

void InvalidateFaceCells(PolyMesh& m, int32_t face) {
  if (!ValidFace(m, face)) return;
  DynArray<int32_t, 15> vertices;
  FaceVertices(m, face, vertices);
  for (int32_t i = 0; i < vertices.GetAmount(); ++i) m.InvalidateElementCells(uint32_t(vertices.Values[i]));
}

bool FaceSubObjectVisible(PolyMesh& m, int32_t face) {
  if (!ValidFace(m, face)) return false;
  const int32_t s = m.FaceRecords[face].SubObject;
  // A sub-object index past the list, or an empty slot in it, counts as visible, so InvertHidden
  // still flips such faces.
  if (s >= m.SubObjects.GetAmount() || !m.SubObjects.Values[s]) return true;
  return m.SubObjects.Values[s]->Visible;
}

// Works in two passes: the border is collected from unchanged flags and only then flipped.
// Flipping during the scan would let a change spread along the face order. In a row shown, shown,
// hidden, a call with shown = 1 hides only the middle face. Cells are invalidated but not
// refreshed, so that is left to the caller.
int32_t GrowHidden(PolyMesh& m, bool shown) {
  const int32_t F = m.FaceRecords.GetAmount();
  std::vector<int32_t> border;
  for (int32_t f = 0; f < F; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    if (r.IsVisible() != shown) continue;
    int32_t nb[4];
    Neighbours(r, nb);
    for (int32_t n : nb)
      if (ValidFace(m, n) && m.FaceRecords[n].IsVisible() != shown) {
        border.push_back(f);
        // One differing neighbour is enough; stopping here also keeps a face from entering the
        // list, and the returned count, twice.
        break;
      }
  }
  for (int32_t f : border) {
    m.FaceRecords[f].SetVisible(!shown);
    InvalidateFaceCells(m, f);
  }
  return int32_t(border.size());
}

void InvertHidden(PolyMesh& m) {
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    if (!FaceSubObjectVisible(m, f)) continue;
    m.FaceRecords[f].SetVisible(!m.FaceRecords[f].IsVisible());
    InvalidateFaceCells(m, f);
  }
  // One refresh after the loop covers all the cells invalidated in it.
  m.RefreshCells();
}

// The flag itself marks a face as visited: a neighbour is queued only when it flips, so each is
// queued at most once and the loop ends. Faces that already carry `shown` stop the spread, except
// start faces, which are expanded whatever their flag was. In a hidden chain 0-1-2, starting at 0
// with shown = true flips all three and returns 2. RefreshCells is left to the caller.
int32_t FloodHidden(PolyMesh& m, const std::vector<int32_t>& start, bool shown) {
  std::vector<int32_t> current, next;
  for (int32_t f : start) {
    if (!ValidFace(m, f)) continue;
    // The start faces are redrawn too when they change: the cells keep a face's drawing until invalidated.
    if (m.FaceRecords[f].IsVisible() != shown) {
      m.FaceRecords[f].SetVisible(shown);
      InvalidateFaceCells(m, f);
    }
    current.push_back(f);
  }
  int32_t count = 0;
  while (!current.empty()) {
    next.clear();
    for (int32_t f : current) {
      int32_t nb[4];
      Neighbours(m.FaceRecords[f], nb);
      for (int32_t n : nb) {
        if (!ValidFace(m, n) || m.FaceRecords[n].IsVisible() == shown) continue;
        m.FaceRecords[n].SetVisible(shown);
        next.push_back(n);
        InvalidateFaceCells(m, n);
        ++count;
      }
    }
    current.swap(next);
  }
  return count;
}

// The flags are gathered into one byte array and written in a single call; a model without faces
// gets just the eight header bytes.
void WriteHiddenSetFile(BinStream& out, PolyMesh& m) {
  const int32_t F = m.FaceRecords.GetAmount();
  out.WriteDWORD(kHideFileTag);
  out.WriteDWORD(uint32_t(F));
  std::vector<uint8_t> flags(static_cast<size_t>(F));
  for (int32_t f = 0; f < F; ++f) flags[size_t(f)] = m.FaceRecords[f].IsVisible() ? 1 : 0;
  if (F > 0) out.Write(flags.data(), F);
}

bool ReadHiddenSetFile(const uint8_t* data, int64_t size, PolyMesh& m, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!data || size < 8) return fail("not a hidden-set file");
  auto u32 = [](const uint8_t* p) {
    // Built byte by byte, so the result does not depend on the machine's byte order or on the
    // alignment of `data`. The casts keep the top byte's shift unsigned.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  const uint32_t tag = u32(data), count = u32(data + 4);
  if (tag != kHideFileTag) return fail("not a hidden-set file");
  const int32_t F = m.FaceRecords.GetAmount();
  if (count != uint32_t(F)) return fail("the file was written for a model with another number of faces");
  // Done after the count check, so F is also the number of bytes the file must hold. Extra bytes
  // after them are ignored. Every refusal comes before the loop that changes flags.
  if (size - 8 < int64_t(F)) return fail("the file is cut short");
  for (int32_t f = 0; f < F; ++f) {
    const bool shown = data[8 + f] != 0;
    if (m.FaceRecords[f].IsVisible() == shown) continue;
    m.FaceRecords[f].SetVisible(shown);
    InvalidateFaceCells(m, f);
  }
  m.RefreshCells();
  return true;
}
