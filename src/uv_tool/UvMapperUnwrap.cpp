// The automatic unwrap of the mapper: seams where the polygons' dominant axis changes (`AutoEdges`), the
// conformal unwrap of every cluster, cut into charts that stay within a stretch bound, each chart turned
// onto its smallest box before the packing (`Unwrap`, UnwrapCharts.h, `TurnToSmallestBox`), the planar projection unwrap of the import (`ProjectionUnwrap`,
// `AutoUnwrapModel`) and the packed layout stored as the mapper's new texture-coordinate records
// (`StorePackedUVs`). Islands that fit the texture at no scale are laid out in rows instead (the unwraps
// then answer false, for the callers to tell the user).
//
// Axes: index 0..5 = +Y, +Z, +X, -Y, -Z, -X (what `UvFace::Axis` holds). A polygon of axis k is projected
// to (p . U, p . V) with the frame of kFrameU / kFrameV. Ties between axes go to the lower index.
//
// Stored layout: one `UvRecord` per placed island vertex (chart by chart in the set's order), u and v the
// placed coordinates divided by the largest placed u resp. v plus 0.01 (each axis on its own, so both stay
// below 1); a polygon's UV list is its outline rebuilt from its triangles, closed by its first entry again.
//
// User-interface thread only: `Unwrap` uses the one static conformal mesh, the packing the one `PackGrid`.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine_base/kLog.h"
#include "model/PolyMesh.h"
#include "model/RasterOp.h"
#include "uv_lscm/LscmExport.h"
#include "uv_lscm/LscmMesh.h"
#include "uv_tool/PolygonOutline.h"
#include "uv_tool/UnWrapper.h"
#include "uv_tool/UnwrapCharts.h"
#include "uv_tool/UvMapper.h"

namespace {

const Vector3D kAxisDir[6] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {-1, 0, 0}};
const Vector3D kFrameU[6] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}};
const Vector3D kFrameV[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};

// The packing grid of the unwraps: the scale is searched on 512 cells a side, small islands packed at last
// on 1024 (UnWrapper.h), so their outlines take half the rounding a 512 grid gives them.
constexpr int32_t kPackGridSize = 1024;
constexpr int32_t kOverlapGrid = 128;

UniKey1 Key1(int32_t k) { return UniKey1(uint32_t(k)); }

// The best axis of a normal: the largest n . D (plus the neighbours' votes when given and n . D > 0.3).
int32_t BestAxis(const Vector3D& n, const float* votes) {
  float best = -10.0f;
  int32_t axis = 0;
  for (int32_t k = 0; k < 6; ++k) {
    const float d = n.dot(kAxisDir[k]);
    const float score = votes && d > 0.3f ? d + votes[k] : d;
    if (score > best) {
      best = score;
      axis = k;
    }
  }
  return axis;
}

int32_t ClampAxis(int32_t axis) { return axis >= 0 && axis < 6 ? axis : 0; }

}  // namespace

float TriangleArea3D(const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  return 0.5f * Cross(b - a, c - a).norm();
}

