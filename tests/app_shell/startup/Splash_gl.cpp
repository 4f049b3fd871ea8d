// The splash picture shown in its own window and closed by the per-frame closer on the first frame drawn
// more than one second after the first frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_shell/AppMain.h"
#include "platform/win/Splash.h"
#include "platform/win/Time.h"

namespace {

TEST(Splash, ClosesOnTheFirstFrameMoreThanOneSecondAfterTheFirstFrame) {
  const std::string picture = (std::filesystem::path(MORVANE_SOURCE_DIR) / "data/Textures/splash.png").string();
  SplashWindow = platform::ShowSplashScreen(picture.c_str());
  ASSERT_NE(SplashWindow, nullptr) << "the shipped picture is shown";
  ResetSplashTimer();
  CloseSplashAfterDelay();  // the first frame starts the timer
  platform::AdvanceTestClock(1000);
  CloseSplashAfterDelay();
  EXPECT_NE(SplashWindow, nullptr) << "1000 ms is not more than a second";
  platform::AdvanceTestClock(1);
  CloseSplashAfterDelay();
  EXPECT_EQ(SplashWindow, nullptr);
  CloseSplashAfterDelay();
  EXPECT_EQ(SplashWindow, nullptr);
  platform::ResetTestClock();
}

TEST(Splash, MissingPictureShowsNothing) {
  EXPECT_EQ(platform::ShowSplashScreen("no such picture.png"), nullptr);
  platform::DestroySplashScreen(nullptr);
}

}  // namespace
