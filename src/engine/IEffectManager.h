// IEffectManager: the particle system's interface, reached through the global IEM (null until the particle
// library installs its manager; callers test it). Declared in the engine core so that the model cache, the
// root's frame group and the shell can drive effects without knowing the particle library.
//
// Emitter instances are addressed by handles: the instance's table slot in the low 16 bits, a serial in the
// high 16 bits, -1 for none. Operations "ByPath" act on the instance found under the current InstancePath
// (none: they do nothing and getters answer 0). Per-handle setters ignore invalid handles; getters answer 0.
// Effect tables are rows of effect nodes read from XML files, addressed by zero-based row and column.
//
// The operations keep this order. User-interface thread only.
#pragma once
#include <cstdint>

class Matrix4D;
class Vector3D;

class IEffectManager {
 public:
  // Does nothing.
  virtual void Tick() = 0;
  // Draws the renderers flagged "NullLayer" of every instance of the current context.
  virtual void RenderNullLayer() = 0;
  // Advances every instance of the current context; 0 = the manager measures the step itself.
  virtual void Update(float dt) = 0;
  // Clears the per-frame flags (touched, transformed) of the current context's instances.
  virtual void EndFrame() = 0;
  // Draws the other renderers of every instance of the current context.
  virtual void Render() = 0;
  virtual void SetPaused(bool paused) = 0;
  // The instance of the emitter node under the current path, made on first use (-1 for a node that is no
  // emitter); the matrix, when given, is handed to a new instance.
  virtual int32_t SpawnNodeAt(int32_t nodeHandle, const Matrix4D* m) = 0;
  virtual int32_t SpawnNode(int32_t nodeHandle) = 0;
  // Does nothing (no warm-up is simulated).
  virtual void WarmUp(int32_t handle, float time, float step, bool flag) = 0;
  virtual bool RenderTableEffect(int32_t row, int32_t column, const Matrix4D* m) = 0;
  virtual void SetTransformByPath(const Matrix4D* m) = 0;
  virtual void SetTransform(int32_t handle, const Matrix4D* m) = 0;
  virtual bool IsValid(int32_t handle) = 0;
  virtual void KillByPath() = 0;
  virtual void Kill(int32_t handle) = 0;
  virtual float GetAgeByPath() = 0;
  virtual float GetAge(int32_t handle) = 0;
  virtual void SetTableEffectAlpha(int32_t row, int32_t column, float alpha) = 0;
  virtual void SetAlphaByPath(float alpha) = 0;
  virtual void SetAlpha(int32_t handle, float alpha) = 0;
  virtual void SetTableEffectEmission(int32_t row, int32_t column, float scale) = 0;
  virtual void SetEmissionScaleByPath(float scale) = 0;
  virtual void SetEmissionScale(int32_t handle, float scale) = 0;
  // The colour new transforms give their instance (0: instances keep theirs).
  virtual void SetColor(uint32_t argb) = 0;
  virtual uint32_t GetColor() = 0;
  virtual void SetTargetPointByPath(const Vector3D* p) = 0;
  virtual void SetAutoUpdate(bool force, float keepAlive, float fadeTime) = 0;
  // Selected emitters draw highlighted while this is on.
  virtual void SetHighlightSelected(bool on) = 0;
  virtual bool GetHighlightSelected() = 0;
  // Empties both pools.
  virtual void Clear() = 0;
  virtual int32_t GetNumParticles() = 0;
  virtual int32_t GetNumEmitterInstances() = 0;
  // Estimated screen area covered by particles under the current camera.
  virtual float GetScreenCoverage() = 0;
  virtual float GetTimeScale() = 0;
  virtual void SetTimeScale(float scale) = 0;
  virtual bool IsPaused() = 0;
  // The new row's index; -1 when the file cannot be read.
  virtual int32_t LoadEffectTable(const char* file) = 0;
  virtual int32_t GetTableRowSize(int32_t row) = 0;
  // Shows or hides the row's effects by their default and links each under its bone in the node's subtree;
  // false when the node does not exist.
  virtual bool AttachTableRow(int32_t row, int32_t nodeHandle) = 0;
  // The column of the first effect of that name (letter case ignored); -1 for none or a missing row.
  virtual int32_t FindInTableRow(int32_t row, const char* name) = 0;
  virtual float GetEmitterTotalTime(int32_t handle) = 0;
  // Instances belong to the context current at their spawn; only an Update in context 0 frees them.
  virtual void SetContext(int32_t context) = 0;
  virtual int32_t GetContext() = 0;

 protected:
  ~IEffectManager() = default;
};

// The one effect manager; null until the particle library is installed.
inline IEffectManager* IEM = nullptr;
