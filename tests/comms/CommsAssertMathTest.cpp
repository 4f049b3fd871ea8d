/*
 * Checks what the assertion handler returns, what it does to the ignore flag and what it writes to
 * the message log. Each test queues the dialog's answer before calling cAssertFailed, and clears
 * the queue before and afterwards so that no answer carries over. The log outlives a single call,
 * so a test must pick out its own text.
 */
#include <gtest/gtest.h>

#include <string>

#include "comms/cAssert.h"
#include "comms/cMessage.h"
#include "platform/win/Dialog.h"

using namespace comms;

TEST(CommsAssert, AnswersDecideWhetherTheCallerBreaks) {
  struct Case {
    int answer;
    bool result, ignoreAlways;
  } cases[] = {
      {kMessageIgnore, false, false},
      {kMessageIgnoreAlways, false, true},
      {kMessageDebug, true, false},
  };
  for (const Case& c : cases) {
    platform::ClearDialogAnswers();
    platform::QueueDialogAnswer(c.answer);
    // Reset for each row, so that a true left by the "ignore always" row cannot leak into the
    // next.
    bool ignoreAlways = false;
    EXPECT_EQ(cAssertFailed("n > 0", "no points", "C:\\src\\comms\\cPoints.cpp", 42, &ignoreAlways), c.result)
        << c.answer;
    EXPECT_EQ(ignoreAlways, c.ignoreAlways) << c.answer;
  }
  platform::ClearDialogAnswers();
}

TEST(CommsAssert, ReportNamesTheFileLineExpressionAndMessage) {
  platform::ClearDialogAnswers();
  platform::QueueDialogAnswer(kMessageIgnore);
  // A '%' in the texts is printed as it stands, never read as a format.
  EXPECT_FALSE(cAssertFailed("w % 2 == 0", nullptr, "/home/dev/src/Odd%sName.cpp", 7, nullptr));
  // A null message leaves its label with nothing after it, and the file is cut to its last path
  // part.
  const std::string log = cGetMessageLog().c_str();
  const std::string expected =
      "--------------------------------------------------\r\nAssertion failed!\r\n\r\nProgram: ";
  EXPECT_NE(log.find(expected), std::string::npos);
  EXPECT_NE(log.find("Program: test_comms\r\nFile: "), std::string::npos);  // the name without its folder
  EXPECT_NE(log.find("\r\nFile: Odd%sName.cpp\r\nLine: 7\r\n\r\nExpression: w % 2 == 0\r\nMessage: \r\n"),
            std::string::npos);
  platform::ClearDialogAnswers();
}

TEST(CommsAssert, OverlongReportIsCutToItsBuffer) {
  platform::ClearDialogAnswers();
  platform::QueueDialogAnswer(kMessageIgnore);
  const std::string longText(3000, 'x');
  // Text beyond this length belongs to the call below. The expression alone has 3000 characters,
  // so the cut falls inside it.
  const std::string before = cGetMessageLog().c_str();
  EXPECT_FALSE(cAssertFailed(longText.c_str(), longText.c_str(), "f.cpp", 1, nullptr));
  const std::string added = std::string(cGetMessageLog().c_str()).substr(before.size());
  EXPECT_LE(added.size(), 1023u + 2u);  // the report, plus the line end the log adds
  EXPECT_NE(added.find("Expression: xxx"), std::string::npos);
  platform::ClearDialogAnswers();
}
