/*
 * Checks the scene node: links between parents and children with their reference counts,
 * rendering, flags and tags, exposed members, tree walks and searches, and vectors in streams.
 * Most nodes are locals with a count of zero, and each link adds one reference and sets the
 * parent. The fixture puts a fresh node pool in place before a test makes its nodes and takes it
 * away after they are gone. Render order is recorded in one global list, which the fixture clears
 * before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "engine/SNode.h"

namespace {

using namespace node_test;

// Records the order in which nodes render.
std::vector<std::string> g_Rendered;

// A node that notes its name when rendered. The name goes in before SNode::Render visits the
// children, so a parent always stands before its subtree in the list.
class Drawn : public SNode {
 public:
  explicit Drawn(const char* n, bool transform = false) {
    SetName(n);
    isTransformNode = transform;
  }
  void Render() override {
    g_Rendered.push_back(name);
    SNode::Render();
  }
};

class SNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { g_Rendered.clear(); }
  // As a fixture member it is made before the nodes in a test body and destroyed after them, so
  // the pool outlives them.
  FreshNodePool pool_;
};

TEST_F(SNodeTest, LinkingToTwoParentsListsTheNodeInBothAndTheLastOwnsIt) {
  SNode a, b, c;
  a.LinkChild(&c);
  b.LinkChild(&c);
  // Each link took one reference, but there is a single parent pointer, and the second link
  // overwrote it.
  EXPECT_EQ(c.refCount, 2);
  EXPECT_EQ(c.parent, &b);
  EXPECT_EQ(a.GetChildIndex(&c), 0);
  EXPECT_EQ(b.GetChildIndex(&c), 0);
  a.LinkChild(nullptr);
  EXPECT_EQ(a.GetNChildren(), 1);
}

TEST_F(SNodeTest, RemoveChildTakesEveryEntryAndOneReferenceEach) {
  SNode p, c, keep;
  p.LinkChild(&c);
  p.LinkChild(&keep);
  p.LinkChild(&c);
  // Two links and this one make 3. RemoveChild drops both entries and two references, which leaves
  // 1, and keep moves up to index 0.
  c.refCount += 1;  // an owner elsewhere keeps it alive
  EXPECT_EQ(c.refCount, 3);
  EXPECT_TRUE(p.RemoveChild(&c));
  EXPECT_EQ(c.refCount, 1);
  EXPECT_EQ(c.parent, nullptr);
  ASSERT_EQ(p.GetNChildren(), 1);
  EXPECT_EQ(p.GetChild(0), &keep);
  EXPECT_FALSE(p.RemoveChild(&c));
  EXPECT_FALSE(p.RemoveChild(nullptr));
}

TEST_F(SNodeTest, RemoveChildAtRefusesIndicesOutOfRange) {
  SNode p, c;
  p.LinkChild(&c);
  EXPECT_FALSE(p.RemoveChildAt(-1));
  EXPECT_FALSE(p.RemoveChildAt(1));
  EXPECT_EQ(p.GetNChildren(), 1);
  EXPECT_EQ(c.refCount, 1);
  // Leaves one reference after the removal, so the count can still be checked at 1.
  c.refCount += 1;
  EXPECT_TRUE(p.RemoveChildAt(0));
  EXPECT_EQ(c.refCount, 1);
  EXPECT_EQ(c.parent, nullptr);
  EXPECT_EQ(p.GetNChildren(), 0);
}

TEST_F(SNodeTest, ChildIndexAndChildAccessOutOfRange) {
  SNode p, c, stranger;
  p.LinkChild(&c);
  EXPECT_EQ(p.GetChildIndex(&stranger), -1);
  EXPECT_EQ(p.GetChild(-1), nullptr);
  EXPECT_EQ(p.GetChild(1), nullptr);
}

TEST_F(SNodeTest, SetChildStoresANodeWithoutTouchingCountsOrParents) {
  SNode p, c, d;
  p.LinkChild(&c);
  // Reflected but not a scene node, so SetChild has to refuse it even though its parameter type
  // lets it in.
  class NotANode : public IReflected {
    void Expose(PropertyMap*) override {}
  } other;
  EXPECT_FALSE(p.SetChild(0, &other));
  // Index 1 equals the number of children: SetChild overwrites an existing slot and does not
  // append.
  EXPECT_FALSE(p.SetChild(1, &d));
  EXPECT_TRUE(p.SetChild(0, &d));
  EXPECT_EQ(p.GetChild(0), &d);
  // The slot now holds d, yet c keeps its reference and its parent pointer, and d gains neither.
  // Whoever calls SetChild has to settle both; ReplaceChild does it as part of the swap.
  EXPECT_EQ(c.refCount, 1);
  EXPECT_EQ(c.parent, &p);
  EXPECT_EQ(d.refCount, 0);
  EXPECT_EQ(d.parent, nullptr);
}

TEST_F(SNodeTest, ReplaceChildMovesTheReference) {
  SNode p, oldChild, newChild, other;
  p.LinkChild(&oldChild);
  oldChild.refCount += 1;
  // Both refusals, an old node that is not a child and a null new one, must leave the list as it
  // was for the swap that follows.
  EXPECT_FALSE(p.ReplaceChild(&other, &newChild));
  EXPECT_FALSE(p.ReplaceChild(&oldChild, nullptr));
  EXPECT_TRUE(p.ReplaceChild(&oldChild, &newChild));
  EXPECT_EQ(p.GetChild(0), &newChild);
  // The new child goes from 0 to 1 and takes over the slot and the parent; the old one goes from 2
  // to 1 and loses its parent.
  EXPECT_EQ(newChild.refCount, 1);
  EXPECT_EQ(newChild.parent, &p);
  EXPECT_EQ(oldChild.refCount, 1);
  EXPECT_EQ(oldChild.parent, nullptr);
}

TEST_F(SNodeTest, ReleaseChildrenClearsOnlyOwnedParents) {
  SNode p, q, owned, shared;
  p.LinkChild(&owned);
  p.LinkChild(&shared);
  q.LinkChild(&shared);  // q owns it now
  owned.refCount += 1;
  // Both children lose the reference p held, but a parent pointer is cleared only where it still
  // points at p. shared went from 2 to 1 and stays with q.
  p.ReleaseChildren();
  EXPECT_EQ(p.GetNChildren(), 0);
  EXPECT_EQ(owned.parent, nullptr);
  EXPECT_EQ(owned.refCount, 1);
  EXPECT_EQ(shared.parent, &q);
  EXPECT_EQ(shared.refCount, 1);
}

TEST_F(SNodeTest, RenderSkipsInvisibleSubtreesAndHonoursTheTransformPass) {
  Drawn root("root"), a("a"), hidden("hidden"), under("under"), t("t", true), tChild("tChild"),
      tJoint("tJoint", true), jointMesh("jointMesh");
  root.LinkChild(&a);
  root.LinkChild(&hidden);
  hidden.LinkChild(&under);
  root.LinkChild(&t);
  t.LinkChild(&tChild);
  t.LinkChild(&tJoint);
  tJoint.LinkChild(&jointMesh);
  // under carries no flag itself; it is left out because the walk never goes below an invisible
  // node.
  hidden.SetFlag(NODE_INVISIBLE, true);

  root.Render();
  EXPECT_EQ(g_Rendered, (std::vector<std::string>{"root", "a", "t", "tChild", "tJoint", "jointMesh"}));

  g_Rendered.clear();
  // The switch is static and so holds for every node; it has to be turned off again after the
  // render, or later renders would skip nodes as well.
  SNode::SetTransformPass(true);
  root.Render();
  SNode::SetTransformPass(false);
  // root is listed because Render was called on it directly. It is no transform node, so the pass
  // goes no further, not even to its child t.
  EXPECT_EQ(g_Rendered, (std::vector<std::string>{"root"}));
  g_Rendered.clear();
  SNode::SetTransformPass(true);
  t.Render();
  SNode::SetTransformPass(false);
  // Only transform nodes below transform nodes: the nodes that draw are never reached by the pass.
  EXPECT_EQ(g_Rendered, (std::vector<std::string>{"t", "tJoint"}));
}

TEST_F(SNodeTest, IsSameComparesNameAndFlags) {
  SNode a, b;
  a.SetName("x");
  b.SetName("x");
  EXPECT_TRUE(a.IsSame(&b));
  b.SetFlag(NODE_DRAW_AABB, true);
  EXPECT_FALSE(a.IsSame(&b));
  b.SetFlag(NODE_DRAW_AABB, false);
  // Only the letter case differs now, and that is enough to make the names unequal.
  b.SetName("X");
  EXPECT_FALSE(a.IsSame(&b));
  EXPECT_FALSE(a.IsSame(nullptr));
}

TEST_F(SNodeTest, FlagHelpersAndClassTag) {
  SNode n;
  n.SetFlag(NODE_INVISIBLE | NODE_DISABLED, true);
  // The two flags are 0x20 and 0x400; clearing the first leaves 0x400, so the other bits are
  // untouched.
  EXPECT_EQ(n.flags, 0x420);
  n.SetFlag(NODE_INVISIBLE, false);
  EXPECT_EQ(n.flags, 0x400);
  uint32_t word = 0x1;
  SNode::SetFlagBits(&word, 0x80000000u, true);
  EXPECT_EQ(word, 0x80000001u);
  SNode::SetFlagBits(&word, 0x1, false);
  EXPECT_EQ(word, 0x80000000u);

  // The first letter lands in the lowest byte: G is 47, R 52, U 55 and P 50, which reads backwards
  // in the number.
  EXPECT_EQ(MakeClassTag("GRUP"), 0x50555247u);
  EXPECT_TRUE(n.HasSClassTag(MakeClassTag("DECL")));
  EXPECT_FALSE(n.HasSClassTag(MakeClassTag("DECM")));
  uint32_t tag = MakeClassTag("DECL");
  EXPECT_TRUE(n.HasSClassTag(&tag));
  EXPECT_FALSE(n.HasSClassTag(static_cast<const uint32_t*>(nullptr)));
}

TEST_F(SNodeTest, ExposedMembersReadAndWriteTheNode) {
  TGroup n;
  n.SetName("box");
  SNode child;
  n.LinkChild(&child);
  PropertyMap map;
  n.Expose(&map);
  const char* names[] = {"Name", "Class", "ChildrenNum", "Invisible", "Disabled", "DrawGizmo", "DrawAABB"};
  // Stops the test on a wrong count, since the loop below uses each member without a null check.
  ASSERT_EQ(map.GetNMembers(), 7);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(map.GetMember(i)->name, names[i]);
  EXPECT_EQ(map.className, "TGroup");
  EXPECT_TRUE(map.IsClassOrBase("snode"));

  char buf[64];
  ASSERT_TRUE(map.FindMember("Class")->ToString(&n, buf, sizeof buf));
  EXPECT_STREQ(buf, "TGroup");
  EXPECT_FALSE(map.FindMember("Class")->FromString(&n, "Other"));
  ASSERT_TRUE(map.FindMember("ChildrenNum")->ToString(&n, buf, sizeof buf));
  EXPECT_STREQ(buf, "1");
  EXPECT_TRUE(map.FindMember("Name")->FromString(&n, "lid"));
  EXPECT_EQ(n.name, "lid");
  EXPECT_TRUE(map.FindMember("invisible")->FromString(&n, "true"));
  // A step on a flag member flips its bit, so this turns the gizmo flag on and leaves the
  // invisible flag set just before.
  EXPECT_TRUE(map.FindMember("DrawGizmo")->Increment(&n));
  EXPECT_EQ(n.flags, NODE_INVISIBLE | NODE_DRAW_GIZMO);
}

// A tree:  r ( a ( a1 a2 ) b ( b1 ) )
class TreeTest : public SNodeTest {
 protected:
  TreeTest() {
    // The index in this list is the index in n, so n[1] is a and n[5] is b1; the tests below rely
    // on it.
    const char* names[] = {"r", "a", "a1", "a2", "b", "b1"};
    for (int i = 0; i < 6; ++i) n[i].SetName(names[i]);
    n[0].LinkChild(&n[1]);
    n[1].LinkChild(&n[2]);
    n[1].LinkChild(&n[3]);
    n[0].LinkChild(&n[4]);
    n[4].LinkChild(&n[5]);
  }
  std::vector<std::string> Walk(IReflected* start, SNodeIterator::Filter filter = nullptr) {
    std::vector<std::string> seen;
    SNodeIterator it;
    // Start already stands on the first node the filter accepts, so Current is read before the
    // first Next.
    for (it.Start(start, filter); it.Current(); it.Next()) seen.push_back(it.Current()->GetName());
    return seen;
  }
  TGroup n[6];
};

TEST_F(TreeTest, IteratorWalksPreOrder) {
  EXPECT_EQ(Walk(&n[0]), (std::vector<std::string>{"r", "a", "a1", "a2", "b", "b1"}));
  // A walk ends with the subtree it began in and does not go on to the parent or to siblings.
  EXPECT_EQ(Walk(&n[4]), (std::vector<std::string>{"b", "b1"}));
  EXPECT_TRUE(Walk(nullptr).empty());
}

TEST_F(TreeTest, IteratorOnALeafGivesTheLeafThenNull) {
  SNodeIterator it;
  it.Start(&n[5]);
  EXPECT_EQ(it.Current(), &n[5]);
  EXPECT_EQ(it.Next(), nullptr);
  // Calling Next past the end is allowed and keeps giving null.
  EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(TreeTest, IteratorFilterSkipsNodesButNotTheirChildren) {
  // Rejects r, a and b, yet the nodes below them must still be reached.
  auto leavesOnly = [](IReflected* o) { return o->GetNChildren() == 0; };
  EXPECT_EQ(Walk(&n[0], leavesOnly), (std::vector<std::string>{"a1", "a2", "b1"}));
}

TEST_F(SNodeTest, IteratorStopsDescendingAtSixtyFourLevels) {
  // Given its full size at once, because the links hold addresses of the elements and growing the
  // vector would move them.
  std::vector<TGroup> chain(70);
  for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].LinkChild(&chain[i + 1]);
  chain[0].LinkChild(&chain[69]);  // reached again near the top after the deep walk
  int32_t visited = 0;
  SNodeIterator it;
  for (it.Start(&chain[0]); it.Current(); it.Next()) ++visited;
  // The walk goes from the start down through 64 levels, which makes 65 nodes. chain[69] lies too
  // deep to be met there and is counted once, as the second child of chain[0].
  EXPECT_EQ(visited, 65 + 1);
}

TEST_F(TreeTest, SearchesFindByNameAndClass) {
  EXPECT_EQ(n[0].FindNodeByName("b1"), &n[5]);
  EXPECT_EQ(n[0].FindNodeByName("B1"), nullptr);
  EXPECT_EQ(n[0].FindNodeByName(nullptr), nullptr);
  EXPECT_EQ(n[1].FindNodeByName("b"), nullptr);

  NamedGroup g1, g2;
  g2.SetName("inner");
  g1.LinkChild(&g2);
  n[5].LinkChild(&g1);
  // A null name takes the first group in walk order. The TGroup nodes above it do not count, as
  // their class name and tag differ.
  EXPECT_EQ(n[0].FindGroup(nullptr), &g1);
  EXPECT_EQ(n[0].FindGroup("inner"), &g2);
  EXPECT_EQ(g1.FindGroup(nullptr), &g1);
  EXPECT_EQ(n[0].FindGeometry(nullptr), nullptr);
  // A node called "inner" exists, but it is a group, so the name alone is not enough.
  EXPECT_EQ(n[0].FindTexture("inner"), nullptr);
}

TEST_F(SNodeTest, AddHelpersCreateRegisteredClassesOnly) {
  TGroup root;
  // The class name is found in any letter case, and the node reports the name it was registered
  // under.
  SNode* made = root.AddNodeOfClass("tgroup", "made");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassName(), "TGroup");
  EXPECT_EQ(made->name, "made");
  EXPECT_EQ(made->parent, &root);
  EXPECT_EQ(made->refCount, 1);
  EXPECT_EQ(root.AddNodeOfClass("NoSuchClass", "x"), nullptr);
  EXPECT_EQ(root.GetNChildren(), 1);
  // Unlinked first, so that root holds no pointer to the node when it is deleted.
  root.RemoveChild(made);
  delete made;
}

TEST_F(SNodeTest, VectorsTravelAsThreeFloats) {
  BytesOut out;
  WriteVector3D(out, Vector3D(1.0f, -2.0f, 0.5f));
  ASSERT_EQ(out.bytes.size(), 12u);
  // Each float is stored with its lowest byte first: 1.0 is 0x3f800000 and comes out as 00 00 80
  // 3f. The length must be given, because the text would otherwise end at its first zero byte.
  EXPECT_EQ(out.bytes, std::string("\x00\x00\x80\x3f\x00\x00\x00\xc0\x00\x00\x00\x3f", 12));
  MemInStream in(reinterpret_cast<const unsigned char*>(out.bytes.data()), 12);
  Vector3D v;
  EXPECT_TRUE(ReadVector3D(in, v));
  EXPECT_EQ(v.y, -2.0f);
  Vector3D untouched(7, 7, 7);
  // The twelve bytes are used up, so the read fails, and a failed read must leave the vector as it
  // was.
  EXPECT_FALSE(ReadVector3D(in, untouched));
  EXPECT_EQ(untouched.x, 7.0f);
}

}  // namespace
