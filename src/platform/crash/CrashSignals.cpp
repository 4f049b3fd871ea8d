/*
 * Turns a fatal signal into one call of a filter on the faulting thread, then lets the signal end
 * the process. Whatever the handler needs is made beforehand: the install copies the environment
 * and sets up the alternate stack before it hooks the signals, and each thread's stack top is
 * recorded when its ThreadCrashStack is built. From inside the filter, prepared processes,
 * prepared folders and CrashFile then work from fixed storage and direct system calls. An owner id
 * shared by all threads lets a single thread report while others that fault wait for the process
 * to end.
 */
#include "platform/crash/CrashSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Room for the filter's own frames; its large tables are static.
constexpr size_t kAltStackSize = 256 * 1024;

CrashFilterProc g_filter = nullptr;
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
// Kernel id of the thread that is reporting, 0 while none is; thread ids are above 0, so the two
// cannot be confused.
std::atomic<long> g_owner{0};

// Looked up when the thread's ThreadCrashStack is built, so that the handler only has to read a
// number.
thread_local uint64_t t_stackTop = 0;

// The environment handed to prepared processes, copied at install.
constexpr int kMaxEnv = 512;
char g_envStorage[32768];
char* g_env[kMaxEnv + 1];
bool g_envReady = false;

long ThreadId() { return ::syscall(SYS_gettid); }

uint64_t StackTopOfThisThread() {
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  size_t size = 0;
  uint64_t top = 0;
  // pthread_attr_getstack gives the lowest address, so base 0x10000 with size 0x8000 gives a top
  // of 0x18000.
  if (::pthread_attr_getstack(&attr, &base, &size) == 0) top = reinterpret_cast<uintptr_t>(base) + size;
  ::pthread_attr_destroy(&attr);
  return top;
}

void* MapAltStack() {
  void* p = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  stack_t ss{};
  ss.ss_sp = p;
  ss.ss_size = kAltStackSize;
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(p, kAltStackSize);
    return nullptr;
  }
  return p;
}

// The signal's default action: it stays blocked while the handler runs, so raised now it is delivered, with
// the default disposition, as soon as the handler returns.
void DefaultAction(int sig) {
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), ThreadId(), sig);
}

void FillContext(CrashContext& c, int sig, const siginfo_t* info, const void* ucv) {
  c.Signal = sig;
  c.Code = info ? info->si_code : 0;
  c.FaultAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
#if defined(__x86_64__)
  // On other processors, or without a machine context, the registers keep the zeros OnCrashSignal
  // wrote.
  if (ucv) {
    const mcontext_t& m = static_cast<const ucontext_t*>(ucv)->uc_mcontext;
    c.Rax = m.gregs[REG_RAX];
    c.Rbx = m.gregs[REG_RBX];
    c.Rcx = m.gregs[REG_RCX];
    c.Rdx = m.gregs[REG_RDX];
    c.Rsi = m.gregs[REG_RSI];
    c.Rdi = m.gregs[REG_RDI];
    c.Rsp = m.gregs[REG_RSP];
    c.Rbp = m.gregs[REG_RBP];
    c.Rip = m.gregs[REG_RIP];
    // cs, gs and fs share one word, 16 bits each.
    uint64_t csgsfs = m.gregs[REG_CSGSFS];
    // For example 0x002B000000000033 gives Cs 0x33, Gs 0, Fs 0 and Ss 0x2B.
    c.Cs = csgsfs & 0xFFFF;
    c.Gs = (csgsfs >> 16) & 0xFFFF;
    c.Fs = (csgsfs >> 32) & 0xFFFF;
    c.Ss = (csgsfs >> 48) & 0xFFFF;
  }
#endif
  c.StackTop = t_stackTop;
}

void OnCrashSignal(int sig, siginfo_t* info, void* ucv) {
  int savedErrno = errno;
  long self = ThreadId();
  long expected = 0;
  // The first thread to fault swaps 0 for its id. When the swap fails, `expected` holds the
  // owner's id, which tells a fault of this same thread from one of another.
  if (!g_owner.compare_exchange_strong(expected, self)) {
    if (expected == self) {  // a fault inside the filter
      DefaultAction(sig);
      return;
    }
    // pause returns after any handled signal, hence the loop.
    for (;;) ::pause();  // another thread reports; its default action ends the process
  }
  // Static, so it takes no room on the alternate stack; only the owner gets this far, so no two
  // threads fill it at once.
  static CrashContext context;
  std::memset(&context, 0, sizeof context);
  FillContext(context, sig, info, ucv);
  context.Errno = savedErrno;
  if (g_filter) g_filter(context);
  // g_owner stays taken, so threads parked above never start a second report while the process is
  // ending.
  DefaultAction(sig);
}

