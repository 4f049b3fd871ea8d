// Face links, distortion measures and the two greedy clustering pipelines.
#include "uv_lscm/LscmCluster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "uv_lscm/GuardedAlloc.h"
#include "uv_lscm/LscmExport.h"
#include "uv_lscm/LscmInternal.h"
#include "uv_lscm/LscmMath.h"
#include "uv_lscm/LscmMesh.h"
#include "uv_lscm/LscmSeamGroups.h"
#include "uv_lscm/UnwrapProgress.h"

namespace {

// Splits a triangle mesh into groups of faces that can be flattened with little distortion.
// Neighbour slots and vertex face lists, as LscmBuildFaceLinks fills them, drive the sorting, the
// growing and both pipelines. Each pipeline seeds a group with the first ungrouped face, adds
// faces on trial, has LscmSolveGroup lay the group out, measures the uvs with LscmGroupDistortion
// and then keeps or undoes the step. In a group array 0 means ungrouped and real groups count from
// 1. The finished array goes to KeepClusters, which publishes it through LscmClusterOf and owns it
// until the next result replaces it.
int32_t clusterCount = 0;
int32_t* ownedClusters = nullptr;  // the group array a pipeline left in LscmClusterOf

// Takes ownership of groups and frees the array of the previous run, so pointers read earlier from
// LscmClusterOf go stale here. A null array with count 0, as a failed run passes, leaves no
// clusters published.
void KeepClusters(int32_t* groups, int32_t count) {
  if (ownedClusters && ownedClusters != groups) GuardedFree(ownedClusters);
  ownedClusters = groups;
  LscmClusterOf = groups;
  clusterCount = count;
}

// A guarded scratch array freed on scope exit.
template <class T>
struct Scratch {
  T* p = nullptr;
  // The allocator takes a 32-bit byte count, so the size is worked out in 64 bits and a negative
  // or too large one leaves p null. Callers must test the object before indexing it. The elements
  // start at zero.
  Scratch(int64_t count, const char* label) {
    if (count >= 0 && count * int64_t(sizeof(T)) < INT32_MAX)
      p = static_cast<T*>(GuardedCalloc(int32_t(count * int64_t(sizeof(T))), label));
  }
  ~Scratch() {
    if (p) GuardedFree(p);
  }
  // A copy would free the same block a second time.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T& operator[](int64_t i) { return p[i]; }
  explicit operator bool() const { return p != nullptr; }
};

bool Usable(const LscmMesh* mesh) { return mesh && mesh->faces && mesh->texFaces && mesh->verts; }

// Counts the corners of a that also occur in b: (1,2,3) and (3,2,7) share two and are neighbours.
// The break lets a corner of a count once even if b names that vertex twice.
bool SharesEdge(const mface& a, const mface& b) {
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a.v[i] == b.v[j]) {
        ++shared;
        break;
      }
  return shared >= 2;
}

// Twice the 3D area and twice the signed uv area of face f.
void FaceAreas(const LscmMesh* mesh, int32_t f, float& M, float& V) {
  const mface& mf = mesh->faces[f];
  float e1[3], e2[3], n[3];
  V3Sub(e1, mesh->verts[mf.v[1]].co, mesh->verts[mf.v[0]].co);
  V3Sub(e2, mesh->verts[mf.v[2]].co, mesh->verts[mf.v[0]].co);
  V3Cross(n, e1, e2);
  M = std::sqrt(V3Dot(n, n));
  const float(*uv)[2] = mesh->texFaces[f].uv;
  // Positive when the corners run counter-clockwise: (0,0), (1,0), (0,1) gives 1, and swapping the
  // last two gives -1. The distortion measures rely on this sign to reject a flipped face.
  V = (uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1]);
}

void FaceNormal(const LscmMesh* mesh, int32_t f, float n[3]) {
  const mface& mf = mesh->faces[f];
  float e1[3], e2[3];
  V3Sub(e1, mesh->verts[mf.v[1]].co, mesh->verts[mf.v[0]].co);
  V3Sub(e2, mesh->verts[mf.v[2]].co, mesh->verts[mf.v[0]].co);
  V3Cross(n, e1, e2);
  V3Normalise(n);
}

bool Crossing(const float* table, int32_t count) { return LscmAnySegmentsCross(table, count) != 0; }

}  // namespace

// --- face links ------------------------------------------------------------------------------------------

