// The particle library in the program: the model editor's four effect hooks, the effect manager in the
// root's "Frame" group, the model cache's hooks on an emitter model, effect nodes and attached effects
// playing through the real cache, and a damaged effect file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ParticleTestSupport.h"
#include "app_view/ModelEditorServices.h"
#include "engine_root/MediaManager.h"
#include "engine/NodePool.h"
#include "engine_root/Root.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "particles/PInitializers.h"
#include "platform/win/Path.h"
#include "particles/PRenderers.h"
#include "engine_root/Camera.h"
#include "math/rsDraw.h"
#include "scene/AttachedEffect.h"
#include "support/TestSupport.h"

using particle_test::Child;
using particle_test::ManagerScope;
using particle_test::QuadRenderer;

namespace fs = std::filesystem;

namespace {

// Every test calls this first, so each works when run alone or in another order. The
// function-local static runs the install on the first call of the process only; later calls find
// it done.
void InstallOnce() {
  static const bool done = [] {
    InstallParticleEffects();
    return true;
  }();
  (void)done;
}

// A resource root in a scratch folder with a model cache of its own.
class CacheScope {
 public:
  // The order matters: the old globals are saved first, then the current folder moves to the
  // scratch one, and the resource manager is registered and made current before the model cache is
  // built.
  CacheScope() {
    previousRm_ = IRM;
    previousMm_ = IMM;
    cwd_ = std::make_unique<testing_support::ChangeDir>(dir.path());
    rm_ = std::make_unique<ResourceManager>();
    rm_->RegisterPath("Models", "Models", 1);
    IRM = rm_.get();
    mm = std::make_unique<MediaManager>();
    IMM = mm.get();
  }
  // Both globals are put back before the objects they pointed to are destroyed, so neither is left
  // dangling. The cache goes before the resource manager, and the folder change ends before dir,
  // declared first and so destroyed last, goes away.
  ~CacheScope() {
    IMM = previousMm_;
    IRM = previousRm_;
    mm.reset();
    rm_.reset();
    cwd_.reset();
  }
  // The path is relative to the scratch folder, and missing parent folders are created. A failed
  // ASSERT here returns from this helper only: the calling test records the failure but runs on.
  void WriteModel(SNode* root, const std::string& rel) {
    const fs::path p = fs::path(dir.path()) / rel;
    fs::create_directories(p.parent_path());
    FOutStream out(p.c_str());
    ASSERT_FALSE(out.NoFile());
    ASSERT_TRUE(root->WriteNodeStream(out));
    out.CloseFile();
  }

  testing_support::ScratchDir dir;
  std::unique_ptr<MediaManager> mm;

 private:
  std::unique_ptr<testing_support::ChangeDir> cwd_;
  std::unique_ptr<ResourceManager> rm_;
  IResourceManager* previousRm_ = nullptr;
  IMediaManager* previousMm_ = nullptr;
};

// "Models/Effects/spark.c2m": a constant emitter with a renderer naming "spark.tga".
void WriteSparkEffect(CacheScope& c) {
  // The emitter lives on the stack, so only the written file outlasts this function; tests play
  // what the cache loads from it.
  PConstEmitter root;
  root.Rate = 10.0f;
  auto* r = Child<PRenderer>(&root);
  r->Texture = "spark.tga";
  c.WriteModel(&root, "Models/Effects/spark.c2m");
}

}  // namespace

