// Reflected lists and pointers: names, kinds, element operations, ownership and the XML form.
#include <gtest/gtest.h>

#include <string>

#include "ReflectFixtures.h"

namespace {

// An element class that counts its live objects.
class TfCounted : public TfShape {
  CLASS_ENGINE_CLASS(TfCounted)
  static inline int Alive = 0;
  // Constructor and destructor keep the count. The destructor is virtual, so an object deleted
  // through a TfShape pointer is counted as well.
  TfCounted() { ++Alive; }
  ~TfCounted() override { --Alive; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    // Makes TfShape the registered parent, since a list or pointer of TfShape creates by name only
    // classes of its element type.
    LinkParentClass(this, GetPrototype<TfShape>());
  }
};

class ClassArrayTest : public ReflectTest {
 protected:
  void SetUp() override {
    ReflectTest::SetUp();
    // Called for its effect only: the class has to be known before FindElement can create a
    // TfCounted by name.
    GetPrototype<TfCounted>();
  }
  static std::string Order(ClassArray<TfShape>& list) {
    std::string s;
    // Reads the label of each element directly, so the list must not hold null slots.
    for (int i = 0; i < list.GetAmount(); ++i) s += list[i]->Label.c_str();
    return s;
  }
  static TfShape* Named(const char* label) {
    // The caller gets an object it owns; the tests pass it straight to a list, which deletes it
    // later.
    auto* s = new TfShape;
    s->Label = label;
    return s;
  }
};

TEST_F(ClassArrayTest, NamesAndKinds) {
  ClassArray<TfShape> list;
  ClonesArray<TfShape> clones;
  ClassPtr<TfShape> ptr;
  EXPECT_STREQ(list.GetClassName(), "ClassArray.TfShape");
  EXPECT_STREQ(clones.GetClassName(), "ClassArray.TfShape");
  EXPECT_STREQ(ptr.GetClassName(), "ClassPtr.TfShape");
  EXPECT_EQ(list.GetArrayKind(), 2);
  EXPECT_EQ(clones.GetArrayKind(), 1);
  EXPECT_EQ(ptr.GetArrayKind(), 14);
  // Both list types share one descriptor, so an object made through it from a ClonesArray is a
  // plain list of kind 2, not of kind 1.
  EXPECT_EQ(clones.GetClassDescriptor(), list.GetClassDescriptor());
  BaseClass* made = clones.New();
  EXPECT_EQ(made->GetArrayKind(), 2);
  delete made;
  EXPECT_STREQ(list.GetElementClassName(), "TfShape");
  EXPECT_STREQ(ptr.GetElementClassName(), "TfShape");
  ptr.Set(new TfShape);
  // An empty pointer names its declared element class; once it holds an object the answer is null.
  EXPECT_EQ(ptr.GetElementClassName(), nullptr);
  EXPECT_TRUE(ptr.IsInline());
  EXPECT_FALSE(list.IsInline());
}

TEST_F(ClassArrayTest, ElementsAreMembersNamedAfterTheirClass) {
  ClassArray<TfShape> list;
  list.Add(new TfCircle);
  list.Add(nullptr);
  // A null slot counts as an element and is named "NULL", yet its element pointer is null, so
  // callers have to check it.
  EXPECT_EQ(list.GetAmountOfElements(), 2);
  EXPECT_STREQ(list.GetElementName(0), "TfCircle");
  EXPECT_STREQ(list.GetElementName(1), "NULL");
  EXPECT_EQ(list.GetElementType(0), static_cast<BaseClass*>(list[0]));
  EXPECT_EQ(list.GetElementPtr(0, &list), static_cast<BaseClass*>(list[0]));
  EXPECT_EQ(list.GetElementPtr(1, &list), nullptr);
  EXPECT_EQ(list.GetElementExtra(0), nullptr);
}

TEST_F(ClassArrayTest, MoveElementClampsAndReportsWhetherAnythingMoved) {
  // Each case starts from "abc". Step 1 at index 0 gives "bac", and -2 at index 2 gives "cab".
  // Step 5 at index 2 is clamped to the last place, so nothing moves and the answer is false. A
  // zero step on a valid index answers true with the order unchanged, and a negative index is
  // refused.
  struct Case {
    int index;
    int step;
    bool moved;
    const char* order;
  } cases[] = {{0, 1, true, "bac"}, {2, 5, false, "abc"}, {1, 0, true, "abc"}, {2, -2, true, "cab"},
               {-3, 1, false, "abc"}};
  for (const Case& c : cases) {
    ClassArray<TfShape> list;
    list.Add(Named("a"));
    list.Add(Named("b"));
    list.Add(Named("c"));
    EXPECT_EQ(list.MoveElement(c.index, static_cast<signed char>(c.step)), c.moved) << c.index << "," << c.step;
    EXPECT_EQ(Order(list), c.order) << c.index << "," << c.step;
  }
}

TEST_F(ClassArrayTest, DelElementDeletesAndRejectsBadIndexes) {
  // The count is shared by all tests and may include objects made earlier, so it starts from zero
  // here.
  TfCounted::Alive = 0;
  ClassArray<TfShape> list;
  list.Add(new TfCounted);
  list.Add(new TfCounted);
  // Index 2 is one past the last element; it is refused like a negative one, and nothing is
  // deleted.
  EXPECT_FALSE(list.DelElement(2));
  EXPECT_FALSE(list.DelElement(-1));
  EXPECT_TRUE(list.DelElement(0));
  EXPECT_EQ(list.GetAmount(), 1);
  EXPECT_EQ(TfCounted::Alive, 1);
  // Reset empties the list and deletes what is left in it, which brings the count to 0.
  list.Reset(&list);
  EXPECT_EQ(list.GetAmount(), 0);
  EXPECT_EQ(TfCounted::Alive, 0);
}

TEST_F(ClassArrayTest, PointerOwnsItsPointee) {
  TfCounted::Alive = 0;
  {
    ClassPtr<TfShape> ptr;
    ptr.Set(new TfCounted);
    EXPECT_EQ(static_cast<BaseClass*>(ptr.Get())->GetParent(), &ptr);
    ptr.Set(new TfCounted);  // replaced: the old one goes
    EXPECT_EQ(TfCounted::Alive, 1);
    // Looking up a name in a pointer is not a plain search: it deletes the current pointee and
    // creates a new object of that class. The count therefore stays at 1, and the index is 0.
    EXPECT_EQ(ptr.FindElement("TfCounted", &ptr), 0);  // a new pointee by name
    EXPECT_EQ(TfCounted::Alive, 1);
    // The old pointee goes even when the class is unknown, so a failed lookup leaves the pointer
    // empty.
    EXPECT_EQ(ptr.FindElement("NoSuchClass", &ptr), -1);  // empty afterwards
    EXPECT_EQ(ptr.Get(), nullptr);
    EXPECT_EQ(TfCounted::Alive, 0);
    ptr.Set(new TfCounted);

    ClassPtr<TfShape> target;
    target.Set(new TfCounted);
    // The copy is a second object owned by the target. Two alive means one for each pointer, so
    // the target's earlier pointee is gone.
    EXPECT_TRUE(ptr.Copy(&ptr, nullptr, &target, &target, nullptr, nullptr));
    EXPECT_EQ(TfCounted::Alive, 2);  // the target's old pointee was deleted
    EXPECT_NE(target.Get(), ptr.Get());
    EXPECT_TRUE(ptr.DelElement(0));
    EXPECT_EQ(TfCounted::Alive, 1);
    // Filled again so that both pointers hold an object when the block ends; the count must then
    // fall from 2 to 0.
    ptr.Set(new TfCounted);
  }
  EXPECT_EQ(TfCounted::Alive, 0);  // destroying a pointer deletes its pointee
}

TEST_F(ClassArrayTest, FindElementCreatesOnlyRegisteredClassesOfTheElementType) {
  ClassArray<TfShape> list;
  // For a list, each successful call appends a new element and answers its index, hence 0 and then
  // 1.
  EXPECT_EQ(list.FindElement("TfSquare", &list), 0);
  EXPECT_EQ(list.FindElement("TfCircle", &list), 1);
  EXPECT_EQ(list.FindElement("TfValues", &list), -1);  // registered, but no TfShape
  EXPECT_EQ(list.FindElement("TfUnheardOf", &list), -1);
  EXPECT_EQ(ClassTable::Find("TfUnheardOf"), nullptr);  // no descriptor made for a stray name
  EXPECT_EQ(list.GetAmount(), 2);
  EXPECT_EQ(static_cast<BaseClass*>(list[1])->GetParent(), &list);
  // A list of BaseClass accepts TfValues, which shows that the refusal above came from the element
  // type and not from the name.
  ClassArray<BaseClass> anything;
  EXPECT_EQ(anything.FindElement("TfValues", &anything), 0);
}

TEST_F(ClassArrayTest, NullSlotIsWrittenAsNullAndDroppedOnLoad) {
  TfOuter o;
  o.Shapes.Add(new TfSquare);
  o.Shapes.Add(nullptr);
  XmlNode node;
  o.Save(&node, &o, nullptr);
  TfOuter back;
  LoadErrors errors;
  errors.ShowErrors = 1;
  // The load answers false because no class NULL can be created, but it goes on and keeps the
  // square.
  EXPECT_FALSE(back.Load(&node, &back, &errors, nullptr));
  ASSERT_EQ(back.Shapes.GetAmount(), 1);
  EXPECT_STREQ(static_cast<BaseClass*>(back.Shapes[0])->GetClassName(), "TfSquare");
  std::string text = errors.Text.buf;
  // rfind with position 0 looks only at the start, so this tests that the text begins with the
  // message.
  EXPECT_EQ(text.rfind("Unknown identifier NULL of class ClassArray.TfShape.\n", 0), 0u) << text;
  // The result is unused: the call takes away any message box shown so far.
  platform::TakeShownMessageBoxes();
}

TEST_F(ClassArrayTest, ListRoundTripsTwoDerivedClassesThroughXml) {
  ClassArray<TfShape> list;
  auto* c = new TfCircle;
  c->Radius = 4.0f;
  list.Add(c);
  auto* s = new TfSquare;
  s->Label = "sq";
  list.Add(s);
  XmlNode node;
  list.Save(&node, &list, nullptr);
  ClassArray<TfShape> back;
  EXPECT_TRUE(back.Load(&node, &back, nullptr, nullptr));
  ASSERT_EQ(back.GetAmount(), 2);
  // The dynamic casts check that each element came back as its own derived class, not as a bare
  // TfShape.
  ASSERT_NE(dynamic_cast<TfCircle*>(back[0]), nullptr);
  EXPECT_EQ(static_cast<TfCircle*>(back[0])->Radius, 4.0f);
  ASSERT_NE(dynamic_cast<TfSquare*>(back[1]), nullptr);
  EXPECT_STREQ(back[1]->Label.c_str(), "sq");
  EXPECT_TRUE(back.Load(&node, &back, nullptr, nullptr));
  EXPECT_EQ(back.GetAmount(), 4);  // loading appends
}

TEST_F(ClassArrayTest, EmptyPointerIsANodeWithoutChildren) {
  ClassPtr<TfShape> ptr;
  XmlNode node;
  ptr.Save(&node, &ptr, nullptr);
  EXPECT_EQ(Render(node), "<ClassPtr.TfShape></ClassPtr.TfShape>\n");
}

TEST_F(ClassArrayTest, CopyAppendsCopiesOfTheElements) {
  ClassArray<TfShape> a, b;
  a.Add(Named("x"));
  a.Add(nullptr);
  a.Add(new TfCircle);
  b.Add(Named("kept"));
  EXPECT_TRUE(a.Copy(&a, nullptr, &b, &b, nullptr, nullptr));
  // One element kept plus two copied: the null slot of the source is skipped, so three and not
  // four.
  ASSERT_EQ(b.GetAmount(), 3);
  EXPECT_STREQ(b[1]->Label.c_str(), "x");
  EXPECT_NE(b[1], a[0]);
  EXPECT_STREQ(static_cast<BaseClass*>(b[2])->GetClassName(), "TfCircle");
  EXPECT_EQ(static_cast<BaseClass*>(b[2])->GetParent(), &b);
  // Without this special case the list would append copies of its own elements; it answers true
  // and keeps its three slots, the null one included.
  EXPECT_TRUE(a.Copy(&a, nullptr, &a, &a, nullptr, nullptr));  // into itself: nothing to do
  EXPECT_EQ(a.GetAmount(), 3);
}

}  // namespace
