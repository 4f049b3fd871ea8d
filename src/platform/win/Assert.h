// The assertion report: a violated precondition is reported with its expression, source file and line,
// and whoever answers chooses to end the program, break into the debugger, or ignore and go on with the
// operation's stated fallback. Interactively this is a message box (Abort / Retry / Ignore); without a
// window system it is a line on stderr and "ignore". Tests install a handler that ignores and records.
#pragma once

namespace platform {

enum class AssertAnswer { End, Debug, Ignore };

using AssertHandler = AssertAnswer (*)(const char* expression, const char* file, int line);

// Reports one failed assertion; returns only when the answer is to go on.
void ReportAssertion(const char* expression, const char* file, int line);

// Replaces the handler; returns the previous one. Null restores the default.
AssertHandler SetAssertHandler(AssertHandler handler);

}  // namespace platform

// Checks a precondition; on failure reports it and evaluates to false so the caller can take its fallback:
//   if (!MV_ASSERT(pos >= 0 && pos < NValues)) return Values[0];
#define MV_ASSERT(cond) \
  ((cond) ? true : (::platform::ReportAssertion(#cond, __FILE__, __LINE__), false))
