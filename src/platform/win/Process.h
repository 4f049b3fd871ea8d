// Starting other programs, always by argument vector (never through a shell string, so no argument can
// change what runs).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (looked up on PATH) with the given arguments. With `wait`, waits and returns the exit
// code; otherwise returns 0 once started, and the program is reaped when it ends (no zombie is left).
// Returns -1 when the program cannot be started. The program inherits no descriptor beyond 0, 1 and 2.
// `processId`, when given, receives the started program's id (0 when none started).
int StartProcess(const std::vector<std::string>& argv, bool wait, int* processId = nullptr);

// Hands a document or web address to the desktop's opener: "xdg-open" with the target as its one argument
// (an argument vector, no shell), without waiting. False when the opener is not on PATH. Otherwise true;
// the opener's exit status (0 success, -1 not started) is passed to `done`, when given, on a thread of its
// own once the opener has ended.
bool OpenWithDesktop(const std::string& target, std::function<void(int)> done = nullptr);
// Tests: when set, OpenWithDesktop hands the argument vector here instead of starting anything, and the
// answer is the exit status passed to `done` (at once, on the calling thread).
extern int (*DesktopOpenHook)(const std::vector<std::string>& argv);

// True when a program of that name is on PATH.
bool IsOnPath(const std::string& program);

// True when the path names a regular file that we may execute.
bool IsExecutableFile(const std::string& path);

}  // namespace platform
