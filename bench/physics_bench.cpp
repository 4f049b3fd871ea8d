// CPU time of one physics frame: N boxes of 100 units stacked in towers of ten on a ground plane, in a hash
// space, under a fixed-step system. One iteration is one frame: the bodies write their poses back, the space
// makes the frame's contacts, the world steps. "contacts" is the contact joints of the last frame.
//   build/default/bench/physics_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scene/BasicNodes.h"
#include "engine/kClassRegistry.h"
#include "physics/Body.h"
#include "physics/CollideGeom.h"
#include "physics/CollideSpace.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsSystem.h"
#include "platform/win/Time.h"
#include "engine_root/SceneLibrary.h"
#include "scene/TransformNode.h"

namespace {

struct Towers {
  PhysicsObject* object = nullptr;
  CollideSpace* space = nullptr;
  std::vector<SNode*> all;
};

Towers Build(int n) {
  static const bool registered = [] {
    InstallSceneLibrary();
    ForceLinkSceneClasses();
    InstallPhysicsLibrary();
    return true;
  }();
  (void)registered;
  Towers t;
  t.object = new PhysicsObject;
  t.object->Init();
  SNode* bodies = t.object->FindNodeByName("Bodies");
  t.space = dynamic_cast<CollideSpace*>(t.object->FindNodeByName("Collidable"));
  auto* ground = new CollidePlane;
  t.space->LinkChild(ground);
  const int towers = (n + 9) / 10;
  const int side = int(std::ceil(std::sqrt(double(towers))));
  for (int i = 0; i < n; ++i) {
    const int tower = i / 10, level = i % 10;
    auto* node = new TransformNode;
    node->LocalTM.setTranslation(Vector3D(float(tower % side) * 300.0f, float(tower / side) * 300.0f,
                                          50.0f + 100.0f * float(level)));
    node->InitialTM = node->LocalTM;
    auto* body = new Body;
    body->LinkChild(node);
    t.object->LinkChild(node);
    body->Rename();
    bodies->LinkChild(body);
    auto* box = new CollideBox;
    box->SetBody(body);
    t.space->LinkChild(box);
  }
  return t;
}

void Free(SNode* node) {
  std::vector<SNode*> owned;
  for (SNode* c : node->children)
    if (c && c->parent == node) owned.push_back(c);
  node->children.clear();
  for (SNode* c : owned) Free(c);
  delete node;
}

void Frame(benchmark::State& state, StepMode mode) {
  Towers t = Build(int(state.range(0)));
  PhysicsSystem system;
  system.fixedStep = true;
  system.stepMode = mode;
  // Start the clock and let the first contacts form.
  for (int i = 0; i < 3; ++i) {
    t.object->Render();
    platform::AdvanceTestClock(16);
    system.Render();
  }
  for (auto _ : state) {
    t.object->Render();
    platform::AdvanceTestClock(16);
    system.Render();
  }
  state.counters["contacts"] = t.space->nContacts;
  state.counters["pairs"] = t.space->nCollided;
  Free(t.object);
}

void BM_QuickStepFrame(benchmark::State& state) { Frame(state, StepMode::QuickStep); }
void BM_NormalFrame(benchmark::State& state) { Frame(state, StepMode::Normal); }

BENCHMARK(BM_QuickStepFrame)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalFrame)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
