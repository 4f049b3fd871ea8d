// Region collection (see RegionCollection.h). Positions are read in model units and scaled by the model's
// `ViewScale` into world units, where the pen's radii and stroke live.
#include "tool_framework/RegionCollection.h"

#include <algorithm>
#include <cmath>

#include "math/AABoundBox.h"
#include "math/Rct.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/StrokeContext.h"

DynArray<RegionPoint, 15> RegionPoints;
DynArray<int32_t, 15> RegionVertices;
DynArray<int32_t, 15> RegionFaces;
UniHash<UniKey1, VertexSnapshot, 3517, 64, true> VertexSnapshots;
void (*RebuildAreaBuffers)() = nullptr;

PolyMesh& RegionModel() { return PenModel ? *PenModel : GetPolyMesh(); }

Vector3D RegionPointNormalSum() {
  Vector3D sum;
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) sum += RegionPoints.Values[i].Normal;
  return sum;
}

namespace {
// The `Faces` entries of the pen region's faces as the pen collection read them, in RegionFaces order:
// the application's normal update takes them from here instead of walking the face table again.
struct RegionCornerLists {
  std::vector<int32_t> Face, Start, List;
  bool Valid = false;
  void Empty() {
    Face.clear();
    Start.assign(1, 0);
    List.clear();
    Valid = false;
  }
  void Add(int32_t face, const int32_t* corners, int32_t n) {
    Face.push_back(face);
    List.insert(List.end(), corners, corners + n);
    Start.push_back(int32_t(List.size()));
  }
} CornerLists;

void EmptyLists() {
  RegionPoints.NValues = 0;
  RegionVertices.NValues = 0;
  RegionFaces.NValues = 0;
  CornerLists.Empty();
}

bool ValidFace(PolyMesh& m, int32_t f) { return f >= 0 && f < m.FaceRecords.GetAmount(); }

// The corners the pen region reads of a face: the first four entries of its corner list (a triangle's list
// repeats its first corner as the fourth), or every corner of a face of more than four (its closing repeat
// left out). Answers their number; `all` receives the number of entries read (they stay in `out`'s buffer).
int32_t RegionCornersOf(PolyMesh& m, int32_t face, DynArray<int32_t, 15>& out, int32_t& all) {
  out.NValues = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    out.Add(el.value);
    return true;
  });
  const int32_t n = out.GetAmount();
  all = n;
  if (n > 5)
    out.NValues = n - 1;
  else if (n > 4)
    out.NValues = 4;
  return out.GetAmount();
}

// A hidden face is reached only when the current tool reaches hidden faces and its sub-object is shown.
bool PenReachesFace(PolyMesh& m, const FaceRecord& r, bool reachHidden) {
  if (r.Visible) return true;
  if (!reachHidden) return false;
  const int32_t s = r.SubObject;
  return s < m.SubObjects.GetAmount() && m.SubObjects.Values[s] && m.SubObjects.Values[s]->Visible;
}
}  // namespace

