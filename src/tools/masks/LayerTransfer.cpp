// Layer transfer between the paired halves: TopoSymmTool::TransferLayer, ResampleFaceTexels and
// ReprojectDisplacement (see TopoSymmTool.h).
//
// Grid mapping. A pair's rotation code R maps corner k of the face onto corner (R - k - 1) mod 4 of the
// partner (TopoSymmetry.h); with the grid's corners at (0, 0), (1, 0), (1, 1), (0, 1) of (u, v) that is
//   R = 0: (u, v) -> (u, 1 - v)        R = 1: (u, v) -> (v, u)
//   R = 2: (u, v) -> (1 - u, v)        R = 3: (u, v) -> (1 - v, 1 - u)
// Each is its own inverse. Texel (x, y) of a face goes to the partner's texel at the same reflection.
//
// The base layer (ID 0) holds the surface positions themselves in its displacements: there only the colour
// and the rest of each record cross over, and every face keeps its own positions.
#include <cstring>
#include <vector>

#include "export/FaceSampling.h"
#include "model/PolyMesh.h"
#include "tools/masks/TopoSymmTool.h"
#include "tool_framework/TopoSymmetry.h"

namespace {

// Whether the partner's grid has the face's shape under R.
bool SameShape(const FaceRecord& s, const FaceRecord& t, int32_t R) {
  return (R & 1) ? (t.GridW == s.GridH && t.GridH == s.GridW) : (t.GridW == s.GridW && t.GridH == s.GridH);
}

// The partner texel of texel (x, y) under R (partner grid W x H).
void MapTexel(int32_t R, int32_t x, int32_t y, int32_t W, int32_t H, int32_t& ox, int32_t& oy) {
  switch (R) {
    case 0: ox = x, oy = H - 1 - y; break;
    case 1: ox = y, oy = x; break;
    case 2: ox = W - 1 - x, oy = y; break;
    default: ox = W - 1 - y, oy = H - 1 - x; break;
  }
}

void FlagsOf(int32_t R, bool& mirrorU, bool& mirrorV, bool& exchange) {
  mirrorU = R == 2 || R == 3;
  mirrorV = R == 0 || R == 3;
  exchange = R == 1 || R == 3;
}

bool Shown(PolyMesh& m, int32_t f) { return f >= 0 && f < m.FaceRecords.GetAmount() && m.FaceRecords[f].IsVisible(); }

bool HasGrid(const FaceRecord& r) { return r.Samples && r.GridW > 0 && r.GridH > 0; }

// Writes `from` into `to`; on the base layer the target keeps its displacement.
void PutTexel(LayerTexel& to, const LayerTexel& from, bool keepDisplacement) {
  const Vector3D d = to.Displacement;
  to = from;
  if (keepDisplacement) to.Displacement = d;
}

struct PendingBuffer {
  std::vector<LayerTexel> Texels;
  int32_t Face = 0;
};

}  // namespace

void ReprojectDisplacement(LayerTexel& texel, const Vector3D& sourceNormal, const Vector3D& targetNormal) {
  texel.Displacement = targetNormal * sourceNormal.dot(texel.Displacement);
}

void ResampleFaceTexels(PolyMesh& m, LayerTexel* buffer, int32_t width, int32_t height, int32_t face,
                        bool mirrorU, bool mirrorV, bool exchange) {
  const SymmetryPartner* entry = FindSymmetryPartner(face);
  if (!entry || !buffer || face >= m.FaceRecords.GetAmount()) return;
  const int32_t p = entry->Face;
  if (p < 0 || p >= m.FaceRecords.GetAmount() || !HasGrid(m.FaceRecords[p])) return;
  const FaceRecord& pr = m.FaceRecords[p];
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
      if (exchange) std::swap(u, v);
      if (mirrorU) u = 1.0f - u;
      if (mirrorV) v = 1.0f - v;
      LayerTexel& out = buffer[width * y + x];
      SampleFaceRecord(m, face, u, v, out);
      Vector3D normal;
      PolyMesh::BilinearCell cell;
      if (m.GetBilinearCell(face, u, v, cell))
        normal = cell.Blend(BaseNormalOfRef(m, cell.s[0]), BaseNormalOfRef(m, cell.s[1]),
                            BaseNormalOfRef(m, cell.s[2]), BaseNormalOfRef(m, cell.s[3]));
      if (normal.norm2() > 0) normal.normalize();
      const Vector3D target = x < pr.GridW && y < pr.GridH ? BaseNormalAt(pr, pr.GridW * y + x) : Vector3D();
      ReprojectDisplacement(out, normal, target);
    }
}

