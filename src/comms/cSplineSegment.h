// The key-interval search shared by the comms splines. Over key times T[0..n-1] in increasing order it finds
// the segment i with T[i-1] < t <= T[i]: 0 when t <= T[0] and n when t > T[n-1]. The spline's cached index
// is tried first, then its neighbour, so a run of increasing t walks the segments one by one; otherwise a
// binary search sets it. A cache outside 0..n is simply not used.
#pragma once
#include "comms/cList.h"

namespace comms {

// `cache` is the spline's cached segment index, updated by the neighbour step and the search. An empty
// key list answers 0 and leaves the cache alone.
int cSplineFindSegment(const cList<float>& times, int& cache, float t);
int cSplineFindSegment(const float* times, int n, int& cache, float t);

}  // namespace comms
