// Effect nodes, overlays, effect tables and the by-path and coverage operations of the manager interface,
// against a stand-in model cache that answers model roots by id.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>

#include "ParticleTestSupport.h"
#include "engine_root/Camera.h"
#include "engine/IMediaManager.h"
#include "math/rsDraw.h"
#include "particles/PEffect.h"
#include "platform/win/Time.h"
#include "engine_base/kLog.h"
#include "platform/win/Path.h"
#include "support/TestSupport.h"

using particle_test::ManagerScope;

namespace {

// Model ids by name; each id's root is an emitter the test gives.
class FakeModelCache : public IMediaManager {
 public:
  // A null name counts as empty, and empty or unlisted names give -1. The lookup uses find, so
  // asking for an unknown name does not add an entry that would later answer with id 0.
  int32_t GetModelID(const char* name) override {
    const std::string n = name ? name : "";
    if (n.empty()) return -1;
    auto it = ids.find(n);
    return it == ids.end() ? -1 : it->second;
  }
  SNode* GetModelRoot(int32_t id) override {
    auto it = roots.find(id);
    return it == roots.end() ? nullptr : it->second;
  }
  std::map<std::string, int32_t> ids;
  std::map<int32_t, SNode*> roots;
};

// Puts the fake cache in the global IMM for one test. The cache member exists before the
// constructor body points IMM at it, and the destructor body restores the earlier pointer before
// the cache is destroyed.
class CacheScope {
 public:
  CacheScope() : previous_(IMM) { IMM = &cache; }
  ~CacheScope() { IMM = previous_; }
  FakeModelCache cache;

 private:
  IMediaManager* previous_;
};

}  // namespace

TEST(EffectNodes, EachEffectNodePlaysItsOwnInstanceAndKeepsIt) {
  ManagerScope s;
  CacheScope c;
  PConstEmitter fire;
  c.cache.ids["Effects\\fire.c2m"] = 3;
  c.cache.roots[3] = &fire;
  PEffect a, b;
  a.SetEffectFile("Effects\\fire.c2m");
  b.SetEffectFile("Effects\\fire.c2m");
  a.LocalTM.setTranslation(Vector3D(1, 0, 0));
  a.Render();
  b.Render();
  ASSERT_NE(a.Instance, -1);
  ASSERT_NE(b.Instance, -1);
  EXPECT_NE(a.Instance, b.Instance);
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 2);
  EXPECT_TRUE(s.manager->Instance(a.Instance)->World.getTranslation().isEqual(Vector3D(1, 0, 0), 1e-6f));
  EXPECT_TRUE(s.manager->Instance(a.Instance)->Has(INSTANCE_TOUCHED));
  // Rendering has to take off the path whatever it pushed; an id left behind would become part of
  // the key of later lookups.
  EXPECT_EQ(GetInstancePath()->count, 0);

  const int32_t kept = a.Instance;
  // Thirty steps of 0.05 s make 1.5 s. Node a is rendered before each step and keeps its instance;
  // b was rendered once before the loop and goes untouched far past the limit that the next test
  // measures.
  for (int frame = 0; frame < 30; ++frame) {
    a.Render();
    s.Step(0.05f);
  }
  EXPECT_EQ(a.Instance, kept) << "found again by its path every frame";
  EXPECT_TRUE(s.manager->IsValid(kept));
  EXPECT_FALSE(s.manager->IsValid(b.Instance)) << "no longer rendered: timed out";

  // The same node under two owners (two model instances carrying it) plays twice.
  PushInstanceID(500);
  // Owner 500 on the path gives the same node a different key, so the kept instance is not found
  // and a new one starts. The single Instance field now holds the handle for the last owner.
  a.Render();
  PopInstanceID();
  EXPECT_NE(a.Instance, kept);
}

// Pins the timeout from both sides: after the step that uses up the Render, 16 untouched steps
// (0.8 s) leave the handle valid and the 17th (0.85 s) ends it. Another step length needs other
// frame counts.
TEST(EffectNodes, RemovedEffectDiesAtTheSeventeenthFrame) {
  ManagerScope s;
  CacheScope c;
  PConstEmitter fire;
  c.cache.ids["fire"] = 0;
  c.cache.roots[0] = &fire;
  PEffect e;
  e.SetEffectFile("fire");
  e.Render();
  const int32_t h = e.Instance;
  s.Step(0.05f);  // the frame it was drawn in
  for (int frame = 1; frame <= 16; ++frame) {
    s.Step(0.05f);
    ASSERT_TRUE(s.manager->IsValid(h)) << frame;
  }
  s.Step(0.05f);
  EXPECT_FALSE(s.manager->IsValid(h));
}

