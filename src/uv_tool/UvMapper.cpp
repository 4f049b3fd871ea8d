// UvMapper: construction from the painted model, the topology walks (clusters, loops, neighbours), picking,
// smoothing and writing new texture coordinates back. The marks record is in UvMapperMarks.cpp.
#include "uv_tool/UvMapper.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenState.h"
#include "uv_tool/ClusterResult.h"
#include "uv_tool/UnwrapJob.h"

namespace {

// The cast turns a negative index into a very large unsigned key, so a bad index still makes a
// valid key of its own.
UniKey1 Key1(int32_t k) { return UniKey1(uint32_t(k)); }
// Puts the lower vertex first, so both polygons at an edge reach the same table entry whichever
// way they run along it: (7, 3) and (3, 7) both give the key (3, 7).
UniKey2<> EdgeOf(int32_t p, int32_t q) { return p < q ? UniKey2<>(uint32_t(p), uint32_t(q)) : UniKey2<>(uint32_t(q), uint32_t(p)); }

// A texture coordinate as a value of the seam finder's table (exact comparison).
struct UvPair {
  // No tolerance is applied: coordinates that differ only in the last bit count as two, which
  // matters where the seam finder counts distinct values per edge.
  float u = 0, v = 0;
  bool operator==(const UvPair& o) const { return u == o.u && v == o.v; }
};

// Distance from a point to the line through a and b (to a when they coincide).
float DistanceToLine(const Vector3D& h, const Vector3D& a, const Vector3D& b) {
  const Vector3D ab = b - a;
  const float len = std::sqrt(ab.dot(ab));
  if (len == 0) {
    const Vector3D d = h - a;
    return std::sqrt(d.dot(d));
  }
  // The cross product's length is the area of the parallelogram over ab, so dividing by the base
  // gives the height. With a = (0,0,0), b = (2,0,0), h = (1,3,0) the length is 6 and the distance
  // 6 / 2 = 3. The line is unbounded: a point beyond either end is still measured to its
  // extension.
  const Vector3D c = Cross(h - a, ab);
  return std::sqrt(c.dot(c)) / len;
}

}  // namespace

// The delete needs the full type, which this file has from ClusterResult.h. A null result is
// allowed.
void DeleteClusterResult(ClusterResult* result) { delete result; }

UvMapper::UvMapper() = default;

UvMapper::~UvMapper() { Clear(); }

// Clears the pointer after the delete, so a second call on the same cluster does nothing.
void UvMapper::DeleteResult(UvCluster& cluster) {
  DeleteClusterResult(cluster.Result);
  cluster.Result = nullptr;
}

void UvMapper::CancelJobResult() {
  if (Job) Job->Cancel();
}

// Unwraps in the calling thread, on an input copied out of the mapper. The result is handed to the
// caller and not stored in the cluster; only the area ratios are written back into the faces.
ClusterResult* UvMapper::UnwrapCluster(int32_t c) {
  UnwrapInput input;
  CopyUnwrapInput(*this, c, input);
  std::vector<UnwrapRatio> ratios;
  ClusterResult* result = UnwrapClusterInput(input, ratios, nullptr);
  for (const UnwrapRatio& r : ratios)
    if (r.Polygon >= 0 && r.Polygon < Faces.GetAmount()) Faces.Values[r.Polygon].AreaRatio = r.Ratio;
  return result;
}

void UvMapper::Clear() {
  // The job is cancelled before any table or cluster is released.
  CancelJobResult();
  Rebuild = false;
  Faces.Free();
  PolyVerts.Clear();
  PolyUVs.Clear();
  VertNeighbours.Clear();
  Positions.Free();
  UVs.Free();
  EdgePolys.Clear();
  Seams.Clear();
  // Must come before Clusters.Free(): the clusters hold their results by raw pointer, and this
  // walk over the array is what deletes them.
  FreeClusterResults();
  Clusters.Free();
  UserSeeds = 0;
  LoopPreview.Free();
  PolygonFace.Free();
  PolyStart.clear();
  PolyList.clear();
  NeighbourStart.clear();
  NeighbourList.clear();
}