void LscmBuildFaceLinks(LscmMesh* mesh) {
  // Works in passes that depend on each other: count the faces at each vertex, allocate the lists,
  // fill them, then find neighbours through them. Old lists are released first, so a vertex's
  // faces pointer must be null or a block from the guarded allocator.
  if (!Usable(mesh)) return;
  for (int32_t i = 0; i < mesh->totvert; ++i) {
    if (mesh->verts[i].faces) GuardedFree(mesh->verts[i].faces);
    mesh->verts[i].faces = nullptr;
    mesh->verts[i].faceCount = 0;
  }
  // This count is an upper bound for the refill below. A face naming a vertex twice is counted
  // twice but listed once, so the list cannot overrun.
  for (int32_t f = 0; f < mesh->totface; ++f)
    if (LscmFaceValid(mesh, f))
      for (int c = 0; c < 3; ++c) ++mesh->verts[mesh->faces[f].v[c]].faceCount;
  for (int32_t i = 0; i < mesh->totvert; ++i) {
    mvert& v = mesh->verts[i];
    if (v.faceCount > 0) v.faces = static_cast<int32_t*>(GuardedAlloc(v.faceCount * int32_t(sizeof(int32_t)), "nf"));
    if (!v.faces) v.faceCount = 0;
    else v.faceCount = 0;  // refilled below
  }
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (!LscmFaceValid(mesh, f)) continue;
    for (int c = 0; c < 3; ++c) {
      mvert& v = mesh->verts[mesh->faces[f].v[c]];
      if (!v.faces) continue;
      // Faces are visited in rising order, so a repeat of f can only be the last entry.
      if (v.faceCount > 0 && v.faces[v.faceCount - 1] == f) continue;  // a vertex named twice in one face
      v.faces[v.faceCount++] = f;
    }
  }
  // The value -1 marks a free slot, so all slots are cleared before the search below fills them.
  for (int32_t f = 0; f < mesh->totface; ++f)
    mesh->faces[f].adj[0] = mesh->faces[f].adj[1] = mesh->faces[f].adj[2] = -1;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (!LscmFaceValid(mesh, f)) continue;
    mface& mf = mesh->faces[f];
    for (int c = 0; c < 3; ++c) {
      const mvert& v = mesh->verts[mf.v[c]];
      for (int32_t k = 0; k < v.faceCount; ++k) {
        const int32_t g = v.faces[k];
        if (g == f || !SharesEdge(mf, mesh->faces[g])) continue;
        // A neighbour across an edge turns up at both ends of that edge, and this drops the second
        // sighting. Slots fill in the order neighbours are met, and once three are taken a further
        // neighbour is ignored.
        if (mf.adj[0] == g || mf.adj[1] == g || mf.adj[2] == g) continue;
        for (int s = 0; s < 3; ++s)
          if (mf.adj[s] == -1) {
            mf.adj[s] = g;
            break;
          }
      }
    }
  }
}

// Moves the vertex to the mean of all corners of its faces, itself included. In a closed fan of 6
// faces that is 18 corners: the vertex occurs 6 times and keeps a weight of 1/3, and each of the 6
// neighbours occurs twice and weighs 1/9.
void LscmRelaxVertex(LscmMesh* mesh, int32_t vertex) {
  if (!Usable(mesh) || vertex < 0 || vertex >= mesh->totvert) return;
  mvert& v = mesh->verts[vertex];
  if (v.faceCount <= 0 || !v.faces) return;
  float sum[3] = {0, 0, 0};
  for (int32_t k = 0; k < v.faceCount; ++k)
    for (int c = 0; c < 3; ++c) V3Add(sum, sum, mesh->verts[mesh->faces[v.faces[k]].v[c]].co);
  V3Scale(sum, 1.0f / float(3 * v.faceCount));
  V3Copy(v.co, sum);
}

int32_t LscmRelaxTinyFaces(LscmMesh* mesh) {
  if (!Usable(mesh)) return 0;
  int32_t found = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (!LscmFaceValid(mesh, f)) continue;
    float M, V;
    FaceAreas(mesh, f, M, V);
    // M is twice the area, so this catches faces with an area below 0.0005. Vertices move at once,
    // and faces later in the same pass are measured with the new positions.
    if (M < 0.001f) {
      ++found;
      for (int c = 0; c < 3; ++c) LscmRelaxVertex(mesh, mesh->faces[f].v[c]);
    }
  }
  return found;
}

