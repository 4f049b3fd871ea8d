// Smooth two-dimensional value noise, shared by the particle winds and turbulence and the terrain: a
// pseudo-random value per integer lattice point, smoothed over its eight neighbours and blended between
// lattice points with a cosine curve. Pure; single precision throughout; results lie in (-1, 1].
#pragma once
#include <cstdint>

// The raw lattice value at (i, j), in wrapping 32-bit arithmetic.
float LatticeNoise2D(int32_t i, int32_t j);
// The lattice value smoothed with its neighbours (corners 1/16, edges 1/8, centre 1/4).
float SmoothLatticeNoise2D(int32_t i, int32_t j);
// The noise at (x, y): the four smoothed lattice values around the point, cosine-blended.
float ValueNoise2D(float x, float y);
