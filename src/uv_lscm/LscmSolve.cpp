// Least-squares conformal solve of one cluster.
//
// Corners: three per triangle (six per quad, cut along B-D), built in face order, each knowing its vertex,
// the two other vertices of its triangle, its uv slot and which of its two triangle edges are seams. Sorting
// pointers to them by vertex groups the corners of one vertex into a run; within a run, corners reachable
// from each other across non-seam edges share one solver vertex (variables 2m for u, 2m + 1 for v).
// Positions are centred on the cluster and divided by its size before the rows are formed, so the rows'
// scale does not depend on the model's units. Every triangle gives the two rows of its conformality
// condition in its own frame (0, 0), (x2, 0), (x3, y3); two locked solver vertices remove the similarity.
#include <cmath>
#include <cstdlib>

#include "engine_base/kLog.h"
#include "platform/sparse/nl.h"
#include "uv_lscm/GuardedAlloc.h"
#include "uv_lscm/LscmInternal.h"
#include "uv_lscm/LscmMath.h"
#include "uv_lscm/LscmMesh.h"

namespace {

struct LscmCorner {
  int32_t vertex;
  int32_t other1;
  int32_t other2;
  int32_t solver;
  int16_t slot;
  int16_t flags;  // 1: edge to other1 is a seam; 2: edge to other2 is a seam; 4: numbered
  tface* tf;
};

enum : int16_t { kSeamToFirst = 1, kSeamToSecond = 2, kNumbered = 4 };

struct Group {
  LscmCorner* corners = nullptr;
  LscmCorner** sorted = nullptr;
  int32_t count = 0;
  float centre[3] = {0, 0, 0};
  float size = 1;
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
};

int LscmCompareCorners(const void* a, const void* b) {
  const LscmCorner* x = *static_cast<LscmCorner* const*>(a);
  const LscmCorner* y = *static_cast<LscmCorner* const*>(b);
  if (x->vertex > y->vertex) return 1;
  if (x->vertex < y->vertex) return -1;
  return 0;
}

void SetCorner(LscmCorner& c, int32_t v, int32_t o1, int32_t o2, int16_t slot, tface* tf) {
  c.vertex = v;
  c.other1 = o1;
  c.other2 = o2;
  c.solver = 0;
  c.slot = slot;
  c.flags = 0;
  c.tf = tf;
}

bool LscmCollectGroup(LscmMesh* mesh, const int32_t* clusterOf, int32_t k, Group& g) {
  int32_t count = 0;
  for (int32_t f = 0; f < mesh->totface; ++f)
    if (clusterOf[f] == k && LscmFaceValid(mesh, f)) count += mesh->faces[f].v[3] ? 6 : 3;
  g.count = count;
  if (count == 0) return true;
  g.corners = static_cast<LscmCorner*>(GuardedAlloc(count * int32_t(sizeof(LscmCorner)), "LscmVerts"));
  g.sorted = static_cast<LscmCorner**>(GuardedAlloc(count * int32_t(sizeof(LscmCorner*)), "LscmVSort"));
  if (!g.corners || !g.sorted) return false;
  LscmCorner* c = g.corners;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (clusterOf[f] != k || !LscmFaceValid(mesh, f)) continue;
    const mface& mf = mesh->faces[f];
    tface* tf = &mesh->texFaces[f];
    const int16_t s = tf->unwrap;
    const int32_t A = mf.v[0], B = mf.v[1], C = mf.v[2], D = mf.v[3];
    if (D == 0) {
      SetCorner(c[0], A, B, C, 0, tf);
      SetCorner(c[1], B, A, C, 1, tf);
      SetCorner(c[2], C, A, B, 2, tf);
      if (s & TF_SEAM1) { c[0].flags |= kSeamToFirst; c[1].flags |= kSeamToFirst; }
      if (s & TF_SEAM2) { c[1].flags |= kSeamToSecond; c[2].flags |= kSeamToSecond; }
      if (s & TF_SEAM3) { c[0].flags |= kSeamToSecond; c[2].flags |= kSeamToFirst; }
      c += 3;
    } else {
      SetCorner(c[0], A, B, D, 0, tf);
      SetCorner(c[1], B, A, D, 1, tf);
      SetCorner(c[2], D, A, B, 3, tf);
      if (s & TF_SEAM1) { c[0].flags |= kSeamToFirst; c[1].flags |= kSeamToFirst; }
      if (s & TF_SEAM4) { c[0].flags |= kSeamToSecond; c[2].flags |= kSeamToFirst; }
      SetCorner(c[3], B, C, D, 1, tf);
      SetCorner(c[4], C, B, D, 2, tf);
      SetCorner(c[5], D, B, C, 3, tf);
      if (s & TF_SEAM2) { c[3].flags |= kSeamToFirst; c[4].flags |= kSeamToFirst; }
      if (s & TF_SEAM3) { c[4].flags |= kSeamToSecond; c[5].flags |= kSeamToSecond; }
      c += 6;
    }
  }
  for (int32_t i = 0; i < count; ++i) g.sorted[i] = &g.corners[i];
  std::qsort(g.sorted, size_t(count), sizeof(LscmCorner*), LscmCompareCorners);
  return true;
}

