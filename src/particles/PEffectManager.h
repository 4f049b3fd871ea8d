// PEffectManager: the one owner of every live particle and every running emitter instance ("2EFM", named
// "EffectManager"). Emitter nodes of effect files are shared by everybody who plays them; what differs between
// two plays lives here, in an EmitterInstance keyed by the InstancePath current at its spawn, and every
// particle lives in one fixed pool. Callers address instances by handles (slot | serial << 16, -1 for none).
//
// Pools: 16384 particles (176 bytes each; Prev/Next are pool indices, -1 for none) with a state per slot
// (0 free, 1 alive, 2 released: unlinked from its instance, reusable after the next Update in context 0);
// 4096 instances in a fixed chained hash (17389 buckets) over the path's ids. Nothing is allocated per
// particle or per instance.
//
// Frame (PEffectManagerUpdate.cpp): Update advances the instances of the current context, RenderNullLayer
// and Render drive their renderers (Render then Flush of every renderer), EndFrame clears the per-frame
// flags. An instance no owner touches (SetTransform) for more than InstanceTimeout rendered frames is
// killed; killed instances are freed by the next Update run in context 0.
//
// The interface operations and effect tables are in PEffectManagerInterface.cpp.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/IEffectManager.h"
#include "engine/InstancePath.h"
#include "engine/SNode.h"
#include "engine_base/kTimer.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Rct.h"
#include "math/Vector3D.h"

class PEmitter;
class PEffect;

// Particle flags.
enum : uint32_t {
  PARTICLE_DEAD = 0x01,
  PARTICLE_NEWBORN = 0x02,
  PARTICLE_IMMORTAL = 0x40,
};

struct Particle {
  Vector3D Velocity;        // units per second
  Vector3D Spin;            // angular velocity; x turns Angle
  Vector3D Size;            // (20, 20, 20) at birth
  Matrix3D Orientation;     // rotation of mesh particles
  float Angle;              // rotation of billboards
  Vector3D Position;
  Vector3D PrevPosition;    // Position before the last integration
  uint32_t Color;           // 0xAARRGGBB
  float Age;                // seconds
  float TouchAge;           // Age at the last step in which the instance got a transform
  float Lifetime;           // seconds; 0 or less: never dies of age
  Rct UV;
  Rct UV2;
  int32_t Index;            // own pool slot
  int32_t Owner;            // slot of the owning instance
  uint32_t Flags;
  int32_t Frame;            // animation frame
  float FrameTime;          // time until the next frame
  int32_t Prev;             // pool index of the previous particle of the owner's list (-1 at the head)
  int32_t Next;             // pool index of the next one (-1 at the end)
};
static_assert(sizeof(Particle) == 176, "the pool's record keeps its size");

// Instance flags.
enum : uint32_t {
  INSTANCE_TOUCHED = 0x01,
  INSTANCE_ACTIVE = 0x02,
  INSTANCE_MOVED = 0x04,
  INSTANCE_AUTO_UPDATE = 0x08,
  INSTANCE_TRANSFORMED = 0x10,
  INSTANCE_KILLED = 0x20,
  // Kept by the manager, not part of the instance's public state: some particle older than this step's
  // newborns may have an Age of 0 (a step of 0, or an age reset), so initialisers must look at them all.
  INSTANCE_AGES_AT_ZERO = 0x80,
};

struct EmitterInstance {
  PEmitter* Emitter = nullptr;
  int32_t Particles = -1;        // pool index of the newest particle, -1 for none
  float PrevAge = 0.0f;          // Age before the last step: operators step by Age - PrevAge
  float Age = 0.0f;
  float KeepAlive = 0.0f;
  float Emitted = 0.0f;          // emission accumulator of the emitter classes
  float StartTime = 0.0f;
  float TotalTime = 0.0f;
  float Alpha = 1.0f;
  float EmissionScale = 1.0f;
  Matrix4D World = Matrix4D::identity;
  Matrix4D PrevWorld = Matrix4D::identity;
  Matrix4D Spare = Matrix4D::identity;
  Vector3D TargetPoint{0.0f, 0.0f, 300.0f};
  int32_t LoopCount = 0;
  uint32_t Color = 0;
  int32_t Context = 0;
  int32_t Slot = 0;
  int32_t Handle = -1;
  int32_t Parent = -1;           // slot of the parent instance
  int32_t AttachedParticle = -1; // pool index of the particle followed
  uint32_t LastFrame = 0;        // render-system frame of the last touch
  uint32_t Flags = 0;
  InstancePath Key;

