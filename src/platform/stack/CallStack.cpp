/*
 * Captures return addresses and turns code addresses into function names and source lines. For
 * text, an address goes from FormatCodeAddress through the loader's module list to addr2line, and
 * falls back to dladdr when no source line comes back. A second path, made of ListModulesSafely,
 * WalkFrameChain and ReadMemorySafely, works with system calls and fixed buffers, and its table
 * can be given to LookupCodeAddresses later. Large tables and results sit in function-local
 * statics, which successive calls overwrite.
 */
#include "platform/stack/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace platform {

namespace {
// Deepest stack taken in one capture.
constexpr int kMaxFrames = 256;

#ifndef MORVANE_SOURCE_ROOT
#define MORVANE_SOURCE_ROOT ""
#endif
char g_anchor[kSymbolTextSize] = MORVANE_SOURCE_ROOT;
char g_ownPath[kModulePathSize];
bool g_ownPathRead = false;

void CopyBounded(char* out, const char* text, size_t size) {
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

class OwnProcessMemory final : public MemoryReader {
 public:
  bool Read(uint64_t address, void* out, size_t size) const override { return ReadMemorySafely(address, out, size); }
};

struct IterateState {
  ModuleTable* table;
};

int AddModule(struct dl_phdr_info* info, size_t, void* data) {
  ModuleTable& t = *static_cast<IterateState*>(data)->table;
  if (t.Count >= kMaxModules) {
    ++t.Overflow;
    return 0;
  }
  uint64_t lo = UINT64_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uint64_t a = info->dlpi_addr + ph.p_vaddr;
    if (a < lo) lo = a;
    // The memory size, not the file size, sets the end, so zero-filled data counts too: segments
    // at 0 (size 0x1000) and 0x3000 (size 0x500) over base B give B to B + 0x3500.
    if (a + ph.p_memsz > hi) hi = a + ph.p_memsz;
  }
  if (hi == 0) return 0;
  ModuleInfo& m = t.Modules[t.Count++];
  m.Base = info->dlpi_addr;
  m.Start = lo;
  m.End = hi;
  // Count has already been raised, so 1 means the first object. The loader reports the program
  // itself first and with an empty name.
  const char* name = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : (t.Count == 1 ? g_ownPath : "");
  CopyBounded(m.Path, name, sizeof m.Path);
  return 0;
}

// Reads what `argv` writes to its standard output (its errors are dropped).
std::string RunForOutput(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on descriptor 1 loses the close-on-exec flag, while both original pipe ends
  // close in the child at exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    // The output is read to its end before waiting: a child with more output than the pipe holds
    // would otherwise block on writing while we block on its exit. End of file arrives only
    // because our copy of the write end is closed above.
    for (;;) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(fds[0]);
  return out;
}

// One "file:line" answer of addr2line; "??" parts mean unknown.
void ParseFileLine(const std::string& text, CodeLocation& loc) {
  std::string s = text;
  // Trace: "/s/a.cpp:42 (discriminator 3)" is cut to "/s/a.cpp:42"; the last colon then splits it,
  // so a path holding colons stays whole.
  size_t paren = s.find(" (discriminator");
  if (paren != std::string::npos) s.resize(paren);
  size_t colon = s.rfind(':');
  if (colon == std::string::npos) return;
  std::string file = s.substr(0, colon), line = s.substr(colon + 1);
  if (file.empty() || file == "??") return;
  char* end = nullptr;
  long n = std::strtol(line.c_str(), &end, 10);
  if (end == line.c_str() || n <= 0) return;
  CopyBounded(loc.File, file.c_str(), sizeof loc.File);
  loc.HasFile = true;
  loc.Line = static_cast<int32_t>(n);
}
}  // namespace

// Must stay out of line: __builtin_return_address(0) and the default of skipping one frame both
// assume this routine has a frame of its own.
__attribute__((noinline)) int CaptureCallStack(void** out, int capacity) {
  if (!out || capacity <= 0) return 0;
  if (capacity > kMaxFrames) capacity = kMaxFrames;
  constexpr int kOwnFrames = 4;  // this routine's, and any a wrapper of backtrace adds
  void* frames[kMaxFrames + kOwnFrames];
  // The extra frames make up for those skipped: on a deep stack with capacity 10, 14 are
  // requested, at most 3 are dropped, and the 11 or more left are cut to 10.
  int total = ::backtrace(frames, capacity + kOwnFrames);
  // Start at the return into the caller; when it cannot be recognised, skip this routine's frame only.
  void* intoCaller = __builtin_return_address(0);
  int first = 1;
  for (int i = 0; i < total && i < kOwnFrames; ++i)
    if (frames[i] == intoCaller) {
      first = i;
      break;
    }
  int n = total - first;
  if (n <= 0) return 0;
  if (n > capacity) n = capacity;
  for (int i = 0; i < n; ++i) out[i] = frames[first + i];
  return n;
}

