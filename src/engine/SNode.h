// SNode: the node of the engine's scene graph and the base of nearly every engine object (transforms,
// geometry, materials, lights, cameras, emitters, the model cache, editors).
//
// A node has a name, a 16-bit flag word, a reference count, an owning parent and an ordered list of children.
// Each entry of the child list holds one reference to its child; no entry is null. A node is born with
// count 0 and entered in the node pool, whose handle it keeps in `id`; linked to a parent it has count 1;
// when its count falls back to 0 the pool releases it (it leaves the pool and releases its own children).
// The pool never frees a node's memory: that is done only by an owner that destroys the node explicitly.
//
// The same node may be linked under several parents: it is in every list, with one reference each, and the
// last parent that linked it owns it (`parent`). Stored subtrees (node streams) and XML forms follow the
// owning links; other links are stored as references.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kPropertyMap.h"

class InStream;
class OutStream;
class XMLElement;

// Bits of SNode::flags.
enum : uint16_t {
  NODE_DRAW_GIZMO = 0x10,   // editors draw the node's gizmo
  NODE_INVISIBLE = 0x20,    // the parent's Render skips the node and its subtree
  NODE_DRAW_AABB = 0x40,    // editors draw the node's bounding box
  NODE_PERSISTENT = 0x200,  // the node pool never releases the node
  NODE_DISABLED = 0x400,    // switched off for the subsystems that honour it
};

// A class tag: four characters, the first in the lowest byte, so the tag written little-endian reads as its
// text ("GRUP" is 0x50555247).
constexpr uint32_t MakeClassTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}

class SNode : public IReflected {
 public:
  // Registers the node with the node pool; `id` receives the handle.
  SNode();
  // Frees the child list without releasing the children. A node destroyed while still in the pool leaves it,
  // so the pool never holds a freed node.
  ~SNode() override;
  SNode(const SNode&) = delete;
  SNode& operator=(const SNode&) = delete;

  // Members: "Name", "Class", "ChildrenNum", "Invisible", "Disabled", "DrawGizmo", "DrawAABB".
  void Expose(PropertyMap* map) override;
  const char* GetName() const override { return name.c_str(); }
  IReflected* GetParent() const override { return parent; }
  int32_t GetNChildren() const override { return static_cast<int32_t>(children.size()); }
  // Null for an index out of range.
  IReflected* GetChild(int32_t i) const override;
  // LinkChild (a child that is not a node is ignored), then true.
  bool AddChild(IReflected* child) override;
  // A deep copy of the subtree, copied through a node stream in memory; the copies have new handles.
  IReflected* Clone() override;
  int32_t GetChildIndex(const IReflected* child) const override;
  // Stores a node in entry i without touching any count or parent; false for a non-node or a bad index.
  bool SetChild(int32_t i, IReflected* child) override;
  // Removes entry i: the child loses this node as parent and one reference.
  bool RemoveChildAt(int32_t i) override;

  // Renders the children that are not invisible (only those of transform nodes during the transform pass).
  virtual void Render();
  // Not null, the same name (letter case counts) and the same flags.
  virtual bool IsSame(const SNode* other) const;
  // Run when a switch makes this node its active child.
  virtual void OnActivate() {}
  // Appends the child (null is ignored), counts the reference and becomes its parent. A previous parent
  // keeps its entry.
  virtual void LinkChild(SNode* child);
  // Removes every entry equal to the child; each removal takes one reference. False when none was found.
  virtual bool RemoveChild(IReflected* child);

  // The node's record payload in a node stream: name, flags, parent index, child indices. Derived classes
  // call their base first, then write or read their own fields.
  virtual void Serialize(OutStream& s);
  // Reads the payload size (unused here), then the payload written by Serialize. False when the stream ended
  // before the node's own fields were complete.
  virtual bool Unserialize(InStream& s);
  // No node reads its own XML form (scripts load through the class registry): false.
  virtual bool FromXML(XMLElement* element);
  // The subtree as an element tree, owned by the caller.
  virtual XMLElement* ToXML();
  // Numbers the owned subtree for writing, in pre-order.
  virtual void CollectForSave();
  // Turns the record indices read by Unserialize into pointers (the stored children replace any the node
  // had); unresolved child entries are dropped. Nothing for a node that was not just read.
  virtual void ResolveLinks();
  // True for the four characters "DECL".
  virtual bool HasSClassTag(uint32_t tag) const;
  virtual bool HasSClassTag(const uint32_t* tag) const;

