// Fuzz target of physics scenes read from node streams: any bytes, read with the scene and physics classes
// registered, then rendered for three frames under a fixed-step physics system (bodies, joints, shapes and
// spaces hand what they read to ODE, which ends the process on a bad argument) and released:
//   - nothing aborts, trips an assertion report or leaves a node of the tree in the pool;
//   - the shared world keeps stepping afterwards.
// Seeds: the streams the physics tests write when MORVANE_PHYSICS_SEEDS names a folder.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FuzzNodes.h"
#include "FuzzSupport.h"
#include "scene/BasicNodes.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "physics/Body.h"
#include "physics/CollideGeom.h"
#include "physics/PhysicsSystem.h"
#include "platform/win/Time.h"
#include "engine_root/SceneLibrary.h"
#include "scene/Texture.h"

namespace {

using fuzz_support::Check;
using fuzz_support::NodesOf;

// Binds what a stream cannot store, as scene-building code would: bodies to their linked nodes, shapes to
// the body of the same name.
void Bind(SNode* root) {
  std::vector<SNode*> nodes = NodesOf(root);
  for (SNode* n : nodes)
    if (auto* b = dynamic_cast<Body*>(n)) b->Rename();
  for (SNode* n : nodes) {
    auto* g = dynamic_cast<CollideGeom*>(n);
    if (!g) continue;
    for (SNode* m : nodes)
      if (auto* b = dynamic_cast<Body*>(m); b && b->name == g->name) g->SetBody(b);
    g->SetPlacementNode(GetLinkedChild(g, 0));
  }
}

// Frees the tree. A node that something outside the tree also holds (a rendered root's default scene links
// the engine's shared texture manager, which keeps a reference of its own) stays alive with what it reaches,
// its links from the freed nodes dropped.
void Dispose(SNode* root) {
  const std::vector<SNode*> nodes = NodesOf(root);
  std::unordered_map<SNode*, int32_t> links;  // entries naming the node in the tree's child lists
  for (SNode* n : nodes)
    for (SNode* c : n->children) ++links[c];
  std::unordered_set<SNode*> kept;
  for (SNode* n : nodes) {
    const int32_t own = (n->flags & NODE_PERSISTENT) ? 1 : 0;
    if (n != root && n->refCount > links[n] + own)
      for (SNode* k : NodesOf(n)) kept.insert(k);
  }
  std::vector<uint32_t> ids;
  for (SNode* n : nodes) {
    if (kept.count(n)) continue;
    for (SNode* c : n->children) {
      if (!kept.count(c)) continue;
      --c->refCount;
      if (c->parent == n) c->parent = nullptr;
    }
  }
  for (SNode* n : nodes) {
    if (kept.count(n)) continue;
    ids.push_back(n->id);
    n->children.clear();
    delete n;
  }
  for (uint32_t id : ids) Check(GetNodePool()->Get(id) == nullptr, "freed node leaves the pool");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  InstallSceneLibrary();
  ForceLinkSceneClasses();
  InstallPhysicsLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  static PhysicsSystem system;
  system.fixedStep = true;
  MemInStream in(data, int32_t(size));
  SNode* root = ReadNodeStream(in);
  if (!root) return 0;
  Bind(root);
  for (int frame = 0; frame < 3; ++frame) {
    root->Render();
    platform::AdvanceTestClock(16);
    system.Render();
  }
  Dispose(root);
  // The world is still usable.
  system.Step();
  Check(GetPhysicsWorld() != nullptr, "the shared world lives on");
  return 0;
}
