// Class linking: link ids, waiting references, linking on load, renamed copies and reloading by rules.
#include <gtest/gtest.h>

#include <string>

#include "ClassEngine/ClassLink.h"
#include "ReflectFixtures.h"

namespace {

// A named object that takes part in linking.
class TfLinkA : public BaseClass {
  CLASS_ENGINE_CLASS(TfLinkA)
  _str Name;
  // -1 stands for no record; Register stores the id it gives out here, through SetLinkID.
  int32_t Id = -1;
  bool Global = false;
  bool IsReflected() override { return true; }
  // Hands out the address of the name itself, so the table sees the name as it is at the moment of
  // linking.
  DString* GetLinkName() override { return &Name; }
  bool IsGlobalLink() override { return Global; }
  int GetLinkID() override { return Id; }
  void SetLinkID(int id) override { Id = id; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterObjectMember<_str>(this, &Name, "Name");
  }
};

// Same hash as "TfLinkA".
class TfLinkQR : public TfLinkA {
  CLASS_ENGINE_CLASS(TfLinkQR)
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    LinkParentClass(this, GetPrototype<TfLinkA>());
  }
};

class TfRequester : public BaseClass, public LinkRequester {
 public:
  // Written by hand, as this class is not registered. BaseClass gives it a parent, and so a place
  // in a tree; LinkRequester gives it the LinkRef that a merge can rewrite.
  const char* GetClassName() override { return "TfRequester"; }
};

// A tree root holding one linked object, so that requesters can live in the same or another tree.
class TfTree : public BaseClass {
  CLASS_ENGINE_CLASS(TfTree)
  TfLinkA Item;
  TfRequester Asker;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterObjectMember<TfLinkA>(this, &Item, "Item");
  }
  TfTree() {
    // The count is thrown away; the call is there for its side effect.
    GetAmountOfElements();
    // Asker is not a registered member, so its parent is set by hand. Without it, a search on its
    // behalf could not tell which tree it belongs to.
    Asker.SetParent(this);
  }
};

class ClassLinkTest : public ReflectTest {
 protected:
  // One table serves the whole process and outlives each test, so every test releases its
  // references and unregisters its objects at the end.
  ClassLinkTable& table = ClassLinkTable::Instance();
  // Names of their own per test, so records of other tests do not match.
  std::string Unique(const char* base) { return std::string(base) + std::to_string(counter_++); }

 private:
  // Static because each test gets a new fixture object; a plain member would start at 0 again and
  // repeat names.
  static inline int counter_ = 0;
};

TEST_F(ClassLinkTest, HashWeighsCharactersByPosition) {
  // Positions count from 1: 97 + 196 = 293, and 293 % 256 = 37.
  EXPECT_EQ(ClassLinkTable::Hash("ab"), (97 * 1 + 98 * 2) % 256);
  EXPECT_EQ(ClassLinkTable::Hash(""), 0);
  // The names differ only from position 7 on: 'A' adds 65 * 7 = 455, while 'Q' and 'R' add 81 * 7
  // + 82 * 8 = 1223. The difference is 768, a multiple of 256, so the hashes agree.
  EXPECT_EQ(ClassLinkTable::Hash("TfLinkA"), ClassLinkTable::Hash("TfLinkQR"));
  EXPECT_EQ(&table.Bucket("TfLinkA"), &table.Bucket("TfLinkQR"));
}

TEST_F(ClassLinkTest, SameHashClassesShareAListAndDifferInPosition) {
  TfLinkA a;
  a.Name = Unique("a").c_str();
  TfLinkQR b;
  b.Name = Unique("b").c_str();
  int32_t ia = table.Register(&a);
  int32_t ib = table.Register(&b);
  // The top 8 bits of an id hold the hash and the low 24 the position in that hash's list. The
  // cast to unsigned keeps the shift from dragging the sign along for hashes of 128 and more.
  EXPECT_EQ(uint32_t(ia) >> 24, uint32_t(ClassLinkTable::Hash("TfLinkA")));
  EXPECT_EQ(uint32_t(ia) >> 24, uint32_t(ib) >> 24);
  EXPECT_NE(ia & 0xFFFFFF, ib & 0xFFFFFF);
  EXPECT_EQ(a.Id, ia);
  EXPECT_EQ(table.IndexOf(&b), ib & 0xFFFFFF);
  table.Unregister(&a);
  table.Unregister(&b);
  EXPECT_EQ(table.IndexOf(&a), -1);
}