std::string FormatCodeAddress(const void* address) {
  char head[32];
  std::snprintf(head, sizeof head, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(address));
  std::string text = head;
  if (!address) return text;
  static CodeLocation loc;
  loc = CodeLocation{};
  // The lookup returns true whatever it finds; the line number is what decides. A function found
  // without a line is dropped and dladdr is asked instead.
  if (LookupCodeAddress(address, &loc.Line, loc.Function, loc.File) && loc.Line != -1)
    return text + ' ' + loc.Function + ' ' + ShortenSourcePath(loc.File) + ' ' + std::to_string(loc.Line);
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_sname) return text;
  int status = 0;
  // The demangler allocates with malloc; the block is ours to free.
  char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
  text += ' ';
  text += status == 0 && demangled ? demangled : info.dli_sname;
  std::free(demangled);
  if (info.dli_fname) {
    text += ' ';
    text += info.dli_fname;
  }
  return text;
}

const MemoryReader& OwnMemory() {
  static const OwnProcessMemory memory;
  return memory;
}

bool ReadMemorySafely(uint64_t address, void* out, size_t size) {
  if (size == 0) return true;
  // Refuses a range that wraps: 0xFFFFFFFFFFFFFFF8 plus 16 comes to 8.
  if (address + size < address) return false;
  struct iovec local = {out, size};
  struct iovec remote = {reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
  ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  // A range running into an unreadable page can give a short count instead of -1, so only the full
  // size passes.
  return n == static_cast<ssize_t>(size);
}

// With frame 0x1000 the return address is read at 0x1008 and the next frame at 0x1000. A chain
// that loops back on itself ends at `capacity`. When the link read fails, out[count] has been
// written but is not counted.
int WalkFrameChain(uint64_t frame, uint64_t* out, int capacity, const MemoryReader& memory) {
  int count = 0;
  while (count < capacity) {
    uint64_t returnAddress = 0, link = 0;
    if (!memory.Read(frame + sizeof(uint64_t), &returnAddress, sizeof returnAddress)) break;
    out[count] = returnAddress;
    if (!memory.Read(frame, &link, sizeof link)) break;
    ++count;
    frame = link;
  }
  return count;
}

void ListModules(ModuleTable& table) {
  if (!g_ownPathRead) {
    ssize_t n = ::readlink("/proc/self/exe", g_ownPath, sizeof g_ownPath - 1);
    g_ownPath[n > 0 ? n : 0] = 0;
    g_ownPathRead = true;
  }
  table.Count = 0;
  table.Overflow = 0;
  IterateState state{&table};
  ::dl_iterate_phdr(&AddModule, &state);
}

namespace {

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct MapsLine {
  uint64_t start, end, offset;
  const char* path;  // null: an anonymous mapping
};

const char* ParseHex(const char* p, uint64_t& v) {
  v = 0;
  for (;; ++p) {
    char c = *p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return p;
    v = v << 4 | static_cast<uint64_t>(d);
  }
}

// `out.path` points into `line`, so it lasts only until the caller fills that buffer again.
bool ParseMapsLine(char* line, MapsLine& out) {
  const char* p = ParseHex(line, out.start);
  if (*p != '-') return false;
  p = ParseHex(p + 1, out.end);
  // perms, offset, dev, inode, path: fields split by spaces.
  for (int field = 0; field < 4; ++field) {
    while (*p == ' ') ++p;
    if (field == 1) p = ParseHex(p, out.offset);
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  out.path = *p == '/' ? p : nullptr;
  return true;
}

// The load bias of the ELF module mapped at `start`: start less its first loadable segment's page.
bool ElfLoadBias(uint64_t start, uint64_t& bias) {
  ElfW(Ehdr) eh;
  if (!ReadMemorySafely(start, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return false;
  for (int i = 0; i < eh.e_phnum && i < 64; ++i) {
    ElfW(Phdr) ph;
    if (!ReadMemorySafely(start + eh.e_phoff + i * sizeof ph, &ph, sizeof ph)) return false;
    if (ph.p_type != PT_LOAD) continue;
    // A first segment at 0x400040 mapped at 0x400000 gives bias 0; one at 0 gives `start` itself.
    bias = start - (ph.p_vaddr & ~static_cast<uint64_t>(4095));
    return true;
  }
  return false;
}

}  // namespace

void ListModulesSafely(ModuleTable& table) {
  table.Count = 0;
  table.Overflow = 0;
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  static char buffer[8192];
  static char line[4096 + kModulePathSize];
  size_t lineLength = 0;
  ModuleInfo* current = nullptr;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        // An overlong line is cut, but its newline is still found, so the next line parses from
        // its start. `lineLength` lives across reads because a line may straddle two blocks.
        if (lineLength < sizeof line - 1) line[lineLength++] = buffer[i];
        continue;
      }
      line[lineLength] = 0;
      lineLength = 0;
      MapsLine m;
      if (!ParseMapsLine(line, m) || !m.path) {
        current = nullptr;
        continue;
      }
      // Later mappings of the module just started extend it.
      if (current && std::strncmp(current->Path, m.path, sizeof current->Path - 1) == 0 && m.offset != 0) {
        if (m.end > current->End) current->End = m.end;
        continue;
      }
      current = nullptr;
      uint64_t bias = 0;
      // A module begins only at file offset 0 with an ELF header; a mapped data file fails the
      // probe and is passed over.
      if (m.offset != 0 || !ElfLoadBias(m.start, bias)) continue;
      if (table.Count >= kMaxModules) {
        // `current` stays null here, so the further mappings of this module are skipped by the
        // offset test and it is counted once.
        ++table.Overflow;
        continue;
      }
      current = &table.Modules[table.Count++];
      current->Base = bias;
      current->Start = m.start;
      current->End = m.end;
      CopyBounded(current->Path, m.path, sizeof current->Path);
    }
  }
  ::close(fd);
}

int FindModule(const ModuleTable& table, uint64_t address) {
  for (int i = 0; i < table.Count && i < kMaxModules; ++i)
    if (address >= table.Modules[i].Start && address < table.Modules[i].End) return i;
  return -1;
}

void LookupCodeAddresses(const ModuleTable& modules, const uint64_t* addresses, int count, CodeLocation* out) {
  for (int i = 0; i < count; ++i) out[i] = CodeLocation{};
  for (int m = 0; m < modules.Count && m < kMaxModules; ++m) {
    const ModuleInfo& mod = modules.Modules[m];
    if (mod.Path[0] != '/') continue;  // the kernel's shared page and the like have no file
    std::vector<int> which;
    std::vector<std::string> argv = {"addr2line", "-f", "-C", "-e", mod.Path};
    for (int i = 0; i < count; ++i) {
      if (FindModule(modules, addresses[i]) != m) continue;
      char hex[32];
      // addr2line is given module-relative addresses: 0x7f0000001234 in a module based at
      // 0x7f0000000000 becomes 0x1234.
      std::snprintf(hex, sizeof hex, "0x%" PRIx64, addresses[i] - mod.Base);
      argv.push_back(hex);
      which.push_back(i);
    }
    if (which.empty()) continue;
    std::string text = RunForOutput(argv);
    // Two lines per address: the function ("??" unknown), then "file:line".
    size_t pos = 0;
    auto nextLine = [&](std::string& line) {
      if (pos >= text.size()) return false;
      size_t e = text.find('\n', pos);
      if (e == std::string::npos) e = text.size();
      line = text.substr(pos, e - pos);
      pos = e + 1;
      return true;
    };
    for (int i : which) {
      std::string function, place;
      // Output that ends early, or is empty because the program could not be started, leaves the
      // remaining entries at their defaults.
      if (!nextLine(function) || !nextLine(place)) break;
      CodeLocation& loc = out[i];
      if (!function.empty() && function != "??") {
        CopyBounded(loc.Function, function.c_str(), sizeof loc.Function);
        loc.HasFunction = true;
      }
      ParseFileLine(place, loc);
    }
  }
}

bool LookupCodeAddress(const void* address, int32_t* line, char* function, char* file) {
  *line = -1;
  // About 70 KB (256 entries of 280 bytes), kept off the stack and refilled on each call, so
  // modules loaded since are seen.
  static ModuleTable modules;
  ListModules(modules);
  uint64_t a = reinterpret_cast<uintptr_t>(address);
  static CodeLocation loc;
  LookupCodeAddresses(modules, &a, 1, &loc);
  if (loc.HasFunction && function) CopyBounded(function, loc.Function, kSymbolTextSize);
  if (loc.HasFile && file) CopyBounded(file, loc.File, kSymbolTextSize);
  *line = loc.Line;
  return true;
}

// A relative path names a file from the compiler's working folder, a build folder inside the source root
// (a compiler cache or a prefix map writes them so): "build/default/../../src/a.cpp" is "src/a.cpp".
static const char* NormaliseRelativePath(const char* path) {
  // The result lasts until this thread's next call.
  static thread_local char out[kSymbolTextSize];
  std::vector<std::string> parts;
  for (const char* p = path; *p;) {
    const char* end = std::strchr(p, '/');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    const std::string part(p, n);
    // Trace of "out/x/../../../lib/b.cpp": the first two ".." remove x and out, the third finds
    // nothing to remove, and "lib/b.cpp" is left.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // above the working folder: the source root is what remains
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    p += n;
    if (*p == '/') ++p;
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
  CopyBounded(out, joined.c_str(), sizeof out);
  return out;
}

const char* ShortenSourcePath(const char* path) {
  if (!path) return "";
  const char* at = g_anchor[0] ? std::strstr(path, g_anchor) : nullptr;
  const char* shown = at ? at + std::strlen(g_anchor) : path;
  // The build folder's own name stays in front of a relative name joined to it: drop both.
  if (shown[0] != '/' && std::strstr(shown, "../")) return NormaliseRelativePath(shown);
  return shown;
}

void SetSourcePathAnchor(const char* anchor) {
  // The anchor should end in a slash: "/work/app" would leave "/src/a.cpp", which no longer counts
  // as relative above. A text over 1023 characters is cut.
  CopyBounded(g_anchor, anchor ? anchor : MORVANE_SOURCE_ROOT, sizeof g_anchor);
}

}  // namespace platform
