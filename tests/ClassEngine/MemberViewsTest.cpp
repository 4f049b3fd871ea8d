// Member views for property panels: entries, leaves and folders, the "add..." entry and its offers.
#include <gtest/gtest.h>

#include <string>

#include "ClassEngine/MemberViews.h"
#include "ReflectFixtures.h"

namespace {

// One member of each kind the views tell apart. The order of registration fixes the member
// indices: Section 0, Ptr 1, N 2, Nested 3, Command 4.
class TfPanel : public BaseClass {
  CLASS_ENGINE_CLASS(TfPanel)
  SubSection Section;
  ClassPtr<TfShape> Ptr;
  int32_t N = 0;
  TfInner Nested;
  int Runs = 0;
  void Run() { ++Runs; }
  _method<TfPanel> Command{&TfPanel::Run};
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterObjectMember<SubSection>(this, &Section, "Section");
    RegisterObjectMember<ClassPtr<TfShape>>(this, &Ptr, "Ptr");
    // Pending flags go to the next member registered, here N, and not to those after it. They must
    // therefore be set directly before that call.
    PendingFlags().Hidden = 1;
    PendingFlags().User = 1;
    RegisterValueMember<_int>(this, &N, "N");
    RegisterObjectMember<TfInner>(this, &Nested, "Nested");
    RegisterObjectMember<_method<TfPanel>>(this, &Command, "Command");
  }
};

// Holds the panel as a member so that it has a parent. An object without one shows its members
// differently, as the first test below proves.
class TfPanelHost : public BaseClass {
  CLASS_ENGINE_CLASS(TfPanelHost)
  TfPanel Panel;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterObjectMember<TfPanel>(this, &Panel, "Panel");
  }
};

class TfGroupBase : public BaseClass {
  CLASS_ENGINE_CLASS(TfGroupBase)
  int32_t V = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &V, "V");
  }
};
class TfGroupA : public TfGroupBase {
  CLASS_ENGINE_CLASS(TfGroupA)
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    // The derived classes register nothing of their own; the link to the parent's prototype
    // supplies V.
    LinkParentClass(this, GetPrototype<TfGroupBase>());
  }
};
class TfGroupB : public TfGroupBase {
  CLASS_ENGINE_CLASS(TfGroupB)
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    LinkParentClass(this, GetPrototype<TfGroupBase>());
  }
};

// Refuses one class in the "add..." offers.
class TfChooser : public BaseClass {
 public:
  bool CanAddClass(void*, const char* className) override { return std::string(className) != "TfGroupB"; }
};

class MemberViewsTest : public ReflectTest {
 protected:
  // The two derived classes get different group names, so that the offers have groups to sort them
  // into.
  void SetUp() override {
    ReflectTest::SetUp();
    TfGroupA a;
    RegisterClass(&a, "Group one", TypeNameOf<TfGroupA>(), false);
    TfGroupB b;
    RegisterClass(&b, "Group two", TypeNameOf<TfGroupB>(), false);
  }
};

// The last argument is a set of bits: 1 asks for leaves, 2 for folders, 3 for both. A top object
// has no leaves at all, so all five members count under 2, and a position in the empty leaf view
// maps to -1.
TEST_F(MemberViewsTest, TopObjectShowsEveryMemberAsAFolder) {
  TfValues v;
  EXPECT_EQ(v.GetShownCount(&v, 2), 5);
  EXPECT_EQ(v.GetShownCount(&v, 1), 0);
  EXPECT_EQ(v.GetShownCount(&v, 3), 5);
  EXPECT_EQ(v.GetShownIndex(4, &v, 2), 4);
  EXPECT_EQ(v.GetShownIndex(0, &v, 1), -1);
}

