// Topological symmetry: face-to-polygon table, rotation codes and the matching walk (see TopoSymmetry.h).
#include "tools/masks/TopoSymmetry.h"

#include "tools/PaintingServices.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "model/PolyMesh.h"

namespace {
SymmetryFaceMapType FaceMapStorage;
UniHash<UniKey1, int32_t, 3517, 64, true> SideMapStorage;

// Polygon -> polygon ids of a vertex: a multimap of 65536 buckets by the vertex's low 16 bits.
using VertexPolygons = UniHash<UniKey1, int32_t, 65536, 64, true>;

int32_t VertexOf(PolyMesh& m, int32_t corner) {
  if (corner < 0 || corner >= m.Corners.GetAmount()) return -1;
  return m.Corners[corner].PosIndex;
}

// The `Faces` entries of a face (at most `max`); answers how many were stored.
int32_t FaceLoop(PolyMesh& m, int32_t face, int32_t* out, int32_t max) {
  int32_t n = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    if (n >= max) return false;
    out[n++] = el.value;
    return true;
  });
  return n;
}

// Every polygon's corner loop in one walk of the polygon table: polygon p has List[Start[p] .. Start[p+1]).
struct PolygonLoops {
  std::vector<int32_t> Start, List;
  int32_t Count(int32_t p) const { return Start[size_t(p) + 1] - Start[size_t(p)]; }
  const int32_t* Of(int32_t p) const { return List.data() + Start[size_t(p)]; }
};

void GatherPolygonLoops(PolyMesh& m, int32_t polygons, PolygonLoops& out) {
  std::vector<std::pair<int32_t, int32_t>> entries;  // (polygon, corner) in chain order
  decltype(m.PolyCorners)::Cursor c;
  m.PolyCorners.FindAll(c);
  for (int32_t i; (i = m.PolyCorners.NextIndex(c)) >= 0;) {
    const auto* el = m.PolyCorners.GetElement(i);
    if (el && int64_t(el->key.k1) < polygons) entries.push_back({int32_t(el->key.k1), el->value});
  }
  out.Start.assign(size_t(polygons) + 1, 0);
  for (const auto& e : entries) ++out.Start[size_t(e.first) + 1];
  for (int32_t p = 0; p < polygons; ++p) out.Start[size_t(p) + 1] += out.Start[size_t(p)];
  out.List.assign(entries.size(), 0);
  std::vector<int32_t> fill(out.Start.begin(), out.Start.end() - 1);
  // One key's entries share a chain, in insertion order, so a stable placement keeps each loop's order.
  for (const auto& e : entries) out.List[size_t(fill[size_t(e.first)]++)] = e.second;
}

// The polygon ids of a vertex.
void PolygonsOf(VertexPolygons& table, int32_t v, std::vector<int32_t>& out) {
  out.clear();
  ForEachOfKey(table, UniKey1(uint32_t(v)), [&](auto& el) {
    out.push_back(el.value);
    return true;
  });
}

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void StorePair(int32_t a, int32_t b, int32_t rotation) {
  FaceMapStorage.Add(UniKey1(uint32_t(a)), SymmetryPartner{b, rotation});
  FaceMapStorage.Add(UniKey1(uint32_t(b)), SymmetryPartner{a, rotation});
  RedFaceList.Add(a);
  BlueFaceList.Add(b);
}

int32_t PolygonOfFace(int32_t face) {
  return face >= 0 && face < FacePolygonTable.GetAmount() ? FacePolygonTable[face] : -1;
}
}  // namespace

SymmetryFaceMapType& SymmetryFaceMap = FaceMapStorage;
UniHash<UniKey1, int32_t, 3517, 64, true>& PolygonSideMap = SideMapStorage;
DynArray<int32_t, 15> RedFaceList;
DynArray<int32_t, 15> BlueFaceList;
DynArray<PickedPair, 15> PickedPairList;
DynArray<int32_t, 15> FacePolygonTable;
int32_t SymmPickState = 0;
int32_t MatchStepLimit = 2000000;

const SymmetryPartner* FindSymmetryPartner(int32_t face) {
  if (face < 0) return nullptr;
  return FaceMapStorage.Find(UniKey1(uint32_t(face)));
}

void PaintingModelHost::FindSymmetryPartners(PolyMesh& model, DynArray<int32_t, 15>& partners) {
  const int32_t faces = model.FaceRecords.GetAmount();
  for (int32_t f = 0; f < faces; ++f) {
    const SymmetryPartner* p = FindSymmetryPartner(f);
    partners.Add(p && p->Face < faces ? p->Face : -1);
  }
}

