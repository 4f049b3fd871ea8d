// POperator ("2POP"): the base of everything placed under an emitter node. The effect manager calls each
// visible operator child of an emitter once per step (Process, after the step's newborn particles exist and
// before anything moves) and each renderer child twice per drawing pass (Render, then Flush in a second
// walk). Operators take the instance's Age - PrevAge as their step (during Process: the previous step) and
// its World as the emitter's transform.
//
// The three operations after those of the scene node, in this order: Process, a first kind-specific one
// (InitParticle, Emit, Render or Act) and a second one (NewLifetime, Flush, ShapePoint or Deflect). Each
// family declares its pair; the base declares Process.
//
// Per-particle operators: an operator whose step treats each particle on its own (it reads that particle
// and values fixed for the whole step, and changes no list, no instance and no other particle) answers
// BeginRuns with Runs after fixing those values, and does the work in ProcessRun over runs of the
// instance's particles, newest first. The manager walks an instance's list once for a row of such operators
// in child order and its own integration, a run at a time, so each particle's record is fetched from memory
// once per step; the result is that of whole walks one after the other because no particle's work reads
// another's. An operator whose work draws from the engine generator answers RunsDrawingRandom: a row holds
// at most one of those, so the draws come in the same order. Process of such an operator is its walk alone.
//
// PInitializer ("2PIN"): acts once on each particle whose Age is exactly 0 (InitParticle), in child order,
// so a later initialiser overrides an earlier one.
//
// No record fields of their own (the scene node's record). Members: "Invisible", "DrawGizmo".
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/SNode.h"

struct EmitterInstance;
struct Particle;
class PEffectManager;

// Node colours of the editors' node tree.
enum : uint32_t {
  kEmitterNodeColor = 0xFFA8683B,
  kRendererNodeColor = 0xFF539A42,
  kInitializerNodeColor = 0xFF516E7D,
  kOperatorNodeColor = 0xFFB08D00,
  kTriggerNodeColor = 0xFF73AC8F,
  kPlacerNodeColor = 0xFFAAB0F8,
  kShooterNodeColor = 0xFF3F48A3,
  kColorOperatorNodeColor = 0xFFCD7F2B,
  kSizeOperatorNodeColor = 0xFFAA81BF,
  kTextureOperatorNodeColor = 0xFF908D80,
  kTargetNodeColor = 0xFFFFFF00,
  kHomingNodeColor = 0xFFFF0000,
};
// Icon groups of the editors' node tree.
enum : int32_t {
  kEmitterIcon = 1,
  kRendererIcon = 2,
  kInitializerIcon = 3,
  kOperatorIcon = 6,
  kPlacerIcon = 4,
  kShooterIcon = 5,
  kColorOperatorIcon = 7,
  kSizeOperatorIcon = 8,
  kTextureOperatorIcon = 9,
  kTriggerIcon = 10,
  kTargetIcon = 11,
};

class POperator : public SNode {
 public:
  using SNode::Render;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "POperator"; }
  uint32_t GetClassID() const override { return MakeClassTag("2POP"); }
  uint32_t GetColor() const override { return kOperatorNodeColor; }
  int32_t GetIconIndex() const override { return kOperatorIcon; }

  // The base answers BeginRuns with Whole and does nothing.
  virtual void Process(EmitterInstance& instance);

  enum class RunStep { Whole, Idle, Runs, RunsDrawingRandom };
  // Whole: not a per-particle operator (the manager calls Process). Idle: nothing to do this step. Runs and
  // RunsDrawingRandom: ProcessRun follows for every particle of the instance in this step.
  virtual RunStep BeginRuns(EmitterInstance& /*instance*/) { return RunStep::Whole; }
  virtual void ProcessRun(Particle* const* /*run*/, int32_t /*n*/) {}

  // True for renderers: the step pass skips them and the drawing passes use them.
  bool IsRenderer = false;
  // A renderer whose work is moving particles: the step pass runs its Process with the operators.
  bool StepsWithOperators = false;
};

class PInitializer : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PInitializer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PIN"); }
  uint32_t GetColor() const override { return kInitializerNodeColor; }
  int32_t GetIconIndex() const override { return kInitializerIcon; }

  // InitParticle on every particle of the instance whose Age is 0.
  void Process(EmitterInstance& instance) override;
  virtual void InitParticle(Particle& /*p*/) {}
};

// The effect manager the particle classes act through; setting it also publishes it as IEM (null clears
// both). Tests install managers of their own this way.
PEffectManager* ActiveEffectManager();
void SetActiveEffectManager(PEffectManager* manager);
// While a manager steps or draws its instances, the operators it calls act through it (ActiveEffectManager
// answers it), whichever manager is published.
class SteppingEffectManager {
 public:
  explicit SteppingEffectManager(PEffectManager* manager);
  ~SteppingEffectManager();
  SteppingEffectManager(const SteppingEffectManager&) = delete;
  SteppingEffectManager& operator=(const SteppingEffectManager&) = delete;

 private:
  PEffectManager* previous_;
};

// The "ps_selected" shader id when the manager highlights selected emitters and the node or one of its
// ancestors is a selected PEmitter; -1 otherwise. The shader is looked up at the first such answer.
int32_t GetHighlightShader(SNode* node);
// Forgets the looked-up highlight shader (a new render system).
void ResetHighlightShader();
