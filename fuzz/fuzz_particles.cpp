// Fuzz target of effect files as the particle system plays them: the bytes are read as a node stream with
// every particle class registered; a tree rooted in an emitter is spawned under two owners of one manager
// and stepped for 30 frames (both drawing passes into a null render system under a camera, a bumpy fake
// terrain, a fake model cache that answers every name with a box model and a one-second animation), then
// every instance is killed. Every particle class is registered, so every renderer, placer, shooter and
// operator a file names runs. Checked after every step:
//   - the particle count equals the slots in use, never above the pool; instances stay within the table;
//   - every instance's list is well linked (Prev/Next agree, each particle is alive, owned by that instance,
//     and met once), and no list is longer than the pool;
//   - after the kills and one more step both pools are empty;
//   - nothing hangs (the steps are bounded whatever the file asks for).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzNodes.h"
#include "FuzzSupport.h"
#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "engine/IMediaManager.h"
#include "engine/InstancePath.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine_base/kStream.h"
#include "math/rsDraw.h"
#include "particles/PEffect.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/ParticleLibrary.h"
#include "scene/Geometry.h"
#include "scene/Model.h"
#include "scene/SceneClassList.h"
#include "engine_root/SceneLibrary.h"
#include "support/NullRenderSystem.h"

namespace {

using fuzz_support::Check;

class BumpyGround : public ITerrain {
 public:
  float GetHeight(float x, float y) override { return (int(x) ^ int(y)) % 7 - 3.0f; }
  Vector3D& GetNormal(Vector3D& out, float x, float) override {
    out = Vector3D(0.0f, x > 0 ? 0.6f : -0.6f, 0.8f);
    return out;
  }
};

// Every model name is the box; every animation lasts a second.
class BoxModelCache : public IMediaManager {
 public:
  BoxModelCache() {
    root.flags |= NODE_PERSISTENT;
    auto* box = new Geometry;
    box->Mesh.create(8, 0, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
    for (int i = 0; i < 8; ++i)
      box->Mesh.getVertexXYZ(i) = Vector3D(i & 1 ? 50.f : -50.f, i & 2 ? 50.f : -50.f, i & 4 ? 50.f : -50.f);
    box->Mesh.setNVert(8);
    root.LinkChild(box);
  }
  int32_t GetModelID(const char* name) override { return name && *name ? 1 : -1; }
  SNode* GetModelRoot(int32_t id) override { return id == 1 ? &root : nullptr; }
  float GetAnimationLength(int32_t) override { return 1000.0f; }
  Model root;
};

BumpyGround g_Ground;
NullRenderSystem* g_RenderSystem = nullptr;
PerspCamera* g_Camera = nullptr;
PEffectManager* g_Manager = nullptr;

void CheckPools(PEffectManager& m) {
  int32_t used = 0;
  for (int32_t i = 0; i < PEffectManager::kPoolSize; ++i) used += m.ParticleState(i) != 0;
  Check(used == m.NumParticles, "the particle count is the slots in use");
  Check(m.NumParticles >= 0 && m.NumParticles <= PEffectManager::kPoolSize, "particles within the pool");
  Check(m.GetNumEmitterInstances() <= PEffectManager::kMaxInstances, "instances within the table");
  std::vector<bool> seen(size_t(PEffectManager::kPoolSize), false);
  for (int32_t s = 0; s < PEffectManager::kMaxInstances; ++s) {
    EmitterInstance* e = m.InstanceAtSlot(s);
    if (!e) continue;
    int32_t prev = -1, n = 0;
    for (int32_t i = e->Particles; i != -1; i = m.ParticleAt(i).Next) {
      Check(i >= 0 && i < PEffectManager::kPoolSize, "list index within the pool");
      Check(++n <= PEffectManager::kPoolSize, "list shorter than the pool");
      Check(!seen[size_t(i)], "a particle in one list, once");
      seen[size_t(i)] = true;
      const Particle& p = m.ParticleAt(i);
      Check(m.ParticleState(i) == 1, "listed particles are alive");
      Check(p.Owner == s, "listed particles belong to their instance");
      Check(p.Prev == prev, "links agree");
      prev = i;
    }
  }
}

// Releases the tree and frees its nodes (the pool never frees memory).
void Dispose(SNode* root) {
  const std::vector<SNode*> nodes = fuzz_support::NodesOf(root);
  if (!(root->flags & NODE_PERSISTENT)) {
    SNode holder;
    holder.LinkChild(root);
    holder.ReleaseChildren();
  }
  for (SNode* n : nodes) delete n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_particles");
  InstallSceneLibrary();
  OfferSceneClass("Overlay", &CreateSClass<Overlay>);
  ForceLinkSceneClasses();
  RegisterParticleClasses();
  g_Manager = new PEffectManager;
  SetActiveEffectManager(g_Manager);
  ActiveTerrain = &g_Ground;
  IMM = new BoxModelCache;
  g_RenderSystem = new NullRenderSystem;
  IRS = g_RenderSystem;
  g_Camera = new PerspCamera;
  g_Camera->SetPos(Vector3D(0.0f, -300.0f, 50.0f));
  g_Camera->SetDir(Vector3D(0.0f, 1.0f, 0.0f));
  g_Camera->SetViewport(Rct(0, 0, 640, 480));
  SetCurrentCamera(g_Camera);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  MemInStream in(data, int32_t(size));
  SNode* root = ReadNodeStream(in);
  if (!root) return 0;
  PEffectManager& m = *g_Manager;
  m.Clear();
  m.SetContext(0);
  ClearInstancePath();
  if (PEmitter* emitter = dynamic_cast<PEmitter*>(root)) {
    Matrix4D at = Matrix4D::identity;
    for (int32_t owner : {11, 12}) {
      PushInstanceID(owner);
      m.Spawn(emitter, -1, -1, false, -1, &at);
      PopInstanceID();
    }
    for (int step = 0; step < 30; ++step) {
      at.setTranslation(Vector3D(float(step), float(step % 3), 1.0f));
      for (int32_t owner : {11, 12}) {
        PushInstanceID(owner);
        m.SetTransformByPath(&at);
        PopInstanceID();
      }
      m.Update(step % 5 == 0 ? 0.0f : 0.05f * float(step % 4));
      IEffectManager& face = m;
      face.RenderNullLayer();
      face.Render();
      m.EndFrame();
      m.GetScreenCoverage();
      CheckPools(m);
      Check(GetInstancePath()->count == 0, "operators leave the instance path as they found it");
    }
    for (int32_t s = 0; s < PEffectManager::kMaxInstances; ++s)
      if (EmitterInstance* e = m.InstanceAtSlot(s)) m.Kill(e->Handle);
    m.Update(0.05f);
    Check(m.GetNumEmitterInstances() == 0, "killed instances are freed");
    Check(m.NumParticles == 0, "and their particles with them");
  }
  m.Clear();
  Dispose(root);
  return 0;
}
