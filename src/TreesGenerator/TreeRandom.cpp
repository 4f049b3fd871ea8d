#include "TreesGenerator/TreeRandom.h"

#include <cmath>

namespace {

constexpr int32_t kNoiseTableSize = 8192;
constexpr uint32_t kSeedModulus = 19339;
constexpr uint32_t kSeedRange = 19338;
// The table's own sequence: the engine's generator formula from a fixed start, not the engine's state.
constexpr uint32_t kNoiseTableSeed = 1;

float g_noiseTable[kNoiseTableSize];
bool g_noiseTableFilled = false;

uint32_t StepSeed(int32_t& seed) {
  // Wrapping arithmetic in unsigned form; the remainder keeps the sign of the seed, as C's % does.
  const int32_t rem = seed % 9973;
  seed = int32_t(uint32_t(rem) * 7963u + uint32_t(seed) + 2693u);
  return uint32_t(seed) % kSeedModulus;
}

void FillNoiseTable() {
  uint32_t state = kNoiseTableSeed;
  for (int32_t k = 0; k < kNoiseTableSize; ++k) {
    state = state * 214013u + 2531011u;
    g_noiseTable[k] = float((state >> 16) & 0x7FFF) / 32768.0f;
  }
  g_noiseTableFilled = true;
}

}  // namespace

int32_t SeededRandomInt(int32_t lo, int32_t hi, int32_t& seed) {
  const uint32_t r = StepSeed(seed);
  return int32_t(uint32_t(lo) + (uint32_t(hi - lo) * r) / kSeedRange);
}

float SeededRandomFloat(float lo, float hi, int32_t& seed) {
  const uint32_t r = StepSeed(seed);
  const long double v = (long double)lo + ((long double)hi - (long double)lo) * (long double)r / kSeedRange;
  return float(v);
}

float NoiseTableValue(int32_t k) {
  if (!g_noiseTableFilled) FillNoiseTable();
  return g_noiseTable[k & (kNoiseTableSize - 1)];
}

float ValueNoise1D(float x) {
  if (!g_noiseTableFilled) FillNoiseTable();
  // Outside this range floor(x) has no int32 form (and a non-finite x none at all): such x read as 0.
  if (!(std::fabs(x) < 1e9f)) x = 0;
  const float fl = std::floor(x);
  const int32_t i = int32_t(fl);
  const float f = x - fl;
  const float A = g_noiseTable[i & 8191], B = g_noiseTable[(i + 1) & 8191];
  const float C = g_noiseTable[(i + 2) & 8191], P = g_noiseTable[(i - 1) & 8191];
  const float w0 = (1 - f) * (1 - f), w2 = f * f, w1 = 1 - w0 - w2;
  return w0 * (A + (B - P) * f / 2) + w1 * (A + (B - A) * f) + w2 * (B + (A - C) * (1 - f) / 2);
}

float FractalNoise1D(float x, float persistence, int32_t offset) {
  float sum = 0, amplitude = 1;
  for (int octave = 0; octave < 5; ++octave) {
    sum += ValueNoise1D(float(offset) + x) * amplitude;
    amplitude *= persistence / 2;
    offset += 50;
    x *= 2;
  }
  return sum;
}
