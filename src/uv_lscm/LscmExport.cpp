// Smoothing, vertex normals, the common uv scale and the export of one cluster.
#include "uv_lscm/LscmExport.h"

#include <cmath>
#include <cstring>

#include "uv_lscm/GuardedAlloc.h"
#include "uv_lscm/LscmInternal.h"
#include "uv_lscm/LscmMath.h"
#include "uv_lscm/LscmMesh.h"

// Relaxes the mesh and its normals, measures a common uv scale, and turns one cluster into flat
// arrays that the caller owns. Smoothing borrows the vertices' normal fields as scratch space, so
// it ends by recomputing the normals that the export copies into its records. The scale is only
// returned; no uv is changed here. Export walks the faces twice, first to count and then to fill,
// and merges corners by uv through a hash table. The static variant takes its group numbers from
// the pointer below, and while that is null it exports nothing and returns 0.
int32_t* LscmClusterOf = nullptr;

// A pass has two loops: the first stores the mean corner position of a vertex's valid faces in no,
// the second moves co halfway towards no. Writing co in the first loop would make later vertices
// average positions already moved in the same pass.
void LscmSmoothVertices(LscmMesh* mesh, int32_t passes) {
  if (!mesh || !mesh->verts) return;
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (int32_t i = 0; i < mesh->totvert; ++i) {
      mvert& v = mesh->verts[i];
      if (v.faceCount <= 0 || !v.faces) continue;
      // Summed in double: the mean of finite positions stays finite even near the float range's end.
      double sum[3] = {0, 0, 0};
      int32_t used = 0;
      for (int32_t k = 0; k < v.faceCount; ++k) {
        const int32_t f = v.faces[k];
        if (f < 0 || f >= mesh->totface || !LscmFaceValid(mesh, f)) continue;
        for (int c = 0; c < 3; ++c) {
          const float* p = mesh->verts[mesh->faces[f].v[c]].co;
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
        ++used;
      }
      if (used == 0) continue;
      // Every used face added three corners, so two faces divide the sum by 6.
      const double inv = 1.0 / double(3 * used);
      v.no[0] = float(sum[0] * inv);
      v.no[1] = float(sum[1] * inv);
      v.no[2] = float(sum[2] * inv);
    }
    for (int32_t i = 0; i < mesh->totvert; ++i) {
      mvert& v = mesh->verts[i];
      for (int a = 0; a < 3; ++a) v.co[a] = float((double(v.no[a]) + double(v.co[a])) / 2.0);
    }
  }
  LscmComputeNormals(mesh);
}

void LscmComputeNormals(LscmMesh* mesh) {
  if (!mesh || !mesh->verts) return;
  for (int32_t i = 0; i < mesh->totvert; ++i) mesh->verts[i].no[0] = mesh->verts[i].no[1] = mesh->verts[i].no[2] = 0;
  for (int32_t f = 0; f < mesh->totface && mesh->faces; ++f) {
    if (!LscmFaceValid(mesh, f)) continue;
    const mface& mf = mesh->faces[f];
    float e1[3], e2[3], n[3];
    V3Sub(e1, mesh->verts[mf.v[1]].co, mesh->verts[mf.v[0]].co);
    V3Sub(e2, mesh->verts[mf.v[2]].co, mesh->verts[mf.v[0]].co);
    V3Cross(n, e1, e2);
    // n keeps its length, twice the face's area, and that length weights the sum; normalising it
    // here would let a sliver count as much as a large face.
    for (int c = 0; c < 3; ++c) V3Add(mesh->verts[mf.v[c]].no, mesh->verts[mf.v[c]].no, n);
  }
  for (int32_t i = 0; i < mesh->totvert; ++i) {
    float* no = mesh->verts[i].no;
    if (V3Normalise(no) == 0.0f || !std::isfinite(no[0] + no[1] + no[2])) {
      no[0] = no[1] = 0.0f;  // no area around the vertex: an up normal rather than none
      no[2] = 1.0f;
    }
  }
}