void CompactCornerWeights(PolyMesh& m) {
  auto kept = std::make_unique<UniHash<UniKey2<>, int32_t, 65536, 64, true>>();
  DynArray<CornerParent, 15>& list = m.CornerParents;
  int32_t out = 0;
  for (int32_t i = 0; i < list.GetAmount(); ++i) {
    const CornerParent r = list[i];
    if (r.Weight <= 0.001f || r.Weight >= 0.999f) continue;
    const UniKey2<> key(uint32_t(r.Corner), uint32_t(r.Parent));
    if (kept->Find(key)) continue;
    kept->Add(key, 0);
    list[out++] = r;
  }
  list.NValues = out;
}

int32_t CountPolygons(PolyMesh& m) {
  int64_t top = -1;
  decltype(m.PolyCorners)::Cursor c;
  m.PolyCorners.FindAll(c);
  for (int32_t i; (i = m.PolyCorners.NextIndex(c)) >= 0;)
    if (const auto* el = m.PolyCorners.GetElement(i)) top = std::max<int64_t>(top, el->key.k1);
  return int32_t(std::min<int64_t>(top + 1, INT32_MAX));
}

void BuildFacePolygonTable(PolyMesh& m, DynArray<int32_t, 15>& out) {
  CompactCornerWeights(m);
  const int32_t polygons = CountPolygons(m);
  PolygonLoops loops;
  GatherPolygonLoops(m, polygons, loops);
  auto sets = std::make_unique<VertexPolygons>();
  for (int32_t p = 0; p < polygons; ++p)
    for (int32_t k = 0; k < loops.Count(p); ++k) {
      const int32_t v = VertexOf(m, loops.Of(p)[k]);
      if (v >= 0) sets->Add(UniKey1(uint32_t(v)), p);
    }
  // Generated vertices keep the polygons common to all their sources.
  std::vector<int32_t> source, target;
  for (int32_t i = 0; i < m.CornerParents.GetAmount(); ++i) {
    const CornerParent& r = m.CornerParents[i];
    const int32_t t = VertexOf(m, r.Corner), s = VertexOf(m, r.Parent);
    if (t < 0 || s < 0 || t == s) continue;
    PolygonsOf(*sets, s, source);
    PolygonsOf(*sets, t, target);
    if (target.empty()) {
      for (int32_t p : source) sets->Add(UniKey1(uint32_t(t)), p);
    } else {
      for (int32_t p : target)
        if (!Contains(source, p)) sets->RemoveValue(UniKey1(uint32_t(t)), p);
    }
  }
  std::vector<int32_t> candidates, here;
  int32_t loop[6];
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) {
    const int32_t n = FaceLoop(m, f, loop, 6);
    candidates.clear();
    for (int32_t k = 1; k < n; ++k) {
      const int32_t v = VertexOf(m, loop[k]);
      PolygonsOf(*sets, v, here);
      if (k == 1) {
        candidates = here;
      } else {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](int32_t p) { return !Contains(here, p); }),
                         candidates.end());
      }
    }
    out.Add(candidates.empty() ? -1 : candidates.front());
  }
}

int32_t OtherFaceAcrossEdge(PolyMesh& m, int32_t face, int32_t v, int32_t w) {
  const EdgeKey e = EdgeKey::Make(uint32_t(v), uint32_t(w));
  int32_t other = -1;
  ForEachOfKey(m.EdgeFaces, UniKey2<>(e.a, e.b), [&](auto& el) {
    if (el.value == face) return true;
    other = el.value;
    return false;
  });
  return other;
}

int32_t AdjacentFaceRotation(PolyMesh& m, int32_t a, int32_t b) {
  int32_t la[6], lb[6];
  const int32_t na = FaceLoop(m, a, la, 6);
  int32_t nb = -1;
  for (int32_t i = 1; i < na; ++i) {
    const int32_t e = VertexOf(m, la[i]), p = VertexOf(m, la[i - 1]);
    if (OtherFaceAcrossEdge(m, a, e, p) != b) continue;
    if (nb < 0) nb = FaceLoop(m, b, lb, 6);
    for (int32_t j = 1; j < nb; ++j)
      if (VertexOf(m, lb[j]) == p && VertexOf(m, lb[j - 1]) == e) return (i + j) % 4;
  }
  return -1;
}

