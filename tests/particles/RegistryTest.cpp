// The particle class registry: every class of the library by its name and tag, with its node colour and
// icon, the refusal of a second registration, and the trigger's child rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ParticleTestSupport.h"
#include "particles/PForces.h"
#include "particles/PTrigger.h"

namespace {

// Holds the class registry to a table: each row's four-character tag becomes a number, the
// registry gives a creator for that number, and the object it makes must report the row's name,
// tag, colour and icon. The registry is state shared by the tests, so those that look something up
// first call the register-once helper and then run in whatever order. Further tests check that
// registering again changes nothing and that a trigger takes one emitter as its child.
struct ClassRow {
  const char* name;
  const char* tag;
  uint32_t color;
  int32_t icon;
};

// Copies the tag's first four characters as raw bytes, so the number follows the machine's byte
// order and the tag needs at least four characters. On a little-endian machine "2FOR", bytes 32 46
// 4F 52, gives 0x524F4632.
uint32_t TagValue(const char* tag) {
  uint32_t v = 0;
  std::memcpy(&v, tag, 4);
  return v;
}

// Only the classes listed here are checked, so a new class needs its own row. Tags and icons can't
// be derived from the rest of a row: PNatcolor's tag has no leading digit, and PNatcolor and
// PLightning share the forces' colour but have icons 7 and 11.
const ClassRow kRows[] = {
      {"PModularEmitter", "2EFF", 0xFFA8683B, 1},
      {"PEmitter", "2EMI", 0xFFA8683B, 1},
      {"PConstEmitter", "2CMI", 0xFFA8683B, 1},
      {"PStaticEmitter", "2SMI", 0xFFA8683B, 1},
      {"PBurstEmitter", "2BMI", 0xFFA8683B, 1},
      {"PRampEmitter", "2KMI", 0xFFA8683B, 1},
      {"POperator", "2POP", 0xFFB08D00, 6},
      {"PInitializer", "2PIN", 0xFF516E7D, 3},
      {"PShooter", "2SHO", 0xFF3F48A3, 5},
      {"PConeShooter", "2PCS", 0xFF3F48A3, 5},
      {"PDirectShooter", "2PDS", 0xFF3F48A3, 5},
      {"PRadialShooter", "2PRS", 0xFF3F48A3, 5},
      {"PRampShooter", "2SHR", 0xFF3F48A3, 5},
      {"PForce", "2FOR", 0xFFB08D00, 6},
      {"PWind", "2WIN", 0xFFB08D00, 6},
      {"PTorque", "2TOR", 0xFFB08D00, 6},
      {"PDrag", "2DRA", 0xFFB08D00, 6},
      {"PVortex", "2VOR", 0xFFB08D00, 6},
      {"PAttract", "2ATT", 0xFFB08D00, 6},
      {"POrbit", "2RTR", 0xFFB08D00, 6},
      {"PRevolve", "2RVO", 0xFFB08D00, 6},
      {"PTurbulence", "2TUR", 0xFFB08D00, 6},
      {"PClampVelocity", "2CLV", 0xFFB08D00, 6},
      {"PFollow", "2FOL", 0xFFB08D00, 6},
      {"PAlphaFade", "2ALF", 0xFFCD7F2B, 7},
      {"PSizeFade", "2SIF", 0xFFAA81BF, 8},
      {"PAVelRamp", "2APP", 0xFFB08D00, 6},
      {"PVelRamp", "2VPP", 0xFFB08D00, 6},
      {"PFluctuate", "2FLU", 0xFFB08D00, 6},
      {"PAlphaRamp", "2ALR", 0xFFCD7F2B, 7},
      {"PSizeRamp", "2SIR", 0xFFAA81BF, 8},
      {"PColorRamp", "2ACR", 0xFFCD7F2B, 7},
      {"PNatcolor", "NTCL", 0xFFB08D00, 7},
      {"PColorRampInit", "2CRI", 0xFF516E7D, 3},
      {"PFrame", "2PFR", 0xFF908D80, 9},
      {"PUVMove", "2UVM", 0xFF908D80, 9},
      {"PTarget", "2TGT", 0xFFFFFF00, 11},
      {"PRetarget", "2RTG", 0xFFB08D00, 6},
      {"PLightning", "2LIG", 0xFFB08D00, 11},
      {"PHoming", "2HOM", 0xFFFF0000, 11},
      {"PPlacer", "2IPL", 0xFFAAB0F8, 4},
      {"PSpherePlacer", "2SPL", 0xFFAAB0F8, 4},
      {"PPointPlacer", "2PPP", 0xFFAAB0F8, 4},
      {"PTargetPlacer", "2PTP", 0xFFAAB0F8, 4},
      {"PBoxPlacer", "2BPL", 0xFFAAB0F8, 4},
      {"PCylinderPlacer", "2CPL", 0xFFAAB0F8, 4},
      {"PLinePlacer", "2LPL", 0xFFAAB0F8, 4},
      {"PCirclePlacer", "2CIL", 0xFFAAB0F8, 4},
      {"PModelPlacer", "2MPL", 0xFFAAB0F8, 4},
      {"PCoastBreak", "2CPP", 0xFFB08D00, 6},
      {"PSizeInit", "2SZI", 0xFF516E7D, 3},
      {"PColorInit", "2CLI", 0xFF516E7D, 3},
      {"PFrameInit", "2FZI", 0xFF516E7D, 3},
      {"PRenderer", "2PRE", 0xFF539A42, 2},
      {"PModelRenderer", "2DRE", 0xFF539A42, 2},
      {"PModelRendererWithStop", "3DRE", 0xFF539A42, 2},
      {"PTerrainDecal", "2TEE", 0xFF539A42, 2},
      {"PWaterDecal", "2WEE", 0xFF539A42, 2},
      {"PMouseBind", "2SRE", 0xFF539A42, 2},
      {"PChainRenderer", "2CRE", 0xFF539A42, 2},
      {"PSphereRenderer", "2TRE", 0xFF539A42, 2},
      {"PBillboardRenderer", "2BRE", 0xFF539A42, 2},
      {"PConeRenderer", "2HRE", 0xFF539A42, 2},
      {"PTrigger", "2TRI", 0xFF73AC8F, 10},
      {"POnDeath", "2OND", 0xFF73AC8F, 10},
      {"POnBirth", "2ONB", 0xFF73AC8F, 10},
      {"POnTimer", "2ONT", 0xFF73AC8F, 10},
      {"POnHitGround", "2OHG", 0xFF73AC8F, 10},
      {"POnHitWater", "2OHW", 0xFF73AC8F, 10},
      {"PEffectManager", "2EFM", 0xFFFFFFFF, 0},
      {"PEffect", "2PIS", 0xFFFFFFFF, 0},
      {"Overlay", "OVER", 0xFFFFFFFF, 0},
};

}  // namespace

