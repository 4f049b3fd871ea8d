// Face corners and subdivision.
//
// A pass splits every edge of a face at its midpoint (`SplitEdge`, shared by the faces on both sides) and
// replaces the face by one quad per side around a new centre (`SubdivideFace`). Levels decide which edges
// a pass splits: every face starts a pass at level L, its vertices are at most L, and what the pass makes
// is L + 1. Every derived corner records its parents (weights summing to 1) in `CornerParents`.
// The vertex, normal and corner arrays only grow; nothing is renumbered.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/PolyMesh.h"
#include "model/RenderCell.h"
#include "platform/win/Assert.h"

int32_t PolyMesh::GetFaceCorners(int32_t face, DynArray<int32_t, 15>& list) {
  int32_t n = 0;
  ForEachOfKey(Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    list.Add(el.value);
    ++n;
    return true;
  });
  if (n == 0) return 0;
  list.NValues -= 1;
  return n - 1;
}

char* PolyMesh::DescribeCorner(int32_t corner) {
  char* text = new char[128];
  const CornerRecord& c = Corners[corner];
  const Vector3D& p = Vertices[c.PosIndex].Pos;
  std::snprintf(text, 128, "%d:(%.02f,%.02f,%.02f)", c.PosIndex, p.x, p.y, p.z);
  return text;
}

namespace {
struct PairCache {
  uint32_t a = 0, b = 0;
  int32_t index = 0;
  // Both fields compared: a hash of the pair can match for different pairs.
  bool Matches(uint32_t p, uint32_t q) const { return a == p && b == q; }
};
}  // namespace

void PolyMesh::SplitEdge(int32_t a, int32_t b, bool curved, VertexKinds& kinds) {
  const EdgeKey E = EdgeKey::Make(uint32_t(a), uint32_t(b));
  const int level = std::max(Vertices[a].Level, Vertices[b].Level) + 1;
  const int32_t c = AddVertex((Vertices[a].Pos + Vertices[b].Pos) * 0.5f);
  kinds.Add(1);
  Vertices[c].Level = uint8_t(level);
  PairCache normalCache, cornerCache;

  // Reused from split to split: a pass splits every edge of the model.
  static DynArray<int32_t, 15> faces;
  faces.NValues = 0;
  ForEachOfKey(EdgeFaces, UniKey2<>(E.a, E.b), [&](auto& el) {
    faces.Add(el.value);
    return true;
  });
  for (int32_t fi = 0; fi < faces.GetAmount(); ++fi) {
    const int32_t f = faces.Values[fi];
    int32_t prev = -1, pending = -1;
    bool first = true;
    WalkLive(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      if (first) {
        first = false;
        prev = el.value;
        return true;
      }
      if (pending >= 0) {
        std::swap(el.value, pending);
      } else {
        const int32_t ccI = el.value, cpI = prev;
        const CornerRecord cc = Corners[ccI], cp = Corners[cpI];
        EdgeKey here = EdgeKey::Make(uint32_t(cc.PosIndex), uint32_t(cp.PosIndex));
        if (here.a == E.a && here.b == E.b) {
          EdgeKey np = EdgeKey::Make(uint32_t(cc.NIndex), uint32_t(cp.NIndex));
          int32_t nIndex;
          if (normalCache.Matches(np.a, np.b)) {
            nIndex = normalCache.index;
          } else {
            const Vector3D& nc = Normals[cc.NIndex];
            const Vector3D& np2 = Normals[cp.NIndex];
            Vector3D m = Normalized((nc + np2) * 0.5f);
            Vector3D pos;
            if (curved)
              pos = HermiteSurfacePoint(Vertices[cc.PosIndex].Pos, nc, Vertices[cp.PosIndex].Pos, np2, 0.5f, &m, 1.0f);
            else
              pos = (Vertices[cc.PosIndex].Pos + Vertices[cp.PosIndex].Pos) * 0.5f;
            nIndex = AddNormal(m);
            Vertices[c].Pos = pos;
            normalCache = {np.a, np.b, nIndex};
          }
          EdgeKey cpair = EdgeKey::Make(uint32_t(ccI), uint32_t(cpI));
          int32_t mid;
          if (cornerCache.Matches(cpair.a, cpair.b)) {
            mid = cornerCache.index;
          } else {
            CornerRecord r;
            r.PosIndex = c;
            r.NIndex = nIndex;
            r.U = (cc.U + cp.U) * 0.5f;
            r.V = (cc.V + cp.V) * 0.5f;
            mid = AddCorner(r);
            // Imported pairs that are the corners' own U and V blend to the new U and V.
            if (Corners.HasOrigs()) {
              const CornerUV oc = Corners.OrigOf(ccI), op = Corners.OrigOf(cpI);
              Corners.Origs.Values[mid] = CornerUV{(oc.U + op.U) * 0.5f, (oc.V + op.V) * 0.5f};
            }
            CornerParents.Add({mid, cpI, 0.5f});
            CornerParents.Add({mid, ccI, 0.5f});
            cornerCache = {cpair.a, cpair.b, mid};
          }
          Faces.Add(UniKey1(uint32_t(f)), ccI);
          el.value = mid;
          pending = ccI;
        }
      }
      prev = el.value;
      return true;
    });
    EdgeKey e1 = EdgeKey::Make(uint32_t(a), uint32_t(c)), e2 = EdgeKey::Make(uint32_t(b), uint32_t(c));
    EdgeFaces.Add(UniKey2<>(e1.a, e1.b), f);
    EdgeFaces.Add(UniKey2<>(e2.a, e2.b), f);
  }
  EdgeFaces.Remove(UniKey2<>(E.a, E.b), -1);
}