SymmetryMatchResult MatchSymmetricHalves(PolyMesh& m) {
  SymmetryMatchResult result;
  if (FacePolygonTable.GetAmount() == 0) BuildFacePolygonTable(m, FacePolygonTable);

  // Shapes: per vertex the number of polygon corner entries naming it (each loop's first entry not
  // counted), per polygon the least and greatest count of its vertices and its entry count.
  const int32_t polygons = CountPolygons(m);
  PolygonLoops loops;
  GatherPolygonLoops(m, polygons, loops);
  std::vector<int32_t> counts(size_t(m.Vertices.GetAmount()), 0);
  for (int32_t p = 0; p < polygons; ++p)
    for (int32_t k = 1; k < loops.Count(p); ++k) {
      const int32_t v = VertexOf(m, loops.Of(p)[k]);
      if (v >= 0 && v < int32_t(counts.size())) ++counts[size_t(v)];
    }
  std::vector<int32_t> least(size_t(polygons), 1000000), greatest(size_t(polygons), 0);
  for (int32_t p = 0; p < polygons; ++p)
    for (int32_t k = 0; k < loops.Count(p); ++k) {
      const int32_t v = VertexOf(m, loops.Of(p)[k]);
      if (v < 0 || v >= int32_t(counts.size())) continue;
      least[size_t(p)] = std::min(least[size_t(p)], counts[size_t(v)]);
      greatest[size_t(p)] = std::max(greatest[size_t(p)], counts[size_t(v)]);
    }
  auto alike = [&](int32_t p, int32_t q) {
    if (p < 0 || q < 0 || p >= polygons || q >= polygons) return false;
    return least[size_t(p)] == least[size_t(q)] && greatest[size_t(p)] == greatest[size_t(q)] &&
           loops.Count(p) == loops.Count(q);
  };

  FaceMapStorage.Clear();
  RedFaceList.NValues = BlueFaceList.NValues = 0;
  // The model's partner tables were filled from the previous pairing: made again on their next use.
  m.SymmPartner.Free();
  m.SymmPartnerInv.Free();
  SideMapStorage.Clear();
  if (FacePolygonTable.GetAmount() == 0) return result;

  std::vector<int32_t> redSeeds, blueSeeds;
  const int32_t T = FacePolygonTable.GetAmount();
  for (int32_t f = 0; f < T; ++f) {
    const int32_t p = FacePolygonTable[f];
    if (p == -1) continue;
    for (int32_t i = 0; i < PickedPairList.GetAmount(); ++i) {
      if (p == PickedPairList[i].First) redSeeds.push_back(f);
      if (p == PickedPairList[i].Second) blueSeeds.push_back(f);
    }
  }
  bool seeded = false;
  for (size_t i = 0; i < redSeeds.size() && !seeded; ++i)
    for (size_t j = 0; j < blueSeeds.size(); ++j) {
      const int32_t r = AdjacentFaceRotation(m, redSeeds[i], blueSeeds[j]);
      if (r == -1) continue;
      StorePair(redSeeds[i], blueSeeds[j], r);
      seeded = true;
      break;
    }
  ++MatchStepLimit;

  if (!seeded) {
    for (int32_t i = 0; i < PickedPairList.GetAmount() && !seeded; ++i) {
      const PickedPair pair = PickedPairList[i];
      if (pair.First < 0 || pair.Second < 0 || pair.First >= polygons || pair.Second >= polygons) continue;
      int32_t v1 = -1, v2 = -1;
      float best = 1.0e9f;
      for (int32_t a = 0; a < loops.Count(pair.First); ++a)
        for (int32_t b = 0; b < loops.Count(pair.Second); ++b) {
          const int32_t va = VertexOf(m, loops.Of(pair.First)[a]), vb = VertexOf(m, loops.Of(pair.Second)[b]);
          if (va < 0 || vb < 0 || va >= m.Vertices.GetAmount() || vb >= m.Vertices.GetAmount()) continue;
          const float d = m.Vertices[va].Pos.distance(m.Vertices[vb].Pos);
          if (d < best) {
            best = d;
            v1 = va;
            v2 = vb;
          }
        }
      if (v1 < 0) continue;
      // The last seed face holding the vertex wins, with the entry index that names it.
      auto search = [&](const std::vector<int32_t>& seeds, int32_t v, int32_t& face, int32_t& corner) {
        int32_t loop[6];
        for (int32_t f : seeds) {
          const int32_t n = FaceLoop(m, f, loop, 6);
          for (int32_t c = 0; c < n; ++c)
            if (VertexOf(m, loop[c]) == v) {
              face = f;
              corner = c;
              break;
            }
        }
      };
      int32_t fr = -1, cr = 0, fb = -1, cb = 0;
      search(redSeeds, v1, fr, cr);
      search(blueSeeds, v2, fb, cb);
      if (fr < 0 || fb < 0) continue;
      // Corner c of the face meets corner (R - c - 1) of its partner, so R = c_red + c_blue + 1.
      StorePair(fr, fb, (cr + cb + 1) % 4);
      seeded = true;
    }
  }

  int32_t mismatches = 0;
  for (int32_t k = 0; k < RedFaceList.GetAmount() && k < BlueFaceList.GetAmount(); ++k) {
    const int32_t fa = RedFaceList[k], fb = BlueFaceList[k];
    const SymmetryPartner* entry = FindSymmetryPartner(fa);
    if (!entry || fa >= m.FaceRecords.GetAmount() || fb >= m.FaceRecords.GetAmount()) continue;
    const int32_t R = entry->Rotation;
    const FaceRecord& ra = m.FaceRecords[fa];
    const FaceRecord& rb = m.FaceRecords[fb];
    const int32_t slotsA[4] = {ra.NbrU0, ra.NbrV0, ra.NbrU1, ra.NbrV1};
    const int32_t slotsB[4] = {rb.NbrU0, rb.NbrV0, rb.NbrU1, rb.NbrV1};
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t na = slotsA[i], nb = slotsB[(R + 4 - i) % 4];
      if (na < 0 || nb < 0) continue;
      const int32_t p1 = PolygonOfFace(na), p2 = PolygonOfFace(nb);
      if (p1 == p2 || p1 == -1 || p2 == -1) continue;
      if (FindSymmetryPartner(na) || FindSymmetryPartner(nb)) continue;
      if (!alike(p1, p2)) {
        ++mismatches;
        continue;
      }
      const int32_t r1 = AdjacentFaceRotation(m, fa, na), r2 = AdjacentFaceRotation(m, nb, fb);
      // Neighbour slots that do not share an edge with the face give no rotation: such a pair cannot be
      // placed and is counted as not matched rather than stored with a made-up code.
      if (r1 < 0 || r2 < 0) {
        ++mismatches;
        continue;
      }
      StorePair(na, nb, ((r1 + r2 - R) % 4 + 4) % 4);
      SideMapStorage.Replace(UniKey1(uint32_t(p1)), 0);
      SideMapStorage.Replace(UniKey1(uint32_t(p2)), 1);
      if (RedFaceList.GetAmount() > MatchStepLimit) {
        result.Pairs = RedFaceList.GetAmount();
        result.Mismatches = mismatches;
        return result;
      }
    }
  }

  result.Pairs = RedFaceList.GetAmount();
  result.Mismatches = mismatches;
  if (result.Pairs > 0) {
    if (mismatches == 0) {
      result.MessageKey = "SYMM_SUCCESS";
      result.MessageMs = 800;
    } else if (mismatches < result.Pairs / 30) {
      result.MessageKey = "SYMM_NOTFULL";
      result.MessageMs = 1500;
    } else {
      result.MessageKey = "SYMM_FAILURE";
      result.MessageMs = 1500;
    }
  }
  return result;
}

