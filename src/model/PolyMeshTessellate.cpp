// Quad tessellation: every quad of an all-quad model becomes a regular grid of small quads of even density.
//
// Edges are grouped into strips (rings of edges on opposite sides of a chain of quads); every edge of a
// strip gets the same number r of inner points, from the strip's mean edge length in drawing space divided
// by `step`. A quad whose sides 0 and 1 have r0 and r1 inner points becomes (r0 + 1) x (r1 + 1) quads on a
// bilinear or Hermite patch. Points on a shared edge are made once (found again by (pair, position) from
// either quad). New vertices and faces have level 255. Afterwards every normal is the normalised sum of the
// unit corner normals of its corners, and the edge table is rebuilt.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "model/PolyMesh.h"
#include "platform/win/Assert.h"

namespace {
// V0 is the lower vertex number. Opp holds the edges across the quad on either side, -1 where
// there is none. StripIdx stays -1 until the flood fill below reaches the edge.
struct StripEdge {
  int32_t V0, V1;
  int32_t Opp[2] = {-1, -1};
  int32_t StripIdx = -1;
};

// Both directions of an edge give one key, because the smaller number goes into the upper half:
// (7, 3) and (3, 7) both pack as 3 then 7.
uint64_t PairKey(int32_t a, int32_t b) {
  if (b < a) std::swap(a, b);
  return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

// The pair holds vertex, normal or corner numbers depending on the map it is used in, so keys from
// different maps must not be mixed.
struct PointKey {
  uint64_t pair;
  int32_t position;
  bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
  size_t operator()(const PointKey& k) const { return size_t(k.pair * 0x9E3779B97F4A7C15ull) ^ size_t(k.position); }
};
}  // namespace

void PolyMesh::BuildTopology(float step, bool curved) {
  FacesChanged();
  std::vector<StripEdge> edges;
  std::unordered_map<uint64_t, int32_t> edgeIndex;
  auto edgeOf = [&](int32_t a, int32_t b) {
    // edges.size() is read before the push, so a fresh key maps to the slot the new edge is about
    // to take.
    auto [it, fresh] = edgeIndex.try_emplace(PairKey(a, b), int32_t(edges.size()));
    if (fresh) edges.push_back(StripEdge{std::min(a, b), std::max(a, b)});
    return it->second;
  };
  // A quad links its opposite sides from both ends, so repeats are dropped here. Once both slots
  // are taken, a further neighbour is not recorded.
  auto link = [&](int32_t e, int32_t other) {
    StripEdge& E = edges[size_t(e)];
    if (E.Opp[0] == other || E.Opp[1] == other) return;
    if (E.Opp[0] == -1)
      E.Opp[0] = other;
    else if (E.Opp[1] == -1)
      E.Opp[1] = other;
  };
  const int32_t F0 = FaceRecords.GetAmount();
  DynArray<int32_t, 15> loop;
  for (int32_t f = 0; f < F0; ++f) {
    loop.NValues = 0;
    ForEachOfKey(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      loop.Add(el.value);
      return true;
    });
    MV_ASSERT(loop.GetAmount() == 5);
    if (loop.GetAmount() != 5) continue;
    // The closing repeat is the fifth entry, so index k + 1 needs no wrap. For k = 3 the opposite
    // side starts at (3 + 2) % 4 = 1, giving entries 1 and 2.
    for (int k = 0; k < 4; ++k) {
      int32_t e = edgeOf(Corners[loop.Values[k]].PosIndex, Corners[loop.Values[k + 1]].PosIndex);
      int32_t o = edgeOf(Corners[loop.Values[(k + 2) % 4]].PosIndex, Corners[loop.Values[(k + 2) % 4 + 1]].PosIndex);
      MV_ASSERT(o != e);
      if (o == e) continue;
      link(e, o);
      link(o, e);
    }
  }
  std::vector<int32_t> resolution;
  std::vector<int32_t> stack;
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].StripIdx != -1) continue;
    const int32_t strip = int32_t(resolution.size());
    double sum = 0;
    int32_t n = 0;
    stack.assign(1, int32_t(i));
    edges[i].StripIdx = strip;
    while (!stack.empty()) {
      // This reference stays valid while the strip is walked, since no edges are added after the
      // first pass.
      StripEdge& E = edges[size_t(stack.back())];
      stack.pop_back();
      sum += Vertices[E.V1].Pos.distance(Vertices[E.V0].Pos);
      ++n;
      for (int32_t o : E.Opp)
        if (o >= 0 && edges[size_t(o)].StripIdx == -1) {
          // Marked when pushed, not when popped, so an edge reachable from two neighbours enters
          // the stack and the mean once.
          edges[size_t(o)].StripIdx = strip;
          stack.push_back(o);
        }
    }
    // This is mean length * ViewScale / step, rounded down. A mean of 2 with a ViewScale of 10 and
    // a step of 4 gives 5 inner points, hence 6 quads along the edge.
    const double r = (sum / (double(n) / ViewScale)) / step;
    resolution.push_back(int32_t(std::clamp(std::trunc(r), 0.0, 1e6)));
  }

  // These outlive the loop over faces, so the second quad on an edge finds what the first made.
  // Keying normals and corners by their own pairs lets two quads share a side's vertices yet keep
  // separate normals or texture coordinates there.
  std::unordered_map<PointKey, int32_t, PointKeyHash> sideVertices, sideNormals, sideCorners;
  std::vector<int32_t> gv, gn, gc;
  for (int32_t F = 0; F < F0; ++F) {
    int32_t c[4];
    int32_t p = 0;
    ForEachOfKey(Faces, UniKey1(uint32_t(F)), [&](auto& el) {
      // Skipped entries are not counted, so a face touching a level 255 vertex fails the count of
      // five and keeps its shape.
      if (Vertices[Corners[el.value].PosIndex].Level == 255) return true;
      if (p < 4) c[p] = el.value;
      ++p;
      return true;
    });
    MV_ASSERT(p == 5);
    if (p != 5) continue;
    CornerRecord cr[4];
    CornerUV orig[4];
    Vector3D P[4], N[4];
    for (int k = 0; k < 4; ++k) {
      // Copied by value: the loops below append records and also write the four original corners
      // and vertices, while the blends must keep reading the starting values.
      cr[k] = Corners[c[k]];
      orig[k] = Corners.OrigOf(c[k]);
      P[k] = Vertices[cr[k].PosIndex].Pos;
      N[k] = Normals[cr[k].NIndex];
    }
    auto res = [&](int side) {
      // The first pass registered every side of a five-entry face, so the lookup finds an existing
      // edge.
      int32_t e = edgeIndex[PairKey(cr[side].PosIndex, cr[(side + 1) % 4].PosIndex)];
      return resolution[size_t(edges[size_t(e)].StripIdx)];
    };
    // Grid points per row and column, both ends included. Sides 2 and 3 take their counts from 0
    // and 1, which relies on opposite sides lying in one strip.
    const int32_t t = res(0) + 2, u = res(1) + 2;
    if (t == 2 && u == 2) continue;
    gv.assign(size_t(t) * size_t(u), -1);
    gn.assign(size_t(t) * size_t(u), -1);
    gc.assign(size_t(t) * size_t(u), -1);
    auto put = [&](int32_t x, int32_t y, int32_t corner) {
      size_t i = size_t(y) * size_t(t) + size_t(x);
      gc[i] = corner;
      gn[i] = Corners[corner].NIndex;
      gv[i] = Corners[corner].PosIndex;
    };
    // The grid's four extremes reuse the quad's own corners, so their numbers stay valid for
    // neighbouring faces.
    put(0, 0, c[0]);
    put(t - 1, 0, c[1]);
    put(t - 1, u - 1, c[2]);
    put(0, u - 1, c[3]);
    // The position is a placeholder until the patch loop writes it through gv.
    auto newVertex = [&]() {
      VertexRecord v;
      v.Pos = Vector3D();
      v.W = 1.0f;
      v.Level = 255;
      return Vertices.Add(v);
    };
    auto sidePoint = [&](int32_t x, int32_t y, int a, int b, int32_t i, int32_t count) {
      // Position along the edge, counted from its V0 end.
      const int32_t va = cr[a].PosIndex;
      const int32_t lowEnd = std::min(cr[a].PosIndex, cr[b].PosIndex);
      // Neighbours may walk the edge in opposite directions. With count 5, the point at i = 1 from
      // the low end is i = 3 from the other, and 5 - 3 - 1 = 1 gives the same key.
      const int32_t pos = lowEnd == va ? i : count - i - 1;
      PointKey nk{PairKey(cr[a].NIndex, cr[b].NIndex), pos};
      auto [ni, nfresh] = sideNormals.try_emplace(nk, 0);
      if (nfresh) ni->second = Normals.Add(Vector3D());
      PointKey vk{PairKey(cr[a].PosIndex, cr[b].PosIndex), pos};
      auto [vi, vfresh] = sideVertices.try_emplace(vk, 0);
      if (vfresh) vi->second = newVertex();
      PointKey ck{PairKey(c[a], c[b]), pos};
      auto [ci, cfresh] = sideCorners.try_emplace(ck, 0);
      if (cfresh) {
        CornerRecord r;
        r.PosIndex = vi->second;
        r.NIndex = ni->second;
        ci->second = AddCorner(r);
      }
      put(x, y, ci->second);
    };
    // Side 0 runs c0 -> c1 (row 0), side 2 c3 -> c2 (row u - 1), side 3 c0 -> c3, side 1 c1 -> c2.
    for (int32_t x = 1; x <= t - 2; ++x) {
      sidePoint(x, 0, 0, 1, x, t);
      sidePoint(x, u - 1, 3, 2, x, t);
    }
    for (int32_t y = 1; y <= u - 2; ++y) {
      sidePoint(0, y, 0, 3, y, u);
      sidePoint(t - 1, y, 1, 2, y, u);
    }
    // Inner points belong to this quad alone, so they need no lookup.
    for (int32_t x = 1; x <= t - 2; ++x)
      for (int32_t y = 1; y <= u - 2; ++y) {
        const int32_t v = newVertex();
        const int32_t n = Normals.Add(Vector3D());
        CornerRecord r;
        r.PosIndex = v;
        r.NIndex = n;
        put(x, y, AddCorner(r));
      }
    Vector3D Tx[4], Ty[4];
    if (curved) {
      const Vector3D xe[4] = {P[1] - P[0], P[1] - P[0], P[2] - P[3], P[2] - P[3]};
      const Vector3D ye[4] = {P[3] - P[0], P[2] - P[1], P[2] - P[1], P[3] - P[0]};
      for (int k = 0; k < 4; ++k) {
        const Vector3D n = Normalized(N[k]);
        // The double cross product removes the part of the side vector along the normal. The
        // result is then scaled back to the side's length, giving a tangent in the corner's
        // surface plane.
        Tx[k] = Normalized(Cross(n, Cross(xe[k], n))) * xe[k].norm();
        Ty[k] = Normalized(Cross(n, Cross(ye[k], n))) * ye[k].norm();
      }
    }
    // Hermite weights: h0 and h1 for the end points, h2 and h3 for the end tangents. At w = 0 only
    // h0 is 1 and the rest are 0; at w = 1 only h1 is.
    auto h0 = [](float w) { return 2 * w * w * w - 3 * w * w + 1; };
    auto h1 = [](float w) { return 3 * w * w - 2 * w * w * w; };
    auto h2 = [](float w) { return w * w * w - 2 * w * w + w; };
    auto h3 = [](float w) { return w * w * w - w * w; };
    for (int32_t y = 0; y < u; ++y) {
      for (int32_t x = 0; x < t; ++x) {
        const size_t i = size_t(y) * size_t(t) + size_t(x);
        const float s = float(x) * (1.0f / float(t - 1)), q = float(y) * (1.0f / float(u - 1));
        auto bl = [&](float a0, float a1, float a2, float a3) {
          // Arguments follow corner order around the quad, so a2 is the value at s = q = 1, where
          // the other terms cancel.
          return a0 + (a1 - a0) * s + (a3 - a0) * q + (a0 + a2 - a1 - a3) * s * q;
        };
        CornerRecord& pc = Corners[gc[i]];
        pc.U = bl(cr[0].U, cr[1].U, cr[2].U, cr[3].U);
        pc.V = bl(cr[0].V, cr[1].V, cr[2].V, cr[3].V);
        // Imported pairs that are the corners' own U and V blend to the new U and V: held only when set apart.
        if (Corners.HasOrigs())
          Corners.Origs.Values[gc[i]] = CornerUV{bl(orig[0].U, orig[1].U, orig[2].U, orig[3].U),
                                                 bl(orig[0].V, orig[1].V, orig[2].V, orig[3].V)};
        Vector3D pos;
        if (curved) {
          // L and R are points on the curved sides c0 to c3 and c1 to c2 at height q. A second
          // Hermite curve then runs from L to R at s.
          Vector3D L = P[0] * h0(q) + P[3] * h1(q) + Ty[0] * h2(q) + Ty[3] * h3(q);
          Vector3D R = P[1] * h0(q) + P[2] * h1(q) + Ty[1] * h2(q) + Ty[2] * h3(q);
          Vector3D TL = Tx[0] * (1 - q) + Tx[3] * q, TR = Tx[1] * (1 - q) + Tx[2] * q;
          pos = L * h0(s) + R * h1(s) + TL * h2(s) + TR * h3(s);
        } else {
          pos = P[0] + (P[1] - P[0]) * s + (P[3] - P[0]) * q + (P[0] + P[2] - P[1] - P[3]) * (s * q);
        }
        Vertices[gv[i]].Pos = pos;
        // The weights match the bilinear blend: s = 0.25 and q = 0.5 give 0.375, 0.125, 0.375 and
        // 0.125, which sum to 1.
        CornerParents.Add({gc[i], c[0], (1 - s) * (1 - q)});
        CornerParents.Add({gc[i], c[1], s * (1 - q)});
        CornerParents.Add({gc[i], c[3], q * (1 - s)});
        CornerParents.Add({gc[i], c[2], s * q});
      }
    }
    // A copy, because adding faces grows the record array while the parent's fields are still
    // needed.
    const FaceRecord parent = FaceRecords[F];
    bool firstCell = true;
    for (int32_t y = 0; y < u - 1; ++y) {
      for (int32_t x = 0; x < t - 1; ++x) {
        auto at = [&](int32_t gx, int32_t gy) { return gc[size_t(gy) * size_t(t) + size_t(gx)]; };
        const int32_t p00 = at(x, y), p10 = at(x + 1, y), p11 = at(x + 1, y + 1), p01 = at(x, y + 1);
        int32_t face;
        // The first cell takes over number F, so the old entries must go before its new corners
        // are added. F also keeps its level, unlike the added faces.
        if (firstCell) {
          RemoveFaceEdges(F);
          face = F;
          firstCell = false;
        } else {
          face = FaceRecords.GetAmount();
        }
        for (int32_t corner : {p00, p10, p11, p01, p00}) AddFaceCorner(face, corner);
        if (face != F) FaceRecords[face].Level = 255;
        AddFaceEdges(face);
        FaceRecords[face].SubObject = parent.SubObject;
        FaceRecords[face].Material = parent.Material;
      }
    }
  }
  // Cleared only now, since the curved patches above read the old normals.
  for (int32_t i = 0; i < Normals.GetAmount(); ++i) Normals[i] = Vector3D();
  // Refilled from the final faces below, one entry per quad side, so an edge between two quads
  // ends with two entries.
  EdgeFaces.Clear();
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
    int32_t cs[5];
    int32_t p = 0;
    ForEachOfKey(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      if (p < 5) cs[p] = el.value;
      ++p;
      return true;
    });
    if (p == 0) continue;
    MV_ASSERT(p == 5);
    if (p != 5) continue;
    for (int k = 0; k < 4; ++k) {
      const CornerRecord& ck = Corners[cs[k]];
      const Vector3D& Pk = Vertices[ck.PosIndex].Pos;
      const Vector3D& Pn = Vertices[Corners[cs[(k + 1) % 4]].PosIndex].Pos;
      const Vector3D& Pp = Vertices[Corners[cs[(k + 3) % 4]].PosIndex].Pos;
      // Each corner adds a unit vector, so a large quad weighs no more than a small one. Corners
      // sharing a normal number are smoothed together, while separate numbers at one vertex keep a
      // crease.
      Normals[ck.NIndex] += Normalized(Cross(Pn - Pk, Pp - Pk));
      EdgeKey e = EdgeKey::Make(uint32_t(ck.PosIndex), uint32_t(Corners[cs[(k + 1) % 4]].PosIndex));
      EdgeFaces.Add(UniKey2<>(e.a, e.b), f);
    }
  }
  for (int32_t i = 0; i < Normals.GetAmount(); ++i) Normals[i].normalize();
}