Vector3D CollectPenRegion(Vector3D& normal) {
  EmptyLists();
  PrepareStrokeCurve();
  normal = Vector3D(0, 1, 0);
  if (!PenModel || !PenHitRecord || !PenHitRecord->CursorHit) return normal;
  PolyMesh& m = *PenModel;
  const int32_t hit = PenHitRecord->CursorFace;
  if (!ValidFace(m, hit)) return normal;
  const bool reachHidden = GetModelHost().PicksHiddenFaces();
  const Vector3D N0 = PenNormal;
  const float scale = m.ViewScale;
  float r = std::max(std::max(PenPrevRadius, PenCurRadius), 2.0f);
  if (PenMode != 0 && PenMode != 4 && PenMode != 5) r = PenRadius;
  // The stroke's path and the view, read by every face and corner tested below.
  const StrokeCurve curve = StrokeCurve::FromPenState();
  const Vector3D viewDir = PenViewDir;

  Vector3D sum;
  // The fronts and the faces tested and left out, kept from call to call (a held stroke collects every
  // frame). A face's test reads only the stroke and positions that stay fixed during one collection, so a
  // face left out once is left out again: its flag (2) spares the repeated test from its other neighbours.
  static DynArray<int32_t, 15> front, back, corners, refused;
  front.NValues = back.NValues = refused.NValues = 0;
  Vector3D positions[64], normals[64];
  front.Add(hit);
  RegionFaces.Add(hit);
  int32_t entries = 0;
  RegionCornersOf(m, hit, corners, entries);
  CornerLists.Add(hit, corners.Values, entries);
  m.FaceRecords[hit].RegionFlag = 1;
  // Asks ahead for what testing the neighbours of the front's k-th face reads: their records and the face
  // table's entries for their corners (stage 0 the index slot, 1 the first entry).
  auto prefetchNeighbours = [&](int32_t k, int stage) {
    if (k >= front.GetAmount()) return;
    const FaceRecord& fr = m.FaceRecords[front.Values[k]];
    for (const int32_t nb : {fr.NbrV0, fr.NbrV1, fr.NbrU0, fr.NbrU1}) {
      if (!ValidFace(m, nb)) continue;
      if (stage == 0) __builtin_prefetch(&m.FaceRecords[nb]);
      m.Faces.PrefetchKey(UniKey1(uint32_t(nb)), stage);
    }
  };
  while (front.GetAmount() > 0) {
    for (int32_t i = 0; i < front.GetAmount(); ++i) {
      prefetchNeighbours(i + 4, 0);
      prefetchNeighbours(i + 2, 1);
      const FaceRecord& fr = m.FaceRecords[front.Values[i]];
      const int32_t nbrs[4] = {fr.NbrV0, fr.NbrV1, fr.NbrU0, fr.NbrU1};
      for (const int32_t nb : nbrs) {
        if (!ValidFace(m, nb)) continue;
        FaceRecord& nr = m.FaceRecords[nb];
        if (nr.RegionFlag || !PenReachesFace(m, nr, reachHidden)) continue;
        const int32_t n = std::min(RegionCornersOf(m, nb, corners, entries), 64);
        if (n == 0) continue;
        // The corners' records, vertices, normals and snapshot entries lie scattered: all are asked for
        // together so their waits overlap instead of following one another.
        for (int32_t k = 0; k < n; ++k) __builtin_prefetch(&m.Corners[corners.Values[k]]);
        for (int32_t k = 0; k < n; ++k) {
          const CornerRecord& c = m.Corners[corners.Values[k]];
          VertexSnapshots.PrefetchKey(UniKey1(uint32_t(c.PosIndex)), 0);
          __builtin_prefetch(&m.Vertices[c.PosIndex]);
          __builtin_prefetch(&m.Normals[c.NIndex]);
        }
        for (int32_t k = 0; k < n; ++k)
          VertexSnapshots.PrefetchKey(UniKey1(uint32_t(m.Corners[corners.Values[k]].PosIndex)), 1);
        Vector3D centre;
        for (int32_t k = 0; k < n; ++k) {
          const CornerRecord& c = m.Corners[corners.Values[k]];
          if (const VertexSnapshot* s = VertexSnapshots.Find(UniKey1(uint32_t(c.PosIndex)))) {
            positions[k] = s->Position;
            normals[k] = s->Normal;
          } else {
            positions[k] = m.Vertices[c.PosIndex].Pos;
            normals[k] = m.Normals[c.NIndex];
          }
          centre += positions[k];
        }
        centre *= 1.0f / float(n);
        float faceRadius = 0;
        for (int32_t k = 0; k < n; ++k) faceRadius = std::max(faceRadius, centre.distance(positions[k]));
        centre *= scale;
        faceRadius *= scale;

        float t = 0;
        const Vector3D v = curve.Offset(centre, t);
        const float a = v.dot(N0);
        const Vector3D across = v - N0 * a;
        const float test = std::sqrt(a * a / 4.0f + across.norm2());
        if (!(test < faceRadius + r)) {
          nr.RegionFlag = 2;
          refused.Add(nb);
          continue;
        }

        back.Add(nb);
        RegionFaces.Add(nb);
        CornerLists.Add(nb, corners.Values, entries);
        nr.RegionFlag = 1;
        const bool nearFace = v.norm() < faceRadius + r;
        for (int32_t k = 0; k < n; ++k) {
          const int32_t corner = corners.Values[k];
          const CornerRecord& c = m.Corners[corner];
          VertexRecord& vr = m.Vertices[c.PosIndex];
          if (!(vr.W < 2.0f)) continue;
          const Vector3D p = positions[k] * scale;
          const float d = curve.Distance(p);
          // Normals seen from behind still count a little, so a region seen only from behind has a normal.
          const float weight = normals[k].dot(viewDir) > 0.0f ? 0.0001f : 1.0f;
          if (nearFace) sum += normals[k] * (weight / (d + 2.0f));
          if (d < r) {
            vr.W = 3.0f;
            RegionPoint rp;
            rp.Vertex = c.PosIndex;
            rp.Corner = corner;
            rp.NormalIndex = c.NIndex;
            rp.Position = p;
            rp.Normal = m.Normals[c.NIndex];
            rp.Distance = d;
            RegionPoints.Add(rp);
            RegionVertices.Add(c.PosIndex);
          }
        }
      }
    }
    std::swap(front, back);
    back.NValues = 0;
  }

  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) m.FaceRecords[RegionFaces.Values[i]].RegionFlag = 0;
  for (int32_t i = 0; i < refused.GetAmount(); ++i) m.FaceRecords[refused.Values[i]].RegionFlag = 0;
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) m.Vertices[RegionVertices.Values[i]].W = 1.0f;
  CornerLists.Valid = true;
  if (sum.norm() > 0.0f) {
    sum.normalize();
    normal = sum;
  }
  return normal;
}

