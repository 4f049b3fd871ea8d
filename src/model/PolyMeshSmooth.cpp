// Subdivision smoothing and preserved positions.
//
// Sides are consecutive corners of a face loop (closing repeat excluded). A crease side is a hard edge (its
// normal set, the distinct normal indices at both ends over all faces that have it, has more than 2
// members) or a border (one face). `SmoothSubdivided` moves edge points, then vertex points, in the manner
// of Catmull-Clark with creases; `SmoothTessellated` relaxes free vertices along their normals three
// times; `ApplyPreservedPositions` restores the old vertices and carries their displacement to the new
// points through the parentage records (weights squared). Degenerate weights leave positions unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "model/FaceChunks.h"
#include "model/ModelOps.h"
#include "model/PolyMesh.h"

namespace {
// A side's normal set needs only to tell "more than 2 members", and its face count "one face": up to two
// distinct normal indices are kept (a third only marks the set as larger) and the count stops at 2. Sixteen
// bytes a side: a pass at a million triangles holds some six million of them.
struct SideInfo {
  int32_t other = 0;  // the side's larger vertex
  int32_t normals[2] = {0, 0};
  uint8_t nNormals = 0;  // 3: more than two
  uint8_t faces = 0;     // 2: two or more
  bool Crease() const { return nNormals > 2 || faces == 1; }
  void AddFace() {
    if (faces < 2) ++faces;
  }
  void AddNormal(int32_t n) {
    if (nNormals > 2) return;
    for (int32_t i = 0; i < nNormals; ++i)
      if (normals[i] == n) return;
    if (nNormals == 2)
      nNormals = 3;
    else
      normals[nNormals++] = n;
  }
};

// The sides by their smaller vertex, each vertex's in one stretch of a shared buffer with room for exactly
// the sides it is the smaller vertex of: a lookup scans the few sides of one vertex, near those of the
// vertices before and after it. A stretch is filled from its start; its first place still free holds
// `other` -1 (no vertex has that number), so no count is kept beside it.
struct SideTable {
  std::vector<int32_t> start;
  std::vector<SideInfo> items;
  SideInfo spare;
  // roomOf(v): the number of distinct sides whose smaller vertex is v, for v in 0 .. vertices - 1.
  template <class Room>
  void Size(int32_t vertices, Room&& roomOf) {
    start.assign(size_t(vertices) + 1, 0);
    for (int32_t v = 0; v < vertices; ++v) start[size_t(v) + 1] = start[size_t(v)] + roomOf(v);
    SideInfo unused;
    unused.other = -1;
    items.assign(size_t(start.back()), unused);
  }
  // The side's record, made in the vertex's first free place when it has none. Build sizes every stretch
  // for the sides there are, so a free place is always met; were it not, the side would share a record
  // (a wrong crease) rather than write past the stretch.
  SideInfo& At(int32_t a, int32_t b) {
    if (b < a) std::swap(a, b);
    SideInfo* s = items.data() + start[size_t(a)];
    SideInfo* const end = items.data() + start[size_t(a) + 1];
    for (; s != end && s->other != -1; ++s)
      if (s->other == b) return *s;
    if (s == end) return s != items.data() + start[size_t(a)] ? s[-1] : spare;
    s->other = b;
    return *s;
  }
  // Every side with its two vertices.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (size_t a = 0; a + 1 < start.size(); ++a)
      for (int32_t k = start[a]; k < start[a + 1] && items[size_t(k)].other != -1; ++k) fn(int32_t(a), items[size_t(k)]);
  }
};

