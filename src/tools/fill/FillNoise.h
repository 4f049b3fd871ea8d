// The noise sources of the fill patterns: tables built once, at first use, and read per texel.
//
// - `FractalVolume`: a periodic 3D fractal (midpoint displacement over an N^3 cube of floats, N = 64 in
//   use), cell (i, j, k) at index i + j N + k N^2. Sampled trilinearly with period 1 on every axis.
// - `FractalMap`: a periodic 2D fractal height map of 512 x 512 floats (diamond-square style), normalised
//   to about 0..1 and smoothed once, cell (x, y) at index x + y 512. Sampled bilinearly with period 1.
//   Building it also writes the map as the grey image "Temp\fr.bmp" (a debugging aid; a failure to write
//   it is only logged).
// - Distances to the cubic close packing of unit spheres (`HexLatticeDistance`), optionally with every
//   lattice point shifted by a pseudo-random jitter from a 1024-entry table (`LatticeDistance`). Both
//   measure in the space of 3 x the point, where nearest lattice points are 1 apart.
//
// Randomness: every table draws from the engine's generator (math/Random.h), in a fixed order, so a seeded
// generator gives the same tables. User-interface thread only; nothing is ever freed or rebuilt except
// through the explicit `FractalVolume` operations.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

class FractalVolume {
 public:
  FractalVolume() = default;
  ~FractalVolume();
  FractalVolume(const FractalVolume&) = delete;
  FractalVolume& operator=(const FractalVolume&) = delete;

  // Both size fields become n, then Clear.
  void Init(int32_t n);
  // A fresh zeroed block of N^3 floats.
  void Clear();
  // A fresh block filled with the fractal (white noise on the N/8 lattice, then three halvings).
  void Generate();
  // Cell access; every index wraps into 0..N-1.
  void Set(int32_t i, int32_t j, int32_t k, float v);
  float Get(int32_t i, int32_t j, int32_t k) const;
  // Trilinear sample, period 1 per axis (the unit cube spans Scale cells).
  float Sample(float x, float y, float z) const;
  // Four octaves: Sample + 0.5 (Sample(2.213x, 2.134y, 1.97z) - 0.5) + 0.25 (...) + 0.125 (...).
  float Octaves(float x, float y, float z) const;
  bool HasData() const { return Data != nullptr; }

  float* Data = nullptr;
  int32_t Size = 0;
  int32_t Scale = 0;  // the cell count across one period; equals Size
};

// The one volume the distortions read. Readers call `FractalOctaves`, which builds it (64^3) when empty.
extern FractalVolume FillNoiseVolume;
// FillNoiseVolume.Octaves, building the volume first when it has no data.
float FractalOctaves(float x, float y, float z);

// The process-wide 512 x 512 map.
namespace FractalMap {
constexpr int32_t kSide = 512;
// Cell (x & 511, y & 511): negative coordinates wrap as two's-complement bits.
float Get(int32_t x, int32_t y);
// Stores only inside 0..511; other positions are dropped.
void Set(int32_t x, int32_t y, float v);
// Builds the map with the coarsest lattice 512 >> shift and marks it built.
void Build(int32_t shift);
// Bilinear sample, period 1; builds the map (shift 4) on first use.
float Sample(float u, float v);
bool IsBuilt();
// The cells (kSide x kSide); for tests and the image.
const float* Cells();
}  // namespace FractalMap

// A vector noise from the map: (S(x, z), S(x + 0.3987, y + 0.2341), S(y + 0.7987, z + 0.4341)) - 0.5 each.
Vector3D FractalMapVector(const Vector3D& p);

// (a x rand()) >> 14, minus a: a value in [-a, a).
int32_t RandomSymmetric(int32_t a);
// Entry i & 1023 of the jitter table (values cos(rand()) / 3); fills the table on first use.
float LatticeJitter(int32_t i);
// Distance from 3p to the nearest lattice point, each point shifted by s x its jitter vector.
float LatticeDistance(const Vector3D& p, float s);
// The same with the unshifted lattice (reads no table).
float HexLatticeDistance(const Vector3D& p);

// For tests: the volume freed and the map and jitter table marked unbuilt, so the next use rebuilds them from
// the generator's current state.
void ForgetFillNoiseTables();
