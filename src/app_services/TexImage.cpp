// TexImage: reading a texture's level 0 into main memory and sampling it (see TexImage.h).
//
// The texture is locked once to learn its pitch and once to copy; every source row is read through the
// pitch the render system gives, never past Width pixels of it.
#include "app_services/TexImage.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "app_services/PictureProjection.h"
#include "app_services/TexelFilter.h"
#include "math/IRenderSystem.h"
#include "engine/RenderColorFormat.h"

using namespace texel_filter;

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
  // Summed unsigned, so that a component far out of range (not a number, or rounded to the least 64-bit
  // value) wraps instead of overflowing: the same bits as a signed sum wherever that one fits.
  const uint64_t sum = uint64_t(RoundHalfAway(v.x)) + uint64_t(RoundHalfAway(v.y)) * 256u +
                       uint64_t(RoundHalfAway(v.z)) * 65536u + uint64_t(RoundHalfAway(v.w)) * 16777216u;
  return uint32_t(sum);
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
