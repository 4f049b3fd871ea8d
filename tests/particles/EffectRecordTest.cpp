// Node-stream records of the renderers, placers, shooters and per-frame operators: payload sizes after the
// scene node's part, an effect holding every class through a node stream, and older or damaged records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "engine/NodeStream.h"
#include "engine_base/kStream.h"
#include "particles/PForces.h"
#include "particles/PModelRenderers.h"
#include "particles/POrbit.h"
#include "particles/PPlacers.h"
#include "particles/PRamps.h"
#include "particles/PRenderers.h"
#include "particles/PShooters.h"

using Bytes = std::vector<unsigned char>;

namespace {

// The 14 bytes a record opens with before the class's own fields. PayloadSize takes them off, and
// the older turbulence record is cut down to them; both work on nodes without a name set.
constexpr size_t kSNodePart = 4 + 2 + 4 + 4;
// The PRenderer record with its default names ("particle.tga", "grey2x2.dds").
constexpr size_t kRendererPart = 22 + 12 + 11;

// The output buffer belongs to MemOutStream itself, not to one stream, so the bytes are copied
// into a vector before another Serialize call can reuse it. They carry no size field in front;
// AsRecord adds one.
Bytes Serialized(SNode* node) {
  MemOutStream out(1 << 20);
  node->Serialize(out);
  return Bytes(MemOutStream::s_pBuf, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
}

size_t PayloadSize(SNode* node) { return Serialized(node).size() - kSNodePart; }

// What Unserialize reads: the payload size (unused) before the bytes Serialize wrote.
Bytes AsRecord(const Bytes& bytes) {
  // Zero will do because the size is not used. Unserialize therefore has to notice a short record
  // by running out of bytes, which the older records below depend on.
  Bytes record = {0, 0, 0, 0};
  record.insert(record.end(), bytes.begin(), bytes.end());
  return record;
}

}  // namespace

TEST(EffectRecords, PayloadSizesAfterTheNodePart) {
  particle_test::ManagerScope s;
  // Derived classes are written as the base record plus their own bytes: PModelRendererWithStop is
  // 45 + 8 + 9 = 62, the shared renderer part, PModelRenderer's fields, then its own. The chain
  // renderer cannot use the shared constant, since its first default name takes 7 bytes, not the
  // 12 of particle.tga. A new stored field must change the number here.
  struct Case {
    std::function<SNode*()> make;
    size_t bytes;
  } cases[] = {
      {[] { return new PShooter; }, 33},
      {[] { return new PConeShooter; }, 33 + 5},
      {[] { return new PRadialShooter; }, 33 + 2},
      {[] { return new PDirectShooter; }, 33 + 12},
      {[] { return new PPlacer; }, 12},
      {[] { return new PPointPlacer; }, 12},
      {[] { return new PTargetPlacer; }, 12},
      {[] { return new PLinePlacer; }, 12 + 12},
      {[] { return new PSpherePlacer; }, 12 + 6},
      {[] { return new PBoxPlacer; }, 12 + 13},
      {[] { return new PCylinderPlacer; }, 12 + 12},
      {[] { return new PCirclePlacer; }, 12 + 8},
      {[] { return new PModelPlacer; }, 12 + 4 + 9 + 4},
      {[] { return new PBillboardRenderer; }, kRendererPart + 13},
      {[] { return new PConeRenderer; }, kRendererPart + 28},
      {[] { return new PSphereRenderer; }, kRendererPart + 21},
      {[] { return new PMouseBind; }, kRendererPart + 4},
      {[] { return new PTerrainDecal; }, kRendererPart},
      {[] { return new PWaterDecal; }, kRendererPart},
      {[] { return new PChainRenderer; }, 22 + 7 + 11 + 5},
      {[] { return new PModelRenderer; }, kRendererPart + 8},
      {[] { return new PModelRendererWithStop; }, kRendererPart + 8 + 9},
      {[] { return new PForce; }, 12},
      {[] { return new PTorque; }, 12},
      {[] { return new PWind; }, 20},
      {[] { return new PDrag; }, 13},
      {[] { return new PVortex; }, 8},
      {[] { return new PAttract; }, 21},
      {[] { return new PFluctuate; }, 16},
      {[] { return new PFollow; }, 5},
      {[] { return new PCoastBreak; }, 8},
      {[] { return new PTurbulence; }, 20},
      {[] { return new PClampVelocity; }, 0},
      {[] { return new PAlphaFade; }, 9},
      {[] { return new PSizeFade; }, 9},
      {[] { return new PNatcolor; }, 1},
      {[] { return new PFrame; }, 17},
      {[] { return new PUVMove; }, 17},
      {[] { return new POrbit; }, 28},
      {[] { return new PRevolve; }, 28},
      {[] { return new PTarget; }, 25},
      {[] { return new PHoming; }, 25},
      {[] { return new PLightning; }, 12},
      {[] { return new PRetarget; }, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SNode> node(c.make());
    EXPECT_EQ(PayloadSize(node.get()), c.bytes) << node->GetClassName();
  }
}

namespace {

// Writes a distinct value into every number and flag the class lists, so a field written or read out of
// place shows in the bytes.
void Perturb(SNode* node, int seed) {
  PropertyMap map;
  node->Expose(&map);
  for (int32_t i = 0; i < map.GetNMembers(); ++i) {
    ClassMember* m = map.GetMember(i);
    if (m->readOnly) continue;
    const std::string type = m->typeName;
    if (type == "float") {
      // Multiples of a quarter are exact in binary, so the trip through text loses nothing: member
      // 2 with seed 3 gets 1.25 + 0.5 x 5 = 3.75. Neighbouring floats differ by 0.5, which exposes
      // two swapped fields.
      m->FromString(node, std::to_string(1.25 + 0.5 * (i + seed)).c_str());
    } else if (type == "int") {
      // Stays within 2 to 6 and repeats after five members: member 2 with seed 3 gets 2 + 5 % 5 =
      // 2. Types other than the three handled here keep their defaults.
      m->FromString(node, std::to_string(2 + (i + seed) % 5).c_str());
    } else if (type == "bool") {
      m->FromString(node, (i + seed) % 2 ? "true" : "false");
    }
  }
}

}  // namespace

TEST(EffectRecords, AnEffectWithEveryClassRoundTrips) {
  particle_test::ManagerScope s;
  const char* const kClasses[] = {
      "PShooter", "PConeShooter", "PDirectShooter", "PRadialShooter", "PRampShooter", "PForce", "PWind",
      "PTorque", "PDrag", "PVortex", "PAttract", "POrbit", "PRevolve", "PTurbulence", "PClampVelocity",
      "PFollow", "PAlphaFade", "PSizeFade", "PAVelRamp", "PVelRamp", "PFluctuate", "PAlphaRamp", "PSizeRamp",
      "PColorRamp", "PNatcolor", "PFrame", "PUVMove", "PTarget", "PRetarget", "PLightning", "PHoming",
      "PPlacer", "PSpherePlacer", "PPointPlacer", "PTargetPlacer", "PBoxPlacer", "PCylinderPlacer",
      "PLinePlacer", "PCirclePlacer", "PModelPlacer", "PCoastBreak", "PModelRenderer",
      "PModelRendererWithStop", "PTerrainDecal", "PWaterDecal", "PMouseBind", "PChainRenderer",
      "PSphereRenderer", "PBillboardRenderer", "PConeRenderer"};
  PConstEmitter root;
  root.SetName("root");
  int seed = 0;
  for (const char* name : kClasses) {
    SNode* node = dynamic_cast<SNode*>(GetClassRegistry()->CreatorByName(name)());
    ASSERT_TRUE(node) << name;
    node->SetName(name);
    // The seed goes up with each node, so classes with the same fields do not hold the same values
    // and a mix-up between children shows.
    Perturb(node, seed++);
    root.LinkChild(node);
  }
  MemOutStream out(1 << 20);
  ASSERT_TRUE(root.WriteNodeStream(out));
  // Copied out because the Serialized calls in the comparison below write to the same shared
  // buffer.
  const Bytes stream(MemOutStream::s_pBuf, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
  MemInStream in(stream.data(), int32_t(stream.size()));
  std::unique_ptr<SNode> back(ReadNodeStream(in));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNChildren(), root.GetNChildren());
  for (int32_t i = 0; i < root.GetNChildren(); ++i) {
    SNode* a = dynamic_cast<SNode*>(root.GetChild(i));
    SNode* b = dynamic_cast<SNode*>(back->GetChild(i));
    ASSERT_TRUE(a && b);
    // The class is checked apart from the bytes, since different classes can have payloads of
    // equal length, such as PForce and PTorque with 12 bytes each. Comparing the bytes then covers
    // the stored fields without naming them.
    EXPECT_STREQ(b->GetClassName(), a->GetClassName());
    EXPECT_EQ(Serialized(b), Serialized(a)) << a->GetClassName();
  }
}

TEST(EffectRecords, OlderRecordsReadTheirDefaults) {
  // A turbulence and a chain renderer as older files stored them: without the parameters and the length.
  PTurbulence oldTurbulence;
  const Bytes node = Serialized(&oldTurbulence);
  PChainRenderer chain;
  chain.MaxLength = 5.0f;
  Bytes chainBytes = Serialized(&chain);
  // Drops the last four bytes, which hold the maximum length, so the 5 set above must not appear
  // after reading.
  chainBytes.resize(chainBytes.size() - 4);
  struct Case {
    Bytes record;
    std::function<void(const Bytes&)> check;
  } cases[] = {
      {AsRecord(Bytes(node.begin(), node.begin() + kSNodePart)),
       [](const Bytes& r) {
         PTurbulence t;
         t.Frequency = 9.0f;
         MemInStream in(r.data(), int32_t(r.size()));
         EXPECT_TRUE(t.Unserialize(in));
         EXPECT_EQ(t.Frequency, 9.0f) << "nothing stored: the member stays";
       }},
      {AsRecord(chainBytes),
       [](const Bytes& r) {
         PChainRenderer c;
         // Neither the default nor the stored 5, so the check tells the three apart. The
         // turbulence keeps its member when nothing is stored, but the chain renderer replaces a
         // missing length with 10000. Both reads still return true.
         c.MaxLength = 3.0f;
         MemInStream in(r.data(), int32_t(r.size()));
         EXPECT_TRUE(c.Unserialize(in));
         EXPECT_EQ(c.MaxLength, 10000.0f);
       }},
  };
  for (const Case& c : cases) c.check(c.record);
  // The current records carry both.
  PTurbulence t;
  t.Magnitude = 4.0f;
  t.PhaseY = 2.0f;
  const Bytes full = AsRecord(Serialized(&t));
  PTurbulence back;
  MemInStream in(full.data(), int32_t(full.size()));
  ASSERT_TRUE(back.Unserialize(in));
  EXPECT_EQ(back.Magnitude, 4.0f);
  EXPECT_EQ(back.PhaseY, 2.0f);
}

TEST(EffectRecords, CylinderFlagBytesTravelUnchanged) {
  PCylinderPlacer c;
  // Values other than 0 and 1 tell a byte copy from a conversion through bool, which would bring 7
  // and 200 back as 1; 200 also needs an unsigned byte. The last comparison covers the rest of the
  // record.
  c.Flags[0] = 7;
  c.Flags[1] = 0;
  c.Flags[2] = 200;
  const Bytes bytes = Serialized(&c);
  const Bytes record = AsRecord(bytes);
  PCylinderPlacer back;
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(back.Unserialize(in));
  EXPECT_EQ(back.Flags[0], 7);
  EXPECT_EQ(back.Flags[1], 0);
  EXPECT_EQ(back.Flags[2], 200);
  EXPECT_EQ(Serialized(&back), bytes);
}
