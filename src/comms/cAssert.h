// cAssertFailed: the comms runtime's assertion report, shown as an assertion in the comms message dialog
// (Debug, Ignore, Ignore Always, Copy, Exit).
#pragma once

namespace comms {

// Reports a failed assertion with the program, source file (its name only), line, expression and message
// (null counts as empty). Ignore answers false; Ignore Always sets *ignoreAlways (when given) and answers
// false; Debug answers true, telling the caller to break into the debugger. The report is cut to 1023
// characters.
bool cAssertFailed(const char* expression, const char* message, const char* sourceFile, int line, bool* ignoreAlways);

}  // namespace comms