void LscmGroupBounds(const LscmMesh* mesh, Group& g) {
  float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f}, sum[3] = {0, 0, 0};
  int32_t n = 0, prev = -1;
  for (int32_t i = 0; i < g.count; ++i) {
    int32_t v = g.sorted[i]->vertex;
    if (i > 0 && v == prev) continue;
    prev = v;
    const float* p = mesh->verts[v].co;
    for (int a = 0; a < 3; ++a) {
      if (p[a] < mn[a]) mn[a] = p[a];
      if (p[a] > mx[a]) mx[a] = p[a];
      sum[a] += p[a];
    }
    ++n;
  }
  const float inv = 1.0f / float(n);
  for (int a = 0; a < 3; ++a) {
    g.centre[a] = sum[a] * inv;
    g.min[a] = mn[a];
    g.max[a] = mx[a];
  }
  float d[3];
  V3Sub(d, g.centre, mx);
  float size = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  g.size = size < 1e-20f ? 1.0f : size;
}

void LscmWalkFan(LscmCorner** run, int32_t remaining, int32_t w, int32_t number) {
  for (;;) {
    LscmCorner* found = nullptr;
    for (int32_t i = 0; i < remaining; ++i) {
      LscmCorner* c = run[i];
      if (!(c->flags & kNumbered) && (c->other1 == w || c->other2 == w)) { found = c; break; }
    }
    if (!found) return;
    if (found->other1 == w) {
      w = found->other2;
      if (found->flags & kSeamToFirst) return;
    } else {
      w = found->other1;
      if (found->flags & kSeamToSecond) return;
    }
    found->solver = number;
    found->flags |= kNumbered;
  }
}

int32_t LscmNumberVertex(LscmCorner** run, int32_t length, int32_t number) {
  for (int32_t i = 0; i < length; ++i) {
    LscmCorner* c = run[i];
    if (c->flags & kNumbered) continue;
    c->solver = number;
    c->flags |= kNumbered;
    LscmWalkFan(run, length, c->other1, number);
    LscmWalkFan(run, length, c->other2, number);
    ++number;
  }
  return number;
}

int32_t LscmCountGroupVerts(Group& g) {
  int32_t number = 0;
  for (int32_t i = 0; i < g.count;) {
    int32_t end = i + 1;
    while (end < g.count && g.sorted[end]->vertex == g.sorted[i]->vertex) ++end;
    number = LscmNumberVertex(g.sorted + i, end - i, number);
    i = end;
  }
  return number;
}

void LscmProjectionAxes(const Group& g, float P[3], float Q[3]) {
  const float dx = g.max[0] - g.min[0], dy = g.max[1] - g.min[1], dz = g.max[2] - g.min[2];
  int p, q;
  if (dy > dx && dz > dx) {
    if (dy <= dz) { p = 2; q = 1; } else { p = 1; q = 2; }
  } else if (dx > dy && dz > dy) {
    if (dx <= dz) { p = 2; q = 0; } else { p = 0; q = 2; }
  } else {
    if (dx <= dy) { p = 1; q = 0; } else { p = 0; q = 1; }
  }
  for (int a = 0; a < 3; ++a) { P[a] = a == p ? 1.0f : 0.0f; Q[a] = a == q ? 1.0f : 0.0f; }
}