TEST(ParticleRegistry, EveryTagCreatesItsClassInItsColourAndIcon) {
  particle_test::RegisterParticleClassesOnce();
  // Pins the byte order of the tags themselves, which the loop can't notice because it builds both
  // sides of its comparison with TagValue.
  EXPECT_EQ(TagValue("2FOR"), 0x524F4632u);
  for (const ClassRow& row : kRows) {
    const uint32_t tag = TagValue(row.tag);
    SClassCreator create = GetClassRegistry()->CreatorById(tag);
    // Stops the test here, since calling an empty creator in the next steps would crash it.
    ASSERT_TRUE(create) << row.tag;
    EXPECT_STREQ(GetClassRegistry()->NameById(tag), row.name);
    std::unique_ptr<IReflected> made(create());
    // The creator returns the reflection base, while colour and icon belong to SNode. The cast
    // gives null for a class that is no node, and ownership stays with the unique_ptr.
    SNode* node = dynamic_cast<SNode*>(made.get());
    ASSERT_TRUE(node) << row.name;
    EXPECT_STREQ(node->GetClassName(), row.name);
    EXPECT_EQ(node->GetClassID(), tag) << row.name;
    EXPECT_EQ(node->GetColor(), row.color) << row.name;
    EXPECT_EQ(node->GetIconIndex(), row.icon) << row.name;
    // The lookup by name only has to find a creator; which class that one makes isn't checked
    // here.
    EXPECT_TRUE(GetClassRegistry()->CreatorByName(row.name)) << row.name;
  }
}

TEST(ParticleRegistry, ASecondRegistrationIsRefused) {
  particle_test::RegisterParticleClassesOnce();
  const int32_t before = GetClassRegistry()->GetNClasses();
  // PForce is already registered by the helper, so this call must return false.
  EXPECT_FALSE(RegisterSClass<PForce>("PForce"));
  // Runs the whole registration again; the unchanged count shows that no class was entered twice.
  RegisterParticleClasses();
  EXPECT_EQ(GetClassRegistry()->GetNClasses(), before);
  // After both refusals the creator stored under the name must still make a real PForce.
  std::unique_ptr<IReflected> made(GetClassRegistry()->CreatorByName("PForce")());
  EXPECT_TRUE(dynamic_cast<PForce*>(made.get()));
}

TEST(ParticleRegistry, TriggersHoldOneEmitter) {
  POnDeath trigger;
  PForce force;
  // A force is no emitter, so it is refused although the trigger is still empty.
  EXPECT_FALSE(trigger.AddChild(&force));
  // Made on the heap because the trigger accepts it and nothing here deletes it. The two refused
  // children can live on the stack, as the trigger doesn't take them.
  auto* first = new PConstEmitter;
  EXPECT_TRUE(trigger.AddChild(first));
  PConstEmitter second;
  EXPECT_FALSE(trigger.AddChild(&second));
  EXPECT_EQ(trigger.ChildEmitter(), first);
}
