#include "platform/win/Debugger.h"

#include <csignal>

namespace platform {

void BreakIntoDebugger() {
  // A trap with no debugger attached would end the process; ignore it for that one raise.
  auto previous = std::signal(SIGTRAP, SIG_IGN);
  std::raise(SIGTRAP);
  std::signal(SIGTRAP, previous);
}

}  // namespace platform
