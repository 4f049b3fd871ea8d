// Enumerators, the enumerator table, procedure entries and _index members.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ReflectFixtures.h"

namespace {

// Mode goes through the entry texts of a named enumerator, while Loose is registered without one,
// so the tests can compare both cases of an _index member.
class TfModes : public BaseClass {
  CLASS_ENGINE_CLASS(TfModes)
  int32_t Mode = 0;
  int32_t Loose = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    Enumerator* keys = EnumeratorTable::Get("TF_KEYS");
    // The table returns the same enumerator for this name each time, so the count shows whether it
    // is filled already. A later registration finds three entries and leaves them alone.
    if (keys->GetAmount() == 0) {
      keys->Add("None", 0);
      keys->Add("Key 1", 1);
      keys->Add("Key 2", 2);
    }
    RegisterValueMember<_index>(this, &Mode, "Mode", keys);
    RegisterValueMember<_index>(this, &Loose, "Loose");  // no enumerator
  }
};

class EnumeratorTest : public ReflectTest {};

// Entries are keyed by their exact text. The second "None" overwrites the value at index 0, so the
// count stays 2 and "B" keeps index 1. Text lookups respect case and answer -1 on a miss.
TEST_F(EnumeratorTest, AddUpdatesAnExistingText) {
  Enumerator e;
  e.Add("None", 0);
  e.Add("B", 1);
  e.Add("None", 5);
  EXPECT_EQ(e.GetAmount(), 2);
  EXPECT_EQ(e.GetValueByStr("None"), 5);
  EXPECT_STREQ(e.GetStr(0), "None");
  EXPECT_EQ(e.GetVal(1), 1);
  EXPECT_EQ(e.GetHint(0), nullptr);
  EXPECT_EQ(e.GetValueByStr("none"), -1);
  EXPECT_EQ(e.FindStr("B"), 1);
  EXPECT_EQ(e.FindStr("C"), -1);
}

// Values need not be unique: the entry with the lowest index wins. A value that no entry has
// yields an empty text, not null.
TEST_F(EnumeratorTest, ValueLookupsTakeTheFirstEntry) {
  Enumerator e;
  e.Add("first", 3);
  e.Add("second", 3);
  EXPECT_STREQ(e.GetStrByValue(3), "first");
  EXPECT_STREQ(e.GetStrByValue(4), "");
}

// Fifteen entries are held without a hash and the sixteenth creates it. The same checks run on
// both sides of that switch, because callers must not notice it. For "entry3" the index is 3 and
// the value 103 in both modes.
TEST_F(EnumeratorTest, SameAnswersBeforeAndAfterTheMoveIntoTheHash) {
  Enumerator e;
  auto check = [&](int count) {
    for (int i = 0; i < count; ++i) {
      std::string t = "entry" + std::to_string(i);
      EXPECT_STREQ(e.GetStr(i), t.c_str());
      EXPECT_EQ(e.FindStr(t.c_str()), i);
      EXPECT_EQ(e.GetValueByStr(t.c_str()), 100 + i);
      EXPECT_STREQ(e.GetStrByValue(100 + i), t.c_str());
    }
    EXPECT_EQ(e.FindStr("absent"), -1);
  };
  for (int i = 0; i < 15; ++i) e.Add(("entry" + std::to_string(i)).c_str(), 100 + i);
  EXPECT_EQ(e.texts.hash, nullptr);
  check(15);
  e.Add("entry15", 115);
  EXPECT_NE(e.texts.hash, nullptr);
  check(16);
  e.Add("entry3", 7);  // an update in hash mode
  EXPECT_EQ(e.GetAmount(), 16);
  EXPECT_EQ(e.GetValueByStr("entry3"), 7);
  // Clear must empty the hash as well: a leftover key would still find "entry1", and "again" would
  // not get index 0.
  e.Clear();
  EXPECT_EQ(e.GetAmount(), 0);
  EXPECT_EQ(e.FindStr("entry1"), -1);
  e.Add("again", 1);
  EXPECT_EQ(e.FindStr("again"), 0);
}

TEST_F(EnumeratorTest, TableGivesOneEnumeratorPerName) {
  Enumerator* a = EnumeratorTable::Get("TF_TABLE_ENUM");
  EXPECT_EQ(EnumeratorTable::Get("TF_TABLE_ENUM"), a);
  EXPECT_STREQ(a->name, "TF_TABLE_ENUM");
  EXPECT_NE(EnumeratorTable::Get("TF_TABLE_ENUM2"), a);
}

