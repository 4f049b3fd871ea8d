// Shared by the fuzz targets: a reader of outside data must never trip an assertion report, so a report
// ends the run (the fuzzer keeps the input that caused it); message boxes never wait for a person.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win/Assert.h"

namespace fuzz_support {

inline platform::AssertAnswer AbortOnReport(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "assertion report: %s (%s:%d)\n", expression, file, line);
  std::abort();
}

inline void Setup() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::SetAssertHandler(&AbortOnReport);
}

// Ends the run when an invariant of the reader does not hold.
inline void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Makes a folder of this process under the temporary folder the current directory, so that readers of fixed
// file names and parallel runs never share a file.
inline void EnterScratchFolder(const char* name) {
  static const std::string dir =
      (std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
}

// Writes the input as the file the reader opens.
inline void WriteInputFile(const char* path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzz_support
