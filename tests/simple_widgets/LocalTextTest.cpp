// The localised text table: lookups, keys the table lacks kept for the run without rewriting the shipped
// file, escapes read, a damaged file, and the chosen language remembered in the user's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine_base/kLog.h"
#include "platform/win/Path.h"
#include "simple_widgets/LocalText.h"
#include "support/TestSupport.h"

namespace {

class LocalTextTest : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  void SetUp() override { ClearLocalTexts(); }
  void TearDown() override { ClearLocalTexts(); }
  std::string File() { return dir.Read("text.xml"); }
};

// Nothing is escaped here: a caller wanting an angle bracket or ampersand in the table passes it
// already escaped.
std::string Entry(const std::string& id, const std::string& text) {
  return " <TextItem>\n  <ID>" + id + "</ID>\n  <Text>" + text + "</Text>\n </TextItem>\n";
}
std::string Table(const std::string& entries) {
  return "<ClassArray.TextItem>\n" + entries + "</ClassArray.TextItem>\n";
}

// The leading # is stripped and the rest returned without a table entry, so the count stays 0.
TEST_F(LocalTextTest, HashKeyIsShownAsItStandsAndTouchesNothing) {
  EXPECT_STREQ(GetLocalText("#word"), "word");
  EXPECT_EQ(LocalTextTable().NValues, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "text.xml"));
}

TEST_F(LocalTextTest, NewKeyAnswersItselfForTheRunAndTheFileIsNeverWritten) {
  const std::string shipped = Table(Entry("OPEN", "Open"));
  dir.Write("text.xml", shipped);
  EXPECT_STREQ(GetLocalText("OPEN"), "Open");
  const char* first = GetLocalText("SAVE_AS");
  EXPECT_STREQ(first, "SAVE_AS");
  // Comparing two const char* with EXPECT_EQ compares addresses, not characters, which is what
  // proves the entry is reused.
  EXPECT_EQ(GetLocalText("SAVE_AS"), first) << "kept in memory: the second lookup finds the same entry";
  // OPEN came from the file and SAVE_AS was added by its failed lookup.
  EXPECT_EQ(LocalTextTable().NValues, 2);
  EXPECT_EQ(File(), shipped);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
      << "no other file appears beside it";
  std::ifstream log(platform::ResolvePath(Logger::GetPath()));
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("text.xml has no text for the key \"SAVE_AS\""), std::string::npos);
}

TEST_F(LocalTextTest, KeysDifferByCaseAndTheFirstEqualIdWins) {
  dir.Write("text.xml", Table(Entry("Undo", "first") + Entry("Undo", "second") + Entry("UNDO", "capitals")));
  EXPECT_STREQ(GetLocalText("Undo"), "first");
  EXPECT_STREQ(GetLocalText("UNDO"), "capitals");
  EXPECT_STREQ(GetLocalText("undo"), "undo");
  // Three entries come from the file, the shadowed duplicate included, and the failed lookup of
  // "undo" adds the fourth.
  EXPECT_EQ(LocalTextTable().NValues, 4);
  // The reverse lookup goes from text to key and, like the forward one, hands back its argument
  // when nothing matches.
  EXPECT_STREQ(GetLocalTextKey("first"), "Undo");
  EXPECT_STREQ(GetLocalTextKey("nobody's text"), "nobody's text");
}

TEST_F(LocalTextTest, WithoutFileLookupsAnswerTheirKeysAndCreateNoFile) {
  EXPECT_STREQ(GetLocalText("HELLO"), "HELLO");
  EXPECT_STREQ(GetLocalText(""), "");
  EXPECT_STREQ(GetLocalText(""), "");
  // Three lookups leave two entries, since repeating a missing key adds no second one.
  EXPECT_EQ(LocalTextTable().NValues, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "text.xml"));
}

TEST_F(LocalTextTest, EscapedAngleBracketsAndAmpersandAndHighBytesAreRead) {
  // The escapes carry no closing semicolon: A&ltB is read as A<B, and &gt&ampC as >&C. Bytes above
  // 0x7F pass through unchanged.
  dir.Write("text.xml", Table(Entry("A&ltB&gt&ampC\xB0\xA1\xFF", "x&lty")));
  const std::string key = "A<B>&C\xB0\xA1\xFF";
  EXPECT_STREQ(GetLocalText(key.c_str()), "x<y");
  // A count of 1 shows the lookup matched the entry read from the file instead of adding its own;
  // the assertion also guards the index below.
  ASSERT_EQ(LocalTextTable().NValues, 1);
  EXPECT_EQ(std::string(LocalTextTable()[0]->ID.c_str()), key);
}

