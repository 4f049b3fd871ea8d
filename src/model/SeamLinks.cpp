// Texel neighbour links across texture seams (see SeamLinks.h).
#include "model/SeamLinks.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "engine_base/kLog.h"
#include "model/PolyMesh.h"

// Brings a coordinate into 0 .. b - 1: -3 with b = 512 gives 509. A size of zero or less answers 0
// instead of dividing by it.
int32_t PositiveMod(int32_t a, int32_t b) {
  if (b <= 0) return 0;
  const int32_t r = a % b;
  return r < 0 ? r + b : r;
}

// Solves a + t (b - a) = p + s (q - p) and returns how far t or s lies outside 0 .. 1, whichever
// is worse; 0 means the segments cross. From (0, 0) to (4, 0) against (1, -1) to (1, 1), t is
// 0.25, s is 0.5 and the result is 0. Parallel segments also return 0 but leave t untouched, so
// the caller has to preset t to tell the two apart.
float SegmentCrossing(float ax, float ay, float bx, float by, float px, float py, float qx, float qy, float& t) {
  const float d = (bx - ax) * (py - qy) - (px - qx) * (by - ay);
  if (std::fabs(d) < 1e-7f) return 0;
  t = ((py - qy) * (px - ax) - (px - qx) * (py - ay)) / d;
  const float s = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / d;
  auto out = [](float v) { return v < 0 ? -v : (v > 1 ? v - 1 : 0.0f); };
  return std::fmax(out(t), out(s));
}

void TriRast::PutTexel(int x, int y, float, float, float) {
  // Pixels outside the mask are dropped, not wrapped as TexRast does.
  if (x >= 0 && x < Width && y >= 0 && y < Height) Mask[x + y * Width] = 1;
}

// Only sets bytes to 1 and clears none, so both triangles of a quad can share one mask. The caller
// zeroes it and provides width * height bytes.
void RasterizeMaskTriangle(float x0, float y0, float x1, float y1, float x2, float y2, uint8_t* mask, int32_t width,
                           int32_t height) {
  TriRast r;
  r.Mask = mask;
  r.Width = width;
  r.Height = height;
  r.RasterizeTriangle(x0, y0, 0, x1, y1, 0, x2, y2, 0);
}

namespace {
// The first five entries of a face's corner chain (a quad and its closing repeat); false when it has fewer.
bool QuadChain(PolyMesh& m, const PolyMesh::FaceCornerLists& lists, int32_t f, int32_t c[5]) {
  if (lists.Count(f) < 5) return false;
  for (int k = 0; k < 5; ++k) {
    c[k] = lists.Of(f)[k];
    if (c[k] < 0 || c[k] >= m.Corners.GetAmount()) return false;
  }
  return true;
}

UniKey2<> EdgeKeyOf(PolyMesh& m, int32_t a, int32_t b) {
  // Built from position indices because the corners on the two sides of a seam differ while their
  // positions are shared.
  EdgeKey e = EdgeKey::Make(uint32_t(m.Corners[a].PosIndex), uint32_t(m.Corners[b].PosIndex));
  return UniKey2<>(e.a, e.b);
}

// A link across a seam, kept until every face has been rasterised. X, Y, Material and Direction
// name the link to fill; Param is the place along the edge from OtherA to OtherB.
struct PendingLink {
  float Param;
  int32_t OtherMaterial, OtherA, OtherB, X, Y, Direction, Material;
};

// The index into kDx and kDy is also the slot in TexelRecord::Links: x - 1, x + 1, y - 1, y + 1.
constexpr int32_t kDx[4] = {-1, 1, 0, 0};
constexpr int32_t kDy[4] = {0, 0, -1, 1};
constexpr int32_t kMaxTexture = 4096;
}  // namespace

void BuildEdgeUvMap(PolyMesh& m, EdgeUvMap& map) {
  PolyMesh::FaceCornerLists lists;
  m.GatherFaceCorners(lists, m.FaceRecords.GetAmount());
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    int32_t c[5];
    if (!QuadChain(m, lists, f, c)) continue;
    for (int k = 1; k <= 4; ++k) {
      const UniKey2<> key = EdgeKeyOf(m, c[k - 1], c[k]);
      EdgeUv value;
      value.A = c[k - 1];
      value.B = c[k];
      value.Material = m.FaceRecords[f].Material;
      EdgeUv* first = map.Find(key);
      // The first face on an edge is stored outright, later ones only if they pass the UV test
      // below. Build treats an edge with exactly two entries as a seam.
      if (!first) {
        map.Add(key, value);
        continue;
      }
      const CornerRecord &fa = m.Corners[first->A], &fb = m.Corners[first->B];
      const CornerRecord &na = m.Corners[value.A], &nb = m.Corners[value.B];
      const float du = fa.U - nb.U, dv = na.V - fb.V;
      if (du * du + dv * dv > 1e-12f) map.Add(key, value);
    }
  }
}

