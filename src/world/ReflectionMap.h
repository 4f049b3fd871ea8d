// ReflectionMap: the scene node that renders, once per traversal, what the horizontal mirror plane (the
// water surface) reflects into the square target "ReflectionTarget": the drifting cloud backdrop
// ("oblaka1.dds" under "reflection_backdrop"), the terrain with its reflection shader when asked, and the
// models registered for the frame, all seen by the current camera mirrored in the plane. Water samples the
// target at its own screen position through GetTexture and GetTextureTM (projection x bias).
//
// Class "ReflectionMap", tag "REFL". Node record after the SNode part: BackdropGridNodes as int32, then
// RenderReflection and RenderBackdrop as one byte each (0/1); the side, UseDepthBuffer and DebugInfo are
// not stored. The default scene makes one in its "Frame" group and IRMap points at it.
//
// During the pass user clip planes 0 and 1 hold the mirror plane; both are switched off after it.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/IReflectionMap.h"
#include "engine/InstancePath.h"
#include "engine/SNode.h"
#include "math/Matrix4D.h"
#include "math/Plane.h"

struct ReflectedObject {
  int32_t modelId = -1;
  Matrix4D world;
  InstancePath path;
};

class ReflectionMap : public SNode, public IReflectionMap {
 public:
  ReflectionMap();
  ~ReflectionMap() override;

  // IReflectionMap.
  void AddObject(int32_t modelId, const Matrix4D* world) override;
  void ClearObjects() override { objects_.clear(); }
  int32_t GetTexture() override { return targetId_; }
  void Render() override;
  void GetTextureTM(Matrix4D& out) override { out = textureTM_; }
  void SetRenderTerrain(int32_t render) override { renderTerrain_ = render; }
  void SetPlane(const Plane& plane) override { plane_ = plane; }
  void GetPlane(Plane& out) override { out = plane_; }

  // SNode.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ReflectionMap"; }
  uint32_t GetClassID() const override { return MakeClassTag("REFL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // Creates "ReflectionTarget" (side x side, RGB565, a render target) and, with UseDepthBuffer, the depth
  // surface "ReflectionDepth"; the reflected method "ChangeStructure".
  void CreateTargets();

  int32_t Side() const { return side_; }
  int32_t DepthId() const { return depthId_; }
  bool UsesDepthBuffer() const { return useDepthBuffer_; }
  int32_t BackdropGridNodes() const { return backdropGridNodes_; }
  bool RendersReflection() const { return renderReflection_; }
  bool RendersBackdrop() const { return renderBackdrop_; }
  bool TargetsCreated() const { return targetsCreated_; }
  const std::vector<ReflectedObject>& Objects() const { return objects_; }
  void SetSide(int32_t side) { side_ = side; }
  void SetUseDepthBuffer(bool use) { useDepthBuffer_ = use; }
  // "DebugInfo": after each pass the target is drawn over the screen's top-left side x side pixels.
  void SetDebugInfo(bool on) { debugInfo_ = on; }
  void SetStoredFlags(int32_t gridNodes, bool reflection, bool backdrop) {
    backdropGridNodes_ = gridNodes;
    renderReflection_ = reflection;
    renderBackdrop_ = backdrop;
  }

 private:
  void DrawBackdrop();

  int32_t targetId_ = -1;
  int32_t depthId_ = -1;
  Matrix4D textureTM_ = Matrix4D::identity;
  int32_t side_ = 512;
  bool useDepthBuffer_ = false;
  Plane plane_{0.0f, 0.0f, 1.0f, 0.0f};
  int32_t backdropGridNodes_ = 8;
  bool renderReflection_ = false;
  bool renderBackdrop_ = false;
  bool targetsCreated_ = false;
  bool debugInfo_ = false;
  int32_t renderTerrain_ = 0;
  std::vector<ReflectedObject> objects_;
  int32_t backdropShader_ = -2;  // -2 until looked up
  int32_t cloudTexture_ = -2;
  int32_t terrainShader_ = -2;
};

// Offers the class to the scene's class list (registered when the default scene is built).
void OfferReflectionMapClass();
