/*
 * Keeps a scene node's child list, its children's reference counts and their parent pointers in
 * step, and renders and searches the tree they form. Linking adds a list entry and a reference
 * together; removal drops both, and the last release hands the child to the node pool. Adding by
 * class name takes a creator from the class registry and then links in the same way. The searches
 * run on SNodeIterator, which keeps its own stacks instead of recursing, while rendering recurses
 * and consults one process-wide transform-pass switch at each level.
 */
#include "engine/SNode.h"

#include <algorithm>

#include "engine/MemberBinding.h"
#include "engine/NodePool.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "math/Vector3D.h"

namespace {

// Shared by all nodes: while it stays on, every Render call skips children that are not transform
// nodes, so it must be turned off before ordinary drawing.
bool g_TransformPass = false;

SNode* AsNode(IReflected* object) { return object ? dynamic_cast<SNode*>(object) : nullptr; }

// A bool property over one flag bit.
ClassMember* FlagProperty(const char* name, uint16_t mask) {
  return new Property<SNode, bool>(
      name, nullptr, [mask](SNode& n) { return n.GetFlag(mask); },
      [mask](SNode& n, bool on) { n.SetFlag(mask, on); });
}

// The first node of the subtree (this node first) whose class has this name and, when a name is given,
// whose own name equals it.
SNode* FindOfClass(SNode* start, const char* className, const char* nodeName) {
  SNodeIterator it;
  for (it.Start(start); it.Current(); it.Next()) {
    SNode* n = it.CurrentNode();
    // The walk covers IReflected objects, so one that is not an SNode gives null here and is
    // stepped past without ending the search. Class names match in any letter case, node names
    // only exactly.
    if (!n || !EqualsIgnoreCase(n->GetClassName(), className)) continue;
    if (!nodeName || n->name == nodeName) return n;
  }
  return nullptr;
}

}  // namespace

SNode::SNode() { GetNodePool()->Register(this); }

SNode::~SNode() {
  // A node shown in an inspector or bound by a script must not leave links to freed memory behind.
  ReflectedDestroyed(this);
  GetNodePool()->Forget(this);
}

void SNode::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("SNode", this);
  map->Add(new Property<SNode, const char*>(
      "Name", nullptr, [](SNode& n) { return n.GetName(); }, [](SNode& n, const char* t) { n.SetName(t); }));
  map->Add(new Property<SNode, const char*>("Class", nullptr, [](SNode& n) { return n.GetClassName(); }));
  map->Add(new Property<SNode, int32_t>("ChildrenNum", nullptr, [](SNode& n) { return n.GetNChildren(); }));
  map->Add(FlagProperty("Invisible", NODE_INVISIBLE));
  map->Add(FlagProperty("Disabled", NODE_DISABLED));
  map->Add(FlagProperty("DrawGizmo", NODE_DRAW_GIZMO));
  map->Add(FlagProperty("DrawAABB", NODE_DRAW_AABB));
}

IReflected* SNode::GetChild(int32_t i) const {
  if (i < 0 || i >= GetNChildren()) return nullptr;
  return children[size_t(i)];
}

bool SNode::AddChild(IReflected* child) {
  // The result is true even when the child was ignored. A caller that must know whether it was
  // taken asks GetChildIndex afterwards, as the class registry's Load does.
  LinkChild(AsNode(child));
  return true;
}

int32_t SNode::GetChildIndex(const IReflected* child) const {
  for (size_t i = 0; i < children.size(); ++i)
    if (static_cast<const IReflected*>(children[i]) == child) return static_cast<int32_t>(i);
  return -1;
}

bool SNode::SetChild(int32_t i, IReflected* child) {
  SNode* node = AsNode(child);
  if (!node || i < 0 || i >= GetNChildren()) return false;
  children[size_t(i)] = node;
  return true;
}