  // Drops one reference; at 0 the node pool releases the node. Returns the count after the drop.
  int32_t Release();
  // Puts `newChild` in the first entry holding `oldChild`: the new one gains a reference and this parent,
  // the old one loses its parent and a reference. False when either is null or `oldChild` is not listed.
  bool ReplaceChild(SNode* oldChild, SNode* newChild);
  // Releases every child (clearing the parent of those this node owns) and empties the list.
  void ReleaseChildren();
  void SetFlag(uint16_t mask, bool on);
  bool GetFlag(uint16_t mask) const { return (flags & mask) != 0; }
  // The same on a 32-bit flag word (flag properties of derived classes and widgets).
  static void SetFlagBits(uint32_t* word, uint32_t mask, bool on);
  void SetName(const char* text) { name = text ? text : ""; }
  // Clone as a node; null when the copy is not a node.
  SNode* CloneNode();
  // Writes the subtree under this node as a node stream; false only when a stream is already being read or
  // written (the working tables are process-wide).
  bool WriteNodeStream(OutStream& s);

  // Searches of the subtree in the iterator's order, this node first. FindNodeByName: the first node with
  // the name (letter case counts); null for a null name. FindGroup, FindGeometry, FindTexture: the first node
  // of that class with the name, or the first of the class for a null name.
  SNode* FindNodeByName(const char* nodeName);
  SNode* FindGroup(const char* nodeName);
  SNode* FindGeometry(const char* nodeName);
  SNode* FindTexture(const char* nodeName);
  // Create a node of the class with its defaults (through the class registry, where the class's library
  // registers it), name it when a name is given, link it here and return it; null while the class is not
  // registered.
  SNode* AddGroup(const char* nodeName);
  SNode* AddTransformNode(const char* nodeName);
  SNode* AddShader(const char* nodeName);
  SNode* AddTexture(const char* nodeName);
  SNode* AddGeometry(const char* nodeName);
  SNode* AddSetColorConst(const char* nodeName);
  SNode* AddNodeOfClass(const char* className, const char* nodeName);

  // The transform pass of a model's drawing: while it is on, Render reaches only the children of transform
  // nodes. Process-wide.
  static void SetTransformPass(bool on);
  static bool GetTransformPass();

  // Handle in the node pool: slot in the low 16 bits, serial in the high 16 bits.
  uint32_t id = 0;
  uint16_t flags = 0;
  int32_t refCount = 0;
  SNode* parent = nullptr;
  std::string name;
  std::vector<SNode*> children;
  // Set by the transform classes; read by Render.
  bool isTransformNode = false;

 private:
  friend class NodeStreamReader;

  // Links as read from a node stream (record indices) until ResolveLinks turns them into pointers.
  int32_t streamParent_ = -1;
  std::vector<int32_t> streamChildren_;
  bool linksPending_ = false;
};

// Depth-first, pre-order walk over a subtree: a node before its children, children in list order. The
// stacks hold 64 levels; nodes deeper than that below the start are not visited. An optional filter skips
// the nodes it rejects (their children are still visited).
class SNodeIterator {
 public:
  static constexpr int32_t kMaxDepth = 64;
  using Filter = bool (*)(IReflected* object);

  // The start node becomes the current one (or the first that the filter accepts).
  void Start(IReflected* startNode, Filter filter = nullptr);
  // Moves to the next accepted node and returns it; null at the end.
  IReflected* Next();
  IReflected* Current() const { return current_; }
  // The current object as a node (null when it is none).
  SNode* CurrentNode() const;

 private:
  void Step();
  void Pop();

  IReflected* start_ = nullptr;
  IReflected* current_ = nullptr;
  IReflected* nodes_[kMaxDepth] = {};
  int32_t indices_[kMaxDepth] = {};
  int32_t depth_ = 0;
  int32_t childIndex_ = 0;
  Filter filter_ = nullptr;
};

class Vector3D;
// x, y, z as three 4-byte floats. ReadVector3D is false (vector unchanged) when 12 bytes are not there.
void WriteVector3D(OutStream& s, const Vector3D& v);
bool ReadVector3D(InStream& s, Vector3D& v);