TEST(ParticleWiring, ModelEditorHooksRunTheFourFrameOperationsInOrder) {
  InstallOnce();
  ManagerScope s;
  ASSERT_TRUE(ModelEditorServices.AdvanceEffects && ModelEditorServices.DrawEffectsPassA &&
              ModelEditorServices.DrawEffectsPassB && ModelEditorServices.EndEffectsFrame);
  PStaticEmitter e;
  auto* late = Child<QuadRenderer>(&e);
  late->SetRenderFlag(RENDER_NULL_LAYER, true);
  auto* normal = Child<QuadRenderer>(&e);
  const int32_t h = s.SpawnUnder(1, &e, &Matrix4D::identity);
  // The hook is given a step of 0, so any age the instance gains must come from the clock, moved
  // 50 ms here. The frame number moves along with it.
  particle_test::ClockMicros() += 50000;
  ++s.rs.Frame;
  ModelEditorServices.AdvanceEffects(0.0f);
  EXPECT_GT(s.manager->GetAge(h), 0.0f) << "Update (0) measured a step";
  EXPECT_EQ(s.CountParticles(h), 1);
  ModelEditorServices.DrawEffectsPassA();
  EXPECT_EQ(late->Log, (std::vector<std::string>{"Render", "Flush"}));
  EXPECT_TRUE(normal->Log.empty()) << "the null layer first";
  ModelEditorServices.DrawEffectsPassB();
  EXPECT_EQ(normal->Log, (std::vector<std::string>{"Render", "Flush"}));
  // Still the two entries of pass A: the second pass did not draw the null-layer renderer again.
  EXPECT_EQ(late->Log.size(), 2u);
  EXPECT_TRUE(s.manager->Instance(h)->Has(INSTANCE_TOUCHED));
  ModelEditorServices.EndEffectsFrame();
  EXPECT_FALSE(s.manager->Instance(h)->Has(INSTANCE_TOUCHED | INSTANCE_TRANSFORMED));

  SetEffectsHighlight(true);
  EXPECT_TRUE(s.manager->GetHighlightSelected()) << "the shell's effects flag";
}

TEST(ParticleWiring, FrameGroupHoldsTheEffectManagerWhileThereIsOne) {
  InstallOnce();
  for (bool withManager : {true, false}) {
    ManagerScope s;
    // The manager must be taken away before CreateDefaultScene, which is where the group is
    // filled.
    if (!withManager) SetActiveEffectManager(nullptr);
    Root root;
    root.CreateDefaultScene();
    SNode* frame = nullptr;
    for (SNode* c : root.children)
      if (c->name == "Frame") frame = c;
    ASSERT_TRUE(frame);
    bool found = false;
    for (SNode* c : frame->children) found |= c->name == "EffectManager";
    EXPECT_EQ(found, withManager);
    // Being present is not enough: the manager has to be the first child of the group.
    if (withManager) EXPECT_EQ(frame->children.front(), static_cast<SNode*>(s.manager.get()));
    for (SNode* c : frame->children) c->refCount = 1;  // the manager outlives this root
    root.children.clear();
  }
}

TEST(ParticleWiring, ModelCachePlacesAnEmitterModelAndLoadsItsRendererTextures) {
  InstallOnce();
  ManagerScope s;
  CacheScope c;
  WriteSparkEffect(c);
  // The name has a backslash and no "Models" in front, though the file lies in Models/Effects; the
  // registered folder has to bridge both.
  const int32_t id = IMM->GetModelID("Effects\\spark.c2m");
  SNode* root = IMM->GetModelRoot(id);
  ASSERT_TRUE(dynamic_cast<PConstEmitter*>(root));
  EXPECT_NE(std::find(s.rs.TextureRequests.begin(), s.rs.TextureRequests.end(), "spark.tga"),
            s.rs.TextureRequests.end())
      << "the renderer's texture asked for from the model's folder";
  // Three different coordinates, so an ignored matrix or swapped axes would show in the check of
  // World below.
  Matrix4D at = Matrix4D::identity;
  at.setTranslation(Vector3D(3, 4, 5));
  IMM->StartModel(id, at, 77);
  IMM->DrawModel();
  ASSERT_EQ(s.manager->GetNumEmitterInstances(), 1);
  const EmitterInstance* e = s.manager->InstanceAtSlot(0);
  ASSERT_TRUE(e);
  // The instance refers to the very root the cache holds, not to a copy, so the cache must outlive
  // its use.
  EXPECT_EQ(e->Emitter, root);
  EXPECT_TRUE(e->World.getTranslation().isEqual(Vector3D(3, 4, 5), 1e-6f));
  EXPECT_TRUE(e->Has(INSTANCE_TOUCHED));
}

