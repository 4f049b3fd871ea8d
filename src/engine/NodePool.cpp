#include "engine/NodePool.h"

#include "engine/SNode.h"
#include "engine_base/kLog.h"

namespace {

NodePool* g_Pool = nullptr;

}  // namespace

NodePool::NodePool() : slots_(new SNode*[kNumSlots]()) {}

NodePool::~NodePool() { delete[] slots_; }

uint32_t NodePool::Register(SNode* node) {
  if (!node) return kInvalidHandle;
  while (firstFree_ < count_ && slots_[firstFree_]) ++firstFree_;
  int32_t slot;
  if (firstFree_ < count_) {
    slot = firstFree_++;
  } else if (count_ < kNumSlots) {
    slot = count_;
    count_ = firstFree_ = slot + 1;
    if (count_ >= kNumSlots) Logger::Error("Too many nodes!!!");
  } else {
    // Every slot is taken: the table has no slot beyond the last, so the node stays outside the pool.
    Logger::Error("Too many nodes!!!");
    node->id = kInvalidHandle;
    return kInvalidHandle;
  }
  serial_ += 0x10000;
  uint32_t handle = uint32_t(slot) | serial_;
  // The all-ones handle is the one a refused node carries; it must never name a registered node.
  if (handle == kInvalidHandle) {
    serial_ += 0x10000;
    handle = uint32_t(slot) | serial_;
  }
  slots_[slot] = node;
  node->id = handle;
  return handle;
}

SNode* NodePool::Get(uint32_t handle) const {
  int32_t slot = int32_t(handle & 0xFFFF);
  if (slot >= count_) return nullptr;
  SNode* node = slots_[slot];
  if (!node) return nullptr;
  return (node->id >> 16) == (handle >> 16) ? node : nullptr;
}

bool NodePool::Release(SNode* node) { return GetNodePool()->ReleaseNode(node); }

bool NodePool::ReleaseNode(SNode* node) {
  if (!node) return false;
  if (Get(node->id) != node) Logger::Error("SNode Pool is corrupt!!!");
  if (node->flags & NODE_PERSISTENT) return true;
  int32_t slot = int32_t(node->id & 0xFFFF);
  if (slot < count_ && slots_[slot] == node) {
    slots_[slot] = nullptr;
    if (slot < firstFree_) firstFree_ = slot;
  }
  // The count is dropped directly: when this is the last reference of a node deleted by handle, going
  // through SNode::Release would hand the node to the pool a second time.
  --node->refCount;
  node->ReleaseChildren();
  return true;
}

SNode* NodePool::FindNode(const char* name, int32_t firstSlot) const {
  if (!name) return nullptr;
  if (firstSlot < 0) firstSlot = 0;
  for (int32_t i = firstSlot; i < count_; ++i)
    if (slots_[i] && slots_[i]->name == name) return slots_[i];
  return nullptr;
}

void NodePool::Forget(const SNode* node) {
  if (!node) return;
  int32_t slot = int32_t(node->id & 0xFFFF);
  if (slot < count_ && slots_[slot] == node) {
    slots_[slot] = nullptr;
    if (slot < firstFree_) firstFree_ = slot;
  }
}

NodePool* GetNodePool() {
  if (!g_Pool) g_Pool = new NodePool;
  return g_Pool;
}

NodePool* SetNodePool(NodePool* pool) {
  NodePool* old = g_Pool;
  g_Pool = pool;
  return old;
}

SNode* FindNodeInPool(const char* name, int32_t firstSlot) { return GetNodePool()->FindNode(name, firstSlot); }