  bool Has(uint32_t f) const { return (Flags & f) != 0; }
};

// The fixed chained hash of instances: entry slots 0..4095, a link per entry (-1 free, else the next slot of
// the bucket chain or kChainEnd), 17389 bucket heads (-1 empty). Iteration runs from slot 0 up to the
// highest slot in use, skipping free entries.
class InstanceTable {
 public:
  static constexpr int32_t kSize = 4096;
  static constexpr int32_t kBuckets = 17389;
  static constexpr int32_t kChainEnd = int32_t(0xBAADF00D);

  InstanceTable() { Clear(); }
  void Clear();
  // The slot of the key; -1 when absent.
  int32_t Find(const InstancePath& key) const;
  // The slot of the key, inserted (with a default record) when new; -1 when the table is full.
  int32_t Insert(const InstancePath& key);
  void Remove(int32_t slot);
  bool InUse(int32_t slot) const { return slot >= 0 && slot < kSize && link_[slot] != -1; }
  int32_t Count() const { return count_; }
  int32_t Highest() const { return highest_; }
  // The first slot in use at or after `slot`; -1 past the highest.
  int32_t NextInUse(int32_t slot) const;
  EmitterInstance& operator[](int32_t slot) { return entries_[slot]; }
  const EmitterInstance& operator[](int32_t slot) const { return entries_[slot]; }

 private:
  static int32_t Bucket(const InstancePath& key) { return int32_t(key.Hash() % uint32_t(kBuckets)); }

  EmitterInstance entries_[kSize];
  int32_t link_[kSize];
  int32_t heads_[kBuckets];
  int32_t count_ = 0;
  int32_t cursor_ = 0;
  int32_t highest_ = -1;
};

// The manager's scene-node side: linked into the root's "Frame" group, it draws nothing there (effects are
// drawn only through the interface).
class EffectManagerNode : public SNode {
 public:
  void Render() override {}
};

// The interface side: the two drawing passes share one walk.
class EffectManagerDrawing : public IEffectManager {
 public:
  void Render() override { DrawRenderers(false); }
  void RenderNullLayer() override { DrawRenderers(true); }

 protected:
  ~EffectManagerDrawing() = default;
  virtual void DrawRenderers(bool nullLayer) = 0;
};

class PEffectManager : public EffectManagerNode, public EffectManagerDrawing {
 public:
  static constexpr int32_t kPoolSize = 16384;
  static constexpr int32_t kMaxInstances = InstanceTable::kSize;
  static constexpr float kKeepAliveReset = 2.0f;
  static constexpr float kWarmUpStep = 0.1f;

  PEffectManager();
  ~PEffectManager() override;

  // "Paused", "ZBiasMultiplier", "MinTimeDelta", "MaxTimeDelta", "InstanceTimeout", "NumEmitterInst" (read
  // only), "NumParticles" and "LastFreed" (read-only fields), "PoolSize" (read only), the method "Dump".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PEffectManager"; }
  uint32_t GetClassID() const override { return MakeClassTag("2EFM"); }

