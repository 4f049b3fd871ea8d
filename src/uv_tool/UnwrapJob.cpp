// The unwrap preview's worker thread and the hand-over of its result (see UnwrapJob.h).
#include "uv_tool/UnwrapJob.h"

#include <algorithm>
#include <cmath>

#include "model/PolyMesh.h"
#include "uv_lscm/LscmExport.h"
#include "uv_lscm/LscmMesh.h"
#include "uv_tool/ClusterResult.h"
#include "uv_tool/PolygonOutline.h"
#include "uv_tool/UvMapper.h"

void (*UnwrapStageHook)(int stage) = nullptr;

namespace {

constexpr uint32_t kWorkerStack = 1000000;

// A null `cancel` means the run cannot be cancelled. The acquire load pairs with the release store
// in `Cancel`.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_acquire); }

// The stage hook, then the cancel flag: true when the worker must stop.
bool Stage(int stage, const std::atomic<bool>* cancel) {
  // The hook runs before the flag is read, so a cancel that arrives while the hook holds the
  // worker takes effect at this same stage.
  if (UnwrapStageHook) UnwrapStageHook(stage);
  return Cancelled(cancel);
}

DWORD ThreadStart(void* job) { return UnwrapThreadMain(job); }

float Area(const Vector3D& a, const Vector3D& b, const Vector3D& c) { return TriangleArea3D(a, b, c); }

}  // namespace

// Copies every vertex position but just the triangles of cluster c, so the vertex indices need no
// remapping. Polygons are visited in ascending order, which keeps the fan triangles of one polygon
// next to each other.
void CopyUnwrapInput(UvMapper& mapper, int32_t c, UnwrapInput& out) {
  out.Cluster = c;
  const int32_t nv = mapper.Positions.GetAmount();
  out.Positions.resize(size_t(nv) * 3);
  for (int32_t i = 0; i < nv; ++i) {
    const Vector3D& p = mapper.Positions.Values[i];
    out.Positions[size_t(i) * 3] = p.x;
    out.Positions[size_t(i) * 3 + 1] = p.y;
    out.Positions[size_t(i) * 3 + 2] = p.z;
  }
  out.Triangles.clear();
  out.Source.clear();
  out.Seams.clear();
  DynArray<int32_t, 15> list;
  for (int32_t p = 0; p < mapper.PolygonCount(); ++p) {
    if (mapper.Faces.Values[p].Cluster != c) continue;
    const int32_t n = mapper.GetPolygon(p, list) - 1;  // without the closing repeat
    const int32_t first = n > 0 ? list.Values[0] : -1;
    for (int32_t j = 2; j < n; ++j) {
      const int32_t b = list.Values[j - 1], v = list.Values[j];
      // A triangle with a corner outside the position list is dropped, because its indices are
      // later used unchecked to fill the mesh.
      if (first < 0 || b < 0 || v < 0 || first >= nv || b >= nv || v >= nv) continue;
      // For a quad 0 1 2 3 the fan is (0, 1, 2) and (0, 2, 3). A seam between 2 and 3 sets bit 2
      // of the second triangle, since there b is 2 and v is 3.
      int16_t seams = 0;
      if (mapper.IsSeam(first, b)) seams |= 1;
      if (mapper.IsSeam(b, v)) seams |= 2;
      if (mapper.IsSeam(v, first)) seams |= 4;
      out.Triangles.insert(out.Triangles.end(), {first, b, v});
      out.Source.push_back(p);
      out.Seams.push_back(seams);
    }
  }
}

