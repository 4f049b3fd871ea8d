// PixStorage: capture, tiles and sampling (see PixStorage.h). The stream and PSD exchange are in
// PixStorageExchange.cpp.
#include "model/PixStorage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"

// Builds a screen-space picture of the model tile by tile and serves texels from it. A fetch fills
// the tile first: cell rectangles that touch it are visited once, their faces are listed on the
// tiles they cover, and the tile's list is then rasterised. Each triangle comes back through
// PutTexel, which blends the attributes held in VertColor, VertWeight and VertHeight and keeps the
// nearest depth. The projector must be set before the first fill, because rectangles and
// drawn-face marks derived from it stay until Clear.
void StoredTexel::Reset() {
  Height = 0;
  Depth = kEmptyTexelDepth;
  Color[0] = Color[1] = Color[2] = Color[3] = 0;
  Weight = 0;
}

void ScreenProjector::Set(Matrix4D m, float scale) {
  int32_t w = 0, h = 0;
  // Without a render system the size stays 0 x 0, and Project then puts every point at (0, 0).
  if (IRS) {
    const Rct vp = IRS->GetViewport();
    w = int32_t(vp.w);
    h = int32_t(vp.h);
  }
  Set(m, scale, w, h);
}

void ScreenProjector::Set(const Matrix4D& m, float scale, int32_t viewW, int32_t viewH) {
  ViewProj = m;
  ViewW = viewW;
  ViewH = viewH;
  Scale = scale;
}

void ScreenProjector::Project(Vector3D& p) const {
  Vector4D v(p.x, p.y, p.z, 1.0f);
  v.mul(ViewProj);
  // The depth is taken before normW divides, so it stays the undivided z that VisitCell tests
  // against 0 and PutTexel compares.
  const float z = v.z;
  v.normW();
  // With an 800 x 600 viewport the divided point (0, 0) lands at (400, 300) and (-1, 1) at (0, 0):
  // y is flipped, so rows grow downwards.
  p = Vector3D((v.x + 1.0f) * float(ViewW) * 0.5f, (1.0f - v.y) * float(ViewH) * 0.5f, z);
}

Vector3D ScreenProjector::ProjectPoint(const Vector3D& p) const {
  Vector3D q = p;
  Project(q);
  return q;
}

// Drops the block pointer without deleting it, so it suits only a tile that owns no block. A new
// PixTile needs this call, since Filled and Block have no initial values of their own.
void PixTile::Reset() {
  FaceList.NValues = 0;
  Filled = false;
  Block = nullptr;
}

void PixTile::Free() {
  delete[] Block;
  Block = nullptr;
  FaceList.Free();
}

PixStorage::PixStorage() { EmptyTexel.Reset(); }

// Lookup from tile to candidate cells. Positions in Keys and Rects are the "table orders" stored
// in ByTile and Wide, and a cell is entered either in ByTile or in Wide, not in both. Rects points
// at the entries of CellRects, so the index must not outlive that table's contents.
struct PixStorage::CellIndex {
  PolyMesh* Model = nullptr;
  int32_t Capacity = -1, Free = -1;
  std::vector<UniKey3<>> Keys;   // by table order
  std::vector<CellRect*> Rects;  // by table order
  std::unordered_map<uint64_t, std::vector<int32_t>> ByTile;  // tile -> table orders, ascending
  std::vector<int32_t> Wide;                                   // candidates of every tile, ascending
  // Faces whose corners were looked up one by one; past a share of the model the corner lists of every
  // face are gathered in one walk of the face table (each face's own walk passes long chains).
  int64_t FacesWalked = 0;
  std::unique_ptr<PolyMesh::FaceCornerLists> Corners;
};

PixStorage::~PixStorage() { Clear(); }

PolyMesh& PixStorage::TheModel() { return Model ? *Model : GetPolyMesh(); }

// Tiles are owned through raw pointers in the table, so each one is freed and deleted before the
// table is emptied. LastTile and Index point into what is destroyed here and must be dropped with
// it; DrawnMask and DrawnFaces go too, or faces would not be drawn again.
void PixStorage::Clear() {
  decltype(Tiles)::Cursor c;
  Tiles.FindAll(c);
  while (PixTile** t = Tiles.Next(c)) {
    (*t)->Free();
    delete *t;
  }
  Tiles.Clear();
  CellRects.Clear();
  DrawnFaces.Clear();
  LastTile = nullptr;
  Index.reset();
  DrawnMask.clear();
}