  // --- Pools and instances ---
  // The instance of the emitter under the current path, made when there is none (a transform, when given,
  // is handed to a new one); -1 for a null emitter, a full table or an overflowed path.
  int32_t Spawn(PEmitter* emitter, int32_t attachParticle, int32_t parentSlot, bool attach, int32_t slot,
                const Matrix4D* transform);
  int32_t FindByPath() const;
  // Takes a particle from the pool for the instance, at the position; false when the pool is full.
  bool EmitParticle(EmitterInstance& instance, const Vector3D& position);
  // The instance of a valid handle; null otherwise.
  EmitterInstance* Instance(int32_t handle);
  EmitterInstance* InstanceAtSlot(int32_t slot) {
    return pools().instances.InUse(slot) ? &pools().instances[slot] : nullptr;
  }
  Particle& ParticleAt(int32_t index) { return pools().particles[index]; }
  const Particle* ParticleOrNull(int32_t index) const {
    return index >= 0 && index < kPoolSize ? &pools().particles[index] : nullptr;
  }
  // Calls f(particle) for every particle whose Age is 0 (newborns first): the newborns at the head of the
  // list, and the older ones only when the instance is marked as having ages at zero.
  template <class F>
  void ForEachParticleAtAgeZero(EmitterInstance& instance, F f) {
    const bool all = instance.Has(INSTANCE_AGES_AT_ZERO);
    for (int32_t i = instance.Particles; i >= 0 && i < kPoolSize;) {
      Particle& p = pools().particles[i];
      const int32_t next = p.Next;
      if (!all && !(p.Flags & PARTICLE_NEWBORN)) break;
      if (p.Age == 0.0f) f(p);
      i = next;
    }
  }
  // Whoever sets a particle's Age to 0 outside its birth tells its instance, so initialisers see it.
  static void MarkAgesAtZero(EmitterInstance& instance) { instance.Flags |= INSTANCE_AGES_AT_ZERO; }
  // Calls f(particle) for every particle of the instance, newest first; f may kill but not unlink.
  template <class F>
  void ForEachParticle(EmitterInstance& instance, F f) {
    for (int32_t i = instance.Particles; i >= 0 && i < kPoolSize;) {
      Particle& p = pools().particles[i];
      const int32_t next = p.Next;
      f(p);
      i = next;
    }
  }
  // Calls f(run, n) with the instance's particles, newest first, in runs of up to kRunLength records; f may
  // release particles of the run it is given, and change nothing else of the list. The next run is gathered,
  // and its records fetched, before f works on the current one: the walk follows the pool's compact copy of
  // the Next links (a few KB, in the nearer caches) instead of the records themselves, so the records are
  // fetched while f still works, wherever in the pool they lie.
  static constexpr int32_t kRunLength = 128;
  template <class F>
  void ForEachRun(EmitterInstance& instance, F f) {
    Particle* runs[2][kRunLength];
    Particle* pool = pools().particles;
    const int32_t* links = pools().links;
    int32_t i = instance.Particles;
    auto gather = [&](Particle** run) {
      int32_t n = 0;
      for (; n < kRunLength && i >= 0 && i < kPoolSize; i = links[i]) {
        const char* record = reinterpret_cast<const char*>(pool + i);
        __builtin_prefetch(record, 1);
        __builtin_prefetch(record + 64, 1);
        __builtin_prefetch(record + 128, 1);
        __builtin_prefetch(record + sizeof(Particle) - 1, 1);
        run[n++] = pool + i;
      }
      return n;
    };
    int current = 0;
    int32_t n = gather(runs[current]);
    while (n > 0) {
      const int32_t following = gather(runs[current ^ 1]);
      f(static_cast<Particle* const*>(runs[current]), n);
      current ^= 1;
      n = following;
    }
  }
  int32_t ParticleState(int32_t index) const {
    return index >= 0 && index < kPoolSize ? pools().states[index] : 0;
  }
  // Writes the diagnostic listing; false when the file cannot be opened.
  bool Dump(const char* path);
  // The reflected method: the listing into "dumps/effmgr.txt" under the data root, only when that folder exists.
  void DumpToDumpsFolder();

  // --- Frame ---
  void ProcessInstance(EmitterInstance& instance, float dt);
  void Restart(int32_t handle, bool recursive);
  Matrix4D& ParticleMatrix(Matrix4D& out, const Particle& p) const;
  Matrix4D& ParticleModelMatrix(Matrix4D& out, const Particle& p) const;

