// Entry point of the morvane executable. Until the render system and the shell's main loop exist, it brings
// up the base services and ends: the log opens itself before main (writing the session start to "log.txt"
// in the starting directory) and writes the session end at exit.
#include "engine/kLog.h"

int main() {
  if (!Logger::IsOpen()) Logger::Open();
  return 0;
}
