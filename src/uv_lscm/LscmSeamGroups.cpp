// Seam groups, the vertex-pair edge set and the group layout.
#include "uv_lscm/LscmSeamGroups.h"

#include <cmath>
#include <cstring>

#include "uv_lscm/GuardedAlloc.h"
#include "uv_lscm/LscmInternal.h"
#include "uv_lscm/LscmMath.h"
#include "uv_lscm/LscmMesh.h"

namespace {

constexpr int32_t kBuckets = 65536;

// Sorting the two low bytes gives (a, b) and (b, a) the same bucket. For 300 and 5 the bytes are
// 44 and 5, so the bucket is 5 * 256 + 44 = 1324. Pairs that differ only in higher bits collide,
// which is why entries keep the full indices.
int32_t Bucket(int32_t a, int32_t b) {
  int32_t x = a & 0xFF, y = b & 0xFF;
  if (x > y) { const int32_t t = x; x = y; y = t; }
  return (x << 8) | y;
}

// Face f's edge k as (from, to) and its seam bit: A-B 1, B-C 2, then C-A 4 for a triangle, C-D 4 and D-A 8
// for a quad.
void FaceEdge(const mface& mf, int32_t corners, int k, int32_t& from, int32_t& to, int16_t& bit) {
  from = mf.v[k];
  // The wrap uses the face's own corner count: triangle (7, 8, 9) gives 9 to 7 for k = 2, where a
  // fixed 4 would run into the unused fourth slot.
  to = mf.v[(k + 1) % corners];
  bit = int16_t(1 << k);
}

bool Visible(const tface& tf) { return !(tf.flag & TF_HIDE); }
bool Selected(const tface& tf) { return (tf.flag & TF_SELECT) != 0; }

// Adds seam edges too. The flood checks seams in TouchesSet, on the face that would join, so it is
// that face's bit that blocks the crossing.
void AddFaceEdges(const LscmMesh* mesh, int32_t f, LscmEdgeSet* set) {
  const int32_t n = LscmFaceCorners(mesh, f);
  for (int k = 0; k < n; ++k) {
    int32_t a, b;
    int16_t bit;
    FaceEdge(mesh->faces[f], n, k, a, b, bit);
    LscmEdgeHashAdd(set, a, b);
  }
}

// True when one of face f's edges without a seam bit is in the set.
bool TouchesSet(const LscmMesh* mesh, int32_t f, const LscmEdgeSet* set) {
  const int32_t n = LscmFaceCorners(mesh, f);
  for (int k = 0; k < n; ++k) {
    int32_t a, b;
    int16_t bit;
    FaceEdge(mesh->faces[f], n, k, a, b, bit);
    if (!(mesh->texFaces[f].unwrap & bit) && LscmEdgeHashHas(set, a, b)) return true;
  }
  return false;
}

bool InGroup(const int32_t* groups, int32_t f, int32_t g) { return g == 0 ? groups[f] != 0 : groups[f] == g; }

}  // namespace

int32_t LscmFaceCorners(const LscmMesh* mesh, int32_t f) { return mesh->faces[f].v[3] ? 4 : 3; }

LscmEdgeSet* LscmEdgeHash(const LscmMesh* mesh, int32_t fill) {
  if (fill && (!mesh || !mesh->edges)) return nullptr;
  // Zeroed memory is required: a head of (0, 0) means an empty bucket, and a null next ends its
  // chain.
  LscmEdgeSet* set =
      static_cast<LscmEdgeSet*>(GuardedCalloc(kBuckets * int32_t(sizeof(LscmEdgeEntry)), "lscmedgehashtable"));
  if (!set || !fill) return set;
  // With totedge at 0 the result is an empty set, not null.
  for (int32_t i = 0; i < mesh->totedge; ++i)
    if (mesh->edges[i].flag & ME_SEAM) LscmEdgeHashAdd(set, mesh->edges[i].v1, mesh->edges[i].v2);
  return set;
}

void LscmEdgeHashAdd(LscmEdgeSet* set, int32_t a, int32_t b) {
  if (!set) return;
  LscmEdgeEntry& head = set[Bucket(a, b)];
  // The first pair of a bucket is stored in the bucket array itself; later ones get a node linked
  // in right after the head. Nothing looks for duplicates, so adding a pair again lengthens the
  // chain but leaves lookups with the same answer.
  if (head.a == 0 && head.b == 0) {
    head.a = a;
    head.b = b;
    return;
  }
  LscmEdgeEntry* e = static_cast<LscmEdgeEntry*>(GuardedAlloc(int32_t(sizeof(LscmEdgeEntry)), "mini"));
  if (!e) return;
  e->a = a;
  e->b = b;
  e->next = head.next;
  head.next = e;
}

