// MediaManager: the engine's model cache behind IMM. Every ".c2m" model is known by a model id, the index
// of its entry in a table keyed by the model's name; the model is read through the resource manager the
// first time an operation needs it and then kept for the life of the process (entries are never removed).
//
// Ids and node handles: an operation taking a model id first resolves it (LoadModel); a value not below the
// number of entries is taken as a node handle. Node handles carry their serial in the high 16 bits, so the
// entry table stops at 65535 entries: a name beyond that is refused (logged) rather than given an id that
// could be mistaken for a handle.
//
// Names compare without regard to letter case, and the table hashes the lower-cased name, so "Rock" and
// "rock" are one entry.
//
// Loading changes into the model's folder (so names inside the model resolve there) and always ends in the
// resource manager's root directory, failures included.
//
// Placements (StartModel / AnimateModel / DrawModel) keep a ModelInstance per instance path in a cache of
// 1024 records that is emptied as a whole when full. The writers (ExportModelOBJ, ExportModelOBJ2,
// SaveMeshC2M, SaveMeshesC2M) write a temporary file beside the target and rename it over the target only
// when every byte was written; a failure is logged, returns false and leaves the target untouched.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClassEngine/kHash.h"
#include "scene/BasicNodes.h"
#include "engine/IMediaManager.h"
#include "engine/InstancePath.h"
#include "engine_root/Root.h"

class ModelInstance;

// What the cache needs of the particle library, which lies above the engine core. Installed by that library;
// while an entry is null the cache treats no node as a particle node.
struct ModelCacheEffectHooks {
  // True for a particle emitter root; PlaceEmitter then asks the effect manager for the emitter's instance
  // under the transform and sets that instance's matrix (the effect manager draws it later).
  bool (*IsEmitter)(SNode* node) = nullptr;
  void (*PlaceEmitter)(SNode* emitter, const Matrix4D& transform) = nullptr;
  // For a particle renderer: hands its two texture names back to it (SetTextureFile, SetTexture2File) while
  // the current directory is the model's folder; false for other nodes.
  bool (*LoadRendererTextures)(SNode* node) = nullptr;
};
void SetModelCacheEffectHooks(const ModelCacheEffectHooks& hooks);

// One cached model. `name` is a heap copy owned by the table entry.
struct ModelEntry {
  int32_t root = -1;
  bool loaded = false;
  bool failed = false;
  char* name = nullptr;
  int32_t owned = 0;

  ModelEntry() = default;
  explicit ModelEntry(const char* n) : name(const_cast<char*>(n)) {}
  // h = 0; for each byte c of the lower-cased name (signed): h = (h * 729 + c * 37) xor (h >> 1).
  uint32_t hash() const;
  bool equal(const ModelEntry& other) const;
  void copy(const ModelEntry& from);
  void release();
};

class MediaManager : public Group, public IMediaManager, public PSingleton<MediaManager> {
 public:
  static constexpr int32_t kMaxModels = 65535;
  static constexpr int32_t kInstanceRecords = 1024;
  static constexpr int32_t kInstanceBuckets = 17389;

  MediaManager();
  ~MediaManager() override;
  const char* GetClassName() const override { return "MediaManager"; }
  uint32_t GetClassID() const override { return MakeClassTag("MMGI"); }

  // The root handle of the model (loaded on first use); a value not below the number of entries unchanged.
  int32_t LoadModel(int32_t id);
  int32_t GetNumModels() const { return models_.m_NEntries; }
  // The instance records in use (tests and statistics).
  int32_t GetNumInstances() const { return instCount_; }
  ModelInstance* GetCurrentInstance() const { return current_; }