PixTile* PixStorage::FindTile(uint32_t tx, uint32_t ty) {
  PixTile** t = Tiles.Find(UniKey2<>(tx, ty));
  return t ? *t : nullptr;
}

namespace {
PixTile* NewTile() {
  auto* t = new PixTile;
  t->Reset();
  return t;
}

// trunc(v) as a 32-bit integer, held in range (the pixel's unsigned value then gives the tile).
uint32_t TruncBits(float v) {
  if (!(v > -2147483648.0f)) return 0x80000000u;
  if (!(v < 2147483647.0f)) return 0x7FFFFFFFu;
  return uint32_t(int32_t(std::trunc(v)));
}

StoredTexel* NewBlock() {
  auto* b = new StoredTexel[1024];
  for (int i = 0; i < 1024; ++i) b[i].Reset();
  return b;
}
}  // namespace

StoredTexel* PixStorage::TileAt(uint32_t x, uint32_t y) {
  // The remembered tile saves the table lookup when consecutive texels share a tile. Tiles are
  // separate heap objects, so the pointer holds until Clear deletes them.
  PixTile* t = LastTile && LastTileX == (x >> 5) && LastTileY == (y >> 5) ? LastTile : FindTile(x >> 5, y >> 5);
  if (!t) {
    t = NewTile();
    Tiles.Add(UniKey2<>(x >> 5, y >> 5), t);
  }
  // Creating the block leaves Filled alone: the rasteriser may write here for a neighbour's face,
  // and the tile's own faces are still drawn at its first fetch.
  if (!t->Block) t->Block = NewBlock();
  LastTile = t;
  LastTileX = x >> 5;
  LastTileY = y >> 5;
  return &t->Block[(x & 31) + 32 * (y & 31)];
}

StoredTexel* PixStorage::FetchTexel(uint32_t x, uint32_t y, bool orEmpty) {
  const uint32_t tx = x >> 5, ty = y >> 5;
  PixTile* t = FindTile(tx, ty);
  if (!t) {
    t = NewTile();
    Tiles.Add(UniKey2<>(tx, ty), t);
  }
  // The tile had to be added above because FillTile ignores keys that have no tile. A tile that no
  // face reaches is also marked Filled, so later fetches of it cost only the lookup.
  if (!t->Filled) FillTile(tx, ty);
  if (t->Block) return &t->Block[(x & 31) + 32 * (y & 31)];
  // EmptyTexel is one shared object: a caller that writes through the returned pointer changes
  // what every later empty fetch reads.
  return orEmpty ? &EmptyTexel : nullptr;
}

void PixStorage::SampleBilinear(float x, float y, StoredTexel& out) {
  float fx = x * Projector.Scale, fy = y * Projector.Scale;
  const int32_t ix = RoundDownHalf(fx), iy = RoundDownHalf(fy);
  fx -= float(ix);
  fy -= float(iy);
  // Copies: a later fetch may fill a tile, but never moves a block.
  const StoredTexel t0 = *FetchTexel(uint32_t(ix), uint32_t(iy), true);
  const StoredTexel t1 = *FetchTexel(uint32_t(ix + 1), uint32_t(iy), true);
  const StoredTexel t2 = *FetchTexel(uint32_t(ix), uint32_t(iy + 1), true);
  const StoredTexel t3 = *FetchTexel(uint32_t(ix + 1), uint32_t(iy + 1), true);
  auto mix = [&](float a0, float a1, float a2, float a3) {
    // Expanded form of the bilinear weights. For fx = 0.25 and fy = 0.5 the four texels count
    // 0.375, 0.125, 0.375 and 0.125.
    return a0 + (a1 - a0) * fx + (a2 - a0) * fy + (a0 + a3 - a1 - a2) * fx * fy;
  };
  out.Height = mix(t0.Height, t1.Height, t2.Height, t3.Height);
  // Empty texels take part with their depth of 1.0e6, so a single one weighted 0.125 already adds
  // 125000; a very large result marks a sample at the edge of the surface.
  out.Depth = mix(t0.Depth, t1.Depth, t2.Depth, t3.Depth);
  for (int k = 0; k < 4; ++k) out.Color[k] = mix(t0.Color[k], t1.Color[k], t2.Color[k], t3.Color[k]);
  out.Weight = mix(t0.Weight, t1.Weight, t2.Weight, t3.Weight);
}

