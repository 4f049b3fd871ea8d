// Breaking into an attached debugger.
#pragma once

namespace platform {

// Stops in an attached debugger; without one the process goes on (the trap signal is ignored).
void BreakIntoDebugger();

}  // namespace platform
