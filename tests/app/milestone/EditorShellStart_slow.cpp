// The bare editor shell starts, draws and ends through Alt+F4 with code 0.
#include <gtest/gtest.h>

#include "app/milestone/EditorShellSession.h"

namespace {

using EditorShellStart = milestone::EditorShellSession;

TEST_F(EditorShellStart, DrawsItsFirstFrameAndQuitsCleanly) {
  Start({});
  EXPECT_NE(Log().find("Application mode -1"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("painting frame"), std::string::npos) << Log();
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