// Gives the vertex ring with its first vertex repeated at the end, as the model's corner lists
// hold it, so a quad gives 5 entries and the pairs (k - 1, k) are exactly its 4 edges. Reads the
// flat copy when there is one, otherwise the hash table. An unknown polygon gives an empty list.
int32_t UvMapper::GetPolygon(int32_t polygon, DynArray<int32_t, 15>& out) {
  out.NValues = 0;
  if (HasPolygonCopy()) {
    if (polygon < 0 || polygon >= Faces.GetAmount()) return 0;
    for (int32_t i = PolyStart[size_t(polygon)]; i < PolyStart[size_t(polygon) + 1]; ++i) out.Add(PolyList[size_t(i)]);
    return out.GetAmount();
  }
  ForEachOfKey(PolyVerts, Key1(polygon), [&](auto& el) {
    out.Add(el.value);
    return true;
  });
  return out.GetAmount();
}

void UvMapper::BuildFromModel(PolyMesh& model) {
  Clear();
  int32_t vertexCount = 0, polygonCount = 0;
  // Read as the lists are held: an opened model's stay flat.
  model.PolyCorners.ForEachEntry([&](uint32_t polygon, int32_t corner) {
    // The count is the highest polygon index plus one, so an index without corners still gets a
    // face entry and indices stay equal to the model's.
    polygonCount = std::max(polygonCount, int32_t(polygon) + 1);
    if (corner >= 0 && corner < model.Corners.GetAmount())
      vertexCount = std::max(vertexCount, model.Corners.Values[corner].PosIndex + 1);
  });
  Seams.Clear();
  Positions.Reserve(vertexCount);
  // Positions are held in view scale, not in model units. A vertex index beyond the model's list
  // gets a default position so that later indexing stays in range.
  for (int32_t i = 0; i < vertexCount; ++i)
    Positions.Add(i < model.Vertices.GetAmount() ? model.Vertices.Values[i].Pos * model.ViewScale : Vector3D());

  UniHash<UniKey2<>, UvPair, 3517> coords;  // edge -> the distinct coordinates its corners use
  std::unordered_map<uint64_t, std::vector<int32_t>> edgePolygons;  // as EdgePolys, in the same order
  auto edgeWord = [](const UniKey2<>& e) { return uint64_t(e.k1) << 32 | e.k2; };
  Faces.Reserve(polygonCount);
  PolyStart.clear();
  PolyList.clear();
  PolyStart.reserve(size_t(polygonCount) + 1);
  for (int32_t j = 0; j < polygonCount; ++j) {
    Faces.Add(UvFace());
    PolyStart.push_back(int32_t(PolyList.size()));
    int32_t prevVertex = -1;
    UvPair prevUv;
    bool first = true;
    ForEachOfKey(model.PolyCorners, Key1(j), [&](auto& el) {
      const int32_t corner = el.value;
      // A corner out of range is passed over without touching prevVertex, so the next valid corner
      // forms an edge with the last valid one.
      if (corner < 0 || corner >= model.Corners.GetAmount()) return true;
      const CornerRecord& cr = model.Corners.Values[corner];
      const int32_t q = cr.PosIndex;
      const UvPair uv{cr.U, cr.V};
      PolyVerts.Add(Key1(j), q);
      PolyList.push_back(q);
      // The first corner has no predecessor; the edge back to it comes from the closing repeat at
      // the end of the list.
      if (!first) {
        const int32_t p = prevVertex;
        const UniKey2<> e = EdgeOf(p, q);
        EdgePolys.Add(e, j);
        edgePolygons[edgeWord(e)].push_back(j);
        VertNeighbours.AddUnique(Key1(p), q);
        VertNeighbours.AddUnique(Key1(q), p);
        // Both ends' coordinates go into one set per edge. Where the two sides agree the set holds
        // 2 values; a split at one end makes it 3, at both ends 4.
        coords.AddUnique(e, uv);
        coords.AddUnique(e, prevUv);
      }
      first = false;
      prevVertex = q;
      prevUv = uv;
      return true;
    });
  }
  // One extra start closes the last range, so polygon j's vertices are always PolyStart[j] up to,
  // but not including, PolyStart[j + 1].
  PolyStart.push_back(int32_t(PolyList.size()));
  // Each polygon's neighbour across each of its edges: the first other polygon listed for the edge.
  NeighbourStart.clear();
  NeighbourList.clear();
  NeighbourStart.reserve(size_t(polygonCount) + 1);
  for (int32_t j = 0; j < polygonCount; ++j) {
    NeighbourStart.push_back(int32_t(NeighbourList.size()));
    for (int32_t k = PolyStart[size_t(j)] + 1; k < PolyStart[size_t(j) + 1]; ++k) {
      const UniKey2<> e = EdgeOf(PolyList[size_t(k) - 1], PolyList[size_t(k)]);
      const auto it = edgePolygons.find(edgeWord(e));
      if (it == edgePolygons.end()) continue;
      // At most one neighbour is kept per edge. If polygons 4, 7 and 9 share an edge, 4 gets 7,
      // while 7 and 9 both get 4. A border edge adds nothing, so a polygon can have fewer entries
      // than edges.
      for (int32_t other : it->second)
        if (other != j) {
          NeighbourList.push_back(UvNeighbour{int32_t(e.k1), int32_t(e.k2), other});
          break;
        }
    }
  }
  NeighbourStart.push_back(int32_t(NeighbourList.size()));
  // An edge whose corners use three or more distinct coordinates has different coordinates on its two sides.
  {
    decltype(coords)::Cursor c;
    coords.FindAll(c);
    for (int32_t i; (i = coords.NextIndex(c)) >= 0;) {
      auto* el = coords.GetElement(i);
      // The table holds several entries per edge. Find gives the address of the first one, so
      // comparing addresses lets exactly one entry per edge through.
      if (coords.Find(el->key) != &el->value) continue;  // each edge once, at its first entry
      if (coords.Count(el->key) >= 3) Seams.Add(el->key, 1);
    }
  }
  ComputeFaceNormals();
  // Comes last because growing needs the faces, the neighbour lists and the seams. Clear() left no
  // clusters, so any made here are automatic ones.
  GrowClusters(&Seams);
}

