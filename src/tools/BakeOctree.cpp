#include "tools/BakeOctree.h"

#include <cmath>
#include <utility>

#include "math/ScalarColor.h"

namespace {

float Axis(const Vector3D& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

}  // namespace

void BakeOctree::Clear() {
  octree = nullptr;
  box = AABoundBox();
  links.NValues = 0;
  links.MaxValues = 0;
  links.Values = nullptr;
  resolution = 0;
  cellSize = 0;
}

void BakeOctree::Destroy() {
  delete octree;
  octree = nullptr;
  links.Free();
}

void BakeOctree::Create(const AABoundBox& sceneBox, int n) {
  Destroy();
  octree = new Octree<int32_t>(n, -1);
  const float ex = sceneBox.maxv.x - sceneBox.minv.x, ey = sceneBox.maxv.y - sceneBox.minv.y,
              ez = sceneBox.maxv.z - sceneBox.minv.z;
  float edge = FloatMax3(&ex, &ey, &ez) * 1.05f;
  // A scene of one point (or a box that is not finite) still gets a grid of some size: a zero cell size
  // would divide by zero in every cell coordinate.
  if (!(edge > 0 && edge < 3.4e38f)) edge = 1;
  const Vector3D centre((sceneBox.minv.x + sceneBox.maxv.x) * 0.5f, (sceneBox.minv.y + sceneBox.maxv.y) * 0.5f,
                        (sceneBox.minv.z + sceneBox.maxv.z) * 0.5f);
  const float half = edge * 0.5f;
  box = AABoundBox(Vector3D(centre.x - half, centre.y - half, centre.z - half),
                   Vector3D(centre.x + half, centre.y + half, centre.z + half));
  resolution = float(n);
  cellSize = edge / float(n);
}

int BakeOctree::CellIndex(float coordinate, float boxMin) const {
  const float c = (coordinate - boxMin) / cellSize;
  // Far outside (or not a number): any index outside the grid does; keeps the conversion defined.
  if (!(c > -1e6f)) return -1000000;
  if (!(c < 1e6f)) return 1000000;
  const float shifted = float(double(c) - 0.49999999999);
  return int(std::nearbyint(shifted));
}

void BakeOctree::InsertFace(const AABoundBox& faceBox, int32_t face) {
  if (!octree) return;
  const int top = int(resolution) - 1;
  auto clamped = [top](int i) { return i < 0 ? 0 : i > top ? top : i; };
  int lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = clamped(CellIndex(Axis(faceBox.minv, a), Axis(box.minv, a)));
    hi[a] = clamped(CellIndex(Axis(faceBox.maxv, a), Axis(box.minv, a)));
  }
  for (int z = lo[2]; z <= hi[2]; ++z)
    for (int y = lo[1]; y <= hi[1]; ++y)
      for (int x = lo[0]; x <= hi[0]; ++x) {
        int32_t* slot = octree->GetOrCreate(x, y, z);
        if (!slot) continue;
        *slot = links.Add(BakeLink{face, *slot});
      }
}

void BakeOctree::CollectAlongRay(const Vector3D& P, const Vector3D& N, float inDepth, float outDepth,
                                 DynArray<int32_t>& list) const {
  if (!octree || !(cellSize > 0)) return;
  const int n = int(resolution);
  float S[3] = {P.x - N.x * inDepth, P.y - N.y * inDepth, P.z - N.z * inDepth};
  const float dir[3] = {N.x, N.y, N.z};
  float total = inDepth + outDepth;
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(S[a]) || !std::isfinite(dir[a])) return;
  if (!std::isfinite(total)) return;

  int idx[3];
  bool inside = true;
  for (int a = 0; a < 3; ++a) {
    idx[a] = CellIndex(S[a], Axis(box.minv, a));
    inside = inside && idx[a] >= 0 && idx[a] < n;
  }
  if (!inside) {
    // The segment starts outside the grid: walk only its part inside the cube (slab clipping).
    float t0 = 0, t1 = total;
    for (int a = 0; a < 3; ++a) {
      const float lo = Axis(box.minv, a), hi = Axis(box.maxv, a);
      if (dir[a] == 0) {
        if (S[a] < lo || S[a] > hi) return;
        continue;
      }
      float ta = (lo - S[a]) / dir[a], tb = (hi - S[a]) / dir[a];
      if (ta > tb) std::swap(ta, tb);
      if (ta > t0) t0 = ta;
      if (tb < t1) t1 = tb;
    }
    if (!(t0 <= t1)) return;
    for (int a = 0; a < 3; ++a) {
      S[a] += dir[a] * t0;
      // The entry point lies on the cube's surface, up to rounding: its cell is the border cell there.
      const int i = CellIndex(S[a], Axis(box.minv, a));
      idx[a] = i < 0 ? 0 : i >= n ? n - 1 : i;
    }
    total -= t0;
  }

  float f[3];
  for (int a = 0; a < 3; ++a) f[a] = (S[a] - Axis(box.minv, a)) / cellSize - float(idx[a]);
  float W[3] = {S[0], S[1], S[2]};
  // Each step enters a new cell along the line, so a walk crosses at most 3n cells; the bound only guards
  // against rounding keeping a walk alive.
  for (int guard = 0; guard <= 3 * n + 3; ++guard) {
    if (idx[0] < 0 || idx[0] >= n || idx[1] < 0 || idx[1] >= n || idx[2] < 0 || idx[2] >= n) break;
    for (int32_t l = *octree->Find(idx[0], idx[1], idx[2]); l >= 0 && l < links.NValues; l = links.Values[l].next) {
      const int32_t face = links.Values[l].face;
      if (list.find(face) < 0) list.Add(face);
    }
    // The exit face of the cell: of the candidate faces the one whose crossing lies closest to inside the
    // unit square wins; at equal values the later axis.
    float E = 1;
    int step[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
      if (dir[a] == 0) continue;
      const int o1 = (a + 1) % 3, o2 = (a + 2) % 3;
      const float plane = dir[a] < 0 ? 0.0f : 1.0f;
      const float t = (plane - f[a]) / dir[a];
      const float A = f[o1] + t * dir[o1], B = f[o2] + t * dir[o2];
      if (A >= -E && A < 1 + E && B >= -E && B < 1 + E) {
        const float nA = -A, A1 = A - 1, nB = -B, B1 = B - 1;
        const float K = FloatMax4(&nA, &A1, &nB, &B1);
        if (K < E) E = K;
        step[0] = step[1] = step[2] = 0;
        step[a] = dir[a] < 0 ? -1 : 1;
      }
    }
    if (step[0] == 0 && step[1] == 0 && step[2] == 0) break;
    float d2 = 0;
    for (int a = 0; a < 3; ++a) {
      f[a] -= float(step[a]);
      W[a] += float(step[a]) * cellSize;
      d2 += (W[a] - S[a]) * (W[a] - S[a]);
    }
    if (std::sqrt(d2) > total) break;
    for (int a = 0; a < 3; ++a) idx[a] += step[a];
  }
}