ClusterResult* UnwrapClusterInput(const UnwrapInput& in, std::vector<UnwrapRatio>& ratios,
                                  const std::atomic<bool>* cancel) {
  // Cleared ahead of every early return, so a run that ends without a result leaves no ratios of
  // an earlier one.
  ratios.clear();
  if (Stage(0, cancel)) return nullptr;
  const int32_t nv = int32_t(in.Positions.size() / 3);
  const int32_t nt = int32_t(in.Source.size());
  const int32_t c = in.Cluster;
  if (nv == 0 || nt == 0 || c < 1) return nullptr;
  LscmMesh* mesh = LscmNewMesh();
  if (!mesh) return nullptr;
  if (!LscmAllocArrays(mesh, nv, nt)) {
    LscmDeleteMesh(mesh);
    return nullptr;
  }
  for (int32_t i = 0; i < nv; ++i) {
    const float* p = &in.Positions[size_t(i) * 3];
    LscmSetVertex(mesh, i, p[0], p[1], p[2], i);
  }
  // The triangle-group array stays the worker's own: it is handed to the solve and the export, never made
  // the core's process-wide one.
  std::vector<int32_t> groups(size_t(nt), c);
  for (int32_t t = 0; t < nt; ++t) {
    const int32_t* v = &in.Triangles[size_t(t) * 3];
    LscmSetFace(mesh, t, v[0], v[1], v[2], in.Source[size_t(t)], in.Seams[size_t(t)]);
  }
  LscmSetFaceCount(mesh, nt);
  LscmSmoothVertices(mesh, 1);

  LscmExportVertex* records = nullptr;
  int32_t recordCount = 0, indexCount = 0;
  int32_t *indices = nullptr, *sources = nullptr;
  // Every exit from here on goes through `finish`, which frees the export arrays if any were made,
  // then the mesh arrays, then the mesh, and passes its argument on.
  auto finish = [&](ClusterResult* result) {
    if (records || indices || sources) LscmFreeExport(records, indices, sources);
    LscmFreeArrays(mesh);
    LscmDeleteMesh(mesh);
    return result;
  };
  if (Stage(1, cancel)) return finish(nullptr);
  // The solve is one call without the cancel flag, so a cancel during it is noticed at stage 2,
  // and `Join` may have to wait for the whole solve.
  LscmSolveGroup(mesh, groups.data(), c);
  if (Stage(2, cancel)) return finish(nullptr);
  // The solve took the 1-based cluster number; the export is given the same group as c - 1.
  if (!LscmExportGroup(mesh, c - 1, groups.data(), &records, &recordCount, &indices, &indexCount, &sources))
    return finish(nullptr);
  if (Stage(3, cancel)) return finish(nullptr);

  auto* result = new ClusterResult;
  // The bounds start inverted, so with no records the maxima stay below the minima and both
  // extents below become 0.
  float umin = 10000000.0f, vmin = 10000000.0f, umax = -10000000.0f, vmax = -10000000.0f;
  for (int32_t r = 0; r < recordCount; ++r) {
    umin = std::min(umin, records[r].u);
    umax = std::max(umax, records[r].u);
    vmin = std::min(vmin, records[r].v);
    vmax = std::max(vmax, records[r].v);
  }
  // A cluster without extent along an axis lies at 0 on it rather than dividing by zero.
  const float du = umax > umin ? umax - umin : 0.0f, dv = vmax > vmin ? vmax - vmin : 0.0f;
  result->Vertices.Reserve(recordCount);
  for (int32_t r = 0; r < recordCount; ++r) {
    const LscmExportVertex& e = records[r];
    ClusterResultVertex v;
    v.x = e.x;
    v.y = e.y;
    v.z = e.z;
    // Each axis is stretched to 0..1 on its own: with u running from -2 to 6, a record at 0 lands
    // at 0.25. This scales all uv areas by one common factor, which cancels when the ratios are
    // divided by the largest.
    v.u = du > 0 ? (e.u - umin) / du : 0.0f;
    v.v = dv > 0 ? (e.v - vmin) / dv : 0.0f;
    result->Vertices.Add(v);
  }
  // The exported triangles by source polygon, polygons in the order of their first triangle.
  std::vector<int32_t> order;
  std::vector<std::vector<int32_t>> corners;
  // Maps a source polygon to its position in `order` and `corners`, which grow together.
  UniHash<UniKey1, int32_t, 3517> slot;
  for (int32_t t = 0; t + 2 < indexCount; t += 3) {
    const int32_t p = sources[t / 3];
    int32_t* k = slot.Find(UniKey1(uint32_t(p)));
    if (!k) {
      k = slot.Add(UniKey1(uint32_t(p)), int32_t(order.size()));
      order.push_back(p);
      corners.emplace_back();
    }
    for (int j = 0; j < 3; ++j) {
      const int32_t v = indices[t + j];
      corners[size_t(*k)].push_back(v >= 0 && v < recordCount ? v : 0);
    }
  }
  const int32_t nr = result->Vertices.GetAmount();
  auto at = [&](int32_t i) {
    const ClusterResultVertex& v = result->Vertices.Values[i];
    return Vector3D(v.x, v.y, v.z);
  };
  auto flat = [&](int32_t i) {
    const ClusterResultVertex& v = result->Vertices.Values[i];
    return Vector3D(v.u, v.v, 0.0f);
  };
  float G = 0;
  for (size_t g = 0; g < order.size(); ++g) {
    const std::vector<int32_t>& list = corners[g];
    float S = 0, T = 0;
    for (size_t k = 0; k + 2 < list.size(); k += 3) {
      if (nr == 0) break;
      S += Area(at(list[k]), at(list[k + 1]), at(list[k + 2]));
      T += Area(flat(list[k]), flat(list[k + 1]), flat(list[k + 2]));
    }
    // Uv area per 3D area. A polygon without 3D area, or whose quotient is not finite, gets 0, so
    // it cannot spoil the maximum G.
    const float ratio = S > 0 && std::isfinite(T / S) ? T / S : 0.0f;
    G = std::max(G, ratio);
    ratios.push_back(UnwrapRatio{order[g], ratio});
    if (list.size() <= 2) continue;
    // Every exported vertex has its own index, so corners are compared directly.
    const std::vector<int32_t> outline = BuildPolygonOutline(list, [](int32_t v) { return v; });
    if (outline.empty()) continue;
    // A polygon is stored as its corner count, its source polygon and then its corners: a quad of
    // polygon 7 becomes 4, 7, a, b, c, d. `DrawPreview` walks the list by these counts. A polygon
    // without an outline has a ratio but no entry here.
    result->Polygons.Add(int32_t(outline.size()));
    result->Polygons.Add(order[g]);
    for (int32_t v : outline) result->Polygons.Add(v);
  }
  // Raw ratios of 2 and 0.5 become 1 and 0.25. When all are 0 they stay 0 instead of being divided
  // by zero.
  if (G > 0)
    for (UnwrapRatio& r : ratios) r.Ratio /= G;
  return finish(result);
}