// Averages the corner positions. The first entry is skipped because the closing repeat brings the
// same vertex again: the list 5, 8, 9, 5 averages 8, 9 and 5. Returns the zero vector when no
// corner is usable.
Vector3D UvMapper::FaceCentre(int32_t polygon) {
  Vector3D sum;
  int32_t n = 0;
  bool first = true;
  ForEachOfKey(PolyVerts, Key1(polygon), [&](auto& el) {
    if (!first && el.value >= 0 && el.value < Positions.GetAmount()) {
      sum += Positions.Values[el.value];
      ++n;
    }
    first = false;
    return true;
  });
  return n ? sum * (1.0f / float(n)) : sum;
}

// Adds the cross products of the triangles between the centre and each edge. Each one's length is
// twice its triangle's area, so large triangles weigh more and a polygon that isn't flat gets a
// balanced normal.
Vector3D UvMapper::FaceNormal(int32_t polygon) {
  const Vector3D c = FaceCentre(polygon);
  DynArray<int32_t, 15> list;
  GetPolygon(polygon, list);
  Vector3D sum;
  for (int32_t k = 1; k < list.GetAmount(); ++k) {
    const int32_t p = list.Values[k - 1], q = list.Values[k];
    if (p < 0 || q < 0 || p >= Positions.GetAmount() || q >= Positions.GetAmount()) continue;
    sum += Cross(Positions.Values[p] - c, Positions.Values[q] - c);
  }
  sum.normalize();
  return sum;
}

void UvMapper::ComputeFaceNormals() {
  for (int32_t p = 0; p < Faces.GetAmount(); ++p) Faces.Values[p].Normal = FaceNormal(p);
}

