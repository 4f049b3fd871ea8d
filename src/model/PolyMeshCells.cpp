// Spatial cells and picking.
//
// Every face belongs to one cell, a cube of edge `CellSize` in model space holding its centroid (the mean
// over all its loop entries, the closing repeat included); 8 x 8 x 8 cells form a render cell (keys divided
// by 8 toward zero). Ray work is in drawing space (model space x `ViewScale`). A face is split into a fan
// from its first corner; for a quad, triangle "2" is (c0, c1, c2) and "3" is (c0, c2, c3).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

#include "math/ICamera.h"
#include "math/Intersection.h"
#include "math/Line3D.h"
#include "math/Random.h"
#include "math/rsDraw.h"
#include "model/CellPickIndex.h"
#include "model/FaceChunks.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/RenderCell.h"

namespace {
constexpr float kMiss = 3.4028235e38f;

int32_t CellCoordinate(float value, float cellSize) {
  const float q = value / cellSize;
  if (!std::isfinite(q)) return 0;
  return RoundDownHalf(std::fmax(-1e9f, std::fmin(1e9f, q)));
}

// Walks the fan of a face: fn(triangle number, c0, c1, c2) with corner indices.
template <class Fn>
void ForEachFanTriangle(PolyMesh& m, int32_t face, Fn&& fn) {
  int32_t first = -1, prev = -1, accepted = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    const int32_t c = el.value;
    if (accepted > 0 && c == first) return true;
    if (accepted == 0) first = c;
    if (accepted >= 2) fn(accepted, first, prev, c);
    prev = c;
    ++accepted;
    return true;
  });
}

Vector3D FaceCoords(int32_t triangle, float u, float v) {
  return triangle == 2 ? Vector3D(u + v, v, 0) : Vector3D(u, u + v, 0);
}
}  // namespace

float IntersectRayTriangle(const Vector3D& O, const Vector3D& D, const Vector3D& p0, const Vector3D& p1,
                           const Vector3D& p2, float& u, float& v) {
  Vector3D e1 = p1 - p0, e2 = p2 - p0;
  Vector3D P = Cross(D, e2);
  float det = e1.dot(P);
  if (det == 0) return kMiss;
  Vector3D T = O - p0;
  u = T.dot(P) / det;
  if (u < -0.001f || u > 1.001f) return kMiss;
  Vector3D Q = Cross(T, e1);
  v = D.dot(Q) / det;
  if (v < -0.001f || u + v > 1.001f) return kMiss;
  return e2.dot(Q) / det;
}

CellKeyT PolyMesh::FaceCellKey(int32_t face) {
  Vector3D sum;
  int32_t n = 0;
  ForEachOfKey(Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    sum += Vertices[Corners[el.value].PosIndex].Pos;
    ++n;
    return true;
  });
  if (n) sum = sum * (1.0f / float(n));
  return CellKeyT(uint32_t(CellCoordinate(sum.x, CellSize)), uint32_t(CellCoordinate(sum.y, CellSize)),
                  uint32_t(CellCoordinate(sum.z, CellSize)));
}

CellKeyT PolyMesh::ListedCellKey(int32_t face) {
  ListedCellTable& t = ListedCells;
  if (!t.Made) {
    t.Made = true;
    UniHash<CellKeyT, int32_t, 4093, 64, true> numbers;
    CellFaces.ForEachEntry([&](const CellKeyT& k, const int32_t& f) {
      if (f < 0) return;
      int32_t n;
      if (const int32_t* known = numbers.Find(k)) {
        n = *known;
      } else {
        n = int32_t(t.Keys.size());
        numbers.Add(k, n);
        t.Keys.push_back(k);
      }
      if (size_t(f) >= t.Of.size()) t.Of.resize(size_t(f) + 1, -1);
      t.Of[size_t(f)] = n;
    });
  }
  const int32_t n = size_t(face) < t.Of.size() ? t.Of[size_t(face)] : -1;
  return n >= 0 ? t.Keys[size_t(n)] : CellKeyT();
}

void PolyMesh::ListInParentCell(int32_t child, int32_t parent) {
  const CellKeyT k = ListedCellKey(parent);
  CellFaces.Add(k, child);
  std::vector<int32_t>& of = ListedCells.Of;
  if (child < 0) return;
  if (size_t(child) >= of.size()) of.resize(size_t(child) + 1, -1);
  of[size_t(child)] = size_t(parent) < of.size() ? of[size_t(parent)] : -1;
}