bool SNode::RemoveChildAt(int32_t i) {
  if (i < 0 || i >= GetNChildren()) return false;
  SNode* child = children[size_t(i)];
  // The entry goes before the release, so code reached from Release no longer finds the child in
  // this list.
  children.erase(children.begin() + i);
  if (child->parent == this) child->parent = nullptr;
  child->Release();
  return true;
}

void SNode::Render() {
  // The count is read anew on each turn, so a child appended while a sibling renders is drawn in
  // the same pass.
  for (int32_t i = 0; i < GetNChildren(); ++i) {
    SNode* child = children[size_t(i)];
    if (child->flags & NODE_INVISIBLE) continue;
    // The transform pass reaches only transform nodes below transform nodes, which place their subtrees:
    // meshes hang below transform nodes too, and were they reached the pass would draw the model once more.
    if (g_TransformPass && (!isTransformNode || !child->isTransformNode)) continue;
    child->Render();
  }
}

bool SNode::IsSame(const SNode* other) const { return other && other->name == name && other->flags == flags; }

void SNode::LinkChild(SNode* child) {
  if (!child) return;
  // Duplicates are not checked: linking a child twice makes two entries and two references, which
  // keeps one reference per entry.
  children.push_back(child);
  ++child->refCount;
  child->parent = this;
}

bool SNode::RemoveChild(IReflected* object) {
  SNode* child = AsNode(object);
  if (!child) return false;
  // The list is settled before any release runs: a release can reach this node again.
  size_t before = children.size();
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
  size_t removed = before - children.size();
  // One release per removed entry: a child listed twice with a count of 2 goes to 1, then to 0,
  // where the pool takes it.
  for (size_t k = 0; k < removed; ++k) {
    if (child->parent == this) child->parent = nullptr;
    child->Release();
  }
  return removed > 0;
}

bool SNode::FromXML(XMLElement*) { return false; }

bool SNode::HasSClassTag(uint32_t tag) const { return tag == MakeClassTag("DECL"); }

bool SNode::HasSClassTag(const uint32_t* tag) const { return tag && HasSClassTag(*tag); }

int32_t SNode::Release() {
  int32_t count = --refCount;
  if (count == 0) NodePool::Release(this);
  return count;
}

bool SNode::ReplaceChild(SNode* oldChild, SNode* newChild) {
  if (!oldChild || !newChild) return false;
  auto at = std::find(children.begin(), children.end(), oldChild);
  if (at == children.end()) return false;
  *at = newChild;
  // Counting the new child before releasing the old one lets a node replace itself: its count goes
  // from 1 to 2 and back to 1, never touching 0, and its parent, cleared first, ends as this node.
  ++newChild->refCount;
  oldChild->parent = nullptr;
  newChild->parent = this;
  oldChild->Release();
  return true;
}

void SNode::ReleaseChildren() {
  // Taken out first: releasing a child can come back to this node and must find the list empty.
  std::vector<SNode*> list;
  list.swap(children);
  for (SNode* child : list) {
    if (child->parent == this) child->parent = nullptr;
    child->Release();
  }
}

void SNode::SetFlag(uint16_t mask, bool on) {
  if (on)
    flags = uint16_t(flags | mask);
  else
    flags = uint16_t(flags & ~mask);
}

void SNode::SetFlagBits(uint32_t* word, uint32_t mask, bool on) {
  if (!word) return;
  if (on)
    *word |= mask;
  else
    *word &= ~mask;
}

SNode* SNode::CloneNode() {
  IReflected* copy = Clone();
  SNode* node = AsNode(copy);
  if (!node) delete copy;
  return node;
}

SNode* SNode::FindNodeByName(const char* nodeName) {
  if (!nodeName) return nullptr;
  SNodeIterator it;
  for (it.Start(this); it.Current(); it.Next()) {
    SNode* n = it.CurrentNode();
    if (n && n->name == nodeName) return n;
  }
  return nullptr;
}

SNode* SNode::FindGroup(const char* nodeName) { return FindOfClass(this, "Group", nodeName); }
SNode* SNode::FindGeometry(const char* nodeName) { return FindOfClass(this, "Geometry", nodeName); }
SNode* SNode::FindTexture(const char* nodeName) { return FindOfClass(this, "Texture", nodeName); }