TEST_F(ClassLinkTest, WaitingReferenceIsLinkedWhenTheObjectLoads) {
  std::string name = Unique("rock");
  TfRequester asker;
  // No object has this name yet, so Find makes a waiting record and answers its id. Each call
  // counts one reference, which is why two releases follow at the end.
  int32_t id = table.Find("TfLinkA", name.c_str(), &asker);
  ASSERT_NE(id, -1);
  EXPECT_EQ(table.RecordOf(id)->RefCount, 1);
  EXPECT_EQ(table.Find("TfLinkA", name.c_str(), &asker), id);
  EXPECT_EQ(table.RecordOf(id)->RefCount, 2);
  EXPECT_EQ(table.RecordOf(id)->Object, nullptr);

  XmlNode node("TfLinkA");
  node.AddSubNode("Name", name.c_str());
  TfLinkA loaded;
  ASSERT_TRUE(loaded.Load(&node, &loaded, nullptr, nullptr));
  // The object takes over the id that was handed out earlier, so references made before the load
  // stay valid.
  EXPECT_EQ(loaded.Id, id);
  EXPECT_EQ(table.RecordOf(id)->Object, &loaded);
  EXPECT_EQ(table.RecordOf(id)->Requester, nullptr);
  table.Release(id);
  table.Release(id);
  table.Unregister(&loaded);
}

TEST_F(ClassLinkTest, TwoWaitingRecordsAreMergedOnLinking) {
  std::string name = Unique("twin");
  TfRequester first, second;
  int32_t id1 = table.Find("TfLinkA", name.c_str(), &first);
  // The requester has to hold its own id, because a merge changes this field when the record
  // moves.
  first.LinkRef = id1;
  ClassLinkInfo* r1 = table.RecordOf(id1);
  // Make the first record invisible to the next search so a second waiting record appears.
  r1->WantedName.Assign("");
  int32_t id2 = table.Find("TfLinkA", name.c_str(), &second);
  second.LinkRef = id2;
  ASSERT_NE(id1, id2);
  r1->WantedName.Assign(name.c_str());

  // The record that comes first in the list takes the object; the other one's requester moves to it.
  bool firstLeads = (id1 & 0xFFFFFF) < (id2 & 0xFFFFFF);
  // Slots freed earlier may be reused, so the second record can stand before the first; both
  // orders are handled.
  int32_t lead = firstLeads ? id1 : id2;
  int32_t merged = firstLeads ? id2 : id1;
  TfRequester& moved = firstLeads ? second : first;

  TfLinkA object;
  object.Name = name.c_str();
  // The answer is -1 although linking took place; the object's id and the record show the result.
  EXPECT_EQ(table.TryToLinkClass(&object), -1);
  EXPECT_EQ(object.Id, lead);
  EXPECT_EQ(table.RecordOf(lead)->Object, &object);
  EXPECT_EQ(moved.LinkRef, lead);
  // Each requester brought one reference: 1 + 1 = 2, so the record needs two releases below.
  EXPECT_EQ(table.RecordOf(lead)->RefCount, 2);
  // The merged record lost its only reference and is free for reuse.
  EXPECT_EQ(table.RecordOf(merged)->RefCount, 0);
  int32_t reused = table.Find("TfLinkA", Unique("other").c_str(), nullptr);
  EXPECT_EQ(reused, merged);
  table.Release(reused);
  table.Release(lead);
  table.Release(lead);
  table.Unregister(&object);
}

TEST_F(ClassLinkTest, ObjectsOfTheRequestersTreeComeFirst) {
  std::string name = Unique("tree");
  TfTree mine, other;
  mine.Item.Name = name.c_str();
  other.Item.Name = name.c_str();
  // Registered before the item of the asker's own tree, yet the search must still prefer that one.
  int32_t otherId = table.Register(&other.Item);
  int32_t mineId = table.Register(&mine.Item);
  EXPECT_EQ(table.Find("TfLinkA", name.c_str(), &mine.Asker), mineId);
  // The reference counted by Find keeps the record alive with a null object.
  table.Unregister(&mine.Item);  // a reference remains: the record waits
  EXPECT_EQ(table.RecordOf(mineId)->Object, nullptr);
  // A live object in another tree is preferred to the waiting record of the same name.
  EXPECT_EQ(table.Find("TfLinkA", name.c_str(), &mine.Asker), otherId);  // only another tree's is left
  table.Release(otherId);
  table.Release(mineId);
  table.Unregister(&other.Item);
}

TEST_F(ClassLinkTest, ReleasingTheLastReferenceFreesAWaitingRecord) {
  int32_t id = table.Find("TfLinkA", Unique("gone").c_str(), nullptr);
  table.Release(id);
  EXPECT_EQ(table.RecordOf(id)->RefCount, 0);
  EXPECT_EQ(table.RecordOf(id)->WantedName.len, 0);
  // The freed slot is used again, so an id must not be kept after its last release: it may soon
  // stand for another name.
  EXPECT_EQ(table.Find("TfLinkA", Unique("next").c_str(), nullptr), id);
  table.Release(id);
  table.Release(id);  // one more than counted: reported, nothing changes
  auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "N>=0");
  EXPECT_EQ(table.RecordOf(id)->RefCount, 0);
}

