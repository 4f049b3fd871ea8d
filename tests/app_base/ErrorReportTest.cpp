/*
 * Checks how a report stores its texts and what showing one gives back to the caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_base/ErrorReport.h"

TEST(ErrorReport, TextsAreCutToTheirFieldAndTerminated) {
  ErrorReport r;
  std::string longPath(300, 'p');
  // The null expression is stored as empty text; 300 characters are cut to 259 and 200 to 127.
  r.Set(nullptr, std::string(200, 'm').c_str(), longPath.c_str(), 42);
  EXPECT_EQ(std::string(r.SourceFile), std::string(259, 'p'));
  EXPECT_EQ(std::string(r.Expression), "");
  EXPECT_EQ(std::string(r.Message), std::string(127, 'm'));
  EXPECT_EQ(r.Line, 42);
  r.Clear();
  EXPECT_EQ(std::string(r.SourceFile) + r.Expression + r.Message, "");
  EXPECT_EQ(r.Line, 0);
}

TEST(ErrorReport, EveryReportIsKeptAsLastAndTheCallerGoesOn) {
  bool askNoMore = false;
  ErrorReport a, b;
  a.Set("first", "first", "kLog", 254);
  b.Set("second", "second", "kLog", 254);
  EXPECT_EQ(ShowErrorReport(a, &askNoMore), VerdictIgnore);
  EXPECT_TRUE(askNoMore);
  EXPECT_STREQ(GetLastErrorReport().Message, "first");
  // The flag is already true here, yet the second report still replaces the first as the last one.
  EXPECT_EQ(ShowErrorReport(b, &askNoMore), VerdictIgnore);
  EXPECT_STREQ(GetLastErrorReport().Message, "second");
}