void UvMapper::AutoEdges() {
  CancelJobResult();
  const int32_t np = Faces.GetAmount();
  std::vector<float> weight(size_t(np) * 6, 0.0f);
  Seams.Clear();
  for (int32_t p = 0; p < np; ++p) {
    UvFace& f = Faces.Values[p];
    f.Axis = BestAxis(f.Normal, nullptr);
    f.Cluster = f.Axis;
  }
  // Every entry of an edge shared by exactly two polygons votes for the other side's axis (each edge is met
  // once per entry, so each side gains 0.2 in all).
  {
    UvEdgeTable::Cursor c;
    EdgePolys.FindAll(c);
    int32_t* pair[2];
    for (int32_t i; (i = EdgePolys.NextIndex(c)) >= 0;) {
      auto* el = EdgePolys.GetElement(i);
      if (EdgePolys.FindValues(el->key, pair, 2) != 2 || EdgePolys.Count(el->key) != 2) continue;
      const int32_t p = *pair[0], q = *pair[1];
      if (p < 0 || q < 0 || p >= np || q >= np) continue;
      weight[size_t(p) * 6 + size_t(ClampAxis(Faces.Values[q].Axis))] += 0.1f;
      weight[size_t(q) * 6 + size_t(ClampAxis(Faces.Values[p].Axis))] += 0.1f;
    }
  }
  for (int32_t p = 0; p < np; ++p) {
    UvFace& f = Faces.Values[p];
    f.Axis = BestAxis(f.Normal, &weight[size_t(p) * 6]);
    f.Cluster = f.Axis;
  }
  DynArray<UvNeighbour, 15> around;
  for (int32_t p = 0; p < np; ++p) {
    FaceNeighbours(p, around);
    for (int32_t k = 0; k < around.GetAmount(); ++k) {
      const UvNeighbour& nb = around.Values[k];
      if (nb.Polygon < 0 || nb.Polygon >= np) continue;
      if (Faces.Values[p].Cluster == Faces.Values[nb.Polygon].Cluster) continue;
      const UniKey2<> e(uint32_t(nb.Low), uint32_t(nb.High));
      if (!Seams.Find(e)) Seams.Add(e, 1);
    }
  }
  FreeClusterResults();
  Clusters.Free();
  UserSeeds = 0;
  DropAutoClusters();
  GrowClusters(&Seams);
  Rebuild = true;
}

int32_t UvMapper::FillLscmFaces(LscmMesh* mesh, std::vector<int32_t>& groups) {
  DynArray<int32_t, 15> list;
  int32_t m = 0;
  for (int32_t p = 0; p < Faces.GetAmount(); ++p) {
    GetPolygon(p, list);
    int32_t first = -1, previous = -1;
    for (int32_t j = 0; j < list.GetAmount(); ++j) {
      const int32_t v = list.Values[j];
      if (first == -1) first = previous;
      if (previous != -1 && previous != first && v != first) {
        int16_t seams = 0;
        if (IsSeam(first, previous)) seams |= 1;
        if (IsSeam(previous, v)) seams |= 2;
        if (IsSeam(v, first)) seams |= 4;
        LscmSetFace(mesh, int32_t(groups.size()), first, previous, v, p, seams);
        groups.push_back(Faces.Values[p].Cluster);
        m = std::max(m, Faces.Values[p].Cluster);
      }
      previous = v;
    }
  }
  return m;
}

bool UvMapper::Unwrap() {
  LscmMesh* mesh = GetLscmMesh();
  const int32_t nv = Positions.GetAmount();
  const int32_t np = Faces.GetAmount();
  DynArray<int32_t, 15> list;
  int64_t room = 0;
  for (int32_t p = 0; p < np; ++p) room += 2 * std::max(GetPolygon(p, list) - 3, 0);
  ClusterSet set;
  set.GridW = set.GridH = kPackGridSize;
  if (nv == 0 || room == 0 || room > INT32_MAX || !LscmAllocArrays(mesh, nv, int32_t(room))) {
    StorePackedUVs(set);
    return nv == 0 || room == 0;
  }
  for (int32_t i = 0; i < nv; ++i) {
    const Vector3D& q = Positions.Values[i];
    LscmSetVertex(mesh, i, q.x, q.y, q.z, i);
  }
  std::vector<int32_t> groups;
  groups.reserve(size_t(room));
  FillLscmFaces(mesh, groups);
  LscmClusterOf = groups.data();
  LscmSetFaceCount(mesh, int32_t(groups.size()));
  LscmSmoothVertices(mesh, 1);
  // The clusters cut into charts the conformal solve lays flat with little stretch, measured against the
  // mapper's own positions (the solve sees the smoothed ones).
  const int32_t m =
      SolveCharts(mesh, groups, std::vector<Vector3D>(Positions.Values, Positions.Values + Positions.GetAmount()));
  const float s = LscmGlobalScale(mesh);
  for (int32_t k = 0; k < m; ++k) {
    auto* cluster = new OneCluster;
    LscmExportVertex* records = nullptr;
    int32_t recordCount = 0, indexCount = 0;
    int32_t *indices = nullptr, *sources = nullptr;
    if (LscmExportGroup(mesh, k, groups.data(), &records, &recordCount, &indices, &indexCount, &sources)) {
      for (int32_t r = 0; r < recordCount; ++r) {
        const LscmExportVertex& e = records[r];
        ClusterVertex cv;
        cv.First = 10000000;
        cv.SourceVertex = e.sourceIndex;
        cv.Pos = Vector3D(e.x, e.y, e.z);
        cv.Second = Vector3D(e.nx, e.ny, e.nz);
        cv.U = e.u * s;
        cv.V = e.v * s;
        cluster->AddVertex(cv);
      }
      for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        ClusterTriangle ct;
        for (int c = 0; c < 3; ++c) ct.V[c] = indices[t + c];
        ct.Cluster = k;
        ct.SourcePolygon = sources[t / 3];
        cluster->AddTriangle(ct);
      }
      LscmFreeExport(records, indices, sources);
    }
    TurnToSmallestBox(*cluster);
    set.Clusters.Add(cluster);
  }
  LscmFreeArrays(mesh);
  LscmClusterOf = nullptr;
  const bool packed = set.Pack();
  if (!packed) set.LayOutInRows();
  StorePackedUVs(set);
  GetPackGrid().Free();  // the 1024 x 1024 grid is not kept between unwraps
  return packed;
}