void PolyMesh::SubdivideFace(int32_t F, bool curved, VertexKinds& kinds) {
  FacesChanged();
  const int L = FaceRecords[F].Level;
  // Split pass over the loop as the splits change it.
  {
    int32_t p = -1;
    int lp = 0;
    WalkLive(Faces, UniKey1(uint32_t(F)), [&](auto& el) {
      const int32_t v = Corners[el.value].PosIndex;
      const int lv = Vertices[v].Level;
      if (p >= 0 && v != p && lv <= L && lp <= L) SplitEdge(v, p, curved, kinds);
      p = v;
      lp = lv;
      return true;
    });
  }
  static DynArray<int32_t, 15> all, old, mids, childCorners;
  all.NValues = old.NValues = mids.NValues = 0;
  Vector3D posSum, normalSum;
  float u = 0, v = 0, ou = 0, ov = 0;
  int32_t count = 0;
  {
    int32_t p = -1;
    bool first = true;
    static DynArray<EdgeKey, 15> removals;
    removals.NValues = 0;
    ForEachOfKey(Faces, UniKey1(uint32_t(F)), [&](auto& el) {
      const int32_t C = el.value;
      const int32_t vert = Corners[C].PosIndex;
      if (first) {
        first = false;
        p = vert;
        return true;
      }
      all.Add(C);
      const int lv = Vertices[vert].Level;
      if (lv <= L) {
        old.Add(C);
        const CornerRecord& cr = Corners[C];
        posSum += Vertices[vert].Pos;
        normalSum += Normals[cr.NIndex];
        u += cr.U;
        v += cr.V;
        if (Corners.HasOrigs()) {
          const CornerUV o = Corners.OrigOf(C);
          ou += o.U;
          ov += o.V;
        }
        ++count;
      } else if (lv == L + 1) {
        mids.Add(C);
      }
      removals.Add(EdgeKey::Make(uint32_t(p), uint32_t(vert)));
      p = vert;
      return true;
    });
    for (int32_t i = 0; i < removals.GetAmount(); ++i)
      EdgeFaces.RemoveValue(UniKey2<>(removals.Values[i].a, removals.Values[i].b), F);
  }
  if (count == 0 || mids.GetAmount() == 0) return;
  Vector3D N = Normalized(normalSum);
  Vector3D centre = posSum * (1.0f / float(count));
  u /= float(count);
  v /= float(count);
  ou /= float(count);
  ov /= float(count);
  if (old.GetAmount() % 2 == 1) {
    if (curved) {
      float hsum = 0;
      for (int32_t i = 0; i < old.GetAmount(); ++i) {
        const CornerRecord& cr = Corners[old.Values[i]];
        MV_ASSERT(cr.NIndex != -1);
        MV_ASSERT(cr.PosIndex != -1);
        float d = Normals[cr.NIndex].dot(N);
        float s = std::sqrt(std::fmax(0.0f, 1 - d * d));
        if (s == 0) s = 1;
        hsum += ((1 - d) / s) * Vertices[cr.PosIndex].Pos.distance(centre) / 8;
      }
      centre += N * (hsum / float(old.GetAmount()));
    }
  } else {
    const int32_t h = mids.GetAmount() / 2;
    if (h > 0) {
      Vector3D qs, ns;
      for (int32_t j = 0; j < h; ++j) {
        const CornerRecord& A = Corners[mids.Values[j]];
        const CornerRecord& B = Corners[mids.Values[j + h]];
        if (curved) {
          Vector3D nj;
          qs += HermiteSurfacePoint(Vertices[A.PosIndex].Pos, Normals[A.NIndex], Vertices[B.PosIndex].Pos,
                                    Normals[B.NIndex], 0.5f, &nj, 1.0f);
          ns += nj;
        } else {
          qs += (Vertices[A.PosIndex].Pos + Vertices[B.PosIndex].Pos) * 0.5f;
        }
      }
      centre = qs * (1.0f / float(h));
      N = Normalized(ns);
    }
  }
  RemoveFaceEdges(F);
  const int32_t cv = AddVertex(centre);
  Vertices[cv].Level = uint8_t(L + 1);
  kinds.Add(2);
  CornerRecord cr;
  cr.PosIndex = cv;
  cr.NIndex = AddNormal(N);
  cr.U = u;
  cr.V = v;
  const int32_t cc = AddCorner(cr);
  if (Corners.HasOrigs()) Corners.Origs.Values[cc] = CornerUV{ou, ov};
  const int32_t n = mids.GetAmount();
  const FaceRecord parent = FaceRecords[F];
  // Cells exist once RebuildCells filled the table.
  const bool cellsBuilt = !CellFaces.IsEmpty();
  for (int32_t l = 0; l < n; ++l) {
    const int32_t m1 = mids.Values[l], m2 = mids.Values[(l + 1) % n];
    CornerParents.Add({cc, old.Values[std::min(l, old.GetAmount() - 1)], 1.0f / float(n)});
    const int32_t child = l == 0 ? F : FaceRecords.GetAmount();
    // The child's entries are exactly the ones added here (the face's own were all removed above).
    childCorners.NValues = 0;
    auto addCorner = [&](int32_t corner) {
      AddFaceCorner(child, corner);
      childCorners.Add(corner);
    };
    addCorner(cc);
    if (l != 0) {
      FaceRecords[child].SetVisible(true);
    }
    FaceRecords[child].Level = uint8_t(L + 1);
    addCorner(m1);
    // The corners of `all` strictly between m1 and m2, walking cyclically from m1 (at most two laps).
    const int32_t na = all.GetAmount();
    int32_t start = -1;
    for (int32_t i = 0; i < na; ++i)
      if (all.Values[i] == m1) {
        start = i;
        break;
      }
    if (start >= 0) {
      for (int32_t step = 1; step < 2 * na; ++step) {
        int32_t cidx = all.Values[(start + step) % na];
        if (cidx == m2) break;
        addCorner(cidx);
      }
    }
    addCorner(m2);
    addCorner(cc);
    AddFaceEdges(child, childCorners.Values, childCorners.GetAmount());
    FaceRecord& r = FaceRecords[child];
    r.SubObject = parent.SubObject;
    r.Material = parent.Material;
    // The child joins its parent's cell (its render cell reads the cell's faces), after the faces there.
    if (l != 0 && cellsBuilt) ListInParentCell(child, F);
  }
}