void PixStorage::FillRect(float x, float y, float w, float h) {
  const float s = Projector.Scale;
  // Storage texels are never negative: a rectangle reaching below 0 starts at 0, one wholly below 0 (or
  // not a number) fills nothing, and a huge one visits only the tiles that exist.
  auto toTile = [](float v, bool& ok) -> int64_t {
    if (!std::isfinite(v)) {
      ok = false;
      return 0;
    }
    const double t = std::trunc(double(v));
    // Caps at the last tile so that the conversion to 32 bits below stays defined. Values between
    // -1 and 0 truncate to zero and count as tile 0; from -1 downwards the answer is -1.
    if (t > 4294967295.0) return int64_t(0xFFFFFFFFu >> 5);
    return t < 0 ? -1 : int64_t(uint32_t(t) >> 5);
  };
  bool ok = true;
  int64_t x0 = toTile(x * s, ok), y0 = toTile(y * s, ok), x1 = toTile((x + w) * s, ok), y1 = toTile((y + h) * s, ok);
  if (!ok || x1 < 0 || y1 < 0) return;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 < x0 || y1 < y0) return;
  const int64_t cells = (x1 - x0 + 1) * (y1 - y0 + 1);
  // Above 4096 tiles it is cheaper to walk the table than to probe every key. Keys are collected
  // first because FillTile can add tiles to the table being walked.
  if (cells > 4096) {
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    decltype(Tiles)::Cursor c;
    Tiles.FindAll(c);
    for (int32_t i; (i = Tiles.NextIndex(c)) >= 0;) {
      auto* el = Tiles.GetElement(i);
      if (el && el->key.k1 >= x0 && el->key.k1 <= x1 && el->key.k2 >= y0 && el->key.k2 <= y1)
        keys.emplace_back(el->key.k1, el->key.k2);
    }
    // Pairs sort by column, then row, which is the order the nested loops below use for small
    // rectangles.
    std::sort(keys.begin(), keys.end());
    for (auto [tx, ty] : keys) FillTile(tx, ty);
    return;
  }
  for (int64_t tx = x0; tx <= x1; ++tx)
    for (int64_t ty = y0; ty <= y1; ++ty) FillTile(uint32_t(tx), uint32_t(ty));
}

