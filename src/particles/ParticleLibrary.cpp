#include "particles/ParticleLibrary.h"

#include "app_view/ModelEditorServices.h"
#include "engine_root/MediaManager.h"
#include "engine_root/Root.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "particles/PEffect.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/PForces.h"
#include "particles/PInitializers.h"
#include "particles/PModelRenderers.h"
#include "particles/POrbit.h"
#include "particles/PPlacers.h"
#include "particles/PRamps.h"
#include "particles/PRenderer.h"
#include "particles/PRenderers.h"
#include "particles/PShooters.h"
#include "particles/PTrigger.h"
#include "scene/SceneClassList.h"

namespace {

SNode* ManagerNode() {
  PEffectManager* m = IEM ? ActiveEffectManager() : nullptr;
  if (m) Logger::Info("\"Frame\" holds the effect manager \"%s\"", m->GetName());
  return m;
}

bool IsEmitterNode(SNode* node) { return dynamic_cast<PEmitter*>(node) != nullptr; }

void PlaceEmitterNode(SNode* emitter, const Matrix4D& transform) {
  if (!IEM || !emitter) return;
  const int32_t h = IEM->SpawnNodeAt(int32_t(emitter->id), &transform);
  IEM->SetTransform(h, &transform);
}

// Hands a renderer its own texture names back, so that they load from the model's folder.
bool LoadRendererTextures(SNode* node) {
  PRenderer* r = dynamic_cast<PRenderer*>(node);
  if (!r) return false;
  const std::string texture = r->Texture, texture2 = r->Texture2;
  r->SetTextureFile(texture.c_str());
  r->SetTexture2File(texture2.c_str());
  return true;
}

void AdvanceEffects(float step) {
  if (IEM) IEM->Update(step);
}
void DrawNullLayer() {
  if (IEM) IEM->RenderNullLayer();
}
void DrawEffects() {
  if (IEM) IEM->Render();
}
void EndEffectsFrame() {
  if (IEM) IEM->EndFrame();
}

}  // namespace

void RegisterParticleClasses() {
  // The registry's fixed order (the effect editor's palettes and the node tree list the classes by it).
  RegisterSClass<PModularEmitter>("PModularEmitter");
  RegisterSClass<PEmitter>("PEmitter");
  RegisterSClass<PConstEmitter>("PConstEmitter");
  RegisterSClass<PStaticEmitter>("PStaticEmitter");
  RegisterSClass<PBurstEmitter>("PBurstEmitter");
  RegisterSClass<PRampEmitter>("PRampEmitter");
  RegisterSClass<POperator>("POperator");
  RegisterSClass<PInitializer>("PInitializer");
  RegisterSClass<PShooter>("PShooter");
  RegisterSClass<PConeShooter>("PConeShooter");
  RegisterSClass<PDirectShooter>("PDirectShooter");
  RegisterSClass<PRadialShooter>("PRadialShooter");
  RegisterSClass<PRampShooter>("PRampShooter");
  RegisterSClass<PForce>("PForce");
  RegisterSClass<PWind>("PWind");
  RegisterSClass<PTorque>("PTorque");
  RegisterSClass<PDrag>("PDrag");
  RegisterSClass<PVortex>("PVortex");
  RegisterSClass<PAttract>("PAttract");
  RegisterSClass<POrbit>("POrbit");
  RegisterSClass<PRevolve>("PRevolve");
  RegisterSClass<PTurbulence>("PTurbulence");
  RegisterSClass<PClampVelocity>("PClampVelocity");
  RegisterSClass<PFollow>("PFollow");
  RegisterSClass<PAlphaFade>("PAlphaFade");
  RegisterSClass<PSizeFade>("PSizeFade");
  RegisterSClass<PAVelRamp>("PAVelRamp");
  RegisterSClass<PVelRamp>("PVelRamp");
  RegisterSClass<PFluctuate>("PFluctuate");
  RegisterSClass<PAlphaRamp>("PAlphaRamp");
  RegisterSClass<PSizeRamp>("PSizeRamp");
  RegisterSClass<PColorRamp>("PColorRamp");
  RegisterSClass<PNatcolor>("PNatcolor");
  RegisterSClass<PColorRampInit>("PColorRampInit");
  RegisterSClass<PFrame>("PFrame");
  RegisterSClass<PUVMove>("PUVMove");
  RegisterSClass<PTarget>("PTarget");
  RegisterSClass<PRetarget>("PRetarget");
  RegisterSClass<PLightning>("PLightning");
  RegisterSClass<PHoming>("PHoming");
  RegisterSClass<PPlacer>("PPlacer");
  RegisterSClass<PSpherePlacer>("PSpherePlacer");
  RegisterSClass<PPointPlacer>("PPointPlacer");
  RegisterSClass<PTargetPlacer>("PTargetPlacer");
  RegisterSClass<PBoxPlacer>("PBoxPlacer");
  RegisterSClass<PCylinderPlacer>("PCylinderPlacer");
  RegisterSClass<PLinePlacer>("PLinePlacer");
  RegisterSClass<PCirclePlacer>("PCirclePlacer");
  RegisterSClass<PModelPlacer>("PModelPlacer");
  RegisterSClass<PCoastBreak>("PCoastBreak");
  RegisterSClass<PSizeInit>("PSizeInit");
  RegisterSClass<PColorInit>("PColorInit");
  RegisterSClass<PFrameInit>("PFrameInit");
  RegisterSClass<PRenderer>("PRenderer");
  RegisterSClass<PModelRenderer>("PModelRenderer");
  RegisterSClass<PModelRendererWithStop>("PModelRendererWithStop");
  RegisterSClass<PTerrainDecal>("PTerrainDecal");
  RegisterSClass<PWaterDecal>("PWaterDecal");
  RegisterSClass<PMouseBind>("PMouseBind");
  RegisterSClass<PChainRenderer>("PChainRenderer");
  RegisterSClass<PSphereRenderer>("PSphereRenderer");
  RegisterSClass<PBillboardRenderer>("PBillboardRenderer");
  RegisterSClass<PConeRenderer>("PConeRenderer");
  RegisterSClass<PTrigger>("PTrigger");
  RegisterSClass<POnDeath>("POnDeath");
  RegisterSClass<POnBirth>("POnBirth");
  RegisterSClass<POnTimer>("POnTimer");
  RegisterSClass<POnHitGround>("POnHitGround");
  RegisterSClass<POnHitWater>("POnHitWater");
  RegisterSClass<PEffectManager>("PEffectManager");
  RegisterSClass<PEffect>("PEffect");
}

void SetEffectsHighlight(bool on) {
  if (IEM) IEM->SetHighlightSelected(on);
}

void InstallParticleEffects() {
  CreateEffectManager();
  InstallClassLibrary(ClassLibrary::Particles, &RegisterParticleClasses);
  OfferSceneClass("Overlay", &CreateSClass<Overlay>);
  SetFrameEffectManagerHook(&ManagerNode);

  ModelCacheEffectHooks cache;
  cache.IsEmitter = &IsEmitterNode;
  cache.PlaceEmitter = &PlaceEmitterNode;
  cache.LoadRendererTextures = &LoadRendererTextures;
  SetModelCacheEffectHooks(cache);

  ModelEditorServices.AdvanceEffects = &AdvanceEffects;
  ModelEditorServices.DrawEffectsPassA = &DrawNullLayer;
  ModelEditorServices.DrawEffectsPassB = &DrawEffects;
  ModelEditorServices.EndEffectsFrame = &EndEffectsFrame;
}