TEST_F(MemberViewsTest, InlineMembersAreLeavesAndObjectsWithMembersAreFolders) {
  TfPanelHost host;
  host.GetAmountOfElements();  // registration sets the owners
  TfPanel& p = host.Panel;
  ASSERT_EQ(p.GetParent(), &host);
  EXPECT_EQ(p.GetShownCount(&p, 1), 4);  // Section, Ptr, N, Command
  EXPECT_EQ(p.GetShownCount(&p, 2), 1);  // Nested
  // Positions count within the chosen view, not within the class. The first folder is member 3,
  // while leaf position 2 is member 2.
  EXPECT_EQ(p.GetShownIndex(0, &p, 2), 3);
  EXPECT_STREQ(p.GetShownName(0, &p, 2), "Nested");
  EXPECT_EQ(p.GetShownPtr(0, &p, 2), &p.Nested);
  EXPECT_TRUE(p.IsShownExpandable(0, &p, 2));
  EXPECT_EQ(p.GetShownIndex(2, &p, 1), 2);
  EXPECT_TRUE(p.IsShownHidden(2, &p, 1));
  EXPECT_TRUE(p.GetShownUserFlag(2, &p, 1));
  EXPECT_FALSE(p.IsShownHidden(0, &p, 1));
  EXPECT_FALSE(p.IsShownExpandable(2, &p, 1));
  EXPECT_STREQ(p.GetShownLabel(1, &p, "fallback", 1), "Ptr");
  // The members of an inline object are all leaves.
  EXPECT_EQ(p.Ptr.GetParent(), &p);
  EXPECT_TRUE(p.Section.IsInline());
}

// Bit 4 of the view argument adds the "add..." entry after the elements: 7 shows four entries, 3
// only the three elements. The extra entry has no element behind it, so its index is -1 and its
// type, pointer and extra data are null. Callers must be ready for that.
TEST_F(MemberViewsTest, ListEndsWithTheAddEntry) {
  ClassArray<TfShape> list;
  list.Add(new TfCircle);
  list.Add(new TfSquare);
  list.Add(new TfShape);
  EXPECT_EQ(list.GetShownCount(&list, 7), 4);
  EXPECT_EQ(list.GetShownCount(&list, 3), 3);
  EXPECT_EQ(list.GetShownIndex(3, &list, 7), -1);
  EXPECT_STREQ(list.GetShownName(3, &list, 7), "add...");
  EXPECT_STREQ(list.GetShownLabel(3, &list, "f", 7), "add...");
  EXPECT_EQ(list.GetShownType(3, &list, 7), nullptr);
  EXPECT_EQ(list.GetShownPtr(3, &list, 7), nullptr);
  EXPECT_EQ(list.GetShownExtra(3, &list, 7), nullptr);
  EXPECT_FALSE(list.IsShownExpandable(3, &list, 7));
  EXPECT_FALSE(list.IsShownHidden(3, &list, 7));
  EXPECT_STREQ(list.GetShownName(1, &list, 7), "TfSquare");
}

// The count is 1 in both states, but its meaning changes: an empty pointer shows the offer, a
// filled one shows its pointee under the class name.
TEST_F(MemberViewsTest, PointerOffersAddOnlyWhileEmpty) {
  ClassPtr<TfShape> ptr;
  EXPECT_EQ(ptr.GetShownCount(&ptr, 7), 1);
  EXPECT_STREQ(ptr.GetShownName(0, &ptr, 7), "add...");
  ptr.Set(new TfSquare);
  EXPECT_EQ(ptr.GetShownCount(&ptr, 7), 1);
  EXPECT_STREQ(ptr.GetShownName(0, &ptr, 7), "TfSquare");
}

TEST_F(MemberViewsTest, ValueMembersAreNotExpandableListsAre) {
  TfOuter o;
  o.GetAmountOfElements();
  EXPECT_FALSE(o.IsExpandable(0, &o));  // X
  EXPECT_TRUE(o.IsExpandable(1, &o));   // Inner has members
  EXPECT_TRUE(o.IsExpandable(2, &o));   // an empty list still has its "add..." entry
  EXPECT_TRUE(o.IsExpandable(3, &o));   // an empty pointer too
  // TfOuter has members 0 to 3, so 4 is past the end and answers false.
  EXPECT_FALSE(o.IsExpandable(4, &o));
}