void UvMapper::StorePackedUVs(ClusterSet& set) {
  UVs.Free();
  PolyUVs.Clear();
  float U = 0, V = 0;
  for (int32_t c = 0; c < set.Clusters.GetAmount(); ++c) {
    const OneCluster& cl = *set.Clusters.Values[c];
    for (int32_t i = 0; i < cl.Vertices.GetAmount(); ++i) {
      U = std::max(U, cl.Vertices.Values[i].PlacedU);
      V = std::max(V, cl.Vertices.Values[i].PlacedV);
    }
  }
  U += 0.01f;
  V += 0.01f;
  int32_t offset = 0;
  std::vector<int32_t> order, corners, outline;
  for (int32_t c = 0; c < set.Clusters.GetAmount(); ++c) {
    const OneCluster& cl = *set.Clusters.Values[c];
    const int32_t nv = cl.Vertices.GetAmount();
    for (int32_t i = 0; i < nv; ++i) {
      const ClusterVertex& v = cl.Vertices.Values[i];
      UVs.Add(UvRecord{v.SourceVertex, v.PlacedU / U, v.PlacedV / V});
    }
    // Polygons in the order of their first triangle; each polygon's triangles in triangle order.
    order.clear();
    std::vector<std::vector<int32_t>> byPolygon;
    UniHash<UniKey1, int32_t, 3517> slot;
    for (int32_t t = 0; t < cl.Triangles.GetAmount(); ++t) {
      const int32_t p = cl.Triangles.Values[t].SourcePolygon;
      int32_t* k = slot.Find(Key1(p));
      if (!k) {
        k = slot.Add(Key1(p), int32_t(byPolygon.size()));
        byPolygon.emplace_back();
        order.push_back(p);
      }
      byPolygon[size_t(*k)].push_back(t);
    }
    auto vertexOf = [&](int32_t record) { return UVs.Values[record].Vertex; };
    for (size_t g = 0; g < order.size(); ++g) {
      corners.clear();
      for (int32_t t : byPolygon[g]) {
        const ClusterTriangle& tri = cl.Triangles.Values[t];
        for (int k = 0; k < 3; ++k) {
          const int32_t v = tri.V[k];
          corners.push_back(v >= 0 && v < nv ? v + offset : offset);
        }
      }
      outline = BuildPolygonOutline(corners, vertexOf);
      if (outline.empty()) continue;
      const int32_t p = order[g];
      for (int32_t r : outline) PolyUVs.Add(Key1(p), r);
      PolyUVs.Add(Key1(p), outline.front());
    }
    offset += nv;
  }
}