void LscmKeepLargeComponents(LscmMesh* mesh) {
  if (!Usable(mesh) || mesh->totface == 0) return;
  const int32_t n = mesh->totface;
  // The smallest face index of each edge-connected component, as repeated neighbour minima would give it.
  Scratch<int32_t> label(n, "");
  Scratch<int32_t> size(n, "");
  if (!label || !size) return;
  for (int32_t f = 0; f < n; ++f) label[f] = f;
  auto root = [&](int32_t f) {
    while (label[f] != f) {
      // Points f at its grandparent while climbing, which keeps later searches short.
      label[f] = label[label[f]];
      f = label[f];
    }
    return f;
  };
  for (int32_t f = 0; f < n; ++f)
    for (int s = 0; s < 3; ++s) {
      const int32_t g = mesh->faces[f].adj[s];
      if (g < 0 || g >= n) continue;
      int32_t a = root(f), b = root(g);
      if (a == b) continue;
      // The smaller root always wins, so a component ends up labelled by its smallest face index
      // whatever order the links are met in.
      if (a < b) label[b] = a;
      else label[a] = b;
    }
  for (int32_t f = 0; f < n; ++f) ++size[root(f)];
  int32_t kept = 0;
  for (int32_t f = 0; f < n; ++f) {
    // A component needs at least 16 faces to stay. Writing in place works because kept never
    // passes f, and the test reads the scratch labels and not the faces being overwritten. This
    // loop does not itself translate face numbers held elsewhere.
    if (size[root(f)] <= 15) continue;
    const mface mf = mesh->faces[f];
    LscmSetFacePlain(mesh, kept, mf.v[0], mf.v[1], mf.v[2], mf.sourceFace);
    ++kept;
  }
  mesh->totface = kept;
}

void LscmSortFacesByCurvature(LscmMesh* mesh) {
  if (!Usable(mesh) || mesh->totface == 0) return;
  const int32_t n = mesh->totface;
  for (int pass = 0; pass < 3; ++pass) LscmRelaxTinyFaces(mesh);
  // Normals are taken after the relaxing passes, since those move vertices.
  for (int32_t f = 0; f < n; ++f)
    if (LscmFaceValid(mesh, f)) FaceNormal(mesh, f, mesh->faces[f].normal);
  std::vector<float> value(size_t(n), 0.0f), prev;
  for (int32_t f = 0; f < n; ++f) {
    float best = 0;
    for (int s = 0; s < 3; ++s) {
      const int32_t g = mesh->faces[f].adj[s];
      if (g < 0 || g >= n) continue;
      // One minus the cosine of the angle between the normals: 0 for coplanar faces, 1 for a right
      // angle, 2 for a face folded back. The clamp removes rounding beyond that range, and the
      // face keeps its sharpest neighbour's value.
      float v = 1.0f - V3Dot(mesh->faces[f].normal, mesh->faces[g].normal);
      v = std::clamp(v, 0.0f, 2.0f);
      if (v > best) best = v;
    }
    value[size_t(f)] = best;
  }
  for (int pass = 0; pass < 5; ++pass) {
    // Each pass reads only the previous pass's values, so the result does not depend on face
    // order. With an own value of 1 and neighbours 0 and 0.5, the new value is (4 * 1 + 0.25) / 5
    // = 0.85.
    prev = value;
    for (int32_t f = 0; f < n; ++f) {
      float sum = 0;
      int32_t count = 0;
      for (int s = 0; s < 3; ++s) {
        const int32_t g = mesh->faces[f].adj[s];
        if (g < 0 || g >= n) continue;
        sum += prev[size_t(g)];
        ++count;
      }
      if (count) value[size_t(f)] = (4.0f * prev[size_t(f)] + sum / float(count)) / 5.0f;
    }
  }
  // A stable sort: equal values keep their order, as an exchange sort of neighbours would.
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return value[size_t(a)] < value[size_t(b)]; });
  std::vector<int32_t> newIndex(static_cast<size_t>(n));
  // Inverts the permutation: order {2,0,1} gives newIndex {1,2,0}, so a link to old face 2 becomes
  // 0. Neighbour slots and vertex lists must both be translated with it, or they would name the
  // wrong faces after the move.
  for (int32_t i = 0; i < n; ++i) newIndex[size_t(order[size_t(i)])] = i;
  std::vector<mface> faces(mesh->faces, mesh->faces + n);
  std::vector<tface> tex(mesh->texFaces, mesh->texFaces + n);
  for (int32_t i = 0; i < n; ++i) {
    mesh->faces[i] = faces[size_t(order[size_t(i)])];
    mesh->texFaces[i] = tex[size_t(order[size_t(i)])];
    for (int s = 0; s < 3; ++s) {
      int32_t& a = mesh->faces[i].adj[s];
      if (a >= 0 && a < n) a = newIndex[size_t(a)];
    }
  }
  // The vertex face lists name faces too.
  for (int32_t v = 0; v < mesh->totvert; ++v)
    for (int32_t k = 0; k < mesh->verts[v].faceCount && mesh->verts[v].faces; ++k) {
      int32_t& f = mesh->verts[v].faces[k];
      if (f >= 0 && f < n) f = newIndex[size_t(f)];
    }
}

// --- segments and shapes ---------------------------------------------------------------------------------