void PixStorage::EnsureCellIndex(PolyMesh& m) {
  // The size of the cell table and its free list stand for its state; a cell whose box changes
  // without altering either keeps its old rectangle until Clear.
  if (Index && Index->Model == &m && Index->Capacity == m.CellBoxes.GetCapacity() &&
      Index->Free == m.CellBoxes.freeList.GetAmount())
    return;
  Index = std::make_unique<CellIndex>();
  Index->Model = &m;
  Index->Capacity = m.CellBoxes.GetCapacity();
  Index->Free = m.CellBoxes.freeList.GetAmount();
  const float s = Projector.Scale;
  decltype(m.CellBoxes)::Cursor c;
  m.CellBoxes.FindAll(c);
  for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) {
    auto* el = m.CellBoxes.GetElement(i);
    if (!el) continue;
    const CellKeyT key = el->key;
    // A rebuilt index takes over rectangles that exist already, along with their Visited flags, so
    // cells visited earlier do not list their faces twice.
    CellRect* cr = CellRects.Find(key);
    if (!cr) {
      const AABoundBox& b = el->value.Box;
      float x0 = 100000, y0 = 100000, x1 = -100000, y1 = -100000;
      // The three bits of k choose the minimum or maximum on each axis, which runs through the
      // eight box corners; the rectangle bounds their projections.
      for (int k = 0; k < 8; ++k) {
        Vector3D p((k & 1) ? b.maxv.x : b.minv.x, (k & 2) ? b.maxv.y : b.minv.y, (k & 4) ? b.maxv.z : b.minv.z);
        Projector.Project(p);
        p *= s;
        x0 = std::fmin(x0, p.x);
        y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x);
        y1 = std::fmax(y1, p.y);
      }
      CellRect fresh;
      fresh.Rect.Set(x0, y0, x1 - x0, y1 - y0);
      fresh.Visited = false;
      cr = CellRects.Add(key, fresh);
      if (!cr) continue;
    }
    const int32_t order = int32_t(Index->Keys.size());
    Index->Keys.push_back(key);
    Index->Rects.push_back(cr);
    // Tiles t whose rectangle [32 t, 32 t + 32] meets [x, x + w] (touching edges count).
    const double a = std::floor((double(cr->Rect.x) - 32.0) / 32.0), b = std::floor(double(cr->Rect.r()) / 32.0);
    const double e = std::floor((double(cr->Rect.y) - 32.0) / 32.0), f = std::floor(double(cr->Rect.b()) / 32.0);
    // The condition is written as a negated conjunction so that any bound that is not a number
    // fails it and lands in Wide.
    if (!(b - a < 64 && f - e < 64 && a > -1e9 && e > -1e9 && b < 1e9 && f < 1e9)) {
      Index->Wide.push_back(order);  // spans many tiles, or not a number: checked for every tile
      continue;
    }
    for (double tx = std::max(a, 0.0); tx <= b; ++tx)
      for (double ty = std::max(e, 0.0); ty <= f; ++ty)
        Index->ByTile[(uint64_t(uint32_t(tx)) << 32) | uint32_t(ty)].push_back(order);
  }
}

// Does nothing for a key without a tile, so FillRect can pass over empty ground. Cells are visited
// before drawing because VisitCell is what puts faces on this tile's list.
void PixStorage::FillTile(uint32_t tx, uint32_t ty) {
  PixTile* tile = FindTile(tx, ty);
  if (!tile || tile->Filled) return;
  PolyMesh& m = TheModel();
  EnsureCellIndex(m);
  Rct tileRect;
  tileRect.Set(32.0f * float(tx), 32.0f * float(ty), 32, 32);
  static const std::vector<int32_t> none;
  auto found = Index->ByTile.find((uint64_t(tx) << 32) | ty);
  const std::vector<int32_t>& local = found != Index->ByTile.end() ? found->second : none;
  const std::vector<int32_t>& wide = Index->Wide;
  // The candidates in the order of the cell table: the tile's own merged with the wide ones.
  size_t i = 0, j = 0;
  while (i < local.size() || j < wide.size()) {
    // Merges two ascending lists: with local 2, 7 and wide 5 the visits run 2, 5, 7. The order
    // matters because it sets the face order in the tiles, and at equal depth PutTexel lets the
    // later face win.
    const int32_t order = j >= wide.size() || (i < local.size() && local[i] < wide[j]) ? local[i++] : wide[j++];
    CellRect* cr = Index->Rects[size_t(order)];
    if (cr->Visited || !cr->Rect.Overlap(tileRect)) continue;
    VisitCell(m, Index->Keys[size_t(order)], *cr);
  }
  DrawTileFaces(tx, ty);
}