void PolyMesh::RebuildCells() {
  PickIndex->Drop();
  DropStrokeSlots();  // the pen collection keeps vertices' cells with them
  CellFaces.Clear();
  ListedCells = ListedCellTable();
  RenderCellFaces.Clear();
  RenderCellKeys.Clear();
  VertexCells.Clear();
  CellBoxes.Clear();
  CellVertices.Clear();
  // The largest face key, reading the entries in memory order: the cores take runs of entries.
  int32_t largest = -1;
  if (Faces.IsFlat()) {
    largest = Faces.LargestFlatKey();
  } else {
    constexpr int32_t kRun = 1 << 16;
    const int32_t capacity = Faces.GetCapacity();
    std::vector<int32_t> most(size_t((capacity + kRun - 1) / kRun), -1);
    ForFaceChunks(
        int32_t(most.size()), 1,
        [&](int32_t begin, int32_t end) {
          for (int32_t r = begin; r < end; ++r)
            for (int32_t i = r * kRun; i < std::min(capacity, (r + 1) * kRun); ++i)
              if (const auto* el = Faces.GetElement(i)) most[size_t(r)] = std::max(most[size_t(r)], int32_t(el->key.k1));
        },
        [](int32_t) {});
    for (const int32_t m : most) largest = std::max(largest, m);
  }
  if (largest >= FaceRecords.GetAmount()) largest = FaceRecords.GetAmount() - 1;
  FaceCornerLists lists;
  GatherFaceCorners(lists, largest + 1);
  // Each face's cell, drawing-space box and vertices depend on that face alone: the cores make them a block
  // of faces at a time, and the tables take them in face order on this thread.
  struct FacePlace {
    int32_t key[3];
    AABoundBox box;
  };
  constexpr int32_t kBlock = 1 << 16;
  std::vector<FacePlace> places(size_t(std::clamp(largest + 1, 0, kBlock)));
  std::vector<int32_t> blockVerts;  // the block's faces' vertices, at their corners' places in `lists`
  auto placeFace = [&](int32_t f, FacePlace& place, int32_t* verts) {
    Vector3D sum;
    AABoundBox box(Vector3D(FLT_MAX, FLT_MAX, FLT_MAX), Vector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    const int32_t n = lists.Count(f);
    const int32_t* corners = lists.Of(f);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t v = Corners[corners[i]].PosIndex;
      verts[i] = v;
      const Vector3D& p = Vertices[v].Pos;
      sum += p;
      box.Extend(p * ViewScale);
    }
    if (!n) return;
    sum = sum * (1.0f / float(n));
    place.key[0] = CellCoordinate(sum.x, CellSize);
    place.key[1] = CellCoordinate(sum.y, CellSize);
    place.key[2] = CellCoordinate(sum.z, CellSize);
    place.box = box;
  };
  // The tables are made whole at the end. Here each face gets the number of its cell and each cell that of
  // its render cell (numbered as first met), and the (vertex, cell) pairs are listed as the faces meet them. A vertex's
  // pairs with the cell it met last are left out at once: faces come in runs of one cell.
  const int32_t faces = largest + 1;
  const int32_t vertexCount = Vertices.GetAmount();
  std::vector<int32_t> faceCell(size_t(std::max(faces, 0)), -1);
  std::vector<CellKeyT> cellKeys, renderKeys;
  std::vector<int32_t> cellRender;  // by cell number: its render cell's number
  UniHash<CellKeyT, int32_t, 4093, 64, true> cellNumbers, renderNumbers;
  std::vector<int32_t> lastCellOf(size_t(vertexCount), -1);
  std::vector<int32_t> pairVertex, pairCell;
  CellBox* lastBox = nullptr;
  int32_t lastCell = -1, lastRender = -1;
  std::optional<CellKeyT> lastCellKey, lastRenderKey;
  for (int32_t first = 0; first <= largest; first += kBlock) {
    const int32_t count = std::min(kBlock, largest + 1 - first);
    const int32_t base = lists.Start[size_t(first)];
    blockVerts.resize(size_t(lists.Start[size_t(first + count)] - base));
    ForFaceChunks(
        count, 2048,
        [&](int32_t begin, int32_t end) {
          for (int32_t i = begin; i < end; ++i)
            placeFace(first + i, places[size_t(i)], blockVerts.data() + (lists.Start[size_t(first + i)] - base));
        },
        [](int32_t) {});
    for (int32_t f = first; f < first + count; ++f) {
      const int32_t n = lists.Count(f);
      if (!n) continue;
      const int32_t* verts = blockVerts.data() + (lists.Start[size_t(f)] - base);
      const FacePlace& place = places[size_t(f - first)];
      const int32_t* key = place.key;
      CellKeyT k{uint32_t(key[0]), uint32_t(key[1]), uint32_t(key[2])};
      // The last cell's box and number are at hand (a value's address stays while its entry does).
      if (lastCellKey && *lastCellKey == k) {
        lastBox->Box.Extend(place.box);
      } else if ((lastBox = CellBoxes.Find(k))) {
        lastBox->Box.Extend(place.box);
        lastCell = *cellNumbers.Find(k);
      } else {
        lastBox = CellBoxes.Add(k, CellBox{place.box, true});
        lastCell = int32_t(cellKeys.size());
        cellNumbers.Add(k, lastCell);
        cellKeys.push_back(k);
      }
      lastCellKey = k;
      faceCell[size_t(f)] = lastCell;
      CellKeyT K = RenderCellKeyOf(key);
      if (!lastRenderKey || !(*lastRenderKey == K)) {
        RenderCellKeys.Replace(K, 1);
        if (const int32_t* r = renderNumbers.Find(K)) {
          lastRender = *r;
        } else {
          lastRender = int32_t(renderKeys.size());
          renderNumbers.Add(K, lastRender);
          renderKeys.push_back(K);
        }
      }
      lastRenderKey = K;
      if (size_t(lastCell) >= cellRender.size()) cellRender.push_back(lastRender);
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = verts[i];
        if (v < 0 || v >= vertexCount || lastCellOf[size_t(v)] == lastCell) continue;
        lastCellOf[size_t(v)] = lastCell;
        pairVertex.push_back(v);
        pairCell.push_back(lastCell);
      }
    }
  }
  std::vector<int32_t>().swap(lastCellOf);
  std::vector<FacePlace>().swap(places);
  std::vector<int32_t>().swap(blockVerts);
  lists = FaceCornerLists();
  // Lists by number, stable: the items of list g in the order they came.
  auto group = [](const std::vector<int32_t>& listOf, int32_t lists, std::vector<int32_t>& start,
                  std::vector<int32_t>& items) {
    start = std::vector<int32_t>(size_t(lists) + 1, 0);  // exactly: the lists are kept as they are made
    for (const int32_t g : listOf)
      if (g >= 0) ++start[size_t(g) + 1];
    for (int32_t g = 0; g < lists; ++g) start[size_t(g) + 1] += start[size_t(g)];
    items = std::vector<int32_t>(size_t(start[size_t(lists)]));
    std::vector<int32_t> at(start.begin(), start.end() - 1);
    for (size_t i = 0; i < listOf.size(); ++i)
      if (listOf[i] >= 0) items[size_t(at[size_t(listOf[i])]++)] = int32_t(i);
  };
  {
    std::vector<int32_t> start, items;
    group(faceCell, int32_t(cellKeys.size()), start, items);
    CellFaces.Assign(cellKeys, std::move(start), std::move(items));
    std::vector<int32_t>().swap(faceCell);
    // A render cell's cells, in their numbers' order.
    group(cellRender, int32_t(renderKeys.size()), start, items);
    std::vector<CellKeyT> renderCells(items.size());
    for (size_t i = 0; i < items.size(); ++i) renderCells[i] = cellKeys[size_t(items[i])];
    RenderCellFaces.Assign(std::move(renderKeys), std::move(start), std::move(renderCells));
  }
  // A vertex's cells: its pairs in the order they came, each cell once (the first time it came). A
  // cell's vertices: the pairs kept, in the order they came.
  {
    std::vector<int32_t> start, byVertex;
    group(pairVertex, vertexCount, start, byVertex);
    std::vector<uint8_t> kept(pairVertex.size(), 0);
    std::vector<int32_t> vertexStart(size_t(vertexCount) + 1, 0);
    std::vector<int32_t> vertexCells;
    vertexCells.reserve(pairVertex.size());
    std::vector<int32_t> cellsOfVertex;
    for (int32_t v = 0; v < vertexCount; ++v) {
      cellsOfVertex.clear();
      for (int32_t j = start[size_t(v)]; j < start[size_t(v) + 1]; ++j) {
        const int32_t pair = byVertex[size_t(j)], c = pairCell[size_t(pair)];
        if (std::find(cellsOfVertex.begin(), cellsOfVertex.end(), c) != cellsOfVertex.end()) continue;
        cellsOfVertex.push_back(c);
        kept[size_t(pair)] = 1;
        vertexCells.push_back(c);
      }
      vertexStart[size_t(v) + 1] = int32_t(vertexCells.size());
    }
    std::vector<int32_t>().swap(byVertex);
    vertexCells.shrink_to_fit();
    VertexCells.Assign({}, std::move(vertexStart), std::move(vertexCells), cellKeys);
    for (size_t i = 0; i < pairCell.size(); ++i)
      if (!kept[i]) pairCell[i] = -1;
    group(pairCell, int32_t(cellKeys.size()), start, byVertex);
    for (int32_t& item : byVertex) item = pairVertex[size_t(item)];
    CellVertices.Assign(std::move(cellKeys), std::move(start), std::move(byVertex));
  }
}

