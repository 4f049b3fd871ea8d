#include "comms/cSplineSegment.h"

namespace comms {

namespace {

// The position of a key equal to t, else of the first key greater than t (n when t is above every key).
int FindKey(const float* times, int n, float t) {
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (times[mid] == t) return mid;
    if (times[mid] < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

int cSplineFindSegment(const float* times, int n, int& cache, float t) {
  if (!times || n <= 0) return 0;
  const int c = cache;
  if (c >= 0 && c <= n) {
    if (c == 0) {
      if (times[0] >= t) return 0;
    } else if (c == n) {
      if (t > times[n - 1]) return n;
    } else {
      if (times[c - 1] < t && t <= times[c]) return c;
      if (t > times[c] && (c + 1 == n || t <= times[c + 1])) return cache = c + 1;
    }
  }
  return cache = FindKey(times, n, t);
}

int cSplineFindSegment(const cList<float>& times, int& cache, float t) {
  return cSplineFindSegment(times.items, times.count, cache, t);
}

}  // namespace comms
