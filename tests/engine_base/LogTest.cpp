/*
 * Checks the text log down to its exact characters: session header and footer, line layout, length
 * limits, the report made for an error, and lines from several threads. The fixture sets a fixed
 * clock, leaves an old log.txt in a scratch folder and then opens a session there, so tests can
 * compare the whole file with expected text. The logger is used through static calls and its state
 * outlasts a test, which is why each one opens a new session and TearDown takes the fixed clock
 * away.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_base/ErrorReport.h"
#include "engine/EngineLogCapture.h"
#include "engine_base/kLog.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ChangeDir;
using testing_support::ScratchDir;

const std::string kStars =
    "**********************************************************************************";

// The last field is the day of the week, 3 for Wednesday, so the header reads Wed Jun  5 07:08:09.
platform::LocalTime FixedClock() { return platform::LocalTime{2024, 6, 5, 7, 8, 9, 3}; }

// Each test starts a fresh session in a scratch folder of its own, stamped by a fixed clock.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: Open writes a header with the time in it, so the clock must be set
    // before, and the old line must already be in the file to show that Open empties it.
    Logger::SetClock(&FixedClock);
    dir_.Write("log.txt", "line of an earlier run\n");
    Logger::Open();
  }
  void TearDown() override { Logger::SetClock(nullptr); }
  std::string Log() const { return dir_.Read("log.txt"); }
  std::string Header() const {
    // The day is padded to two columns, hence the two blanks before the 5.
    return kStars + "\n*    Logger session start: Wed Jun  5 07:08:09\n" + kStars + "\n\n";
  }

  engine_test::LogPlaceGuard place_;  // made before the scratch folder, gone after it
  ScratchDir dir_;
  // Declared last because it needs the path of dir_; members are built in order, so the scratch
  // folder is current before SetUp opens the log.
  ChangeDir cwd_{dir_.path()};
};

TEST_F(LogTest, SessionStartsWithHeaderInAnEmptiedFile) { EXPECT_EQ(Log(), Header()); }

TEST_F(LogTest, LinesCarryTimeLevelAndSourcePosition) {
  Logger::Message("x");
  Logger::Info("loaded %d nodes", 12);
  Logger::Warning("%s", std::string(300, 'w').c_str());
  // Only x.cpp is printed from the Windows path, and the line number is padded on the left.
  Logger::ErrorAt("D:\\work\\src\\render_dx9\\x.cpp", 42, "D3DERR_INVALIDCALL");
  // Close writes the footer, so the file is compared only after it.
  Logger::Close();
  EXPECT_EQ(Log(), Header() +
                       "x\n"
                       "07:08:09 | Info     | loaded 12 nodes\n"
                       "07:08:09 | Warning  | " + std::string(255, 'w') + "\n"
                       "07:08:09 | Error    | File: x.cpp Line:   42 | D3DERR_INVALIDCALL\n"
                       "\n" + kStars + "\n*    Logger session end: Wed Jun  5 07:08:09\n" + kStars + "\n");
}

TEST_F(LogTest, ErrorWritesItsLineAndHandsOnAReport) {
  const char* text = Logger::Error("device %s lost", "D3D");
  EXPECT_STREQ(text, "device D3D lost");
  EXPECT_EQ(Log(), Header() + "07:08:09 | Error    | device D3D lost\n");
  const ErrorReport& r = GetLastErrorReport();
  EXPECT_STREQ(r.Expression, "device D3D lost");
  EXPECT_STREQ(r.Message, "device D3D lost");
  // The report points at a place in kLog.cpp, not at the caller of Logger::Error.
  EXPECT_EQ(r.Line, 254);
  EXPECT_TRUE(std::string(r.SourceFile).ends_with("kLog.cpp")) << r.SourceFile;

  // A second error, long enough to be cut in the report, is recorded as the last one too.
  std::string longText(200, 'e');
  Logger::Error("%s", longText.c_str());
  // Of the 200 characters the report keeps 63 in Expression and 127 in Message.
  EXPECT_EQ(std::string(GetLastErrorReport().Expression), longText.substr(0, 63));
  EXPECT_EQ(std::string(GetLastErrorReport().Message), longText.substr(0, 127));
}

TEST_F(LogTest, EntriesReturnTheSharedFormatBuffer) {
  const char* info = Logger::Info("first %d", 1);
  const char* message = Logger::Message("second");
  const char* warning = Logger::Warning("third");
  EXPECT_EQ(info, message);
  EXPECT_EQ(info, warning);
  // The three calls return the same buffer, so the pointer from the first now reads third. A
  // caller that needs the text after another entry must copy it. ErrorAt below differs: it returns
  // the very pointer it was given.
  EXPECT_STREQ(info, "third");
  const char* given = "E_FAIL";
  EXPECT_EQ(Logger::ErrorAt("a.cpp", 1, given), given);
}

TEST_F(LogTest, FormattingIsBoundedAndThePrintedTextCut) {
  std::string huge(5000, 'h');
  const char* text = Logger::Info("%s", huge.c_str());
  // Two limits apply to the 5000 characters: the returned text is cut at 2047, the text in the
  // file at 255.
  EXPECT_EQ(std::strlen(text), 2047u);
  EXPECT_EQ(Log(), Header() + "07:08:09 | Info     | " + std::string(255, 'h') + "\n");
}

TEST_F(LogTest, PathStaysFixedAfterAChangeOfDirectory) {
  EXPECT_EQ(std::string(Logger::GetPath()), dir_.path() + "\\log.txt");
  ScratchDir other;
  {
    // If the logger opened log.txt by its relative name for each line, this entry would land in a
    // second file in the other folder.
    ChangeDir into(other.path());
    Logger::Info("after the change");
  }
  EXPECT_EQ(Log(), Header() + "07:08:09 | Info     | after the change\n");
  EXPECT_FALSE(std::filesystem::exists(other / "log.txt"));
}

TEST_F(LogTest, UnwritableLogLosesLinesButEntriesStillAnswer) {
  std::filesystem::remove(dir_ / "log.txt");
  std::filesystem::create_directory(dir_ / "log.txt");  // cannot be opened as a file, whoever runs the test
  // The returned text does not depend on the write: each entry still formats and answers when its
  // line is lost.
  EXPECT_STREQ(Logger::Message("m %d", 1), "m 1");
  EXPECT_STREQ(Logger::Info("i %d", 2), "i 2");
  EXPECT_STREQ(Logger::Warning("w %d", 3), "w 3");
  EXPECT_STREQ(Logger::Error("e %d", 4), "e 4");
  EXPECT_STREQ(Logger::ErrorAt("f.cpp", 5, "at"), "at");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "log.txt"));
}

TEST_F(LogTest, LinesFromSeveralThreadsStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // One digit for the thread and three for the counter give all lines the same length, so a
      // torn or mixed line shows up in the size check. Four threads with 100 lines each make the
      // 400 expected below.
      for (int i = 0; i < 100; ++i) Logger::Info("thread %d line %03d", t, i);
    });
  for (auto& th : threads) th.join();
  std::istringstream in(Log().substr(Header().size()));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    ASSERT_EQ(line.size(), std::string("07:08:09 | Info     | thread 0 line 000").size()) << line;
    EXPECT_EQ(line.substr(0, 29), "07:08:09 | Info     | thread ");
  }
  EXPECT_EQ(lines, 400);
}

TEST(LogLevels, PrintedNames) {
  // The values -1 and 6 have no level of their own and must answer Unknown.
  const std::pair<int32_t, const char*> cases[] = {
      {LOG_UNKNOWN, "Unknown"}, {LOG_ERROR, "Error"}, {LOG_FATAL, "Fatal"},    {LOG_WARNING, "Warning"},
      {LOG_MESSAGE, "Message"}, {LOG_INFO, "Info"},   {-1, "Unknown"},         {6, "Unknown"},
  };
  for (const auto& [level, name] : cases) EXPECT_STREQ(Logger::LevelName(level), name) << level;
}

}  // namespace
