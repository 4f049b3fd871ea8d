// A stand-in effect manager for the effect editor's tests: one instance per instance path (handles from
// 0x10000 up), a settable total time, and a record of what the editor asked for: the calls in order (name
// and handle), the transform and target given by path, the steps of Update and the pause flag.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/IEffectManager.h"
#include "engine/InstancePath.h"
#include "math/Matrix4D.h"
#include "math/Vector3D.h"

// Answers the effect manager's calls from plain public fields and keeps a log, so a test can set
// what the editor reads and check what it asked for. A spawn takes the current global instance
// path, turns it into a key and hands back the handle kept for that key, making a new one only for
// a path not seen since the last Clear. Many of the remaining methods do nothing or return a fixed
// value. ScopedFakeEffectManager puts one of these behind the global pointer and restores the
// former one when it goes out of scope.
class FakeEffectManager : public IEffectManager {
 public:
  struct Call {
    std::string name;
    int32_t handle;
  };

  // Filled by the drawing, Update, EndFrame, spawn and Kill calls only; setters such as SetPaused
  // change a field and leave no entry. Calls without a handle are stored with -1.
  std::vector<Call> Calls;
  std::vector<float> Steps;
  // One path per spawn in call order, repeats included, unlike the instance map, which holds each
  // path once.
  std::vector<std::vector<int32_t>> SpawnPaths;
  Matrix4D Transform = Matrix4D::identity;
  int32_t TransformsSet = 0;
  Vector3D Target{0, 0, 0};
  int32_t TargetsSet = 0;
  bool Paused = false;
  float TotalTime = 0.0f;
  float Age = 0.0f;
  float Coverage = 0.0f;
  float TimeScale = 1.0f;
  int32_t Clears = 0;
  int32_t Particles = 0;

  // Each comparison adds 0 or 1, so a name that was never logged gives 0.
  int32_t CountOf(const std::string& name) const {
    int32_t n = 0;
    for (const Call& c : Calls) n += c.name == name;
    return n;
  }

  void Tick() override {}
  void RenderNullLayer() override { Calls.push_back({"RenderNullLayer", -1}); }
  void Update(float dt) override {
    Steps.push_back(dt);
    Calls.push_back({"Update", -1});
  }
  void EndFrame() override { Calls.push_back({"EndFrame", -1}); }
  void Render() override { Calls.push_back({"Render", -1}); }
  void SetPaused(bool paused) override { Paused = paused; }
  // Drops the matrix, so this spawn is logged exactly like one without a placement.
  int32_t SpawnNodeAt(int32_t node, const Matrix4D*) override { return SpawnNode(node); }
  int32_t SpawnNode(int32_t node) override {
    const InstancePath* path = GetInstancePath();
    // Copies the ids out of the path, so the key and the record stay as they were when the current
    // path changes.
    std::vector<int32_t> ids(path->ids, path->ids + path->count);
    SpawnPaths.push_back(ids);
    // The new handle uses the map's size before the insertion: the first path gets 0x10000, the
    // second 0x10001. For a known path try_emplace leaves the stored handle alone.
    auto [it, added] = instances_.try_emplace(ids, 0x10000 + int32_t(instances_.size()));
    (void)added;
    Calls.push_back({"Spawn", it->second});
    (void)node;
    return it->second;
  }
  void WarmUp(int32_t, float, float, bool) override {}
  bool RenderTableEffect(int32_t, int32_t, const Matrix4D*) override { return false; }
  void SetTransformByPath(const Matrix4D* m) override {
    Transform = *m;
    ++TransformsSet;
  }
  void SetTransform(int32_t, const Matrix4D*) override {}
  // A range check only: a handle still counts as valid after Kill or Clear.
  bool IsValid(int32_t h) override { return h >= 0x10000; }
  void KillByPath() override {}
  // Only logged. The instance stays in the map, so the instance count does not drop and the same
  // path gets the same handle again.
  void Kill(int32_t h) override { Calls.push_back({"Kill", h}); }
  float GetAgeByPath() override { return Age; }
  float GetAge(int32_t) override { return Age; }
  void SetTableEffectAlpha(int32_t, int32_t, float) override {}
  void SetAlphaByPath(float) override {}
  void SetAlpha(int32_t, float) override {}
  void SetTableEffectEmission(int32_t, int32_t, float) override {}
  void SetEmissionScaleByPath(float) override {}
  void SetEmissionScale(int32_t, float) override {}
  void SetColor(uint32_t) override {}
  uint32_t GetColor() override { return 0; }
  void SetTargetPointByPath(const Vector3D* p) override {
    Target = *p;
    ++TargetsSet;
  }
  void SetAutoUpdate(bool, float, float) override {}
  void SetHighlightSelected(bool) override {}
  bool GetHighlightSelected() override { return false; }
  // Handles start again at 0x10000 afterwards, so a number can return for another path. The call
  // log and the counters are kept.
  void Clear() override {
    ++Clears;
    instances_.clear();
  }
  int32_t GetNumParticles() override { return Particles; }
  int32_t GetNumEmitterInstances() override { return int32_t(instances_.size()); }
  float GetScreenCoverage() override { return Coverage; }
  float GetTimeScale() override { return TimeScale; }
  void SetTimeScale(float s) override { TimeScale = s; }
  bool IsPaused() override { return Paused; }
  int32_t LoadEffectTable(const char*) override { return -1; }
  int32_t GetTableRowSize(int32_t) override { return 0; }
  bool AttachTableRow(int32_t, int32_t) override { return false; }
  int32_t FindInTableRow(int32_t, const char*) override { return -1; }
  float GetEmitterTotalTime(int32_t) override { return TotalTime; }
  void SetContext(int32_t) override {}
  int32_t GetContext() override { return 0; }

 private:
  std::map<std::vector<int32_t>, int32_t> instances_;
};

// Installs the fake as IEM for its lifetime.
struct ScopedFakeEffectManager {
  FakeEffectManager fake;
  // Initialised before the constructor's body replaces IEM, so it holds the former manager. Nested
  // scopes must end in reverse order to restore properly.
  IEffectManager* previous = IEM;
  ScopedFakeEffectManager() { IEM = &fake; }
  ~ScopedFakeEffectManager() { IEM = previous; }
};
