/*
 * Checks how reflected members turn text into values and back, step up and down, refuse writes and
 * run methods, all through the descriptors in a PropertyMap. Gadget publishes one member of each
 * kind in Expose, and the fixture fills its map from a new Gadget before each test. A test then
 * looks a descriptor up by name and hands it the object to act on, so each operation runs from the
 * map to the descriptor to the object. The last tests work on the enum table directly, because
 * enum members take their names and their step order from it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/kPropertyMap.h"
#include "engine/kTypeTraits.h"
#include "support/TestSupport.h"

namespace {

enum class Pow2 : int32_t { One = 1, Two = 2, Four = 4 };

}  // namespace

// Sits outside the unnamed namespace because a template can be specialised only in a scope that
// encloses its own. It must also come before Gadget, whose Field<Pow2> would otherwise use the
// primary template.
template <>
struct EnumTraits<Pow2> {
  // Becomes part of the member's type name, which the map reports as "enum_PowerOfTwo".
  static const char* DisplayName() { return "PowerOfTwo"; }
  static void Fill(EnumValueTable& t) {
    // The order of the Add calls is the order in which steps move: up from 2 gives 4, and up from
    // 4 fails.
    t.Add(1, "One");
    t.Add(2, "Two");
    t.Add(4, "Four");
  }
};

namespace {

// An object with one member of each kind.
class Gadget : public IReflected {
 public:
  void Expose(PropertyMap* map) override {
    map->SetClass("Gadget", this);
    map->AddBoolField("On", &on);
    map->AddIntField("Count", &count);
    map->AddFloatField("Scale", &scale);
    // "color" is the type name reported for this member; its type code is still 5, that of an
    // unsigned word.
    map->AddULongField("Tint", &tint, "color");
    // The final true makes the member read-only, so the value 9 given at construction has to
    // survive each attempt to write it.
    map->AddIntField("Fixed", &fixed, nullptr, true);
    map->Add(new Field<unsigned char>("Alpha", nullptr, this, &alpha, false));
    map->Add(new Field<Pow2>("Size", nullptr, this, &size, false));
    map->Add(new Field<Vector3D>("Offset", nullptr, this, &offset, false));
    // The getter hands out a pointer into label, which holds only until label changes or the
    // object goes. The setter turns a null text into an empty one, since a std::string must not be
    // assigned from null.
    map->Add(new Property<Gadget, const char*>(
        "Label", nullptr, [](Gadget& g) { return g.label.c_str(); },
        [](Gadget& g, const char* s) { g.label = s ? s : ""; }));
    // Has no setter and no storage of its own: the value is worked out from count at each read, so
    // a count of 6 reads as 12.
    map->Add(new Property<Gadget, int32_t>("Area", nullptr, [](Gadget& g) { return g.count * 2; }));
    map->AddMethod("Reset", &Gadget::Reset);
  }
  void Reset() { ++resets; }

  bool on = false;
  int32_t count = 0;
  float scale = 0.0f;
  uint32_t tint = 0;
  int32_t fixed = 9;
  unsigned char alpha = 0;
  Pow2 size = Pow2::One;
  Vector3D offset;
  std::string label;
  int32_t resets = 0;
};

// Another class, for members handed an object that is not theirs.
class Other : public IReflected {
 public:
  void Expose(PropertyMap* map) override { map->SetClass("Other", this); }
};

class PropertyMapTest : public ::testing::Test {
 protected:
  void SetUp() override { g.Expose(&map); }
  ClassMember* M(const char* name) { return map.FindMember(name); }
  // Passes size to the member as the buffer's length, so a test can pretend the buffer is shorter;
  // it must not exceed the real 256 bytes. The name must exist, as the result of the lookup is
  // used unchecked.
  std::string Text(const char* name, int32_t size = 256) {
    char buf[256] = "unchanged";
    return M(name)->ToString(&g, buf, size) ? std::string(buf) : std::string("<fail>");
  }

  // Declared before map so that it is destroyed after it; the map keeps a pointer to this object.
  Gadget g;
  PropertyMap map;
};

TEST_F(PropertyMapTest, MembersKeepOrderNamesTypesAndCodes) {
  struct Row {
    const char* name;
    const char* type;
    int32_t code;
  };
  // Size and Offset are missing here because their codes are given out at run time; the test below
  // covers them.
  const Row rows[] = {{"On", "bool", 8},      {"Count", "int", 3},     {"Scale", "float", 4},
                      {"Tint", "color", 5},   {"Fixed", "int", 3},     {"Alpha", "BYTE", 9},
                      {"Label", "cstring", 7}, {"Area", "int", 3},     {"Reset", "method", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(M(r.name), nullptr);
    EXPECT_EQ(M(r.name)->typeName, r.type);
    EXPECT_EQ(M(r.name)->typeCode, r.code);
  }
  EXPECT_EQ(map.GetMember(0)->name, "On");
  EXPECT_EQ(map.GetMember(map.GetNMembers() - 1)->name, "Reset");
  EXPECT_EQ(map.GetMember(-1), nullptr);
  EXPECT_EQ(map.GetMember(map.GetNMembers()), nullptr);
  EXPECT_EQ(M("Size")->typeName, "enum_PowerOfTwo");
  EXPECT_EQ(map.className, "Gadget");
  EXPECT_EQ(map.object, &g);
}

TEST_F(PropertyMapTest, RuntimeTypeCodesStartAtElevenAndStayFixed) {
  int32_t enumCode = M("Size")->typeCode;
  int32_t vectorCode = M("Offset")->typeCode;
  EXPECT_GE(enumCode, 11);
  EXPECT_GE(vectorCode, 11);
  EXPECT_NE(enumCode, vectorCode);
  // A second map filled from the same object must show the same codes, so a code belongs to the
  // type and not to one map or one descriptor.
  PropertyMap again;
  g.Expose(&again);
  EXPECT_EQ(again.FindMember("Size")->typeCode, enumCode);
  EXPECT_EQ(again.FindMember("Offset")->typeCode, vectorCode);
}

TEST_F(PropertyMapTest, FindMemberIgnoresLetterCase) {
  EXPECT_EQ(M("count"), M("Count"));
  EXPECT_EQ(M("LABEL"), M("Label"));
  EXPECT_EQ(M("missing"), nullptr);
  EXPECT_EQ(M(nullptr), nullptr);
}

// Texts read into a member: what is stored and whether it succeeded.
struct ParseCase {
  const char* member;
  const char* text;
  bool ok;
  const char* after;  // ToString of the member afterwards
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, TextIsReadAsItsTypeSays) {
  const ParseCase& c = GetParam();
  Gadget g;
  // The starting values differ from what an empty or zero result would give, so a refused text can
  // be told from one stored as zero: "ab12" leaves Count at 5, while "" sets it to 0.
  g.count = 5;
  g.tint = 0x11;
  g.on = true;
  g.alpha = 0x10;
  g.size = Pow2::Two;
  g.scale = 3.0f;
  PropertyMap map;
  g.Expose(&map);
  ClassMember* m = map.FindMember(c.member);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FromString(&g, c.text), c.ok);
  char buf[128];
  // Read back after failures too, since a refused text must still leave a value that can be
  // written out.
  ASSERT_TRUE(m->ToString(&g, buf, sizeof buf));
  EXPECT_STREQ(buf, c.after);
}

// Numbers are read from the front of the text: "12ab" gives 12, while "ab12" has no leading number
// and fails. A number too large for an int stops at 2147483647. A byte keeps the low eight bits,
// so hex 1ff becomes FF. Null counts as zero for Count but is refused by On, Alpha and Size. Enum
// names match in any letter case, and a plain number such as "1" works as well. A vector needs all
// three numbers.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTest,
    ::testing::Values(ParseCase{"Count", "12ab", true, "12"}, ParseCase{"Count", "", true, "0"},
                      ParseCase{"Count", nullptr, true, "0"}, ParseCase{"Count", "ab12", false, "5"},
                      ParseCase{"Count", "-7", true, "-7"}, ParseCase{"Count", "99999999999", true, "2147483647"},
                      ParseCase{"Scale", "0.25", true, "0.25"}, ParseCase{"Scale", "", true, "0"},
                      ParseCase{"Scale", "x", false, "3"}, ParseCase{"Tint", "ff00ff00", true, "FF00FF00"},
                      ParseCase{"Tint", "", true, "0"}, ParseCase{"Tint", "zz", false, "11"},
                      ParseCase{"On", "TRUE", true, "true"}, ParseCase{"On", "False", true, "false"},
                      ParseCase{"On", "yes", false, "true"}, ParseCase{"On", nullptr, false, "true"},
                      ParseCase{"Alpha", "1ff", true, "FF"}, ParseCase{"Alpha", nullptr, false, "10"},
                      ParseCase{"Size", "four", true, "Four"}, ParseCase{"Size", "1", true, "One"},
                      ParseCase{"Size", "seven", false, "Two"}, ParseCase{"Size", nullptr, false, "Two"},
                      ParseCase{"Offset", "1 2.5 -3", true, "1.000000 2.500000 -3.000000"},
                      ParseCase{"Offset", "1 2", false, "0.000000 0.000000 0.000000"},
                      ParseCase{"Label", "hello", true, "hello"}));

TEST(FormatFloatTrimmed, DropsTrailingZerosAndPoint) {
  struct Case {
    float v;
    const char* text;
  };
  // 100 and 10 are here because their zeros stand before the point and must stay, while those
  // after it go.
  const Case cases[] = {{1.5f, "1.5"}, {2.0f, "2"}, {100.0f, "100"}, {0.25f, "0.25"},
                        {-3.0f, "-3"}, {0.0f, "0"},  {10.0f, "10"},  {-0.5f, "-0.5"}};
  for (const Case& c : cases) {
    char buf[64];
    EXPECT_TRUE(FormatFloatTrimmed(&c.v, buf, sizeof buf));
    EXPECT_STREQ(buf, c.text);
  }
  // Written out in full this value has 39 digits before the point, so eight bytes cannot hold it
  // and the call must report failure.
  float big = 3.0e38f;
  char small[8];
  EXPECT_FALSE(FormatFloatTrimmed(&big, small, sizeof small));
}

TEST_F(PropertyMapTest, UnsignedWordIsWrittenInUpperCaseHex) {
  g.tint = 0xFFA0A0A0;
  EXPECT_EQ(Text("Tint"), "FFA0A0A0");
}

TEST_F(PropertyMapTest, BoolGivesTrueForAnyNonZeroByteAndTwoStepsRestoreIt) {
  // Assigning 2 to a bool would store 1, so the byte is set directly.
  std::memset(&g.on, 0x02, 1);
  EXPECT_EQ(Text("On"), "true");
  g.on = false;
  EXPECT_EQ(Text("On"), "false");
  // With two values a step either way is a flip, so Increment and Decrement do the same: false,
  // true, false, true.
  EXPECT_TRUE(M("On")->Increment(&g));
  EXPECT_TRUE(g.on);
  EXPECT_TRUE(M("On")->Increment(&g));
  EXPECT_FALSE(g.on);
  EXPECT_TRUE(M("On")->Decrement(&g));
  EXPECT_TRUE(g.on);
}

TEST_F(PropertyMapTest, StepsOfEachType) {
  g.count = 4;
  // The largest byte value, so that one step up passes the end and comes back to 0 instead of
  // failing.
  g.alpha = 0xFF;
  g.scale = 0.5f;
  g.size = Pow2::Two;
  EXPECT_TRUE(M("Count")->Decrement(&g));
  EXPECT_EQ(g.count, 3);
  EXPECT_TRUE(M("Alpha")->Increment(&g));
  EXPECT_EQ(g.alpha, 0);  // wraps
  EXPECT_TRUE(M("Scale")->Increment(&g));
  EXPECT_FLOAT_EQ(g.scale, 1.5f);
  EXPECT_TRUE(M("Size")->Increment(&g));
  EXPECT_EQ(g.size, Pow2::Four);
  EXPECT_FALSE(M("Size")->Increment(&g));  // last value
  EXPECT_EQ(g.size, Pow2::Four);
  g.size = Pow2::One;
  EXPECT_FALSE(M("Size")->Decrement(&g));  // first value
  // 3 lies between Two and Four but has no entry of its own, so there is no place in the table to
  // step from and no name to print.
  g.size = static_cast<Pow2>(3);
  EXPECT_FALSE(M("Size")->Increment(&g));  // not in the table
  EXPECT_EQ(Text("Size"), "<fail>");
  // Vectors and texts have no next value, so a step reports failure.
  EXPECT_FALSE(M("Offset")->Increment(&g));
  EXPECT_FALSE(M("Label")->Increment(&g));
}

TEST_F(PropertyMapTest, ReadOnlyMemberRefusesWritesButAnswersReads) {
  ClassMember* fixed = M("Fixed");
  EXPECT_TRUE(fixed->readOnly);
  EXPECT_FALSE(fixed->FromString(&g, "3"));
  // Differs from the stored 9, so a write that slipped through would show in the check below.
  int32_t v = 4;
  EXPECT_FALSE(fixed->SetValue(&g, &v));
  EXPECT_FALSE(fixed->Increment(&g));
  EXPECT_FALSE(fixed->Decrement(&g));
  EXPECT_EQ(g.fixed, 9);
  int32_t out = 0;
  EXPECT_TRUE(fixed->GetValue(&g, &out));
  EXPECT_EQ(out, 9);
  EXPECT_EQ(Text("Fixed"), "9");

  // A property without a setter is read-only.
  ClassMember* area = M("Area");
  EXPECT_TRUE(area->readOnly);
  g.count = 6;
  EXPECT_EQ(Text("Area"), "12");
  EXPECT_FALSE(area->FromString(&g, "1"));
  EXPECT_FALSE(area->Increment(&g));
}

TEST_F(PropertyMapTest, FieldValuesGoInAndOutByPointer) {
  float in = 2.5f, out = 0.0f;
  EXPECT_TRUE(M("Scale")->SetValue(&g, &in));
  EXPECT_TRUE(M("Scale")->GetValue(&g, &out));
  EXPECT_FLOAT_EQ(out, 2.5f);
  EXPECT_FLOAT_EQ(g.scale, 2.5f);
  // A second object of the class is reached through the same descriptors.
  Gadget h;
  // 41 becomes 42 in h while g.count stays 0: the object passed in decides what is changed, not
  // the one the map was filled from.
  h.count = 41;
  EXPECT_TRUE(M("Count")->Increment(&h));
  EXPECT_EQ(h.count, 42);
  EXPECT_EQ(g.count, 0);
}

TEST_F(PropertyMapTest, NullObjectFailsEveryOperation) {
  char buf[32];
  int32_t v = 0;
  for (ClassMember* m : map.members) {
    SCOPED_TRACE(m->name);
    EXPECT_FALSE(m->ToString(nullptr, buf, sizeof buf));
    EXPECT_FALSE(m->FromString(nullptr, "1"));
    EXPECT_FALSE(m->Increment(nullptr));
    // v is an int32_t, smaller than some of the values these members hold, so the object has to be
    // refused before the value is read.
    EXPECT_FALSE(m->SetValue(nullptr, &v));
  }
}

TEST_F(PropertyMapTest, PropertyAndMethodRefuseObjectsOfAnotherClass) {
  // Shares only the IReflected base with Gadget, so the calls compile and the member itself must
  // find out at run time that the object is of the wrong class.
  Other o;
  char buf[32];
  EXPECT_FALSE(M("Label")->ToString(&o, buf, sizeof buf));
  EXPECT_FALSE(M("Label")->FromString(&o, "x"));
  EXPECT_FALSE(M("Reset")->SetValue(&o, nullptr));
}

TEST_F(PropertyMapTest, TextPropertyFitsOnlyBelowTheBufferSize) {
  g.label = "abcd";
  // Five bytes hold four letters and the terminator; the fifth letter added next no longer fits,
  // and the call fails rather than cutting the text.
  EXPECT_EQ(Text("Label", 5), "abcd");
  g.label = "abcde";
  EXPECT_EQ(Text("Label", 5), "<fail>");
  EXPECT_TRUE(M("Label")->FromString(&g, "new"));
  EXPECT_EQ(g.label, "new");
}

TEST_F(PropertyMapTest, MethodRunsWhenSet) {
  ClassMember* reset = M("Reset");
  // For a method member, setting means calling: no value is needed, so null is passed. The other
  // operations fail, as there is nothing to read, print or step.
  EXPECT_TRUE(reset->SetValue(&g, nullptr));
  EXPECT_TRUE(reset->SetValue(&g, nullptr));
  EXPECT_EQ(g.resets, 2);
  char buf[16];
  EXPECT_FALSE(reset->ToString(&g, buf, sizeof buf));
  EXPECT_FALSE(reset->FromString(&g, "x"));
  EXPECT_FALSE(reset->Increment(&g));
  EXPECT_FALSE(reset->GetValue(&g, buf));
}

TEST(PropertyMap, FieldWithoutOwnerIsReportedAndRefusesEverything) {
  // Throws away reports left from before, so that the count below is that of the constructor
  // alone.
  testing_support::TakeAssertions();
  int32_t x = 3;
  // The third argument, the owner, is null. The constructor reports this but still finishes, and
  // the field then refuses even a valid object.
  Field<int32_t> f("X", nullptr, nullptr, &x, false);
  auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "pBase");
  Gadget g;
  EXPECT_FALSE(f.FromString(&g, "5"));
  EXPECT_FALSE(f.Increment(&g));
}

TEST(PropertyMap, ClearEmptiesTheList) {
  Gadget g;
  PropertyMap map;
  g.Expose(&map);
  EXPECT_GT(map.GetNMembers(), 0);
  map.Clear();
  EXPECT_EQ(map.GetNMembers(), 0);
  EXPECT_EQ(map.FindMember("On"), nullptr);
}

TEST(EnumValueTable, OrderAndLookups) {
  const EnumValueTable& t = GetEnumValueTable<Pow2>();
  int32_t v = 2;
  EXPECT_TRUE(t.NextValue(&v));
  EXPECT_EQ(v, 4);
  // 4 is the last entry, so the step fails and v keeps its value.
  EXPECT_FALSE(t.NextValue(&v));
  EXPECT_EQ(v, 4);
  v = 1;
  EXPECT_FALSE(t.PrevValue(&v));
  v = 4;
  EXPECT_TRUE(t.PrevValue(&v));
  EXPECT_EQ(v, 2);
  // A number is accepted although the table has no entry for 7, so success does not prove that the
  // value is a listed one.
  EXPECT_TRUE(t.NameToValue("7", &v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(t.NameToValue("tWo", &v));
  EXPECT_EQ(v, 2);
  EXPECT_FALSE(t.NameToValue("eight", &v));

  char buf[8];
  // "Four" needs five bytes with its terminator, which makes 5 the smallest size that works.
  EXPECT_TRUE(t.ValueToName(4, buf, 5));
  EXPECT_STREQ(buf, "Four");
  EXPECT_FALSE(t.ValueToName(4, buf, 4));  // size equal to the length
  EXPECT_FALSE(t.ValueToName(3, buf, sizeof buf));
}

TEST(EnumValueTable, FullTableReportsAndKeepsItsPairs) {
  testing_support::TakeAssertions();
  EnumValueTable t;
  // Fills the table exactly to its limit, which must not be reported; the shared name shows that
  // duplicates are accepted.
  for (int32_t i = 0; i < c_MaxEnumValues; ++i) t.Add(i, "v");
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
  // One pair too many is reported once and dropped, so the number of values stays at the limit.
  t.Add(99, "over");
  auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "m_NVal < c_MaxEnumValues");
  EXPECT_EQ(t.GetNValues(), c_MaxEnumValues);
}

}  // namespace
