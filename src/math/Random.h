// The engine's own pseudo-random generator, apart from the C library's, so that effects and tools can
// reseed and replay sequences: a 32-bit linear congruential generator (multiplier 214013, increment
// 2531011) with one process-wide seed, 1 at start. Main thread only (the seed is not guarded).
//
// A unit draw is RandomInt() / 32767.0 rounded to a float (both 0 and 1 reachable); a draw in [lo, hi] is
// lo + (hi - lo) * (a unit draw). The random members of the math classes draw in the order they name.
#pragma once
#include <cstdint>

// 0 .. 32767: bits 16..30 of the next seed.
int RandomInt();
void SetRandomSeed(int32_t seed);
// RandomInt() / 32767.0 as a float: a value in [0, 1], both ends reachable.
float RandomUnit();