int32_t PolyMesh::ReserveSubdivisionPass() {
  // Face sides: the face table's entries less each face's closing repeat. A pass makes one child per side,
  // a mid vertex, normal and two corners at most per side (shared by the faces of an edge), and a centre
  // vertex, normal and corner per face; the parentage records are two per mid corner and one per child.
  const int64_t entries = Faces.GetMemoryUse().entries;
  const int64_t F = FaceRecords.GetAmount();
  const int64_t sides = std::max<int64_t>(0, entries - F);
  auto grown = [](int64_t now, int64_t more) { return int32_t(std::min<int64_t>(now + more, INT32_MAX / 2)); };
  // These are upper bounds: exactly them, no growth margin on top (the import gives back what is unused).
  FaceRecords.ReserveExactly(grown(0, std::max(F, sides)));
  Vertices.ReserveExactly(grown(Vertices.GetAmount(), sides + F));
  Normals.ReserveExactly(grown(Normals.GetAmount(), sides + F));
  Corners.ReserveExactly(grown(Corners.GetAmount(), 2 * sides + F));
  CornerParents.ReserveExactly(grown(CornerParents.GetAmount(), 5 * sides));
  // Each side's child quad lists five corners and four edges; a face's own entries are removed before its
  // children's are added, so the totals bound the tables.
  Faces.Reserve(5 * sides);
  EdgeFaces.Reserve(4 * sides);
  // Their key indexes: a key per face made; an edge key per two entries where faces meet (more along
  // borders, which the index grows for).
  Faces.ReserveKeys(std::max(F, sides));
  EdgeFaces.ReserveKeys(2 * sides);
  return grown(Vertices.GetAmount(), sides + F);
}

