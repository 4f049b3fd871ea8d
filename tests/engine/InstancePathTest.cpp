/*
 * Checks the shared stack of instance ids: the order of pops, the hash, saving and restoring, and
 * what happens past its eight places. The tests reach one path through free functions, so the
 * fixture clears it before and after each test; ids left by one test would otherwise change the
 * next one's pops and hashes.
 */
#include <gtest/gtest.h>

#include "engine/InstancePath.h"

namespace {

class InstancePathTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearInstancePath(); }
  void TearDown() override { ClearInstancePath(); }
};

TEST_F(InstancePathTest, PopsInReverseOrderThenAnswersMinusOne) {
  PushInstanceID(5);
  PushInstanceID(9);
  EXPECT_EQ(PopInstanceID(), 9);
  EXPECT_EQ(PopInstanceID(), 5);
  EXPECT_EQ(PopInstanceID(), -1);
  EXPECT_EQ(GetInstancePath()->count, 0);
}

TEST_F(InstancePathTest, HashMatchesTheEngineMix) {
  PushInstanceID(5);
  EXPECT_EQ(GetInstancePath()->Hash(), 185u);
  PushInstanceID(9);
  EXPECT_EQ(GetInstancePath()->Hash(), 135234u);
  InstancePath empty;
  EXPECT_EQ(empty.Hash(), 0u);
}

TEST_F(InstancePathTest, SavedCopyIsReinstatedAfterClear) {
  PushInstanceID(3);
  PushInstanceID(-7);
  PushInstanceID(11);
  InstancePath saved = *GetInstancePath();
  ClearInstancePath();
  EXPECT_EQ(GetInstancePath()->count, 0);
  SetInstancePath(saved);
  EXPECT_TRUE(*GetInstancePath() == saved);
  EXPECT_EQ(GetInstancePath()->Hash(), saved.Hash());
  EXPECT_EQ(PopInstanceID(), 11);
}

// Eight ids fit. The ninth push changes neither count nor hash, yet it is remembered: its pop
// answers -1 and takes no stored id, so callers that push and pop in pairs still get their own id
// back.
TEST_F(InstancePathTest, NinthPushIsNotStoredButItsPopStaysPaired) {
  for (int i = 1; i <= 8; ++i) PushInstanceID(i);
  const uint32_t full = GetInstancePath()->Hash();
  PushInstanceID(99);
  EXPECT_EQ(GetInstancePath()->count, 8);
  EXPECT_EQ(GetInstancePath()->Hash(), full);
  EXPECT_EQ(PopInstanceID(), -1);  // the ninth push's pop
  EXPECT_EQ(PopInstanceID(), 8);   // the eighth is still where its owner left it
  EXPECT_EQ(GetInstancePath()->count, 7);
}

TEST_F(InstancePathTest, PathsWithEqualPrefixButOtherCountsDiffer) {
  InstancePath a, b;
  a.ids[0] = b.ids[0] = 4;
  a.ids[1] = 6;
  a.count = 1;
  b.count = 1;
  EXPECT_TRUE(a == b);  // ids past the count are not compared
  b.count = 2;
  EXPECT_FALSE(a == b);
}

}  // namespace