void PolyMesh::InvalidateCell(const CellKeyT& k) {
  int32_t key[3] = {int32_t(k.k1), int32_t(k.k2), int32_t(k.k3)};
  if (RenderCell** cell = RenderCells.Find(RenderCellKeyOf(key))) (*cell)->Valid = false;
  if (CellBox* box = CellBoxes.Find(k)) box->Valid = false;
}

void PolyMesh::InvalidateElementCells(uint32_t vertex) {
  ForEachOfKey(VertexCells, UniKey1(vertex), [&](auto& el) {
    InvalidateCell(el.value);
    return true;
  });
}

void PolyMesh::InvalidateElementCells(const int32_t* first, int32_t count, size_t stride) {
  // The cells met last: a region's vertices come face by face, so the same few cells repeat. A cell made
  // invalid here stays so until this call returns, so skipping it again changes nothing.
  constexpr int kRecent = 8;
  CellKeyT recent[kRecent];
  int32_t held = 0, next = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(first);
  // The vertices lie scattered in the table: their index slots and first entries are asked for ahead.
  constexpr int32_t kSlotAhead = 16, kEntryAhead = 8;
  auto vertexAt = [&](int32_t i) { return *reinterpret_cast<const int32_t*>(bytes + size_t(i) * stride); };
  for (int32_t i = 0; i < count; ++i) {
    if (i + kSlotAhead < count) VertexCells.PrefetchKey(UniKey1(uint32_t(vertexAt(i + kSlotAhead))));
    if (i + kEntryAhead < count) VertexCells.PrefetchValues(UniKey1(uint32_t(vertexAt(i + kEntryAhead))));
    const int32_t vertex = vertexAt(i);
    ForEachOfKey(VertexCells, UniKey1(uint32_t(vertex)), [&](auto& el) {
      const CellKeyT& k = el.value;
      for (int32_t j = 0; j < held; ++j)
        if (recent[j] == k) return true;
      recent[next] = k;
      next = (next + 1) % kRecent;
      held = std::min(held + 1, kRecent);
      InvalidateCell(k);
      return true;
    });
  }
}