void PixStorage::VisitCell(PolyMesh& m, const UniKey3<>& key, CellRect& cell) {
  const float s = Projector.Scale;
  // Set before the walk; one visit hands the cell's faces to all the tiles they cover, so other
  // tiles need not visit it again.
  cell.Visited = true;
  {
    // Returning true from the callback moves on to the next face, so the early returns below skip
    // one face and not the rest of the cell.
    ForEachOfKey(m.CellFaces, key, [&](auto& fe) {
      const int32_t f = fe.value;
      if (f < 0 || f >= m.FaceRecords.GetAmount() || !m.FaceRecords[f].IsVisible()) return true;
      float x0 = 100000, y0 = 100000, x1 = -100000, y1 = -100000;
      bool behind = false;
      auto corner = [&](int32_t c) {
        if (c < 0 || c >= m.Corners.GetAmount()) return true;
        const int32_t v = m.Corners[c].PosIndex;
        if (v < 0 || v >= m.Vertices.GetAmount()) return true;
        Vector3D p = m.Vertices[v].Pos * m.ViewScale;
        Projector.Project(p);
        p *= s;
        // A corner whose depth is not positive, or not a number, rejects the whole face; there is
        // no clipping against the eye plane.
        if (!(p.z > 0)) {
          behind = true;
          return false;
        }
        x0 = std::fmin(x0, p.x);
        y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x);
        y1 = std::fmax(y1, p.y);
        return true;
      };
      const int32_t F = m.FaceRecords.GetAmount();
      // For 160000 faces the limit is 10000 single walks, and below 65536 faces it is 4096. The
      // count starts again whenever the index is rebuilt.
      if (!Index->Corners && ++Index->FacesWalked > std::max<int64_t>(4096, F / 16)) {
        Index->Corners = std::make_unique<PolyMesh::FaceCornerLists>();
        m.GatherFaceCorners(*Index->Corners, F);
      }
      // Every corner entry but the first (the first corner comes again at the end).
      if (Index->Corners) {
        const int32_t n = Index->Corners->Count(f);
        const int32_t* list = Index->Corners->Of(f);
        for (int32_t k = 1; k < n; ++k)
          if (!corner(list[k])) break;
      } else {
        int32_t entry = 0;
        ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& ce) { return entry++ == 0 ? true : corner(ce.value); });
      }
      if (behind) return true;
      const uint32_t tx0 = TruncBits(x0) >> 5, tx1 = TruncBits(x1) >> 5;
      const uint32_t ty0 = TruncBits(y0) >> 5, ty1 = TruncBits(y1) >> 5;
      // A listed face spans at most 4 x 4 tiles: 100 to 220 covers columns 3 to 6 and is kept. If
      // no corner was usable, the start values give columns 3125 and 134214603 and the face is
      // dropped here.
      if (tx1 - tx0 >= 4 || ty1 - ty0 >= 4) return true;
      for (uint32_t a = tx0; a <= tx1; ++a)
        for (uint32_t b = ty0; b <= ty1; ++b) {
          PixTile* t = FindTile(a, b);
          if (!t) {
            t = NewTile();
            Tiles.Add(UniKey2<>(a, b), t);
          }
          t->FaceList.Add(f);
        }
      return true;
    });
  }
}

void PixStorage::DrawTileFaces(uint32_t tx, uint32_t ty) {
  PixTile* t = FindTile(tx, ty);
  if (!t) return;
  // Marked even when the list is empty, so the tile is not searched again.
  t->Filled = true;
  if (t->FaceList.GetAmount() == 0) return;
  // An existing block is kept: it may already hold texels that faces drawn for neighbouring tiles
  // left here.
  if (!t->Block) t->Block = NewBlock();
  for (int32_t i = 0; i < t->FaceList.GetAmount(); ++i) {
    int32_t& entry = t->FaceList.Values[i];
    if (uint32_t(entry) & 0x80000000u) continue;
    const int32_t face = entry;
    entry = int32_t(uint32_t(entry) | 0x80000000u);
    DrawFace(TheModel(), face);
  }
}

