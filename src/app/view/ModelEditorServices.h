// What the model-editor window asks of subsystems that lie elsewhere: the engine's model cache, the
// painting application's per-frame routine, the particle effects, the sky, shadows and terrain of the world
// renderer, and two services of the scene library. Each is installed by its owner at start-up; until then
// it is absent and the window does without it (nothing is drawn or advanced, a model load fails).
//
// Model-cache ids are signed 32-bit values with -1 for none. User-interface thread only.
#pragma once
#include <cstdint>

class Matrix4D;
class SNode;

class IModelEditorCache {
 public:
  virtual ~IModelEditorCache() = default;
  // The id of the model kept under that file name, -1 when it cannot be loaded.
  virtual int32_t GetModelID(const char* path) = 0;
  // The loaded model's root node; null when the model has none (the file could not be read).
  virtual SNode* GetModelRoot(int32_t id) = 0;
  // The window no longer uses the model or animation with this id. Ids are never node handles.
  virtual void ReleaseModel(int32_t id) = 0;
  // Writes the model as OBJ text; false when nothing was written.
  virtual bool ExportModelOBJ2(int32_t id, const char* path) = 0;
  // The effect mask that effects attached to models test before they draw.
  virtual void SetOptionInt(int32_t mask) = 0;
  // Makes the model current with its world matrix; `key` tells the cache when placements changed.
  virtual void StartModel(int32_t id, const Matrix4D& world, int32_t key) = 0;
  // Applies the animation at `timeMs` with the blend weight to the current model.
  virtual void AnimateModel(int32_t animId, float timeMs, float weight) = 0;
  virtual void DrawModel() = 0;
  // Length of an animation in milliseconds; 0 for an id that is not one.
  virtual float GetAnimationLength(int32_t animId) = 0;
  // Loads every model found under the folder whose name holds "crash.c2m".
  virtual void FindCrashModel(const char* folder) = 0;
};

// Null while no model cache is installed.
IModelEditorCache* GetModelEditorCache();
void SetModelEditorCache(IModelEditorCache* cache);

// Per-frame and command hooks; a null entry does nothing (a null AddShadowCaster adds none).
struct ModelEditorHooks {
  // The painting application's frame, run between the window's camera and grid and its model.
  void (*PaintAppFrame)() = nullptr;
  // Particle effects: the update (0 = the manager measures the step), the two passes, the frame's end.
  void (*AdvanceEffects)(float stepSeconds) = nullptr;
  void (*DrawEffectsPassA)() = nullptr;
  void (*DrawEffectsPassB)() = nullptr;
  void (*EndEffectsFrame)() = nullptr;
  // The backdrop: sky box, projected shadows (quality 0 = 1024 x 1024 maps), terrain.
  void (*RenderSky)() = nullptr;
  void (*SetShadowQuality)(int32_t level) = nullptr;
  bool (*AddShadowCaster)(int32_t modelId, const Matrix4D& world) = nullptr;
  void (*RenderShadows)() = nullptr;
  void (*RenderTerrain)() = nullptr;
  // The scene library: skins under a node turned into GPU skins; the counter of transform changes.
  void (*ConvertSkinsToGPU)(SNode* root) = nullptr;
  int32_t (*TransformSerial)() = nullptr;
};

// The installed hooks; owners fill their entries.
extern ModelEditorHooks ModelEditorServices;
