// TexImage: reading a texture's level 0 into main memory and sampling it (see TexImage.h).
//
// The texture is locked once to learn its pitch and once to copy; every source row is read through the
// pitch the render system gives, never past Width pixels of it.
#include "app_services/TexImage.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app_services/PictureProjection.h"
#include "math/IRenderSystem.h"
#include "engine/RenderColorFormat.h"

Vector4D ColorToVector4D(uint32_t color) {
  return Vector4D(float(color & 0xFF), float((color >> 8) & 0xFF), float((color >> 16) & 0xFF),
                  float(color >> 24));
}

namespace {
// std::llround (halves away from zero) without the library call, which was most of a sample's composition.
// Below 2^23 the fraction x - trunc(x) is exact in float, so the comparison with one half decides as the
// library does; larger values are whole already, and those and NaN go to the library. The whole part comes
// from the truncating conversion, not std::trunc, which is a library call on the baseline instruction set.
int64_t RoundHalfAway(float x) {
  if (!(x < 8388608.0f && x > -8388608.0f)) return std::llround(x);
  const int32_t whole = int32_t(x);
  const float fraction = x - float(whole);
  return int64_t(whole) + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
}
}  // namespace

uint32_t Vector4DToColor(const Vector4D& v) {
  // A plain sum in 64 bits, cut to 32: out-of-range components carry into (or borrow from) their neighbours.
  const int64_t sum = RoundHalfAway(v.x) + RoundHalfAway(v.y) * 256 + RoundHalfAway(v.z) * 65536 +
                      RoundHalfAway(v.w) * 16777216;
  return uint32_t(uint64_t(sum));
}

TexImage::~TexImage() { Free(); }

void TexImage::Free() {
  delete[] Pixels;
  delete[] Pixels8;
  Pixels = nullptr;
  Pixels8 = nullptr;
  Width = Height = 0;
  TextureID = -1;
}

bool TexImage::Load(const char* name, bool want8bit) {
  const int id = IRS ? IRS->GetTextureID(name) : -1;
  Name = name ? name : "";
  CopyFromTexture(id, want8bit);
  return id != -1;
}

namespace {

// ".jpg" and ".bmp" files carry no alpha: whatever the texture holds in its alpha bytes is not meant.
bool NameHasNoAlpha(const char* name) {
  std::string upper = name ? name : "";
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(".JPG") != std::string::npos || upper.find(".BMP") != std::string::npos;
}

}  // namespace