void InstallActions() {
  struct sigaction sa{};
  sa.sa_sigaction = &OnCrashSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  // Blocks all five signals on this thread while the handler runs, so the one DefaultAction raises
  // stays pending until the return.
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  // Saved only when not installed yet: a second install would otherwise record OnCrashSignal
  // itself as the previous action, and a restore would put that back.
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &sa, g_installed ? nullptr : &g_previous[i]);
  g_installed = true;
}

}  // namespace

CrashFilterProc SetUnhandledExceptionFilter(CrashFilterProc filter) {
  CrashFilterProc old = g_filter;
  g_filter = filter;
  PrepareProcessEnvironment();
  // Built by the first call only and never deleted, so the alternate stack is still there while
  // static objects are destroyed at exit.
  static ThreadCrashStack* mainStack = new ThreadCrashStack();  // the installing thread's, kept for good
  (void)mainStack;
  g_owner.store(0);
  InstallActions();
  return old;
}

void RestoreUnhandledExceptionFilter() {
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
  g_filter = nullptr;
}

ThreadCrashStack::ThreadCrashStack() {
  t_stackTop = StackTopOfThisThread();
  stack_t current{};
  // A stack set up by someone else stays in use; installed_ remains false, so the destructor
  // leaves it alone too.
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // one is there
  stack_ = MapAltStack();
  installed_ = stack_ != nullptr;
}

ThreadCrashStack::~ThreadCrashStack() {
  if (!installed_) return;
  // Switched off before the unmapping, or a signal in between would be run on memory that is gone.
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  ::munmap(stack_, kAltStackSize);
}

std::thread StartCrashSafeThread(std::function<void()> body) {
  return std::thread([body = std::move(body)] {
    // Declared before the call so that it outlives everything `body` does.
    ThreadCrashStack stack;
    body();
  });
}

bool PrepareProcess(const std::vector<std::string>& argv, PreparedProcess& out, const std::string& workingDirectory) {
  out.Ready = false;
  if (argv.empty() || static_cast<int>(argv.size()) > kMaxPreparedArgs) return false;
  if (workingDirectory.size() >= sizeof out.WorkingDirectory) return false;
  std::memcpy(out.WorkingDirectory, workingDirectory.c_str(), workingDirectory.size() + 1);
  size_t used = 0;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (used + argv[i].size() + 1 > sizeof out.Storage) return false;
    std::memcpy(out.Storage + used, argv[i].c_str(), argv[i].size() + 1);
    // Argv points into this object's own Storage, so a plain copy of the struct would still refer
    // to the original. With "/bin/ls" and "-l" the strings start at offsets 0 and 8, and 11 bytes
    // are used.
    out.Argv[i] = out.Storage + used;
    used += argv[i].size() + 1;
  }
  out.Argv[argv.size()] = nullptr;
  out.Ready = true;
  return true;
}

void PrepareProcessEnvironment() {
  size_t used = 0;
  int n = 0;
  for (char** e = environ; e && *e && n < kMaxEnv; ++e) {
    size_t len = std::strlen(*e) + 1;
    // Copying ends at the first entry that does not fit; those after it are left out even if
    // shorter.
    if (used + len > sizeof g_envStorage) break;
    std::memcpy(g_envStorage + used, *e, len);
    g_env[n++] = g_envStorage + used;
    used += len;
  }
  g_env[n] = nullptr;
  g_envReady = true;
}

int StartPreparedProcess(const PreparedProcess& process, bool wait) {
  if (!process.Ready) return -1;
  char* const* env = g_envReady ? g_env : environ;
  pid_t pid = ::_Fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child must not run into the crash filter again: a fault here is its own end.
    struct sigaction sa{};
    sa.sa_handler = SIG_DFL;
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    // A blocked mask survives execve. Started from the handler, the new program would otherwise
    // run with the five crash signals blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // 127 reports that the program could not be started. Argv[0] is used as a path as it stands,
    // with no search through PATH.
    if (process.WorkingDirectory[0] && ::chdir(process.WorkingDirectory) != 0) ::_exit(127);
    ::execve(process.Argv[0], process.Argv, env);
    ::_exit(127);
  }
  // The exit status is not passed on: the pid returned says only that the fork worked. Without
  // `wait`, reaping the child is left to the caller.
  if (wait) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return pid;
}

void RunUnderAlarm(unsigned seconds, void (*step)()) {
  if (!step) return;
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGALRM, &sa, nullptr);
  // A blocked SIGALRM would stay pending and never end a hanging step.
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  ::alarm(seconds);
  step();
  ::alarm(0);
}