// Per-vertex lists in one buffer: vertex v owns at most `cap[v]` places from `start[v]`; entries keep the
// order they were first added in (the sums below add in that order). Once fitted, each vertex's places are
// its entries, end to end, and its count is the distance to the next vertex's start.
template <class T>
struct VertexLists {
  std::vector<int32_t> start, count;
  // The places: a block of the C library's, so that Fit gives the unused tail back where it lies instead
  // of copying the entries into a second block (the lists are the open's largest temporaries).
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T[], Free> items;
  void Size(const std::vector<int32_t>& cap) {
    start.assign(cap.size() + 1, 0);
    for (size_t v = 0; v < cap.size(); ++v) start[v + 1] = start[v] + cap[v];
    count.assign(cap.size(), 0);
    items.reset(static_cast<T*>(std::calloc(std::max<size_t>(size_t(start.back()), 1), sizeof(T))));
    if (!items) std::abort();
  }
  // Each vertex's room made its entries' number: the entries move down to their places end to end (a
  // vertex's new start is never past its old one), the counts go and the block keeps only what it holds.
  void Fit() {
    int32_t at = 0;
    for (size_t v = 0; v < count.size(); ++v) {
      const int32_t from = start[v], n = count[v];
      start[v] = at;
      if (n > 0 && from != at) std::memmove(items.get() + at, items.get() + from, sizeof(T) * size_t(n));
      at += n;
    }
    start.back() = at;
    std::vector<int32_t>().swap(count);
    fitted = true;
    if (T* kept = static_cast<T*>(std::realloc(items.get(), sizeof(T) * std::max<size_t>(size_t(at), 1)))) {
      items.release();
      items.reset(kept);
    }
  }
  const T* begin(int32_t v) const { return items.get() + start[size_t(v)]; }
  const T* end(int32_t v) const { return begin(v) + size(v); }
  T* begin(int32_t v) { return items.get() + start[size_t(v)]; }
  T* end(int32_t v) { return begin(v) + size(v); }
  int32_t size(int32_t v) const {
    return fitted ? start[size_t(v) + 1] - start[size_t(v)] : count[size_t(v)];
  }
  bool empty(int32_t v) const { return size(v) == 0; }
  void Push(int32_t v, const T& item) { items[size_t(start[size_t(v)] + count[size_t(v)]++)] = item; }
  bool fitted = false;
};

// An edge-list entry: the neighbour's vertex number, the side's crease flag in the top bit (vertex numbers
// stay below 2^31).
constexpr uint32_t kCreaseBit = 0x80000000u;

// The smoothing's view of the faces around each vertex. At a million triangles these lists are the open's
// largest temporaries, so each is made with exactly the room it fills: the neighbour lists first (a vertex's
// distinct neighbours bound its sides), then the sides, whose crease flags are copied into the neighbour
// lists before the sides go.
struct Neighbourhood {
  SideTable sides;
  VertexLists<uint32_t> edge;  // neighbour | kCreaseBit when the side is a crease
  VertexLists<int32_t> diag;

  void Build(PolyMesh& m, bool withNeighbours) {
    const int32_t nv = m.Vertices.GetAmount();
    DynArray<int32_t, 15> c;
    PolyMesh::FaceCornerLists lists;
    m.GatherFaceCorners(lists, m.FaceRecords.GetAmount());
    auto eachCorner = [&](auto&& fn) {
      for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
        c.NValues = 0;
        const int32_t n = lists.Get(f, c);
        for (int32_t k = 0; k < n; ++k) fn(c.Values, n, k);
      }
    };
    auto posOf = [&](int32_t corner) { return m.Corners[corner].PosIndex; };
    // Each vertex's distinct neighbours in the order first met (faces in order, at each corner the next
    // corner's vertex, then the previous one's): the edge lists' order. A corner adds at most two.
    std::vector<int32_t> cap(static_cast<size_t>(nv), 0);
    eachCorner([&](const int32_t* cs, int32_t, int32_t k) { ++cap[size_t(posOf(cs[k]))]; });
    {
      std::vector<int32_t> twice(cap);
      for (int32_t& k : twice) k *= 2;
      edge.Size(twice);
    }
    std::vector<uint8_t> selfSide(static_cast<size_t>(nv), 0);  // a side from the vertex to itself
    eachCorner([&](const int32_t* cs, int32_t n, int32_t k) {
      const int32_t v = posOf(cs[k]);
      for (int32_t nb : {posOf(cs[(k + 1) % n]), posOf(cs[(k + n - 1) % n])}) {
        if (nb == v) {
          selfSide[size_t(v)] = 1;
          continue;
        }
        if (std::find(edge.begin(v), edge.end(v), uint32_t(nb)) == edge.end(v)) edge.Push(v, uint32_t(nb));
      }
    });
    edge.Fit();
    // Room for every distinct side under its smaller vertex. Only order-free uses walk the whole table.
    // The corner counts are made again for the diagonals: they are not held beside the sides.
    std::vector<int32_t>().swap(cap);
    sides.Size(nv, [&](int32_t v) {
      int32_t room = selfSide[size_t(v)];
      for (const uint32_t* e = edge.begin(v); e != edge.end(v); ++e) room += int32_t(*e) > v ? 1 : 0;
      return room;
    });
    std::vector<uint8_t>().swap(selfSide);
    eachCorner([&](const int32_t* cs, int32_t n, int32_t k) {
      const CornerRecord& a = m.Corners[cs[k]];
      const CornerRecord& b = m.Corners[cs[(k + 1) % n]];
      SideInfo& s = sides.At(a.PosIndex, b.PosIndex);
      s.AddFace();
      s.AddNormal(a.NIndex);
      s.AddNormal(b.NIndex);
    });
    if (!withNeighbours) {
      edge = VertexLists<uint32_t>();
      return;
    }
    for (int32_t v = 0; v < nv; ++v)
      for (uint32_t* e = edge.begin(v); e != edge.end(v); ++e)
        if (sides.At(v, int32_t(*e)).Crease()) *e |= kCreaseBit;
    sides = SideTable();
    // Each corner adds at most one diagonal to its vertex.
    cap.assign(static_cast<size_t>(nv), 0);
    eachCorner([&](const int32_t* cs, int32_t, int32_t k) { ++cap[size_t(posOf(cs[k]))]; });
    diag.Size(cap);
    std::vector<int32_t>().swap(cap);
    eachCorner([&](const int32_t* cs, int32_t n, int32_t k) {
      const int32_t v = posOf(cs[k]);
      const int32_t d = posOf(cs[(k + 2) % n]);
      if (std::find(diag.begin(v), diag.end(v), d) == diag.end(v)) diag.Push(v, d);
    });
  }
};