void ResetSymmetryModelData() {
  RedFaceList.NValues = BlueFaceList.NValues = 0;
  FacePolygonTable.NValues = 0;
  SideMapStorage.Clear();
  // The face indices of the pairing mean nothing for another model.
  FaceMapStorage.Clear();
}

void WriteSymmetryPicks(PolyMesh& m, BinStream& out) {
  out.WriteDWORD(uint32_t(m.FaceRecords.GetAmount()));
  out.WriteDWORD(uint32_t(PickedPairList.GetAmount()));
  for (int32_t i = 0; i < PickedPairList.GetAmount(); ++i) {
    out.WriteDWORD(uint32_t(PickedPairList[i].First));
    out.WriteDWORD(uint32_t(PickedPairList[i].Second));
  }
}

bool ReadSymmetryPicks(PolyMesh& m, const uint8_t* data, int32_t size) {
  auto u32 = [&](int32_t at) {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return v;  // little-endian host
  };
  if (!data || size < 8) return false;
  if (u32(0) != uint32_t(m.FaceRecords.GetAmount())) return false;
  const uint32_t n = u32(4);
  if (n > uint32_t(size - 8) / 8) return false;
  PickedPairList.NValues = 0;
  for (uint32_t i = 0; i < n; ++i)
    PickedPairList.Add(PickedPair{int32_t(u32(int32_t(8 + 8 * i))), int32_t(u32(int32_t(12 + 8 * i)))});
  return true;
}