namespace {
// Calls fn(count) for every entry of the edge table, in whole-table order, with the number of entries of
// its edge (the faces meeting there).
template <class Fn>
void ForEachEdgeEntryCount(PolyMesh& m, Fn&& fn) {
  m.EdgeFaces.Visit([&](auto& edges) {
    typename std::remove_reference_t<decltype(edges)>::Cursor c;
    edges.FindAll(c);
    for (int32_t i; (i = edges.NextIndex(c)) >= 0;) fn(edges.Count(edges.GetElement(i)->key));
  });
}
}  // namespace

int32_t PolyMesh::CheckTopology() {
  ForEachEdgeEntryCount(*this, [](int32_t sz) { MV_ASSERT(sz <= 2); });
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    int32_t n = CountFaceEntries(f);
    if (n > 0) MV_ASSERT(FaceEntry(f, 0) == FaceEntry(f, n - 1));
  }
  return FaceRecords.GetAmount();
}

int32_t PolyMesh::CountBorderEdges() {
  int32_t border = 0;
  ForEachEdgeEntryCount(*this, [&](int32_t sz) {
    MV_ASSERT(sz < 3);
    if (sz == 1) ++border;
  });
  return border;
}

void PolyMesh::ComputeSideMasks() {
  for (int32_t i = 0; i < Vertices.GetAmount(); ++i) Vertices[i].ScratchFlag = 0;
  for (int32_t i = 0; i < Corners.GetAmount(); ++i) {
    int32_t p = Corners[i].PosIndex;
    if (p >= 0 && p < Vertices.GetAmount()) ++Vertices[p].ScratchFlag;
  }
  FaceCornerLists lists;
  GatherFaceCorners(lists, FaceRecords.GetAmount());
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    int32_t v[6];
    const int32_t n = lists.Count(f);
    for (int32_t i = 0; i < n && i < 6; ++i) v[i] = Corners[lists.Of(f)[i]].PosIndex;
    if (n != 5) continue;
    uint8_t mask = 0;
    for (int k = 0; k < 4; ++k)
      if (Vertices[v[k]].ScratchFlag > 1 && Vertices[v[k + 1]].ScratchFlag > 1) mask |= uint8_t(1 << k);
    FaceRecords[f].SetSideMask(mask);
  }
  for (int32_t i = 0; i < Corners.GetAmount(); ++i) {
    int32_t p = Corners[i].PosIndex;
    if (p >= 0 && p < Vertices.GetAmount()) Vertices[p].ScratchFlag = 0;
  }
}

void PolyMesh::ApplySubObjectVisibility() {
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    int32_t s = FaceRecords[f].SubObject;
    FaceRecords[f].SetVisible(s < SubObjects.GetAmount() ? SubObjects.Values[s]->Visible : true);
  }
  PolyMesh& global = GetPolyMesh();
  decltype(global.RenderCells)::Cursor c;
  global.RenderCells.FindAll(c);
  while (RenderCell** cell = global.RenderCells.Next(c)) (*cell)->Valid = false;
  global.RefreshCells();
}

bool PolyMesh::IsCleanManifold() {
  UniHash<UniKey2<>, int32_t, 47993> directed, undirected;
  bool clean = true;
  DynArray<int32_t, 15> corners;
  for (int32_t f = 0; f < FaceRecords.GetAmount() && clean; ++f) {
    corners.NValues = 0;
    int32_t n = GetFaceCorners(f, corners);
    if (n < 3) return false;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = i + 1; j < n; ++j)
        if (corners.Values[i] == corners.Values[j] ||
            Corners[corners.Values[i]].PosIndex == Corners[corners.Values[j]].PosIndex)
          return false;
    for (int32_t i = 0; i < n; ++i) {
      uint32_t a = uint32_t(Corners[corners.Values[i]].PosIndex);
      uint32_t b = uint32_t(Corners[corners.Values[(i + 1) % n]].PosIndex);
      if (directed.Find(UniKey2<>(a, b))) return false;
      directed.Add(UniKey2<>(a, b), f);
      EdgeKey e = EdgeKey::Make(a, b);
      int32_t* u = undirected.Find(UniKey2<>(e.a, e.b), 0, true);
      if (++*u > 2) return false;
    }
  }
  return clean;
}