// Catmull-Clark edge points, then vertex points, the new places written over the old.
void SmoothPlaces(PolyMesh& mesh, const VertexKinds& kinds) {
  Neighbourhood nb;
  nb.Build(mesh, true);
  const int32_t nv = mesh.Vertices.GetAmount();
  auto kind = [&](int32_t v) { return v < kinds.GetAmount() ? kinds.Values[v] : uint8_t(0); };
  std::vector<Vector3D> next(static_cast<size_t>(nv));
  // Each vertex's new place is made from its neighbours' old places and written apart (`next`), so the
  // vertices are done on every core in any order; its sums run over its own lists in their order.
  auto edgePoint = [&](int32_t v) {
    next[size_t(v)] = mesh.Vertices[v].Pos;
    if (kind(v) != 1) return;
    Vector3D sum, creaseSum;
    int32_t c = 0;
    for (auto it = nb.edge.begin(v); it != nb.edge.end(v); ++it) {
      const int32_t n = int32_t(*it & ~kCreaseBit);
      const bool crease = (*it & kCreaseBit) != 0;
      sum += mesh.Vertices[n].Pos;
      if (crease) {
        creaseSum += mesh.Vertices[n].Pos;
        ++c;
      }
    }
    if (c > 0)
      next[size_t(v)] = creaseSum * (1.0f / float(c));
    else if (!nb.edge.empty(v))
      next[size_t(v)] = sum * (1.0f / float(nb.edge.size(v)));
  };
  auto everyVertex = [&](auto&& fn) {
    ForFaceChunks(
        nv, 16384,
        [&](int32_t begin, int32_t end) {
          for (int32_t v = begin; v < end; ++v) fn(v);
        },
        [](int32_t) {});
  };
  everyVertex(edgePoint);
  everyVertex([&](int32_t v) { mesh.Vertices[v].Pos = next[size_t(v)]; });
  auto vertexPoint = [&](int32_t v) {
    next[size_t(v)] = mesh.Vertices[v].Pos;
    if (kind(v) != 0) return;
    const int32_t m = nb.edge.size(v);
    if (m == 0) return;
    Vector3D sum, creaseSum;
    int32_t c = 0;
    for (auto it = nb.edge.begin(v); it != nb.edge.end(v); ++it) {
      const int32_t n = int32_t(*it & ~kCreaseBit);
      const bool crease = (*it & kCreaseBit) != 0;
      sum += mesh.Vertices[n].Pos;
      if (crease) {
        creaseSum += mesh.Vertices[n].Pos;
        ++c;
      }
    }
    const Vector3D& P = mesh.Vertices[v].Pos;
    if (c >= 3) return;
    if (c == 2) {
      next[size_t(v)] = (creaseSum * 4.0f + P * 6.0f) * (1.0f / 14.0f);
    } else {
      Vector3D dsum;
      for (auto d = nb.diag.begin(v); d != nb.diag.end(v); ++d) dsum += mesh.Vertices[*d].Pos;
      const float W = (4.0f * float(m) - float(nb.diag.size(v))) / 3.0f;
      if (W == 0) return;
      Vector3D Q = sum * 4.0f - dsum;
      next[size_t(v)] = (Q * (1.0f / W) + P * float(m - 3)) * (1.0f / float(m));
    }
  };
  everyVertex(vertexPoint);
  everyVertex([&](int32_t v) { mesh.Vertices[v].Pos = next[size_t(v)]; });
}
}  // namespace

