// MulDiv with the Win32 meaning: a * b / c over a 64-bit intermediate, so large products do not overflow.
#pragma once

namespace platform {

// a * b / c rounded to the nearest whole number (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace platform
