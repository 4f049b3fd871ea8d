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
};

}  // namespace milestone