bool UvMapper::ProjectionUnwrap() {
  ClusterSet set;
  set.GridW = set.GridH = kPackGridSize;
  double area = 0;
  const int32_t np = Faces.GetAmount();
  const int32_t nv = Positions.GetAmount();
  DynArray<int32_t, 15> list;
  auto position = [&](int32_t v) { return v >= 0 && v < nv ? Positions.Values[v] : Vector3D(); };
  for (int32_t s = 0; s <= Clusters.GetAmount(); ++s) {
    float umin = 3.4028235e38f, vmin = 3.4028235e38f, umax = -3.4028235e38f, vmax = -3.4028235e38f;
    int32_t count = 0;
    for (int32_t p = 0; p < np; ++p) {
      if (Faces.Values[p].Cluster != s) continue;
      ++count;
      const int32_t axis = ClampAxis(Faces.Values[p].Axis);
      GetPolygon(p, list);
      for (int32_t j = 0; j < list.GetAmount(); ++j) {
        const Vector3D q = position(list.Values[j]);
        const float u = q.dot(kFrameU[axis]), v = q.dot(kFrameV[axis]);
        umin = std::min(umin, u);
        umax = std::max(umax, u);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
      }
    }
    if (count == 0 || umax < umin || vmax < vmin) continue;
    RastUvIntrs counter;
    counter.Width = counter.Height = kOverlapGrid;
    // A flat extent gives grid points of 0 along that axis rather than a division by zero.
    const float su = umax > umin ? float(kOverlapGrid) / (umax - umin) : 0.0f;
    const float sv = vmax > vmin ? float(kOverlapGrid) / (vmax - vmin) : 0.0f;
    std::vector<float> gx, gy;
    for (int32_t p = 0; p < np; ++p) {
      if (Faces.Values[p].Cluster != s) continue;
      counter.Overlaps = 0;
      const int32_t axis = ClampAxis(Faces.Values[p].Axis);
      const int32_t n = GetPolygon(p, list) - 1;
      gx.assign(size_t(n + 1), 0.0f);
      gy.assign(size_t(n + 1), 0.0f);
      for (int32_t j = 0; j <= n; ++j) {
        const Vector3D q = position(list.Values[j]);
        gx[size_t(j)] = (q.dot(kFrameU[axis]) - umin) * su;
        gy[size_t(j)] = (q.dot(kFrameV[axis]) - vmin) * sv;
        if (j > 1 && j < n)
          counter.RasterizeTriangle(gx[0], gy[0], 0, gx[size_t(j - 1)], gy[size_t(j - 1)], 0, gx[size_t(j)],
                                    gy[size_t(j)], 0);
      }
      if (counter.Overlaps > 1 && count > 1) {
        // Split off into a cluster of its own, numbered after the list's last entry (ids count from 1).
        UvCluster split;
        split.Seed = p;
        split.Id = Clusters.GetAmount() + 1;
        Clusters.Add(split);
        Faces.Values[p].Cluster = split.Id;
      }
    }
    auto* cluster = new OneCluster;
    UniHash<UniKey1, int32_t, 3517> local;  // vertex -> cluster-vertex index
    std::vector<int32_t> entry;
    for (int32_t p = 0; p < np; ++p) {
      if (Faces.Values[p].Cluster != s) continue;
      const int32_t axis = ClampAxis(Faces.Values[p].Axis);
      const int32_t n = GetPolygon(p, list) - 1;
      entry.assign(size_t(n + 1), 0);
      for (int32_t j = 0; j <= n; ++j) {
        const int32_t vi = list.Values[j];
        int32_t* k = local.Find(Key1(vi));
        if (!k) {
          const Vector3D q = position(vi);
          ClusterVertex cv;
          cv.First = vi;
          cv.SourceVertex = vi;
          cv.U = q.dot(kFrameU[axis]) - umin;
          cv.V = q.dot(kFrameV[axis]) - vmin;
          k = local.Add(Key1(vi), cluster->AddVertex(cv));
        }
        entry[size_t(j)] = *k;
        if (j > 1 && j < n) {
          const ClusterVertex& a = cluster->Vertices.Values[entry[0]];
          const ClusterVertex& b = cluster->Vertices.Values[entry[size_t(j - 1)]];
          const ClusterVertex& c = cluster->Vertices.Values[entry[size_t(j)]];
          const float e1u = 128.0f * (b.U - a.U), e1v = 128.0f * (b.V - a.V);
          const float e2u = 128.0f * (c.U - a.U), e2v = 128.0f * (c.V - a.V);
          area += std::fabs(double(e1u) * e2v - double(e1v) * e2u);
          ClusterTriangle ct;
          ct.V[0] = entry[size_t(j)];
          ct.V[1] = entry[size_t(j - 1)];
          ct.V[2] = entry[0];
          ct.Cluster = set.Clusters.GetAmount();
          ct.SourcePolygon = p;
          cluster->AddTriangle(ct);
        }
      }
    }
    if (cluster->Vertices.GetAmount() > 0)
      set.Clusters.Add(cluster);
    else
      delete cluster;
  }
  // Flat clusters only (no area at all): the coordinates stay as projected.
  if (area > 0) {
    const float k = float(120.0 / std::sqrt(area));
    for (int32_t c = 0; c < set.Clusters.GetAmount(); ++c) {
      OneCluster& cl = *set.Clusters.Values[c];
      for (int32_t i = 0; i < cl.Vertices.GetAmount(); ++i) {
        cl.Vertices.Values[i].U *= k;
        cl.Vertices.Values[i].V *= k;
      }
    }
  }
  const bool packed = set.Pack();
  if (!packed) set.LayOutInRows();
  StorePackedUVs(set);
  GetPackGrid().Free();  // the 1024 x 1024 grid is not kept between unwraps
  return packed;
}

