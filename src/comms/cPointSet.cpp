/*
 * Measures, moves, welds and fits lists of points. Bounds feed the bounding spheres and the
 * scaling to a size. A weld hashes the points into chains and keeps the first of each group of
 * near-equal ones; WeldAll repeats that under eight shifts and joins the index maps of the passes.
 * A fit returns the centroid and the direction of least spread, taken from a coordinate axis when
 * the points are flat along it, else from the eigenvectors of a scatter matrix.
 */
#include "comms/cPointSet.h"

#include <cfloat>
#include <cmath>

#include "comms/cMatD.h"

namespace comms {

namespace {

constexpr double kWeldTolerance = 1e-6;

// Buckets for a weld of n points: the smallest power of two p >= n, halved when 4n < 3p; half of that,
// at least 1024.
int WeldHashSize(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  // For 5000 points p is 8192, and 20000 < 24576 halves it to 4096, giving 2048 buckets; 7000
  // points keep 8192 and get 4096. The products are 64-bit so that a large n cannot overflow them.
  if (4LL * n < 3LL * p) p /= 2;
  const int size = p / 2;
  return size < 1024 ? 1024 : size;
}

// Clears `indices` and gives it n entries of 0.
void SizeIndexList(cList<int32_t>& indices, int n) {
  indices.Clear();
  if (n > 0) indices.Add(0, n);
}

// Compares each axis on its own, so a match may lie up to about 1.7e-6 away along a diagonal. From
// 16 upward neighbouring floats are more than 1e-6 apart, so there only identical coordinates
// match.
bool NearlyEqual(const cVec3& a, const cVec3& b) {
  return std::fabs(a.x - b.x) <= kWeldTolerance && std::fabs(a.y - b.y) <= kWeldTolerance &&
         std::fabs(a.z - b.z) <= kWeldTolerance;
}

// One weld pass over float or double points; `key` and `same` supply the hash key and the equality test.
template <class P, class KeyFn, class SameFn>
void WeldPass(cList<P>& points, cList<int32_t>* indices, KeyFn key, SameFn same) {
  const int n = points.count;
  // An empty set returns before `indices` is touched, so the caller's list keeps its old content.
  if (n <= 0) return;
  if (indices) {
    SizeIndexList(*indices, n);
    (*indices)[0] = 0;
  }
  // A single point still leaves with the map {0}, which WeldAllPasses reads when earlier passes
  // have merged everything into one.
  if (n < 2) return;
  const int size = WeldHashSize(n);
  cHashIndex hash;
  hash.Init(size, size);
  cList<P> kept(32);
  for (int i = 0; i < n; ++i) {
    const P& p = points[i];
    const int k = key(hash, p);
    int match = -1;
    // Only points in the same chain are compared, so a near pair whose keys differ stays unmerged
    // in this pass.
    for (int r = hash.First(k); r != -1; r = hash.Next(r)) {
      if (same(kept[r], p)) {
        match = r;
        break;
      }
    }
    if (match < 0) {
      // Hash entries are slots in `kept`, not positions in the input. Points A, B, A leave kept =
      // A, B and the map 0, 1, 0.
      match = kept.Add(p);
      hash.Link(k, match);
    }
    if (indices) (*indices)[i] = match;
  }
  hash.Free();
  points = kept;
}

template <class P, class O, class PassFn>
void WeldAllPasses(cList<P>& points, cList<int32_t>* indices, const O (&offsets)[8], PassFn pass) {
  const int n = points.count;
  if (n <= 0) return;
  if (indices) {
    SizeIndexList(*indices, n);
    // Starts as the identity, because each pass maps the points left by the pass before it, not
    // the original ones.
    for (int k = 0; k < n; ++k) (*indices)[k] = k;
  }
  if (n < 2) return;
  cList<int32_t> passIndices(32);
  for (const O& o : offsets) {
    // The shift changes the hash keys, so a near pair that was split in one pass can meet in
    // another; it is undone after the weld.
    points += o;
    pass(points, indices ? &passIndices : nullptr);
    points -= o;
    if (indices)
      for (int k = 0; k < indices->count; ++k) (*indices)[k] = passIndices[(*indices)[k]];
  }
}

// The largest of the matrix's eigenvalues and its eigenvector, with the eigenvector made robust: when
// the last column of the polynomial in M that isolates that eigenvalue vanishes, another column is used.
bool LeastSpreadDirection(const cMatD& s, int d, cVecD& normal) {
  // Fewer than d values or vectors counts as failure, since the code below indexes up to d - 1.
  cList<double> values(32);
  cList<cVecD> vectors(32);
  if (!s.Eigen(values, vectors) || values.count < d || vectors.count < d) return false;
  int best = 0;
  if (d == 2) {
    best = values[0] > values[1] ? 0 : 1;
  } else {
    best = values[1] > values[0] ? 1 : 0;
    if (values[2] > values[best]) best = 2;
  }
  // A zero-length eigenvector gives no direction, so the matrix product below is used instead.
  if (vectors[best].Length() > 0) {
    normal = vectors[best];
    return true;
  }
  // P = product over the other eigenvalues of (S - lambda I); its non-zero columns are the eigenvector.
  cMatD p;
  p.SetIdentity(d);
  for (int j = 0; j < d; ++j) {
    if (j == best) continue;
    cMatD f = s;
    for (int i = 0; i < d; ++i) f.m[i][i] -= values[j];
    // Each factor cancels one of the other eigenvectors. With eigenvalues 0, -2 and -5 the product
    // is (S + 2I)(S + 5I), which scales the wanted direction by 2 * 5 = 10 and the other two by 0.
    p = p * f;
  }
  cVecD column;
  double bestLength = 0;
  for (int c = 0; c < d; ++c) {
    cVecD v(d, 0, 0, 0);
    for (int i = 0; i < d; ++i) v[i] = p.m[i][c];
    const double len = v.Length();
    // Every useful column is a multiple of the same vector; the longest one suffers least from
    // rounding.
    if (len > bestLength) {
      bestLength = len;
      column = v;
    }
  }
  column.Normalize();
  // Written as a negated test so that a NaN length fails too.
  if (!(column.Length() > 0)) return false;
  normal = column;
  return true;
}

// Needs at least d points and writes neither output with fewer. Once past that, `point` holds the
// centroid even if the eigenvector step fails.
bool FitAxes(const cList<cVecD>& points, cVecD& point, cVecD& normal, double tolerance, int d) {
  const int n = points.count;
  if (n < d) return false;
  const cVecD c = cPointSet::GetCentroid(points);
  point = c;
  cVecD lo, hi;
  cPointSet::GetBounds(points, lo, hi);
  const cVecD e = hi - lo;
  // Points flat along an axis need no eigenvectors. The axes are tried in order, so coincident
  // points get the x axis.
  if (tolerance >= std::fabs(e.x)) {
    normal = d == 2 ? cVecDAxisX2 : cVecDAxisX;
    return true;
  }
  if (tolerance >= std::fabs(e.y)) {
    normal = d == 2 ? cVecDAxisY2 : cVecDAxisY;
    return true;
  }
  if (d == 3 && tolerance >= std::fabs(e.z)) {
    normal = cVecDAxisZ;
    return true;
  }
  // S = n c cT - sum p pT: the negated scatter about the centroid, whose largest eigenvalue belongs to the
  // direction of least spread.
  cMatD s(d);
  for (int i = 0; i < d; ++i)
    for (int j = 0; j < d; ++j) s.m[i][j] = n * c[i] * c[j];
  for (int k = 0; k < n; ++k) {
    const cVecD& p = points[k];
    for (int i = 0; i < d; ++i)
      for (int j = 0; j < d; ++j) s.m[i][j] -= p[i] * p[j];
  }
  // For (0,0), (1,1), (2,2) every entry of S is 3 - 5 = -2. Its eigenvalues are 0 along (1,-1) and
  // -4 along (1,1), and the larger one, 0, gives the normal across the line.
  return LeastSpreadDirection(s, d, normal);
}

}  // namespace

namespace cPointSet {

void GetBounds(const cList<cVec2>& points, cVec2& min, cVec2& max) {
  // An empty list gives a zero box, so callers get a size of 0 rather than an inverted range.
  min = max = cVec2Zero;
  if (points.count <= 0) return;
  min = max = points[0];
  for (int i = 1; i < points.count; ++i) {
    const cVec2& p = points[i];
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }
}

void GetBounds(const cList<cVec3>& points, cVec3& min, cVec3& max) {
  min = max = cVec3Zero;
  if (points.count <= 0) return;
  min = max = points[0];
  for (int i = 1; i < points.count; ++i) {
    min = cVec3Min(min, points[i]);
    max = cVec3Max(max, points[i]);
  }
}

void GetBounds(const cList<cVecD>& points, cVecD& min, cVecD& max) {
  if (points.count <= 0) {
    min = max = cVecDZero3;
    return;
  }
  min = max = points[0];
  for (int i = 1; i < points.count; ++i) points[i].ExpandBounds(min, max);
}

cVec2 GetCentroid(const cList<cVec2>& points) {
  if (points.count <= 0) return cVec2Zero;
  // The sum starts from the default cVec2, which has to be zero.
  cVec2 sum;
  for (int i = 0; i < points.count; ++i) sum += points[i];
  return sum * (1.0f / static_cast<float>(points.count));
}

cVec3 GetCentroid(const cList<cVec3>& points) {
  if (points.count <= 0) return cVec3Zero;
  cVec3 sum;
  for (int i = 0; i < points.count; ++i) sum += points[i];
  return sum * (1.0f / static_cast<float>(points.count));
}

cVecD GetCentroid(const cList<cVecD>& points) {
  if (points.count <= 0) return cVecDZero3;
  double x = 0, y = 0, z = 0;
  for (int i = 0; i < points.count; ++i) {
    x += points[i].x;
    y += points[i].y;
    z += points[i].z;
  }
  const double k = 1.0 / points.count;
  return {3, x * k, y * k, z * k};
}

// Uses the box's centre and half its diagonal: it holds every point but need not be the smallest
// sphere. Points at ±1 on x and on y get radius 1.41, though 1 would do.
void GetBoundingSphere(const cList<cVec3>& points, cVec3& centre, float& radius) {
  cVec3 lo, hi;
  GetBounds(points, lo, hi);
  centre = (lo + hi) * 0.5f;
  radius = (hi - centre).Length();
}

void GetBoundingSphere(const cList<cVecD>& points, cVecD& centre, double& radius) {
  cVecD lo, hi;
  GetBounds(points, lo, hi);
  centre = (lo + hi) / 2;
  const cVecD h = hi - centre;
  radius = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
}

void Transform(cList<cVec2>& points, const cMat3& m) {
  for (int i = 0; i < points.count; ++i) points[i] = cVec2TransformMat3(points[i], m);
}

void TransformCoord(cList<cVec3>& points, const cMat4& m) {
  for (int i = 0; i < points.count; ++i) points[i].TransformCoord(m);
}

void Scale(cList<cVec3>& points, float s) {
  for (int i = 0; i < points.count; ++i) points[i] *= s;
}

// Scales about the origin, so the position changes with the size: a longest side from 2 to 6
// scaled to size 2 ends up from 1 to 3. Points without extent stay as they are.
void ScaleToSize(cList<cVec3>& points, float size) {
  cVec3 lo, hi;
  GetBounds(points, lo, hi);
  const cVec3 e = hi - lo;
  float m = e.x;
  if (e.y > m) m = e.y;
  if (e.z > m) m = e.z;
  if (m > 0) Scale(points, size / m);
}

void ScaleToSize(cList<cVecD>& points, double size) {
  cVecD lo, hi;
  GetBounds(points, lo, hi);
  const double ex = hi.x - lo.x, ey = hi.y - lo.y, ez = hi.z - lo.z;
  double m = ex;
  if (ey > m) m = ey;
  if (ez > m) m = ez;
  if (!(m > 0)) return;
  const double k = size / m;
  for (int i = 0; i < points.count; ++i) {
    points[i].x *= k;
    points[i].y *= k;
    points[i].z *= k;
  }
}

// Swapping two axes is a mirroring, so triangles built on these points reverse their winding.
void SwapYZ(cList<cVec3>& points) {
  for (int i = 0; i < points.count; ++i) {
    const float y = points[i].y;
    points[i].y = points[i].z;
    points[i].z = y;
  }
}

// Compares every pair, so the time grows with the square of the count. Duplicates give 0, and
// fewer than two points give DBL_MAX.
double GetMinDistance(const cList<cVecD>& points) {
  double best = DBL_MAX;
  for (int i = 0; i < points.count; ++i)
    for (int j = 0; j < points.count; ++j) {
      if (i == j) continue;
      const double d = cVecDDistance(points[i], points[j]);
      if (d < best) best = d;
    }
  return best;
}

void Weld(cList<cVecD>& points, cList<int32_t>* indices) {
  WeldPass(
      points, indices, [](const cHashIndex& h, const cVecD& p) { return h.KeyOfPointD(p); },
      [](const cVecD& a, const cVecD& b) { return a.Equals(b, kWeldTolerance); });
}

void WeldAll(cList<cVecD>& points, cList<int32_t>* indices) {
  // The leading 3 is the dimension; the rest is every combination of 0 and 0.5 over three axes.
  static const cVecD offsets[8] = {{3, 0, 0, 0},     {3, 0.5, 0, 0},   {3, 0, 0.5, 0},   {3, 0, 0, 0.5},
                                   {3, 0.5, 0.5, 0}, {3, 0.5, 0, 0.5}, {3, 0, 0.5, 0.5}, {3, 0.5, 0.5, 0.5}};
  WeldAllPasses(points, indices, offsets, Weld);
}

void WeldAll(cList<cVec3>& points, cList<int32_t>* indices) {
  static const cVec3 offsets[8] = {{0, 0, 0},       {0.5f, 0, 0},    {0, 0.5f, 0},    {0, 0, 0.5f},
                                   {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
  WeldAllPasses(points, indices, offsets, [](cList<cVec3>& pts, cList<int32_t>* idx) {
    WeldPass(
        pts, idx, [](const cHashIndex& h, const cVec3& p) { return h.KeyOfPoint(p.x, p.y, p.z); }, NearlyEqual);
  });
}

}  // namespace cPointSet

cList<cVec3>& operator+=(cList<cVec3>& points, const cVec3& v) {
  for (int i = 0; i < points.count; ++i) points[i] += v;
  return points;
}

// `v` must not refer to an element of the list: with points[0] passed, the first step would make
// it zero and the others would not move.
cList<cVec3>& operator-=(cList<cVec3>& points, const cVec3& v) {
  for (int i = 0; i < points.count; ++i) points[i] -= v;
  return points;
}

cList<cVecD>& operator+=(cList<cVecD>& points, const cVecD& v) {
  for (int i = 0; i < points.count; ++i) points[i] += v;
  return points;
}

cList<cVecD>& operator-=(cList<cVecD>& points, const cVecD& v) {
  for (int i = 0; i < points.count; ++i) points[i] -= v;
  return points;
}

bool cFitPoints(const cList<cVecD>& points, cVecD& point, cVecD& normal, double tolerance) {
  // Cleared first, so an empty list or an unsupported dimension returns false with zero outputs;
  // the first point's dimension decides for all.
  point.SetZero(point.dimension);
  normal.SetZero(normal.dimension);
  if (points.count <= 0) return false;
  const int d = points[0].dimension;
  if (d == 2) return cFitLine2D(points, point, normal, tolerance);
  if (d == 3) return cFitPlane3D(points, point, normal, tolerance);
  return false;
}

bool cFitLine2D(const cList<cVecD>& points, cVecD& point, cVecD& normal, double tolerance) {
  return FitAxes(points, point, normal, tolerance, 2);
}

bool cFitPlane3D(const cList<cVecD>& points, cVecD& point, cVecD& normal, double tolerance) {
  return FitAxes(points, point, normal, tolerance, 3);
}

}  // namespace comms
