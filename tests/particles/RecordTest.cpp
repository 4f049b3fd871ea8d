// Node-stream records of the particle classes: payload sizes after the scene node's part, golden bytes of
// the emitter record, a round trip of every class through a node stream, and records cut short.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ParticleTestSupport.h"
#include "engine/NodeStream.h"
#include "engine_base/kStream.h"
#include "particles/PForces.h"
#include "particles/PInitializers.h"
#include "particles/PModelRenderers.h"
#include "particles/POrbit.h"
#include "particles/PPlacers.h"
#include "particles/PRamps.h"
#include "particles/PRenderers.h"
#include "particles/PShooters.h"
#include "particles/PTrigger.h"

using Bytes = std::vector<unsigned char>;

namespace {

// These 14 bytes hold only for a node without a name: an empty name is just its 4-byte length,
// while a longer one would push the payload back.
constexpr size_t kSNodePart = 4 + 2 + 4 + 4;  // empty name, flags, parent, child count

Bytes Serialized(SNode* node) {
  // The buffer is a static member shared by the output streams, so the bytes are copied out before
  // another stream can write over them.
  MemOutStream out(1 << 16);
  node->Serialize(out);
  return Bytes(MemOutStream::s_pBuf, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
}

// The node must have at least basePart bytes and no name, or the cut would fall in the wrong
// place. The tests use it to look at what a class adds to the scene node's record.
Bytes Payload(SNode* node, size_t basePart = kSNodePart) {
  const Bytes all = Serialized(node);
  return Bytes(all.begin() + std::ptrdiff_t(basePart), all.end());
}

// Unlike Serialized, which gives the bare record of one node, this writes the form that
// ReadNodeStream can turn back into a node. A failed write is reported, but the bytes are still
// returned.
Bytes StreamOf(SNode* root) {
  MemOutStream out(1 << 16);
  EXPECT_TRUE(root->WriteNodeStream(out));
  return Bytes(MemOutStream::s_pBuf, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
}

// The input may be a temporary that ends with the calling statement, so the node must not keep
// pointers into it. Callers check the result for null before use.
SNode* ReadBack(const Bytes& bytes) {
  MemInStream in(bytes.data(), int32_t(bytes.size()));
  return ReadNodeStream(in);
}

}  // namespace

TEST(ParticleRecords, PayloadSizesAfterTheNodePart) {
  particle_test::RegisterParticleClassesOnce();
  PRenderer renderer;
  renderer.Texture = "abc.tga";
  renderer.Texture2 = "de.dds";
  // The sizes count fixed fields of a default object. A plain emitter has five floats and two
  // single bytes, 22 in all; the constant and burst emitters store 4 bytes more. An operator adds
  // nothing to the scene node's part.
  struct Case {
    std::function<SNode*()> make;
    size_t bytes;
  } cases[] = {
      {[] { return new PEmitter; }, 22},          {[] { return new PConstEmitter; }, 26},
      {[] { return new PBurstEmitter; }, 26},     {[] { return new PStaticEmitter; }, 22},
      {[] { return new PTrigger; }, 9},           {[] { return new POnDeath; }, 10},
      {[] { return new POnTimer; }, 13},          {[] { return new PColorInit; }, 20},
      {[] { return new PSizeInit; }, 16},         {[] { return new PFrameInit; }, 9},
      {[] { return new Overlay; }, 69},           {[] { return new POperator; }, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SNode> node(c.make());
    EXPECT_EQ(Payload(node.get()).size(), c.bytes) << node->GetClassName();
  }
  // The fixed 22 bytes include the two 4-byte name lengths. The characters follow without a
  // terminator, so "abc.tga" costs 7 and "de.dds" 6.
  EXPECT_EQ(Payload(&renderer).size(), 22u + 7u + 6u) << "22 + the two names";
}

TEST(ParticleRecords, EmitterGoldenBytes) {
  PEmitter e;
  e.StartTime = 1.0f;
  // The two flags share one byte, 0x01 and 0x04 together giving 0x05.
  e.SetEmitterFlag(EMITTER_LOOPED, true);
  e.SetEmitterFlag(EMITTER_PLAY_FOREVER, true);
  e.TimeToLiveDelta = 0.5f;
  // Numbers are stored low byte first: 10.0 is 0x41200000 and appears as 00 00 20 41. The warmup
  // time is written with 1 added, so an emitter without warmup stores 1.0 and not 0.
  const Bytes expected = {
      0x00, 0x00, 0x80, 0x3F,  // StartTime 1
      0x00, 0x00, 0x20, 0x41,  // TotalTime 10
      0x05,                    // Looped | PlayForever
      0x00, 0x00, 0x80, 0x3F,  // WarmupTime 0 stored + 1
      0x00, 0x00, 0x20, 0x41,  // TimeToLive 10
      0x00, 0x00, 0x00, 0x3F,  // +/- 0.5
      0x01,                    // WorldSpace
  };
  EXPECT_EQ(Payload(&e), expected);
}

TEST(ParticleRecords, RendererGoldenBytes) {
  PRenderer r;
  r.Texture = "p.tga";
  // An empty name still takes its four length bytes, so the fields after it begin right behind
  // them.
  r.Texture2 = "";
  r.BlendMode = EffectBlendMode::Additive;
  r.Intensity = EffectIntensity::SuperIntense;
  // Four different bytes make the order visible: the lowest, 0x44, comes first. Blend mode and
  // intensity take one byte each, but the depth bias takes four.
  r.Tint = 0x11223344;
  r.RenderFlags = 0x23;
  r.ZBias = EffectZBias::Medium;
  const Bytes expected = {
      5, 0, 0, 0, 'p', '.', 't', 'g', 'a',  // Texture
      0, 0, 0, 0,                           // Texture2 (empty)
      1, 2,                                 // BlendMode, Intensity
      0x44, 0x33, 0x22, 0x11,               // Tint
      0x23, 0, 0, 0,                        // RenderFlags
      2, 0, 0, 0,                           // ZBias
  };
  EXPECT_EQ(Payload(&r), expected);
}

TEST(ParticleRecords, EveryClassRoundTripsThroughANodeStream) {
  particle_test::ManagerScope s;
  // Most makers with fields of their own set values that differ from one another, so a field that
  // is skipped or read in the wrong place changes the second record.
  std::vector<std::function<SNode*()>> makers = {
      [] {
        auto* e = new PConstEmitter;
        e->Rate = 7.5f;
        e->StartTime = 0.25f;
        // The stored value is 3, because 1 is added on writing. A reader that did not take it off
        // again would make the second record hold 4.
        e->WarmupTime = 2.0f;
        e->WorldSpace = false;
        e->TimeToLiveDelta = 1.5f;
        e->SetEmitterFlag(EMITTER_BY_DISTANCE | EMITTER_RANDOM_WARMUP, true);
        return e;
      },
      [] {
        auto* e = new PBurstEmitter;
        e->Number = 77;
        return e;
      },
      [] {
        auto* e = new PRampEmitter;
        // A ramp with an added key checks that the keys survive as well as the plain fields around
        // them.
        e->Ramp.AddKey(0.5f, 0.25f);
        e->Repeat = 3;
        e->MinRate = 1.0f;
        e->MaxRate = 9.0f;
        return e;
      },
      [] { return new PStaticEmitter; },
      [] { return new PModularEmitter; },
      [] { return new PEmitter; },
      [] { return new POperator; },
      [] { return new PInitializer; },
      [] {
        auto* t = new POnDeath;
        t->InheritPosition = false;
        t->Action = EffectTrigger::Stop;
        t->Damping = 0.5f;
        t->Timeout = 2.0f;
        return t;
      },
      [] {
        auto* t = new POnTimer;
        t->Time = 3.0f;
        return t;
      },
      [] { return new POnBirth; },
      [] { return new POnHitGround; },
      [] { return new POnHitWater; },
      [] { return new PTrigger; },
      [] {
        auto* c = new PColorInit;
        c->SetColor(0x80402010);
        c->dGreen = 4;
        return c;
      },
      [] {
        auto* c = new PColorRampInit;
        c->Ramp.AddKeyARGB(0.5f, 0xFF00FF00);
        return c;
      },
      [] {
        auto* z = new PSizeInit;
        z->SizeY = 3.0f;
        z->dSize = 1.0f;
        return z;
      },
      [] {
        auto* f = new PFrameInit;
        f->Rows = 3;
        f->FrameFlags = FRAME_SEQUENTIAL_INIT;
        return f;
      },
      [] {
        auto* r = new PRenderer;
        r->Texture = "spark.dds";
        r->BlendMode = EffectBlendMode::Additive;
        r->Intensity = EffectIntensity::Intense;
        r->RenderFlags = 0x3B;
        r->ZBias = EffectZBias::High;
        r->Tint = 0xFF00FF00;
        return r;
      },
      [] {
        auto* o = new Overlay;
        o->SizeX = 12.0f;
        o->ShiftY = -3.0f;
        o->USpeed = 0.5f;
        o->Color = 0x80FFFFFF;
        o->UV2 = Rct(0.25f, 0.5f, 0.5f, 0.25f);
        o->OverlayFlags = OVERLAY_ANIMATE | OVERLAY_SHIFT_BACK;
        return o;
      },
      [] {
        auto* e = new PEffect;
        // Here strings of different lengths, numbers and a moved local matrix share one record, so
        // a string read at the wrong length would shift what follows it.
        e->EffectFile = "Effects\\fire.c2m";
        e->Priority = 4;
        e->ParentBone = "Bip01 Head";
        e->StartTime = 1.0f;
        e->ActiveTime = 2.0f;
        e->Warmup = 0.5f;
        e->Flags = EFFECT_DEFAULT_VISIBLE;
        e->LocalTM.setTranslation(Vector3D(1, 2, 3));
        return e;
      },
  };
  for (const auto& make : makers) {
    SNode* node = make();
    // A name that is not empty puts the scene node's own part to the test too. The comparison
    // below therefore uses the whole record and not Payload, whose fixed offset needs an unnamed
    // node.
    node->SetName("n");
    // Comparing records instead of fields covers each stored value of every class with one check;
    // members that are not written are outside it.
    const Bytes before = Serialized(node);
    SNode* back = ReadBack(StreamOf(node));
    // The pointer is used on the next lines, so this has to be an ASSERT that ends the test.
    ASSERT_TRUE(back) << node->GetClassName();
    // ReadBack gets nothing but bytes, so the reader has to find the right class from the stream
    // itself.
    EXPECT_STREQ(back->GetClassName(), node->GetClassName());
    EXPECT_EQ(Serialized(back), before) << node->GetClassName();
  }
}

TEST(ParticleRecords, RecordsCutShortAreRefusedAndLeaveTheNode) {
  // Each pair makes one node with a changed field and one with defaults. If the reader stored
  // fields as it went, the changed value would turn up in the default node.
  struct Case {
    std::function<SNode*()> make;
    std::function<SNode*()> fresh;
  } cases[] = {
      {[] { auto* c = new PColorInit; c->SetColor(0x11223344); return c; }, [] { return new PColorInit; }},
      {[] { auto* e = new PConstEmitter; e->Rate = 9; return e; }, [] { return new PConstEmitter; }},
      {[] { auto* r = new PRenderer; r->Texture = "x.tga"; return r; }, [] { return new PRenderer; }},
      {[] { auto* o = new Overlay; o->SizeX = 3; return o; }, [] { return new Overlay; }},
      {[] { auto* t = new POnTimer; t->Time = 1; return t; }, [] { return new POnTimer; }},
      {[] { auto* n = new PWind; n->Shift = 3; return n; }, [] { return new PWind; }},
      {[] { auto* n = new PConeShooter; n->ConeAngle = 45; return n; }, [] { return new PConeShooter; }},
      {[] { auto* n = new PBoxPlacer; n->DX = 4; return n; }, [] { return new PBoxPlacer; }},
      {[] { auto* n = new PFrame; n->NRows = 9; return n; }, [] { return new PFrame; }},
      {[] { auto* n = new PAlphaRamp; n->Repeat = 3; return n; }, [] { return new PAlphaRamp; }},
      {[] { auto* n = new PTarget; n->Target.x = 2; return n; }, [] { return new PTarget; }},
      {[] { auto* n = new PConeRenderer; n->Height = 5; return n; }, [] { return new PConeRenderer; }},
      {[] { auto* n = new PMouseBind; n->Depth = 0.9f; return n; }, [] { return new PMouseBind; }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SNode> full(c.make());
    Bytes bytes = Serialized(full.get());
    // The reader starts with the payload size.
    Bytes record = {0, 0, 0, 0};
    // Leaving out just the last byte is the smallest possible cut: the earlier fields can all be
    // read and the failure comes at the very end. A colour initialiser has 14 + 20 = 34 bytes, so
    // its record here is the 4 size bytes and 33 more.
    record.insert(record.end(), bytes.begin(), bytes.end() - 1);
    std::unique_ptr<SNode> target(c.fresh());
    // The state is taken before the read and compared afterwards, so refusing is not enough:
    // values must reach the node only once the whole record has been read. The comparison covers
    // the class's own part, not the scene node's.
    const Bytes untouched = Payload(target.get());
    MemInStream in(record.data(), int32_t(record.size()));
    EXPECT_FALSE(target->Unserialize(in)) << full->GetClassName();
    EXPECT_EQ(Payload(target.get()), untouched) << full->GetClassName();
  }
}