float LscmGlobalScale(const LscmMesh* mesh) {
  if (!mesh || !mesh->faces || !mesh->texFaces || !mesh->verts) return 0.0f;
  float s3 = 0, suv = 0;
  int32_t count = 0;
  float umin = 1e20f, vmin = 1e20f, umax = -1e20f, vmax = -1e20f;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (!LscmFaceValid(mesh, f)) continue;
    const mface& mf = mesh->faces[f];
    const float* A = mesh->verts[mf.v[0]].co;
    const float* B = mesh->verts[mf.v[1]].co;
    const float* C = mesh->verts[mf.v[2]].co;
    const double e1[3] = {double(B[0]) - A[0], double(B[1]) - A[1], double(B[2]) - A[2]};
    const double e2[3] = {double(C[0]) - A[0], double(C[1]) - A[1], double(C[2]) - A[2]};
    const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2];
    const double cz = e1[0] * e2[1] - e1[1] * e2[0];
    const float M = float(std::sqrt(cx * cx + cy * cy + cz * cz));
    const float(*uv)[2] = mesh->texFaces[f].uv;
    const float V =
        std::fabs((uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1]));
    s3 += M;
    suv += V;
    ++count;
    for (int c = 0; c < 3; ++c) {
      if (uv[c][0] < umin) umin = uv[c][0];
      if (uv[c][0] > umax) umax = uv[c][0];
      if (uv[c][1] < vmin) vmin = uv[c][1];
      if (uv[c][1] > vmax) vmax = uv[c][1];
    }
  }
  if (count == 0 || !(s3 > 0) || !(suv > 0) || !(umax > umin) || !(vmax > vmin)) return 0.0f;
  // s3 cancels out, leaving 1 / sqrt(suv): with s3 = 8 and suv = 4, (8 / 4) / 8 = 0.25 and the
  // root is 0.5.
  const float scale = std::sqrt((s3 / suv) / s3);
  return std::isfinite(scale) ? scale : 0.0f;
}

namespace {

// Open-addressed table of record numbers keyed on a uv pair. Keys compare as floats (==), so 0.0 and -0.0
// meet (both hash as 0.0) and a NaN never finds anything.
struct UvTable {
  int32_t* slots = nullptr;
  uint32_t mask = 0;

  static uint32_t Bits(float f) {
    if (f == 0.0f) f = 0.0f;
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  }
  static uint32_t HashOf(float u, float v) {
    uint64_t h = (uint64_t(Bits(u)) << 32 | Bits(v)) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 32);
  }
  // entries is the largest number of records that may be added. The capacity is a power of two at
  // least twice that, so mask can wrap the probe and an empty slot always remains to end it: 30
  // entries give 64 slots.
  bool Init(int32_t entries) {
    uint32_t cap = 16;
    while (cap < uint32_t(entries) * 2u) cap <<= 1;
    slots = static_cast<int32_t*>(GuardedAlloc(int32_t(cap * sizeof(int32_t)), "_uvhash"));
    if (!slots) return false;
    // Bytes of 0xFF make every slot -1, the empty mark that FindOrAdd tests with r < 0.
    std::memset(slots, 0xFF, cap * sizeof(int32_t));
    mask = cap - 1;
    return true;
  }
  // The first record at (u, v), else appends `fresh` and returns it.
  int32_t FindOrAdd(const LscmExportVertex* records, float u, float v, int32_t fresh) {
    if (u != u || v != v) return fresh;  // NaN: a record of its own, never found
    // Linear probing from the hash slot. Later calls look up the stored number in records, so the
    // caller must fill records[fresh] before it calls again.
    for (uint32_t i = HashOf(u, v) & mask;; i = (i + 1) & mask) {
      const int32_t r = slots[i];
      if (r < 0) {
        slots[i] = fresh;
        return fresh;
      }
      if (records[r].u == u && records[r].v == v) return r;
    }
  }
  ~UvTable() {
    if (slots) GuardedFree(slots);
  }
};

}  // namespace

