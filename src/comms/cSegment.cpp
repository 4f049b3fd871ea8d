/*
 * Computes nearest points on segments, rays and lines for picking. Set prepares the unit direction
 * and inverse length that Nearest relies on, so the ends should be changed through Set or SetRay.
 */
#include "comms/cSegment.h"

#include <cmath>

namespace comms {

void cSegment::Set(const cVec3& s, const cVec3& e, float r) {
  start = s;
  end = e;
  radius = r;
  direction = e - s;
  length = direction.Length();
  // IsDegenerate reads length, so it must be set first; the branch avoids dividing by almost zero.
  if (IsDegenerate()) {
    invLength = 1;
  } else {
    invLength = 1 / length;
    direction *= invLength;
  }
}

void cSegment::SetRay(const cVec3& s, const cVec3& delta, float r) { Set(s, s + delta, r); }

void cSegment::Nearest(int flags, const cVec3& p, float* t, cVec3* point) const {
  if (IsDegenerate()) {
    if (t) *t = 0;
    if (point) *point = start;
    return;
  }
  // g is the distance along the line and u the fraction. From (0, 0, 0) to (4, 0, 0) with p = (6,
  // 1, 0), u is 1.5: the end flag gives the end, no flag (6, 0, 0).
  const float g = (p - start).Dot(direction);
  const float u = g * invLength;
  if (t) *t = u;
  if (!point) return;
  if ((flags & cClampStartA) && u <= 0)
    *point = start;
  else if ((flags & cClampEndA) && u >= 1)
    *point = end;
  else
    *point = start + direction * g;
}

float cSegmentPointDistance(int flags, const cSegment& segment, const cVec3& p) {
  cVec3 q;
  segment.Nearest(flags, p, nullptr, &q);
  return cVec3Distance(p, q);
}

void cSegmentClosestPoints(int flags, const cSegment& A, const cSegment& B, cVec3* onA, cVec3* onB) {
  const cVec3 u = A.end - A.start, v = B.end - B.start, w = A.start - B.start;
  const float a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), d = u.Dot(w), e = v.Dot(w);
  const float D = a * c - b * b;
  float sN, sD, tN, tD;
  // The parameters are kept as fractions sN / sD and tN / tD, so clamping can compare them before
  // any division.
  if (D != 0) {
    sN = b * e - c * d;
    sD = D;
    tN = a * e - b * d;
    tD = D;
    if ((flags & cClampStartA) && sN < 0) {
      sN = 0;
      tN = e;
      tD = c;
    } else if ((flags & cClampEndA) && sN > sD) {
      sN = sD;
      tN = e + b;
      tD = c;
    }
  } else {  // parallel: take A's start
    sN = 0;
    sD = 1;
    tN = e;
    tD = c;
  }

  if ((flags & cClampStartB) && tN < 0) {
    tN = 0;
    if ((flags & cClampStartA) && -d < 0) {
      sN = 0;
    } else if ((flags & cClampEndA) && -d > a) {
      sN = sD;
    } else {
      // With B held at its start, A's parameter is solved again as -d / a: d = -20 and a = 100
      // give 0.2.
      sN = -d;
      sD = a;
    }
  } else if ((flags & cClampEndB) && tN > tD) {
    tN = tD;
    if ((flags & cClampStartA) && -d + b < 0) {
      sN = 0;
    } else if ((flags & cClampEndA) && -d + b > a) {
      sN = sD;
    } else {
      sN = -d + b;
      sD = a;
    }
  }

  // A zero denominator only comes with a degenerate segment, whose parameter is then 0.
  const float sc = (std::fabs(sN) <= 0.001f || sD == 0) ? 0 : sN / sD;
  const float tc = (std::fabs(tN) <= 0.001f || tD == 0) ? 0 : tN / tD;
  if (onA) *onA = A.start + u * sc;
  if (onB) *onB = B.start + v * tc;
}

}  // namespace comms