// The smallest distance from the centre to the line of any edge, 0.5 for a unit square. Stays at
// 1,000,000 when the polygon has no usable edge.
float UvMapper::FaceInradius(int32_t polygon) {
  const Vector3D c = FaceCentre(polygon);
  DynArray<int32_t, 15> list;
  GetPolygon(polygon, list);
  float best = 1000000.0f;
  for (int32_t k = 1; k < list.GetAmount(); ++k) {
    const int32_t p = list.Values[k - 1], q = list.Values[k];
    if (p < 0 || q < 0 || p >= Positions.GetAmount() || q >= Positions.GetAmount()) continue;
    best = std::min(best, DistanceToLine(c, Positions.Values[p], Positions.Values[q]));
  }
  return best;
}

void UvMapper::FaceNeighbours(int32_t polygon, DynArray<UvNeighbour, 15>& out) {
  out.NValues = 0;
  if (HasNeighbourCopy()) {
    if (polygon < 0 || polygon >= Faces.GetAmount()) return;
    for (int32_t i = NeighbourStart[size_t(polygon)]; i < NeighbourStart[size_t(polygon) + 1]; ++i)
      out.Add(NeighbourList[size_t(i)]);
    return;
  }
  // Without the flat copy the same answer comes from the edge table: returning false stops at the
  // first polygon other than this one.
  DynArray<int32_t, 15> list;
  GetPolygon(polygon, list);
  for (int32_t k = 1; k < list.GetAmount(); ++k) {
    const UniKey2<> e = EdgeOf(list.Values[k - 1], list.Values[k]);
    ForEachOfKey(EdgePolys, e, [&](auto& el) {
      if (el.value == polygon) return true;
      out.Add(UvNeighbour{int32_t(e.k1), int32_t(e.k2), el.value});
      return false;
    });
  }
}

// The first pass checks that the polygon really lies on the edge, the second takes the first other
// polygon there. -1 means either that it isn't on the edge or that nothing is across it.
int32_t UvMapper::FaceAcrossEdge(int32_t polygon, int32_t low, int32_t high) {
  const UniKey2<> e = EdgeOf(low, high);
  bool has = false;
  ForEachOfKey(EdgePolys, e, [&](auto& el) {
    has = el.value == polygon;
    return !has;
  });
  if (!has) return -1;
  int32_t other = -1;
  ForEachOfKey(EdgePolys, e, [&](auto& el) {
    if (el.value == polygon) return true;
    other = el.value;
    return false;
  });
  return other;
}

// Relies on the user's seeds standing first in Clusters: with UserSeeds 2 and 5 clusters, entries
// 2 to 4 go. Every polygon loses its id, those of the kept seeds too, so the caller has to assign
// ids again.
void UvMapper::DropAutoClusters() {
  for (int32_t p = 0; p < Faces.GetAmount(); ++p) Faces.Values[p].Cluster = -1;
  const int32_t keep = std::clamp(UserSeeds, 0, Clusters.GetAmount());
  for (int32_t i = keep; i < Clusters.GetAmount(); ++i) DeleteResult(Clusters.Values[i]);
  Clusters.Del(keep, Clusters.GetAmount() - keep);
}

void UvMapper::FreeClusterResults() {
  for (int32_t i = 0; i < Clusters.GetAmount(); ++i) DeleteResult(Clusters.Values[i]);
}