namespace {
// Whether every face of the model is one of its polygons, as the import holds the model before refining it:
// the unwrap rebuilds the corner table from the polygons' corners alone (UvMapper::WriteUVsToModel), so the
// faces a refinement made would keep numbers of corners no longer there, and the document written after
// would not open.
bool EveryFaceIsAPolygon(PolyMesh& model) {
  int32_t polygons = 0;
  decltype(model.PolyCorners)::Cursor c;
  model.PolyCorners.FindAll(c);
  for (int32_t i; (i = model.PolyCorners.NextIndex(c)) >= 0;)
    polygons = std::max(polygons, int32_t(model.PolyCorners.GetElement(i)->key.k1) + 1);
  if (model.FaceRecords.GetAmount() > polygons) return false;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
    if (model.FaceRecords[f].Level != 0) return false;
  return true;
}
}  // namespace

bool AutoUnwrapModel(PolyMesh& model, bool smooth) {
  if (!EveryFaceIsAPolygon(model)) {
    Logger::Warning("Unwrapping refused: the model's faces are already refined; the model is left as it was");
    return false;
  }
  auto* mapper = new UvMapper;
  mapper->BuildFromModel(model);
  if (smooth) mapper->SmoothPositions();
  mapper->Seams.Clear();
  mapper->FreeClusterResults();
  mapper->Clusters.Free();
  mapper->UserSeeds = 0;
  mapper->AutoEdges();
  mapper->Seams.Clear();
  const bool packed = mapper->ProjectionUnwrap();
  mapper->WriteUVsToModel(model);
  delete mapper;
  model.Corners.DropOrigs();  // the new layout is the imported one
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) model.FaceRecords[f].Material = 0;
  while (model.Materials.GetAmount() > 1) model.Materials.DelElement(model.Materials.GetAmount() - 1);
  if (model.Materials.GetAmount() == 1 && model.Materials.Values[0]) model.Materials.Values[0]->TexName = "";
  if (!packed) Logger::Warning("Unwrapping: the islands did not fit the texture; they were laid out in rows");
  return packed;
}
