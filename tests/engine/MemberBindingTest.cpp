/*
 * Checks the links that carry a member's value from one object to another as text. The tests bind
 * a source member to a target member, change the source, call Update on either end, and compare
 * the target's value and how often it was set. The binder has fixed room for links and for
 * objects, so further tests fill both tables and check that freed places are used again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "engine/MemberBinding.h"

namespace {

using namespace node_test;

// A reflected object that counts how often its value is set.
class Knob : public IReflected {
 public:
  void Expose(PropertyMap* map) override {
    map->SetClass("Knob", this);
    map->Add(new Property<Knob, int32_t>(
        "Value", nullptr, [](Knob& k) { return k.value; },
        [](Knob& k, int32_t v) {
          k.value = v;
          ++k.sets;
        }));
    map->Add(new Property<Knob, const char*>(
        "Text", nullptr, [](Knob& k) { return k.text.c_str(); }, [](Knob& k, const char* t) { k.text = t; }));
  }
  int32_t value = 0;
  int32_t sets = 0;
  std::string text;
};

class MemberBindingTest : public ::testing::Test {
 protected:
  // The accessors take the object as an argument, so the members found through this short-lived
  // knob serve a, b and every other Knob in the tests.
  MemberBindingTest() {
    Knob k;
    k.Expose(&members_);
    value_ = members_.FindMember("Value");
    text_ = members_.FindMember("Text");
  }
  PropertyMap members_;
  ClassMember* value_;
  ClassMember* text_;
  std::unique_ptr<PropertyBinder> binder_ = std::make_unique<PropertyBinder>();
  Knob a, b;
};

// A link is told apart by both objects and both members: the third call differs from the first
// only in the target member and is accepted. Refused calls leave the counts at two links and two
// objects.
TEST_F(MemberBindingTest, SameLinkTwiceAndMissingArgumentsAreRefused) {
  EXPECT_TRUE(binder_->Bind(&a, value_, &b, value_));
  EXPECT_FALSE(binder_->Bind(&a, value_, &b, value_));
  EXPECT_TRUE(binder_->Bind(&a, value_, &b, text_));
  EXPECT_FALSE(binder_->Bind(&a, nullptr, &b, value_));
  EXPECT_FALSE(binder_->Bind(&a, value_, &b, nullptr));
  EXPECT_FALSE(binder_->Bind(nullptr, value_, &b, value_));
  EXPECT_EQ(binder_->GetNBindings(), 2);
  EXPECT_EQ(binder_->GetNObjects(), 2);
}

// Update answers whether the object has links, not whether a value moved: the second call returns
// true though b is left alone.
TEST_F(MemberBindingTest, UpdateCarriesAChangedValueOnce) {
  ASSERT_TRUE(binder_->Bind(&a, value_, &b, value_));
  a.value = 5;
  EXPECT_TRUE(binder_->Update(&a));
  EXPECT_EQ(b.value, 5);
  EXPECT_EQ(b.sets, 1);
  EXPECT_TRUE(binder_->Update(&a));
  EXPECT_EQ(b.sets, 1);  // same text: the target is not set again
  a.value = 6;
  EXPECT_TRUE(binder_->Update(&b));  // pulling into the target works too
  EXPECT_EQ(b.value, 6);
  EXPECT_FALSE(binder_->Update(nullptr));
  Knob unbound;
  EXPECT_FALSE(binder_->Update(&unbound));
}

// The first two updates may still echo the 5 back to a, so the set counts are taken after them.
// From then on, three more rounds must set nothing on either side, or the pair would keep writing
// to each other.
TEST_F(MemberBindingTest, LinksBothWaysSettleAfterOneExchange) {
  ASSERT_TRUE(binder_->Bind(&a, value_, &b, value_));
  ASSERT_TRUE(binder_->Bind(&b, value_, &a, value_));
  a.value = 5;
  binder_->Update(&a);
  EXPECT_EQ(b.value, 5);
  binder_->Update(&b);
  int32_t aSets = a.sets, bSets = b.sets;
  for (int i = 0; i < 3; ++i) {
    binder_->Update(&a);
    binder_->Update(&b);
  }
  EXPECT_EQ(a.sets, aSets);
  EXPECT_EQ(b.sets, bSets);
  EXPECT_EQ(a.value, 5);
  EXPECT_EQ(b.value, 5);
}

// Here a is the source of one link, the target of another and both ends of a third. One Unbind
// removes all three, and b and c leave the object table too because they have no link left.
TEST_F(MemberBindingTest, UnbindRemovesTheLinksFromBothSides) {
  Knob c;
  ASSERT_TRUE(binder_->Bind(&a, value_, &b, value_));
  ASSERT_TRUE(binder_->Bind(&c, value_, &a, value_));
  ASSERT_TRUE(binder_->Bind(&a, value_, &a, text_));  // a link within one object
  EXPECT_TRUE(binder_->Unbind(&a));
  EXPECT_FALSE(binder_->Unbind(&a));
  EXPECT_EQ(binder_->GetNBindings(), 0);
  EXPECT_EQ(binder_->GetNObjects(), 0);
  a.value = 9;
  EXPECT_FALSE(binder_->Update(&b));
  EXPECT_FALSE(binder_->Update(&c));
  EXPECT_EQ(b.value, 0);
  // Freed records and entries are used again.
  EXPECT_TRUE(binder_->Bind(&a, value_, &b, value_));
  EXPECT_TRUE(binder_->Update(&a));
  EXPECT_EQ(b.value, 9);
}

// The longest text carried is 255 characters. One character more leaves the target as it was, not
// cut short.
TEST_F(MemberBindingTest, TextOf256CharactersIsNotCarried) {
  ASSERT_TRUE(binder_->Bind(&a, text_, &b, text_));
  a.text = std::string(256, 'x');
  binder_->Update(&a);
  EXPECT_EQ(b.text, "");
  a.text = std::string(255, 'x');
  binder_->Update(&a);
  EXPECT_EQ(b.text, a.text);
}

TEST_F(MemberBindingTest, NoRoomForMoreLinksIsRefusedUntilOneGoes) {
  CapturedLog log;
  // The vector gets its full size at once, since the binder keeps the addresses of its elements.
  std::vector<Knob> targets(PropertyBinder::kMaxBindings + 1);
  for (int32_t i = 0; i < PropertyBinder::kMaxBindings; ++i)
    ASSERT_TRUE(binder_->Bind(&a, value_, &targets[size_t(i)], value_));
  EXPECT_FALSE(binder_->Bind(&a, value_, &targets.back(), value_));
  EXPECT_TRUE(log.Has("no room for another binding"));
  // The refused link must not leave an entry for its target in the object table.
  EXPECT_EQ(binder_->Find(&targets.back()), -1);
  EXPECT_TRUE(binder_->Unbind(&targets[7]));
  EXPECT_TRUE(binder_->Bind(&a, value_, &targets.back(), value_));
  a.value = 3;
  binder_->Update(&a);
  EXPECT_EQ(targets.back().value, 3);
  // Target 7 is out of the chain of links from a, while 8 beside it is still reached.
  EXPECT_EQ(targets[7].value, 0);
  EXPECT_EQ(targets[8].value, 3);
}

TEST_F(MemberBindingTest, ObjectTableRefusesWhenFullAndKeepsItsChains) {
  // The table only hashes and compares addresses, so any distinct addresses will do.
  auto fake = [](int32_t i) { return reinterpret_cast<IReflected*>(uintptr_t(0x10000) + uintptr_t(i) * 24); };
  // Fills every entry. The next new object gets -1, and Bind then fails for want of entries
  // although no link has been made.
  for (int32_t i = 0; i < PropertyBinder::kMaxObjects; ++i) ASSERT_GE(binder_->FindOrAdd(fake(i)), 0);
  EXPECT_EQ(binder_->FindOrAdd(fake(PropertyBinder::kMaxObjects)), -1);
  EXPECT_FALSE(binder_->Bind(&a, value_, &b, value_));
  // Taking out every third entry leaves gaps among the others. Each one that stays must still be
  // found, and the freed entries must take one more address and then both ends of a new link.
  for (int32_t i = 0; i < PropertyBinder::kMaxObjects; i += 3) binder_->Remove(binder_->Find(fake(i)));
  for (int32_t i = 0; i < PropertyBinder::kMaxObjects; ++i) {
    if (i % 3 == 0)
      ASSERT_EQ(binder_->Find(fake(i)), -1) << i;
    else
      ASSERT_GE(binder_->Find(fake(i)), 0) << i;
  }
  EXPECT_GE(binder_->FindOrAdd(fake(PropertyBinder::kMaxObjects)), 0);
  EXPECT_TRUE(binder_->Bind(&a, value_, &b, value_));
}

class BindByNameTest : public ::testing::Test {
 protected:
  FreshNodePool pool_;
  std::unique_ptr<PropertyBinder> binder_ = std::make_unique<PropertyBinder>();
};

// Member names match in any case: "title" and "TEXT" find the members. The binder outlives panel
// and label, so their link is taken out at the end.
TEST_F(BindByNameTest, MembersAreLookedUpInTheRegisteredClasses) {
  TPanel panel;
  TLabel label;
  Knob knob;
  panel.title = "Top";
  EXPECT_TRUE(binder_->BindByName(&panel, "title", &label, "TEXT"));
  EXPECT_TRUE(binder_->Update(&panel));
  EXPECT_EQ(label.text, "Top");
  EXPECT_FALSE(binder_->BindByName(&panel, "NoSuchMember", &label, "Text"));
  EXPECT_FALSE(binder_->BindByName(&knob, "Value", &label, "Text"));  // class not registered
  binder_->Unbind(&panel);
}

}  // namespace