int32_t LscmExportGroup(const LscmMesh* mesh, int32_t clusterIndex, const int32_t* clusterOf,
                        LscmExportVertex** records, int32_t* recordCount, int32_t** indices, int32_t* indexCount,
                        int32_t** sourceFaces) {
  *records = nullptr;
  *indices = nullptr;
  *sourceFaces = nullptr;
  *recordCount = 0;
  *indexCount = 0;
  if (!mesh || !clusterOf || !mesh->faces || !mesh->texFaces || !mesh->verts) return 0;
  const int32_t k = clusterIndex + 1;
  int32_t b = 0;
  // This count sizes the arrays, so its test must stay the same as in the fill loop below; a
  // looser test there would write past their ends.
  for (int32_t f = 0; f < mesh->totface; ++f)
    if (clusterOf[f] == k && LscmFaceValid(mesh, f)) ++b;
  int32_t* idxs = static_cast<int32_t*>(GuardedAlloc(3 * b * int32_t(sizeof(int32_t)), "_idxs"));
  // One record per corner is the upper limit, reached when no two corners share a uv; the copy
  // into out drops the unused rest.
  LscmExportVertex* scratch =
      static_cast<LscmExportVertex*>(GuardedAlloc(3 * b * int32_t(sizeof(LscmExportVertex)), "_xyzuv"));
  int32_t* ids = static_cast<int32_t*>(GuardedAlloc(b * int32_t(sizeof(int32_t)), "_IDS"));
  UvTable table;
  if (!idxs || !scratch || !ids || !table.Init(3 * b)) {
    if (idxs) GuardedFree(idxs);
    if (scratch) GuardedFree(scratch);
    if (ids) GuardedFree(ids);
    return 0;
  }
  int32_t written = 0, tri = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (clusterOf[f] != k || !LscmFaceValid(mesh, f)) continue;
    const mface& mf = mesh->faces[f];
    const tface& tf = mesh->texFaces[f];
    for (int c = 0; c < 3; ++c) {
      const float u = tf.uv[c][0], v = tf.uv[c][1];
      const int32_t r = table.FindOrAdd(scratch, u, v, written);
      if (r == written) {
        const mvert& mv = mesh->verts[mf.v[c]];
        scratch[r] = {mv.co[0], mv.co[1], mv.co[2], u, v, mv.no[0], mv.no[1], mv.no[2], mv.sourceIndex};
        ++written;
      }
      idxs[3 * tri + c] = r;
    }
    ids[tri] = mf.sourceFace;
    ++tri;
  }
  // The outputs are set only after this last allocation, so a failure leaves them null with
  // nothing for the caller to free.
  LscmExportVertex* out =
      static_cast<LscmExportVertex*>(GuardedAlloc(written * int32_t(sizeof(LscmExportVertex)), "xyzuv"));
  if (!out) {
    GuardedFree(idxs);
    GuardedFree(scratch);
    GuardedFree(ids);
    return 0;
  }
  if (written) std::memcpy(out, scratch, size_t(written) * sizeof(LscmExportVertex));
  GuardedFree(scratch);
  *records = out;
  *recordCount = written;
  *indices = idxs;
  *indexCount = 3 * b;
  *sourceFaces = ids;
  return 1;
}

int32_t LscmExportStatic(int32_t clusterIndex, LscmExportVertex** records, int32_t* recordCount, int32_t** indices,
                         int32_t* indexCount, int32_t** sourceFaces) {
  return LscmExportGroup(GetLscmMesh(), clusterIndex, LscmClusterOf, records, recordCount, indices, indexCount,
                         sourceFaces);
}

// Null pointers are skipped, so the cleared outputs of a failed export can be passed.
void LscmFreeExport(LscmExportVertex* records, int32_t* indices, int32_t* sourceFaces) {
  if (records) GuardedFree(records);
  if (indices) GuardedFree(indices);
  if (sourceFaces) GuardedFree(sourceFaces);
}
