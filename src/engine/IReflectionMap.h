// IReflectionMap: the mirrored pass the water samples, reached through IRMap. Declared in the engine core;
// the world library's "ReflectionMap" node implements it, and IRMap points at the one the default scene's
// "Frame" group holds (null when no such node was made: the water then draws without a reflection).
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Plane.h"

class IReflectionMap {
 public:
  // Nothing when world is null; else the model is drawn mirrored by the next pass.
  virtual void AddObject(int32_t modelId, const Matrix4D* world) = 0;
  virtual void ClearObjects() = 0;
  virtual int32_t GetTexture() = 0;
  virtual void Render() = 0;
  virtual void GetTextureTM(Matrix4D& out) = 0;
  virtual void SetRenderTerrain(int32_t render) = 0;
  virtual void SetPlane(const Plane& plane) = 0;
  virtual void GetPlane(Plane& out) = 0;

 protected:
  ~IReflectionMap() = default;
};
inline IReflectionMap* IRMap = nullptr;
