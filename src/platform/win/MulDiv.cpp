/*
 * Scales an int by a ratio, rounding ties away from zero: MulDiv(-7, 1, 2) has q -3, r -1 and
 * gives -4.
 */
#include "platform/win/MulDiv.h"

#include <cstdlib>

namespace platform {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  long long q = product / c;
  const long long r = product % c;
  // Round half away from zero.
  if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c))) q += ((product < 0) != (c < 0)) ? -1 : 1;
  return static_cast<int>(q);
}

}  // namespace platform
