/*
 * Answers questions about the running machine from Linux calls, /etc/os-release and SDL. The
 * numeric queries write into the caller's storage, while the descriptive ones build strings and so
 * allocate. The calls are independent of each other except for the renderer name, which
 * NoteVideoRenderer stores and DescribeVideoDevices reads back under one mutex.
 */
#include "platform/crash/SystemFacts.h"

#include <SDL.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <fstream>
#include <mutex>

namespace platform {

uint32_t ClampTo32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

void GlobalMemoryStatus(MemoryStatus* s) {
  *s = MemoryStatus{};
  s->Length = 32;
  struct sysinfo info{};
  if (::sysinfo(&info) == 0) {
    // sysinfo counts memory in blocks of mem_unit bytes; a unit of 0 is taken as 1 byte. With 8
    // GiB in total and 2 GiB available, MemoryLoad is 6 * 100 / 8 = 75.
    unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
    unsigned long long total = info.totalram * unit, avail = info.freeram * unit + info.bufferram * unit;
    unsigned long long swap = info.totalswap * unit, freeSwap = info.freeswap * unit;
    if (avail > total) avail = total;
    s->MemoryLoad = total ? static_cast<uint32_t>((total - avail) * 100 / total) : 0;
    s->TotalPhys = total;
    s->AvailPhys = avail;
    s->TotalPageFile = total + swap;
    s->AvailPageFile = avail + freeSwap;
  }
  struct rlimit limit{};
  unsigned long long space = 1ull << 47;  // the user address space of a 64-bit process
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) space = limit.rlim_cur;
  s->TotalVirtual = space;
  s->AvailVirtual = space;
}

bool QueryDriveSpace(const char* path, uint64_t* total, uint64_t* free) {
  // statfs, not statvfs: the latter may read the mount table (allocating), and the crash handler asks.
  struct statfs st{};
  if (!path || ::statfs(path, &st) != 0) return false;
  *total = static_cast<uint64_t>(st.f_blocks) * static_cast<uint64_t>(st.f_bsize);
  *free = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
  return true;
}

std::string DescribeOs() {
  std::string text;
  std::ifstream in("/etc/os-release");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string v = line.substr(12);
    // Strips one matching pair of quotes, so "Name" becomes Name; an unpaired quote stays.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    text = v + " ";
    break;
  }
  struct utsname u{};
  if (::uname(&u) == 0) text += std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
  return text;
}

namespace {
std::mutex g_rendererMutex;
std::string g_renderer;
}  // namespace

void NoteVideoRenderer(const std::string& renderer) {
  std::lock_guard<std::mutex> lock(g_rendererMutex);
  g_renderer = renderer;
}

std::string DescribeVideoDevices() {
  std::string text;
  // Without the video subsystem no displays are listed. A negative count from SDL, its error
  // result, simply skips the loop.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      const char* name = SDL_GetDisplayName(i);
      text += name ? name : "";
      text += "\n";
    }
  }
  std::lock_guard<std::mutex> lock(g_rendererMutex);
  if (!g_renderer.empty()) text += g_renderer + "\n";
  return text;
}

}  // namespace platform

#include <unistd.h>

namespace platform {
std::string GetComputerName() {
  char name[64] = {};
  // Passing 63 keeps the last byte as the terminator, since gethostname need not terminate a name
  // it cuts short.
  if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "?";
  name[63] = 0;
  return name;
}
}  // namespace platform