int32_t LscmEdgeHashHas(const LscmEdgeSet* set, int32_t a, int32_t b) {
  // Without this test the pair (0, 0) would match the head of an empty bucket.
  if (!set || (a == 0 && b == 0)) return 0;
  for (const LscmEdgeEntry* e = &set[Bucket(a, b)]; e; e = e->next)
    if ((e->a == a && e->b == b) || (e->a == b && e->b == a)) return 1;
  return 0;
}

void LscmEdgeHashClear(LscmEdgeSet* set) {
  if (!set) return;
  for (int32_t i = 0; i < kBuckets; ++i) {
    // Only the chained nodes are separate allocations. The heads belong to the bucket array and
    // are reset by the memset below, which also drops the pointers to the freed nodes.
    LscmEdgeEntry* e = set[i].next;
    while (e) {
      LscmEdgeEntry* next = e->next;
      GuardedFree(e);
      e = next;
    }
  }
  std::memset(static_cast<void*>(set), 0, size_t(kBuckets) * sizeof(LscmEdgeEntry));
}

void LscmEdgeHashFree(LscmEdgeSet* set) {
  if (!set) return;
  LscmEdgeHashClear(set);
  GuardedFree(set);
}

// Each unassigned face that qualifies seeds a new group, which then grows in passes until a pass
// adds no face. The result can be 0 with a non-null array, so the caller frees the array in that
// case too.
int32_t LscmSeamGroups(LscmMesh* mesh, int32_t** groupsOut) {
  *groupsOut = nullptr;
  if (!mesh || !mesh->faces || !mesh->texFaces) return 0;
  int32_t* groups = static_cast<int32_t*>(GuardedCalloc(mesh->totface * int32_t(sizeof(int32_t)), "SeamGroups"));
  LscmEdgeSet* set = LscmEdgeHash(mesh, 0);
  if (!groups || !set) {
    if (groups) GuardedFree(groups);
    LscmEdgeHashFree(set);
    return 0;
  }
  int32_t i = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    const tface& tf = mesh->texFaces[f];
    if (!Selected(tf) || !Visible(tf) || groups[f] || !LscmFaceValid(mesh, f)) continue;
    // Edges left from the previous group would pull its neighbours into this one. The first group
    // finds the set still empty.
    if (i) LscmEdgeHashClear(set);
    ++i;
    groups[f] = i;
    for (bool added = true; added;) {
      added = false;
      // Edges are gathered first and faces tested afterwards, so a face that joins passes on its
      // own edges only in the next pass. In a strip of faces 0, 1, 2 seeded at 0, face 1 joins in
      // the first pass, face 2 in the second, and a third finds nothing and ends the loop.
      for (int32_t h = 0; h < mesh->totface; ++h)
        if (groups[h] == i && Visible(mesh->texFaces[h]) && Selected(mesh->texFaces[h])) AddFaceEdges(mesh, h, set);
      for (int32_t h = 0; h < mesh->totface; ++h) {
        const tface& th = mesh->texFaces[h];
        if (groups[h] || !Visible(th) || !Selected(th) || !LscmFaceValid(mesh, h)) continue;
        if (TouchesSet(mesh, h, set)) {
          groups[h] = i;
          added = true;
        }
      }
    }
  }
  LscmEdgeHashFree(set);
  *groupsOut = groups;
  return i;
}

// A group without faces leaves the minimum above the maximum, which LscmFitGroup uses to detect
// it. NaN coordinates fail both comparisons and do not affect the bounds.
void LscmGroupUvBounds(const LscmMesh* mesh, const int32_t* groups, int32_t g, float mn[2], float mx[2]) {
  mn[0] = mn[1] = 1e30f;
  mx[0] = mx[1] = -1e30f;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (!InGroup(groups, f, g)) continue;
    const int32_t n = LscmFaceCorners(mesh, f);
    for (int c = 0; c < n; ++c)
      for (int a = 0; a < 2; ++a) {
        const float v = mesh->texFaces[f].uv[c][a];
        if (v < mn[a]) mn[a] = v;
        if (v > mx[a]) mx[a] = v;
      }
  }
}

void LscmScaleGroupUvs(LscmMesh* mesh, const int32_t* groups, int32_t g, float factor) {
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (!InGroup(groups, f, g)) continue;
    const int32_t n = LscmFaceCorners(mesh, f);
    for (int c = 0; c < n; ++c) V2Scale(mesh->texFaces[f].uv[c], factor);
  }
}

