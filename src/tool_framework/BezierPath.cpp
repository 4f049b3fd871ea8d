/*
 * Builds a smooth curve through timed points as a chain of cubic Bezier segments and answers
 * queries on it: position by parameter, tangent and nearest point. Build creates the segments and
 * then calls UpdateLengths, which caches the running lengths and the bounding spheres that
 * NearestPoint depends on. A segment stores only the parameter at its end; its start is the end of
 * the one before, so the order of the list carries meaning. Locate and ParamAt convert between the
 * path parameter and a segment with a fraction.
 */
#include "tool_framework/BezierPath.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "comms/cSegment.h"
#include "comms/cSphere.h"

using comms::BezierSegment;
using comms::cVec3;

namespace {

cVec3 ToComms(const Vector3D& v) { return cVec3(v.x, v.y, v.z); }

// Distance from a point to a sphere's surface, 0 inside it.
float SphereDistanceOutside(const comms::cSphere& sphere, const cVec3& p) {
  const float d = comms::cVec3Distance(sphere.centre, p) - sphere.radius;
  return d > 0 ? d : 0;
}

// A segment index with the squared distance to its bounding sphere.
struct SegmentKey {
  int segment;
  float distance2;
};

// Orders records by their second field, a float, ascending.
int CompareBySecondFloat(const void* a, const void* b) {
  const float x = static_cast<const SegmentKey*>(a)->distance2, y = static_cast<const SegmentKey*>(b)->distance2;
  return x < y ? -1 : x > y ? 1 : 0;
}

// A piece of the segment being searched, with its parameter range on the whole segment.
struct Piece {
  BezierSegment bezier;
  float t0, t1;
};

}  // namespace

// Searches by halving: a piece that cannot beat the best distance is discarded, a curved one is
// split, and one flat within tolerance is measured as its chord. Returns the parameter on the
// whole segment, 0 to 1; the squared distance goes to distance2 when that is not null.
float BezierDistance(const BezierSegment& segment, const cVec3& q, float tolerance, float* distance2) {
  // Starting from P0 with parameter 0 gives a valid answer even if no piece turns out nearer.
  float best = (q - segment.P0).LengthSq();
  float parameter = 0;
  comms::cList<Piece> stack(32);
  stack.Add(Piece{segment, 0, 1});
  while (!stack.IsEmpty()) {
    const Piece piece = stack[stack.Count() - 1];
    stack.RemoveAt(stack.Count() - 1);
    const BezierSegment& b = piece.bezier;
    const cVec3 corners[4] = {b.P0, b.P1, b.P2, b.P3};
    // A Bezier curve stays within the box of its control points, so a box no nearer than best
    // cannot improve the result.
    if (comms::cBounds::FromPoints(corners, 4).Distance2(q) >= best) continue;
    // A piece too short to halve further in floats is taken as flat, so rounding never keeps the search going.
    const bool splittable = piece.t1 - piece.t0 > 1e-6f;
    if (splittable && b.Flatness() > tolerance) {
      Piece first{{}, piece.t0, (piece.t0 + piece.t1) / 2}, second{{}, (piece.t0 + piece.t1) / 2, piece.t1};
      b.Split(0.5f, first.bezier, second.bezier);
      // The half on the side of the nearer end goes on top, so that best falls early.
      if ((q - b.P3).LengthSq() > (q - b.P0).LengthSq()) {
        stack.Add(second);
        stack.Add(first);
      } else {
        stack.Add(first);
        stack.Add(second);
      }
      continue;
    }
    comms::cSegment chord;
    chord.Set(b.P0, b.P3, 0.001f);
    float m = 0;
    cVec3 nearest;
    chord.Nearest(comms::cClampStartA | comms::cClampEndA, q, &m, &nearest);
    m = m < 0 ? 0 : m > 1 ? 1 : m;
    const float d2 = (q - nearest).LengthSq();
    if (d2 < best) {
      best = d2;
      // Maps the chord fraction back to the whole segment: a piece from 0.25 to 0.5 with m = 0.5
      // gives 0.375.
      parameter = piece.t0 + (piece.t1 - piece.t0) * m;
    }
  }
  if (distance2) *distance2 = best;
  return parameter;
}

