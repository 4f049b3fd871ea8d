// TexImage: a copy in main memory of a render-system texture's level 0, so that painting code can read and
// filter texture content on the processor (pens, layers, the picture laid over the model).
//
// Pixels are 32-bit 0xAARRGGBB (bytes B, G, R, A in memory), row by row, or 8-bit grey for 8-bit copies; at
// most one of the two arrays is in use. Samples are Vector4D with components 0..255 in the byte order of a
// packed colour (x blue, y green, z red, w alpha). Texture coordinates wrap around in both directions.
// An image without pixels samples as (1, 1, 1, 1).
#pragma once
#include <cstdint>

#include "ClassEngine/ValueTypes.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

// Byte 0 (blue) into x, byte 1 (green) into y, byte 2 (red) into z, byte 3 (alpha) into w; 0..255, unscaled.
Vector4D ColorToVector4D(uint32_t color);
// Each component rounded to the nearest integer and summed as x + y * 256 + z * 65536 + w * 16777216, without
// clamping: a component outside 0..255 spills into its neighbour.
uint32_t Vector4DToColor(const Vector4D& v);

class TexImage {
 public:
  TexImage() = default;
  ~TexImage();
  TexImage(const TexImage&) = delete;
  TexImage& operator=(const TexImage&) = delete;

  // Finds (loading when needed) the named texture and copies it; false when the name gives no texture.
  bool Load(const char* name, bool want8bit);
  // Copies level 0 of the texture: A8 always as 8-bit; ARGB8888, XRGB8888 and RGB888 as 8-bit (the green
  // byte) or 32-bit. A 32-bit copy is made opaque when the texture is a ".jpg" or ".bmp" one or when none of
  // its alpha bytes is non-zero. Id -1 leaves an empty image.
  void CopyFromTexture(int textureId, bool want8bit);
  void Free();

  int GetWidth() const { return Width; }
  int GetHeight() const { return Height; }
  int GetTextureID() const { return TextureID; }
  const uint32_t* GetPixels() const { return Pixels; }
  const uint8_t* GetPixels8() const { return Pixels8; }

  // Bilinear colour at (u, v); texel centres of a 32-bit image lie at ((i + 0.5) / Width, (j + 0.5) / Height),
  // those of an 8-bit image at (i / Width, j / Height).
  Vector4D SampleBilinear(float u, float v) const;
  // The sample at (a.x, a.y), blended with weight b.z with the sample at (b.x, b.y) when b.z > 0.
  Vector4D SampleBlend(const Vector4D& a, const Vector4D& b) const;
  // The sample where the picture projection puts the world point.
  Vector4D SampleProjected(const Vector3D& point) const;
  // Turns a mask held in the green channel into white with that alpha, unless some alpha is already partial
  // (1..249), which marks an image whose alpha is its own.
  void AlphaFromGreen();
  // Per row, from the row's centre outwards: the running maximum of the source's green bytes at equal
  // distances on both sides, as grey with alpha 0 (a radial profile of a brush tip).
  void BuildCentreMaxProfile(const TexImage& source);
  // A preview disc of the picture around a world point, facing the camera (see PictureProjection.h).
  void DrawPictureDisc(const Vector3D& point, float radius) const;

  _str Name;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t* Pixels = nullptr;
  uint8_t* Pixels8 = nullptr;
  int32_t TextureID = -1;
  Vector4D AverageColor{0, 0, 0, 0};
};