// A pinned corner's values win over an unpinned corner of the same solver vertex, whatever their order in
// the run; -1 only when two or more distinct solver vertices are pinned and all sit at one uv point (a single
// pinned vertex fixes no scale, so the two chosen pins are added to it instead).
int32_t LscmInitVariables(Group& g) {
  float umin = 1e30f, vmin = 1e30f, umax = -1e30f, vmax = -1e30f;
  int32_t pinned = 0, firstSolver = -1;
  bool distinct = false;
  for (int32_t i = 0; i < g.count; ++i) {
    const LscmCorner* c = g.sorted[i];
    const float u = c->tf->uv[c->slot][0], v = c->tf->uv[c->slot][1];
    const bool pin = (c->tf->unwrap & int16_t(TF_PIN1 << c->slot)) != 0;
    if (pin || !nlVariableIsLocked(2 * c->solver)) {
      nlSetVariable(2 * c->solver, u);
      nlSetVariable(2 * c->solver + 1, v);
    }
    if (pin) {
      if (u < umin) umin = u;
      if (u > umax) umax = u;
      if (v < vmin) vmin = v;
      if (v > vmax) vmax = v;
      ++pinned;
      if (firstSolver < 0) firstSolver = c->solver;
      else if (c->solver != firstSolver) distinct = true;
      nlLockVariable(2 * c->solver);
      nlLockVariable(2 * c->solver + 1);
    }
  }
  if (pinned && distinct) {
    const double du = double(umax) - double(umin), dv = double(vmax) - double(vmin);
    if (!(dv * dv + du * du >= 1e-10)) return -1;  // also refuses non-finite pinned UVs
  }
  return pinned;
}

// Writes the projection of every corner into its uv and its variables and picks the two extreme solver
// vertices along u (along v when u does not separate them). False when no two distinct vertices exist.
bool LscmFindPinVerts(Group& g, const LscmMesh* mesh, const float P[3], const float Q[3], int32_t& p1, int32_t& p2) {
  float umin = 1e30f, umax = -1e30f, vmin = 1e30f, vmax = -1e30f;
  int32_t u1 = -1, u2 = -1, v1 = -1, v2 = -1;
  for (int32_t i = 0; i < g.count; ++i) {
    LscmCorner* c = g.sorted[i];
    const float* co = mesh->verts[c->vertex].co;
    float u = V3Dot(co, P), v = V3Dot(co, Q);
    if (!std::isfinite(u)) u = 0;
    if (!std::isfinite(v)) v = 0;
    c->tf->uv[c->slot][0] = u;
    c->tf->uv[c->slot][1] = v;
    nlSetVariable(2 * c->solver, u);
    nlSetVariable(2 * c->solver + 1, v);
    if (u < umin) { umin = u; u1 = c->solver; }
    if (u > umax) { umax = u; u2 = c->solver; }
    if (v < vmin) { vmin = v; v1 = c->solver; }
    if (v > vmax) { vmax = v; v2 = c->solver; }
  }
  if (u1 >= 0 && u2 >= 0 && u1 != u2 && umin < umax) { p1 = u1; p2 = u2; return true; }
  if (v1 >= 0 && v2 >= 0 && v1 != v2 && vmin < vmax) { p1 = v1; p2 = v2; return true; }
  return false;
}

void LscmNormalisePoint(float out[3], const float p[3], const float centre[3], float size) {
  V3Sub(out, p, centre);
  V3Scale(out, 1.0f / size);
}

void LscmAddTriangleRows(const float* q1, const float* q2, const float* q3, int32_t a, int32_t b, int32_t c,
                         const float centre[3], float size) {
  float p1[3], p2[3], p3[3];
  LscmNormalisePoint(p1, q1, centre, size);
  LscmNormalisePoint(p2, q2, centre, size);
  LscmNormalisePoint(p3, q3, centre, size);
  float e1[3], d3[3], n[3], e2[3];
  V3Sub(e1, p2, p1);
  const float x2 = V3Normalise(e1);
  V3Sub(d3, p3, p1);
  V3Cross(n, e1, d3);
  V3Normalise(n);
  V3Cross(e2, n, e1);
  const float x3 = V3Dot(d3, e1);
  const float y3 = V3Dot(d3, e2);
  nlBegin(NL_ROW);
  nlCoefficient(2 * a, x3 - x2);
  nlCoefficient(2 * a + 1, -y3);
  nlCoefficient(2 * b, -x3);
  nlCoefficient(2 * b + 1, y3);
  nlCoefficient(2 * c, x2);
  nlEnd(NL_ROW);
  nlBegin(NL_ROW);
  nlCoefficient(2 * a, y3);
  nlCoefficient(2 * a + 1, x3 - x2);
  nlCoefficient(2 * b, -y3);
  nlCoefficient(2 * b + 1, -x3);
  nlCoefficient(2 * c + 1, x2);
  nlEnd(NL_ROW);
}