TEST(EffectNodes, ChangingTheFileForgetsTheInstanceAndAMissingFilePlaysNothing) {
  ManagerScope s;
  CacheScope c;
  PConstEmitter fire, smoke;
  // Filled before the file is set, because the name is resolved on assignment: EffectModel is
  // checked below with no Render in between.
  c.cache.ids = {{"fire", 0}, {"smoke", 1}};
  c.cache.roots = {{0, &fire}, {1, &smoke}};
  PEffect e;
  PropertyMap map;
  e.Expose(&map);
  ASSERT_TRUE(map.FindMember("EffectFile")->FromString(&e, "fire"));
  e.Render();
  EXPECT_NE(e.Instance, -1);
  ASSERT_TRUE(map.FindMember("EffectFile")->FromString(&e, "smoke"));
  // The handle is cleared by the change itself. If it stayed until the next Render, the node could
  // go on driving the fire instance under the new name.
  EXPECT_EQ(e.Instance, -1);
  EXPECT_EQ(e.EffectModel, 1);
  ASSERT_TRUE(map.FindMember("EffectFile")->FromString(&e, "missing"));
  // The cache answers -1 for this name, so Render starts nothing; the name itself is still kept.
  e.Render();
  EXPECT_EQ(e.Instance, -1);
  EXPECT_EQ(std::string(e.GetEffectFile()), "missing");
  e.SetEffectFile(std::string(400, 'x').c_str());
  EXPECT_EQ(e.EffectFile.size(), PEffect::kMaxFileName);
}

TEST(EffectNodes, EffectNodeMembers) {
  PEffect e;
  PropertyMap map;
  e.Expose(&map);
  std::vector<std::string> names;
  for (ClassMember* m : map.members) names.push_back(m->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Invisible", "DrawGizmo", "DrawAABB", "Scale", "PosX", "PosY",
                                             "PosZ", "RotX", "RotY", "RotZ", "Priority", "DefaultVisible",
                                             "EffectFile"}));
  EXPECT_EQ(map.FindMember("EffectFile")->typeName, "#effect");
}

TEST(EffectNodes, OverlayWithoutCameraIsTheShiftedTwoByTwoQuad) {
  SetCurrentCamera(nullptr);
  Overlay o;
  o.SizeX = 4.0f;
  o.SizeY = 2.0f;
  o.ShiftX = 2.0f;
  o.ShiftY = -1.0f;
  Matrix4D top = Matrix4D::identity;
  top.setTranslation(Vector3D(10, 20, 30));
  ResetWorldTMStack(&top);
  Vector3D c[4];
  o.Corners(c);
  // Without a camera the sizes act as divisors of the shift: 2 / 4 = 0.5 and -1 / 2 = -0.5 move
  // the square that runs from -1 to 1. Its upper left (-1, 1) becomes (-0.5, 0.5), its lower right
  // (1, -1) becomes (1.5, -1.5), and the world matrix on the stack adds (10, 20, 30).
  EXPECT_TRUE(c[0].isEqual(Vector3D(-0.5f, 0.5f, 0) + Vector3D(10, 20, 30), 1e-5f));
  EXPECT_TRUE(c[3].isEqual(Vector3D(1.5f, -1.5f, 0) + Vector3D(10, 20, 30), 1e-5f));
  ResetWorldTMStack(nullptr);
}

TEST(EffectNodes, OverlayFacesTheCamera) {
  PerspCamera camera;
  camera.SetDir(Vector3D(0, 1, 0));
  camera.SetPos(Vector3D(0, -100, 0));
  SetCurrentCamera(&camera);
  ResetWorldTMStack(nullptr);
  Overlay o;
  o.SizeX = 3.0f;
  o.SizeY = 5.0f;
  Vector3D c[4];
  o.Corners(c);
  // Corner 0 to 1 runs along the width and 2 to 0 along the height. With a camera the sizes are
  // half extents: 3 gives an edge of 6 and 5 an edge of 10. Facing the camera means both edges are
  // at right angles to the view direction.
  const Vector3D across = c[1] - c[0], down = c[0] - c[2];
  EXPECT_NEAR(across.norm(), 6.0f, 1e-4f);
  EXPECT_NEAR(down.norm(), 10.0f, 1e-4f);
  EXPECT_NEAR(across.dot(camera.GetViewDir()), 0.0f, 1e-4f);
  EXPECT_NEAR(down.dot(camera.GetViewDir()), 0.0f, 1e-4f);
  EXPECT_TRUE(across.isColinear(camera.GetRight(), 1e-4f));
  // The camera lives on this test's stack, so the global pointer is cleared before it goes away.
  SetCurrentCamera(nullptr);
}

