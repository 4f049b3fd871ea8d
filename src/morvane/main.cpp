// Entry point of the morvane executable: the log opens itself before main (writing the session start to
// "log.txt" in the starting directory), then the program is wired (program_wiring/ProgramWiring.h) and the start-up
// and the main loop run (app_shell/AppMain.h).
//
// Started with the crash-report argument, the program is the crash handler's report helper: it writes the
// report of the process that crashed and ends. Started with "--check-wiring", it wires itself without
// opening a window, prints the service slots left empty and exits non-zero when there is one.
#include <cstring>
#include <string>

#include "app_base/CrashReport.h"
#include "program_wiring/ProgramWiring.h"
#include "app_shell/AppMain.h"
#include "platform/win/DialogScript.h"
#include "platform/win/ReplacementFile.h"
#include "engine_base/kLog.h"
#include "platform/win/LargeMemory.h"

MORVANE_START_WITH_LARGE_PAGES()

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kCrashReportArgument) == 0) return RunCrashReportHelper(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], kCheckWiringArgument) == 0) return CheckWiring();
  // A save that crosses the file-size limit fails and is reported like a full disk, instead of the
  // system ending the program with the unsaved work.
  platform::IgnoreFileSizeLimitSignal();
  if (!Logger::IsOpen()) Logger::Open();
  // Dialog answers named by the environment (runs driven from outside) are read once, here, and logged.
  platform::SetDialogScriptLog([](const char* line) { Logger::Message("%s", line); });
  platform::LoadDialogAnswersFromEnvironment();
  WireProgram();
  LogEmptyServiceSlots();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine.append(i > 1 ? " " : "").append(argv[i]);
  return WinMain(nullptr, nullptr, commandLine.c_str(), SW_SHOWNORMAL);
}