uint32_t UnwrapThreadMain(void* argument) {
  auto* job = static_cast<UnwrapJob*>(argument);
  ClusterResult* result = nullptr;
  // Allocations may throw. Nothing may leave the thread's body, and Busy must still be cleared
  // below, or `Start` would keep refusing and `Collect` would never pick the job up.
  try {
    result = UnwrapClusterInput(job->Input, job->Ratios, &job->CancelFlag);
  } catch (...) {
    result = nullptr;  // a failed unwrap leaves the cluster without a result; a later hover tries again
    job->Ratios.clear();
  }
  job->Result = result;
  // The release store publishes `Result` and `Ratios` to the thread that reads Busy with acquire,
  // so both must be written before it.
  job->Busy.store(false, std::memory_order_release);
  return 0;
}

UnwrapJob::~UnwrapJob() { Join(); }

bool UnwrapJob::Start(UvMapper& mapper, int32_t c) {
  if (Busy.load(std::memory_order_acquire)) return false;
  // A finished worker still has its handle and result here. Collecting first stores them and
  // leaves `Input`, `Result` and `Ratios` free for the next run.
  Collect(mapper);
  if (c < 1 || c > mapper.Clusters.GetAmount()) return false;
  CopyUnwrapInput(mapper, c, Input);
  Result = nullptr;
  Ratios.clear();
  Cluster.store(c);
  Keep.store(true);
  CancelFlag.store(false);
  // Set before the thread exists: a quick worker could otherwise clear Busy first, and this store
  // would then leave it set with nothing running.
  Busy.store(true, std::memory_order_release);
  Thread = platform::CreateThread(kWorkerStack, &ThreadStart, this);
  if (!Thread) {
    Busy.store(false);
    return false;
  }
  return true;
}

bool UnwrapJob::Collect(UvMapper& mapper) {
  if (!Thread || Busy.load(std::memory_order_acquire)) return false;
  // Busy is cleared shortly before the thread returns, so this wait is brief.
  platform::WaitForThread(Thread);
  Thread = nullptr;
  ClusterResult* result = Result;
  Result = nullptr;
  const int32_t c = Cluster.load();
  const bool wanted = Keep.load() && !CancelFlag.load();
  // A list that has become shorter than the cluster id (or a cancelled job) gets nothing: the result is freed.
  if (!result || !wanted || c < 1 || c > mapper.Clusters.GetAmount()) {
    DeleteClusterResult(result);
    Ratios.clear();
    return false;
  }
  UvCluster& entry = mapper.Clusters.Values[c - 1];
  // The cluster entry owns its result, so the old one is deleted before the pointer is replaced.
  DeleteClusterResult(entry.Result);
  entry.Result = result;
  for (const UnwrapRatio& r : Ratios)
    if (r.Polygon >= 0 && r.Polygon < mapper.Faces.GetAmount()) mapper.Faces.Values[r.Polygon].AreaRatio = r.Ratio;
  Ratios.clear();
  return true;
}

// Does not wait. The worker runs on to its next stage, and `Collect` frees whatever it still
// delivers.
void UnwrapJob::Cancel() {
  Keep.store(false);
  CancelFlag.store(true, std::memory_order_release);
}

void UnwrapJob::Join() {
  if (!Thread) return;
  Cancel();
  // `Result` and `Ratios` may be touched only after this wait, as the worker could still be
  // writing them.
  platform::WaitForThread(Thread);
  Thread = nullptr;
  DeleteClusterResult(Result);
  Result = nullptr;
  Ratios.clear();
  Busy.store(false);
}