// The XML holds the entry text, not the number: 2 is saved as "Key 2". On loading, a text without
// an entry gives 0, and the load still succeeds.
TEST_F(EnumeratorTest, IndexMembersUseTheEntryText) {
  TfModes m;
  m.Mode = 2;
  XmlNode node;
  m.Save(&node, &m, nullptr);
  EXPECT_EQ(Render(node), "<TfModes>\n <Mode>Key 2</Mode>\n <Loose></Loose>\n</TfModes>\n");

  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"Key 1", 1}, {"None", 0}, {"Key 9", 0}, {"", 0}};
  for (const Case& c : cases) {
    XmlNode in("TfModes");
    in.AddSubNode("Mode", c.text);
    TfModes back;
    // Starting from 99 proves that a resulting 0 was written by the load.
    back.Mode = 99;
    EXPECT_TRUE(back.Load(&in, &back, nullptr, nullptr));
    EXPECT_EQ(back.Mode, c.value) << c.text;
  }
}

TEST_F(EnumeratorTest, IndexWithoutEnumeratorFailsToLoadNamingTheTag) {
  XmlNode in("TfModes");
  in.AddSubNode("Loose", "Key 1");
  TfModes m;
  m.Loose = 4;
  LoadErrors errors;
  errors.ShowErrors = 1;
  EXPECT_FALSE(m.Load(&in, &m, &errors, nullptr));
  EXPECT_EQ(m.Loose, 4);
  std::string text = errors.Text.buf;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("Enumerator not assigned for type \"_index\" for variable Loose\n", 0), 0u) << text;
  platform::TakeShownMessageBoxes();

  // An enumerator that is assigned but has no entries is no error: the load succeeds and the value
  // becomes 0.
  Enumerator empty;
  int32_t v = 5;
  XmlNode n("E");
  n.SetValue("x");
  EXPECT_TRUE(GetPrototype<_index>()->Load(&n, &v, nullptr, &empty));
  EXPECT_EQ(v, 0);
}

// Procedure entries: "p0", "p1", "p2" with values 10, 11, 12, seen after the fixed ones.
bool ThreeEntries(const ProcEnumRequest& request, ProcEnumAnswer& answer) {
  // The count is set before the range check, so even a request with an index outside 0 to 2 learns
  // how many entries there are.
  answer.Count = 3;
  if (request.Index < 0 || request.Index >= 3) return false;
  std::string t = "p" + std::to_string(request.Index);
  // The answer outlives t, so it gets its own heap copy including the terminator, and OwnsText
  // marks it as owned.
  answer.Text = new char[t.size() + 1];
  std::memcpy(answer.Text, t.c_str(), t.size() + 1);
  answer.OwnsText = 1;
  answer.Value = 10 + request.Index;
  return true;
}

// The fixed entry has index 0 and the procedure's entries follow at 1 to 3, so "p1" sits at 2 and
// index 3 has the value 12.
TEST_F(EnumeratorTest, ProcedureEntriesFollowTheFixedOnes) {
  SimpleProcEnumerator proc(&ThreeEntries);
  Enumerator e;
  e.Add("fixed", 1);
  e.proc = &proc;
  EXPECT_EQ(e.GetAmount(), 4);
  EXPECT_STREQ(e.GetStr(2), "p1");
  EXPECT_EQ(e.GetVal(3), 12);
  EXPECT_EQ(e.FindStr("p2"), 3);
  EXPECT_EQ(e.GetValueByStr("p0"), 10);
  EXPECT_EQ(e.GetValueByStr("fixed"), 1);
  EXPECT_STREQ(e.GetStrByValue(11), "p1");
  EXPECT_STREQ(e.GetStrByValue(1), "fixed");
  EXPECT_EQ(e.GetHint(1), nullptr);
  SimpleProcEnumerator none;
  EXPECT_EQ(none.GetAmount(), 0);
  EXPECT_STREQ(none.GetStr(0), "");
  EXPECT_EQ(none.GetVal(0), -1);
}

uint32_t g_serial = 1;
int g_refills = 0;
// An unchanged serial means the entries are still current, so nothing is added. Otherwise both
// entries are added and the new serial is returned, to be handed in at the next query.
uint32_t Refill(BaseClass*, RefreshableEnumerator* self, uint32_t serial) {
  if (serial == g_serial) return serial;
  ++g_refills;
  self->AddEntry("a", 1, nullptr);
  self->AddEntry("b", 2, "hint b");
  return g_serial;
}

TEST_F(EnumeratorTest, RefreshableEntriesRefillOnlyWhenTheSerialChanges) {
  RefreshableEnumerator r(&Refill);
  g_refills = 0;
  EXPECT_EQ(r.GetAmount(), 2);
  EXPECT_EQ(r.GetAmount(), 2);
  EXPECT_EQ(g_refills, 1);
  EXPECT_STREQ(r.GetHint(1), "hint b");
  EXPECT_EQ(r.GetValueByStr("b"), 2);
  EXPECT_STREQ(r.GetStrByValue(1), "a");
  EXPECT_EQ(r.GetVal(5), -1);
  // Only the serial moves here; the refill itself happens inside the next query, GetStr.
  ++g_serial;
  EXPECT_STREQ(r.GetStr(0), "a");
  EXPECT_EQ(g_refills, 2);
}

}  // namespace