const int32_t* RegionFaceCorners(int32_t i, int32_t& n) {
  n = 0;
  const RegionCornerLists& l = CornerLists;
  if (!l.Valid || size_t(RegionFaces.GetAmount()) != l.Face.size() || i < 0 || size_t(i) >= l.Face.size() ||
      RegionFaces.Values[i] != l.Face[size_t(i)])
    return nullptr;
  n = l.Start[size_t(i) + 1] - l.Start[size_t(i)];
  return l.List.data() + l.Start[size_t(i)];
}

namespace {
// The tables of the rectangle and box collections, made on first use and kept from call to call.
struct ScreenRegionTables {
  UniHash<UniKey1, int32_t, 47351> Recorded;    // vertex -> corner
  UniHash<UniKey2<>, int32_t, 47351> Edges;     // (smaller vertex, larger vertex) -> face
  UniHash<UniKey1, int32_t, 47351> Interior;    // candidate interior vertex -> corner
  void Empty() {
    Recorded.Reset();
    Edges.Reset();
    Interior.Reset();
  }
};
ScreenRegionTables& Tables() {
  static ScreenRegionTables* tables = new ScreenRegionTables;
  return *tables;
}

// Bounds of a face's corners on the screen (every entry of its list but the first, which the list repeats
// at its end).
Rct FaceScreenBounds(PolyMesh& m, int32_t face) {
  float x0 = 10000.0f, y0 = 10000.0f, x1 = -10000.0f, y1 = -10000.0f;
  int32_t k = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    if (k++ == 0) return true;
    const Vector3D s = GetScreenPos(m.Vertices[m.Corners[el.value].PosIndex].Pos * m.ViewScale);
    x0 = std::min(x0, s.x);
    y0 = std::min(y0, s.y);
    x1 = std::max(x1, s.x);
    y1 = std::max(y1, s.y);
    return true;
  });
  Rct r(x0, y0, x1 - x0, y1 - y0);
  if (r.w < 0) {
    r.x += r.w;
    r.w = -r.w;
  }
  if (r.h < 0) {
    r.y += r.h;
    r.h = -r.h;
  }
  return r;
}