SNode* SNode::AddNodeOfClass(const char* className, const char* nodeName) {
  SClassCreator create = GetClassRegistry()->CreatorByName(className);
  if (!create) return nullptr;
  IReflected* object = create();
  SNode* node = AsNode(object);
  // An object that is not a node cannot be linked and would have no owner, so it is destroyed
  // here.
  if (!node) {
    delete object;
    return nullptr;
  }
  // Named before linking, so an override of LinkChild already sees the name.
  if (nodeName) node->SetName(nodeName);
  LinkChild(node);
  return node;
}

SNode* SNode::AddGroup(const char* nodeName) { return AddNodeOfClass("Group", nodeName); }
SNode* SNode::AddTransformNode(const char* nodeName) { return AddNodeOfClass("TransformNode", nodeName); }
SNode* SNode::AddShader(const char* nodeName) { return AddNodeOfClass("Shader", nodeName); }
SNode* SNode::AddTexture(const char* nodeName) { return AddNodeOfClass("Texture", nodeName); }
SNode* SNode::AddGeometry(const char* nodeName) { return AddNodeOfClass("Geometry", nodeName); }
SNode* SNode::AddSetColorConst(const char* nodeName) { return AddNodeOfClass("SetColorConst", nodeName); }

void SNode::SetTransformPass(bool on) { g_TransformPass = on; }
bool SNode::GetTransformPass() { return g_TransformPass; }

// ---------------------------------------------------------------------------------------------------------
// SNodeIterator

void SNodeIterator::Start(IReflected* startNode, Filter filter) {
  start_ = current_ = startNode;
  depth_ = 0;
  childIndex_ = 0;
  filter_ = filter;
  while (current_ && filter_ && !filter_(current_)) Step();
}

IReflected* SNodeIterator::Next() {
  do {
    Step();
  } while (current_ && filter_ && !filter_(current_));
  return current_;
}

SNode* SNodeIterator::CurrentNode() const { return AsNode(current_); }

// The stacks hold the path from the start node to the current one, and childIndex_ is the next
// child to try. For A with leaves B and C, the first step stacks (A, 0) and gives B; the next pops
// to A, raises the index to 1 and gives C; the last finds index 2 past the end and finishes. The
// stacks hold plain pointers, so nodes on the path must outlive the walk.
void SNodeIterator::Step() {
  if (!current_) return;
  for (;;) {
    // A node at the stacks' last level is walked as a leaf.
    while (depth_ >= kMaxDepth || childIndex_ >= current_->GetNChildren()) {
      Pop();
      // Below 0 the start node itself has been left: the walk ends there and never reaches its
      // siblings.
      if (depth_ < 0) {
        current_ = nullptr;
        return;
      }
      // Pop restored the index of the child just finished, so the walk moves on to the one after
      // it.
      ++childIndex_;
    }
    IReflected* child = current_->GetChild(childIndex_);
    if (!child) {
      ++childIndex_;
      continue;
    }
    // The loop above leaves depth_ below kMaxDepth, so both writes stay inside the arrays.
    nodes_[depth_] = current_;
    indices_[depth_] = childIndex_;
    ++depth_;
    current_ = child;
    childIndex_ = 0;
    return;
  }
}

void SNodeIterator::Pop() {
  --depth_;
  if (depth_ >= 0) {
    current_ = nodes_[depth_];
    childIndex_ = indices_[depth_];
  }
}

// ---------------------------------------------------------------------------------------------------------
// Vectors in node records

void WriteVector3D(OutStream& s, const Vector3D& v) { s << v.x << v.y << v.z; }

bool ReadVector3D(InStream& s, Vector3D& v) {
  // Read into a local array first, so a short read leaves the caller's vector untouched.
  float c[3];
  if (s.Read(c, sizeof c) != sizeof c) return false;
  v.set(c[0], c[1], c[2]);
  return true;
}
