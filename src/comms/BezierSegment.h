// A cubic Bezier segment: four control points P0..P3, P0 and P3 its ends, evaluated in single precision.
// One template over the point type: BezierSegment (cVec3 points) for branch axes and curve paths, and the
// same operations over cVector<float, 5> for the five channels of the curve tool's spline. Needs of T:
// copy, + and - of two points, * by a float; Flatness and ArcLength also need LengthSq / Length (cVec3).
#pragma once
#include "comms/cVector.h"

namespace comms {

// a + (b - a) t.
template <class T>
T LerpPoint(const T& a, const T& b, float t) {
  return a + (b - a) * t;
}

template <class T>
struct BezierSegmentOf {
  T P0, P1, P2, P3;

  // The segment of the Hermite arc from p0 with tangent t0 to p1 with tangent t1.
  static BezierSegmentOf FromHermite(const T& p0, const T& t0, const T& p1, const T& t1) {
    const float third = 0.33333334f;
    return {p0, p0 + t0 * third, p1 - t1 * third, p1};
  }

  // (1-u)^3 P0 + 3u(1-u)^2 P1 + 3u^2(1-u) P2 + u^3 P3.
  T Eval(float u) const {
    const float s = 1 - u;
    return P0 * (s * s * s) + P1 * (3 * u * s * s) + P2 * (3 * u * u * s) + P3 * (u * u * u);
  }

  // The derivative with respect to u.
  T Derivative(float t) const {
    const float s = 1 - t;
    return P0 * (-3 * s * s) + P1 * (3 - 12 * t + 9 * t * t) + P2 * (6 * t - 9 * t * t) + P3 * (3 * t * t);
  }

  // De Casteljau split at t into (P0, P01, P012, P0123) and (P0123, P123, P23, P3).
  void Split(float t, BezierSegmentOf& first, BezierSegmentOf& second) const {
    const T p01 = LerpPoint(P0, P1, t), p12 = LerpPoint(P1, P2, t), p23 = LerpPoint(P2, P3, t);
    const T p012 = LerpPoint(p01, p12, t), p123 = LerpPoint(p12, p23, t);
    const T p0123 = LerpPoint(p012, p123, t);
    const T a = P0, d = P3;  // first or second may be this segment
    first = {a, p01, p012, p0123};
    second = {p0123, p123, p23, d};
  }

  // How far the inner points stand off the chord's thirds: the larger squared distance. 0 for a straight
  // segment with evenly spaced control points.
  float Flatness() const {
    const float a = (P1 - LerpPoint(P0, P3, 1.0f / 3)).LengthSq(), b = (P2 - LerpPoint(P0, P3, 2.0f / 3)).LengthSq();
    return a > b ? a : b;
  }

  // Length of the polyline through the points at a, a + step, a + 2 step, ... (none beyond b), plus the
  // piece from the last of them to the point at b when that lies before b.
  float ArcLength(float a, float b, float step) const {
    if (!(step > 0) || !(b > a)) return 0;
    if ((b - a) / step > 1e6f) step = (b - a) / 1e6f;  // bounds the work for a step far below the range
    float length = 0;
    T last = Eval(a);
    float t = a;
    for (int k = 1;; ++k) {
      const float next = a + float(k) * step;
      if (!(next <= b)) break;
      const T p = Eval(next);
      length += (p - last).Length();
      last = p;
      t = next;
    }
    if (t < b) length += (Eval(b) - last).Length();
    return length;
  }
};

using BezierSegment = BezierSegmentOf<cVec3>;

}  // namespace comms