TEST_F(ClassLinkTest, RenamedCopyTakesTheStampOnce) {
  TfLinkA rock, copy, again;
  rock.Name = "Rock";
  CopyContext context;
  // The sign is dropped in the name: -1234 becomes "#1234".
  context.Stamp = -1234;
  EXPECT_TRUE(rock.CopyRenamed(&rock, nullptr, &copy, &copy, nullptr, &context));
  EXPECT_STREQ(copy.Name.c_str(), "Rock_copy#1234");
  context.Stamp = 99;
  // Copying a copy replaces the old suffix, so names do not grow with every generation.
  EXPECT_TRUE(copy.CopyRenamed(&copy, nullptr, &again, &again, nullptr, &context));
  EXPECT_STREQ(again.Name.c_str(), "Rock_copy#99");
}

TEST_F(ClassLinkTest, CopyCollectsTheLinkIdsOfNamedObjects) {
  TfTree tree;
  tree.Item.Name = "named";
  // Set by hand without registering, which shows that the collection asks the object for its id
  // and needs no record in the table.
  tree.Item.Id = 42;
  CopyContext context;
  CollectLinkIDs(&tree, &context);
  ASSERT_EQ(context.LinkIds.GetAmount(), 1);
  EXPECT_EQ(context.LinkIds[0], 42);
}

TEST_F(ClassLinkTest, TextReferenceHoldsACountedLinkWhileItNamesSomething) {
  TfLinkA target;
  std::string name = Unique("ref");
  target.Name = name.c_str();
  int32_t id = table.Register(&target);
  Enumerator names;
  // Maps the text to the link id; loading the reference looks the name up here.
  names.Add(name.c_str(), id);
  XmlNode node("R");
  node.SetValue(name.c_str());
  {
    _str_ref ref;
    EXPECT_TRUE(ref.Load(&node, &ref, nullptr, &names));
    EXPECT_EQ(ref.LinkRef, id);
    // Registering the target counted no reference, so the one found here is the text reference's
    // own.
    EXPECT_EQ(table.RecordOf(id)->RefCount, 1);
    XmlNode none("R");
    none.SetValue("NULL");
    EXPECT_TRUE(ref.Load(&none, &ref, nullptr, &names));  // the old reference is dropped first
    EXPECT_EQ(ref.LinkRef, -1);
    EXPECT_EQ(table.RecordOf(id)->RefCount, 0);
    // Linked once more so that the destructor at the end of the block has a reference to release.
    EXPECT_TRUE(ref.Load(&node, &ref, nullptr, &names));
    EXPECT_EQ(table.RecordOf(id)->RefCount, 1);
  }
  EXPECT_EQ(table.RecordOf(id)->RefCount, 0);  // released when the reference goes

  struct ParamFunction : public BaseClass {
    // Only this class name sets the holder apart. A text reference below such a parent keeps its
    // text but takes no link.
    const char* GetClassName() override { return "be_CParamFunction"; }
  } holder;
  _str_ref inside;
  inside.SetParent(&holder);
  EXPECT_TRUE(inside.Load(&node, &inside, nullptr, &names));
  EXPECT_STREQ(inside.c_str(), name.c_str());
  EXPECT_EQ(inside.LinkRef, -1);
  table.Unregister(&target);
}

// Reloading from a source file by rules.
class TfSourced : public BaseClass {
  CLASS_ENGINE_CLASS(TfSourced)
  _str SourceFile;
  bool LoadingRules = false;
  int32_t Value = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    // The class has no reload code of its own, so LoadWithRules can reach these fields only
    // through their registration.
    RegisterObjectMember<_str>(this, &SourceFile, "SourceFile");
    RegisterValueMember<_bool>(this, &LoadingRules, "LoadingRules");
    RegisterValueMember<_int>(this, &Value, "Value");
  }
};

TEST_F(ClassLinkTest, LoadWithRulesReloadsFromTheSourceFileWhenAsked) {
  testing_support::ScratchDir dir;
  dir.Write("src.xml", "<TfSourced>\n <Value>17</Value>\n</TfSourced>\n");
  TfSourced s;
  s.SourceFile = (dir / "src.xml").c_str();
  s.Value = 3;
  s.LoadWithRules(&s, nullptr);
  EXPECT_EQ(s.Value, 3);  // rules off
  s.LoadingRules = true;
  s.LoadWithRules(&s, nullptr);
  EXPECT_EQ(s.Value, 17);
  // The file gives only Value, so the empty path comes from the reset; a caller that still needs
  // the path has to keep a copy.
  EXPECT_STREQ(s.SourceFile.c_str(), "");  // reset before the reload
}

}  // namespace