void PolyMesh::SmoothSubdivided(const VertexKinds& kinds) {
  SmoothPlaces(*this, kinds);
  // The lists and the new places are gone before the normals are made again.
  ComputeVertexNormals();
}

void PolyMesh::SmoothTessellated() {
  Neighbourhood nb;
  nb.Build(*this, false);
  const int32_t nv = Vertices.GetAmount();
  std::vector<uint8_t> fixed(static_cast<size_t>(nv), 0);
  nb.sides.ForEach([&](int32_t a, const SideInfo& side) {
    if (!side.Crease()) return;
    fixed[size_t(a)] = 1;
    fixed[size_t(side.other)] = 1;
  });
  std::vector<Vector3D> sum(static_cast<size_t>(nv)), normal(static_cast<size_t>(nv));
  std::vector<int32_t> count(static_cast<size_t>(nv));
  DynArray<int32_t, 15> c;
  FaceCornerLists lists;
  GatherFaceCorners(lists, FaceRecords.GetAmount());
  for (int iter = 0; iter < 3; ++iter) {
    std::fill(sum.begin(), sum.end(), Vector3D());
    std::fill(normal.begin(), normal.end(), Vector3D());
    std::fill(count.begin(), count.end(), 0);
    for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
      c.NValues = 0;
      int32_t n = lists.Get(f, c);
      for (int32_t k = 0; k < n; ++k) {
        const CornerRecord& ck = Corners[c.Values[k]];
        const CornerRecord& cp = Corners[c.Values[(k + n - 1) % n]];
        if (!fixed[size_t(cp.PosIndex)]) {
          sum[size_t(cp.PosIndex)] += Vertices[ck.PosIndex].Pos;
          count[size_t(cp.PosIndex)]++;
          normal[size_t(cp.PosIndex)] = Normals[cp.NIndex];
        }
        if (!fixed[size_t(ck.PosIndex)]) {
          sum[size_t(ck.PosIndex)] += Vertices[cp.PosIndex].Pos;
          count[size_t(ck.PosIndex)]++;
          normal[size_t(ck.PosIndex)] = Normals[ck.NIndex];
        }
      }
    }
    for (int32_t v = 0; v < nv; ++v) {
      if (count[size_t(v)] <= 0) continue;
      Vector3D d = sum[size_t(v)] * (1.0f / float(count[size_t(v)])) - Vertices[v].Pos;
      const Vector3D& N = normal[size_t(v)];
      Vertices[v].Pos += N * N.dot(d);
    }
  }
  ComputeVertexNormals();
}

void ApplyPreservedPositions(PolyMesh& m, const DynArray<Vector3D, 15>& saved) {
  const int32_t nv = m.Vertices.GetAmount();
  const int32_t K = std::min(saved.GetAmount(), nv);
  std::vector<Vector3D> d(static_cast<size_t>(nv));
  std::vector<float> w(static_cast<size_t>(nv), 0.0f);
  for (int32_t i = 0; i < K; ++i) {
    d[size_t(i)] = saved.Values[i] - m.Vertices[i].Pos;
    w[size_t(i)] = 1;
    m.Vertices[i].Pos = saved.Values[i];
  }
  for (int32_t r = 0; r < m.CornerParents.GetAmount(); ++r) {
    const CornerParent cp = m.CornerParents[r];
    if (cp.Corner < 0 || cp.Corner >= m.Corners.GetAmount() || cp.Parent < 0 || cp.Parent >= m.Corners.GetAmount())
      continue;
    int32_t c = m.Corners[cp.Corner].PosIndex, p = m.Corners[cp.Parent].PosIndex;
    if (c < K || c >= nv || p < 0 || p >= nv) continue;
    if (w[size_t(p)] <= 0) continue;  // a parent without displacement of its own carries nothing
    d[size_t(c)] += d[size_t(p)] * (cp.Weight * cp.Weight / w[size_t(p)]);
    w[size_t(c)] += cp.Weight * cp.Weight;
  }
  for (int32_t i = K; i < nv; ++i)
    if (w[size_t(i)] > 0) m.Vertices[i].Pos += d[size_t(i)] * (1.0f / w[size_t(i)]);
}