// Spreads ids breadth first, one ring per pass for all clusters together, so a contested polygon
// goes to the cluster that reaches it in fewer steps, and on a tie to the one earlier in the
// frontier. When the spread stops, the lowest polygon without an id seeds a new cluster, until
// none is left. With null seams nothing blocks the spread.
void UvMapper::GrowClusters(UvEdgeTable* seams) {
  DynArray<int32_t, 15> frontier, next;
  DynArray<UvNeighbour, 15> around;
  for (int32_t p = 0; p < Faces.GetAmount(); ++p)
    if (Faces.Values[p].Cluster != -1) frontier.Add(p);
  int32_t lowestFree = 0;  // every polygon below it has an id
  for (;;) {
    while (frontier.GetAmount() > 0) {
      next.NValues = 0;
      for (int32_t i = 0; i < frontier.GetAmount(); ++i) {
        const int32_t b = frontier.Values[i];
        FaceNeighbours(b, around);
        for (int32_t k = 0; k < around.GetAmount(); ++k) {
          const UvNeighbour& nb = around.Values[k];
          if (seams && seams->Find(UniKey2<>(uint32_t(nb.Low), uint32_t(nb.High)))) continue;
          if (nb.Polygon < 0 || nb.Polygon >= Faces.GetAmount()) continue;
          UvFace& g = Faces.Values[nb.Polygon];
          // An id once given is never overwritten, so each polygon enters the frontier at most
          // once and the loop ends.
          if (g.Cluster != -1) continue;
          g.Cluster = Faces.Values[b].Cluster;
          next.Add(nb.Polygon);
        }
      }
      std::swap(frontier, next);
    }
    while (lowestFree < Faces.GetAmount() && Faces.Values[lowestFree].Cluster != -1) ++lowestFree;
    if (lowestFree >= Faces.GetAmount()) return;
    UvCluster c;
    c.Seed = lowestFree;
    // Keeps id = index + 1: the new entry lands at index GetAmount(), so after 3 clusters it gets
    // id 4.
    c.Id = Clusters.GetAmount() + 1;
    Clusters.Add(c);
    Faces.Values[lowestFree].Cluster = c.Id;
    frontier.Add(lowestFree);
  }
}

void UvMapper::Recluster() {
  CancelJobResult();
  // Must precede the loop below, since it resets every polygon to -1, including the seeds' own.
  DropAutoClusters();
  for (int32_t i = 0; i < Clusters.GetAmount(); ++i) {
    UvCluster& c = Clusters.Values[i];
    c.Id = i + 1;
    // If two seeds name the same polygon, the later one's id stays.
    if (c.Seed >= 0 && c.Seed < Faces.GetAmount()) Faces.Values[c.Seed].Cluster = c.Id;
  }
  GrowClusters(&Seams);
  Rebuild = true;
}

bool UvMapper::IsSeam(int32_t low, int32_t high) { return Seams.Find(EdgeOf(low, high)) != nullptr; }

// Continues the path a to b with the neighbour of b that lies straightest ahead. Returns -1 at an
// odd number of neighbours, unless allowed, since there no edge lies opposite the incoming one.
int32_t UvMapper::NextLoopVertex(int32_t a, int32_t b, bool allowOddValence) {
  if (a == -1 || b == -1) return -1;
  if (a < 0 || b < 0 || a >= Positions.GetAmount() || b >= Positions.GetAmount()) return -1;
  DynArray<int32_t, 15> around;
  ForEachOfKey(VertNeighbours, Key1(b), [&](auto& el) {
    around.Add(el.value);
    return true;
  });
  if (around.GetAmount() % 2 == 1 && !allowOddValence) return -1;
  Vector3D d = Positions.Values[b] - Positions.Values[a];
  d.normalize();
  int32_t chosen = -1;
  // The comparison is strict, so a neighbour pointing exactly back, with dot product -1, isn't
  // chosen.
  float best = -1.0f;
  for (int32_t k = 0; k < around.GetAmount(); ++k) {
    const int32_t c = around.Values[k];
    if (c == a || c < 0 || c >= Positions.GetAmount()) continue;
    Vector3D dc = Positions.Values[c] - Positions.Values[b];
    dc.normalize();
    const float dot = dc.dot(d);
    if (dot > best) {
      best = dot;
      chosen = c;
    }
  }
  // A seam on any other edge at b ends the loop there, so loops stop at seams they would cross. A
  // seam on the chosen edge itself doesn't stop it.
  for (int32_t k = 0; k < around.GetAmount(); ++k) {
    const int32_t c = around.Values[k];
    if (c == a || c == chosen) continue;
    if (IsSeam(b, c)) return -1;
  }
  return chosen;
}

