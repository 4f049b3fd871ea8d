// IShadowManager: the world's dynamic shadows, reached through ActiveShadowManager. Declared in the engine
// core so that every layer (the painting view, the editors, the terrain and the water) can register casters
// and read the shadow map; the world library's one static manager implements it and sets the pointer before
// the entry point runs. Null in programs and tests that do not link the world renderer.
//
// During a frame casters and blobs register; the scene's owner calls Render once, which fits the light
// projection, draws the casters into the map and empties the lists. Receivers then sample the map through
// GetShadowMap and GetShadowTextureTM. User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/InstancePath.h"
#include "math/Matrix4D.h"
#include "math/Vector3D.h"

class AABoundBox;

struct ShadowCaster;
using ShadowCasterCallback = void (*)(ShadowCaster* record);

// One registered caster: a model of the model cache drawn again with its world matrix under the owners it
// registered under, or (modelId -1) a callback that draws the caster itself.
struct ShadowCaster {
  int32_t modelId = -1;
  ShadowCasterCallback callback = nullptr;
  InstancePath path;
  Matrix4D world;
  int32_t frame = 0;
};

// A cheap shadow drawn as a textured quad from the 4 x 4 cell palette "ShadowPalette.dds".
struct ShadowBlob {
  Vector3D position;
  Vector3D direction;  // kept, not used in drawing
  float length = 0.0f;
  float width = 0.0f;
  uint32_t color = 0;
  uint32_t cellAndFlag = 0;  // bits 0-30 the palette cell, bit 31 upright
};

class IShadowManager {
 public:
  virtual void Init() = 0;
  virtual void Render() = 0;
  virtual void DrawDebug() = 0;
  virtual bool AddCaster(int32_t modelId, const Matrix4D& world) = 0;
  virtual void AddBlob(float x, float y, float z, float dx, float dy, float dz, float width, float length,
                       int32_t cell, bool upright, uint32_t color) = 0;
  virtual void AddCustomCaster(ShadowCasterCallback callback) = 0;
  virtual void SetShadowColor(uint32_t argb) = 0;
  virtual uint32_t GetShadowColor() = 0;
  virtual void SetLightDir(const Vector3D& dir) = 0;
  virtual int32_t GetShadowMap() = 0;
  virtual Matrix4D* GetShadowTextureTM() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetMapSize(int32_t width, int32_t height) = 0;
  virtual void SetQuality(int32_t quality) = 0;
  virtual int32_t GetQuality() = 0;
  virtual void SetTrapezoidTM(const Matrix4D& m) = 0;
  virtual void SetClipBias(float bias) = 0;
  virtual void AddPoint(float x, float y, float z) = 0;
  virtual void AddBox(const AABoundBox& box) = 0;

 protected:
  ~IShadowManager() = default;
};
inline IShadowManager* ActiveShadowManager = nullptr;
