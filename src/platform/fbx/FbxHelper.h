// The FBX reader process. FBX files are parsed by a third-party library that hostile or broken bytes can make
// crash, hang or corrupt memory, so the parse never runs in the program: the importer starts the reader
// ("morvane_fbx", beside the running executable) for each file, gives it the file's path by argument vector
// with a time limit and memory limit, and rebuilds the scene from its reply (see FbxReply.h). A reader that
// cannot be started, crashes, is ended by a signal, exits with a failure, runs out of time or gives a malformed
// reply makes the file unreadable, with the reason; the program carries on.
//
// The reader's command line:
//   morvane_fbx --format binary|ascii --cpu-seconds N --memory-mib N -- <file>
// It writes one reply to its standard output and exits 0; anything else is a failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::fbx {

// File name of the reader executable, looked for in the folder of the running executable.
constexpr const char* kReaderName = "morvane_fbx";

// The reader to start: by default the one beside the running executable; tests and tools that do not live
// beside it name it here (an empty path restores the default).
void SetHelperPath(const std::string& path);
// The reader's path; empty when the running executable's own path cannot be known.
std::string HelperPath();

// The limits a reader runs under, scaled by the file's size: wall-clock time (after which it is killed), the
// processor time and address space it sets on itself, and the largest reply taken.
struct HelperLimits {
  double baseSeconds = 20;
  double secondsPerMiB = 4;
  uint64_t baseMemoryMiB = 2048;
  uint64_t memoryPerFileByte = 64;
  uint64_t maxMemoryMiB = 16384;
  uint64_t maxReplyBytes = uint64_t(1) << 30;
};
void SetHelperLimits(const HelperLimits& limits);
HelperLimits GetHelperLimits();

// Runs the reader on the file (a path the file system takes as it stands) of the given size in the format
// (0 binary, 1 text). True with the reader's reply (still to be checked by the decoder); false with the reason.
// The reader is always waited for: no process is left behind.
bool RunHelper(const std::string& path, size_t fileSize, int format, std::string& reply, std::string& error);

// The reading code run in this process instead of a reader process: for the fuzz targets, which look for
// faults of that code itself. Null (the default) starts the reader process.
using InProcessReader = std::string (*)(const std::string& path, int format);
void SetInProcessReader(InProcessReader reader);

}  // namespace platform::fbx