TEST(ParticleWiring, EffectNodesAndAttachedEffectsPlayPerOwnerThroughTheCache) {
  InstallOnce();
  ManagerScope s;
  CacheScope c;
  WriteSparkEffect(c);
  IMM->SetOptionInt(1);
  TransformNode p1, p2;
  auto* a1 = Child<AttachedEffect>(&p1);
  auto* a2 = Child<AttachedEffect>(&p2);
  a1->Effect = a2->Effect = "Effects\\spark.c2m";
  a1->Render();
  a2->Render();
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 2) << "one instance per attached effect";
  // Drawing the same owner again has to find its existing instance; a new one per draw would make
  // the count 3.
  a1->Render();
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 2);

  PEffect node;
  node.SetEffectFile("Effects\\spark.c2m");
  node.Render();
  ASSERT_NE(node.Instance, -1) << "the effect file's root emitter, by the model root";
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 3);
  // The node is drawn before each step because an owner that stops drawing loses its instance. Ten
  // steps of 0.1 s at a rate of 10 give time for about ten births; the check asks only for more
  // than none.
  for (int frame = 0; frame < 10; ++frame) {
    node.Render();
    s.Step(0.1f);
  }
  EXPECT_TRUE(s.manager->IsValid(node.Instance));
  EXPECT_GT(s.CountParticles(node.Instance), 0);
}

TEST(ParticleWiring, DamagedEffectFileIsNamedOnceAndPlaysNothing) {
  InstallOnce();
  ManagerScope s;
  CacheScope c;
  // The length is explicit: 3 control bytes, 30 characters of text and the literal's closing zero
  // make 34.
  c.dir.Write("Models/Effects/bad.c2m", std::string("\x01\x02\x03garbage that is no node stream", 34));
  // The log may already hold text from other tests, so its earlier length is cut off below and
  // only what this test added is searched.
  const std::string before = testing_support::ReadWholeFile(platform::ResolvePath(Logger::GetPath()));
  PEffect node;
  node.SetEffectFile("Effects\\bad.c2m");
  // Three draws, so a load retried and reported on every frame would name the file three times.
  for (int frame = 0; frame < 3; ++frame) {
    node.Render();
    s.Step(0.1f);
  }
  EXPECT_EQ(node.Instance, -1);
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 0);
  EXPECT_EQ(s.manager->GetNumParticles(), 0);
  const std::string log = testing_support::ReadWholeFile(platform::ResolvePath(Logger::GetPath())).substr(before.size());
  size_t named = 0;
  // This counts each occurrence of "bad", not lines, so a message repeating the name within one
  // line would fail too.
  for (size_t at = log.find("bad"); at != std::string::npos; at = log.find("bad", at + 1)) ++named;
  EXPECT_EQ(named, 1u) << log;
}

