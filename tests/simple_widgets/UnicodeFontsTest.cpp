// Glyph tables, the decoding of double-byte text, UTF-8 sequences and the language switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "math/TextOutput.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/UnicodeFonts.h"
#include "support/TestSupport.h"

namespace {

// Each test runs inside its own scratch folder, so relative names such as "Languages/german.xml"
// and "text.xml" resolve there. Members are constructed in the order they are declared, so dir
// must stay above into, whose initializer reads dir.path().
class UnicodeFontsTest : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  void SetUp() override {
    // The glyph and text tables outlive a single test, so they are emptied both before and after
    // each one.
    ResetUnicodeFonts();
    ClearLocalTexts();
  }
  void TearDown() override {
    ResetUnicodeFonts();
    ClearLocalTexts();
  }
};

// A group is five numbers: code, left, top, right, bottom. Width and height are differences of
// these, and the last argument becomes the page of the records.
TEST_F(UnicodeFontsTest, GlyphTableLoadsCompleteGroupsLaterDuplicatesWinAndRefusesCodesOutsideSixteenBits) {
  const int loaded = LoadGlyphTableText(
      "21834 0 0 16 15\n"
      "21834 16 0 30 15\n"      // later duplicate wins
      "70000 0 0 1 1\n"         // outside 0..65535: refused
      "-1 0 0 1 1\n"            // likewise
      "22909 32 16 48\n40\n"    // line breaks are free
      "30000 1 2 3",            // incomplete last group
      7);
  // Both groups for 21834 count as loaded, as does 22909; the refused and incomplete groups do
  // not.
  EXPECT_EQ(loaded, 3);
  const GlyphRecord* a = FindGlyph(21834);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, 16);
  // From the later duplicate: 30 - 16 = 14. The first group would give 16.
  EXPECT_EQ(a->width, 14);
  EXPECT_EQ(a->page, 7);
  const GlyphRecord* b = FindGlyph(22909);
  ASSERT_NE(b, nullptr);
  // 40 - 16 = 24, with the 40 read from the next line.
  EXPECT_EQ(b->height, 24);
  EXPECT_EQ(FindGlyph(30000), nullptr);
  // 70000 & 0xFFFF is 4464, where the code would land if it were cut to sixteen bits instead of
  // refused.
  EXPECT_EQ(FindGlyph(70000 & 0xFFFF), nullptr);
}