int32_t LscmSegmentsCross(float a, float b, float c, float d, float e, float f, float g, float h) {
  // Solves (a,b) + s * ((c,d) - (a,b)) = (e,f) + t * ((g,h) - (e,f)). For (0,0)-(2,2) against
  // (0,2)-(2,0) det is 8 and s and t are both 4/8 = 0.5, a crossing in the middle.
  const float det = (c - a) * (f - h) - (e - g) * (d - b);
  // Parallel segments, overlapping ones included, do not count as crossing. The negated comparison
  // also sends NaN this way.
  if (!(std::fabs(det) >= 1e-7f)) return 0;
  const float s = ((f - h) * (e - a) - (e - g) * (f - b)) / det;
  const float t = ((c - a) * (f - b) - (d - b) * (e - a)) / det;
  // The ends are left out, so two edges that merely meet at a shared vertex are not reported.
  return s >= 1e-6f && s <= 0.999999f && t >= 1e-6f && t <= 0.999999f;
}

int32_t LscmAnySegmentsCross(const float* s, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j) {
      const float* p = s + 4 * i;
      const float* q = s + 4 * j;
      if (LscmSegmentsCross(p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3])) return 1;
    }
  return 0;
}

namespace {
int32_t PutSegment(float* table, int32_t n, int32_t capacity, const float* a, const float* b) {
  // Capacity counts points, two to a segment, and each point is two floats. A capacity of 10000
  // therefore holds 5000 segments in 20000 floats; a segment that does not fit is dropped and n
  // stays as it was.
  if ((n + 1) * 2 > capacity) return n;
  float* s = table + 4 * n;
  s[0] = a[0];
  s[1] = a[1];
  s[2] = b[0];
  s[3] = b[1];
  return n + 1;
}
}  // namespace

int32_t LscmEdgeSegments(const LscmMesh* mesh, float* table, int32_t capacity, const int32_t* groups, int32_t g) {
  if (!Usable(mesh) || !table) return 0;
  int32_t n = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (groups[f] != g) continue;
    const int32_t* v = mesh->faces[f].v;
    const float(*uv)[2] = mesh->texFaces[f].uv;
    // An edge is stored only by the face that runs it from the higher to the lower vertex index.
    // Two faces wound alike run their shared edge in opposite directions, so it enters the table
    // once. Face (1,2,3) stores only 3-1 and leaves 1-2 and 2-3 to its neighbours.
    if (v[1] < v[0]) n = PutSegment(table, n, capacity, uv[0], uv[1]);
    if (v[2] < v[1]) n = PutSegment(table, n, capacity, uv[1], uv[2]);
    if (v[0] < v[2]) n = PutSegment(table, n, capacity, uv[2], uv[0]);
  }
  return n;
}

int32_t LscmBoundarySegments(const LscmMesh* mesh, float* table, int32_t capacity, const int32_t* groups, int32_t g) {
  if (!Usable(mesh) || !table) return 0;
  int32_t n = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (groups[f] != g) continue;
    const mface& mf = mesh->faces[f];
    const tface& tf = mesh->texFaces[f];
    for (int s = 0; s < 3; ++s) {
      const int32_t a = mf.adj[s];
      const bool boundary = a == -1 || (a >= 0 && a < mesh->totface && groups[a] != g) || (tf.unwrap & (1 << s));
      if (boundary) n = PutSegment(table, n, capacity, tf.uv[s], tf.uv[(s + 1) % 3]);
    }
  }
  return n;
}

float LscmShapeMeasure(float a, float b, float c) {
  const float m = std::max(a, std::max(b, c));
  if (!(m > 0)) return 0.0f;
  // Half the perimeter over the longest side, less one. Sides 1,1,1 give 0.5, sides 3,4,5 give 6 /
  // 5 - 1 = 0.2, and a flattened triangle 1,1,2 gives 0. Size cancels out, so 3D and uv triangles
  // can be compared.
  return (a + b + c) / 2.0f / m - 1.0f;
}

float LscmShape2D(float a, float b, float c, float d) {
  const float o[2] = {0, 0}, p[2] = {a, b}, q[2] = {c, d};
  return LscmShapeMeasure(V2Distance(o, p), V2Distance(p, q), V2Distance(q, o));
}

float LscmShape3D(float a, float b, float c, float d, float e, float f) {
  const float o[3] = {0, 0, 0}, p[3] = {a, b, c}, q[3] = {d, e, f};
  return LscmShapeMeasure(V3Distance(o, p), V3Distance(p, q), V3Distance(q, o));
}

float LscmShapeRatio(const float e1[3], const float e2[3], const float uv1[2], const float uv2[2]) {
  const float s3 = std::fabs(LscmShape3D(e1[0], e1[1], e1[2], e2[0], e2[1], e2[2]));
  const float s2 = std::fabs(LscmShape2D(uv1[0], uv1[1], uv2[0], uv2[1]));
  // A degenerate triangle has measure 0 and cannot be divided by, so it gets the same 10000 that
  // the group measures use for an unacceptable layout.
  if (!(s3 > 0) || !(s2 > 0)) return 10000.0f;
  return std::max(s3 / s2, s2 / s3);
}

