// IMediaManager: the interface of the engine's model cache, reached through the global IMM (null until the
// cache exists; callers test it). Every model file is known by a model id; node handles of the node pool
// may be passed wherever a model id is expected, and -1 means none. The cache places, poses and draws
// model instances with the three calls StartModel, AnimateModel and DrawModel, once per frame and place.
//
// The operations keep a fixed order (the unnamed ones keep their places). Each has a neutral body here
// (-1, null, false, the identity or nothing), so that a partial cache — or a stand-in in a test — overrides
// only what it provides.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "math/AABoundBox.h"
#include "math/Matrix4D.h"
#include "math/Vector3D.h"

class SNode;
class ILight;
class IGeometry;
class Primitive;

class IMediaManager {
 public:
  virtual ~IMediaManager() = default;

  // The id of the model of that name, added when new (nothing is loaded); -1 for a null or empty name.
  virtual int32_t GetModelID(const char* /*name*/) { return -1; }
  virtual void ReloadModel(int32_t /*id*/) {}
  // The root node of the model, loaded on first use.
  virtual SNode* GetModelRoot(int32_t /*id*/) { return nullptr; }
  virtual const char* GetModelName(int32_t /*id*/) { return ""; }
  virtual void CollectModelGeometry(int32_t /*id*/, std::vector<AABoundBox>* /*boxes*/,
                                    std::vector<Matrix4D>* /*matrices*/) {}
  virtual int32_t FindNode(const char* /*name*/) { return -1; }
  virtual int32_t FindModelNode(int32_t /*id*/, const char* /*name*/) { return -1; }
  virtual Matrix4D& GetNodeTM(Matrix4D& out, int32_t /*handle*/, bool /*local*/) {
    out = Matrix4D::identity;
    return out;
  }
  virtual void SetNodeTM(int32_t /*handle*/, const Matrix4D& /*m*/, bool /*local*/) {}
  virtual void SetNodeVisible(int32_t /*handle*/, bool /*visible*/) {}
  virtual void SetNodeVisibleAlt(int32_t handle, bool visible) { SetNodeVisible(handle, visible); }
  virtual int32_t CloneNode(int32_t /*handle*/) { return -1; }
  virtual bool DeleteNode(int32_t /*handle*/) { return false; }
  virtual ILight* GetLight(int32_t /*handle*/) { return nullptr; }
  virtual Primitive* GetModelPrimitive(int32_t /*id*/, int32_t /*i*/) { return nullptr; }
  virtual IGeometry* GetModelGeometryTM(int32_t /*handle*/, int32_t /*i*/, Matrix4D& /*out*/) { return nullptr; }
  virtual IGeometry* GetModelGeometry(int32_t /*id*/) { return nullptr; }
  virtual int32_t GetNumNodeGeometries(int32_t /*handle*/) { return 0; }
  virtual int32_t GetNumModelTransforms(int32_t /*id*/) { return 0; }
  virtual const char* GetModelTransformName(int32_t /*id*/, int32_t /*i*/) { return ""; }
  virtual bool ExportModelOBJ(const Primitive& /*mesh*/, const char* /*fileName*/) { return false; }
  virtual bool ExportModelOBJ2(int32_t /*id*/, const char* /*fileName*/) { return false; }
  virtual void EnsureDefaultScene() {}
  // The scene library's per-frame clock update.
  virtual void UpdateFrameClock() {}
  virtual bool AttachNode(int32_t /*parent*/, int32_t /*child*/, bool /*append*/) { return false; }
  // Selects the model, its placement and its instance: 0 draws without an instance, -1 keys the instance by
  // the instance path as it stands, any other value is pushed on the path for the lookup.
  virtual void StartModel(int32_t /*id*/, const Matrix4D& /*transform*/, int32_t /*instance*/) {}
  // Poses the current model with an animation model at a time (seconds), blending over `blend` seconds.
  virtual void AnimateModel(int32_t /*animation*/, float /*time*/, float /*blend*/) {}
  virtual void DrawModel() {}
  // The effect visibility mask (attached effects draw only when it shares a bit with theirs).
  virtual void SetOptionInt(int32_t /*value*/) {}
  virtual int32_t GetOptionInt() { return 1; }
  virtual void SetOptionFlag(bool /*value*/) {}
  virtual bool GetOptionFlag() { return false; }
  virtual float GetAnimationLength(int32_t /*animation*/) { return 0.0f; }
  virtual void Unnamed33(int32_t, int32_t) {}
  virtual void PreloadModel(int32_t /*id*/, const Matrix4D* /*m*/) {}
  virtual AABoundBox& GetModelAABB(AABoundBox& out, int32_t /*id*/) {
    out = AABoundBox(0, 0, 0, 0, 0, 0);
    return out;
  }
  virtual bool GetNavimeshHeight(int32_t /*id*/, Vector3D& /*point*/, const Matrix4D* /*m*/) { return false; }
  virtual bool IsOnLockmesh(int32_t /*id*/, const Vector3D& /*point*/, const Matrix4D* /*m*/) { return false; }
  virtual bool SetModelSwitch(int32_t /*id*/, int32_t /*child*/) { return false; }
  virtual void Unnamed39() {}
  virtual bool IsBoxVisible(const Vector3D& /*minCorner*/, const Vector3D& /*maxCorner*/) { return false; }
  virtual bool IsSphereVisible(const Vector3D& /*centre*/, float /*radius*/) { return false; }
  virtual bool IsPointVisible(const Vector3D& /*point*/) { return false; }
  virtual bool SaveMeshC2M(const char* /*fileName*/, const Primitive& /*mesh*/) { return false; }
  virtual bool SaveMeshesC2M(const char* /*fileName*/, const Primitive* const* /*meshes*/, int32_t /*count*/) {
    return false;
  }
  virtual void Unnamed45(int32_t, int32_t, int32_t, int32_t) {}
  virtual void Unnamed46(int32_t, int32_t, int32_t) {}
  virtual void Unnamed47(int32_t, int32_t, int32_t) {}
  virtual void Unnamed48(int32_t, int32_t, int32_t) {}
  virtual void Unnamed49(int32_t, int32_t, int32_t) {}
  virtual void Unnamed50() {}
  virtual int32_t Unnamed51(int32_t, int32_t, int32_t) { return -1; }
  virtual void ForEachGeometryTri(int32_t /*handle*/, const Matrix4D& /*m*/, float /*w*/, float /*h*/,
                                  const std::function<void(int, int)>& /*cell*/) {}
  virtual void ForEachGeometryTriW(int32_t /*handle*/, const Matrix4D& /*m*/, float /*w*/, float /*h*/,
                                   const std::function<void(int, int, float)>& /*cell*/) {}
  virtual bool PickModel(float /*x*/, float /*y*/, int32_t /*id*/, const Matrix4D& /*m*/, float* /*distance*/) {
    return false;
  }
  virtual const char* GetModelNameOfNode(int32_t /*handle*/) { return "???"; }
};

// Set once by the model cache when it is made.
inline IMediaManager* IMM = nullptr;
