// The effect operator palette of EffectPalette.h.
#include "editors/EffectPalette.h"

#include "editors/EffectEditor.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"

namespace {

// Holds the operator palette as constant tables and turns them into a node tree. Each entry pairs
// a label with a class name, and kCategories gathers the entry tables under a category name and an
// icon number. BuildEffectPalette walks the categories in table order, makes a stub node for each
// from its icon number, and has the stub add a node per entry by class name. A new operator
// therefore needs only a table row and a registered class.
const PaletteEntry kEmitters[] = {{"Modular", "PModularEmitter"}, {"Static", "PStaticEmitter"},
                                  {"Const", "PConstEmitter"},     {"Burst", "PBurstEmitter"},
                                  {"Ramp", "PRampEmitter"}};
// Labels need to be distinct only within a category: "Sphere" here is PSphereRenderer, while in
// kPlacers it is PSpherePlacer. The class name decides what gets created.
const PaletteEntry kRenderers[] = {{"Billboard", "PBillboardRenderer"}, {"Chain", "PChainRenderer"},
                                   {"Sphere", "PSphereRenderer"},       {"Cone", "PConeRenderer"},
                                   {"TerraDecal", "PTerrainDecal"},     {"Model", "PModelRendererWithStop"}};
const PaletteEntry kInits[] = {{"SizeInit", "PSizeInit"},
                               {"ColorInit", "PColorInit"},
                               {"ColorRamp", "PColorRampInit"},
                               {"FrameInit", "PFrameInit"}};
const PaletteEntry kPlacers[] = {{"Sphere", "PSpherePlacer"}, {"Box", "PBoxPlacer"},
                                 {"Cylinder", "PCylinderPlacer"}, {"Line", "PLinePlacer"},
                                 {"Circle", "PCirclePlacer"}, {"Point", "PPointPlacer"},
                                 {"Target", "PTargetPlacer"}, {"Model", "PModelPlacer"}};
const PaletteEntry kShooters[] = {{"Cone", "PConeShooter"},
                                  {"Radial", "PRadialShooter"},
                                  {"Direct", "PDirectShooter"},
                                  {"Ramp", "PRampShooter"}};
const PaletteEntry kVelocities[] = {
    {"Force", "PForce"},       {"Attract", "PAttract"},       {"Torque", "PTorque"},
    {"VelRamp", "PVelRamp"},   {"AVelRamp", "PAVelRamp"},     {"Wind", "PWind"},
    {"Follow", "PFollow"},     {"Fluctuate", "PFluctuate"},   {"Drag", "PDrag"},
    {"Vortex", "PVortex"},     {"Orbit", "POrbit"},           {"Revolve", "PRevolve"},
    {"Turbulence", "PTurbulence"}, {"ClampV", "PClampVelocity"}, {"CoastBreak", "PCoastBreak"}};
const PaletteEntry kColors[] = {{"ColorRamp", "PColorRamp"},
                                {"AlphaFade", "PAlphaFade"},
                                {"AlphaRamp", "PAlphaRamp"},
                                {"Natcolor", "PNatcolor"}};
const PaletteEntry kSizes[] = {{"SizeFade", "PSizeFade"}, {"SizeRamp", "PSizeRamp"}};
const PaletteEntry kTextures[] = {{"FrameAnim", "PFrame"}, {"UVMove", "PUVMove"}};
const PaletteEntry kTriggers[] = {{"Death", "POnDeath"},
                                  {"Birth", "POnBirth"},
                                  {"Timer", "POnTimer"},
                                  {"HitGround", "POnHitGround"},
                                  {"HitWater", "POnHitWater"}};
const PaletteEntry kTargets[] = {{"Lightning", "PLightning"}, {"Homing", "PHoming"}};
// A label may differ freely from its class, as "Instance" does from PEffect, since it serves only
// as the text shown for the entry.
const PaletteEntry kMisc[] = {{"MouseBind", "PMouseBind"}, {"Instance", "PEffect"}};

// Takes the array by reference so that N is deduced from its type; a plain pointer would not
// compile. The count thus follows the table when rows are added: kSizes gives 2, kVelocities 15.
template <size_t N>
constexpr int32_t Count(const PaletteEntry (&)[N]) {
  return int32_t(N);
}

// The second value is both the icon number and the key MakeStub switches on, so the two must
// change together. It is independent of the row's position: Misc stands last but has number 0.
const PaletteCategory kCategories[] = {
    {"Emitter", 1, kEmitters, Count(kEmitters)},        {"Render", 2, kRenderers, Count(kRenderers)},
    {"Init", 3, kInits, Count(kInits)},                 {"Placer", 4, kPlacers, Count(kPlacers)},
    {"Shooter", 5, kShooters, Count(kShooters)},        {"Velocity", 6, kVelocities, Count(kVelocities)},
    {"Color", 7, kColors, Count(kColors)},              {"Size", 8, kSizes, Count(kSizes)},
    {"Texture", 9, kTextures, Count(kTextures)},        {"Trigger", 10, kTriggers, Count(kTriggers)},
    {"Target", 11, kTargets, Count(kTargets)},          {"Misc", 0, kMisc, Count(kMisc)},
};

// Any number outside 1 to 11 yields a PMiscStub, which is how Misc with its 0 gets one. A new
// category with a new number needs its own case here, or it will be built as a misc stub.
SNode* MakeStub(int32_t icon) {
  switch (icon) {
    case 1: return new PEmitterStub;
    case 2: return new PRenderStub;
    case 3: return new PInitStub;
    case 4: return new PPlacerStub;
    case 5: return new PShooterStub;
    case 6: return new PVelocityStub;
    case 7: return new PColorStub;
    case 8: return new PSizeStub;
    case 9: return new PTextureStub;
    case 10: return new PTriggerStub;
    case 11: return new PTargetStub;
    default: return new PMiscStub;
  }
}

}  // namespace

// The count may be null when the caller wants only the table. The returned pointer refers to a
// static array, so it must not be freed.
const PaletteCategory* GetPaletteCategories(int32_t* count) {
  if (count) *count = int32_t(sizeof kCategories / sizeof kCategories[0]);
  return kCategories;
}

// Allocates a new tree on each call and keeps no pointer to it, so the caller takes charge of the
// returned root.
SNode* BuildEffectPalette() {
  Group* root = new Group;
  root->SetName("Create");
  for (const PaletteCategory& category : kCategories) {
    SNode* group = MakeStub(category.icon);
    group->SetName(category.name);
    root->LinkChild(group);
    for (int32_t i = 0; i < category.count; ++i) {
      const PaletteEntry& entry = category.entries[i];
      // A class that cannot be added costs only its own entry: the warning names it and the loop
      // goes on, so the category stub stays in the tree even if none of its entries could be made.
      if (!group->AddNodeOfClass(entry.className, entry.label))
        Logger::Warning("Effect palette: class %s is not registered; \"%s\" of \"%s\" left out.", entry.className,
                        entry.label, category.name);
    }
  }
  return root;
}

SNode* EffectEditor::BuildPalette() { return BuildEffectPalette(); }