void LscmMoveGroupUvs(LscmMesh* mesh, const int32_t* groups, int32_t g, const float offset[2]) {
  for (int32_t f = 0; f < mesh->totface; ++f) {
    if (!InGroup(groups, f, g)) continue;
    const int32_t n = LscmFaceCorners(mesh, f);
    for (int c = 0; c < n; ++c) V2Add(mesh->texFaces[f].uv[c], mesh->texFaces[f].uv[c], offset);
  }
}

void LscmFitGroup(LscmMesh* mesh, const int32_t* groups, int32_t g) {
  float mn[2], mx[2];
  LscmGroupUvBounds(mesh, groups, g, mn, mx);
  // Written as a negation so that a failed comparison also returns.
  if (!(mx[0] >= mn[0]) || !std::isfinite(mn[0]) || !std::isfinite(mn[1])) return;  // no face, or non-finite
  float extent = mx[0] - mn[0];
  if (mx[1] - mn[1] >= extent) extent = mx[1] - mn[1];
  const float offset[2] = {-mn[0], -mn[1]};
  // The move comes first so that the scaling, which is about the origin, keeps the minimum at (0,
  // 0). Bounds of u 2..6 and v 1..3 have extent 4 and end as u 0..1 and v 0..0.5, so the aspect
  // ratio is kept.
  LscmMoveGroupUvs(mesh, groups, g, offset);
  if (extent > 0.0f && std::isfinite(extent)) LscmScaleGroupUvs(mesh, groups, g, 1.0f / extent);
}

float LscmGroupLengthRatio(const LscmMesh* mesh, const int32_t* groups, int32_t g) {
  double uvSum = 0, xyzSum = 0;
  for (int32_t f = 0; f < mesh->totface; ++f) {
    // The validity test guards the vertex lookups below. An edge shared by two faces of the group
    // counts twice, in both sums alike.
    if (!InGroup(groups, f, g) || !LscmFaceValid(mesh, f)) continue;
    const int32_t n = LscmFaceCorners(mesh, f);
    for (int k = 0; k < n; ++k) {
      const int k2 = (k + 1) % n;
      uvSum += V2Distance(mesh->texFaces[f].uv[k], mesh->texFaces[f].uv[k2]);
      xyzSum += V3Distance(mesh->verts[mesh->faces[f].v[k]].co, mesh->verts[mesh->faces[f].v[k2]].co);
    }
  }
  if (!(xyzSum > 0)) return 0.0f;
  const float r = float(uvSum / xyzSum);
  return std::isfinite(r) ? r : 0.0f;
}

// Expects groups already fitted by LscmFitGroup, with their minimum at (0, 0): the row placement
// adds offsets to the scaled UVs and does not subtract a minimum.
void LscmSeamGroupScale(LscmMesh* mesh, const int32_t* groups, int32_t count) {
  if (!mesh || !groups || count <= 0) return;
  // Group numbers start at 1, so the array has one extra slot and ratio[0] stays unused.
  float* ratio = static_cast<float*>(GuardedAlloc((count + 1) * int32_t(sizeof(float)), "SeamGroupScale"));
  if (!ratio) return;
  // The smallest ratio among groups that have one: a group without 3D length stays out of the layout
  // instead of shrinking every other group to nothing.
  float rmin = 1e30f, sum = 0;
  for (int32_t g = 1; g <= count; ++g) {
    ratio[g] = LscmGroupLengthRatio(mesh, groups, g);
    if (ratio[g] > 0 && ratio[g] < rmin) rmin = ratio[g];
    sum += ratio[g];
  }
  const float mean = sum / float(count);
  if (mean > 0) {
    // count * mean is the sum of the ratios. This factor is common to the groups, so it does not
    // change their relative density; it decides how much fits in a row of width 1 before the final
    // fit rescales the layout.
    const float k = 1.0f / std::sqrt(float(count) * mean);
    float x = 0, rowY = 0, h = 0;
    for (int32_t g = 1; g <= count; ++g) {
      if (!(ratio[g] > 0)) continue;
      // Brings each group's ratio to rmin * k. Ratios 2 and 4 give k = 1 / sqrt(6), about 0.408,
      // and scales of 0.408 and 0.204, so both groups end at a ratio of about 0.816.
      const float s = (rmin / ratio[g]) * k;
      float mn[2], mx[2];
      LscmGroupUvBounds(mesh, groups, g, mn, mx);
      const float w = (mx[0] - mn[0]) * s, t = (mx[1] - mn[1]) * s;
      float place[2];
      if (w > 1.0f) {
        // A row of its own: the open row is closed first, or the wide group would cover its groups.
        rowY += h;
        place[0] = 0;
        place[1] = rowY;
        rowY += t;
        x = 0;
        h = 0;
      } else if (w > 1.0f - x) {
        // The group does not fit in what is left of the row: at x = 0.7 a width of 0.4 exceeds
        // 0.3. The new row starts above the tallest group of the old one, and this group sets its
        // initial height.
        rowY += h;
        place[0] = 0;
        place[1] = rowY;
        x = w;
        h = t;
      } else {
        place[0] = x;
        place[1] = rowY;
        if (t > h) h = t;
        x += w;
      }
      LscmScaleGroupUvs(mesh, groups, g, s);
      LscmMoveGroupUvs(mesh, groups, g, place);
    }
  }
  GuardedFree(ratio);
  // Group 0 means the grouped faces together, including those of groups skipped by the layout
  // above.
  LscmFitGroup(mesh, groups, 0);
  // Scaling has to precede the margin, or the 0.01 offset would be scaled as well.
  LscmScaleGroupUvs(mesh, groups, 0, 0.98f);
  const float margin[2] = {0.01f, 0.01f};
  LscmMoveGroupUvs(mesh, groups, 0, margin);
}