void PixStorage::DrawFace(PolyMesh& m, int32_t f) {
  if (f >= 0 && f < m.FaceRecords.GetAmount()) {
    // The mask grows when the model has gained faces since the last draw; new entries start
    // undrawn.
    if (DrawnMask.size() < size_t(m.FaceRecords.GetAmount())) DrawnMask.resize(size_t(m.FaceRecords.GetAmount()), 0);
    if (DrawnMask[size_t(f)]) return;
    // Marked before the sample check, so a face without samples is not tried again until Clear.
    // One draw covers the face in every tile it touches, which is why a second is never needed.
    DrawnMask[size_t(f)] = 1;
    DrawnFaces.Add(UniKey1(uint32_t(f)), f);
  } else {
    if (!DrawnFaces.Find(UniKey1(uint32_t(f)))) DrawnFaces.Add(UniKey1(uint32_t(f)), f);
    return;
  }
  const int32_t L = m.CurrentLayerID;
  LayerTexel grey;
  const Vector3D noDisplacement(0, 0, 0);
  grey.Color = 0x00808080;
  grey.Weight = 0;
  const FaceRecord& rec = m.FaceRecords[f];
  if (!rec.Samples) return;
  const float s = Projector.Scale;
  const int32_t W = rec.GridW, H = rec.GridH;
  // Starting at -1 and ending at the last sample makes the quads reach one sample beyond the grid
  // on each side, so the strips between neighbouring faces are covered. A quad lacking any of its
  // four samples is skipped.
  for (int32_t y = -1; y <= H - 1; ++y) {
    for (int32_t x = -1; x <= W - 1; ++x) {
      SampleRef r[4] = {m.GetCellSamples(f, x, y), m.GetCellSamples(f, x + 1, y), m.GetCellSamples(f, x, y + 1),
                        m.GetCellSamples(f, x + 1, y + 1)};
      if (!r[0].Sample || !r[1].Sample || !r[2].Sample || !r[3].Sample) continue;
      Vector3D P[4];
      const LayerTexel* T[4];
      const Vector3D* D[4];
      for (int k = 0; k < 4; ++k) {
        P[k] = r[k].Sample->Pos * m.ViewScale;
        Projector.Project(P[k]);
        P[k] *= s;
        // Samples without texels in the current layer are drawn as mid grey with weight 0 and no
        // displacement, so they still hide what lies behind them.
        T[k] = &grey;
        D[k] = &noDisplacement;
        if (FaceLayerRef* ref = m.GetFaceLayerData(r[k].Face, L, false); ref && ref->Texels) {
          // The sample may belong to another face, so its own face, position and grid size are
          // used for the bounds and the index.
          if (r[k].X >= 0 && r[k].Y >= 0 && r[k].X < r[k].W && r[k].Y < r[k].H) {
            const int32_t i = r[k].X + r[k].Y * r[k].W;
            T[k] = &ref->Texels[i];
            D[k] = &DisplacementAt(m.FaceRecords[r[k].Face], *ref, i);
          }
        }
      }
      auto attrs = [&](int slot, int k) {
        VertColor[slot] = ColorToVector4D(T[k]->Color);
        VertWeight[slot] = T[k]->Weight;
        VertHeight[slot] = D[k]->dot(BaseNormalOfRef(m, r[k]));
      };
      attrs(0, 0);
      attrs(1, 1);
      attrs(2, 2);
      RasterizeTriangle(P[0].x, P[0].y, P[0].z, P[1].x, P[1].y, P[1].z, P[2].x, P[2].y, P[2].z);
      // The second triangle shares the diagonal 1-2, so only slot 0 is replaced. The attribute
      // slots must follow the same corner order as the points passed below.
      attrs(0, 3);
      RasterizeTriangle(P[3].x, P[3].y, P[3].z, P[1].x, P[1].y, P[1].z, P[2].x, P[2].y, P[2].z);
    }
  }
}

void PixStorage::PutTexel(int x, int y, float z, float w1, float w2) {
  StoredTexel* t = TileAt(uint32_t(x), uint32_t(y));
  // The negated test also rejects a depth that is not a number. Equal depths overwrite.
  if (!(z <= t->Depth)) return;
  t->Depth = z;
  // Slot 0 gets the remaining weight: heights 1, 2, 4 with w1 = 0.5 and w2 = 0.25 give 2.25.
  auto mix = [&](float a0, float a1, float a2) { return a0 + (a1 - a0) * w1 + (a2 - a0) * w2; };
  t->Height = mix(VertHeight[0], VertHeight[1], VertHeight[2]);
  t->Weight = mix(VertWeight[0], VertWeight[1], VertWeight[2]);
  t->Color[0] = mix(VertColor[0].x, VertColor[1].x, VertColor[2].x);
  t->Color[1] = mix(VertColor[0].y, VertColor[1].y, VertColor[2].y);
  t->Color[2] = mix(VertColor[0].z, VertColor[1].z, VertColor[2].z);
  t->Color[3] = mix(VertColor[0].w, VertColor[1].w, VertColor[2].w);
}