void TexImage::CopyFromTexture(int textureId, bool want8bit) {
  Free();
  if (textureId == -1 || !IRS) return;
  const bool opaqueByName = NameHasNoAlpha(IRS->GetTextureName(textureId));

  int pitch = 0;
  if (IRS->LockTexture(textureId, &pitch, 0)) IRS->UnlockTexture(textureId, 0);
  Width = IRS->GetTextureWidth(textureId);
  Height = IRS->GetTextureHeight(textureId);
  if (Width <= 0 || Height <= 0) {
    Width = Height = 0;
    TextureID = textureId;
    return;
  }
  const size_t count = size_t(Width) * size_t(Height);
  // Zeroed, so that an image of a format that is not copied is transparent black.
  if (want8bit)
    Pixels8 = new uint8_t[count]();
  else
    Pixels = new uint32_t[count]();

  const auto* bits = static_cast<const uint8_t*>(IRS->LockTexture(textureId, &pitch, 0));
  if (bits) {
    const int format = IRS->GetTextureFormat(textureId);
    if (format == CF_A8) {
      delete[] Pixels;
      Pixels = nullptr;
      if (!Pixels8) Pixels8 = new uint8_t[count]();
      want8bit = true;
      for (int y = 0; y < Height; ++y) std::memcpy(Pixels8 + size_t(y) * Width, bits + size_t(y) * pitch, Width);
    } else if (format == CF_ARGB8888 || format == CF_XRGB8888) {
      if (want8bit) {
        for (int y = 0; y < Height; ++y) {
          const uint8_t* row = bits + size_t(y) * pitch;
          for (int x = 0; x < Width; ++x) Pixels8[size_t(y) * Width + x] = row[x * 4 + 1];
        }
      } else {
        bool anyAlpha = false;
        for (int y = 0; y < Height; ++y) {
          uint32_t* out = Pixels + size_t(y) * Width;
          std::memcpy(out, bits + size_t(y) * pitch, size_t(Width) * 4);
          for (int x = 0; x < Width; ++x) anyAlpha |= (out[x] >> 24) != 0;
        }
        if (!anyAlpha || opaqueByName)
          for (size_t i = 0; i < count; ++i) Pixels[i] |= 0xFF000000u;
      }
    } else if (format == CF_RGB888) {
      for (int y = 0; y < Height; ++y) {
        const uint8_t* row = bits + size_t(y) * pitch;
        for (int x = 0; x < Width; ++x) {
          const uint8_t* s = row + x * 3;
          if (want8bit)
            Pixels8[size_t(y) * Width + x] = s[1];
          else
            Pixels[size_t(y) * Width + x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
        }
      }
    }
    IRS->UnlockTexture(textureId, 0);
  }

  // The mean starts from (0, 0, 0, 1), as it always has; the extra unit of alpha vanishes in the division.
  double sum[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < count; ++i) {
    if (want8bit) {
      sum[0] += Pixels8[i];
      sum[1] += Pixels8[i];
      sum[2] += Pixels8[i];
      sum[3] += 255;
    } else {
      const uint32_t p = Pixels[i];
      sum[0] += p & 0xFF;
      sum[1] += (p >> 8) & 0xFF;
      sum[2] += (p >> 16) & 0xFF;
      sum[3] += p >> 24;
    }
  }
  AverageColor = Vector4D(float(sum[0] / count), float(sum[1] / count), float(sum[2] / count),
                          float(sum[3] / count));
  TextureID = textureId;
}

namespace {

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

// The bilinear blend of four packed texels, channel by channel in byte order (blue, green, red, alpha).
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

}  // namespace

Vector4D TexImage::SampleBilinear(float u, float v) const {
  if (Width <= 0 || Height <= 0 || (!Pixels && !Pixels8)) return Vector4D(1, 1, 1, 1);
  if (Pixels) return ToVector(Sample32(Pixels, Width, Height, 0.5f / float(Width), 0.5f / float(Height), u, v));
  int x0, x1, y0, y1;
  float tx, ty;
  Cell(u, Width, x0, x1, tx);
  Cell(v, Height, y0, y1, ty);
  const float c00 = Pixels8[size_t(y0) * Width + x0], c10 = Pixels8[size_t(y0) * Width + x1];
  const float c01 = Pixels8[size_t(y1) * Width + x0], c11 = Pixels8[size_t(y1) * Width + x1];
  const float g = c00 + (c10 - c00) * tx + (c01 - c00) * ty + (c11 - c10 - c01 + c00) * tx * ty;
  return Vector4D(g, g, g, 255);
}

Vector4D TexImage::SampleBlend(const Vector4D& a, const Vector4D& b) const {
  // 32-bit images stay in vector form from the texels to the mix; the others go through SampleBilinear.
  if (Pixels && Width > 0 && Height > 0) {
    // Half a texel, kept from the previous call for the same size (one division each per new size).
    static thread_local int sizeU = 0, sizeV = 0;
    static thread_local float halfU = 0.0f, halfV = 0.0f;
    if (Width != sizeU) halfU = 0.5f / float(sizeU = Width);
    if (Height != sizeV) halfV = 0.5f / float(sizeV = Height);
    const Channels first = Sample32(Pixels, Width, Height, halfU, halfV, a.x, a.y);
    if (b.z <= 0) return ToVector(first);
    return ToVector(Mix(first, Sample32(Pixels, Width, Height, halfU, halfV, b.x, b.y), b.z));
  }
  const Vector4D first = SampleBilinear(a.x, a.y);
  if (b.z <= 0) return first;
  const Vector4D second = SampleBilinear(b.x, b.y);
  const float k = b.z;
  return Vector4D((1 - k) * first.x + k * second.x, (1 - k) * first.y + k * second.y,
                  (1 - k) * first.z + k * second.z, (1 - k) * first.w + k * second.w);
}

Vector4D TexImage::SampleProjected(const Vector3D& point) const {
  Vector4D p(point, 1.0f);
  p.mul(PictureProjectionMatrix);
  // The matrix ends in a perspective projection; its w is 1 for an orthographic camera.
  if (p.w != 0.0f && p.w != 1.0f) {
    p.x /= p.w;
    p.y /= p.w;
  }
  return SampleBilinear(p.x, p.y);
}

void TexImage::AlphaFromGreen() {
  if (!Pixels) return;
  const size_t count = size_t(Width) * size_t(Height);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t a = Pixels[i] >> 24;
    if (a >= 1 && a <= 249) return;
  }
  for (size_t i = 0; i < count; ++i) Pixels[i] = (Pixels[i] << 16) | 0x00FFFFFFu;
}

void TexImage::BuildCentreMaxProfile(const TexImage& source) {
  Free();
  const int id = source.TextureID;
  if (!IRS || id == -1) return;
  const int w = IRS->GetTextureWidth(id), h = IRS->GetTextureHeight(id);
  // The source's rows are read at the texture's size: only when the copy has that size and 32-bit pixels.
  if (w <= 0 || h <= 0 || !source.Pixels || source.Width != w || source.Height != h) {
    TextureID = id;
    return;
  }
  Width = w;
  Height = h;
  Pixels = new uint32_t[size_t(w) * size_t(h)]();
  const int half = w / 2;
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = source.Pixels + size_t(y) * w;
    uint32_t* row = Pixels + size_t(y) * w;
    auto green = [](uint32_t p) { return (p >> 8) & 0xFFu; };
    row[0] = src[half];
    for (int x = 1; x < w; ++x) {
      if (x >= half) {
        row[x] = row[x - 1];
        continue;
      }
      uint32_t m = green(row[x - 1]);
      if (green(src[half + x]) > m) m = green(src[half + x]);
      if (green(src[half - x]) > m) m = green(src[half - x]);
      row[x] = m | m << 8 | m << 16;
    }
  }
  TextureID = id;
}