void LscmUnwrapSeamGroups() {
  LscmMesh* mesh = GetLscmMesh();
  if (!mesh || !mesh->faces || !mesh->texFaces) return;
  int32_t* groups = nullptr;
  const int32_t n = LscmSeamGroups(mesh, &groups);
  if (n == 0) {
    if (groups) GuardedFree(groups);
    return;
  }
  bool abandoned = false;
  for (int32_t g = n; g >= 1; --g) {
    const int32_t r = LscmSolveGroup(mesh, groups, g);
    // More than two pinned corners, or a failed solve, leaves this group unfitted and cancels the
    // common layout for the whole mesh, since that would move and rescale its UVs. The other
    // groups are still solved and fitted one by one.
    if (r > 2 || r < 0) abandoned = true;
    else LscmFitGroup(mesh, groups, g);
  }
  if (!abandoned) LscmSeamGroupScale(mesh, groups, n);
  GuardedFree(groups);
}

void LscmSeamsFromEdges() {
  LscmMesh* mesh = GetLscmMesh();
  if (!mesh || !mesh->faces || !mesh->texFaces) return;
  LscmEdgeSet* set = LscmEdgeHash(mesh, 1);
  for (int32_t f = 0; f < mesh->totface; ++f) {
    tface& tf = mesh->texFaces[f];
    // Clears the seam bits and keeps the pins: 37 (seams 1 and 4, pin 32) becomes 32. This happens
    // even when no edge set could be built.
    tf.unwrap = int16_t(tf.unwrap & ~(TF_SEAM1 | TF_SEAM2 | TF_SEAM3 | TF_SEAM4));
    if (!set) continue;
    const int32_t n = LscmFaceCorners(mesh, f);
    for (int k = 0; k < n; ++k) {
      int32_t a, b;
      int16_t bit;
      FaceEdge(mesh->faces[f], n, k, a, b, bit);
      if (LscmEdgeHashHas(set, a, b)) tf.unwrap = int16_t(tf.unwrap | bit);
    }
  }
  LscmEdgeHashFree(set);
}

void LscmSelectLinked() {
  LscmMesh* mesh = GetLscmMesh();
  if (!mesh || !mesh->faces || !mesh->texFaces || mesh->totface == 0) return;
  LscmEdgeSet* set = LscmEdgeHash(mesh, 0);
  if (!set) return;
  // The same pass scheme as in LscmSeamGroups, but the set is never cleared, because the selection
  // only grows. Hidden faces neither pass the selection on nor receive it.
  for (bool selected = true; selected;) {
    selected = false;
    for (int32_t f = 0; f < mesh->totface; ++f)
      if (Visible(mesh->texFaces[f]) && Selected(mesh->texFaces[f])) AddFaceEdges(mesh, f, set);
    for (int32_t f = 0; f < mesh->totface; ++f) {
      tface& tf = mesh->texFaces[f];
      if (!Visible(tf) || Selected(tf) || !LscmFaceValid(mesh, f)) continue;
      if (TouchesSet(mesh, f, set)) {
        tf.flag = uint8_t(tf.flag | TF_SELECT);
        selected = true;
      }
    }
  }
  LscmEdgeHashFree(set);
}