TEST(EffectNodes, OverlayScrollsOnlyWhenAnimated) {
  ManagerScope s;
  SetCurrentCamera(nullptr);
  Overlay o;
  o.USpeed = 0.5f;
  o.UV.x = 0.3f;
  o.Render();
  EXPECT_EQ(o.UV.x, 0.3f) << "not animated";
  o.OverlayFlags = OVERLAY_ANIMATE;
  std::vector<float> us;
  platform::FreezeTestClock();  // only the advances pass between the draws, whatever the machine's load
  for (int i = 0; i < 5; ++i) {
    o.Render();
    us.push_back(o.UV.x);
    platform::AdvanceTestClock(500);
  }
  platform::ResetTestClock();
  for (size_t i = 1; i < us.size(); ++i) {
    // The coordinate wraps at 1, so a step across the edge comes out negative: 0.8 to 0.05 is
    // -0.75, and adding 1 gives the expected 0.25. Comparing neighbours keeps the check
    // independent of where the first animated draw starts.
    float d = us[i] - us[i - 1];
    if (d < 0) d += 1.0f;
    EXPECT_NEAR(d, 0.25f, 1e-3f) << "a quarter per half second: a cycle every two seconds";
  }
  EXPECT_NE(std::find(s.rs.ShaderNames.begin(), s.rs.ShaderNames.end(), "overlay"), s.rs.ShaderNames.end());
}

// ---- Effect tables ----

namespace {

// The second entry holds the odd cases: another tag, which still makes an effect, a priority that
// is not a number, and a 1 for DefaultVisible, which does not set the flag. Elements it leaves out
// keep their defaults.
const char* kTable =
    "<Effects>\n"
    "  <Effect Name=\"Torch\">\n"
    "    <EffectFile>Effects\\fire.c2m</EffectFile>\n"
    "    <ParentBone>Hand</ParentBone>\n"
    "    <StartTime>1.5</StartTime>\n"
    "    <ActiveTime>4</ActiveTime>\n"
    "    <Priority>3</Priority>\n"
    "    <Warmup>0.5</Warmup>\n"
    "    <DefaultVisible>TRUE</DefaultVisible>\n"
    "    <Position>1 2 3</Position>\n"
    "    <Scale>2</Scale>\n"
    "  </Effect>\n"
    "  <Other Name=\"smoke\">\n"
    "    <Priority>abc</Priority>\n"
    "    <DefaultVisible>1</DefaultVisible>\n"
    "  </Other>\n"
    "</Effects>\n";

}  // namespace

TEST(EffectTables, EveryElementOfARow) {
  ManagerScope s;
  CacheScope c;
  c.cache.ids["Effects\\fire.c2m"] = 5;
  testing_support::ScratchDir dir;
  dir.Write("table.xml", kTable);
  const int32_t row = s.manager->LoadEffectTable((dir / "table.xml").c_str());
  ASSERT_EQ(row, 0);
  ASSERT_EQ(s.manager->GetTableRowSize(0), 2);
  PEffect* torch = s.manager->GetTableEffect(0, 0);
  EXPECT_EQ(torch->name, "Torch");
  EXPECT_EQ(torch->EffectFile, "Effects\\fire.c2m");
  EXPECT_EQ(torch->EffectModel, 5);
  EXPECT_EQ(torch->ParentBone, "Hand");
  EXPECT_EQ(torch->StartTime, 1.5f);
  EXPECT_EQ(torch->ActiveTime, 4.0f);
  EXPECT_EQ(torch->Priority, 3);
  EXPECT_EQ(torch->Warmup, 0.5f);
  EXPECT_EQ(torch->Flags, EFFECT_DEFAULT_VISIBLE);
  EXPECT_TRUE(torch->LocalTM.getTranslation().isEqual(Vector3D(1, 2, 3), 1e-6f));
  EXPECT_NEAR(torch->GetScale(), 2.0f, 1e-6f);
  PEffect* smoke = s.manager->GetTableEffect(0, 1);
  EXPECT_EQ(smoke->Priority, 0) << "a value that does not parse leaves the default";
  EXPECT_EQ(smoke->Flags, 0u);
  EXPECT_NEAR(smoke->GetScale(), 1.0f, 1e-6f);

  EXPECT_EQ(s.manager->LoadEffectTable((dir / "table.xml").c_str()), 1) << "a second load: a second row";
  EXPECT_EQ(s.manager->GetNumTableRows(), 2);
  // Names are compared without regard to case, and the answer is the column in the row, not a node
  // id.
  EXPECT_EQ(s.manager->FindInTableRow(1, "SMOKE"), 1);
  EXPECT_EQ(s.manager->FindInTableRow(1, "rain"), -1);
  EXPECT_EQ(s.manager->FindInTableRow(7, "Torch"), -1) << "a missing row finds nothing";
  EXPECT_EQ(s.manager->GetTableRowSize(7), 0);
  EXPECT_EQ(s.manager->GetTableEffect(0, 2), nullptr);
}