void TopoSymmTool::TransferLayer(bool fromBlue, bool copy) {
  PolyMesh& m = GetPolyMesh();
  const DynArray<int32_t, 15>& list = fromBlue ? BlueFaceList : RedFaceList;
  if (list.GetAmount() == 0) return;
  const bool baseLayer = m.CurrentLayerID == 0;
  struct Pair {
    int32_t S, T, R;
    bool Texels;
  };
  std::vector<Pair> pairs;
  for (int32_t k = 0; k < list.GetAmount(); ++k) {
    const int32_t s = list[k];
    const SymmetryPartner* entry = FindSymmetryPartner(s);
    if (!entry || !Shown(m, s) || !Shown(m, entry->Face)) continue;
    pairs.push_back({s, entry->Face, ((entry->Rotation % 4) + 4) % 4, false});
  }

  // 1. Both sides get a record of the current layer when either has one.
  for (Pair& p : pairs) {
    const bool hasS = m.GetFaceCurrentLayerData(p.S, false) != nullptr;
    const bool hasT = m.GetFaceCurrentLayerData(p.T, false) != nullptr;
    if (!hasS && !hasT) continue;
    if (!HasGrid(m.FaceRecords[p.S]) || !HasGrid(m.FaceRecords[p.T])) continue;
    FaceLayerRef* a = m.GetFaceCurrentLayerData(p.S, true);
    FaceLayerRef* b = m.GetFaceCurrentLayerData(p.T, true);
    p.Texels = a && a->Texels && b && b->Texels;
  }

  // 2. Pairs of unlike grids are resampled from the untouched texels, before anything is written.
  std::vector<PendingBuffer> buffers;
  for (const Pair& p : pairs) {
    if (!p.Texels || SameShape(m.FaceRecords[p.S], m.FaceRecords[p.T], p.R)) continue;
    bool mu, mv, ex;
    FlagsOf(p.R, mu, mv, ex);
    const FaceRecord& t = m.FaceRecords[p.T];
    PendingBuffer toT;
    toT.Face = p.T;
    toT.Texels.assign(size_t(t.GridW) * size_t(t.GridH), LayerTexel());
    ResampleFaceTexels(m, toT.Texels.data(), t.GridW, t.GridH, p.S, mu, mv, ex);
    buffers.push_back(std::move(toT));
    if (!copy) {
      const FaceRecord& s = m.FaceRecords[p.S];
      PendingBuffer toS;
      toS.Face = p.S;
      toS.Texels.assign(size_t(s.GridW) * size_t(s.GridH), LayerTexel());
      ResampleFaceTexels(m, toS.Texels.data(), s.GridW, s.GridH, p.T, mu, mv, ex);
      buffers.push_back(std::move(toS));
    }
  }

  // 3. Registration and the direct transfer.
  std::vector<int32_t> dirty, touched;
  std::vector<uint8_t> isDirty(size_t(m.FaceRecords.GetAmount()), 0);
  auto markDirty = [&](int32_t f) {
    m.MarkFaceDirty(f);
    if (!isDirty[size_t(f)]) {
      isDirty[size_t(f)] = 1;
      dirty.push_back(f);
    }
  };
  auto flagCorners = [&](int32_t f) {
    ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      if (el.value < 0 || el.value >= m.Corners.GetAmount()) return true;
      const int32_t v = m.Corners[el.value].PosIndex;
      if (v < 0 || v >= m.Vertices.GetAmount()) return true;
      VertexRecord& vr = m.Vertices[v];
      if (!vr.ScratchFlag) {
        if (vr.W != 1.0f && vr.W != 0.0f) vr.Pos *= 1.0f / vr.W;
        vr.W = 1.0f;
        vr.ScratchFlag = 1;
        touched.push_back(v);
      }
      return true;
    });
  };
  for (const Pair& p : pairs) {
    flagCorners(p.S);
    flagCorners(p.T);
    if (!p.Texels) continue;
    m.TouchFaceLayer(p.T);
    if (!copy) m.TouchFaceLayer(p.S);
    markDirty(p.S);
    markDirty(p.T);
    const FaceRecord& s = m.FaceRecords[p.S];
    const FaceRecord& t = m.FaceRecords[p.T];
    if (!SameShape(s, t, p.R)) continue;
    LayerTexel* S = m.GetFaceCurrentLayerData(p.S, true)->Texels;
    LayerTexel* T = m.GetFaceCurrentLayerData(p.T, true)->Texels;
    for (int32_t y = 0; y < s.GridH; ++y)
      for (int32_t x = 0; x < s.GridW; ++x) {
        int32_t tx, ty;
        MapTexel(p.R, x, y, t.GridW, t.GridH, tx, ty);
        LayerTexel& a = S[s.GridW * y + x];
        LayerTexel& b = T[t.GridW * ty + tx];
        const Vector3D& ns = BaseNormalAt(s, s.GridW * y + x);
        const Vector3D& nt = BaseNormalAt(t, t.GridW * ty + tx);
        if (copy) {
          LayerTexel moved = a;
          ReprojectDisplacement(moved, ns, nt);
          PutTexel(b, moved, baseLayer);
        } else {
          LayerTexel toT = a, toS = b;
          ReprojectDisplacement(toT, ns, nt);
          ReprojectDisplacement(toS, nt, ns);
          PutTexel(b, toT, baseLayer);
          PutTexel(a, toS, baseLayer);
        }
      }
  }

  // 4. The resampled faces.
  for (const PendingBuffer& b : buffers) {
    m.TouchFaceLayer(b.Face);
    FaceLayerRef* L = m.GetFaceCurrentLayerData(b.Face, true);
    if (!L || !L->Texels) continue;
    for (size_t i = 0; i < b.Texels.size(); ++i) PutTexel(L->Texels[i], b.Texels[i], baseLayer);
  }

  // 5. Recomposition and normals, once for the whole set; the normal update gathers the new surface into the
  // flagged vertices.
  for (int32_t f : dirty) m.ComposeFaceLayers(f);
  for (int32_t f : dirty) m.UpdateFaceNormals(f, false);

  // 6. The flagged vertices take their new places.
  for (int32_t v : touched) {
    VertexRecord& vr = m.Vertices[v];
    if (vr.W != 0.0f) vr.Pos *= 1.0f / vr.W;
    vr.W = 1.0f;
    vr.ScratchFlag = 0;
    m.InvalidateElementCells(uint32_t(v));
  }
  for (int32_t i = 0; i < m.Normals.GetAmount(); ++i) m.Normals[i].normalize();
  // One undo step for the whole transfer.
  if (!dirty.empty()) m.PushSurfaceUndo();
}
