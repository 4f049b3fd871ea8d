// The texel arithmetic of TexImage's sampling, shared by the one-point calls and the picture's many-point
// sampling (PictureProjection): wrapping a coordinate into a texel cell, unpacking packed texels and the
// bilinear blend of four of them, four channels at a time where the processor has SSE2.
//
// Every vector path does, lane by lane, the same single-precision operations in the same order as the
// scalar one beside it, so a sample has the same bits whichever path takes it.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "math/Vector4D.h"

namespace texel_filter {

// Wraps a coordinate into [0, 1) and scales it to the texel grid; the cell index lands in 0..size-1 even
// where float rounding makes size * f reach size, and a coordinate that is not a number reads cell 0.
// Wherever an integer holds the coordinate, its truncation corrected downwards is the floor, and c minus
// its floor is never negative; huge values, infinities and not-a-number take the library's floor.
// (size * f is never negative, so truncation is its floor.)
inline void Cell(float c, int size, int& i0, int& i1, float& t) {
  float f;
  if (c > -2147483648.0f && c < 2147483648.0f) {
    const int i = int(c);
    f = c - float(c < float(i) ? i - 1 : i);
    if (f >= 1.0f) f = 0.0f;
  } else {
    f = c - std::floor(c);
    if (!(f >= 0.0f && f < 1.0f)) f = 0.0f;
  }
  const float s = float(size) * f;
  i0 = int(s);
  t = s - float(i0);
  if (i0 >= size) i0 = size - 1;
  i1 = i0 + 1 == size ? 0 : i0 + 1;
}

// Four channels (blue, green, red, alpha) of a bilinear sample. The vector path and the scalar path do the
// same single-precision operations in the same order per channel, so both give the same bits:
//   c00 + (c10 - c00) tx + (c01 - c00) ty + (c11 - c10 - c01 + c00) tx ty
#if defined(__SSE2__)
using Channels = __m128;

inline Channels Unpack(uint32_t p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(int(p));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

inline Channels Bilinear32(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, float tx, float ty) {
  const Channels c00 = Unpack(p00), c10 = Unpack(p10), c01 = Unpack(p01), c11 = Unpack(p11);
  const Channels vx = _mm_set1_ps(tx), vy = _mm_set1_ps(ty), vxy = _mm_set1_ps(tx * ty);
  Channels r = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), vx));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_sub_ps(c01, c00), vy));
  const Channels cross = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(c11, c10), c01), c00);
  return _mm_add_ps(r, _mm_mul_ps(cross, vxy));
}

// (1 - k) first + k second.
inline Channels Mix(Channels first, Channels second, float k) {
  return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1 - k), first), _mm_mul_ps(_mm_set1_ps(k), second));
}

inline Vector4D ToVector(Channels c) {
  static_assert(sizeof(Vector4D) == 4 * sizeof(float));
  alignas(16) float f[4];
  _mm_store_ps(f, c);
  Vector4D v;
  std::memcpy(&v, f, sizeof v);
  return v;
}
#else
using Channels = Vector4D;

inline float Bilinear8(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int shift, float tx, float ty,
                       float txy) {
  const float c00 = float((p00 >> shift) & 0xFF), c10 = float((p10 >> shift) & 0xFF);
  const float c01 = float((p01 >> shift) & 0xFF), c11 = float((p11 >> shift) & 0xFF);
  return c00 + (c10 - c00) * tx + (c01 - c00) * ty + (c11 - c10 - c01 + c00) * txy;
}

inline Channels Bilinear32(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, float tx, float ty) {
  const float txy = tx * ty;
  return Vector4D(Bilinear8(p00, p10, p01, p11, 0, tx, ty, txy), Bilinear8(p00, p10, p01, p11, 8, tx, ty, txy),
                  Bilinear8(p00, p10, p01, p11, 16, tx, ty, txy), Bilinear8(p00, p10, p01, p11, 24, tx, ty, txy));
}

inline Channels Mix(const Channels& a, const Channels& b, float k) {
  return Vector4D((1 - k) * a.x + k * b.x, (1 - k) * a.y + k * b.y, (1 - k) * a.z + k * b.z,
                  (1 - k) * a.w + k * b.w);
}

inline Vector4D ToVector(const Channels& c) { return c; }
#endif

// The bilinear sample of 32-bit texels at (u, v); texel centres lie half a texel (halfU, halfV) in.
inline Channels Sample32(const uint32_t* pixels, int width, int height, float halfU, float halfV, float u,
                         float v) {
  int x0, x1, y0, y1;
  float tx, ty;
  Cell(u - halfU, width, x0, x1, tx);
  Cell(v - halfV, height, y0, y1, ty);
  const uint32_t* row0 = pixels + size_t(y0) * width;
  const uint32_t* row1 = pixels + size_t(y1) * width;
  return Bilinear32(row0[x0], row0[x1], row1[x0], row1[x1], tx, ty);
}

#if defined(__SSE2__)
// The cells of four coordinates at once, lane by lane the same operations as Cell on its integer path, with
// the texel grid's size in every lane of `size` (as floats) and `sizeI`. False, with nothing written, when a
// lane lies outside the integer range or is not a number (Cell's library path decides those).
inline bool Cells4(__m128 c, __m128 size, __m128i sizeI, __m128i& i0, __m128i& i1, __m128& t) {
  const __m128 inRange = _mm_and_ps(_mm_cmpgt_ps(c, _mm_set1_ps(-2147483648.0f)),
                                    _mm_cmplt_ps(c, _mm_set1_ps(2147483648.0f)));
  if (_mm_movemask_ps(inRange) != 0xF) return false;
  const __m128i whole = _mm_cvttps_epi32(c);
  // Truncation corrected downwards where it went up (negative fractions): minus one where c < whole.
  const __m128i below = _mm_castps_si128(_mm_cmplt_ps(c, _mm_cvtepi32_ps(whole)));
  __m128 f = _mm_sub_ps(c, _mm_cvtepi32_ps(_mm_add_epi32(whole, below)));
  f = _mm_andnot_ps(_mm_cmpge_ps(f, _mm_set1_ps(1.0f)), f);
  const __m128 scaled = _mm_mul_ps(size, f);
  const __m128i cell = _mm_cvttps_epi32(scaled);
  t = _mm_sub_ps(scaled, _mm_cvtepi32_ps(cell));
  const __m128i last = _mm_sub_epi32(sizeI, _mm_set1_epi32(1));
  const __m128i over = _mm_cmpgt_epi32(cell, last);
  i0 = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, cell));
  const __m128i next = _mm_add_epi32(i0, _mm_set1_epi32(1));
  i1 = _mm_andnot_si128(_mm_cmpeq_epi32(next, sizeI), next);
  return true;
}

#endif

}  // namespace texel_filter
