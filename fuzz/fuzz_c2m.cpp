// Fuzz target of the node-stream reader (ReadNodeStream), which reads model files (".c2m", ".x2m"), particle
// effect files and the copies made by Clone. Any bytes, read with node classes that have no payload of their
// own, a payload of every basic kind with a counted list, and a reference to another record, besides the
// scene, particle and world ("REFL") classes:
//   - read without crashing, without an assertion report, and without keeping a node of a failed read or
//     one the root does not reach;
//   - a tree that reads is well formed: the root has no parent and no reference, every child entry is a
//     node of the pool, a child's parent lists it, the links form no loop;
//   - a tree written, read and written again gives the same bytes as the next round; a clone is that tree;
//   - releasing the tree through its last reference empties the pool of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "FuzzNodes.h"
#include "FuzzSupport.h"
#include "engine/MemberLookup.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine_root/Root.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "engine_base/kXMLParser.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "particles/PEffect.h"
#include "particles/ParticleLibrary.h"
#include "scene/SceneClassList.h"
#include "engine_root/SceneLibrary.h"
#include "world/ReflectionMap.h"

namespace {

using fuzz_support::Check;
using fuzz_support::NodesOf;

// Every node of the fuzz classes counts itself while it lives.
int g_Live = 0;

class FzNode : public SNode {
 public:
  FzNode() { ++g_Live; }
  ~FzNode() override { --g_Live; }
};

class FzGroup : public FzNode {
 public:
  const char* GetClassName() const override { return "FzGroup"; }
  uint32_t GetClassID() const override { return MakeClassTag("GRUP"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("FzGroup", this); }
};

class FzItem : public FzNode {
 public:
  const char* GetClassName() const override { return "FzItem"; }
  uint32_t GetClassID() const override { return MakeClassTag("ITEM"); }
  void Expose(PropertyMap* map) override {
    map->SetSNodeClass("FzItem", this);
    map->AddIntField("Count", &count);
  }
  void Serialize(OutStream& s) override {
    SNode::Serialize(s);
    s << count << weight << label.c_str();
    WriteVector3D(s, position);
    WriteRct(s, extent);
    s << uint32_t(values.size());
    for (float v : values) s << v;
  }
  bool Unserialize(InStream& s) override {
    if (!SNode::Unserialize(s)) return false;
    s >> count >> weight;
    ReadString(s, label);
    ReadVector3D(s, position);
    ReadRct(s, extent);
    uint32_t n = 0;
    s >> n;
    for (uint32_t i = 0; i < n; ++i) {
      float v;
      if (s.Read(&v, 4) != 4) break;
      values.push_back(v);
    }
    return true;
  }
  int32_t count = 0;
  float weight = 0.0f;
  std::string label;
  Vector3D position;
  Rct extent;
  std::vector<float> values;
};

// Refers to another record of the stream that is neither its parent nor its child.
class FzRef : public FzNode {
 public:
  const char* GetClassName() const override { return "FzRef"; }
  uint32_t GetClassID() const override { return MakeClassTag("REFN"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("FzRef", this); }
  void Serialize(OutStream& s) override {
    SNode::Serialize(s);
    s << NodeStreamIndexOf(target);
  }
  bool Unserialize(InStream& s) override {
    if (!SNode::Unserialize(s)) return false;
    s >> targetIndex;
    return true;
  }
  void ResolveLinks() override {
    SNode::ResolveLinks();
    target = NodeStreamNodeAt(targetIndex);
  }
  int32_t targetIndex = -1;
  SNode* target = nullptr;
};

class Bytes : public OutStream {
 public:
  uint32_t OnWrite(const void* data, uint32_t n) override {
    text.append(static_cast<const char*>(data), n);
    return n;
  }
  std::string text;
};

std::string Written(SNode* root) {
  Bytes out;
  Check(root->WriteNodeStream(out), "write");
  return out.text;
}

SNode* Read(const std::string& bytes) {
  MemInStream in(reinterpret_cast<const unsigned char*>(bytes.data()), int32_t(bytes.size()));
  return ReadNodeStream(in);
}

// No loop through child links, checked by a walk that marks the nodes on its path.
bool HasLoop(SNode* n, std::unordered_set<SNode*>& onPath, std::unordered_set<SNode*>& done, int depth) {
  if (depth > kMaxNodeStreamDepth + 1) return true;
  if (done.count(n)) return false;
  if (!onPath.insert(n).second) return true;
  for (SNode* c : n->children)
    if (HasLoop(c, onPath, done, depth + 1)) return true;
  onPath.erase(n);
  done.insert(n);
  return false;
}

void CheckTree(SNode* root) {
  Check(root->parent == nullptr, "root without parent");
  // A scene root holds a reference to itself from its construction.
  Check(root->refCount == 0 || dynamic_cast<Root*>(root) != nullptr, "root without references");
  NodePool* pool = GetNodePool();
  for (SNode* n : NodesOf(root)) {
    Check(pool->Get(n->id) == n, "node in the pool");
    if (n->parent) Check(n->parent->GetChildIndex(n) >= 0, "parent lists its child");
    for (SNode* c : n->children) Check(c != nullptr, "no null child entry");
  }
  std::unordered_set<SNode*> onPath, done;
  Check(!HasLoop(root, onPath, done, 0), "no loop");
}

// Releases the tree through its last reference and frees it; no node of it may stay in the pool.
void Dispose(SNode* root) {
  std::vector<SNode*> nodes = NodesOf(root);
  std::vector<uint32_t> ids;
  for (SNode* n : nodes) ids.push_back(n->id);
  if (!(root->flags & NODE_PERSISTENT)) {
    FzGroup holder;
    holder.LinkChild(root);
    holder.ReleaseChildren();
    for (size_t i = 0; i < nodes.size(); ++i)
      if (!(nodes[i]->flags & NODE_PERSISTENT) && nodes[i]->refCount <= 0)
        Check(GetNodePool()->Get(ids[i]) == nullptr, "released node leaves the pool");
  }
  for (SNode* n : nodes) delete n;
  for (uint32_t id : ids) Check(GetNodePool()->Get(id) == nullptr, "freed node leaves the pool");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  RegisterSClass<FzGroup>("FzGroup");
  RegisterSClass<FzItem>("FzItem");
  RegisterSClass<FzRef>("FzRef");
  // The scene library's node classes, so their records are read, written and cloned as model files hold
  // them.
  InstallSceneLibrary();
  OfferSceneClass("Overlay", &CreateSClass<Overlay>);
  // The world's reflection map ("REFL"), which the root's frame holds.
  OfferReflectionMapClass();
  ForceLinkSceneClasses();
  // And the particle classes, whose records effect files hold.
  RegisterParticleClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  const int liveBefore = g_Live;
  SNode* root = Read(input);
  if (!root) {
    Check(g_Live == liveBefore, "a failed read frees every node it made");
    return 0;
  }
  CheckTree(root);

  // The first write leaves out what the root does not own (its entries become -1); from then on a tree
  // reads back to the same bytes.
  std::string first = Written(root);
  SNode* again = Read(first);
  Check(again != nullptr, "written tree reads again");
  CheckTree(again);
  std::string second = Written(again);
  SNode* third = Read(second);
  Check(third != nullptr, "tree written twice reads again");
  Check(Written(third) == second, "tree reads back to the same bytes");

  SNode* copy = root->CloneNode();
  Check(copy != nullptr, "clone");
  Check(Written(copy) == second, "clone writes what the tree reads back to");

  XMLElement* xml = root->ToXML();
  delete xml;
  SNode* found = nullptr;
  ClassMember* member = nullptr;
  // Cameras list no members of their own (not even the node's name): the lookup then starts below them.
  PropertyMap* rootMembers = GetClassRegistry()->GetPropertyMap(root->GetClassName());
  if (rootMembers && rootMembers->FindMember("Name"))
    Check(FindNodeMember(root, "Name", &found, &member) && found == root, "member lookup starts at the root");

  Dispose(copy);
  Dispose(third);
  Dispose(again);
  Dispose(root);
  Check(g_Live == liveBefore, "every node read is reachable from the root");
  return 0;
}

// The HUD library's classes (screen sprite, cursors, controls) join the scene-class list before the
// initialisation registers it.
void InstallHudLibrary();
static const bool g_HudOffered = (InstallHudLibrary(), true);
