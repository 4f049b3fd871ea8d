// Text, binary, reset, copy and type-check forms of the value types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ReflectFixtures.h"
#include "engine/TextureID.h"
#include "support/NullRenderSystem.h"

namespace {

// Tests pass a prototype and a raw pointer to Read and Write. The void pointer carries no type, so
// the variable behind it must have the layout that the prototype expects.
class ValueTypesTest : public ReflectTest {
 protected:
  // Reads `text` into the member bytes with a record that keeps its messages.
  bool Read(BaseClass* type, const char* text, void* data, std::string* message = nullptr) {
    XmlNode node("M");
    node.SetValue(text);
    LoadErrors errors;
    errors.ShowErrors = 1;
    bool ok = type->Load(&node, data, &errors, nullptr);
    // Taking the boxes empties the shared list, so a failed read here cannot upset a later check
    // that no box was shown.
    platform::TakeShownMessageBoxes();
    if (message) {
      // The buffer can be null when no message was recorded, and a std::string must not be built
      // from null.
      std::string all = errors.Text.buf ? errors.Text.buf : "";
      *message = all.substr(0, all.find("XML source:"));
    }
    return ok;
  }
  // The node is fresh, so a type that writes nothing yields an empty string; the texture id test
  // relies on this.
  std::string Write(BaseClass* type, void* data) {
    XmlNode node("M");
    type->Save(&node, data, nullptr);
    return node.GetValue();
  }
};

TEST_F(ValueTypesTest, WrittenTexts) {
  int32_t i = -1;
  // The second value has leading zeros, which shows the padding: 0x1A is written as eight
  // upper-case hex digits, 0000001A.
  uint32_t d1 = 0xFF00FF00, d2 = 0x1A;
  float f = 0.5f;
  uint8_t b = 1, nb = 0;
  uint16_t w = 65535;
  int16_t sh = -1;
  int8_t c = -5;
  uint8_t by = 200;
  _str empty;
  _str text("a<b");
  struct Case {
    BaseClass* type;
    void* data;
    const char* text;
  } cases[] = {
      {GetPrototype<_int>(), &i, "-1"},          {GetPrototype<_DWORD>(), &d1, "FF00FF00"},
      {GetPrototype<_DWORD>(), &d2, "0000001A"}, {GetPrototype<_color>(), &d1, "FF00FF00"},
      {GetPrototype<_color>(), &d2, "0000001A"}, {GetPrototype<_float>(), &f, "0.500000"},
      {GetPrototype<_bool>(), &b, "true"},       {GetPrototype<_bool>(), &nb, "false"},
      {GetPrototype<_WORD>(), &w, "65535"},      {GetPrototype<_short>(), &sh, "-1"},
      {GetPrototype<_char>(), &c, "-5"},         {GetPrototype<_BYTE>(), &by, "200"},
      {GetPrototype<_str>(), &empty, ""},        {GetPrototype<_str>(), &text, "a<b"},
      {GetPrototype<CtrlISlider>(), &i, "-1"},   {GetPrototype<CtrlFSlider>(), &f, "0.500000"},
  };
  for (const Case& k : cases) EXPECT_EQ(Write(k.type, k.data), k.text) << k.type->GetClassName();
}

TEST_F(ValueTypesTest, NumbersReadAndReportWhatDoesNotConvert) {
  int32_t i = 99;
  std::string message;
  EXPECT_TRUE(Read(GetPrototype<_int>(), " 42", &i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(Read(GetPrototype<_int>(), "", &i, &message));
  // A failed read still stores something here: the member goes from 42 to 0. The 16-bit and 8-bit
  // types further down keep their old value instead.
  EXPECT_EQ(i, 0);
  // The message ends with the text that did not convert, which is empty here, so only the line
  // feed follows the blank.
  EXPECT_EQ(message, "unable to read DWORD from XML: \n");

  uint32_t d = 0;
  // Hex digits are read without a prefix and in either case, so "1A" below gives 26 and not 1.
  EXPECT_TRUE(Read(GetPrototype<_color>(), "ff00ff00", &d));
  EXPECT_EQ(d, 0xFF00FF00u);
  EXPECT_TRUE(Read(GetPrototype<_DWORD>(), "1A", &d));
  EXPECT_EQ(d, 0x1Au);

  float f = 7.0f;
  EXPECT_TRUE(Read(GetPrototype<_float>(), "1e3", &f));
  EXPECT_FLOAT_EQ(f, 1000.0f);
  EXPECT_FALSE(Read(GetPrototype<_float>(), "abc", &f, &message));
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(message, "unable to read float from XML: abc\n");
}

// The table fixes three rules: leading spaces are skipped but a tab is not, letter case is
// ignored, and text after "true" does not matter, so "trueish" counts as true.
TEST_F(ValueTypesTest, BoolReadsTrueOnlyFromTrueInAnyCase) {
  struct Case {
    const char* text;
    uint8_t value;
  } cases[] = {{"  TRUE", 1}, {"True", 1}, {"trueish", 1}, {"yes", 0}, {"1", 0}, {"", 0}, {"\ttrue", 0}};
  for (const Case& c : cases) {
    // 7 is neither 0 nor 1, so a read that left the member alone would fail the comparison.
    uint8_t flag = 7;
    // Text other than "true" is not an error: the read succeeds and stores 0.
    EXPECT_TRUE(Read(GetPrototype<_bool>(), c.text, &flag)) << c.text;
    EXPECT_EQ(flag, c.value) << c.text;
  }
}

TEST_F(ValueTypesTest, ShortTypesKeepTheLowBitsAndStayUnchangedOnFailure) {
  uint16_t w = 1;
  EXPECT_TRUE(Read(GetPrototype<_WORD>(), "70000", &w));
  // 70000 does not fit 16 bits; 70000 - 65536 = 4464 remains, and the read still reports success.
  EXPECT_EQ(w, 4464);
  std::string message;
  EXPECT_FALSE(Read(GetPrototype<_WORD>(), "x", &w, &message));
  // Still the value of the previous read, so a failed conversion does not touch the member.
  EXPECT_EQ(w, 4464);
  EXPECT_EQ(message, "unable to read WORD");
  int16_t s = 0;
  EXPECT_TRUE(Read(GetPrototype<_short>(), "-1", &s));
  EXPECT_EQ(s, -1);
  uint8_t b = 0;
  EXPECT_TRUE(Read(GetPrototype<_BYTE>(), "258", &b));
  // Only the low byte is kept: 258 - 256 = 2.
  EXPECT_EQ(b, 2);
  EXPECT_FALSE(Read(GetPrototype<_char>(), "z", &b, &message));
  EXPECT_EQ(message, "unable to read char");
}

TEST_F(ValueTypesTest, TextReadsTheWholeValue) {
  _str s("old");
  EXPECT_TRUE(Read(GetPrototype<_str>(), "a<b>c", &s));
  EXPECT_STREQ(s.c_str(), "a<b>c");
  EXPECT_TRUE(Read(GetPrototype<_str>(), "", &s));
  // An empty value is a valid text and replaces the old one.
  EXPECT_STREQ(s.c_str(), "");
}

TEST_F(ValueTypesTest, CheckTypeMatrix) {
  // A true answer does not prove that the sizes agree: _str takes a 99-byte "anything" and _DWORD
  // a one-byte char. _int is stricter and refuses a two-byte short, and CtrlISlider accepts a
  // four-byte float.
  struct Case {
    BaseClass* type;
    const char* name;
    int size;
    bool ok;
  } cases[] = {
      {GetPrototype<_float>(), "float", 4, true}, {GetPrototype<_float>(), "int", 4, false},
      {GetPrototype<_int>(), "int", 4, true},     {GetPrototype<_int>(), "unsigned int", 4, true},
      {GetPrototype<_int>(), "short", 2, false},  {GetPrototype<_bool>(), "bool", 1, true},
      {GetPrototype<_bool>(), "int", 4, false},   {GetPrototype<_color>(), "unsigned int", 4, true},
      {GetPrototype<_index>(), "int", 4, true},   {GetPrototype<_str>(), "anything", 99, true},
      {GetPrototype<_DWORD>(), "char", 1, true},  {GetPrototype<CtrlFSlider>(), "float", 4, true},
      {GetPrototype<CtrlISlider>(), "float", 4, true}, {GetPrototype<CtrlISlider>(), "short", 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.type->CheckType(c.name, c.size), c.ok) << c.type->GetClassName() << " " << c.name;
}

TEST_F(ValueTypesTest, ResetAndCopy) {
  // The values start away from zero and empty, so the checks after Reset can only pass if it wrote
  // to them.
  int32_t i = 5, j = 0;
  float f = 2.0f;
  uint8_t b = 1;
  _str s("x"), t;
  GetPrototype<_int>()->Reset(&i);
  GetPrototype<_float>()->Reset(&f);
  GetPrototype<_bool>()->Reset(&b);
  GetPrototype<_str>()->Reset(&s);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(s.len, 0);
  i = 9;
  // The source is the first argument and the destination the fourth.
  EXPECT_TRUE(GetPrototype<_int>()->Copy(&i, nullptr, nullptr, &j, nullptr, nullptr));
  EXPECT_EQ(j, 9);
  s = "copied";
  EXPECT_TRUE(GetPrototype<_str>()->Copy(&s, nullptr, nullptr, &t, nullptr, nullptr));
  EXPECT_STREQ(t.c_str(), "copied");
  _str none;
  // t still holds "copied" here, so this shows that copying an empty text clears the destination.
  EXPECT_TRUE(GetPrototype<_str>()->Copy(&none, nullptr, nullptr, &t, nullptr, nullptr));
  EXPECT_STREQ(t.c_str(), "");
}

TEST_F(ValueTypesTest, SubSectionAndDelimiterAreInlineMarkers) {
  SubSection s;
  EXPECT_EQ(s.GetSubSectionState(), 1);
  s.SetSubSectionState(0);
  EXPECT_EQ(s.GetSubSectionState(), 0);
  BaseClass* made = GetPrototype<SubSection>()->New();
  // s was set to 0 above, yet the new object starts at 1, so the state belongs to each object and
  // is not shared.
  EXPECT_EQ(made->GetSubSectionState(), 1);
  // The object made by New belongs to the caller.
  delete made;
  EXPECT_TRUE(s.IsReflected());
  EXPECT_TRUE(s.IsInline());
  Delimiter d;
  EXPECT_TRUE(d.IsInline());
  EXPECT_EQ(d.GetSubSectionState(), 0);
  // Both markers save into the same stream, so a size of 0 proves that neither adds a byte.
  MemoryBinStream out;
  s.SaveBin(&s, nullptr, &out, nullptr, nullptr);
  d.SaveBin(&d, nullptr, &out, nullptr, nullptr);
  EXPECT_EQ(out.Size(), 0);
}

TEST_F(ValueTypesTest, MemberTextOfValue) {
  int32_t seven = 7;
  _str out("stale");
  // False does not mean that no text was produced: out changes from "stale" to "7" although the
  // call answers false.
  EXPECT_FALSE(GetPrototype<_int>()->GetMemberText(&out, &seven, nullptr, "value", nullptr));
  EXPECT_STREQ(out.c_str(), "7");
  EXPECT_FALSE(GetPrototype<_int>()->GetMemberText(&out, &seven, nullptr, "other", nullptr));
  EXPECT_STREQ(out.c_str(), "7");
}

TEST_F(ValueTypesTest, TextureIdIsWrittenAsTheTextureName) {
  NullRenderSystem renderSystem;
  // IRS is shared with code outside this test, so the old pointer is kept for the last line to put
  // back.
  IRenderSystem* previous = IRS;
  IRS = &renderSystem;
  BaseClass* type = GetPrototype<_TextureID>();
  int32_t id = -1;
  EXPECT_EQ(Write(type, &id), "");  // -1 writes nothing
  EXPECT_TRUE(Read(type, "", &id));
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(renderSystem.TextureRequests.empty());  // an empty name is not looked up

  EXPECT_TRUE(Read(type, "Textures\\Brick.dds", &id));
  // The first texture requested gets id 0, so 0 is a valid id and -1 stands for none.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(Write(type, &id), "Textures\\Brick.dds");
  // Starts at 7 so that the 0 below must come from the lookup. The name differs only in case and
  // finds the same texture.
  int32_t again = 7;
  EXPECT_TRUE(Read(type, "textures\\brick.DDS", &again));
  EXPECT_EQ(again, 0);
  // Two requests for the two reads with a name: neither the empty name nor the writes added one.
  // The name is passed on with its case unchanged.
  ASSERT_EQ(renderSystem.TextureRequests.size(), 2u);
  EXPECT_EQ(renderSystem.TextureRequests[1], "textures\\brick.DDS");
  type->Reset(&again);  // a texture id keeps its value on reset
  EXPECT_EQ(again, 0);
  EXPECT_TRUE(type->CheckType("int", 4));
  EXPECT_FALSE(type->CheckType("short", 2));

  IRS = nullptr;  // without a render system nothing is named or found
  EXPECT_EQ(Write(type, &id), "");
  EXPECT_TRUE(Read(type, "Brick.dds", &id));
  // The read succeeds but replaces the earlier id 0 with -1.
  EXPECT_EQ(id, -1);
  IRS = previous;
}

// ---------------------------------------------------------------------------------------------------------
// Binary forms

TEST_F(ValueTypesTest, FixedBinaryForms) {
  // Values are stored with the low byte first: 0x1234 becomes 34 12, and 1.0f, whose bits are
  // 0x3F800000, becomes 00 00 80 3F.
  int32_t i = 7;
  float one = 1.0f;
  uint8_t flag = 1;
  uint16_t w = 0x1234;
  uint32_t tint = 0xAABBCCDD;
  struct Case {
    BaseClass* type;
    void* data;
    // The strings are built with an explicit length because many contain zero bytes, at which a
    // plain literal would end.
    std::string bytes;
  } cases[] = {
      {GetPrototype<_int>(), &i, std::string("\x07\x00\x00\x00", 4)},
      {GetPrototype<_float>(), &one, std::string("\x00\x00\x80\x3F", 4)},
      {GetPrototype<_bool>(), &flag, std::string("\x01", 1)},
      {GetPrototype<_WORD>(), &w, std::string("\x34\x12", 2)},
      {GetPrototype<_color>(), &tint, std::string("\xDD\xCC\xBB\xAA", 4)},
  };
  for (const Case& c : cases) {
    MemoryBinStream out;
    c.type->SaveBin(c.data, nullptr, &out, nullptr, nullptr);
    EXPECT_EQ(Bytes(out), c.bytes) << c.type->GetClassName();
    // Reading back; a stream one byte short fails and leaves the member alone.
    uint32_t back = 0;
    EXPECT_TRUE(c.type->LoadBin(&back, nullptr, &out, nullptr));
    // Compares as many bytes as the type stores, since back is wider than a bool or a _WORD.
    EXPECT_EQ(std::memcmp(&back, c.data, c.bytes.size()), 0);
    MemoryBinStream shortStream;
    // For _bool this writes 1 - 1 = 0 bytes, so the short stream is empty.
    shortStream.Write(c.bytes.data(), int32_t(c.bytes.size()) - 1);
    uint32_t untouched = 0x55555555;
    EXPECT_FALSE(c.type->LoadBin(&untouched, nullptr, &shortStream, nullptr)) << c.type->GetClassName();
    EXPECT_EQ(untouched, 0x55555555u);
  }
}

TEST_F(ValueTypesTest, TextBinaryFormByLength) {
  // Up to 253 the length takes one byte. From 254 on, FE is followed by two length bytes, low byte
  // first: 300 is 0x012C and gives FE 2C 01. FF is left to mark a string table index, as the next
  // test shows.
  struct Case {
    size_t length;
    std::string head;
  } cases[] = {
      {0, std::string("\x00", 1)},
      {5, std::string("\x05", 1)},
      {253, std::string("\xFD", 1)},
      {254, std::string("\xFE\xFE\x00", 3)},
      {300, std::string("\xFE\x2C\x01", 3)},
  };
  for (const Case& c : cases) {
    _str s(std::string(c.length, 'q').c_str());
    MemoryBinStream out;
    s.SaveBin(&s, nullptr, &out, nullptr, nullptr);
    std::string bytes = Bytes(out);
    ASSERT_EQ(bytes.size(), c.head.size() + c.length);
    EXPECT_EQ(bytes.substr(0, c.head.size()), c.head) << c.length;
    // The old text would show through if loading a text of length 0 left the target alone.
    _str back("previous");
    EXPECT_TRUE(back.LoadBin(&back, nullptr, &out, nullptr));
    EXPECT_EQ(std::string(back.c_str()), std::string(c.length, 'q'));
    EXPECT_EQ(back.len, int32_t(c.length));
  }
}

TEST_F(ValueTypesTest, TextBinaryFormWithAStringTable) {
  Enumerator table;
  table.Add("alpha", 0);
  table.Add("beta", 1);
  _str s("beta");
  MemoryBinStream out;
  s.SaveBin(&s, nullptr, &out, &table, nullptr);
  // With a table the text is replaced by FF and its 16-bit index, low byte first: "beta" has index
  // 1.
  EXPECT_EQ(Bytes(out), std::string("\xFF\x01\x00", 3));
  _str back;
  EXPECT_TRUE(back.LoadBin(&back, nullptr, &out, &table));
  EXPECT_STREQ(back.c_str(), "beta");

  struct Case {
    // The length is explicit because of the zero bytes. The "\x05" "ab" literal is split because a
    // and b would otherwise be read as more hex digits of the escape.
    std::string bytes;
    Enumerator* strings;
    bool ok;
    const char* text;
  } reads[] = {
      {std::string("\xFF\xFF\xFF", 3), &table, true, ""},      // the reserved index is the empty text
      {std::string("\xFF\x00\x00", 3), nullptr, true, ""},     // an index without a table
      {std::string("\xFF\x07\x00", 3), &table, false, "keep"},  // outside the table
      {std::string("\x05" "ab", 3), nullptr, false, "keep"},    // cut short
      {std::string("\xFE\x05", 2), nullptr, false, "keep"},     // length cut short
      {std::string("\x03" "a\0b", 4), nullptr, true, "a"},      // a text ends at a zero byte
  };
  for (const Case& r : reads) {
    MemoryBinStream in;
    in.Write(r.bytes.data(), int32_t(r.bytes.size()));
    // "keep" separates the outcomes: a failed load leaves it in place, while a successful load of
    // an empty text removes it.
    _str t("keep");
    EXPECT_EQ(t.LoadBin(&t, nullptr, &in, r.strings), r.ok);
    EXPECT_STREQ(t.c_str(), r.text);
  }
}

TEST_F(ValueTypesTest, SlidersCarryTheirRange) {
  struct TfSliders : public BaseClass {
    CLASS_ENGINE_CLASS(TfSliders)
    int32_t Steps = 8;
    float Amount = 0.5f;
    bool IsReflected() override { return true; }
    void RegisterMembers() override {
      if (!BeginRegistration()) return;
      // The last three arguments are lower bound, upper bound and middle, read back below as 2, 16
      // and 8. The type of the member selects the slider type.
      RegisterSliderMember(this, &Steps, "Steps", 2, 16, 8);
      RegisterSliderMember(this, &Amount, "Amount", 0.0f, 4.0f, 0.5f);
    }
  } s;
  ASSERT_EQ(s.GetAmountOfElements(), 2);
  EXPECT_STREQ(s.GetElementType(0)->GetClassName(), "CtrlISlider");
  EXPECT_STREQ(s.GetElementType(1)->GetClassName(), "CtrlFSlider");
  // The cast must match the type of the member: int32_t for element 0 and float for element 1. The
  // pointer itself does not tell which it is.
  auto* ir = static_cast<SliderRange<int32_t>*>(s.GetElementExtra(0));
  auto* fr = static_cast<SliderRange<float>*>(s.GetElementExtra(1));
  EXPECT_EQ(ir->Lower, 2);
  EXPECT_EQ(ir->Upper, 16);
  EXPECT_EQ(ir->Middle, 8);
  EXPECT_EQ(fr->Upper, 4.0f);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

}  // namespace
