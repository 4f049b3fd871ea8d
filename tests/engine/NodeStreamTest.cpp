/*
 * Checks the binary form of a node tree, and at the end its XML form. A tree is written as a run
 * of records, each with a tag, a payload size and a payload; nodes refer to each other by the
 * position of their records. The tests compare written bytes with records built by hand, read
 * trees back, and feed in broken streams, which must give null and leave no node in the pool.
 * Trees read back belong to the test, which ends them with DeleteTree.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "engine/NodeStream.h"
#include "engine_base/kXMLParser.h"
#include "math/Rct.h"

namespace {

using namespace node_test;

// Every test gets an empty pool and its own log, so a search by name or a log line can only find
// what that test caused.
class NodeStreamTest : public ::testing::Test {
 protected:
  FreshNodePool pool_;
  CapturedLog log_;
};

// Bytes of a record as the format lays it out.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Copies the bytes as they lie in memory, lowest first on the platforms this runs on, which is the
// order the literal records below use.
std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
// The payload holds the name's length and text, flags, parent index, child count and child
// indices, then whatever the class adds. Its size is worked out from what was put in, so a test
// that needs a wrong size or count has to build or cut the bytes itself.
std::string NodeRecord(const char* tag, const std::string& name, int32_t parent, std::vector<int32_t> kids,
                       const std::string& extra = "", uint16_t flags = 0) {
  std::string payload = U32(uint32_t(name.size())) + name + U16(flags) + U32(uint32_t(parent)) +
                        U32(uint32_t(kids.size()));
  for (int32_t k : kids) payload += U32(uint32_t(k));
  payload += extra;
  return std::string(tag, 4) + U32(uint32_t(payload.size())) + payload;
}

TEST_F(NodeStreamTest, SingleGroupIsTwentyThreeBytes) {
  NamedGroup a;
  a.SetName("A");
  // The payload is 4 + 1 + 2 + 4 + 4 = 15 bytes, 0x0f, and tag and size add 8. The four 0xff bytes
  // are parent index -1, for a root. The length is passed because the literal contains zero bytes.
  const std::string expected("GRUP\x0f\x00\x00\x00\x01\x00\x00\x00" "A\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00", 23);
  EXPECT_EQ(Written(a), expected);
}

TEST_F(NodeStreamTest, RecordsListChildIndicesAndParentIndices) {
  NamedGroup r, a, b;
  r.SetName("R");
  a.SetName("a");
  b.SetName("b");
  r.LinkChild(&a);
  r.LinkChild(&b);
  // Two child indices make the payload 15 + 8 = 23 bytes, 0x17. The root is record 0, so it lists
  // 1 and 2, and both children name 0 as their parent.
  const std::string expected = std::string("GRUP\x17\x00\x00\x00\x01\x00\x00\x00" "R\x00\x00\xff\xff\xff\xff", 19) +
                               std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 12) +
                               std::string("GRUP\x0f\x00\x00\x00\x01\x00\x00\x00" "a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 23) +
                               std::string("GRUP\x0f\x00\x00\x00\x01\x00\x00\x00" "b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 23);
  EXPECT_EQ(Written(r), expected);
}

TEST_F(NodeStreamTest, ChildOwnedElsewhereIsWrittenAsMinusOneAndDropped) {
  TGroup root, owned, elsewhere, stranger;
  root.SetName("root");
  owned.SetName("owned");
  stranger.SetName("stranger");
  root.LinkChild(&owned);
  root.LinkChild(&stranger);
  elsewhere.LinkChild(&stranger);  // owns it now
  std::string bytes = Written(root);
  // The stranger gets no record, but its place in root's list is kept as -1. The reader leaves
  // such an entry out, so the copy has one child.
  EXPECT_EQ(bytes, NodeRecord("TGRP", "root", -1, {1, -1}) + NodeRecord("TGRP", "owned", 0, {}));
  SNode* copy = ReadBytes(bytes);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetNChildren(), 1);
  EXPECT_EQ(copy->children[0]->name, "owned");
  DeleteTree(copy);
}

TEST_F(NodeStreamTest, TreeOfEveryKindRoundTripsWithNewHandles) {
  TGroup root;
  root.SetName("root");
  root.SetFlag(NODE_DRAW_GIZMO | NODE_DISABLED, true);
  auto* item = new TItem;
  item->SetName("item");
  item->count = -12;
  item->weight = 2.5f;
  item->tint = 0xFF102030;
  item->label = "a label";
  item->position = Vector3D(1, 2, 3);
  auto* group = new TGroup;
  group->SetName("");
  auto* inner = new TItem;
  inner->SetName("inner");
  auto* shortOne = new TShort;
  shortOne->first = 5;
  auto* greedy = new TGreedy;
  greedy->first = 6;
  root.LinkChild(item);
  root.LinkChild(group);
  group->LinkChild(inner);
  group->LinkChild(item);  // a second, non-owning link to a stored node
  // Linking it to group made group its parent. Setting it back to root makes root the one that
  // writes its record, and group only refers to that record.
  item->parent = &root;
  root.LinkChild(shortOne);
  root.LinkChild(greedy);

  SNode* copy = ReadBytes(Written(root));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "root");
  EXPECT_EQ(copy->flags, NODE_DRAW_GIZMO | NODE_DISABLED);
  // Nothing holds the root of a tree that was read, so its count is 0.
  EXPECT_EQ(copy->refCount, 0);
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_NE(copy->id, root.id);
  EXPECT_EQ(GetNodePool()->Get(copy->id), copy);
  ASSERT_EQ(copy->GetNChildren(), 4);

  auto* item2 = dynamic_cast<TItem*>(copy->children[0]);
  ASSERT_NE(item2, nullptr);
  EXPECT_EQ(item2->name, "item");
  EXPECT_EQ(item2->count, -12);
  EXPECT_EQ(item2->weight, 2.5f);
  EXPECT_EQ(item2->tint, 0xFF102030u);
  EXPECT_EQ(item2->label, "a label");
  EXPECT_EQ(item2->position.z, 3.0f);
  EXPECT_EQ(item2->parent, copy);
  // One reference comes from root and one from group. Both links lead to the same new node, not to
  // two copies.
  EXPECT_EQ(item2->refCount, 2);

  auto* group2 = dynamic_cast<TGroup*>(copy->children[1]);
  ASSERT_NE(group2, nullptr);
  EXPECT_EQ(group2->name, "");
  ASSERT_EQ(group2->GetNChildren(), 2);
  EXPECT_EQ(group2->children[0]->name, "inner");
  EXPECT_EQ(group2->children[0]->parent, group2);
  EXPECT_EQ(group2->children[1], item2);

  auto* short2 = dynamic_cast<TShort*>(copy->children[2]);
  auto* greedy2 = dynamic_cast<TGreedy*>(copy->children[3]);
  ASSERT_NE(short2, nullptr);
  ASSERT_NE(greedy2, nullptr);
  EXPECT_EQ(short2->first, 5u);
  // TShort reads less than it wrote, so a right value here shows that reading went on at the start
  // of the next record.
  EXPECT_EQ(greedy2->first, 6u);
  EXPECT_EQ(greedy2->second, 77u);  // nothing beyond its record

  DeleteTree(copy);
  for (SNode* n : {static_cast<SNode*>(item), static_cast<SNode*>(group), static_cast<SNode*>(inner),
                   static_cast<SNode*>(shortOne), static_cast<SNode*>(greedy)})
    delete n;
}

TEST_F(NodeStreamTest, CloneCopiesTheSubtreeWithNewHandles) {
  TGroup root;
  root.SetName("r");
  TItem item;
  item.SetName("i");
  item.count = 3;
  root.LinkChild(&item);
  SNode* copy = root.CloneNode();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &root);
  EXPECT_NE(copy->id, root.id);
  ASSERT_EQ(copy->GetNChildren(), 1);
  EXPECT_NE(copy->children[0], &item);
  EXPECT_NE(copy->children[0]->id, item.id);
  EXPECT_EQ(dynamic_cast<TItem*>(copy->children[0])->count, 3);
  DeleteTree(copy);
}

// A clone needs the registry to make the new node, so an unknown class gives null.
TEST_F(NodeStreamTest, CloneOfAnUnregisteredClassGivesNothing) {
  TStranger s;
  EXPECT_EQ(s.Clone(), nullptr);
  EXPECT_EQ(s.CloneNode(), nullptr);
}

TEST_F(NodeStreamTest, UnknownLastRecordIsSkippedWithAWarning) {
  TGroup root;
  root.SetName("root");
  TItem item;
  TStranger stranger;
  root.LinkChild(&item);
  root.LinkChild(&stranger);
  SNode* copy = ReadBytes(Written(root));
  ASSERT_NE(copy, nullptr);
  // An unknown tag after the first record costs only that node: it is logged and left out of its
  // parent's list, and the rest of the tree is returned.
  EXPECT_TRUE(log_.Has("Warning  | Could not read node from input stream: <ZZZZ>"));
  ASSERT_EQ(copy->GetNChildren(), 1);
  EXPECT_NE(dynamic_cast<TItem*>(copy->children[0]), nullptr);
  DeleteTree(copy);
}

// The size in the header lets the reader step over the payload, extra bytes included. The skipped
// record still uses up index 1; if it did not, the 2 in root's list would mean the leaf.
TEST_F(NodeStreamTest, SkippedRecordKeepsTheIndicesOfTheRecordsAfterIt) {
  // root lists the skipped record 1 and the group at 2, whose child is at 3.
  std::string bytes = NodeRecord("TGRP", "root", -1, {1, 2}) + NodeRecord("ZZZZ", "x", 0, {}, "payload!") +
                      NodeRecord("TGRP", "g", 0, {3}) + NodeRecord("TGRP", "leaf", 2, {});
  SNode* copy = ReadBytes(bytes);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetNChildren(), 1);
  SNode* g = copy->children[0];
  EXPECT_EQ(g->name, "g");
  EXPECT_EQ(g->parent, copy);
  ASSERT_EQ(g->GetNChildren(), 1);
  EXPECT_EQ(g->children[0]->name, "leaf");
  EXPECT_EQ(g->children[0]->parent, g);
  DeleteTree(copy);
}

// The orphan is a good record, but its only link came from the skipped one. It has to be released,
// or it would stay in the pool with no owner.
TEST_F(NodeStreamTest, ChildrenOfASkippedRecordAreDroppedFromThePool) {
  std::string bytes = NodeRecord("TGRP", "root", -1, {1}) + NodeRecord("ZZZZ", "x", 0, {2}) +
                      NodeRecord("TGRP", "orphan", 1, {});
  SNode* copy = ReadBytes(bytes);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetNChildren(), 0);
  EXPECT_EQ(FindNodeInPool("orphan", 0), nullptr);
  DeleteTree(copy);
}

// The record's size, not the place where the class stopped reading, decides where the next record
// starts.
TEST_F(NodeStreamTest, RecordReadingLessThanItWroteLeavesTheRestInStep) {
  TGroup root;
  TShort s;
  s.first = 9;
  TItem after;
  after.SetName("after");
  after.count = 4;
  root.LinkChild(&s);
  root.LinkChild(&after);
  SNode* copy = ReadBytes(Written(root));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetNChildren(), 2);
  EXPECT_EQ(dynamic_cast<TShort*>(copy->children[0])->first, 9u);
  auto* item = dynamic_cast<TItem*>(copy->children[1]);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->name, "after");
  EXPECT_EQ(item->count, 4);
  DeleteTree(copy);
}

TEST_F(NodeStreamTest, ParentThatDoesNotListTheNodeIsNotItsParent) {
  std::string bytes = NodeRecord("TGRP", "root", -1, {1, 2}) + NodeRecord("TGRP", "a", 0, {}) +
                      NodeRecord("TGRP", "b", 1, {});
  SNode* copy = ReadBytes(bytes);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetNChildren(), 2);
  EXPECT_EQ(copy->children[0]->parent, copy);
  // Root lists b, while b names a, which does not list it. A parent is set only where both sides
  // agree, so b hangs under root with none.
  EXPECT_EQ(copy->children[1]->parent, nullptr);
  DeleteTree(copy);
}

struct BadStream {
  const char* what;
  std::string bytes;
};
// Lets a failed test print the case's name instead of its raw bytes.
void PrintTo(const BadStream& b, std::ostream* os) { *os << b.what; }

class BadStreamTest : public NodeStreamTest, public ::testing::WithParamInterface<BadStream> {};

// These streams begin with records that may already have become nodes when the fault is met, so
// the names are looked up to show that those nodes went too.
TEST_P(BadStreamTest, FailsAsAWholeAndReleasesWhatWasRead) {
  SNode* copy = ReadBytes(GetParam().bytes);
  EXPECT_EQ(copy, nullptr);
  EXPECT_TRUE(log_.Has("Error    | Could not load model. Error in node:<"));
  EXPECT_EQ(FindNodeInPool("root", 0), nullptr);
  EXPECT_EQ(FindNodeInPool("a", 0), nullptr);
}

std::string Truncated(std::string s, size_t cut) { return s.substr(0, s.size() - cut); }

// Damage anywhere fails the whole stream, even two stray bytes after a complete tree. The child
// count 0x40000000 is chosen because times four it wraps to 0 in 32 bits, so it must be checked
// against the bytes left and not by that product. The negative count replaces the last four bytes
// of an 18-byte payload. In the last two cases the records are well formed and only the links make
// a loop.
INSTANTIATE_TEST_SUITE_P(
    Streams, BadStreamTest,
    ::testing::Values(
        BadStream{"cut in the last payload",
                  Truncated(NodeRecord("TGRP", "root", -1, {1}) + NodeRecord("TGRP", "a", 0, {}), 3)},
        BadStream{"cut in a record header",
                  NodeRecord("TGRP", "root", -1, {1}) + NodeRecord("TGRP", "a", 0, {}) + std::string("TGRP\x05", 5)},
        BadStream{"cut in a tag", NodeRecord("TGRP", "root", -1, {1}) + NodeRecord("TGRP", "a", 0, {}) + "TG"},
        BadStream{"skipped record longer than the stream",
                  NodeRecord("TGRP", "root", -1, {1}) + NodeRecord("TGRP", "a", 0, {}) + "ZZZZ" + U32(1000) + "xy"},
        BadStream{"name longer than its record",
                  "TGRP" + U32(14) + U32(0x7FFFFFFF) + std::string(10, 'n') + NodeRecord("TGRP", "a", 0, {})},
        BadStream{"child count beyond the record", "TGRP" + U32(18) + U32(4) + "root" + U16(0) + U32(0xFFFFFFFF) +
                                                       U32(0x40000000)},
        BadStream{"negative child count", NodeRecord("TGRP", "root", -1, {}).substr(0, 8 + 14) + U32(0xFFFFFFFF)},
        BadStream{"loop through child links",
                  NodeRecord("TGRP", "root", -1, {1}) + NodeRecord("TGRP", "a", 0, {0})},
        BadStream{"node listing itself", NodeRecord("TGRP", "root", -1, {0})}),
    [](const ::testing::TestParamInfo<BadStream>& info) {
      // Test names may hold only letters, digits and underscores, so "cut in a tag" becomes
      // cut_in_a_tag. The cast is needed because isalnum is undefined for negative characters.
      std::string n;
      for (char c : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST_F(NodeStreamTest, NestingIsLimited) {
  auto chainOf = [](int32_t levels) {
    // The chain owns its nodes through pointers, so they stay where they are when the vector is
    // returned and the links remain good.
    std::vector<std::unique_ptr<TGroup>> chain;
    for (int32_t i = 0; i < levels; ++i) chain.push_back(std::make_unique<TGroup>());
    for (int32_t i = 0; i + 1 < levels; ++i) chain[size_t(i)]->LinkChild(chain[size_t(i) + 1].get());
    return chain;
  };
  {
    auto chain = chainOf(kMaxNodeStreamDepth);
    SNode* copy = ReadBytes(Written(*chain[0]));
    ASSERT_NE(copy, nullptr);
    DeleteTree(copy);
  }
  // The deepest tree allowed was read above; one level more gives null and an error.
  auto chain = chainOf(kMaxNodeStreamDepth + 1);
  EXPECT_EQ(ReadBytes(Written(*chain[0])), nullptr);
  EXPECT_TRUE(log_.Has("Could not load model. Error in node:<TGRP>"));
}

TEST_F(NodeStreamTest, LinksThatMultiplyTheWalkAreRefused) {
  // Each node lists the next one twice: a walk visits 2^n - 1 nodes.
  auto doubled = [](int32_t n) {
    std::string bytes;
    for (int32_t i = 0; i < n; ++i)
      bytes += NodeRecord("TGRP", "d", i - 1, i + 1 < n ? std::vector<int32_t>{i + 1, i + 1} : std::vector<int32_t>{});
    return bytes;
  };
  // 18 records mean 262143 visits, which is accepted; 19 mean 524287, which is not. The stream
  // itself grows by one small record, so the limit has to count visits and not records.
  SNode* fits = ReadBytes(doubled(18));
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(fits->children[0]->refCount, 2);
  DeleteTree(fits);
  EXPECT_EQ(ReadBytes(doubled(19)), nullptr);
  EXPECT_TRUE(log_.Has("Could not load model. Error in node:<TGRP>"));
}

// An unknown tag in the first record leaves no root to hang anything on. Reading stops without a
// log line and does not go on to the next record, unlike an unknown tag further in.
TEST_F(NodeStreamTest, EmptyStreamAndUnknownFirstRecordGiveNothingSilently) {
  EXPECT_EQ(ReadBytes(""), nullptr);
  EXPECT_EQ(ReadBytes(NodeRecord("ZZZZ", "x", -1, {}) + NodeRecord("TGRP", "a", -1, {})), nullptr);
  EXPECT_EQ(FindNodeInPool("a", 0), nullptr);
  EXPECT_FALSE(log_.Has("ZZZZ"));
  EXPECT_FALSE(log_.Has("Error"));
}

TEST_F(NodeStreamTest, EmptyNameReadsBackEmpty) {
  SNode* n = ReadBytes(NodeRecord("TGRP", "", -1, {}));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "");
  DeleteTree(n);
}

// Starts a second stream from inside a payload.
class TNested : public SNode {
 public:
  const char* GetClassName() const override { return "TNested"; }
  uint32_t GetClassID() const override { return MakeClassTag("TNST"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TNested", this); }
  // Tries to write another tree while this node's record is being written. The result stays -1 if
  // this never ran, and becomes 0 when the inner stream was refused or 1 when it was accepted.
  void Serialize(OutStream& s) override {
    SNode::Serialize(s);
    CountStream inner;
    nestedResult = other.WriteNodeStream(inner) ? 1 : 0;
  }
  TGroup other;
  int nestedResult = -1;
};

TEST_F(NodeStreamTest, StreamStartedInsideAnotherIsRefused) {
  TNested n;
  n.SetName("outer");
  std::string bytes = Written(n);
  EXPECT_EQ(n.nestedResult, 0);
  // The refused attempt must add nothing to the outer record.
  EXPECT_EQ(bytes, NodeRecord("TNST", "outer", -1, {}));
}

TEST_F(NodeStreamTest, LoadNodeFileReadsAFileAndMissingFilesGiveNothing) {
  testing_support::ScratchDir dir;
  TGroup root;
  root.SetName("from file");
  dir.Write("model.c2m", Written(root));
  SNode* n = LoadNodeFile((dir / "model.c2m").c_str());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "from file");
  DeleteTree(n);
  EXPECT_EQ(LoadNodeFile((dir / "none.c2m").c_str()), nullptr);
}

TEST_F(NodeStreamTest, StringsAndRectanglesInPayloads) {
  BytesOut out;
  WriteRct(out, Rct(1.0f, 2.0f, 3.0f, 4.0f));
  out << "hi";
  // The first string is whole. The second claims five characters but has only two, and the stream
  // ends there.
  std::string bytes = out.bytes + U32(5) + "ab";
  MemInStream in(reinterpret_cast<const unsigned char*>(bytes.data()), int32_t(bytes.size()));
  Rct r;
  EXPECT_TRUE(ReadRct(in, r));
  EXPECT_EQ(r.w, 3.0f);
  std::string text;
  EXPECT_TRUE(ReadString(in, text));
  EXPECT_EQ(text, "hi");
  EXPECT_FALSE(ReadString(in, text));  // length 5, two bytes left
  // A failed string read still leaves the characters it got, while a failed rectangle read leaves
  // its target unchanged.
  EXPECT_EQ(text, "ab");
  Rct untouched(9, 9, 9, 9);
  EXPECT_FALSE(ReadRct(in, untouched));
  EXPECT_EQ(untouched.x, 9.0f);
}

// Gives a text in place of a missing attribute, so a test fails on the comparison instead of
// following a null pointer.
std::string Attr(XMLElement* e, const char* name) {
  XMLElement* a = e->FindAttribute(name);
  return a ? a->value : "<none>";
}

// The owned child b becomes a full element. The shared node has owner as its parent, so under a it
// appears only as a reference marked "in", without children.
TEST_F(NodeStreamTest, XmlFormShowsOwnedChildrenAndReferences) {
  NamedGroup a, b;
  TGroup shared, owner;
  a.SetName("A");
  b.SetName("B");
  shared.SetName("S");
  a.LinkChild(&b);
  a.LinkChild(&shared);
  owner.LinkChild(&shared);
  std::unique_ptr<XMLElement> e(a.ToXML());
  EXPECT_EQ(e->name, "Group");
  EXPECT_EQ(e->firstAttribute->name, "name");
  EXPECT_EQ(Attr(e.get(), "name"), "A");
  char id[16];
  // Ids are written in upper-case hex without leading zeros: the first node of an empty pool,
  // 0x00010000, shows as 10000.
  std::snprintf(id, sizeof id, "%X", a.id);
  EXPECT_EQ(Attr(e.get(), "id"), id);
  ASSERT_EQ(e->GetNumChildren(), 2);
  XMLElement* child = e->firstChild;
  EXPECT_EQ(child->name, "Group");
  EXPECT_EQ(Attr(child, "name"), "B");
  // The child is reached through firstChild, but its own parent pointer is not set.
  EXPECT_EQ(child->parent, nullptr);
  XMLElement* ref = child->next;
  EXPECT_EQ(ref->name, "TGroup");
  EXPECT_EQ(ref->firstAttribute->name, "ref");
  EXPECT_EQ(Attr(ref, "ref"), "in");
  EXPECT_EQ(Attr(ref, "name"), "S");
  std::snprintf(id, sizeof id, "%X", shared.id);
  EXPECT_EQ(Attr(ref, "id"), id);
  EXPECT_EQ(ref->firstChild, nullptr);
}

}  // namespace
