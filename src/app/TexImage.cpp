// TexImage: reading a texture's level 0 into main memory and sampling it (see TexImage.h).
//
// The texture is locked once to learn its pitch and once to copy; every source row is read through the
// pitch the render system gives, never past Width pixels of it.
#include "app/TexImage.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "app/PictureProjection.h"
#include "engine/render_dx9/IRenderSystem.h"
#include "engine/render_dx9/d3dtexture.h"

Vector4D ColorToVector4D(uint32_t color) {
  return Vector4D(float(color & 0xFF), float((color >> 8) & 0xFF), float((color >> 16) & 0xFF),
                  float(color >> 24));
}

uint32_t Vector4DToColor(const Vector4D& v) {
  // A plain sum in 64 bits, cut to 32: out-of-range components carry into (or borrow from) their neighbours.
  const int64_t sum = std::llround(v.x) + std::llround(v.y) * 256 + std::llround(v.z) * 65536 +
                      std::llround(v.w) * 16777216;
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
void Cell(float c, int size, int& i0, int& i1, float& t) {
  float f = c - std::floor(c);
  if (!(f >= 0.0f && f < 1.0f)) f = 0.0f;
  const float s = float(size) * f;
  i0 = int(std::floor(s));
  t = s - float(i0);
  if (i0 >= size) i0 = size - 1;
  i1 = (i0 + 1) % size;
}

}  // namespace

Vector4D TexImage::SampleBilinear(float u, float v) const {
  if (Width <= 0 || Height <= 0 || (!Pixels && !Pixels8)) return Vector4D(1, 1, 1, 1);
  int x0, x1, y0, y1;
  float tx, ty;
  if (Pixels) {
    Cell(u - 0.5f / float(Width), Width, x0, x1, tx);
    Cell(v - 0.5f / float(Height), Height, y0, y1, ty);
    const Vector4D c00 = ColorToVector4D(Pixels[size_t(y0) * Width + x0]);
    const Vector4D c10 = ColorToVector4D(Pixels[size_t(y0) * Width + x1]);
    const Vector4D c01 = ColorToVector4D(Pixels[size_t(y1) * Width + x0]);
    const Vector4D c11 = ColorToVector4D(Pixels[size_t(y1) * Width + x1]);
    const float txy = tx * ty;
    return Vector4D(c00.x + (c10.x - c00.x) * tx + (c01.x - c00.x) * ty + (c11.x - c10.x - c01.x + c00.x) * txy,
                    c00.y + (c10.y - c00.y) * tx + (c01.y - c00.y) * ty + (c11.y - c10.y - c01.y + c00.y) * txy,
                    c00.z + (c10.z - c00.z) * tx + (c01.z - c00.z) * ty + (c11.z - c10.z - c01.z + c00.z) * txy,
                    c00.w + (c10.w - c00.w) * tx + (c01.w - c00.w) * ty + (c11.w - c10.w - c01.w + c00.w) * txy);
  }
  Cell(u, Width, x0, x1, tx);
  Cell(v, Height, y0, y1, ty);
  const float c00 = Pixels8[size_t(y0) * Width + x0], c10 = Pixels8[size_t(y0) * Width + x1];
  const float c01 = Pixels8[size_t(y1) * Width + x0], c11 = Pixels8[size_t(y1) * Width + x1];
  const float g = c00 + (c10 - c00) * tx + (c01 - c00) * ty + (c11 - c10 - c01 + c00) * tx * ty;
  return Vector4D(g, g, g, 255);
}

Vector4D TexImage::SampleBlend(const Vector4D& a, const Vector4D& b) const {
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