void PolyMesh::MarkFaceDirty(int32_t face) { DirtyFaces.Replace(UniKey1(uint32_t(face)), face); }

int32_t PolyMesh::MarkAllFacesDirty() {
  const int32_t n = FaceRecords.GetAmount();
  DirtyFaces.Reserve(n);
  if (HashIsEmpty(DirtyFaces)) {
    // Every face is new to an empty table: added as Replace would add it, without the key index the
    // look-ups would need (the texture-space pass that follows walks the whole table, and empties it).
    for (int32_t f = 0; f < n; ++f) DirtyFaces.Add(UniKey1(uint32_t(f)), f);
    return n;
  }
  DirtyFaces.ReserveKeys(n);
  for (int32_t f = 0; f < n; ++f) MarkFaceDirty(f);
  return n;
}

namespace {
Vector3D CurrentPosition(PolyMesh& m, int32_t vertex) {
  // Vertices moved by a stroke in progress are kept by the tool framework; without one the stored position.
  return m.Vertices[vertex].Pos;
}

Vector3D Pick(PolyMesh& m, const Vector3D& O, const Vector3D& D, int32_t& face, float* fuv, float scale,
              bool stored) {
  float best = 1e11f;
  Vector3D hit = O;
  int32_t hitFace = -1;
  Line3D ray(O, D);
  // One triangle of face f's fan, given by vertex indices.
  auto triangle = [&](int32_t f, int32_t tri, int32_t a, int32_t b, int32_t cc) {
    auto pos = [&](int32_t v) { return (stored ? m.Vertices[v].Pos : CurrentPosition(m, v)) * scale; };
    Vector3D p0 = pos(a), p1 = pos(b), p2 = pos(cc);
    float u = 0, v = 0;
    float t = IntersectRayTriangle(O, D, p0, p1, p2, u, v);
    if (std::fabs(t) < best) {
      best = std::fabs(t);
      hit = p0 + (p1 - p0) * u + (p2 - p0) * v;
      hitFace = f;
      if (fuv) {
        Vector3D fc = FaceCoords(tri, u, v);
        fuv[0] = fc.x;
        fuv[1] = fc.y;
      }
    }
  };
  // The cells the index finds on the ray, in the table's order, and their faces' fans; the boxes tested as
  // in the walk of every cell below, which serves rays the index cannot take.
  thread_local std::vector<int32_t> cells;
  if (m.PickIndex->CellsOnRay(m, ray, cells)) {
    for (const int32_t i : cells) {
      auto* el = m.CellBoxes.GetElement(i);
      Vector3D entry;
      if (!el || !AABBRayX(el->value.Box, ray, entry)) continue;
      const int32_t* end = nullptr;
      for (const int32_t* fan = m.PickIndex->CellFans(m, i, end); fan && fan < end; fan += 2 + fan[1])
        for (int32_t k = 2; k < fan[1]; ++k) triangle(fan[0], k, fan[2], fan[1 + k], fan[2 + k]);
    }
  } else {
    decltype(m.CellBoxes)::Cursor c;
    m.CellBoxes.FindAll(c);
    for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) {
      auto* el = m.CellBoxes.GetElement(i);
      Vector3D entry;
      if (!AABBRayX(el->value.Box, ray, entry)) continue;
      ForEachOfKey(m.CellFaces, el->key, [&](auto& fe) {
        const int32_t f = fe.value;
        ForEachFanTriangle(m, f, [&](int32_t tri, int32_t a, int32_t b, int32_t cc) {
          triangle(f, tri, m.Corners[a].PosIndex, m.Corners[b].PosIndex, m.Corners[cc].PosIndex);
        });
        return true;
      });
    }
  }
  if (best < 1e11f) {
    face = hitFace;
    return hit;
  }
  return O;
}
}  // namespace

