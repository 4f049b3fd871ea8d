// The crash handler: on a fault on any thread it writes the text log "!!crash!!.log" and the binary dump
// "!!crash!!.dmp" into the working directory, writes the facts the crash report needs into
// "!!crash!!.facts", runs the crash report in a helper process (the program started again with
// kCrashReportArgument, see CrashReport.h) and waits for it, starts "sendbug" beside the program when it is
// there, and lets the process end by its signal. The document's recovery copy is written first, before the
// report's box waits for its button, by a child process that is a copy of the crashed one.
//
// Everything the filter does runs inside the signal handler: no allocation, no lock, memory read only
// through the safe probe, files written through platform::CrashFile. Symbols are looked up by the helper,
// so the log's call lines hold addresses only.
//
// Dump "!!crash!!.dmp": "FEXD", then records {type u32, size u32, payload} (the size counts the payload
// only). The record layout keeps its 32-bit fields: addresses, registers, sizes and stack positions of this
// 64-bit program are written as their low 32 bits; the log prints them at full width.
//   1  version text with its zero; then one per "Versions\*.version" file: its first text (at most 255)
//   2  module count, then per module: base u32, entry size u32, name with zero, module size u32
//   3  84: 21 u32 (fault address, EAX, EBX, EDX, ECX, ESI, EDI, ESP, EBP, EIP, DR0-3, DR6, DR7, GS, FS, ES,
//      DS, SS) from the 64-bit registers; the debug registers and ES/DS read 0
//   4  the stack bytes from the faulting stack pointer to the thread's own stack top
//   5, 6, 7  4 + 4n: n, then the call sites, call targets, stack positions of the stack scan
//   8  last error (the fault's si_code)  9  errno  10  build code 2049
//   11 50: system drive then current drive, each index u8, total, free at start, free at crash (u64)
//   12 OS text  13 64: start and crash memory status, eight u32 each  14 video  15 audio  16 user info
// A module under a system library folder is named '*' + its file name; any other by its path less the
// longest common prefix with the working directory.
#pragma once
#include <cstdint>

#include "platform/crash/CrashSignals.h"
#include "platform/crash/SystemFacts.h"
#include "platform/stack/CallStack.h"

// The application's name and version, shown by the crash files, the crash report and the statistics line.
extern const char VersionText[];
constexpr uint32_t CrashBuildCode = 2049;

// ---------------------------------------------------------------------------------------------------------
// Hooks the higher subsystems install; each may be null (then: empty text, no tool). They are called inside
// the crash handler and must allocate nothing and take no lock: copy into the buffer, nothing more.
struct CrashModelFacts {
  char Name[256];
  char Path[260];
  int32_t Vertices, Polygons, TextureWidth, TextureHeight;
};
using CrashModelFactsHook = void (*)(CrashModelFacts& out);
using CrashTextHook = void (*)(char* out, int32_t size);
// True when there is a current tool; its name (possibly empty) into `name`.
using CrashToolHook = bool (*)(char* name, int32_t size);
// Writes a recovery copy of the open document (never over the document, never asking anything). Runs in
// a child process forked by the handler, under an alarm: a fault or a hang there ends only that child.
using OfferSaveAfterCrashHook = void (*)();

void SetCrashModelFactsHook(CrashModelFactsHook hook);
void SetDescribeUndoRecordsHook(CrashTextHook hook);
void SetCurrentToolHook(CrashToolHook hook);
void SetOfferSaveAfterCrash(OfferSaveAfterCrashHook hook);
// Which of the hooks above are installed (the program's wiring check lists the missing ones).
struct CrashHookSlots {
  bool ModelFacts, UndoRecords, CurrentTool, OfferSave;
};
CrashHookSlots InstalledCrashHooks();

// ---------------------------------------------------------------------------------------------------------
struct DriveFacts {
  uint8_t Index;  // 0xFF: Linux has no drive letters
  uint64_t Total, FreeAtStart, FreeAtCrash;
};