TEST(EffectTables, UnreadableTablesAddNoRow) {
  ManagerScope s;
  testing_support::ScratchDir dir;
  // Priority is not closed, so the markup does not parse. A null path, an absent file and this
  // malformed one must each give -1 and leave no empty row, which would shift the index of the
  // next table.
  dir.Write("broken.xml", "<Effects><Effect Name=\"a\"><Priority>1</Effect>");
  EXPECT_EQ(s.manager->LoadEffectTable(nullptr), -1);
  EXPECT_EQ(s.manager->LoadEffectTable((dir / "none.xml").c_str()), -1);
  EXPECT_EQ(s.manager->LoadEffectTable((dir / "broken.xml").c_str()), -1);
  EXPECT_EQ(s.manager->GetNumTableRows(), 0);
  const std::string log = testing_support::ReadWholeFile(platform::ResolvePath(Logger::GetPath()));
  EXPECT_NE(log.find("Could not read effect table " + (dir / "broken.xml")), std::string::npos);
}

TEST(EffectTables, AttachShowsByDefaultAndLinksUnderTheBone) {
  ManagerScope s;
  CacheScope c;
  testing_support::ScratchDir dir;
  dir.Write("table.xml", kTable);
  ASSERT_EQ(s.manager->LoadEffectTable((dir / "table.xml").c_str()), 0);
  TransformNode model;
  auto* hand = particle_test::Child<TransformNode>(&model);
  hand->SetName("Hand");
  EXPECT_FALSE(s.manager->AttachTableRow(0, -1)) << "no node";
  // The model is passed by node id and the bone is looked up by name below it, so Hand must be
  // linked and named before the call. The result is true even though smoke names no bone and stays
  // unlinked.
  EXPECT_TRUE(s.manager->AttachTableRow(0, int32_t(model.id)));
  PEffect* torch = s.manager->GetTableEffect(0, 0);
  PEffect* smoke = s.manager->GetTableEffect(0, 1);
  EXPECT_FALSE(torch->GetFlag(NODE_INVISIBLE));
  EXPECT_TRUE(smoke->GetFlag(NODE_INVISIBLE)) << "hidden even without a bone";
  EXPECT_EQ(torch->parent, hand);
  EXPECT_EQ(smoke->parent, nullptr);
  EXPECT_STREQ(torch->GetParentBoneName(), "Hand");
}

TEST(EffectTables, TableEffectsRenderAndTakeAlphaAndEmissionByPath) {
  ManagerScope s;
  CacheScope c;
  PConstEmitter fire;
  c.cache.ids["Effects\\fire.c2m"] = 5;
  c.cache.roots[5] = &fire;
  testing_support::ScratchDir dir;
  dir.Write("table.xml", kTable);
  ASSERT_EQ(s.manager->LoadEffectTable((dir / "table.xml").c_str()), 0);
  Matrix4D at = Matrix4D::identity;
  at.setTranslation(Vector3D(0, 0, 10));
  EXPECT_FALSE(s.manager->RenderTableEffect(0, 5, &at));
  EXPECT_TRUE(s.manager->RenderTableEffect(0, 0, &at));
  PEffect* torch = s.manager->GetTableEffect(0, 0);
  ASSERT_NE(torch->Instance, -1);
  EmitterInstance* e = s.manager->Instance(torch->Instance);
  EXPECT_TRUE(e->World.getTranslation().isEqual(Vector3D(1, 2, 13), 1e-5f)) << "local (1, 2, 3), then m";
  // Both setters reach the instance that rendering this row and column started, so the effect has
  // to be rendered first.
  s.manager->SetTableEffectAlpha(0, 0, 0.25f);
  s.manager->SetTableEffectEmission(0, 0, 3.0f);
  EXPECT_EQ(e->Alpha, 0.25f);
  EXPECT_EQ(e->EmissionScale, 3.0f);
  EXPECT_EQ(GetInstancePath()->count, 0);
}

// ---- The interface by path ----

