// cBounds: an axis-aligned box, min corner then max corner (six floats). A box built from 2D points has 0
// in both z values. Builders need at least one point; given none they answer the empty box at the origin.
#pragma once
#include "comms/cVector.h"

namespace comms {

struct cBounds {
  cVec3 min, max;

  static cBounds FromPoints(const cVec3* points, int n);
  static cBounds FromPoints2D(const cVec2* points, int n);

  // min <= p <= max on all three axes, the faces included.
  bool Contains(const cVec3& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
  // Grows the box to contain p, each coordinate separately; true when any coordinate changed.
  bool AddPoint(const cVec3& p);
  // The empty box that any merge replaces: min at (1e30, 1e30, 1e30), max at (-1e30, -1e30, -1e30).
  void Reset() {
    min = cVec3(1e30f, 1e30f, 1e30f);
    max = cVec3(-1e30f, -1e30f, -1e30f);
  }
  // Grows the box to contain another; true when it changed.
  bool Merge(const cBounds& other) {
    const bool a = AddPoint(other.min);
    const bool b = AddPoint(other.max);
    return a || b;
  }
  // Squared distance from p to the box (0 inside or on it); Distance2XY looks at x and y only.
  float Distance2(const cVec3& p) const;
  float Distance2XY(const cVec3& p) const;
  // Corners 0..3 go round the min-z face (min,min), (max,min), (max,max), (min,max) in x, y; 4..7 repeat
  // that on the max-z face.
  void GetCorners(cVec3 corners[8]) const;
};

}  // namespace comms
