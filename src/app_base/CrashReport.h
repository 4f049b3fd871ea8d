// The crash report, the bug report and the assertion box.
//
// The crash handler writes "!!crash!!.facts" and starts the program again with kCrashReportArgument and
// that file's name; RunCrashReportHelper reads the facts, looks the stack's addresses up (addr2line on the
// crashed process's modules), and WriteCrashReport composes the report, appends it to "crash.txt", shows it
// in a box and builds "Bugreport\bug.html" from "Bugreport\start.html", the report, the crash log and
// "Bugreport\end.html", which it opens in the browser when there is a window system. Running apart from
// the crashed process, none of this can hang on a lock the fault left taken.
//
// Facts file: "MVCF", u32 version 1, then the fields in the order of CrashReportFacts, integers little-
// endian, texts as u32 length + bytes, the frames as u32 count + u64 each, the modules as u32 count + per
// module base, start, end (u64) and its path. A file that does not hold all of them is refused.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "app_base/CrashHandler.h"

constexpr const char* kCrashReportArgument = "--crash-report";
constexpr const char* kCrashFactsFile = "!!crash!!.facts";
constexpr const char* kCrashCaption = "CRASH!!!";
constexpr int kReportStackLines = 24;
constexpr int kCrashReportSize = 8192;

struct CrashReportFacts {
  std::string Caption, Version;
  int32_t LiveAllocations = 0;
  bool HeapSound = true;
  uint32_t StartTick = 0, CrashTick = 0;
  platform::MemoryStatus StartMemory{}, CrashMemory{};
  std::string Video;
  std::string ModelName, ModelPath;
  int32_t Vertices = 0, Polygons = 0, TextureWidth = 0, TextureHeight = 0;
  std::string Undo;
  bool HasTool = false;
  std::string ToolName;
  uint64_t Frames[kCrashFrames] = {};
  int32_t FrameCount = 0;
  platform::ModuleTable Modules;
};

// Writes the facts file from inside the crash handler (no allocation).
void WriteCrashFactsFile(platform::CrashFile& file, const CrashFacts& facts, const uint64_t* frames, int frameCount);
// Reads it; false with a message naming what is wrong.
bool ReadCrashFactsFile(std::string_view bytes, CrashReportFacts& out, std::string* error);

// The report text (at most 8191 characters). `locations` holds one entry per frame (its first 24 are used).
std::string ComposeCrashReport(const CrashReportFacts& facts, const platform::CodeLocation* locations);

// The report's steps after the text: "crash.txt", the box, the bug page and the browser. Returns true.
bool WriteCrashReport(const CrashReportFacts& facts, const std::string& report);

// The helper's whole run: read `factsPath`, look the frames up, WriteCrashReport. Exit code: 0, or 1 when
// the facts cannot be read (noted in "crash_in_crash.log").
int RunCrashReportHelper(const char* factsPath);

// Appends `text` to "crash_in_crash.log" as it is; nothing when the file cannot be opened.
void NoteCrashProgress(const char* text);

// Text made safe for an HTML page: & < > " become entities.
std::string EscapeHtml(std::string_view text);

// The assertion box: expression, place and call stack (lines found only), Retry / Cancel. Cancel breaks
// into the debugger. Returns the button.
int AssertionBox(const char* file, int line, const char* expression);

// Replaces, in place, every line feed by "%0A"; the caller provides room for two more characters per line.
void EscapeNewlines(char* text);

// Writes "1\n", then one "%08X\n" line per address of the list made of `first` and the walk from `frame`
// (capacity 63), as many lines as the walk gave addresses. False when the file cannot be created.
bool WriteStackFile(const char* fileName, uint64_t frame, uint64_t first,
                    const platform::MemoryReader& memory = platform::OwnMemory());
