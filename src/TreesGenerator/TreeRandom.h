// The tree generator's random numbers and smooth noise.
//
// Every random decision of a tree is drawn from small linear congruential sequences whose state is one
// int32 seed held by the caller, so the same parameters and seeds always give the same tree:
//   step:  seed = (seed rem 9973) * 7963 + seed + 2693 (32-bit two's complement, wrapping),
//          r = (unsigned) seed mod 19339, in 0 .. 19338.
// The one-dimensional value noise reads a table of 8192 values in 0..1 that repeats every 8192 units. The
// table is filled from a fixed seed of its own, so a tree file gives the same tree in every run and the
// engine's random sequence is left untouched.
//
// User-interface thread only (the table is filled on first use without a lock).
#pragma once
#include <cstdint>

// lo + ((hi - lo) * r) / 19338, in unsigned 32-bit arithmetic; lo .. hi for lo <= hi (hi only when r is 19338).
int32_t SeededRandomInt(int32_t lo, int32_t hi, int32_t& seed);
// lo + (hi - lo) * r / 19338 in extended precision, returned as a float: lo .. hi.
float SeededRandomFloat(float lo, float hi, int32_t& seed);
// Smooth noise through table[floor(x) & 8191] at integer x: a quadratic-Bezier blend of the tangent lines
// at the two neighbouring table values and the chord between them.
float ValueNoise1D(float x);
// Five octaves: sum of ValueNoise1D(offset + x) * amplitude, amplitude *= persistence / 2, offset += 50,
// x *= 2 after each.
float FractalNoise1D(float x, float persistence, int32_t offset);
// Table entry k (0..8191) of the noise; fills the table when needed.
float NoiseTableValue(int32_t k);
