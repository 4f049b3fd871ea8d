// Small shared scalar helpers: a binary search over sorted float keys (curves, splines), minimum and maximum
// of several floats, and the packing of a colour between four floats (a, r, g, b in 0..1) and one 32-bit
// word 0xAARRGGBB. Allocation of engine objects goes through the counting heap's global operators.
#pragma once
#include <cstdint>

// Searches count ascending float keys, the first at base and each next one stride bytes further (a stride
// below 4 counts as 4): the index of a key equal to key when the search meets one, otherwise the number of
// keys smaller than key; 0 for count 0.
int FindFloatKey(float key, const void* base, int count, unsigned stride);

inline float FloatMax(const float* a, const float* b) { return *a > *b ? *a : *b; }
inline float FloatMax3(const float* a, const float* b, const float* c) {
  const float ab = FloatMax(a, b);
  return FloatMax(&ab, c);
}
inline float FloatMax4(const float* a, const float* b, const float* c, const float* d) {
  const float ab = FloatMax(a, b), cd = FloatMax(c, d);
  return FloatMax(&ab, &cd);
}
inline float FloatMax5(const float* a, const float* b, const float* c, const float* d, const float* e) {
  const float ab = FloatMax(a, b), cde = FloatMax3(c, d, e);
  return FloatMax(&ab, &cde);
}
inline float Min3f(const float* a, const float* b, const float* c) {
  const float ab = *a < *b ? *a : *b;
  return ab < *c ? ab : *c;
}
inline float Min5f(const float* a, const float* b, const float* c, const float* d, const float* e) {
  const float ab = *a < *b ? *a : *b;
  const float cde = Min3f(c, d, e);
  return ab < cde ? ab : cde;
}

// A channel clamped to 0..1 (a non-number counts as 0), times 255, truncated.
inline uint32_t ColorChannelByte(float v) {
  // Written as selects, which compile without branches; NaN fails the first comparison.
  v = v > 0.0f ? v : 0.0f;
  v = v < 1.0f ? v : 1.0f;
  return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f));
}
// Each channel clamped to 0..1, times 255, truncated (not rounded), packed as 0xAARRGGBB. Inline: ramps
// pack a colour per particle per frame.
inline uint32_t PackColorARGB(float a, float r, float g, float b) {
  return ColorChannelByte(a) << 24 | ColorChannelByte(r) << 16 | ColorChannelByte(g) << 8 | ColorChannelByte(b);
}
// Each byte of c divided by 255.
void UnpackColorARGB(uint32_t c, float* a, float* r, float* g, float* b);

// Products of two packed colours over red, green and blue: (a_i x b_i) >> 8 each, and in the 2X form
// (a_i x b_i) >> 7 held to 255, so that a channel of b equal to 128 leaves a's unchanged. The alpha byte is
// a's in both.
uint32_t ModulateColor(uint32_t a, uint32_t b);
uint32_t ModulateColor2X(uint32_t a, uint32_t b);
