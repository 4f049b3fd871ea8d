// Vertex normals and smoothing groups.
//
// Corner normal of corner k of a face (closing repeat excluded): (P(prev) - P(k)) x (P(next) - P(k)); its
// length is twice the corner triangle's area, so sums are area-weighted.
// Smoothing groups merge, per vertex, the corners whose face normals lie within the limit angle (single
// linkage), then rebuild normals, corners and both corner tables. A corner with a zero corner normal (two
// parallel edges) has no direction: it takes part in no merge and its group's normal is zero.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "model/PolyMesh.h"

namespace {
// Indices wrap modulo n, so n must be above zero; adding n first keeps k = 0 from giving a
// negative index. A unit square walked counterclockwise in XY gives (0, 0, -1) at its first
// corner: length 1, twice the triangle's 0.5.
Vector3D CornerNormal(PolyMesh& m, const DynArray<int32_t, 15>& c, int32_t n, int32_t k) {
  const Vector3D& p = m.Vertices[m.Corners[c.Values[k]].PosIndex].Pos;
  const Vector3D& prev = m.Vertices[m.Corners[c.Values[(k + n - 1) % n]].PosIndex].Pos;
  const Vector3D& next = m.Vertices[m.Corners[c.Values[(k + 1) % n]].PosIndex].Pos;
  return Cross(prev - p, next - p);
}
}  // namespace

// Sums go by NIndex, so corners sharing a normal are blended and the number of normals stays as it
// is. Corners whose index is out of range are skipped. The static corner list saves allocations
// but makes the method non-reentrant.
void PolyMesh::ComputeVertexNormals() {
  static DynArray<int32_t, 15> corners;
  DynArray<Vector3D, 15> scratch;
  scratch.AddRepeat(Vector3D(0, 0, 0), Normals.GetAmount());
  FaceCornerLists lists;
  GatherFaceCorners(lists, FaceRecords.GetAmount());
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    corners.NValues = 0;
    int32_t n = lists.Get(f, corners);
    for (int32_t k = 0; k < n; ++k) {
      int32_t ni = Corners[corners.Values[k]].NIndex;
      if (ni >= 0 && ni < scratch.GetAmount()) scratch.Values[ni] += CornerNormal(*this, corners, n, k);
    }
  }
  for (int32_t i = 0; i < Normals.GetAmount(); ++i) Normals.Values[i] = Normalized(scratch.Values[i]);
}

