/*
 * Checks three ways the platform layer reports back to its caller: message boxes answered from a
 * queue, failed assertions collected as records, and the exit status of programs it starts. The
 * box and assertion records outlive a single test, so those tests empty the record first and take
 * it again at the end to see just what they caused.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/Assert.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Process.h"
#include "support/TestSupport.h"

TEST(MessageBox, QueuedAnswersAreTakenInOrderAndEveryBoxIsRecorded) {
  platform::TakeShownMessageBoxes();
  platform::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(platform::MessageBox("Save?", "Question", MB_YESNO), IDNO);
  // An empty queue and no window system: the default button answers.
  EXPECT_EQ(platform::MessageBox("Again?", "Question", MB_YESNO), IDYES);
  // MB_DEFBUTTON3 makes the third button the default, which in a Yes/No/Cancel box is Cancel.
  EXPECT_EQ(platform::MessageBox("Go on?", "Question", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  auto shown = platform::TakeShownMessageBoxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "Save?");
  EXPECT_EQ(shown[0].caption, "Question");
}

TEST(Assertion, FailedCheckIsReportedAndYieldsFalse) {
  testing_support::TakeAssertions();
  int pos = 7;
  bool ok = MV_ASSERT(pos >= 0 && pos < 5);
  EXPECT_FALSE(ok);
  // A check that holds yields true and leaves no record, so the list below has one entry, not two.
  EXPECT_TRUE(MV_ASSERT(pos == 7));
  auto got = testing_support::TakeAssertions();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].expression, "pos >= 0 && pos < 5");
}

TEST(StartProcess, ArgumentsAreNeverInterpretedByAShell) {
  testing_support::ScratchDir dir;
  std::string marker = dir / "marker";
  // With a shell this would create the marker file; as one argument it is just text echoed.
  EXPECT_EQ(platform::StartProcess({"echo", "x; touch " + marker}, true), 0);
  EXPECT_FALSE(std::ifstream(marker).good());
  EXPECT_EQ(platform::StartProcess({"false"}, true), 1);
  EXPECT_EQ(platform::StartProcess({"no-such-program-here"}, true), -1);
  EXPECT_TRUE(platform::IsOnPath("sh"));
  EXPECT_FALSE(platform::IsOnPath("no-such-program-here"));
}
