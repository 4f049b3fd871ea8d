/*
 * Routes each failed check through one atomically held handler pointer: ReportAssertion loads it,
 * calls it and acts on the answer, while SetAssertHandler swaps it. The pointer starts at the
 * message box handler and goes back to it on null, so it can be called without a null check.
 */
#include "platform/win/Assert.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/MessageBox.h"

namespace platform {

namespace {

AssertAnswer DefaultHandler(const char* expression, const char* file, int line) {
  std::string text = "Assertion failed!\n\nFile: " + std::string(file ? file : "") + "\nLine: " +
                     std::to_string(line) + "\n\nExpression: " + (expression ? expression : "") +
                     "\n\n(Press Retry to debug the application)";
  switch (MessageBox(text.c_str(), "Assertion failed", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3)) {
    case IDABORT: return AssertAnswer::End;
    case IDRETRY: return AssertAnswer::Debug;
    // Every result other than Abort or Retry means going on, not just IDIGNORE.
    default: return AssertAnswer::Ignore;
  }
}

std::atomic<AssertHandler> g_handler{&DefaultHandler};

}  // namespace

void ReportAssertion(const char* expression, const char* file, int line) {
  switch (g_handler.load()(expression, file, line)) {
    case AssertAnswer::End:
      std::fprintf(stderr, "assertion failed: %s (%s:%d); ending\n", expression, file, line);
      // _Exit runs no destructors or atexit handlers, so no cleanup code touches the broken state.
      std::_Exit(3);
    case AssertAnswer::Debug:
      std::raise(SIGTRAP);
      break;
    case AssertAnswer::Ignore:
      break;
  }
}

AssertHandler SetAssertHandler(AssertHandler handler) {
  return g_handler.exchange(handler ? handler : &DefaultHandler);
}

}  // namespace platform