// A nonzero angle, in degrees, applies to the whole mesh; 0 leaves the choice to the materials.
// Old corners are first copied into entries, then merged vertex by vertex, and the tables are
// refilled from the entries.
void PolyMesh::BuildSmoothGroups(float limitAngleDegrees) {
  FacesChanged();
  // One face corner, copied out because the old corner table is cleared before the new one is
  // built.
  struct Entry {
    Vector3D unit;
    float weight;
    float u, v;
    CornerUV orig;
    int32_t face, pos;
    int32_t newCorner, newNormal, group;
    bool flag;
  };
  // Compared as a cosine: 60 degrees gives 0.5, so normals 30 degrees apart (0.87) merge and those
  // 90 apart (0) don't.
  const float modelLimit = limitAngleDegrees != 0 ? std::cos(limitAngleDegrees * 3.1415927f / 180.0f) : 0;
  std::vector<Entry> entries;
  std::vector<std::vector<int32_t>> byVertex(size_t(Vertices.GetAmount()));
  std::vector<std::vector<int32_t>> faceVerts(size_t(FaceRecords.GetAmount()));
  DynArray<int32_t, 15> corners;
  int32_t groupCounter = 0;
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    corners.NValues = 0;
    int32_t n = GetFaceCorners(f, corners);
    if (n == 0) continue;
    // Twice the signed UV area, positive for clockwise winding: (0,0), (1,0), (1,1) gives -1. The
    // flag taken from it keeps mirrored and unmirrored corners from sharing a record.
    float S = 0;
    const CornerRecord& c0 = Corners[corners.Values[0]];
    for (int32_t k = 1; k < n; ++k) {
      const CornerRecord& a = Corners[corners.Values[(k + 1) % n]];
      const CornerRecord& b = Corners[corners.Values[k]];
      S += (a.U - c0.U) * (b.V - c0.V) - (a.V - c0.V) * (b.U - c0.U);
    }
    for (int32_t k = 0; k < n; ++k) {
      const CornerRecord& c = Corners[corners.Values[k]];
      Vector3D N = CornerNormal(*this, corners, n, k);
      Entry e;
      e.weight = N.norm();
      e.unit = e.weight > 0 ? N * (1.0f / e.weight) : Vector3D(0, 0, 0);
      e.u = c.U;
      e.v = c.V;
      e.orig = Corners.OrigOf(corners.Values[k]);
      e.face = f;
      e.pos = k;
      e.newCorner = e.newNormal = -1;
      // Numbers are unique across the mesh, so a corner starts alone in its group.
      e.group = groupCounter++;
      e.flag = S > 0;
      byVertex[size_t(c.PosIndex)].push_back(int32_t(entries.size()));
      entries.push_back(e);
      faceVerts[size_t(f)].push_back(c.PosIndex);
    }
  }
  // Must follow the loop above, which still reads the old corners.
  Normals.NValues = 0;
  Corners.Clear();  // made anew below, with zero tangent frames and their imported pairs
  // UVs are compared by their bits, so 0.0 and -0.0 make separate corners.
  struct CornerKey {
    uint32_t u, v;
    int32_t normal, vertex;
    bool flag;
    bool operator==(const CornerKey&) const = default;
  };
  struct CornerKeyHash {
    size_t operator()(const CornerKey& k) const {
      return size_t(k.u) * 73856093u ^ size_t(k.v) * 19349663u ^ size_t(k.normal) * 83492791u ^
             size_t(k.vertex) * 2654435761u ^ size_t(k.flag);
    }
  };
  std::unordered_map<CornerKey, int32_t, CornerKeyHash> newCorners;
  int32_t cornerCounter = 0;
  for (int32_t vtx = 0; vtx < Vertices.GetAmount(); ++vtx) {
    std::vector<int32_t>& E = byVertex[size_t(vtx)];
    // A merge relabels just the two corners, so passes repeat until nothing changes. With groups
    // 0, 1, 2, 3 and links 0-3, 1-2, 2-3, the first pass leaves the second corner at 1 and the
    // next brings it to 0. Numbers only fall, so the loop ends.
    for (bool changed = true; changed;) {
      changed = false;
      for (int32_t ia : E) {
        for (int32_t ib : E) {
          if (ia == ib) continue;
          Entry& a = entries[size_t(ia)];
          Entry& b = entries[size_t(ib)];
          if (a.weight <= 0 || b.weight <= 0) continue;
          bool hasLimit = false;
          float limit = 0;
          if (limitAngleDegrees != 0) {
            hasLimit = true;
            limit = modelLimit;
          } else {
            // The limit comes from a's face; as pairs are tried both ways round, either material
            // can allow the merge. Without a limit nothing merges. LimitAngle is in radians.
            int32_t mi = FaceRecords[a.face].Material;
            if (mi < Materials.GetAmount() && Materials.Values[mi]->UseLimitAngle) {
              hasLimit = true;
              limit = std::cos(Materials.Values[mi]->LimitAngle);
            }
          }
          if (hasLimit && a.unit.dot(b.unit) > limit && a.group != b.group) {
            int32_t g = std::min(a.group, b.group);
            a.group = b.group = g;
            changed = true;
          }
        }
      }
    }
    std::vector<int32_t> groups;
    for (int32_t i : E) groups.push_back(entries[size_t(i)].group);
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    for (int32_t g : groups) {
      int32_t index = Normals.GetAmount();
      Vector3D sum;
      for (int32_t i : E) {
        Entry& e = entries[size_t(i)];
        if (e.group != g) continue;
        e.newNormal = index;
        // Unit times weight restores the corner normal's length, keeping the sum area-weighted.
        sum += e.unit * e.weight;
      }
      Normals.Add(Normalized(sum));
    }
    for (int32_t i : E) {
      Entry& e = entries[size_t(i)];
      CornerKey key{std::bit_cast<uint32_t>(e.u), std::bit_cast<uint32_t>(e.v), e.newNormal, vtx, e.flag};
      auto it = newCorners.find(key);
      if (it != newCorners.end()) {
        e.newCorner = it->second;
      } else {
        // The counter must advance with Corners.Add, since it serves as the new record's index.
        // Later duplicates reuse the record and the first one's imported pair.
        e.newCorner = cornerCounter++;
        newCorners.emplace(key, e.newCorner);
        CornerRecord r;
        r.PosIndex = vtx;
        r.NIndex = e.newNormal;
        r.U = e.u;
        r.V = e.v;
        Corners.Add(r, CornerFrame(), e.orig);
      }
    }
  }
  Faces.Clear();
  PolyCorners.Clear();
  CornerParents.Free();
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    const std::vector<int32_t>& verts = faceVerts[size_t(f)];
    int32_t firstCorner = -1;
    for (size_t k = 0; k < verts.size(); ++k) {
      for (int32_t i : byVertex[size_t(verts[k])]) {
        const Entry& e = entries[size_t(i)];
        // Position is checked as well as face, because a face may visit the same vertex twice.
        if (e.face == f && e.pos == int32_t(k)) {
          Faces.Add(UniKey1(uint32_t(f)), e.newCorner);
          PolyCorners.Add(UniKey1(uint32_t(f)), e.newCorner);
          if (firstCorner < 0) firstCorner = e.newCorner;
          break;
        }
      }
    }
    // The first corner is repeated to close the loop: a quad gets five entries, a face without
    // corners none.
    if (firstCorner >= 0) {
      Faces.Add(UniKey1(uint32_t(f)), firstCorner);
      PolyCorners.Add(UniKey1(uint32_t(f)), firstCorner);
    }
  }
}
