/*
 * Checks how nodes get handles from the pool, how handles stop resolving, and how releasing a node
 * takes its subtree along. A node registers itself when constructed and leaves the pool when
 * destroyed. Releasing removes a node from the pool but does not free its memory, so the tests can
 * still read reference counts from nodes on the stack or in a unique_ptr. Each test starts with an
 * empty pool, which makes slots and serials predictable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "NodeTestSupport.h"
#include "engine/NodePool.h"

namespace {

using namespace node_test;

class NodePoolTest : public ::testing::Test {
 protected:
  FreshNodePool pool_;
  NodePool& Pool() { return *pool_.get(); }
};

// The serial counts registrations in the whole pool, not per slot: the second node gets serial 2
// in slot 1, hence 0x00020001.
TEST_F(NodePoolTest, HandlesCarrySlotLowAndSerialHigh) {
  SNode first, second;
  EXPECT_EQ(first.id, 0x00010000u);
  EXPECT_EQ(second.id, 0x00020001u);
  EXPECT_EQ(Pool().Get(first.id), &first);
  EXPECT_EQ(Pool().Get(second.id), &second);
  EXPECT_EQ(Pool().GetCount(), 2);
}

TEST_F(NodePoolTest, StaleHandleDoesNotResolveAfterItsSlotIsReused) {
  std::vector<std::unique_ptr<SNode>> nodes;
  for (int i = 0; i < 5; ++i) nodes.push_back(std::make_unique<SNode>());
  uint32_t old = nodes[3]->id;
  EXPECT_EQ(old & 0xFFFF, 3u);
  EXPECT_TRUE(NodePool::Release(nodes[3].get()));
  EXPECT_EQ(Pool().Get(old), nullptr);
  // The freed slot 3 is taken again with a new serial: the old handle was 0x00040003 and this one
  // is 0x00060003. Get compares the serial as well as the slot, so the old handle stays dead.
  SNode fresh;
  EXPECT_EQ(fresh.id & 0xFFFF, 3u);
  EXPECT_NE(fresh.id, old);
  EXPECT_EQ(Pool().Get(old), nullptr);
  EXPECT_EQ(Pool().Get(fresh.id), &fresh);
}

TEST_F(NodePoolTest, HandlesOutsideTheUsedSlotsDoNotResolve) {
  std::vector<std::unique_ptr<SNode>> nodes;
  for (int i = 0; i < 10; ++i) nodes.push_back(std::make_unique<SNode>());
  // Serial 1 is in use, but slot 0xFFFF has never been filled.
  EXPECT_EQ(Pool().Get(0x0001FFFFu), nullptr);
  EXPECT_EQ(Pool().Get(0u), nullptr);  // slot 0 holds serial 1
}

TEST_F(NodePoolTest, LastReferenceReleasesTheSubtree) {
  SNode root, child, grandchild, sharedChild, otherOwner;
  root.LinkChild(&child);
  child.LinkChild(&grandchild);
  root.LinkChild(&sharedChild);
  otherOwner.LinkChild(&sharedChild);  // keeps a second reference
  otherOwner.LinkChild(&root);         // root's only reference

  uint32_t ids[] = {root.id, child.id, grandchild.id};
  // Release returns the count it came down to, 0, and the deletion this sets off lowers it once
  // more. That is why a released node ends at -1, here and for the two nodes below it.
  EXPECT_EQ(root.Release(), 0);
  EXPECT_EQ(root.refCount, -1);
  for (uint32_t id : ids) EXPECT_EQ(Pool().Get(id), nullptr);
  EXPECT_EQ(child.refCount, -1);
  EXPECT_EQ(grandchild.refCount, -1);
  EXPECT_EQ(root.GetNChildren(), 0);
  EXPECT_EQ(child.parent, nullptr);
  // It loses only the reference root held. The last LinkChild made otherOwner its parent, so that
  // link is left alone as well.
  EXPECT_EQ(sharedChild.refCount, 1);
  EXPECT_EQ(Pool().Get(sharedChild.id), &sharedChild);
  EXPECT_EQ(sharedChild.parent, &otherOwner);
}

TEST_F(NodePoolTest, PersistentNodeStaysWithItsChildren) {
  SNode root, child;
  root.SetFlag(NODE_PERSISTENT, true);
  root.LinkChild(&child);
  // The call still answers true, although the flag keeps the node, its children and its count as
  // they were.
  EXPECT_TRUE(NodePool::Release(&root));
  EXPECT_EQ(Pool().Get(root.id), &root);
  EXPECT_EQ(root.GetNChildren(), 1);
  EXPECT_EQ(child.refCount, 1);
  EXPECT_EQ(root.refCount, 0);
}

TEST_F(NodePoolTest, ReleasingByHandleWithOneReferenceReleasesOnce) {
  CapturedLog log;
  SNode owner, node, child;
  owner.LinkChild(&node);
  node.LinkChild(&child);
  owner.children.clear();  // the owner gives up its entry and hands its reference to the deletion
  EXPECT_TRUE(NodePool::Release(Pool().Get(node.id)));
  // The count goes from 1 to 0 in a single step; -1 here would mean the deletion had run twice.
  // The child goes to -1 because losing its only reference starts a deletion of its own.
  EXPECT_EQ(node.refCount, 0);
  EXPECT_EQ(child.refCount, -1);
  EXPECT_EQ(Pool().Get(node.id), nullptr);
  EXPECT_FALSE(log.Has("SNode Pool is corrupt!!!"));
  EXPECT_FALSE(NodePool::Release(nullptr));
}

TEST_F(NodePoolTest, ReleasingANodeTwiceReportsAndClearsNoOtherSlot) {
  CapturedLog log;
  auto gone = std::make_unique<SNode>();
  uint32_t slot = gone->id & 0xFFFF;
  EXPECT_TRUE(NodePool::Release(gone.get()));
  SNode taker;  // takes the freed slot
  EXPECT_EQ(taker.id & 0xFFFF, slot);
  // The slot now belongs to taker, so the second release reports the mismatch and must not empty
  // it. The call returns true all the same.
  EXPECT_TRUE(NodePool::Release(gone.get()));
  EXPECT_TRUE(log.Has("SNode Pool is corrupt!!!"));
  EXPECT_EQ(Pool().Get(taker.id), &taker);
}

TEST_F(NodePoolTest, FindNodeInPoolMatchesNamesExactlyFromASlot) {
  SNode a, b, c;
  a.SetName("lamp");
  b.SetName("Lamp");
  c.SetName("lamp");
  EXPECT_EQ(FindNodeInPool("lamp", 0), &a);
  // Starting at slot 1 skips a, passes "Lamp" because case counts, and finds c in slot 2.
  EXPECT_EQ(FindNodeInPool("lamp", 1), &c);
  EXPECT_EQ(FindNodeInPool("Lamp", 0), &b);
  EXPECT_EQ(FindNodeInPool("LAMP", 0), nullptr);
  EXPECT_EQ(FindNodeInPool(nullptr, 0), nullptr);
}

TEST_F(NodePoolTest, DestroyedNodeLeavesThePool) {
  auto node = std::make_unique<SNode>();
  node->SetName("temp");
  uint32_t id = node->id;
  node.reset();
  EXPECT_EQ(Pool().Get(id), nullptr);
  EXPECT_EQ(FindNodeInPool("temp", 0), nullptr);
}

TEST_F(NodePoolTest, FullPoolLogsAtTheLastSlotAndRefusesBeyondIt) {
  CapturedLog log;
  SNode node;
  // The node took slot 0 when it was made, and registering it again fills a further slot each
  // time. The loop stops with only slot 0xFFFF free.
  for (int32_t i = 1; i < NodePool::kNumSlots - 1; ++i) Pool().Register(&node);
  EXPECT_FALSE(log.Has("Too many nodes!!!"));
  uint32_t last = Pool().Register(&node);
  EXPECT_EQ(last & 0xFFFF, 0xFFFFu);
  EXPECT_TRUE(log.Has("Too many nodes!!!"));
  EXPECT_EQ(Pool().Get(last), &node);

  SNode refused;
  EXPECT_EQ(refused.id, NodePool::kInvalidHandle);
  EXPECT_EQ(Pool().Get(refused.id), nullptr);
  EXPECT_EQ(Pool().GetCount(), NodePool::kNumSlots);
  EXPECT_EQ(Pool().Get(last), &node);
}

TEST_F(NodePoolTest, SerialWrapsAfter65536Registrations) {
  SNode node;
  uint32_t firstHandle = node.id;
  // The serial has 16 bits and starts at 1, so 65535 more registrations bring it to 0 and one more
  // to 1. With slot 0 reused each time, the first handle then comes back: a handle is unique only
  // within 65536 registrations.
  for (int32_t i = 0; i < 0xFFFF; ++i) {
    Pool().Forget(&node);
    Pool().Register(&node);
  }
  EXPECT_EQ(node.id >> 16, 0u);
  Pool().Forget(&node);
  Pool().Register(&node);
  EXPECT_EQ(node.id, firstHandle);
}

}  // namespace