// The corner array is in face order, three corners per triangle: the rows and the stored UVs walk it alone.
void LscmAddRows(const LscmMesh* mesh, const Group& g) {
  nlBegin(NL_MATRIX);
  for (int32_t i = 0; i + 2 < g.count; i += 3) {
    const LscmCorner* c = g.corners + i;
    LscmAddTriangleRows(mesh->verts[c[0].vertex].co, mesh->verts[c[1].vertex].co, mesh->verts[c[2].vertex].co,
                        c[0].solver, c[1].solver, c[2].solver, g.centre, g.size);
  }
  nlEnd(NL_MATRIX);
}

void LscmStoreUVs(const Group& g) {
  for (int32_t i = 0; i < g.count; ++i) {
    const LscmCorner& c = g.corners[i];
    c.tf->uv[c.slot][0] = float(nlGetVariable(2 * c.solver));
    c.tf->uv[c.slot][1] = float(nlGetVariable(2 * c.solver + 1));
  }
}

// True when the pinned corners cover two or more solver vertices (so they fix the similarity).
bool LscmTwoPinnedVertices(const Group& g) {
  int32_t first = -1;
  for (int32_t i = 0; i < g.count; ++i) {
    const LscmCorner& c = g.corners[i];
    if (!(c.tf->unwrap & int16_t(TF_PIN1 << c.slot))) continue;
    if (first < 0) first = c.solver;
    else if (c.solver != first) return true;
  }
  return false;
}

bool PositionsFinite(const LscmMesh* mesh, const Group& g) {
  for (int32_t i = 0; i < g.count; ++i) {
    const float* p = mesh->verts[g.corners[i].vertex].co;
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  }
  return true;
}

}  // namespace

bool LscmFaceValid(const LscmMesh* mesh, int32_t f) {
  const mface& mf = mesh->faces[f];
  for (int i = 0; i < 4; ++i)
    if (mf.v[i] < 0 || mf.v[i] >= mesh->totvert) return false;
  return true;
}

int32_t LscmSolveGroup(LscmMesh* mesh, const int32_t* clusterOf, int32_t cluster) {
  if (!mesh || !clusterOf || !mesh->faces || !mesh->texFaces || !mesh->verts) return 0;
  Group g;
  if (!LscmCollectGroup(mesh, clusterOf, cluster, g)) {
    Logger::Warning("LSCM: out of memory collecting cluster %d", cluster);
    if (g.corners) GuardedFree(g.corners);
    if (g.sorted) GuardedFree(g.sorted);
    return -1;
  }
  if (g.count == 0) return 0;  // no face carries the number: nothing to solve, nothing touched
  LscmGroupBounds(mesh, g);
  const int32_t n = LscmCountGroupVerts(g);

  NLContext context = nlNewContext();
  if (!context) {
    GuardedFree(g.corners);
    GuardedFree(g.sorted);
    return -1;
  }
  nlSolverParameteri(NL_NB_VARIABLES, 2 * n);
  nlSolverParameteri(NL_LEAST_SQUARES, 1);
  nlBegin(NL_SYSTEM);
  float P[3], Q[3];
  LscmProjectionAxes(g, P, Q);
  const int32_t r = LscmInitVariables(g);
  if (r >= 0) {
    bool solvable = true;
    if (r < 2 || !LscmTwoPinnedVertices(g)) {
      int32_t p1 = 0, p2 = 0;
      if (LscmFindPinVerts(g, mesh, P, Q, p1, p2)) {
        nlLockVariable(2 * p1);
        nlLockVariable(2 * p1 + 1);
        nlLockVariable(2 * p2);
        nlLockVariable(2 * p2 + 1);
      } else {
        Logger::Warning("LSCM: cluster %d has no two distinct vertices to pin; left projected", cluster);
        solvable = false;
      }
    }
    if (solvable && !PositionsFinite(mesh, g)) {
      Logger::Warning("LSCM: cluster %d has non-finite positions; left projected", cluster);
      solvable = false;
    }
    if (solvable) {
      LscmAddRows(mesh, g);
      nlEnd(NL_SYSTEM);
      if (nlSolve()) LscmStoreUVs(g);
      else Logger::Warning("LSCM: cluster %d has no unique solution; its UVs keep their start values", cluster);
    }
  }
  nlDeleteContext(nlGetCurrent());
  GuardedFree(g.corners);
  GuardedFree(g.sorted);
  return r;
}

float LscmCornerCosine(const float p[3], const float q[3], const float r[3]) {
  float a[3], b[3];
  V3Sub(a, q, p);
  V3Sub(b, r, p);
  V3Normalise(a);
  V3Normalise(b);
  return V3Dot(a, b);
}