constexpr int kMaxVersionFiles = 16;
constexpr int kMaxCallDetections = 1024;
constexpr int kCrashFrames = 64;  // the fault address, then up to 63 walked return addresses
constexpr uint64_t kTargetNotComputed = 0xFFFFFFFF;

// Everything the crash files and the report are made of: the start-time facts, the crash context and the
// crash-time facts. Tests fill one by hand.
struct CrashFacts {
  char Version[64];
  char VideoText[1024];
  char AudioText[16];
  char UserInfo[16];
  char CurrentDirectory[1024];
  DriveFacts SystemDrive, CurrentDrive;
  char OsText[1024];
  platform::MemoryStatus StartMemory, CrashMemory;
  uint32_t StartTick, CrashTick;
  int32_t VersionFileCount;
  char VersionFiles[kMaxVersionFiles][256];

  bool HaveContext;  // the context of the first crash is kept
  platform::CrashContext Context;
  uint32_t LastError;
  int32_t Errno;
  platform::ModuleTable Modules;

  int32_t LiveAllocations;
  CrashModelFacts Model;
  char UndoText[1024];
  bool HasTool;
  char ToolName[256];
};

// The stack scan's findings: call site, call target (kTargetNotComputed when the encoding does not give
// it) and the stack position where the return address was found. At most kMaxCallDetections are kept;
// the rest are counted.
struct CallDetections {
  uint64_t Site[kMaxCallDetections];
  uint64_t Target[kMaxCallDetections];
  uint64_t Position[kMaxCallDetections];
  uint32_t Count;
  uint32_t Overflow;
};

// The process-wide facts (filled by InstallCrashHandler and CrashFilter).
CrashFacts& GetCrashFacts();

// First start-up step: records the start-time facts, prepares the report helper (`helperProgram`, or this
// program itself when null) and the bug sender (`senderProgram`, or "sendbug" beside this program when
// null; started at a crash only when it is there, by its full path, with the log's full path as its
// argument), and installs CrashFilter for the five fault signals.
void InstallCrashHandler(const char* helperProgram = nullptr, const char* senderProgram = nullptr);
// Takes the video text again (display names and renderer): the install runs before the window and the
// device exist, so the start-up calls this once they do.
void RefreshCrashVideoText();
// Puts back the signal actions in force before the install (the main loop's end).
void RemoveCrashHandler();

// The filter itself; runs on the faulting thread inside the signal handler.
void CrashFilter(const platform::CrashContext& context);

// Copies `context` into `facts` unless a crash context is there already; takes the crash-time facts
// (memory, disks, live allocations, the hooks' texts).
void RecordCrash(CrashFacts& facts, const platform::CrashContext& context);

// Writes the log and the dump from `facts`, reading the stack through `memory`. The stack runs from the
// context's stack pointer to its StackTop (when not known: up to 1 MiB, as far as it is readable).
void WriteCrashFiles(const CrashFacts& facts, const platform::MemoryReader& memory, platform::CrashFile& log,
                     platform::CrashFile& dump, CallDetections& calls);

// The stack scan over [from, to - 8], at every byte position: every value that a call instruction's bytes
// end at. With `modules`, only values inside a listed module are tried (the others cannot be code, and
// skipping them keeps a deep stack's scan short). Writes its log lines to `log` when given.
void ScanStackForCalls(uint64_t from, uint64_t to, const platform::MemoryReader& memory, CallDetections& calls,
                       platform::CrashFile* log, const platform::ModuleTable* modules = nullptr);

// The frames the report shows: the fault address, then the walk from the frame pointer (capacity 63).
int CrashFrames(const platform::CrashContext& context, const platform::MemoryReader& memory, uint64_t* out);

// The name a module gets in the dump (see the head comment), into `out` of `size` bytes.
void CrashModuleName(const char* path, const char* currentDirectory, char* out, int size);
