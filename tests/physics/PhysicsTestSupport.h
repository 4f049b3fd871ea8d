// Shared set-up of the physics tests: classes registered once, the shared world put back to its defaults,
// small scenes built in code (a transform node driven by a body, shapes, joints), frames rendered under a
// fixed-step system, streams written to memory and read back, and subtrees freed at the end of a test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <unordered_set>
#include <vector>

#include "scene/BasicNodes.h"
#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "physics/Body.h"
#include "physics/CollideGeom.h"
#include "physics/CollideSpace.h"
#include "physics/JointTypes.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsSystem.h"
#include "physics/PushForce.h"
#include "platform/win/Time.h"
#include "engine_root/SceneLibrary.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformNode.h"

namespace physics_test {

inline void RegisterOnce() {
  scene_test::RegisterClassesOnce();
  InstallPhysicsLibrary();
}

// The nodes a subtree owns (those whose parent is the node listing them), children before their node.
// Linked children, listed by a node that does not own them (a joint listing its bodies), are left out.
inline void CollectOwned(SNode* node, std::vector<SNode*>& order, std::unordered_set<SNode*>& seen) {
  if (!node || !seen.insert(node).second) return;
  for (SNode* c : node->children)
    if (c && c->parent == node) CollectOwned(c, order, seen);
  order.push_back(node);
}

// Frees subtrees built in code, owned children first, then their node. Every node is found before any is
// freed: a node may still list, as a linked child, one that an earlier subtree owned.
inline void DestroyAll(const std::vector<SNode*>& roots) {
  std::vector<SNode*> order;
  std::unordered_set<SNode*> seen;
  for (SNode* root : roots) CollectOwned(root, order, seen);
  for (SNode* n : order) n->children.clear();
  for (SNode* n : order) delete n;
}
inline void Destroy(SNode* node) { DestroyAll({node}); }

template <class T>
T* Add(SNode* parent, const char* name = nullptr) {
  T* node = new T;
  if (name) node->SetName(name);
  if (parent) parent->LinkChild(node);
  return node;
}

// A transform node at `pos` (also its stored matrix).
inline TransformNode* AddTransform(SNode* parent, const Vector3D& pos, const char* name = nullptr,
                                   const Vector3D& scale = Vector3D(1, 1, 1)) {
  auto* t = Add<TransformNode>(parent, name);
  t->LocalTM = Matrix4D::identity;
  t->LocalTM.m[0][0] = scale.x;
  t->LocalTM.m[1][1] = scale.y;
  t->LocalTM.m[2][2] = scale.z;
  t->LocalTM.setTranslation(pos);
  t->InitialTM = t->LocalTM;
  return t;
}

using scene_test::ClassPayload;
using scene_test::ReadStream;
using scene_test::WriteStream;

// Reads what `from` serialises into `to`, as the stream reader hands a record over (size first).
inline bool RoundTrip(SNode& from, SNode& to) {
  MemOutStream out(1 << 16);
  from.Serialize(out);
  std::vector<unsigned char> bytes(4);
  const uint32_t size = uint32_t(out.GetTotalBytesWritten());
  std::memcpy(bytes.data(), &size, 4);
  bytes.insert(bytes.end(), MemOutStream::s_pBuf, MemOutStream::s_pBuf + size);
  MemInStream in(bytes.data(), int32_t(bytes.size()));
  return to.Unserialize(in);
}

inline std::vector<unsigned char> Floats(std::initializer_list<float> values) {
  std::vector<unsigned char> bytes;
  for (float v : values) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  return bytes;
}

// Lists `node` among `holder`'s children without taking it over (a linked child): the owner stays.
inline void LinkTo(SNode* holder, SNode* node) {
  SNode* owner = node->parent;
  holder->LinkChild(node);
  node->parent = owner;
}

// The standard groups of a physics object.
inline SNode* Bodies(PhysicsObject* o) { return o->FindNodeByName("Bodies"); }
inline JointCluster* Joints(PhysicsObject* o) { return dynamic_cast<JointCluster*>(o->FindNodeByName("Joints")); }
inline CollideSpace* Collidable(PhysicsObject* o) {
  return dynamic_cast<CollideSpace*>(o->FindNodeByName("Collidable"));
}

// Each test starts from the shared world's defaults and ends with the test clock back at 0.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterOnce();
    PhysicsSystem* s = GetPhysicsSystem();
    s->SetWorldScale(0.01f);
    s->SetERP(0.9f);
    s->SetCFM(0.001f);
    s->SetEarthGravity();
    SetStepRecorder(nullptr);
    system_.fixedStep = true;
  }
  void TearDown() override {
    SetStepRecorder(nullptr);
    DestroyAll(std::vector<SNode*>(owned_.rbegin(), owned_.rend()));
    platform::ResetTestClock();
  }

  // A root freed at the end of the test.
  template <class T = Group>
  T* Root(const char* name = nullptr) {
    T* node = Add<T>(nullptr, name);
    owned_.push_back(node);
    return node;
  }

  // A physics object with the standard layout.
  PhysicsObject* Layout() {
    auto* object = Root<PhysicsObject>("Object");
    object->Init();
    return object;
  }
  // A body driving a new transform node at pos, both named; the transform node is linked to the body first
  // and then owned by the physics object (so "Reset" restores it).
  Body* AddBodyAt(PhysicsObject* o, const Vector3D& pos, const char* name, float mass = 1.0f) {
    TransformNode* t = AddTransform(nullptr, pos, name);
    auto* body = Add<Body>(Bodies(o), name);
    body->LinkChild(t);
    o->LinkChild(t);
    body->Rename();
    body->mass = mass;
    return body;
  }

  // Frames: the scene renders (bodies write back, joints, contacts), then the fixed-step system steps.
  void Frames(SNode* scene, int n) {
    for (int i = 0; i < n; ++i) {
      scene->Render();
      platform::AdvanceTestClock(16);
      system_.Render();
    }
  }

  PhysicsSystem system_;
  std::vector<SNode*> owned_;
};

}  // namespace physics_test