bool RunInChildProcess(unsigned seconds, void (*step)()) {
  if (!step) return false;
  pid_t pid = ::_Fork();
  if (pid < 0) return false;
  if (pid == 0) {
    struct sigaction sa{};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    ::sigaction(SIGALRM, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::alarm(seconds);
    // Exit code 0 is reached only if the step returns; a fault or the alarm ends the child by a
    // signal, which WIFEXITED below turns into false.
    step();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PrepareFolder(const std::string& pattern, PreparedFolder& out) {
  out.Pattern[0] = out.Path[0] = 0;
  if (pattern.size() >= sizeof out.Pattern) return false;
  std::memcpy(out.Pattern, pattern.c_str(), pattern.size() + 1);
  return true;
}

bool MakePreparedFolder(PreparedFolder& folder) {
  if (!folder.Pattern[0]) return false;
  // mkdtemp writes the name over its argument, so it gets a copy and Pattern can serve again.
  std::memcpy(folder.Path, folder.Pattern, sizeof folder.Path);
  if (::mkdtemp(folder.Path)) return true;
  folder.Path[0] = 0;
  return false;
}

void RemovePreparedFolder(PreparedFolder& folder) {
  if (!folder.Path[0]) return;
  int fd = ::open(folder.Path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // Records of struct linux_dirent64: inode u64, offset s64, record length u16, type u8, name with zero.
    static char entries[8192];
    // One call returns as many records as fit in the buffer; 0 means the end and a negative value
    // an error.
    for (;;) {
      long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        unsigned short length;
        // The length follows 8 bytes of inode and 8 of offset, at 16; the name comes after its 2
        // bytes and 1 of type, at 19.
        std::memcpy(&length, entries + at + 16, sizeof length);
        const char* name = entries + at + 19;
        // Without AT_REMOVEDIR, unlinkat leaves subfolders in place, and the rmdir below then
        // fails.
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
        at += length;
      }
    }
    ::close(fd);
  }
  ::rmdir(folder.Path);
  folder.Path[0] = 0;
}

bool SetPreparedWorkingDirectory(PreparedProcess& process, const char* folder) {
  // A null or empty folder clears the setting, and the process starts in the caller's folder.
  const size_t n = folder ? std::strlen(folder) : 0;
  if (n >= sizeof process.WorkingDirectory) return false;
  if (n) std::memcpy(process.WorkingDirectory, folder, n);
  process.WorkingDirectory[n] = 0;
  return true;
}

bool IsExecutableFile(const char* path) { return path && path[0] && ::access(path, X_OK) == 0; }

void WriteToStandardError(const char* text) {
  if (text) (void)!::write(2, text, std::strlen(text));
}

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length has to come from its result.
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder() {
  std::string p = ProgramPath();
  size_t slash = p.rfind('/');
  // "/opt/app/run" gives "/opt/app/"; an unknown program path gives an empty string.
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

bool CrashFile::Open(const char* path, bool append) {
  Close();
  // Never through a link; a file written anew is made anew (whatever stood under its name is removed
  // first), so a name planted by someone else cannot steer the bytes elsewhere.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_EXCL);
  if (!append) ::unlink(path);
  fd_ = ::open(path, flags, 0644);
  written_ = 0;
  used_ = 0;
  return fd_ >= 0;
}

void CrashFile::Flush() {
  size_t done = 0;
  while (fd_ >= 0 && done < used_) {
    // write may take only part of the bytes, so the loop goes on from `done`.
    ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Emptied even after a failed write: the rest is dropped, and Write can count on free room after
  // a flush.
  used_ = 0;
}

void CrashFile::Write(const void* bytes, size_t size) {
  if (fd_ < 0) return;
  const char* p = static_cast<const char*>(bytes);
  written_ += size;
  while (size > 0) {
    // With 4090 bytes buffered, a write of 10 copies 6, flushes the full 4096 and buffers the
    // other 4.
    if (used_ == sizeof buffer_) Flush();
    size_t n = sizeof buffer_ - used_;
    if (n > size) n = size;
    std::memcpy(buffer_ + used_, p, n);
    used_ += n;
    p += n;
    size -= n;
  }
}

void CrashFile::Text(const char* text) {
  if (text) Write(text, std::strlen(text));
}

void CrashFile::Printf(const char* format, ...) {
  char piece[4096];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the whole text would have had: 5000 is cut to the 4095 bytes
  // really in `piece`.
  if (n >= static_cast<int>(sizeof piece)) n = sizeof piece - 1;
  Write(piece, static_cast<size_t>(n));
}

void CrashFile::U32(uint32_t v) {
  // Lowest byte first whatever the processor's order: 0x11223344 is written as 44 33 22 11.
  unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Write(b, 4);
}

void CrashFile::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}

void CrashFile::PatchU32(uint64_t position, uint32_t v) {
  if (fd_ < 0) return;
  // The bytes to be patched may still be in the buffer, and a later flush would write the old
  // value over the patch. pwrite leaves the file offset alone, so following writes continue at the
  // end.
  Flush();
  unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  ::pwrite(fd_, b, 4, static_cast<off_t>(position));
}

void CrashFile::Close() {
  if (fd_ < 0) return;
  Flush();
  ::close(fd_);
  // Makes a second Close, such as the destructor's, do nothing.
  fd_ = -1;
}

}  // namespace platform