// A list offers the classes derived from its element type. GroupIndex runs parallel to ClassNames
// and points into Groups, so "TfGroupB" has 1, meaning "Group two". The call also leaves the list
// in CurrentObject.
TEST_F(MemberViewsTest, AddListOffersDerivedClassesWithTheirGroups) {
  ClassArray<TfGroupBase> list;
  AddClassList offers;
  ASSERT_TRUE(list.GetAddList(&offers, 0, &list, 7, nullptr, nullptr));
  ASSERT_EQ(offers.ClassNames.GetAmount(), 2);
  EXPECT_STREQ(offers.ClassNames[0], "TfGroupA");
  EXPECT_STREQ(offers.ClassNames[1], "TfGroupB");
  ASSERT_EQ(offers.Groups.GetAmount(), 2);
  EXPECT_STREQ(offers.Groups[0], "Group one");
  EXPECT_EQ(offers.GroupIndex[1], 1);
  EXPECT_EQ(CurrentObject, &list);

  // The chooser refuses TfGroupB, which leaves one class in one group. Groups then stays empty and
  // the class carries the index -1.
  AddClassList chosen;
  TfChooser chooser;
  int argument = 0;
  ASSERT_TRUE(list.GetAddList(&chosen, 0, &list, 7, &chooser, &argument));
  ASSERT_EQ(chosen.ClassNames.GetAmount(), 1);
  EXPECT_EQ(chosen.Groups.GetAmount(), 0);  // a single group is not shown
  EXPECT_EQ(chosen.GroupIndex[0], -1);

  // A ClonesArray offers its element class itself and none of the derived ones.
  ClonesArray<TfGroupBase> clones;
  AddClassList itself;
  ASSERT_TRUE(clones.GetAddList(&itself, 0, &clones, 7, nullptr, nullptr));
  ASSERT_EQ(itself.ClassNames.GetAmount(), 1);
  EXPECT_STREQ(itself.ClassNames[0], "TfGroupBase");

  list.Add(new TfGroupA);
  AddClassList none;
  EXPECT_FALSE(list.GetAddList(&none, 0, &list, 7, nullptr, nullptr));  // entry 0 is now an element
}

TEST_F(MemberViewsTest, PlainObjectOffersNothing) {
  TfValues v;
  AddClassList offers;
  EXPECT_FALSE(v.GetAddList(&offers, 0, &v, 7, nullptr, nullptr));
  EXPECT_EQ(offers.ClassNames.GetAmount(), 0);
}

// Without hooks the lookup fails and clears both texts, so the old contents cannot be taken for a
// result.
TEST_F(MemberViewsTest, TextKeysFindNothingWithoutALocalisation) {
  TfValues v;
  _str label("old"), hint("old");
  EXPECT_FALSE(v.GetTextKey(&label, &hint, &v, "Count"));
  EXPECT_EQ(label.len, 0);
  EXPECT_EQ(hint.len, 0);

  // The first hook returns an unknown key unchanged, and that counts as not found. "Count" is
  // translated through its plain key, although the key with the class name is unknown.
  SetTextKeyHooks([](const char* key) -> const char* { return std::string(key) == "@ID::Count" ? "Number" : key; },
                  [] { return true; });
  EXPECT_TRUE(v.GetTextKey(&label, &hint, &v, "Count"));
  EXPECT_STREQ(label.c_str(), "Number");
  // After a miss the hint lists the keys that were tried, the one with the class name before the
  // plain one, for the label and for the hint.
  EXPECT_FALSE(v.GetTextKey(&label, &hint, &v, "Scale"));
  EXPECT_STREQ(hint.c_str(),
               "Message:\\@ID::TfValues::Scale\\@ID::Scale\\Hint:\\@HINT::TfValues::Scale\\@HINT::Scale\\");
  // The hooks are global and would change the lookups of later tests if they stayed set.
  SetTextKeyHooks(nullptr, nullptr);
}

// A command runs only on an object of the class it was made for. A null owner or an object of
// another class is ignored without a call, so Runs stays as it was. A plain BaseClass is no
// command, and running it does nothing.
TEST_F(MemberViewsTest, CommandMembersRunTheirFunctionOnTheOwner) {
  TfPanel p;
  EXPECT_TRUE(p.Command.IsCommand());
  p.Command.RunCommand(nullptr, nullptr);
  EXPECT_EQ(p.Runs, 0);
  p.Command.RunCommand(&p, nullptr);
  EXPECT_EQ(p.Runs, 1);
  TfValues other;
  p.Command.RunCommand(&other, nullptr);  // not a TfPanel
  EXPECT_EQ(p.Runs, 1);
  BaseClass plain;
  EXPECT_FALSE(plain.IsCommand());
  plain.RunCommand(&p, nullptr);
}

}  // namespace
