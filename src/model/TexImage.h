// TexImage: a CPU copy of a texture (32-bit colours), and the colour word conversions the model uses.
//
// This is the smallest form the painted model needs (the import samples material textures from it); the
// application shell owns the full type and may replace this one.
//
// Colour words: byte 0 blue, byte 1 green, byte 2 red, byte 3 alpha or specular. `ColorToVector4D` gives
// bytes 0..3 as x..w, 0..255 unscaled; `Vector4DToColor` packs them back, each rounded, not clamped.
#pragma once
#include <cstdint>

#include "math/Vector4D.h"

Vector4D ColorToVector4D(uint32_t color);
uint32_t Vector4DToColor(const Vector4D& v);

class TexImage {
 public:
  TexImage() = default;
  ~TexImage() { Free(); }
  TexImage(const TexImage&) = delete;
  TexImage& operator=(const TexImage&) = delete;

  // Frees the pixels; width = height = 0, id -1.
  void Free();
  // Copies the texture's top level through the render system (row by row at the locked pitch); width 0
  // when the id names no texture or the texture cannot be locked.
  void CopyFromTexture(int texId, bool eightBit);
  // Bilinear sample with a half-texel offset and wrap-around; u, v in 0..1 (v from the top row).
  Vector4D SampleBilinear(float u, float v) const;

  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t* Pixels = nullptr;
  int32_t TexId = -1;
};