TexelLinkMap::~TexelLinkMap() { Clear(); }

// The map holds plain pointers to arrays it owns, so they are freed before the map is emptied.
void TexelLinkMap::Clear() {
  decltype(Tiles)::Cursor c;
  Tiles.FindAll(c);
  while (TexelRecord** t = Tiles.Next(c)) delete[] *t;
  Tiles.Clear();
}

// Texels live in tiles of 32 x 32: x = 70, y = 33 is in tile (2, 1) at index 6 + 32 * 1 = 38.
// Without `create` a missing tile gives null. The returned pointer stays valid until Clear, since
// tiles are allocated separately.
TexelRecord* TexelLinkMap::GetTexel(int32_t x, int32_t y, int32_t material, bool create) {
  const UniKey3<> key(uint32_t(x) >> 5, uint32_t(y) >> 5, uint32_t(material));
  TexelRecord** t = Tiles.Find(key);
  TexelRecord* tile = t ? *t : nullptr;
  if (!tile) {
    if (!create) return nullptr;
    tile = new TexelRecord[1024];
    for (int i = 0; i < 1024; ++i) {
      tile[i].Sample.Reset();
      // -1 marks a texel no face covers; a tile is made whole, so it can hold many of these.
      tile[i].Face = -1;
      for (int d = 0; d < 4; ++d) tile[i].Links[d] = -1;
    }
    Tiles.Add(key, tile);
  }
  return &tile[(uint32_t(x) & 31) + 32 * (uint32_t(y) & 31)];
}