// --- distortion ------------------------------------------------------------------------------------------

float LscmGroupDistortion(const LscmMesh* mesh, const int32_t* groups, int32_t g) {
  if (!Usable(mesh) || !groups) return 10000.0f;
  {
    // The inner scope frees the segment table before the faces are measured.
    Scratch<float> table(2 * 10000, "segments");
    if (!table) return 10000.0f;
    const int32_t n = LscmEdgeSegments(mesh, table.p, 10000, groups, g);
    if (Crossing(table.p, n)) return 10000.0f;
  }
  float rmin = 10000000.0f, rmax = 0.0f, shape = 1.0f;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (groups[f] != g || !LscmFaceValid(mesh, f)) continue;
    float M, V;
    FaceAreas(mesh, f, M, V);
    // A face with zero or negative uv area is collapsed or flipped, and one such face rejects the
    // whole group.
    if (!(V > 0)) return 10000.0f;
    const float ratio = M / V;
    rmin = std::min(rmin, ratio);
    rmax = std::max(rmax, ratio);
    const mface& mf = mesh->faces[f];
    float e1[3], e2[3], u1[2], u2[2];
    V3Sub(e1, mesh->verts[mf.v[1]].co, mesh->verts[mf.v[0]].co);
    V3Sub(e2, mesh->verts[mf.v[2]].co, mesh->verts[mf.v[0]].co);
    const float(*uv)[2] = mesh->texFaces[f].uv;
    u1[0] = uv[1][0] - uv[0][0];
    u1[1] = uv[1][1] - uv[0][1];
    u2[0] = uv[2][0] - uv[0][0];
    u2[1] = uv[2][1] - uv[0][1];
    shape = std::max(shape, LscmShapeRatio(e1, e2, u1, u2));
  }
  if (!(rmin > 0)) return 10000.0f;  // a face without 3D area
  // Takes the worse of area spread and shape change. Area ratios from 1 to 3 give 3 / 1.5 = 2, and
  // a shape ratio of 2.5 gives 1.5 / 6 + 1 = 1.25, so the result is 2. A perfect layout gives 1,
  // and scaling all uvs alike changes nothing because the ratios are divided by each other.
  const float result = std::max((rmax / rmin) / 1.5f, (shape - 1.0f) / 6.0f + 1.0f);
  return std::isfinite(result) ? result : 10000.0f;
}

float LscmGroupStretch(const LscmMesh* mesh, const int32_t* groups, int32_t g) {
  if (!Usable(mesh) || !groups) return 10000.0f;
  {
    Scratch<float> table(2 * 2000, "segments");
    if (!table) return 10000.0f;
    const int32_t n = LscmEdgeSegments(mesh, table.p, 2000, groups, g);
    if (Crossing(table.p, n)) return 10000.0f;
  }
  double sum = 0;
  int32_t count = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (groups[f] != g || !LscmFaceValid(mesh, f)) continue;
    float M, V;
    FaceAreas(mesh, f, M, V);
    if (!(V > 0) || M == 0.0f) return 10000.0f;
    sum += M / V;
    ++count;
  }
  if (count == 0) return 0.0f;
  const double mean = sum / count;
  double r2V = 0, sV = 0, r2M = 0, sM = 0, shape = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (groups[f] != g || !LscmFaceValid(mesh, f)) continue;
    float M, V;
    FaceAreas(mesh, f, M, V);
    double r = (M / V) / mean;
    // Folds the ratio to 1 or more, so a face at half the mean and a face at twice the mean both
    // count as 2.
    if (r < 1) r = 1 / r;
    r2V += r * r * V;
    sV += V;
    r2M += r * r * M;
    sM += M;
    const mface& mf = mesh->faces[f];
    float e1[3], e2[3];
    V3Sub(e1, mesh->verts[mf.v[1]].co, mesh->verts[mf.v[0]].co);
    V3Sub(e2, mesh->verts[mf.v[2]].co, mesh->verts[mf.v[0]].co);
    const float(*uv)[2] = mesh->texFaces[f].uv;
    const float s3 = LscmShape3D(e1[0], e1[1], e1[2], e2[0], e2[1], e2[2]);
    const float s2 = LscmShape2D(uv[1][0] - uv[0][0], uv[1][1] - uv[0][1], uv[2][0] - uv[0][0], uv[2][1] - uv[0][1]);
    shape = std::max(shape, s2 > 0 ? std::max(1.0, double(s3) / s2) : 1.0);
  }
  // The squared ratios are averaged once by uv area and once by 3D area, so a face that is large
  // in either space weighs in. The worst shape change competes with both averages.
  const double result = std::max({std::sqrt(r2V / sV), std::sqrt(r2M / sM), shape});
  return std::isfinite(result) ? float(result) : 10000.0f;
}