Vector3D PolyMesh::PickRay(const Vector3D& o, const Vector3D& d, int32_t& face, float* fuv) {
  return Pick(*this, o, d, face, fuv, ViewScale, false);
}

Vector3D PolyMesh::PickRayFromBehind(const Vector3D& o, const Vector3D& d, int32_t& face, float* fuv) {
  return Pick(*this, o - d * 100.0f, d, face, fuv, GetPolyMesh().ViewScale, true);
}

bool PolyMesh::FindFaceHit(const Vector3D& O, const Vector3D& D, Vector3D& hit, int32_t face, float* fuv) {
  const float scale = GetPolyMesh().ViewScale;
  bool found = false;
  ForEachFanTriangle(*this, face, [&](int32_t tri, int32_t a, int32_t b, int32_t c) {
    if (found) return;
    Vector3D p0 = Vertices[Corners[a].PosIndex].Pos * scale, p1 = Vertices[Corners[b].PosIndex].Pos * scale,
             p2 = Vertices[Corners[c].PosIndex].Pos * scale;
    float u = 0, v = 0;
    float t = IntersectRayTriangle(O, D, p0, p1, p2, u, v);
    if (std::fabs(t) < kMiss) {
      hit = p0 + (p1 - p0) * u + (p2 - p0) * v;
      if (fuv) {
        Vector3D fc = FaceCoords(tri, u, v);
        fuv[0] = fc.x;
        fuv[1] = fc.y;
      }
      found = true;
    }
  });
  return found;
}

bool PolyMesh::FindNearestFaceHit(const Vector3D& O, const Vector3D& D, Vector3D& hit, int32_t& face, float* fuv,
                                  const DynArray<int32_t, 15>& faces) {
  float best = kMiss;
  for (int32_t i = 0; i < faces.GetAmount(); ++i) {
    Vector3D h;
    float uv[2];
    if (!FindFaceHit(O, D, h, faces.Values[i], uv)) continue;
    float dist = O.distance(h);
    if (dist < best) {
      best = dist;
      hit = h;
      face = faces.Values[i];
      if (fuv) {
        fuv[0] = uv[0];
        fuv[1] = uv[1];
      }
    }
  }
  return best < kMiss;
}