// Takes one face into the region: its corners' vertices recorded once each, its edges counted.
void TakeFace(PolyMesh& m, ScreenRegionTables& t, int32_t face) {
  bool taken = false;
  int32_t first = -1, previousVertex = -1, k = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    const int32_t corner = el.value;
    const CornerRecord& c = m.Corners[corner];
    const int32_t v = c.PosIndex;
    if (k == 0) first = corner;
    if (k == 0 || corner != first) {
      taken = true;
      if (!t.Recorded.Find(UniKey1(uint32_t(v)))) {
        t.Recorded.Add(UniKey1(uint32_t(v)), corner);
        RegionPoint rp;
        rp.Vertex = v;
        rp.Corner = corner;
        rp.NormalIndex = c.NIndex;
        rp.Position = m.Vertices[v].Pos * m.ViewScale;
        rp.Normal = m.Normals[c.NIndex];
        RegionPoints.Add(rp);
        t.Interior.Add(UniKey1(uint32_t(v)), corner);
      }
    }
    if (k > 0) t.Edges.Add(UniKey2<>(uint32_t(std::min(previousVertex, v)), uint32_t(std::max(previousVertex, v))), face);
    previousVertex = v;
    ++k;
    return true;
  });
  if (taken) RegionFaces.Add(face);
}

// Vertices on an edge that is not shared by exactly two collected faces lie on the patch's rim (or an
// open border); the rest become RegionVertices in table order.
void FinishInterior(ScreenRegionTables& t) {
  decltype(t.Edges)::Cursor c;
  t.Edges.FindAll(c);
  for (int32_t i; (i = t.Edges.NextIndex(c)) >= 0;) {
    const auto* el = t.Edges.GetElement(i);
    if (!el || t.Edges.Count(el->key) == 2) continue;
    t.Interior.Remove(UniKey1(el->key.k1), -1);
    t.Interior.Remove(UniKey1(el->key.k2), -1);
  }
  decltype(t.Interior)::Cursor v;
  t.Interior.FindAll(v);
  for (int32_t i; (i = t.Interior.NextIndex(v)) >= 0;)
    if (const auto* el = t.Interior.GetElement(i)) RegionVertices.Add(int32_t(el->key.k1));
}

// With a screen rectangle: the shown faces of the cells whose screen bounds overlap it and whose own screen
// bounds do. With a world box: every face of the cells that meet the box.
void CollectCells(PolyMesh& m, const Rct* rect, const AABoundBox* box) {
  ScreenRegionTables& t = Tables();
  decltype(m.CellBoxes)::Cursor c;
  m.CellBoxes.FindAll(c);
  for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) {
    const auto* cell = m.CellBoxes.GetElement(i);
    if (!cell) continue;
    if (rect) {
      const Vector3D corners[2] = {cell->value.Box.minv, cell->value.Box.maxv};
      if (!BoxOverlapsRect(*rect, corners, 1.0f)) continue;
    } else if (cell->value.Box.IsOutside(*box)) {
      continue;
    }
    ForEachOfKey(m.CellFaces, cell->key, [&](auto& el) {
      const int32_t f = el.value;
      if (!ValidFace(m, f)) return true;
      if (rect) {
        if (!m.FaceRecords[f].Visible) return true;
        const Rct bounds = FaceScreenBounds(m, f);
        if (rect->IsOutside(bounds) || bounds.IsOutside(*rect)) return true;
      }
      TakeFace(m, t, f);
      return true;
    });
  }
  FinishInterior(t);
}
}  // namespace

void CollectRectRegion(const Rct& rect) {
  EmptyLists();
  Tables().Empty();
  PolyMesh& m = RegionModel();
  if (m.FaceRecords.GetAmount() == 0) return;
  CollectCells(m, &rect, nullptr);
  if (RebuildAreaBuffers) RebuildAreaBuffers();
}

void CollectBoxRegion(const AABoundBox& box) {
  EmptyLists();
  Tables().Empty();
  PolyMesh& m = RegionModel();
  if (m.FaceRecords.GetAmount() == 0) return;
  CollectCells(m, nullptr, &box);
}

void CollectBoxRegionFaces(const AABoundBox& box, std::vector<int32_t>& faces) {
  CollectBoxRegion(box);
  PolyMesh& m = RegionModel();
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) m.Vertices[RegionVertices.Values[i]].ScratchFlag = 1;
  faces.assign(RegionFaces.Values, RegionFaces.Values + RegionFaces.NValues);
}