void LscmScaleGroupByArea(LscmMesh* mesh, const int32_t* groups, int32_t g) {
  if (!Usable(mesh) || (g != -1 && !groups)) return;
  float s3 = 0, suv = 0, ratioSum = 0;
  int32_t count = 0, ratioCount = 0;
  float umin = 1e20f, vmin = 1e20f, umax = -1e20f, vmax = -1e20f;
  auto in = [&](int32_t f) { return (g == -1 || groups[f] == g) && LscmFaceValid(mesh, f); };
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (!in(f)) continue;
    float M, V;
    FaceAreas(mesh, f, M, V);
    // Mirrored faces count with their full size instead of cancelling others.
    V = std::fabs(V);
    s3 += M;
    suv += V;
    ++count;
    if (V > 0) {
      ratioSum += M / V;
      ++ratioCount;
    }
    for (int c = 0; c < 3; ++c) {
      const float* uv = mesh->texFaces[f].uv[c];
      umin = std::min(umin, uv[0]);
      umax = std::max(umax, uv[0]);
      vmin = std::min(vmin, uv[1]);
      vmax = std::max(vmax, uv[1]);
    }
  }
  // Nothing to measure by: the group stays as it is rather than collapsing to a point.
  if (count == 0 || !(s3 > 0) || !(suv > 0) || !(umax > umin) || !(vmax > vmin)) return;
  // Scaling by this brings the sum of doubled uv areas to 1. With s3 = 8 and suv = 4 the factor is
  // sqrt(2 / 8) = 0.5, and 4 * 0.25 = 1.
  float factor = std::sqrt((s3 / suv) / s3);
  // A single group may get a larger factor from its mean area ratio. If every face has ratio 2 and
  // s3 is 8, this is 2 / sqrt(8), about 0.71, which beats 0.5.
  if (g != -1 && ratioCount) factor = std::max(factor, (ratioSum / float(ratioCount)) / std::sqrt(s3));
  if (!std::isfinite(factor) || !(factor > 0)) return;
  for (int32_t f = 0; f < mesh->totface; ++f)
    if (in(f))
      for (int c = 0; c < 3; ++c) V2Scale(mesh->texFaces[f].uv[c], factor);
}

// Returns twice the total uv area, with mirrored faces counted as positive.
float LscmUvAreaSum(const LscmMesh* mesh) {
  if (!Usable(mesh)) return 0.0f;
  float sum = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    const float(*uv)[2] = mesh->texFaces[f].uv;
    sum += std::fabs((uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1]));
  }
  return sum;
}

// --- growing ---------------------------------------------------------------------------------------------

int32_t LscmGrowFrontier(const LscmMesh* mesh, int32_t* groups, int32_t g, int32_t value, int32_t* list) {
  if (!Usable(mesh) || !groups) return 0;
  const int32_t n = mesh->totface;
  // Marks first, then the list in face order.
  std::vector<uint8_t> mark(size_t(n), 0);
  // Faces are only marked here and regrouped afterwards. If value equals g, regrouping at once
  // would let new members spread further in the same call, and the growth would exceed one ring.
  for (int32_t f = 0; f < n; ++f) {
    if (groups[f] != g) continue;
    for (int s = 0; s < 3; ++s) {
      const int32_t a = mesh->faces[f].adj[s];
      if (a >= 0 && a < n && groups[a] == 0) mark[size_t(a)] = 1;
    }
  }
  int32_t count = 0;
  for (int32_t f = 0; f < n; ++f)
    if (mark[size_t(f)]) {
      groups[f] = value;
      if (list) list[count] = f;
      ++count;
    }
  return count;
}

// Lists each vertex once in rising order, so list needs room for up to totvert entries. A null
// list only counts.
int32_t LscmGroupVertexList(const LscmMesh* mesh, const int32_t* groups, int32_t g, int32_t* list) {
  if (!Usable(mesh) || !groups) return 0;
  std::vector<uint8_t> used(size_t(mesh->totvert), 0);
  for (int32_t f = 0; f < mesh->totface; ++f)
    if (groups[f] == g && LscmFaceValid(mesh, f))
      for (int c = 0; c < 3; ++c) used[size_t(mesh->faces[f].v[c])] = 1;
  int32_t count = 0;
  for (int32_t v = 0; v < mesh->totvert; ++v)
    if (used[size_t(v)]) {
      if (list) list[count] = v;
      ++count;
    }
  return count;
}

