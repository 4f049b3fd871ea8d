// cSegment: a segment that also serves as a ray and, with its radius, as a capsule; the picking queries
// built on it. A segment shorter than 0.001 is degenerate: its direction is then the raw difference and its
// inverse length 1.
//
// Clamp flags of the nearest- and closest-point queries: 0x10 clamps the first segment at its start, 0x20
// at its end, 0x40 the second segment at its start, 0x80 at its end; without a flag that side runs on as an
// infinite line. cSegment::Nearest uses only 0x10 and 0x20.
#pragma once
#include "comms/cVector.h"

namespace comms {

enum : int {
  cClampStartA = 0x10,
  cClampEndA = 0x20,
  cClampStartB = 0x40,
  cClampEndB = 0x80,
};

struct cSegment {
  cVec3 start, end;
  float radius = 0;
  cVec3 direction;
  float length = 0;
  float invLength = 1;

  void Set(const cVec3& start, const cVec3& end, float radius);
  // end := start + delta.
  void SetRay(const cVec3& start, const cVec3& delta, float radius);
  bool IsDegenerate() const { return length < 0.001f; }
  // The point of the segment nearest p (clamped by flags 0x10 / 0x20) and its unclamped parameter t,
  // 0 at the start and 1 at the end. Either output may be null.
  void Nearest(int flags, const cVec3& p, float* t, cVec3* point) const;
};

// Distance from p to the point that cSegment::Nearest gives.
float cSegmentPointDistance(int flags, const cSegment& segment, const cVec3& p);
// The closest points of two segments or lines, clamped per end by the flags. A parameter whose numerator
// is within 0.001 of zero is taken as exactly 0.
void cSegmentClosestPoints(int flags, const cSegment& a, const cSegment& b, cVec3* onA, cVec3* onB);

}  // namespace comms