TEST_F(LocalTextTest, DamagedFileIsNeverOverwritten) {
  // The file ends inside the Text element, and the partial "Op" must not surface as the text of
  // OPEN.
  const std::string damaged = "<ClassArray.TextItem>\n <TextItem>\n  <ID>OPEN</ID>\n  <Text>Op";
  dir.Write("text.xml", damaged);
  EXPECT_STREQ(GetLocalText("OPEN"), "OPEN");
  EXPECT_STREQ(GetLocalText("SAVE"), "SAVE");
  EXPECT_EQ(File(), damaged);
  // A repaired file is read by the next reload.
  dir.Write("text.xml", Table(Entry("OPEN", "Open")));
  // Lookups keep using the table in memory, so the repaired file shows only after this call.
  ReloadLocalTexts();
  EXPECT_STREQ(GetLocalText("OPEN"), "Open");
}

// The language chosen in the menu is read from its own file and remembered in the user's folder; the
// remembered line is outside input and never leads out of "Languages".
TEST_F(LocalTextTest, AChosenLanguageIsRememberedInTheUserFolderAndReadAtTheNextStart) {
  // Both tables hold the same key, so the text returned tells which file is in use.
  const std::string english = Table(Entry("OPEN", "Open")), german = Table(Entry("OPEN", "Oeffnen"));
  dir.Write("text.xml", english);
  dir.Write("Languages/GERMAN.xml", german);
  EXPECT_STREQ(GetLocalText("OPEN"), "Open");
  EXPECT_TRUE(UseLanguageFile("Languages\\GERMAN.xml"));
  EXPECT_STREQ(GetLocalText("OPEN"), "Oeffnen");
  EXPECT_STREQ(LocalTextSource(), "Languages\\GERMAN.xml");
  EXPECT_EQ(dir.Read("UserData/language.txt"), "Languages\\GERMAN.xml");
  ClearLocalTexts();  // the next start
  EXPECT_STREQ(GetLocalText("OPEN"), "Oeffnen");
  EXPECT_EQ(File(), english);
  EXPECT_EQ(dir.Read("Languages/GERMAN.xml"), german);

  struct Case {
    const char* remembered;
    const char* why;
  };
  // GERMAN.xml stays in place throughout, so each fallback is caused by the remembered line alone.
  const Case fallBack[] = {{"Languages\\FRENCH.xml", "a language file that is gone"},
                           {"Languages\\..\\text.xml", "a name leading out of the folder"},
                           {"/etc/passwd", "a path elsewhere"},
                           {"Languages\\GERMAN.txt", "not a language file"}};
  for (const Case& c : fallBack) {
    SCOPED_TRACE(c.why);
    dir.Write("UserData/language.txt", c.remembered);
    ClearLocalTexts();
    EXPECT_STREQ(GetLocalText("OPEN"), "Open");
    // The source is checked as well because the second case names the same text.xml by another
    // route: OPEN would read "Open" even if that path were accepted.
    EXPECT_STREQ(LocalTextSource(), "text.xml");
  }
}

TEST_F(LocalTextTest, AnUnreadableLanguageFileKeepsTheCurrentTable) {
  dir.Write("text.xml", Table(Entry("OPEN", "Open")));
  dir.Write("Languages/BROKEN.xml", "<ClassArray.TextItem>\n <TextItem>\n  <ID>OP");
  EXPECT_STREQ(GetLocalText("OPEN"), "Open");
  EXPECT_FALSE(UseLanguageFile("Languages\\BROKEN.xml"));
  EXPECT_FALSE(UseLanguageFile("Languages\\MISSING.xml"));
  // This file exists and is well formed, but it is refused because it lies outside Languages.
  EXPECT_FALSE(UseLanguageFile("text.xml"));
  EXPECT_STREQ(GetLocalText("OPEN"), "Open");
  // A refused choice is not remembered, so the next start is unaffected.
  EXPECT_FALSE(std::filesystem::exists(dir / "UserData/language.txt"));
}

}  // namespace