// Returns the number of faces added, 0 when the vertex has no face in the group or nothing was
// left to add, and -1 when the enlarged group is distorted beyond limit. In the last two cases
// groups and unwrap marks are put back.
int32_t LscmTryAddVertexFan(LscmMesh* mesh, int32_t vertex, int32_t* groups, int32_t g, float limit) {
  if (!Usable(mesh) || !groups || vertex < 0 || vertex >= mesh->totvert) return 0;
  const mvert& v = mesh->verts[vertex];
  if (v.faceCount <= 0 || !v.faces) return 0;
  // Everything changed is saved so it can be restored whole, however many faces the fan has.
  struct Saved {
    int32_t face;
    int16_t unwrap;
    int32_t group;
  };
  std::vector<Saved> saved;
  int32_t inGroup = 0, added = 0;
  for (int32_t k = 0; k < v.faceCount; ++k) {
    const int32_t f = v.faces[k];
    if (f < 0 || f >= mesh->totface) continue;
    saved.push_back({f, mesh->texFaces[f].unwrap, groups[f]});
    if (groups[f] == g) ++inGroup;
  }
  for (const Saved& s : saved) {
    mesh->texFaces[s.face].unwrap = 0;
    if (groups[s.face] == 0) {
      groups[s.face] = g;
      ++added;
    }
  }
  // Pulls in linked triangles cut from the same source face, whatever group they had, so that a
  // source face is not split between groups. It repeats until a sweep adds nothing, since a new
  // member can bring further ones.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t f = 0; f < mesh->totface; ++f) {
      if (groups[f] != g) continue;
      for (int s = 0; s < 3; ++s) {
        const int32_t a = mesh->faces[f].adj[s];
        if (a < 0 || a >= mesh->totface || groups[a] == g) continue;
        if (mesh->faces[a].sourceFace != mesh->faces[f].sourceFace) continue;
        saved.push_back({a, mesh->texFaces[a].unwrap, groups[a]});
        groups[a] = g;
        ++added;
        changed = true;
      }
    }
  }
  auto restore = [&] {
    // A face can be saved twice, first from the fan and again by the sweep after its unwrap was
    // cleared. Going backwards applies the oldest record last, which brings back the true starting
    // values.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      mesh->texFaces[it->face].unwrap = it->unwrap;
      groups[it->face] = it->group;
    }
  };
  if (added == 0 || inGroup == 0) {
    restore();
    return 0;
  }
  LscmSolveGroup(mesh, groups, g);
  // The records hold no uvs, so a rejected trial restores the grouping but not the layout. The
  // caller has to solve the group again, as LscmClusterFromSourceFaces does once growth ends.
  if (LscmGroupDistortion(mesh, groups, g) > limit) {
    restore();
    return -1;
  }
  return added;
}

// --- pipelines -------------------------------------------------------------------------------------------

int32_t LscmClusterFromSourceFaces(LscmMesh* mesh, int32_t** groupsOut) {
  *groupsOut = nullptr;
  if (!Usable(mesh)) return 0;
  const int32_t nf = mesh->totface;
  int32_t* groups = static_cast<int32_t*>(GuardedCalloc(nf * int32_t(sizeof(int32_t)), "groups"));
  Scratch<int32_t> vlist(mesh->totvert, "vtemp");
  Scratch<int32_t> rejected(mesh->totvert, "vtemp2");
  if (!groups || !vlist || !rejected) {
    if (groups) GuardedFree(groups);
    return 0;
  }
  int32_t i = 1, done = 0;
  int32_t next = 0;  // faces before it all have a group
  for (int64_t iter = 0; iter < int64_t(10) * nf; ++iter) {
    while (next < nf && groups[next]) ++next;
    if (next >= nf) break;
    const int32_t seed = next;
    // The seed brings along every ungrouped triangle of its source face, so the group starts from
    // a whole polygon.
    for (int32_t f = 0; f < nf; ++f)
      if (groups[f] == 0 && mesh->faces[f].sourceFace == mesh->faces[seed].sourceFace) {
        groups[f] = i;
        mesh->texFaces[f].unwrap = 0;
      }
    // A rejection holds for one group only, so the marks are cleared for each new one.
    std::memset(rejected.p, 0, size_t(mesh->totvert) * sizeof(int32_t));
    int32_t counter = 1;
    // Rounds go on while vertices are still accepted. The limit of 100 is tested between rounds
    // only, so a group can end up larger. Each round lists the vertices again, because accepted
    // fans bring in new ones.
    for (bool added = true; added && counter < 100;) {
      added = false;
      const int32_t nv = LscmGroupVertexList(mesh, groups, i, vlist.p);
      for (int32_t k = 0; k < nv; ++k) {
        const int32_t v = vlist[k];
        if (rejected[v]) continue;
        const int32_t r = LscmTryAddVertexFan(mesh, v, groups, i, 2.0f);
        if (r <= 0) {
          rejected[v] = 1;
        } else {
          counter += r;
          added = true;
        }
      }
    }
    LscmSolveGroup(mesh, groups, i);
    LscmGroupDistortion(mesh, groups, i);
    done += counter;
    ++i;
    ShowUnwrapProgress(done, nf, i);
  }
  for (int32_t g = 1; g < i; ++g) LscmScaleGroupByArea(mesh, groups, g);
  // One common factor for the whole mesh, applied last so that the sizes the groups have relative
  // to each other survive.
  LscmScaleGroupByArea(mesh, groups, -1);
  *groupsOut = groups;
  return i - 1;
}