  // --- IEffectManager ---
  void Tick() override {}
  void Update(float dt) override;
  void EndFrame() override;
  void SetPaused(bool paused) override { Paused = paused; }
  int32_t SpawnNodeAt(int32_t nodeHandle, const Matrix4D* m) override;
  int32_t SpawnNode(int32_t nodeHandle) override { return SpawnNodeAt(nodeHandle, nullptr); }
  void WarmUp(int32_t, float, float, bool) override {}
  bool RenderTableEffect(int32_t row, int32_t column, const Matrix4D* m) override;
  void SetTransformByPath(const Matrix4D* m) override { SetTransform(FindByPath(), m); }
  void SetTransform(int32_t handle, const Matrix4D* m) override;
  bool IsValid(int32_t handle) override;
  void KillByPath() override { Kill(FindByPath()); }
  void Kill(int32_t handle) override;
  float GetAgeByPath() override { return GetAge(FindByPath()); }
  float GetAge(int32_t handle) override;
  void SetTableEffectAlpha(int32_t row, int32_t column, float alpha) override;
  void SetAlphaByPath(float alpha) override { SetAlpha(FindByPath(), alpha); }
  void SetAlpha(int32_t handle, float alpha) override;
  void SetTableEffectEmission(int32_t row, int32_t column, float scale) override;
  void SetEmissionScaleByPath(float scale) override { SetEmissionScale(FindByPath(), scale); }
  void SetEmissionScale(int32_t handle, float scale) override;
  void SetColor(uint32_t argb) override { Color = argb; }
  uint32_t GetColor() override { return Color; }
  // The node colour of the editors (the scene node's).
  uint32_t GetColor() const override { return 0xFFFFFFFF; }
  void SetTargetPointByPath(const Vector3D* p) override;
  void SetAutoUpdate(bool force, float keepAlive, float fadeTime) override;
  void SetHighlightSelected(bool on) override { HighlightSelected = on; }
  bool GetHighlightSelected() override { return HighlightSelected; }
  void Clear() override;
  int32_t GetNumParticles() override { return NumParticles; }
  int32_t GetNumEmitterInstances() override { return pools().instances.Count(); }
  float GetScreenCoverage() override;
  float GetTimeScale() override { return TimeScale; }
  void SetTimeScale(float scale) override { TimeScale = scale; }
  bool IsPaused() override { return Paused; }
  int32_t LoadEffectTable(const char* file) override;
  int32_t GetTableRowSize(int32_t row) override;
  bool AttachTableRow(int32_t row, int32_t nodeHandle) override;
  int32_t FindInTableRow(int32_t row, const char* name) override;
  float GetEmitterTotalTime(int32_t handle) override;
  void SetContext(int32_t context) override { Context = context; }
  int32_t GetContext() override { return Context; }

  // The effect of a table cell; null when out of range.
  PEffect* GetTableEffect(int32_t row, int32_t column) const;
  int32_t GetNumTableRows() const { return int32_t(tables_.size()); }
  const std::string& GetTableRowName(int32_t row) const { return tables_[size_t(row)].file; }

  float ZBiasMultiplier = 80.0f;
  uint32_t Color = 0xFFFF0000;
  int32_t Context = 0;
  int32_t NumParticles = 0;
  int32_t LastFreed = 0;
  float MinTimeDelta = 0.0005f;
  float MaxTimeDelta = 0.4f;
  float TimeDelta = 0.0f;
  float InstanceTimeout = 16.0f;
  bool Paused = false;
  bool ForceAutoUpdate = false;
  bool HighlightSelected = false;
  bool PendingKills = false;
  float KeepAliveTime = 2.0f;
  float FadeTime = 1.0f;
  float TimeScale = 1.0f;

 protected:
  void DrawRenderers(bool nullLayer) override;

 private:
  struct TableRow {
    std::string file;
    std::vector<PEffect*> effects;
  };

  void FreeInstance(EmitterInstance& instance);
  void RestartFrom(int32_t handle, bool recursive, std::vector<bool>& restarted);
  // Unlinks a particle from its instance's list and marks its slot released (state 2).
  void ReleaseParticle(EmitterInstance& instance, Particle& p);
  // Sets the Next link of the particle in the given slot, in its record and in the pool's copy.
  void SetNext(int32_t slot, int32_t next) {
    pools().particles[slot].Next = next;
    pools().links[slot] = next;
  }
  void ReportFullTable(PEmitter* emitter);
  bool InCurrentContext(const EmitterInstance& e) const { return e.Context == Context; }

  // The pools, made on first use: prototypes and managers read from node streams cost nothing until they
  // play (a file may name the class many times).
  struct Pools {
    Particle particles[kPoolSize];
    int32_t states[kPoolSize];
    // Each slot's Next link, kept equal to particles[slot].Next by every writer (SetNext): the list walks
    // read this compact copy.
    int32_t links[kPoolSize];
    InstanceTable instances;
  };
  Pools& pools() const;

  mutable std::unique_ptr<Pools> pools_;
  uint16_t serial_ = 0;
  bool fullTableWarned_ = false;
  uint32_t lastListingTick_ = 0;
  Timer* timer_ = nullptr;
  std::vector<TableRow> tables_;
};

inline PEffectManager::Pools& PEffectManager::pools() const {
  if (!pools_) pools_ = std::make_unique<Pools>();
  return *pools_;
}

// Makes the program's manager when there is none, makes it the active one (ActiveEffectManager, IEM) and
// answers it.
PEffectManager* CreateEffectManager();
