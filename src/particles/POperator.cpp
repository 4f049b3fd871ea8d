/*
 * Routes an operator's work through the effect manager in force: the one currently stepping, or
 * else the one published by SetActiveEffectManager. A per-particle operator first fixes its step
 * values in BeginRuns and then receives its particles in runs, while an initialiser is handed just
 * the particles at age zero. With no manager in force, neither touches a particle. The highlight
 * shader is asked for under the same manager, and its id is kept between calls.
 */
#include "particles/POperator.h"

#include "math/IRenderSystem.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/ParticleMembers.h"

namespace {

PEffectManager* g_Active = nullptr;
PEffectManager* g_Stepping = nullptr;
// -2: not looked up yet (a failed lookup gives -1 and is not repeated).
int32_t g_HighlightShader = -2;

}  // namespace

PEffectManager* ActiveEffectManager() { return g_Stepping ? g_Stepping : g_Active; }

// Scopes nest: each remembers the manager it displaced and puts it back, so they must end in
// reverse order of creation.
SteppingEffectManager::SteppingEffectManager(PEffectManager* manager) : previous_(g_Stepping) {
  g_Stepping = manager;
}
SteppingEffectManager::~SteppingEffectManager() { g_Stepping = previous_; }
void SetActiveEffectManager(PEffectManager* manager) {
  g_Active = manager;
  IEM = manager;
}

void POperator::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("POperator", this);
  AddNodeFlag(map, "Invisible", NODE_INVISIBLE);
  AddNodeFlag(map, "DrawGizmo", NODE_DRAW_GIZMO);
}

void POperator::Process(EmitterInstance& instance) {
  const RunStep step = BeginRuns(instance);
  if (step != RunStep::Runs && step != RunStep::RunsDrawingRandom) return;
  if (PEffectManager* m = ActiveEffectManager())
    m->ForEachRun(instance, [this](Particle* const* run, int32_t n) { ProcessRun(run, n); });
}

void PInitializer::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PInitializer", this);
}

void PInitializer::Process(EmitterInstance& instance) {
  PEffectManager* m = ActiveEffectManager();
  if (!m) return;
  m->ForEachParticleAtAgeZero(instance, [this](Particle& p) { InitParticle(p); });
}

int32_t GetHighlightShader(SNode* node) {
  PEffectManager* m = ActiveEffectManager();
  if (!m || !m->GetHighlightSelected()) return -1;
  bool selected = false;
  for (SNode* n = node; n && !selected; n = n->parent)
    if (const PEmitter* e = dynamic_cast<const PEmitter*>(n)) selected = e->Selected;
  if (!selected) return -1;
  // Without a render system the stored answer is -1 as well, and it stays so until
  // ResetHighlightShader runs.
  if (g_HighlightShader == -2) g_HighlightShader = IRS ? IRS->GetShaderID("ps_selected") : -1;
  return g_HighlightShader;
}

void ResetHighlightShader() { g_HighlightShader = -2; }