// Two walks start from the edge, one onward past b and one past a, each taking at most one edge
// per pass, so 10 steps add up to 20 edges to the first. The list isn't emptied, and a walk ends
// on meeting an edge already in it, including one the other walk added.
void UvMapper::CollectLoop(int32_t a, int32_t b, DynArray<UvEdge, 15>& list, int32_t steps) {
  list.Add(UvEdge{a, b});
  struct Walk {
    int32_t prev, cur;
    bool live;
  } walks[2] = {{a, b, true}, {b, a, true}};
  for (int32_t s = 0; s < steps && (walks[0].live || walks[1].live); ++s) {
    for (Walk& w : walks) {
      if (!w.live) continue;
      const int32_t c = NextLoopVertex(w.prev, w.cur, false);
      if (c == -1) continue;  // tried again in the next pass
      const UvEdge e{std::min(w.cur, c), std::max(w.cur, c)};
      w.prev = w.cur;
      w.cur = c;
      if (list.find(e) < 0)
        list.Add(e);
      else
        w.live = false;
    }
  }
}

// Inverts the face-to-polygon list: {2, 0} over 3 polygons gives {1, -1, 0}. If several faces name
// one polygon the last wins; a polygon left at -1 counts as hidden.
void UvMapper::SetFacePolygons(const int32_t* facePolygon, int32_t faceCount) {
  PolygonFace.Free();
  PolygonFace.AddRepeat(-1, Faces.GetAmount());
  for (int32_t f = 0; f < faceCount; ++f) {
    const int32_t p = facePolygon[f];
    if (p >= 0 && p < PolygonFace.GetAmount()) PolygonFace.Values[p] = f;
  }
}

bool UvMapper::IsPolygonShown(int32_t polygon, PolyMesh& model) {
  // With no face map set, every polygon is shown.
  if (PolygonFace.GetAmount() == 0) return true;
  if (polygon < 0 || polygon >= PolygonFace.GetAmount()) return false;
  const int32_t f = PolygonFace.Values[polygon];
  return f >= 0 && f < model.FaceRecords.GetAmount() && model.FaceRecords[f].IsVisible();
}

UvPick UvMapper::Pick(float x, float y, bool pickVertex, bool pickEdge, bool pickPolygon, PolyMesh& model) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return UvPick();
  const Line3D ray = camera->GetPickRay(x, y);
  Vector3D origin = ray.o, direction = ray.dir;
  // The ray is moved into the mapper's space instead of the polygons. The origin is a point and is
  // scaled about the centre; the direction has no position, so it takes the factors alone.
  ScaleAboutCenter(origin, PenAxisSign);
  direction *= PenAxisSign;
  return PickRay(origin, direction, pickVertex, pickEdge, pickPolygon, model);
}

