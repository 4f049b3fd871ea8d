// What the engine core guarantees the widget GUI and other holders of reflected objects: bound texts are
// compared exactly, a destroyed object leaves no link behind and its listeners hear of it, enumeration
// members name their values without touching an object, and member lookup climbs any reflected tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "engine/MemberBinding.h"
#include "engine/MemberLookup.h"

namespace {

using namespace node_test;

enum class Shade : int32_t { Dark = 0, Light = 4, Bright = 9 };

}  // namespace

template <>
struct EnumTraits<Shade> {
  static const char* DisplayName() { return "Shade"; }
  static void Fill(EnumValueTable& t) {
    t.Add(0, "Dark");
    t.Add(4, "Light");
    t.Add(9, "Bright");
  }
};

namespace {

// A reflected object outside the scene graph, with a text, an enumeration and a parent of its own kind.
class Note : public IReflected {
 public:
  void Expose(PropertyMap* map) override {
    map->SetClass("Note", this);
    map->Add(new Property<Note, const char*>(
        "Text", nullptr, [](Note& n) { return n.text.c_str(); }, [](Note& n, const char* t) { n.text = t; }));
    map->Add(new Field<Shade>("Shade", nullptr, this, &shade, false));
    map->AddIntField("Size", &size);
  }
  const char* GetClassName() const override { return "Note"; }
  IReflected* GetParent() const override { return parent; }
  int32_t GetNChildren() const override { return int32_t(children.size()); }
  IReflected* GetChild(int32_t i) const override {
    return i >= 0 && i < GetNChildren() ? children[size_t(i)] : nullptr;
  }
  std::string text;
  Shade shade = Shade::Light;
  int32_t size = 0;
  Note* parent = nullptr;
  std::vector<Note*> children;
};

class ReflectedLifetimeTest : public ::testing::Test {
 protected:
  ReflectedLifetimeTest() {
    Note n;
    n.Expose(&members_);
    text_ = members_.FindMember("Text");
  }
  PropertyMap members_;
  ClassMember* text_;
  FreshNodePool pool_;
};

TEST_F(ReflectedLifetimeTest, ChangeOfLetterCaseAloneIsCarried) {
  Note a, b;
  PropertyBinder binder;
  ASSERT_TRUE(binder.Bind(&a, text_, &b, text_));
  a.text = "abc";
  binder.Update(&a);
  a.text = "ABC";
  binder.Update(&a);
  EXPECT_EQ(b.text, "ABC");
}

TEST_F(ReflectedLifetimeTest, DestroyedNodeLeavesNoLinkAndItsListenersHear) {
  Note watcher;
  std::vector<IReflected*> heard;
  AddDestroyedListener(&heard, [](void* owner, IReflected* o) {
    static_cast<std::vector<IReflected*>*>(owner)->push_back(o);
  });
  PropertyMap nodeMembers;
  auto* node = new TGroup;
  node->Expose(&nodeMembers);
  PropertyBinder* binder = GetPropertyBinder();
  ASSERT_TRUE(binder->Bind(node, nodeMembers.FindMember("Name"), &watcher, text_));
  ASSERT_TRUE(binder->Bind(&watcher, text_, node, nodeMembers.FindMember("Name")));
  delete node;
  RemoveDestroyedListener(&heard);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], static_cast<IReflected*>(node));
  EXPECT_EQ(binder->Find(&watcher), -1);
  EXPECT_FALSE(binder->Update(&watcher));
  Note other;
  ReflectedDestroyed(&other);  // a removed listener hears nothing more
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(ReflectedLifetimeTest, ListenerRemovedWhileOthersAreToldIsNotToldAnyMore) {
  // The first listener removes the second (as a callback that deletes another inspector would).
  static int secondCalls;
  secondCalls = 0;
  static int second;
  int first = 0;
  AddDestroyedListener(&first, [](void*, IReflected*) { RemoveDestroyedListener(&second); });
  AddDestroyedListener(&second, [](void*, IReflected*) { ++secondCalls; });
  Note gone;
  ReflectedDestroyed(&gone);
  RemoveDestroyedListener(&first);
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(ReflectedLifetimeTest, EnumerationMembersNameTheirValuesInTableOrder) {
  ClassMember* shade = members_.FindMember("Shade");
  char name[16];
  std::vector<std::string> names;
  for (int32_t i = 0; shade->GetEnumName(i, name, sizeof name); ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Dark", "Light", "Bright"}));
  EXPECT_FALSE(shade->GetEnumName(-1, name, sizeof name));
  EXPECT_FALSE(shade->GetEnumName(0, name, 4));  // "Dark" and its terminator need 5 bytes
  EXPECT_FALSE(members_.FindMember("Size")->GetEnumName(0, name, sizeof name));
  EXPECT_FALSE(text_->GetEnumName(0, name, sizeof name));
}

TEST_F(ReflectedLifetimeTest, MemberLookupClimbsAnyReflectedTree) {
  static bool registered = RegisterSClass<Note>("Note");
  ASSERT_TRUE(registered);
  Note root, left, right, leaf;
  root.children = {&left, &right};
  left.parent = right.parent = &root;
  left.children = {&leaf};
  leaf.parent = &left;
  IReflected* found = nullptr;
  ClassMember* member = nullptr;
  ASSERT_TRUE(FindNodeMember(&leaf, "size", &found, &member));
  EXPECT_EQ(found, &leaf);
  EXPECT_EQ(member->name, "Size");
  // An object of an unregistered class publishes nothing: the search climbs past it to its parent.
  struct Plain : Note {
    const char* GetClassName() const override { return "PlainNote"; }
  } plain;
  plain.parent = &root;
  ASSERT_TRUE(FindNodeMember(&plain, "Text", &found, &member));
  EXPECT_EQ(found, &root);
  EXPECT_FALSE(FindNodeMember(&leaf, "Nothing", &found, &member));
}

}  // namespace
