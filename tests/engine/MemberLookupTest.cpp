/*
 * Checks the search that finds a member by name, starting at one node and widening through the
 * tree. It tries the node itself, then the nodes below it, then the subtree of each parent up to
 * the root. One fixed tree holds several nodes with a "Title", so the node returned shows which
 * part was searched first.
 */
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "engine/MemberLookup.h"

namespace {

using namespace node_test;

// Publishes "Title" too, but its class is not registered.
class Unlisted : public TPanel {
 public:
  const char* GetClassName() const override { return "Unlisted"; }
};

// root (TGroup)
//   left (TGroup)
//     start (TLabel)
//       below (TPanel "Title")
//     unlisted (Unlisted)
//     sibling (TPanel "Title")
//   right (TPanel "Title")
class MemberLookupTest : public ::testing::Test {
 protected:
  MemberLookupTest() {
    root.SetName("root");
    left.SetName("left");
    start.SetName("start");
    below.SetName("below");
    unlisted.SetName("unlisted");
    sibling.SetName("sibling");
    right.SetName("right");
    root.LinkChild(&left);
    left.LinkChild(&start);
    start.LinkChild(&below);
    left.LinkChild(&unlisted);
    left.LinkChild(&sibling);
    root.LinkChild(&right);
  }
  // Declared before the nodes, so the pool is there when they register and goes after they are
  // gone.
  FreshNodePool pool_;
  TGroup root, left;
  TLabel start;
  TPanel below, sibling, right;
  Unlisted unlisted;
  SNode* node = nullptr;
  ClassMember* member = nullptr;
};

TEST_F(MemberLookupTest, StartNodeItselfComesFirst) {
  ASSERT_TRUE(FindNodeMember(&start, "text", &node, &member));
  EXPECT_EQ(node, &start);
  EXPECT_EQ(member->name, "Text");
  EXPECT_TRUE(FindNodeMember(&start, "Name", &node, &member));
  EXPECT_EQ(node, &start);
}

TEST_F(MemberLookupTest, OwnSubtreeBeforeTheParentsSubtree) {
  ASSERT_TRUE(FindNodeMember(&start, "Title", &node, &member));
  EXPECT_EQ(node, &below);
  // With below out of the way, the search moves up to left and meets unlisted, then sibling. It
  // stops there and never gets to right.
  start.children.clear();
  ASSERT_TRUE(FindNodeMember(&start, "Title", &node, &member));
  EXPECT_EQ(node, &sibling);  // the unregistered class before it is passed over
  // The member handed back is the one in the registry's own map, not a copy.
  EXPECT_EQ(member, GetClassRegistry()->GetPropertyMap("TPanel")->FindMember("Title"));
}

TEST_F(MemberLookupTest, SearchClimbsToTheRoot) {
  // With its children gone, left has nothing to offer, so the match comes from the other branch
  // under root.
  left.children.clear();
  ASSERT_TRUE(FindNodeMember(&left, "Width", &node, &member));
  EXPECT_EQ(node, &right);
}

TEST_F(MemberLookupTest, NoMatchLeavesTheOutputsAlone) {
  SNode* keptNode = &root;
  // Any recognisable address will do as a marker, since it is only compared and never followed.
  ClassMember* keptMember = reinterpret_cast<ClassMember*>(&root);
  EXPECT_FALSE(FindNodeMember(&start, "NoSuchMember", &keptNode, &keptMember));
  EXPECT_EQ(keptNode, &root);
  EXPECT_EQ(keptMember, reinterpret_cast<ClassMember*>(&root));
  EXPECT_FALSE(FindNodeMember(nullptr, "Title", &node, &member));
  EXPECT_FALSE(FindNodeMember(&start, nullptr, &node, &member));
  // A node with no parent and no children, whose class is not registered, leaves nothing to
  // search.
  Unlisted alone;
  EXPECT_FALSE(FindNodeMember(&alone, "Title", &node, &member));
}

}  // namespace