UvPick UvMapper::PickRay(const Vector3D& o, const Vector3D& d, bool pickVertex, bool pickEdge, bool pickPolygon,
                         PolyMesh& model) {
  UvPick pick;
  float nearest = 3.4028235e38f;
  DynArray<int32_t, 15> list;
  const int32_t nv = Positions.GetAmount();
  for (int32_t p = 0; p < Faces.GetAmount(); ++p) {
    if (!IsPolygonShown(p, model)) continue;
    const int32_t n = GetPolygon(p, list) - 1;  // corners without the closing repeat
    // A fan from corner 0: a quad has n = 4 and gives the triangles (0, 1, 2) and (0, 2, 3).
    for (int32_t j = 2; j < n; ++j) {
      const int32_t a = list.Values[0], b = list.Values[j - 1], c = list.Values[j];
      if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
      float u = 0, v = 0;
      const float t = IntersectRayTriangle(o, d, Positions.Values[a], Positions.Values[b], Positions.Values[c], u, v);
      // Hits behind the origin are refused, and among the rest the nearest wins, so hidden
      // polygons don't cover what lies behind them.
      if (t > 0 && t < nearest) {
        nearest = t;
        pick.RayPolygon = p;
      }
    }
  }
  if (pick.RayPolygon < 0) return pick;
  const Vector3D hit = o + d * nearest;
  pick.Point = hit;
  const int32_t p = pick.RayPolygon;
  // Stays this large when polygons aren't asked for, so the centre doesn't compete with edges and
  // vertices.
  float dc = 1000000.0f;
  if (pickPolygon) {
    const Vector3D r = hit - FaceCentre(p);
    dc = std::sqrt(r.dot(r));
  }
  GetPolygon(p, list);
  float dv = 3.4028235e38f, de = 3.4028235e38f;
  int32_t vertex = -1, low = -1, high = -1;
  for (int32_t k = 0; k < list.GetAmount(); ++k) {
    const int32_t q = list.Values[k];
    if (q < 0 || q >= nv) continue;
    const Vector3D r = hit - Positions.Values[q];
    const float dist = std::sqrt(r.dot(r));
    if (dist < dv) {
      dv = dist;
      vertex = q;
    }
    if (k == 0) continue;
    const int32_t prev = list.Values[k - 1];
    if (prev < 0 || prev >= nv) continue;
    // The factor handicaps edges, which would otherwise win nearly everywhere. In a unit square, a
    // hit 0.2 above the middle of the lower edge scores 0.32 against 0.3 to the centre and picks
    // the polygon; at 0.15 it is 0.24 against 0.35 and picks the edge.
    const float line = DistanceToLine(hit, Positions.Values[prev], Positions.Values[q]) * 1.6f;
    if (line < de) {
      de = line;
      low = std::min(prev, q);
      high = std::max(prev, q);
    }
  }
  // If the nearest kind wasn't asked for, the pick falls through to the polygon when that is
  // wanted. Otherwise only RayPolygon and Point are set.
  if (dv > de && de < dc && pickEdge) {
    pick.EdgeLow = low;
    pick.EdgeHigh = high;
  } else if (dv < de && dv < dc && pickVertex) {
    pick.Vertex = vertex;
  } else if (pickPolygon) {
    pick.Polygon = p;
  }
  return pick;
}

// One smoothing step by the Catmull-Clark vertex rule, without subdividing. Only Positions
// changes; the faces' stored normals stay until ComputeFaceNormals runs.
void UvMapper::SmoothPositions() {
  const int32_t nv = Positions.GetAmount();
  DynArray<Vector3D, 15> faceSum, next;
  DynArray<int32_t, 15> faceCount;
  faceSum.AddRepeat(Vector3D(), nv);
  faceCount.AddRepeat(0, nv);
  DynArray<int32_t, 15> list;
  for (int32_t p = 0; p < Faces.GetAmount(); ++p) {
    const Vector3D c = FaceCentre(p);
    GetPolygon(p, list);
    // Starting at 1 skips the first copy of the repeated vertex, so a polygon's centre counts once
    // at each of its corners.
    for (int32_t k = 1; k < list.GetAmount(); ++k) {
      const int32_t q = list.Values[k];
      if (q < 0 || q >= nv) continue;
      faceSum.Values[q] += c;
      ++faceCount.Values[q];
    }
  }
  next.Reserve(nv);
  for (int32_t i = 0; i < nv; ++i) {
    const Vector3D P = Positions.Values[i];
    Vector3D R;
    int32_t n = 0;
    ForEachOfKey(VertNeighbours, Key1(i), [&](auto& el) {
      if (el.value >= 0 && el.value < nv) {
        R += Positions.Values[el.value];
        ++n;
      }
      return true;
    });
    if (n == 0 || faceCount.Values[i] == 0) {
      next.Add(P);  // a vertex in no polygon keeps its place
      continue;
    }
    const Vector3D F = faceSum.Values[i] * (1.0f / float(faceCount.Values[i]));
    R = R * (1.0f / float(n));
    // F is the mean of the polygon centres, R of the neighbours; the weights 1, 1 and n - 2 over n
    // add up to 1. With n = 4, P at height 1, R at 0 and F at 0.25, the new height is (0.25 + 0 +
    // 2) / 4 = 0.5625.
    next.Add((F + R + P * float(n - 2)) * (1.0f / float(n)));
  }
  // Stored only now, so every vertex was computed from the old positions and the order of vertices
  // has no effect.
  Positions = next;
}