void BezierPath::Build(const float* xyzt, int n, bool isClosed) {
  closed = isClosed ? 1 : 0;
  segments.Clear();
  if (!xyzt || n < 2) return;
  auto P = [xyzt](int i) { return cVec3(xyzt[4 * i], xyzt[4 * i + 1], xyzt[4 * i + 2]); };
  for (int i = 0; i + 1 < n; ++i) {
    int a = i - 1;
    // A closed path expects its last point to repeat the first, so the neighbour before point 0 is
    // n - 2 and the one after the last is 1. An open path uses the end point itself, which halves
    // the end tangent's chord.
    if (a < 0) a = isClosed ? n - 2 : 0;
    int b = i + 2;
    if (b >= n) b = isClosed ? 1 : n - 1;
    // Each tangent is half the difference of the neighbouring points. T1 of one segment equals T0
    // of the next, so the direction carries on smoothly across the joint.
    const cVec3 T0 = (P(i + 1) - P(a)) * 0.5f, T1 = (P(b) - P(i)) * 0.5f;
    PathSegment s;
    static_cast<BezierSegment&>(s) = BezierSegment::FromHermite(P(i), T0, P(i + 1), T1);
    // The fourth float is the parameter at the point. That of the first point is not read, because
    // the path starts at 0.
    s.end = xyzt[4 * (i + 1) + 3];
    segments.Add(s);
  }
  UpdateLengths();
}

void BezierPath::UpdateLengths() {
  if (segments.IsEmpty()) return;
  bounds.Reset();
  float total = 0;
  for (PathSegment& s : segments) {
    total += s.ArcLength(0, 1, 0.01f);
    // The length is cumulative: segments of length 3 and 4 store 3 and 7.
    s.length = total;
    const cVec3 corners[4] = {s.P0, s.P1, s.P2, s.P3};
    // NearestPoint uses this sphere as a lower bound on distance, so it must enclose the control
    // points and with them the curve.
    const comms::cSphere sphere = comms::cSphereOfPoints(corners, 4);
    s.centre = sphere.centre;
    s.radius = sphere.radius;
    bounds.Merge(comms::cBounds::FromPoints(corners, 4));
  }
}

PathLocation BezierPath::Locate(float t) const {
  const int n = segments.Count();
  if (n == 0) return {};
  // With ends 1 and 3, t = 2 gives segment 1 at 0.5, and t = 1 stays in segment 0 at 1. Values
  // outside the path are clamped to its first or last point.
  int i = 0;
  while (i < n - 1 && t > segments[i].end) ++i;
  float start, end;
  SegmentRange(i, start, end);
  float fraction;
  if (end > start)
    fraction = (t - start) / (end - start);
  else
    fraction = t > start ? 1.0f : 0.0f;  // a segment of no span: its end once t reaches it
  return {i, std::clamp(fraction, 0.0f, 1.0f)};
}

void BezierPath::SegmentRange(int i, float& start, float& end) const {
  if (i < 0 || i >= segments.Count()) {
    start = end = 0;
    return;
  }
  start = i > 0 ? segments[i - 1].end : 0;
  end = segments[i].end;
}

// Inverse of Locate for a segment with a span. An index outside the list gives 0, since
// SegmentRange then returns an empty range.
float BezierPath::ParamAt(const PathLocation& location) const {
  if (segments.IsEmpty()) return 0;
  float start, end;
  SegmentRange(location.segment, start, end);
  return start + (end - start) * location.fraction;
}

Vector3D BezierPath::Tangent(int segment, float fraction) const {
  if (segment < 0 || segment >= segments.Count()) return Vector3D(0, 0, 0);
  float start, end;
  SegmentRange(segment, start, end);
  cVec3 d = segments[segment].Derivative(fraction);
  // Rescales from the segment's 0 to 1 fraction to the path parameter: a span of 2 halves the
  // derivative. A segment of no span keeps the unscaled one.
  if (end - start != 0) d *= 1.0f / (end - start);
  return Vector3D(d.x, d.y, d.z);
}

PathLocation BezierPath::NearestPoint(const Vector3D& point, float tolerance) const {
  const cVec3 q = ToComms(point);
  const int n = segments.Count();
  comms::cList<SegmentKey> order(32);
  for (int i = 0; i < n; ++i) {
    comms::cSphere sphere;
    sphere.centre = segments[i].centre;
    sphere.radius = segments[i].radius;
    const float d = SphereDistanceOutside(sphere, q);
    // Squared to be comparable with the squared distances from BezierDistance; a point inside the
    // sphere gets 0 and is searched early.
    order.Add(SegmentKey{i, d * d});
  }
  if (n > 1) std::qsort(order.begin(), size_t(n), sizeof(SegmentKey), CompareBySecondFloat);
  float best = FLT_MAX;
  PathLocation result;
  for (const SegmentKey& k : order) {
    // The keys are sorted by their lower bound, so once one reaches best, none of the later
    // segments can be nearer.
    if (k.distance2 >= best) break;
    float d2 = FLT_MAX;
    const float u = BezierDistance(segments[k.segment], q, tolerance, &d2);
    if (d2 < best) {
      best = d2;
      result = {k.segment, u};
    }
  }
  return result;
}
