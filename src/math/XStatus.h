// XStatus: the answer of every Intersect operation of the bounding volumes and the frustum.
#pragma once

enum class XStatus : int {
  Unknown = 0,    // not determined
  Inside = 1,     // wholly inside the other shape, or wholly on the positive side of a plane
  Outside = 2,    // wholly outside, or wholly on the negative side of a plane
  Intersect = 3,  // partly inside, crossing, or touching
};
