// PhysicsSystem: the scene node that steps the rigid-body world, and the process-wide access to that world.
//
// One world. GetPhysicsSystem() owns the only ODE world of the process; every PhysicsSystem node (the class
// registry's prototype, a scene's node) steps that world with its own clock and step policy and hands it what
// its setters set. Bodies, joints and contacts are all made in GetPhysicsWorld().
//
// Units: the scene holds engine units; everything handed to ODE that has a length (positions, sizes, radii,
// the plane distance, gravity) is multiplied by GetWorldScale() (simulation units per engine unit, 0.01 by
// default) and lengths read back are divided by it. Directions, masses, angles and times are not scaled.
//
// Stepping (one render, one step, no accumulator): dt = milliseconds since the last step (unsigned, so the
// tick may wrap) × 0.001, capped at MaxTimeStep; FixedStep replaces it by FixedStepSize; the step is
// StepScale × dt. The first render only starts the clock; a step of 0 or less steps nothing and keeps the
// clock. Steppers: "Normal" → dWorldStep; "QuickStep" → dWorldQuickStep with 20 iterations; "StepFast" →
// dWorldQuickStep with MaxStepFastIter iterations (at least 1); any other stored value steps nothing.
//
// ODE itself: initialised once at the first use (double precision checked), its error, debug and message
// handlers write to the engine log, and it is closed once when the process-wide system goes at exit, after
// every ODE object that nodes still hold has been destroyed or forgotten. ODE ends the process on bad
// arguments, so every value from a file or the inspector is checked before ODE sees it (PhysicsChecks.h).
//
// Record payload after the SNode part: f32 erp, cfm, gravity x y z, stepScale, worldScale, maxTimeStep, u8
// stepMode, i32 maxStepFastIter (37 bytes). FixedStep and FixedStepSize are not stored. Reading stores the
// fields only. The class id is 0 (none), so a node stream never makes a PhysicsSystem from a record.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/SNode.h"
#include "math/Vector3D.h"

struct dxWorld;
using PhysicsWorldHandle = dxWorld*;

enum class StepMode : int32_t { Normal = 0, StepFast = 1, QuickStep = 2 };

template <>
struct EnumTraits<StepMode> {
  static const char* DisplayName() { return "StepMode"; }
  static void Fill(EnumValueTable& table) {
    table.Add(0, "Normal");
    table.Add(1, "StepFast");
    table.Add(2, "QuickStep");
  }
};

class PhysicsSystem : public SNode {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PhysicsSystem"; }
  uint32_t GetClassID() const override { return 0; }
  // Registers the physics classes (once per process), then steps unless the node is disabled. Children are
  // not rendered.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  bool IsValid() const;
  void SetERP(float value);
  void SetCFM(float value);
  void SetGravity(const Vector3D& g);
  void SetEarthGravity();
  void SetWorldScale(float scale);
  void Step();
  void RegisterClasses();

  Vector3D gravity{0.0f, 0.0f, -9.81f};
  float erp = 0.9f;
  float cfm = 0.001f;
  float maxTimeStep = 0.05f;
  uint32_t lastTick = 0;
  float stepScale = 5.0f;
  float worldScale = 0.01f;
  bool fixedStep = false;
  bool classesRegistered = false;
  float fixedStepSize = 0.01f;
  StepMode stepMode = StepMode::Normal;
  int32_t maxStepFastIter = 10;

 private:
  struct OwnerTag {};
  explicit PhysicsSystem(OwnerTag);
  friend PhysicsSystem* GetPhysicsSystem();

  bool ownsWorld_ = false;
};

// The process-wide system (made on first use, destroyed at exit; never linked into a scene).
PhysicsSystem* GetPhysicsSystem();
// Its world; null when the world could not be made or is already gone at exit.
PhysicsWorldHandle GetPhysicsWorld();
// Its world scale.
float GetWorldScale();

// Registers the 28 physics classes once per process (later calls add nothing and log nothing).
void RegisterPhysicsClasses();
// The start-up's installer of the physics library: registers the classes so that node streams read bodies,
// joints and shapes before any PhysicsSystem has rendered.
void InstallPhysicsLibrary();

// The steppers as they reach ODE: tests record the calls (mode, step length, iterations) instead of
// stepping; null puts the real steppers back.
using StepRecorder = std::function<void(StepMode mode, double step, int32_t iterations)>;
void SetStepRecorder(StepRecorder recorder);

// Nodes that hold ODE objects are told when the world goes at exit, so that they forget (and, for shapes,
// spaces and groups, destroy first) what they hold; they enter themselves while they live.
class PhysicsResourceHolder {
 public:
  PhysicsResourceHolder();
  virtual ~PhysicsResourceHolder();
  PhysicsResourceHolder(const PhysicsResourceHolder&) = delete;
  PhysicsResourceHolder& operator=(const PhysicsResourceHolder&) = delete;
  // Phase 0: joint groups; 1: shapes; 2: spaces; 3: bodies and joints (only forgotten: the world frees them).
  virtual void DropODEObjects(int32_t phase) = 0;
  // Every holder alive, in no particular order.
  static void ForEach(const std::function<void(PhysicsResourceHolder*)>& fn);
};
