// The restart with large pages (see LargePages.h).
#include "platform/LargePages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

namespace {
constexpr const char* kTunable = "glibc.malloc.hugetlb";
}  // namespace

std::string LargePageTunables(const char* hugePageMode, const char* tunables) {
  // The kernel puts brackets around the active mode: "always [madvise] never" passes, "[always]
  // madvise never" does not.
  if (!hugePageMode || !std::strstr(hugePageMode, "[madvise]")) return {};
  // This also ends the cycle: the restarted process finds the tunable in its environment and goes
  // on.
  if (tunables && std::strstr(tunables, kTunable)) return {};
  // Tunables are separated by colons, so "a=1" becomes "a=1:glibc.malloc.hugetlb=1".
  std::string value = tunables && *tunables ? std::string(tunables) + ":" : std::string();
  return value + kTunable + "=1";
}

void RestartWithLargePages(char** argv) {
  if (!argv || !argv[0]) return;
  std::ifstream modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
  if (!modeFile) return;
  const std::string mode((std::istreambuf_iterator<char>(modeFile)), std::istreambuf_iterator<char>());
  const char* before = std::getenv("GLIBC_TUNABLES");
  // Copied because setenv below may invalidate the text that getenv returned.
  const std::string kept = before ? before : "";
  const std::string value = LargePageTunables(mode.c_str(), before);
  if (value.empty()) return;
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not restarted: go on as started, with the environment as it was.
  if (before)
    setenv("GLIBC_TUNABLES", kept.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

}  // namespace platform
