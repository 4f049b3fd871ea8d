// The process's unhandled-fault filter: the stand-in for the system's last-chance exception handling.
//
// SetUnhandledExceptionFilter installs one handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT
// (SA_ONSTACK, so a stack overflow still has a stack to run on) and remembers the actions it replaced;
// RestoreUnhandledExceptionFilter puts them back. On a fault the handler fills a CrashContext from the
// signal's machine context and calls the filter on the faulting thread; when the filter returns, the signal's
// default action ends the process, so it ends by that signal. A second fault on the same thread while the
// filter runs goes straight to the default action; a fault on another thread waits until the first one has
// ended the process.
//
// The filter runs inside a signal handler: it must allocate nothing and take no lock. It reads memory only
// through ReadMemorySafely (CallStack.h), writes files through CrashFile and starts processes through
// StartPreparedProcess, whose argument vectors were made before the crash.
//
// Every thread the program starts gets an alternate signal stack and records its stack bounds through
// ThreadCrashStack (StartCrashSafeThread does both); the main thread's are taken by the install.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

struct CrashContext {
  int32_t Signal;
  int32_t Code;          // the signal's si_code
  uint64_t FaultAddress;  // the address the fault was about (si_addr)
  // The faulting thread's registers.
  uint64_t Rax, Rbx, Rcx, Rdx, Rsi, Rdi, Rsp, Rbp, Rip;
  uint64_t Cs, Fs, Gs, Ss;
  int32_t Errno;      // errno at the fault, taken before anything can change it
  uint64_t StackTop;  // one past the highest address of the faulting thread's stack (0: not known)
};

using CrashFilterProc = void (*)(const CrashContext& context);

// Installs `filter` (null: no filter, the default actions) and returns the previous one. The first call
// keeps the signal actions in force before it; the main thread's stack bounds and alternate stack are set up.
CrashFilterProc SetUnhandledExceptionFilter(CrashFilterProc filter);
// Puts back the signal actions in force before the first install.
void RestoreUnhandledExceptionFilter();

// Alternate signal stack and stack bounds for the calling thread, for the life of the object.
class ThreadCrashStack {
 public:
  ThreadCrashStack();
  ~ThreadCrashStack();
  ThreadCrashStack(const ThreadCrashStack&) = delete;
  ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

 private:
  void* stack_ = nullptr;
  bool installed_ = false;
};

// Starts a thread that runs `body` with its ThreadCrashStack in place.
std::thread StartCrashSafeThread(std::function<void()> body);

// ---------------------------------------------------------------------------------------------------------
// Processes started from inside the filter. The argument vector and the environment are copied into fixed
// storage when prepared; the start uses _Fork + execve (no allocator lock, no at-fork handlers).
constexpr int kMaxPreparedArgs = 8;
struct PreparedProcess {
  bool Ready = false;
  char Storage[8192];
  char* Argv[kMaxPreparedArgs + 1];
  char WorkingDirectory[1024];  // empty: the caller's
};
// Copies `argv` (and the folder it is to start in) into `out`; false (and not ready) when it does not fit.
bool PrepareProcess(const std::vector<std::string>& argv, PreparedProcess& out,
                    const std::string& workingDirectory = {});
// Copies the current environment for every prepared process; done once at install.
void PrepareProcessEnvironment();

// A private folder made only when a crash needs one. The name pattern (ending in six X, as
// PrivateTempFolderPattern gives it) is fixed before the crash; MakePreparedFolder makes a new folder of a
// unique name from it, mode 0700 (mkdtemp, which allocates nothing), and RemovePreparedFolder removes the
// plain files in it and then the folder, reading it with getdents64 into fixed storage. Both are safe
// inside the filter.
struct PreparedFolder {
  char Pattern[1024];  // empty: no folder can be made
  char Path[1024];     // the folder made, empty when none
};
// False (and an empty pattern) when the pattern does not fit.
bool PrepareFolder(const std::string& pattern, PreparedFolder& out);
bool MakePreparedFolder(PreparedFolder& folder);
void RemovePreparedFolder(PreparedFolder& folder);
// Points a prepared process at the folder it is to start in; false when the name does not fit.
bool SetPreparedWorkingDirectory(PreparedProcess& process, const char* folder);
// Starts it; with `wait`, awaits its end. Returns its pid, or -1.
int StartPreparedProcess(const PreparedProcess& process, bool wait);

// Runs `step` with an alarm of `seconds` in force: when it hangs, the alarm's default action ends the
// process. The alarm is cancelled when it returns.
void RunUnderAlarm(unsigned seconds, void (*step)());

// Runs `step` in a child process (a copy of this one made by _Fork, no at-fork handlers) under an alarm of
// `seconds`, and waits for its end: a fault or a hang in the step ends only the child. True when the step
// returned. The child takes the default action for the fault signals and leaves by _exit.
bool RunInChildProcess(unsigned seconds, void (*step)());

// True when `path` names an executable file (access, safe inside the handler).
bool IsExecutableFile(const char* path);

// Writes `text` to the standard error stream directly (no stdio lock).
void WriteToStandardError(const char* text);

// The folder of the running program, with a trailing '/' (read from /proc/self/exe).
std::string ProgramFolder();
std::string ProgramPath();

// ---------------------------------------------------------------------------------------------------------
// A file written from inside the filter: a fixed buffer over a file descriptor, no allocation.
class CrashFile {
 public:
  CrashFile() = default;
  ~CrashFile() { Close(); }
  CrashFile(const CrashFile&) = delete;
  CrashFile& operator=(const CrashFile&) = delete;
  // Makes the file anew (an existing file of that name is removed first), or opens it for appending; a
  // link under the name is never followed (the open fails).
  bool Open(const char* path, bool append = false);
  bool IsOpen() const { return fd_ >= 0; }
  void Write(const void* bytes, size_t size);
  void Text(const char* text);
  // printf-style; one piece up to 4095 bytes (longer pieces are cut): pass long texts through Text.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void U8(uint8_t v) { Write(&v, 1); }
  void U32(uint32_t v);
  void U64(uint64_t v);
  // Position for a later patch (the bytes written so far) and a 32-bit patch at such a position.
  uint64_t Tell() const { return written_; }
  void PatchU32(uint64_t position, uint32_t v);
  void Close();

 private:
  void Flush();
  int fd_ = -1;
  uint64_t written_ = 0;
  size_t used_ = 0;
  char buffer_[4096];
};

}  // namespace platform