void PolyMesh::RemakeCellBox(int32_t index) {
  auto* el = CellBoxes.GetElement(index);
  CellBox& box = el->value;
  box.Box = AABoundBox(Vector3D(1e11f, 1e11f, 1e11f), Vector3D(-1e11f, -1e11f, -1e11f));
  ForEachOfKey(CellVertices, el->key, [&](auto& ve) {
    box.Box.Extend(CurrentPosition(*this, ve.value) * ViewScale);
    return true;
  });
  box.Box.minv -= Vector3D(10, 10, 10);
  box.Box.maxv += Vector3D(10, 10, 10);
  box.Valid = true;
  PickIndex->BoxChanged(index, box.Box);
}

int32_t PolyMesh::RefreshStaleCellBoxes() {
  int32_t remade = 0;
  decltype(CellBoxes)::Cursor c;
  CellBoxes.FindAll(c);
  for (int32_t i; (i = CellBoxes.NextIndex(c)) >= 0;)
    if (!CellBoxes.GetElement(i)->value.Valid) {
      RemakeCellBox(i);
      ++remade;
    }
  return remade;
}

CursorState PolyMesh::UpdateCursorHit(CursorState& out) {
  ModelHost& host = GetModelHost();
  int32_t px = 0, py = 0;
  host.GetCursorClientPos(px, py);
  ICamera* camera = GetCurrentCamera();
  const float jitter = host.PenJitter();
  if (jitter > 0 && host.IsLeftButtonDown() && CursorHit && camera) {
    Vector3D a = camera->GetDir();
    Vector3D side = Cross(a, Vector3D(1, 0, 0));
    if (side.norm() < 0.0001f) side = Cross(a, Vector3D(0, 1, 0));
    side = Normalized(side) * host.PenRadius();
    Vector3D p0 = CursorPoint, p1 = CursorPoint + side;
    float r = 0;
    if (host.ProjectToScreen(p0) && host.ProjectToScreen(p1)) r = std::hypot(p1.x - p0.x, p1.y - p0.y);
    float j1, j2;
    do {
      j1 = float(RandomInt() - 16384) / 16384.0f;
      j2 = float(RandomInt() - 16384) / 16384.0f;
    } while (j1 * j1 + j2 * j2 >= 1);
    if (host.JitterDependsOnPressure()) r *= host.PenPressure();
    px = int32_t(float(px) + j1 * r * jitter);
    py = int32_t(float(py) + j2 * r * jitter);
  }
  CursorHit = false;
  if (camera) {
    Line3D ray = camera->GetPickRay(float(px), float(py));
    const bool includeHidden = host.PicksHiddenFaces();
    float best = 1e11f;
    Vector3D hit;
    int32_t hitFace = -1;
    decltype(CellBoxes)::Cursor c;
    CellBoxes.FindAll(c);
    for (int32_t i; (i = CellBoxes.NextIndex(c)) >= 0;) {
      auto* el = CellBoxes.GetElement(i);
      CellBox& box = el->value;
      if (!box.Valid) RemakeCellBox(i);
      Vector3D entry;
      if (!AABBRayX(box.Box, ray, entry)) continue;
      ForEachOfKey(CellFaces, el->key, [&](auto& fe) {
        const int32_t f = fe.value;
        const FaceRecord& fr = FaceRecords[f];
        const bool objectShown = fr.SubObject < SubObjects.GetAmount() && SubObjects.Values[fr.SubObject]->Visible;
        if (!fr.IsVisible() && !(includeHidden && objectShown)) return true;
        ForEachFanTriangle(*this, f, [&](int32_t, int32_t a, int32_t b, int32_t cc) {
          Vector3D p0 = CurrentPosition(*this, Corners[a].PosIndex) * ViewScale;
          Vector3D p1 = CurrentPosition(*this, Corners[b].PosIndex) * ViewScale;
          Vector3D p2 = CurrentPosition(*this, Corners[cc].PosIndex) * ViewScale;
          float u = 0, v = 0;
          float t = IntersectRayTriangle(ray.o, ray.dir, p0, p1, p2, u, v);
          if (t > 0 && t < best) {
            best = t;
            hit = p0 + (p1 - p0) * u + (p2 - p0) * v;
            hitFace = f;
          }
        });
        return true;
      });
    }
    if (best < 1e11f) {
      CursorPoint = hit;
      CursorHit = true;
      CursorFace = hitFace;
    }
  }
  out.Point = CursorPoint;
  out.Face = CursorFace;
  out.Hit = CursorHit;
  return out;
}