TEST(EffectInterface, ByPathCallsWithoutAnInstanceChangeNothing) {
  ManagerScope s;
  PConstEmitter e;
  const int32_t h = s.SpawnUnder(1, &e);
  // The instance is keyed under owner 1, so with 2 on the path the calls below look up a key that
  // has no instance. They must fall through quietly, neither touching owner 1's instance nor
  // raising PendingKills.
  PushInstanceID(2);
  s.manager->SetAlphaByPath(0.5f);
  s.manager->SetEmissionScaleByPath(0.0f);
  s.manager->KillByPath();
  const Vector3D target(1, 2, 3);
  s.manager->SetTargetPointByPath(&target);
  s.manager->SetTransformByPath(&Matrix4D::identity);
  EXPECT_EQ(s.manager->GetAgeByPath(), 0.0f);
  PopInstanceID();
  const EmitterInstance* i = s.manager->Instance(h);
  EXPECT_EQ(i->Alpha, 1.0f);
  EXPECT_EQ(i->EmissionScale, 1.0f);
  EXPECT_FALSE(i->Has(INSTANCE_KILLED));
  EXPECT_FALSE(s.manager->PendingKills);

  PushInstanceID(1);
  s.manager->SetAlphaByPath(0.5f);
  s.manager->SetTargetPointByPath(&target);
  PopInstanceID();
  EXPECT_EQ(i->Alpha, 0.5f);
  EXPECT_TRUE(i->TargetPoint.isEqual(target, 1e-6f));
  EXPECT_EQ(s.manager->GetEmitterTotalTime(h), 10.0f);
  EXPECT_EQ(s.manager->GetEmitterTotalTime(-1), 0.0f);
}

TEST(EffectInterface, SettersAndCountersThroughIEM) {
  ManagerScope s;
  IEffectManager* m = IEM;
  ASSERT_EQ(m, static_cast<IEffectManager*>(s.manager.get()));
  m->SetColor(0xFF00FF00);
  EXPECT_EQ(m->GetColor(), 0xFF00FF00u);
  // Set before the spawn: the new instance is expected to carry the flag and the keep-alive of 3
  // from its creation on.
  m->SetAutoUpdate(true, 3.0f, 0.5f);
  PConstEmitter e;
  const int32_t h = s.SpawnUnder(1, &e);
  EXPECT_TRUE(s.manager->Instance(h)->Has(INSTANCE_AUTO_UPDATE));
  EXPECT_EQ(s.manager->Instance(h)->KeepAlive, 3.0f);
  m->SetContext(4);
  EXPECT_EQ(m->GetContext(), 4);
  m->SetHighlightSelected(true);
  EXPECT_TRUE(m->GetHighlightSelected());
  m->SetTransform(h, &Matrix4D::identity);
  EXPECT_EQ(s.manager->Instance(h)->Color, 0xFF00FF00u) << "transforms give the manager's colour";
  EXPECT_EQ(m->GetNumEmitterInstances(), 1);
}

TEST(EffectInterface, ScreenCoverageAtAKnownCamera) {
  ManagerScope s;
  OrthoCamera camera;
  camera.SetDir(Vector3D(0, 0, -1));
  camera.SetPos(Vector3D(0, 0, 100));
  camera.SetViewport(Rct(0, 0, 200, 200));
  camera.SetProjection(200.0f, 1.0f, 1000.0f, 1.0f);
  SetCurrentCamera(&camera);
  PStaticEmitter e;
  auto* r = particle_test::Child<PRenderer>(&e);
  (void)r;
  const int32_t h = s.SpawnUnder(1, &e);
  s.Step(0.1f);
  Particle& p = s.manager->ParticleAt(s.manager->Instance(h)->Particles);
  // Set by hand after the step that created the particle. The negative x counts by its magnitude,
  // 3 pixels, so the area stays positive: 0.5 x 0.5625 = 0.28125.
  p.Size = Vector3D(-3, 2, 0);
  // The particle at the origin, the screen centre; one unit is one pixel. Q = (right x 3, 3) + (P, 1) lands
  // 3 / (1 + 3) pixels to the right: half of (3/4)^2.
  EXPECT_NEAR(s.manager->GetScreenCoverage(), 0.5f * 0.75f * 0.75f, 1e-4f);
  EXPECT_GT(s.manager->GetScreenCoverage(), 0.0f);

  // Emptied after the instance has started: renderers are looked for at the time of the call, so
  // the coverage drops to 0 while the particle still exists.
  e.children.clear();
  EXPECT_EQ(s.manager->GetScreenCoverage(), 0.0f) << "emitters without renderers cover nothing";
  SetCurrentCamera(nullptr);
  EXPECT_EQ(s.manager->GetScreenCoverage(), 0.0f);
}
