// Texel samplers of the texture-space rasteriser: what a covered texel receives.
//
// `RastPN` works in texture space: it interpolates its triangle's corner positions, normals, scalars and
// colours into the targets that are set, wrapping coordinates around the texture, and resolves overlapping
// faces by a per-face priority (the highest wins, ties go to the face drawn later). Position, normal and
// scalar targets keep texel row y; colour targets store row y at image row height - 1 - y (bottom first).
// `RastZ` and `RastP` work in screen space with a depth test (smaller depth wins, tolerance 0.00001).
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"
#include "model/RasterOp.h"

// Clamps in place to 0 .. 1e30: negatives, zero and NaN become 0. Returns the value.
float ClampNonNegative(float& value);

class RastPN : public RasterOp {
 public:
  RastPN();
  ~RastPN() override;
  RastPN(const RastPN&) = delete;
  RastPN& operator=(const RastPN&) = delete;
  void PutTexel(int x, int y, float attribute, float s, float t) override;

  int width = 0, height = 0;
  Vector3D cornerPos[3];
  Vector3D cornerNormal[3];
  float cornerScalar[3] = {0, 0, 0};
  Vector3D* positionTarget = nullptr;
  Vector3D* normalTarget = nullptr;
  float* scalarTarget = nullptr;
  Vector4D cornerColor[3];  // components 0..255; x packs into byte 0
  uint32_t* colorTarget = nullptr;
  uint32_t* normalColorTarget = nullptr;
  uint32_t* greyTarget = nullptr;
  float* priorityBuffer = nullptr;  // owned, made at the first texel
  float priority = 0;
  // Words from one colour row to the next (a locked texture's pitch / 4); 0 means `width`.
  int colorRowWords = 0;
  // Sign of the binormal component of tangent-space normals: -1 or +1 (the normal-map convention).
  float greenSign = 1.0f;
  // Owned, made at the first texel when `trackWritten` is set: 1 where a colour texel was written, row as
  // in the colour targets (x + (height - 1 - y) * width). Lets savers tell a painted texel from an empty one
  // even when both hold the same word.
  bool trackWritten = false;
  uint8_t* writtenMask = nullptr;
};

class RastZ : public RasterOp {
 public:
  ~RastZ() override = default;
  void PutTexel(int x, int y, float depth, float s, float t) override;
  // (raster x, raster y, depth) of a point.
  Vector3D Project(float x, float y, float z) const;

  int width = 0, height = 0;
  Matrix4D viewMatrix;
  Vector4D cornerColor[3];
  float* depthBuffer = nullptr;     // caller-owned
  uint32_t* colorTarget = nullptr;  // caller-owned
};

class RastP : public RasterOp {
 public:
  void PutTexel(int x, int y, float depth, float s, float t) override;
  Vector3D Project(float x, float y, float z) const;

  int32_t* valueTarget = nullptr;  // caller-owned
  float* depthBuffer = nullptr;    // caller-owned
  int width = 0, height = 0;
  Matrix4D viewMatrix;
  int32_t cornerValue[3] = {0, 0, 0};
};
