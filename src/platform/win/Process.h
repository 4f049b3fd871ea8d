// Starting other programs, always by argument vector (never through a shell string, so no argument can
// change what runs).
#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (looked up on PATH) with the given arguments. With `wait`, waits and returns the exit
// code; otherwise returns 0 once started. Returns -1 when the program cannot be started.
int StartProcess(const std::vector<std::string>& argv, bool wait);

// True when a program of that name is on PATH.
bool IsOnPath(const std::string& program);

}  // namespace platform
