// Tests of real windows on an X server of the test's own with no window manager: the desktop video subsystem
// up on it, and the platform's scripted dialog and message-box answers cleared, so that dialogs and boxes
// show and take the input sent to them (through the server, or SDL's queue). Skipped when the server does
// not start; failed when the subsystem does not come up on it. The subsystem goes down with the server
// however often the test's windows started it again (OwnXVideo).
#pragma once
#include <gtest/gtest.h>

#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

namespace testing_support {

class OwnXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x.display().empty()) GTEST_SKIP() << "no X server could be started";
    ASSERT_TRUE(x.started()) << x.error();
    platform::ClearDialogAnswers();
    platform::SetDialogAnswerer(nullptr);
    platform::ClearMessageBoxAnswers();
  }

  ScratchDir dir;
  OwnXVideo x{dir / "xvfb.log"};
};

}  // namespace testing_support