// Works in two passes. The first rasterises each quad, creates its texels and links neighbours
// within the face, queuing the steps that leave through a seam. The second resolves the queue,
// which has to wait because the texels on the far side may belong to a face not yet visited.
void TexelLinkMap::Build(PolyMesh& m) {
  EdgeUvMap edges;
  BuildEdgeUvMap(m, edges);
  std::vector<PendingLink> pending;
  std::vector<uint8_t> mask;
  std::set<int32_t> refused;
  auto textureOf = [&](int32_t material, int32_t& W, int32_t& H) {
    W = H = 0;
    if (material < 0 || material >= m.Materials.GetAmount()) return false;
    W = m.Materials.Values[material]->rtSizeX;
    H = m.Materials.Values[material]->rtSizeY;
    const bool fits = material <= 255 && W > 0 && H > 0 && W <= kMaxTexture && H <= kMaxTexture;
    // insert reports true only the first time, so each material is warned about once although it
    // is asked for with every face.
    if (!fits && refused.insert(material).second)
      Logger::Warning("Texel links: material %d (%d x %d texels) does not fit the packed references; skipped",
                      material, W, H);
    return fits;
  };
  PolyMesh::FaceCornerLists lists;
  m.GatherFaceCorners(lists, m.FaceRecords.GetAmount());
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    int32_t c[5];
    if (!QuadChain(m, lists, f, c)) continue;
    const int32_t material = m.FaceRecords[f].Material;
    int32_t W, H;
    if (!textureOf(material, W, H)) continue;
    // The links follow the imported layout.
    CornerUV o[5];
    float minU = 1e30f, minV = 1e30f, maxU = -1e30f, maxV = -1e30f;
    for (int k = 0; k < 5; ++k) {
      o[k] = m.Corners.OrigOf(c[k]);
      minU = std::fmin(minU, o[k].U);
      maxU = std::fmax(maxU, o[k].U);
      minV = std::fmin(minV, o[k].V);
      maxV = std::fmax(maxV, o[k].V);
    }
    if (!std::isfinite(minU) || !std::isfinite(maxU) || !std::isfinite(minV) || !std::isfinite(maxV)) continue;
    // The margin of two texels leaves an uncovered border in the mask, so a step out of the face
    // is seen as a 0 there.
    const int32_t x0 = RoundDownHalf(minU * float(W) - 2), y0 = RoundDownHalf(minV * float(H) - 2);
    const int32_t x1 = RoundDownHalf(maxU * float(W) + 2), y1 = RoundDownHalf(maxV * float(H) + 2);
    const int64_t w = int64_t(x1) - x0, h = int64_t(y1) - y0;
    // The product is taken in 64 bits and capped at 67108864 texels, which bounds the size of the
    // mask.
    if (w <= 0 || h <= 0 || w * h > int64_t(4) * kMaxTexture * kMaxTexture) continue;
    mask.assign(size_t(w * h), 0);
    float px[4], py[4];
    for (int k = 0; k < 4; ++k) {
      px[k] = o[k].U * float(W) - float(x0);
      py[k] = o[k].V * float(H) - float(y0);
    }
    // The quad is split along the diagonal between corners 1 and 3.
    RasterizeMaskTriangle(px[0], py[0], px[1], py[1], px[3], py[3], mask.data(), int32_t(w), int32_t(h));
    RasterizeMaskTriangle(px[3], py[3], px[1], py[1], px[2], py[2], mask.data(), int32_t(w), int32_t(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (!mask[size_t(x + y * w)]) continue;
        const int32_t rx = PositiveMod(x0 + x, W), ry = PositiveMod(y0 + y, H);
        TexelRecord* R = GetTexel(rx, ry, material, true);
        // Where faces overlap in the texture, the last one visited is kept.
        R->Face = f;
        for (int d = 0; d < 4; ++d) {
          const int32_t nx = x + kDx[d], ny = y + kDy[d];
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          if (mask[size_t(nx + ny * w)]) {
            R->Links[d] = PackTexelRef(material, PositiveMod(x0 + nx, W), PositiveMod(y0 + ny, H));
            continue;
          }
          // The face edge crossed on the way out.
          const float cx = float(rx) + 0.5f, cy = float(ry) + 0.5f;
          const float ox = float(x0 + nx) + 0.5f, oy = float(y0 + ny) + 0.5f;
          float best = std::numeric_limits<float>::max();
          int winner = -1;
          float param = 0;
          for (int k = 1; k <= 4; ++k) {
            const CornerUV &a = o[k], &b = o[k - 1];
            // NaN shows that SegmentCrossing left t alone; its result of 0 would otherwise win as
            // a perfect crossing.
            float t = std::numeric_limits<float>::quiet_NaN();
            const float v = SegmentCrossing(a.U * float(W), a.V * float(H), b.U * float(W), b.V * float(H), cx, cy,
                                            ox, oy, t);
            if (std::isnan(t)) continue;  // parallel to the step: no crossing there
            // The edge with the smallest miss wins, so a step that by rounding crosses no edge
            // exactly still gets one.
            if (v < best) {
              best = v;
              winner = k;
              // t runs from corner k to k - 1, while the edge key and its entries run from k - 1
              // to k: t = 0.25 becomes 0.75.
              param = 1 - t;
              if (v == 0) break;
            }
          }
          if (winner < 0) continue;
          const UniKey2<> key = EdgeKeyOf(m, c[winner - 1], c[winner]);
          if (edges.Count(key) == 2) {
            EdgeUv e[2] = {*edges.Find(key, 0), *edges.Find(key, 1)};
            for (int i = 0; i < 2; ++i) {
              // Finds this face's own entry; the other one is then the far side.
              if (e[i].A != c[winner - 1] || e[i].B != c[winner]) continue;
              const EdgeUv& o = e[1 - i];
              // B and A are swapped because the neighbour walks the shared edge the other way, so
              // Param keeps its meaning.
              pending.push_back({param, o.Material, o.B, o.A, rx, ry, d, material});
            }
          } else {
            R->Links[d] = PackTexelRef(material, PositiveMod(x0 + nx, W), PositiveMod(y0 + ny, H));
          }
        }
      }
  }
  for (const PendingLink& p : pending) {
    int32_t W2, H2;
    if (!textureOf(p.OtherMaterial, W2, H2)) continue;
    const CornerRecord &a = m.Corners[p.OtherA], &b = m.Corners[p.OtherB];
    // With U from 0.2 to 0.6 and Param 0.25, U is 0.3; at W2 = 512 that is 153.6, so column 153.
    const float U = a.U + (b.U - a.U) * p.Param, V = a.V + (b.V - a.V) * p.Param;
    const float fu = std::floor(U * float(W2)), fv = std::floor(V * float(H2));
    // Keeps the casts to int32_t below within range.
    if (!std::isfinite(fu) || !std::isfinite(fv) || std::fabs(fu) > 1e9f || std::fabs(fv) > 1e9f) continue;
    const int32_t tx = PositiveMod(int32_t(fu), W2), ty = PositiveMod(int32_t(fv), H2);
    // A point on the edge can fall in a texel the far face does not cover, so the four diagonal
    // neighbours are tried after it. The first one with a face is linked; if none has one, the
    // link is left as it was.
    const int32_t cand[5][2] = {{tx, ty}, {tx + 1, ty + 1}, {tx - 1, ty + 1}, {tx + 1, ty - 1}, {tx - 1, ty - 1}};
    for (const auto& q : cand) {
      TexelRecord* o = GetTexel(q[0], q[1], p.OtherMaterial, false);
      if (!o || o->Face == -1) continue;
      if (TexelRecord* r = GetTexel(p.X, p.Y, p.Material, false))
        r->Links[p.Direction] = PackTexelRef(p.OtherMaterial, PositiveMod(q[0], W2), PositiveMod(q[1], H2));
      break;
    }
  }
}
