// Call stacks for the leak report, the assertion box and the crash reporting: return addresses of a stack
// walked along its frame pointers (every frame of the program keeps one: the build compiles with
// -fno-omit-frame-pointer), and code addresses turned into function, source file and line.
//
// A frame pointer points at two machine words: the next (outer) frame pointer and the return address.
// Walks read memory only through a MemoryReader, so the crash handler reads the faulting thread's stack
// through the safe probe and tests walk a synthetic memory image.
//
// Symbols: dladdr names a function; lines come from addr2line (started by argument vector) on the module
// that holds the address, relative to the module's load address. Neither may run inside a signal handler:
// the crash handler records the addresses and the module table, and the crash report's helper process
// looks them up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Stores up to `capacity` return addresses of the current call stack, innermost first: the first is the
// return address into the routine that called CaptureCallStack. Returns the count stored.
int CaptureCallStack(void** out, int capacity);

// One code address as text. With a source line: "%08X <function> <path> <line>", the path shortened at
// the source root. Without one: the address in upper-case hexadecimal (at least eight digits), followed by
// the function's (demangled) name and the module that holds it when the address lies in a known symbol.
std::string FormatCodeAddress(const void* address);

// ---------------------------------------------------------------------------------------------------------
// Memory that may not be readable.
class MemoryReader {
 public:
  virtual ~MemoryReader() = default;
  // Copies `size` bytes at `address` into `out`; false (and nothing promised about `out`) when any of them
  // cannot be read. Never faults.
  virtual bool Read(uint64_t address, void* out, size_t size) const = 0;
};

// This process's memory through process_vm_readv on itself: an unmapped or unreadable byte answers false
// instead of faulting. Allocates nothing and takes no lock, so the crash handler uses it.
const MemoryReader& OwnMemory();
bool ReadMemorySafely(uint64_t address, void* out, size_t size);

// Walks the frame chain from `frame`: for each frame, stops when the return-address word cannot be read;
// stores the return address; stops, without counting it, when the link word cannot be read; counts it;
// goes on with the link (a null link then ends the walk at the next step). Stops at `capacity`. Returns the
// count. Allocates nothing.
int WalkFrameChain(uint64_t frame, uint64_t* out, int capacity, const MemoryReader& memory = OwnMemory());

// ---------------------------------------------------------------------------------------------------------
// The modules loaded into a process, as the crash files list them. Filled without allocating.
constexpr int kMaxModules = 256;
constexpr int kModulePathSize = 256;
struct ModuleInfo {
  uint64_t Base;   // load address (added to the module's own addresses)
  uint64_t Start;  // lowest and one past the highest address of its loaded segments
  uint64_t End;
  char Path[kModulePathSize];  // full path; the program itself is named by /proc/self/exe's target
};
struct ModuleTable {
  ModuleInfo Modules[kMaxModules];
  int32_t Count;
  int32_t Overflow;  // modules seen beyond the table's room
};
// Lists this process's modules in load order. The program's own path must have been read once before
// (ListModules does it on the first call, which therefore must not be inside a signal handler).
void ListModules(ModuleTable& table);
// The same list read from /proc/self/maps and the modules' ELF headers (through the safe probe), in address
// order, with no allocation and no lock: the crash handler's form (the loader's own list takes the loader's
// lock, which a fault inside the loader may hold). Only file-backed ELF modules are listed.
void ListModulesSafely(ModuleTable& table);
// The module holding `address`, or -1.
int FindModule(const ModuleTable& table, uint64_t address);

// ---------------------------------------------------------------------------------------------------------
// Symbol lookup. Buffers of kSymbolTextSize bytes; texts longer are cut and always terminated.
constexpr int kSymbolTextSize = 1024;
struct CodeLocation {
  int32_t Line = -1;  // -1: no line found
  bool HasFunction = false;
  bool HasFile = false;
  char Function[kSymbolTextSize] = {};
  char File[kSymbolTextSize] = {};
};
// Looks up `count` addresses of a process whose modules are `modules` (one addr2line run per module).
void LookupCodeAddresses(const ModuleTable& modules, const uint64_t* addresses, int count, CodeLocation* out);
// One address of this process. Sets *line to -1 first; `function` and `file` are written only when that
// piece is found. Returns true in every case.
bool LookupCodeAddress(const void* address, int32_t* line, char* function, char* file);

// A source path shortened to what follows the first occurrence of the source root (the folder holding
// src/); a path without it is returned whole; a relative path climbing with ".." is returned without the
// build folder it was written from ("build/default/../../src/a.cpp" is "src/a.cpp").
const char* ShortenSourcePath(const char* path);
// The anchor itself ("<source root>/"); tests may replace it (null restores the built-in one).
void SetSourcePathAnchor(const char* anchor);

}  // namespace platform
