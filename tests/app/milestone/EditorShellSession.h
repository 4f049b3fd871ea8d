// The real program in its bare editor shell: a data copy whose config.txt names no application mode, so
// the model editor and the shell's windows (reached through Escape and the shell's menu) run, without the
// painting frame. Effect, physics, scene and editor checks that need the running program derive from it.
#pragma once

#include <fstream>

#include "app/milestone/ProgramSession.h"

namespace milestone {

class EditorShellSession : public ProgramSession {
 protected:
  EditorShellSession() {
    title_ = "Morvane";  // the painting frame, which names the window with its version, does not run
  }
  void SetUp() override {
    ProgramSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ofstream(data_ / "config.txt") << "\n";
  }
  // Escape brings up the shell's menu (its buttons 140 x 20 from (30, 48), one every 24 pixels); this waits
  // until the menu is drawn, so that a click on a button is not lost on a machine that draws slowly.
  void ShowShellMenu() {
    const Picture before = Shot();
    Key("Escape");
    EXPECT_TRUE(Eventually([&] {
      const Picture now = Shot();
      return now.width > 0 && before.width == now.width && Changed(before, now, 30, 48, 170, 48 + 24 * 4).count > 1000;
    }, 20000ms)) << "the shell's menu shows";
  }
};

}  // namespace milestone
