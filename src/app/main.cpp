// Entry point of the morvane executable. Until the render system and the shell's main loop exist, it brings
// up the base services and ends: the log opens itself before main (writing the session start to "log.txt"
// in the starting directory) and writes the session end at exit.
//
// Started with the crash-report argument, the program is the crash handler's report helper: it writes the
// report of the process that crashed and ends.
#include <cstring>

#include "app/CrashHandler.h"
#include "app/CrashReport.h"
#include "engine/kLog.h"

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kCrashReportArgument) == 0) return RunCrashReportHelper(argv[2]);
  InstallCrashHandler();
  if (!Logger::IsOpen()) Logger::Open();
  RemoveCrashHandler();
  return 0;
}