  int32_t GetModelID(const char* name) override;
  void ReloadModel(int32_t id) override;
  SNode* GetModelRoot(int32_t id) override;
  const char* GetModelName(int32_t id) override;
  void CollectModelGeometry(int32_t id, std::vector<AABoundBox>* boxes, std::vector<Matrix4D>* matrices) override;
  int32_t FindNode(const char* name) override;
  int32_t FindModelNode(int32_t id, const char* name) override;
  Matrix4D& GetNodeTM(Matrix4D& out, int32_t handle, bool local) override;
  void SetNodeTM(int32_t handle, const Matrix4D& m, bool local) override;
  void SetNodeVisible(int32_t handle, bool visible) override;
  int32_t CloneNode(int32_t handle) override;
  bool DeleteNode(int32_t handle) override;
  ILight* GetLight(int32_t handle) override;
  Primitive* GetModelPrimitive(int32_t id, int32_t i) override;
  IGeometry* GetModelGeometryTM(int32_t handle, int32_t i, Matrix4D& out) override;
  IGeometry* GetModelGeometry(int32_t id) override;
  int32_t GetNumNodeGeometries(int32_t handle) override;
  int32_t GetNumModelTransforms(int32_t id) override;
  const char* GetModelTransformName(int32_t id, int32_t i) override;
  bool ExportModelOBJ(const Primitive& mesh, const char* fileName) override;
  bool ExportModelOBJ2(int32_t id, const char* fileName) override;
  void EnsureDefaultScene() override;
  void UpdateFrameClock() override;
  bool AttachNode(int32_t parent, int32_t child, bool append) override;
  void StartModel(int32_t id, const Matrix4D& transform, int32_t instance) override;
  void AnimateModel(int32_t animation, float time, float blend) override;
  void DrawModel() override;
  void SetOptionInt(int32_t value) override { effectMask_ = value; }
  int32_t GetOptionInt() override { return effectMask_; }
  void SetOptionFlag(bool value) override { flag_ = value; }
  bool GetOptionFlag() override { return flag_; }
  float GetAnimationLength(int32_t animation) override;
  void PreloadModel(int32_t id, const Matrix4D* m) override;
  AABoundBox& GetModelAABB(AABoundBox& out, int32_t id) override;
  bool GetNavimeshHeight(int32_t id, Vector3D& point, const Matrix4D* m) override;
  bool IsOnLockmesh(int32_t id, const Vector3D& point, const Matrix4D* m) override;
  bool SetModelSwitch(int32_t id, int32_t child) override;
  bool IsBoxVisible(const Vector3D& minCorner, const Vector3D& maxCorner) override;
  bool IsSphereVisible(const Vector3D& centre, float radius) override;
  bool IsPointVisible(const Vector3D& point) override;
  bool SaveMeshC2M(const char* fileName, const Primitive& mesh) override;
  bool SaveMeshesC2M(const char* fileName, const Primitive* const* meshes, int32_t count) override;
  void ForEachGeometryTri(int32_t handle, const Matrix4D& m, float w, float h,
                          const std::function<void(int, int)>& cell) override;
  void ForEachGeometryTriW(int32_t handle, const Matrix4D& m, float w, float h,
                           const std::function<void(int, int, float)>& cell) override;
  bool PickModel(float x, float y, int32_t id, const Matrix4D& m, float* distance) override;
  const char* GetModelNameOfNode(int32_t handle) override;

 private:
  SNode* RootOf(int32_t id);
  ModelEntry* Entry(int32_t id);
  void EmptyInstanceCache();
  ModelInstance* FindOrAddInstance(SNode* root, const Matrix4D& transform);

  Hash<ModelEntry, 17389, 16384> models_;
  int32_t effectMask_ = 1;
  bool flag_ = false;

  // The instance cache: fixed records, their keys and chain links (-1 free, kChainEnd at a chain's end).
  std::vector<ModelInstance> records_;
  std::vector<InstancePath> keys_;
  std::vector<int32_t> links_;
  std::vector<int32_t> buckets_;
  int32_t instCount_ = 0;
  int32_t hint_ = 0;
  int32_t highest_ = -1;

  ModelInstance* current_ = nullptr;
  SNode* currentRoot_ = nullptr;
  Matrix4D currentTM_ = Matrix4D::identity;
};

// The one model cache, created on first use.
MediaManager* GetMediaManager();
// Creates the model cache and stores it in IMM. The program calls it once at start-up (after the resource
// manager exists); the call is also what links the cache out of the engine's static library.
void InstallModelCache();
// FindCrashModel through IMM: for every file under the folder tree whose full path holds "crash.c2m", its
// model id and first geometry (which loads it). Nothing without IMM.
void FindCrashModel(const char* folder);