TEST_F(UnicodeFontsTest, DoubleByteDecoding) {
  LoadGlyphTableText("", 1);  // a glyph map exists
  DoubleByteText = true;
  // The length is the number of bytes taken. When no pair is formed, the code is the first byte
  // itself and the length is 1, so a caller still moves forward.
  struct Case {
    const char* text;
    uint16_t code;
    int length;
  } cases[] = {
      {"\xB0\xA1", 0x554A, 2},    // GB2312 pair
      {"\xB0\x20x", 0xB0, 1},     // a pair that does not convert: its first byte
      {"\xB0", 0xB0, 1},          // trailing lead byte
      {"\x85\xB0\xA1", 0x85, 1},  // the ellipsis is always one character
      {"AB", 'A', 1},             // two single-byte characters are not a pair
  };
  for (const Case& c : cases) {
    int length = 0;
    EXPECT_EQ(NextTextChar(c.text, &length), c.code) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
  // The same pair now gives only its first byte. The flag is global, so this also leaves it off
  // for later code.
  DoubleByteText = false;
  int length = 0;
  EXPECT_EQ(NextTextChar("\xB0\xA1", &length), 0xB0);
  EXPECT_EQ(length, 1);
}

TEST_F(UnicodeFontsTest, ByteFFIsMeasuredAsDrawnWithDoubleByteTextOff) {
  LoadGlyphTableText("", 1);
  DoubleByteText = false;
  // The cast gives -1 where char is signed, so the byte must be measured as 255 and not as a
  // negative index or an end mark.
  EXPECT_EQ(GetUnicodeCharWidth(0xFF), GetCharWidthA(char(0xFF)) + 1);
  EXPECT_GT(GetUnicodeCharWidth(0xFF), 0);
}

TEST_F(UnicodeFontsTest, Utf8Sequences) {
  // The count is how many bytes may be read. The result is the length of the sequence, or -1 if it
  // is malformed or cut short; the code is compared only on success.
  struct Case {
    const char* bytes;
    int count;
    int result;
    uint16_t code;
  } cases[] = {
      {"A", 1, 1, 'A'},
      {"\xC3\xA9", 2, 2, 0xE9},
      {"\xE4\xB8\xAD", 3, 3, 0x4E2D},
      {"\xF0\x9F\x98\x80", 4, 4, 0xF600},  // low 16 bits of U+1F600
      {"\xC3", 1, -1, 0},                  // longer than the count
      {"\xC3\x28", 2, -1, 0},              // not a continuation byte
      {"\x80", 1, -1, 0},                  // starts no sequence
      {"\xC0\x80", 2, -1, 0},              // over-long
      {"A", 0, -1, 0},
  };
  for (const Case& c : cases) {
    uint16_t code = 0;
    EXPECT_EQ(DecodeUtf8Char(&code, reinterpret_cast<const unsigned char*>(c.bytes), c.count), c.result) << c.bytes;
    if (c.result > 0) {
      EXPECT_EQ(code, c.code) << c.bytes;
    }
  }
  uint16_t code = 0;
  // A null pointer gives 0, which sets it apart from the -1 of bad bytes, even with a count above
  // zero.
  EXPECT_EQ(DecodeUtf8Char(&code, nullptr, 3), 0);
}

TEST_F(UnicodeFontsTest, LanguagesAreListedByNameAndSelectedWithoutWritingTheShippedTable) {
  const std::string german =
      "<ClassArray.TextItem>\n <TextItem>\n  <ID>OPEN</ID>\n  <Text>Oeffnen</Text>\n </TextItem>\n"
      "</ClassArray.TextItem>\n";
  const std::string shipped = "<ClassArray.TextItem>\n</ClassArray.TextItem>\n";
  dir.Write("Languages/german.xml", german);
  dir.Write("Languages/.hidden.xml", german);
  dir.Write("text.xml", shipped);
  // The file whose name starts with a dot is not listed, which leaves one language.
  ASSERT_EQ(GetNumLanguages(), 1);
  EXPECT_STREQ(GetLanguageName(0), "German");
  // Index 1 is one past the end: its name is an empty string, not null, and selecting it is
  // refused.
  EXPECT_STREQ(GetLanguageName(1), "");
  EXPECT_FALSE(SelectLanguage(1));
  EXPECT_TRUE(SelectLanguage(0));
  EXPECT_STREQ(GetLocalText("OPEN"), "Oeffnen");
  EXPECT_FALSE(DoubleByteText);
  // Selecting a language changes the texts in use but leaves both files as they were.
  EXPECT_EQ(dir.Read("text.xml"), shipped);
  EXPECT_EQ(dir.Read("Languages/german.xml"), german);
}

// The extension is dropped whatever its case, underscores become spaces, and a name without an
// extension is kept whole.
TEST(LanguageNames, TheFileNameWithoutItsExtensionInCapitalisedWords) {
  const std::pair<const char*, const char*> cases[] = {{"ENGLISH.xml", "English"},
                                                       {"german.XML", "German"},
                                                       {"BRAZILIAN_PORTUGUESE.xml", "Brazilian Portuguese"},
                                                       {"noextension", "Noextension"}};
  for (const auto& [file, name] : cases) EXPECT_EQ(LanguageDisplayName(file), name) << file;
}

TEST_F(UnicodeFontsTest, ALanguageFileGoneAfterTheScanKeepsTheCurrentTable) {
  const std::string english =
      "<ClassArray.TextItem>\n <TextItem>\n  <ID>OPEN</ID>\n  <Text>Open</Text>\n </TextItem>\n"
      "</ClassArray.TextItem>\n";
  dir.Write("Languages/french.xml", english);
  dir.Write("text.xml", english);
  ASSERT_EQ(GetNumLanguages(), 1);
  std::filesystem::remove(dir / "Languages/french.xml");  // the file went away after the scan
  EXPECT_FALSE(SelectLanguage(0));
  EXPECT_EQ(dir.Read("text.xml"), english);
  EXPECT_STREQ(GetLocalText("OPEN"), "Open");
  // A refused selection must not leave a settings folder behind either.
  EXPECT_FALSE(std::filesystem::exists(dir / "UserData"));
}

}  // namespace