int32_t LscmClusterMesh(LscmMesh* mesh) {
  int32_t* groups = nullptr;
  const int32_t n = LscmClusterFromSourceFaces(mesh, &groups);
  KeepClusters(groups, n);
  return n;
}

int32_t LscmClusterFile(const char* path) {
  // A null or empty path skips reading and clusters the mesh as it stands.
  if (path && *path) LscmReadText(GetLscmMesh(), path);
  return LscmClusterMesh(GetLscmMesh());
}

int32_t LscmClusterCount() { return clusterCount; }

void LscmClusterByDistortion() {
  LscmMesh* mesh = GetLscmMesh();
  if (!Usable(mesh)) return;
  const int32_t nf = mesh->totface;
  int32_t* groups = static_cast<int32_t*>(GuardedCalloc(nf * int32_t(sizeof(int32_t)), "groups"));
  Scratch<int32_t> copy(nf, "groups");
  Scratch<int32_t> list(nf, "groups");
  if (!groups || !copy || !list) {
    if (groups) GuardedFree(groups);
    return;
  }
  int32_t i = 1;
  for (int64_t iter = 0; iter < int64_t(10) * nf; ++iter) {
    int32_t seed = 0;
    while (seed < nf && groups[seed]) ++seed;
    if (seed >= nf) break;
    groups[seed] = i;
    int32_t counter = 1;
    bool joinedOther = false;
    bool first = true;
    for (bool accepted = true; accepted && counter < 150;) {
      accepted = false;
      // The frontier is marked with -1 in a copy, so groups itself never holds -1 and candidates
      // join it one at a time below.
      std::memcpy(copy.p, groups, size_t(nf) * sizeof(int32_t));
      const int32_t n = LscmGrowFrontier(mesh, copy.p, i, -1, list.p);
      if (n == 0 && first) {
        // A seed with no free neighbour tries the groups next to it.
        float best = 2.5f;
        int32_t bestGroup = 0;
        for (int s = 0; s < 3; ++s) {
          const int32_t a = mesh->faces[seed].adj[s];
          if (a < 0 || a >= nf || groups[a] <= 0 || groups[a] == i) continue;
          const int32_t other = groups[a];
          // The seed joins the neighbouring group on trial, is measured there and then returns to
          // group i before the next neighbour is tried. A group must stay below 2.5 to be chosen,
          // and the lowest one wins.
          groups[seed] = other;
          LscmSolveGroup(mesh, groups, other);
          const float d = LscmGroupDistortion(mesh, groups, other);
          if (d < best) {
            best = d;
            bestGroup = other;
          }
          groups[seed] = i;
        }
        if (bestGroup) {
          groups[seed] = bestGroup;
          // The last trial may have been for another group, so the chosen one is solved again with
          // the seed in it.
          LscmSolveGroup(mesh, groups, bestGroup);
          joinedOther = true;
        }
        break;
      }
      first = false;
      int32_t seedNeighbours = 0;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t h = list[k];
        groups[h] = i;
        LscmSolveGroup(mesh, groups, i);
        const float d = LscmGroupDistortion(mesh, groups, i);
        seedNeighbours = 0;
        for (int s = 0; s < 3; ++s) {
          const int32_t a = mesh->faces[seed].adj[s];
          if (a >= 0 && a < nf && groups[a] == i) ++seedNeighbours;
        }
        // The limit loosens with the number of the seed's neighbours already in the group: 3.0
        // with none, 3.3 with one, 3.6 with two. A distortion of 3.4 therefore passes only from
        // two on. A refused face goes back to 0 and may be tried again in a later round.
        if (0.3f * float(seedNeighbours) + 3.0f > d) {
          ++counter;
          accepted = true;
        } else {
          groups[h] = 0;
        }
      }
    }
    // A seed that joined another group leaves number i unused, so the next seed takes it and the
    // numbering stays without gaps.
    if (!joinedOther) ++i;
  }
  const int32_t count = i - 1;
  bool usable = true;
  // Trials have overwritten layouts along the way, so each group is solved once more with its
  // final members. One result outside 0 to 2 skips fitting and scaling for all groups, though the
  // grouping itself is still published.
  for (int32_t g = count; g >= 1; --g) {
    const int32_t r = LscmSolveGroup(mesh, groups, g);
    if (r < 0 || r > 2) usable = false;
  }
  if (usable && count > 0) {
    for (int32_t g = 1; g <= count; ++g) LscmFitGroup(mesh, groups, g);
    LscmSeamGroupScale(mesh, groups, count);
  }
  KeepClusters(groups, count);
}