// Builds a fresh corner list and points each polygon at it. Polygons share a new corner when
// vertex, NIndex, coordinate record and orientation all agree; the first one to need it supplies
// the tangent frame.
void UvMapper::WriteUVsToModel(PolyMesh& model) {
  CornerArray corners;  // each a copy of an old corner with its tangent frame and imported pair
  UniHash<UniKey4<>, int32_t, 3517> made;  // (vertex, second word, record, orientation) -> new corner
  UniHash<UniKey1, int32_t, 3517> kept;    // old corner -> its copy, for corners without a new coordinate
  struct Noted {
    int32_t vertex, record;
  };
  DynArray<Noted, 15> noted;
  DynArray<int32_t, 15> collected, oldCorners;
  const int32_t faceCount = model.FaceRecords.GetAmount();
  for (int32_t i = 0; i < faceCount; ++i) {
    noted.NValues = 0;
    float u0 = 0, v0 = 0, up = 0, vp = 0, area = 0;
    int32_t k = 0;
    ForEachOfKey(PolyUVs, Key1(i), [&](auto& el) {
      const int32_t r = el.value;
      if (r < 0 || r >= UVs.GetAmount()) return true;
      const UvRecord& rec = UVs.Values[r];
      if (k == 0) {
        u0 = rec.U;
        v0 = rec.V;
      } else if (k >= 2) {
        // Sums twice the signed area of a fan from the first record; only the sign is used. (0,0),
        // (1,0), (0,1) gives -1 and so flag 1, the reverse order gives flag 0, and zero area
        // counts as 1. The closing repeat adds nothing.
        area += (rec.U - u0) * (vp - v0) - (rec.V - v0) * (up - u0);
      }
      up = rec.U;
      vp = rec.V;
      ++k;
      noted.Add(Noted{rec.Vertex, r});
      return true;
    });
    const uint32_t flag = area > 0 ? 0 : 1;
    oldCorners.NValues = 0;
    ForEachOfKey(model.PolyCorners, Key1(i), [&](auto& el) {
      oldCorners.Add(el.value);
      return true;
    });
    if (oldCorners.GetAmount() == 0) continue;
    collected.NValues = 0;
    for (int32_t m = 0; m < oldCorners.GetAmount(); ++m) {
      const int32_t oc = oldCorners.Values[m];
      if (oc < 0 || oc >= model.Corners.GetAmount()) continue;
      const CornerRecord& c = model.Corners.Values[oc];
      int32_t record = -1;
      // Matches by vertex and takes the first record, so the closing repeat gets the same record
      // as the polygon's first corner.
      for (int32_t t = 0; t < noted.GetAmount(); ++t)
        if (noted.Values[t].vertex == c.PosIndex) {
          record = noted.Values[t].record;
          break;
        }
      if (record < 0) {
        // No new coordinate for this corner: it keeps its own, so the polygon keeps all its corners.
        int32_t* copy = kept.Find(Key1(oc));
        // An old corner used by several polygons is copied once and stays shared.
        if (!copy) copy = kept.Add(Key1(oc), corners.Add(c, model.Corners.FrameOf(oc), model.Corners.OrigOf(oc)));
        collected.Add(*copy);
        continue;
      }
      const UniKey4<> key(uint32_t(c.PosIndex), uint32_t(c.NIndex), uint32_t(record), flag);
      int32_t* index = made.Find(key);
      if (!index) {
        CornerRecord nc = c;
        nc.U = UVs.Values[record].U;
        nc.V = UVs.Values[record].V;
        index = made.Add(key, corners.Add(nc, model.Corners.FrameOf(oc), model.Corners.OrigOf(oc)));
      }
      collected.Add(*index);
    }
    // The old lists go first, or the new indices would be added behind the old ones. Both tables
    // then get the same corners in the same order.
    model.PolyCorners.Remove(Key1(i), -1);
    model.Faces.Remove(Key1(i), -1);
    for (int32_t m = 0; m < collected.GetAmount(); ++m) {
      model.PolyCorners.Add(Key1(i), collected.Values[m]);
      model.Faces.Add(Key1(i), collected.Values[m]);
    }
  }
  // Replaced only after the loop, because until then polygons not yet handled still index the old
  // corners.
  model.Corners = corners;
}
