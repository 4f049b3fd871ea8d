// NodePool: the process-wide table in which every scene node is entered when it is constructed. The rest of
// the engine addresses nodes by the 32-bit handle the pool hands out: the slot in the low 16 bits, a serial
// number in the high 16 bits, so the handle of a node that has left the pool no longer resolves even after
// its slot has been taken by another node. The pool also releases a node whose count has fallen to 0.
//
// Serials advance by 0x10000 before every registration (the first node of a process gets 0x00010000, the
// second 0x00020001) and wrap after 65536 registrations. With all 65536 slots taken a registration is
// refused: the node gets kInvalidHandle, which never resolves.
//
// The pool is created on first use and lives until the process ends; it never frees a node.
// User-interface thread only.
#pragma once
#include <cstdint>

class SNode;

class NodePool {
 public:
  static constexpr int32_t kNumSlots = 65536;
  static constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;

  NodePool();
  // Does not touch the nodes.
  virtual ~NodePool();
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  // Enters the node in the first free slot and returns its handle, which the node keeps in its `id`. Taking
  // the last slot logs "Too many nodes!!!" and goes on; with no slot left it is logged again and the node gets
  // kInvalidHandle.
  uint32_t Register(SNode* node);
  // The node of the handle; null when the slot is out of use or holds another serial.
  SNode* Get(uint32_t handle) const;
  // Takes the node out of the pool (not a persistent node: true and nothing changes), drops one of its
  // references without releasing it again, and releases its children. False for null. A node that is not in
  // its slot is logged as "SNode Pool is corrupt!!!" and released all the same; another node's slot is never
  // cleared.
  static bool Release(SNode* node);
  // The first node from slot `firstSlot` on whose name equals `name` (letter case counts).
  SNode* FindNode(const char* name, int32_t firstSlot) const;
  // Empties the node's slot when it holds the node; nothing else (the node's memory is about to be freed).
  void Forget(const SNode* node);

  // The node in a slot (null for an empty slot or one out of range): walks over every node in the pool.
  SNode* AtSlot(int32_t slot) const { return slot >= 0 && slot < count_ ? slots_[slot] : nullptr; }
  // One past the highest slot ever used.
  int32_t GetCount() const { return count_; }
  int32_t GetFirstFree() const { return firstFree_; }

 private:
  bool ReleaseNode(SNode* node);

  SNode** slots_;
  int32_t count_ = 0;
  int32_t firstFree_ = 0;
  uint32_t serial_ = 0;
};

// The process-wide pool, created on first use.
NodePool* GetNodePool();
// Puts another pool in place of the process-wide one and returns the one that was there (tests start from
// a fresh pool). Nodes stay in the pool they were registered with: release and destroy them before switching
// back.
NodePool* SetNodePool(NodePool* pool);
// FindNode of the process-wide pool.
SNode* FindNodeInPool(const char* name, int32_t firstSlot);