// The milestone: two owners of one effect in the model editor's frame; each plays its own instance whose
// particles are born, initialised, killed and retired, and an owner no longer drawn lets its effect go.
TEST(ParticleWiring, EffectsPlayPerOwnerInTheModelEditorsFrame) {
  InstallOnce();
  ManagerScope s;
  CacheScope c;
  {
    // This block ends the written emitter's life before either owner plays the file.
    PConstEmitter root;
    root.Rate = 20.0f;
    root.TimeToLive = 0.5f;
    auto* colour = Child<PColorInit>(&root);
    colour->SetColor(0xFF336699);
    Child<QuadRenderer>(&root);
    c.WriteModel(&root, "Models/Effects/sparks.c2m");
  }
  PEffect first, second;
  first.SetEffectFile("Effects\\sparks.c2m");
  second.SetEffectFile("Effects\\sparks.c2m");
  int steady = 0;
  for (int frame = 0; frame < 40; ++frame) {
    first.Render();
    if (frame < 20) second.Render();
    particle_test::ClockMicros() += 25000;  // 25 ms between frames: steps of 50 ms
    ++s.rs.Frame;
    ModelEditorServices.AdvanceEffects(0.0f);
    ModelEditorServices.DrawEffectsPassA();
    ModelEditorServices.DrawEffectsPassB();
    ModelEditorServices.EndEffectsFrame();
    // This is the last frame that draws the second owner. 20 frames of 25 ms make 0.5 s, one full
    // lifetime, so the population has just levelled off at 20 * 0.5 = 10.
    if (frame == 19) {
      EXPECT_NE(first.Instance, second.Instance);
      EXPECT_EQ(s.manager->GetNumEmitterInstances(), 2);
      // 20 per second living half a second: about ten alive per instance, none older than that.
      EXPECT_NEAR(s.CountParticles(first.Instance), 10, 2);
      s.manager->ForEachParticle(*s.manager->Instance(first.Instance), [](Particle& p) {
        EXPECT_EQ(p.Color, 0xFF336699u) << "initialised";
        // The limit is the lifetime of 0.5 s plus one 50 ms step, since a particle can pass its
        // end between two steps.
        EXPECT_LE(p.Age, 0.55f) << "killed at the end of their life";
      });
      steady = s.manager->GetNumParticles();
    }
  }
  EXPECT_NEAR(steady, 20, 4);
  // By now the second owner has gone undrawn for 20 frames, half a second, while the first was
  // drawn throughout.
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 1) << "the second owner's instance timed out";
  EXPECT_TRUE(s.manager->IsValid(first.Instance));
  EXPECT_NEAR(s.manager->GetNumParticles(), 10, 2) << "its particles were retired with it";
}

// The shipped default effect, attached to two parents, plays per parent: after 30 frames each instance has
// living particles, moved by its shooter and force, and its billboards write quads.
TEST(ParticleWiring, TheShippedDefaultEffectPlaysPerParent) {
  InstallOnce();
  ManagerScope s;
  CacheScope c;
  c.dir.Write("Models/Effects/default.c2m",
              testing_support::ReadWholeFile(fs::path(MORVANE_SOURCE_DIR) / "data/Models/Effects/default.c2m"));
  PerspCamera camera;
  camera.SetPos(Vector3D(0, -600, 100));
  SetCurrentCamera(&camera);
  TransformNode p1, p2;
  auto* a1 = Child<AttachedEffect>(&p1);
  auto* a2 = Child<AttachedEffect>(&p2);
  a1->Effect = a2->Effect = "Effects\\default.c2m";
  for (int frame = 0; frame < 30; ++frame) {
    // The matrix stack is reset before the parents draw, so nothing left from the previous frame
    // carries into their placement.
    ResetWorldTMStack(nullptr);
    p1.Render();
    p2.Render();
    s.Step(1.0f / 30.0f, false);
    IEffectManager& face = *s.manager;
    face.RenderNullLayer();
    face.Render();
    s.manager->EndFrame();
  }
  ASSERT_EQ(s.manager->GetNumEmitterInstances(), 2);
  for (int32_t slot = 0; slot < 2; ++slot) {
    EmitterInstance* e = s.manager->InstanceAtSlot(slot);
    ASSERT_TRUE(e);
    int live = 0, moving = 0;
    // Comparing the two counts afterwards demands a speed above 1 from every living particle, not
    // just from some.
    s.manager->ForEachParticle(*e, [&](Particle& p) {
      ++live;
      moving += p.Velocity.norm() > 1.0f;
    });
    EXPECT_GT(live, 10) << slot;
    EXPECT_EQ(moving, live) << slot;
    PBillboardRenderer* billboards = nullptr;
    for (SNode* child : e->Emitter->children)
      if (auto* b = dynamic_cast<PBillboardRenderer*>(child)) billboards = b;
    ASSERT_TRUE(billboards) << "the default effect draws billboards";
  }
  // The call log is shared by both instances, so this proves that some batch was drawn, not one
  // per parent.
  EXPECT_NE(std::find(s.rs.Calls.begin(), s.rs.Calls.end(), "CommitShaderParams"), s.rs.Calls.end())
      << "the billboards drew their batches";
  // The camera is a local of this test, so the global pointer to it must be cleared before it goes
  // out of scope.
  SetCurrentCamera(nullptr);
  ResetWorldTMStack(nullptr);
}
