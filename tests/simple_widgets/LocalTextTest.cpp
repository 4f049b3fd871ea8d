// The localised text table "text.xml": lookups, keys appended once, the file's exact bytes and round trip,
// and a damaged file that is never overwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/kLog.h"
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

std::string Entry(const std::string& id, const std::string& text) {
  return " <TextItem>\n  <ID>" + id + "</ID>\n  <Text>" + text + "</Text>\n </TextItem>\n";
}
std::string Table(const std::string& entries) {
  return "<ClassArray.TextItem>\n" + entries + "</ClassArray.TextItem>\n";
}

TEST_F(LocalTextTest, HashKeyIsShownAsItStandsAndTouchesNothing) {
  EXPECT_STREQ(GetLocalText("#word"), "word");
  EXPECT_EQ(LocalTextTable().NValues, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "text.xml"));
}

TEST_F(LocalTextTest, NewKeyAnswersItselfAndIsAppendedOnce) {
  dir.Write("text.xml", Table(Entry("OPEN", "Open")));
  EXPECT_STREQ(GetLocalText("OPEN"), "Open");
  EXPECT_STREQ(GetLocalText("SAVE_AS"), "SAVE_AS");
  const std::string once = Table(Entry("OPEN", "Open") + Entry("SAVE_AS", "SAVE_AS"));
  EXPECT_EQ(File(), once);
  dir.Write("text.xml", "sentinel");  // a second lookup must not write again
  EXPECT_STREQ(GetLocalText("SAVE_AS"), "SAVE_AS");
  EXPECT_EQ(File(), "sentinel");
}

TEST_F(LocalTextTest, KeysDifferByCaseAndTheFirstEqualIdWins) {
  dir.Write("text.xml", Table(Entry("Undo", "first") + Entry("Undo", "second") + Entry("UNDO", "capitals")));
  EXPECT_STREQ(GetLocalText("Undo"), "first");
  EXPECT_STREQ(GetLocalText("UNDO"), "capitals");
  EXPECT_STREQ(GetLocalText("undo"), "undo");
  EXPECT_EQ(LocalTextTable().NValues, 4);
  EXPECT_STREQ(GetLocalTextKey("first"), "Undo");
  EXPECT_STREQ(GetLocalTextKey("nobody's text"), "nobody's text");
}

TEST_F(LocalTextTest, WithoutFileTheFirstLookupWritesExactlyOneEntry) {
  EXPECT_STREQ(GetLocalText("HELLO"), "HELLO");
  EXPECT_EQ(File(), Table(Entry("HELLO", "HELLO")));
}

TEST_F(LocalTextTest, GoldenBytesEscapeAngleBracketsAndAmpersandAndKeepHighBytes) {
  const std::string key = "A<B>&C\xB0\xA1\xFF";
  GetLocalText(key.c_str());
  EXPECT_EQ(File(), Table(Entry("A&ltB&gt&ampC\xB0\xA1\xFF", "A&ltB&gt&ampC\xB0\xA1\xFF")));
  // Round trip: the file read back gives the same key and text.
  ReloadLocalTexts();
  ASSERT_EQ(LocalTextTable().NValues, 1);
  EXPECT_EQ(std::string(LocalTextTable()[0]->ID.c_str()), key);
  EXPECT_EQ(std::string(GetLocalText(key.c_str())), key);
}

TEST_F(LocalTextTest, EmptyKeyIsAddedOnceWithEmptyText) {
  EXPECT_STREQ(GetLocalText(""), "");
  EXPECT_STREQ(GetLocalText(""), "");
  EXPECT_EQ(LocalTextTable().NValues, 1);
  EXPECT_EQ(File(), Table(" <TextItem>\n  <ID></ID>\n  <Text></Text>\n </TextItem>\n"));
}

TEST_F(LocalTextTest, DamagedFileIsNeverOverwritten) {
  const std::string damaged = "<ClassArray.TextItem>\n <TextItem>\n  <ID>OPEN</ID>\n  <Text>Op";
  dir.Write("text.xml", damaged);
  EXPECT_STREQ(GetLocalText("OPEN"), "OPEN");
  EXPECT_STREQ(GetLocalText("SAVE"), "SAVE");
  EXPECT_EQ(File(), damaged);
  // A repaired file is read by the next reload and saved again from then on.
  dir.Write("text.xml", Table(Entry("OPEN", "Open")));
  ReloadLocalTexts();
  EXPECT_STREQ(GetLocalText("OPEN"), "Open");
  GetLocalText("SAVE");
  EXPECT_EQ(File(), Table(Entry("OPEN", "Open") + Entry("SAVE", "SAVE")));
}

TEST_F(LocalTextTest, FailedSaveIsLoggedAndTheKeyStillAnswers) {
  dir.Write("text.xml", Table(Entry("OPEN", "Open")));
  std::filesystem::create_directories(dir / "text.xml.$$$");  // the temporary file cannot be made
  EXPECT_STREQ(GetLocalText("NEW_KEY"), "NEW_KEY");
  EXPECT_EQ(File(), Table(Entry("OPEN", "Open")));
  std::ifstream log(platform::ResolvePath(Logger::GetPath()));
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Could not save text.xml (new key \"NEW_KEY\")"), std::string::npos);
}

}  // namespace
