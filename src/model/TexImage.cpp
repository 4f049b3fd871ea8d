/*
 * Copies a texture into tightly packed CPU rows and blends colours from that copy. CopyFromTexture
 * has to succeed before SampleBilinear gives anything but zero. The sampler unpacks four
 * neighbouring words into float channels and returns their blend unpacked, 0..255 per channel.
 */
#include "model/TexImage.h"

#include <cmath>
#include <cstring>

#include "engine/render_dx9/IRenderSystem.h"

Vector4D ColorToVector4D(uint32_t c) {
  return Vector4D(float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), float(c >> 24));
}

uint32_t Vector4DToColor(const Vector4D& v) {
  auto r = [](float f) { return uint32_t(int64_t(std::lrintf(f))); };
  // The bytes are added, not masked, so a component outside 0..255 spills into the next: x = 256
  // raises byte 1 by one.
  return r(v.x) + r(v.y) * 256u + (r(v.z) << 16) + (r(v.w) << 24);
}

void TexImage::Free() {
  delete[] Pixels;
  Pixels = nullptr;
  Width = Height = 0;
  TexId = -1;
}

void TexImage::CopyFromTexture(int texId, bool /*eightBit*/) {
  Free();
  if (texId < 0 || !IRS) return;
  int w = IRS->GetTextureWidth(texId), h = IRS->GetTextureHeight(texId);
  if (w <= 0 || h <= 0) return;
  int pitch = 0;
  auto* bits = static_cast<const uint8_t*>(IRS->LockTexture(texId, &pitch, 0));
  if (!bits) return;
  if (pitch < w * 4) pitch = w * 4;
  Pixels = new uint32_t[size_t(w) * size_t(h)];
  for (int y = 0; y < h; ++y) std::memcpy(Pixels + size_t(y) * w, bits + size_t(y) * pitch, size_t(w) * 4);
  IRS->UnlockTexture(texId, 0);
  // The size is set only after the copy, so every early return above leaves the empty state from
  // Free.
  Width = w;
  Height = h;
  TexId = texId;
}

Vector4D TexImage::SampleBilinear(float u, float v) const {
  if (!Pixels || Width <= 0 || Height <= 0) return Vector4D(0, 0, 0, 0);
  // Texel centres lie at half positions: with Width 4, u = 0 gives X = -0.5, so columns 3 and 0
  // blend equally.
  float X = u * Width - 0.5f, Y = v * Height - 0.5f;
  float fx0 = std::floor(X), fy0 = std::floor(Y);
  float fx = X - fx0, fy = Y - fy0;
  auto wrap = [](int64_t i, int n) { return int((i % n + n) % n); };
  int x0 = wrap(int64_t(fx0), Width), y0 = wrap(int64_t(fy0), Height);
  int x1 = (x0 + 1) % Width, y1 = (y0 + 1) % Height;
  Vector4D t0 = ColorToVector4D(Pixels[size_t(y0) * Width + x0]);
  Vector4D t1 = ColorToVector4D(Pixels[size_t(y0) * Width + x1]);
  Vector4D t2 = ColorToVector4D(Pixels[size_t(y1) * Width + x0]);
  Vector4D t3 = ColorToVector4D(Pixels[size_t(y1) * Width + x1]);
  auto bl = [&](float a0, float a1, float a2, float a3) {
    return a0 + (a1 - a0) * fx + (a2 - a0) * fy + (a0 + a3 - a1 - a2) * fx * fy;
  };
  return Vector4D(bl(t0.x, t1.x, t2.x, t3.x), bl(t0.y, t1.y, t2.y, t3.y), bl(t0.z, t1.z, t2.z, t3.z),
                  bl(t0.w, t1.w, t2.w, t3.w));
}
