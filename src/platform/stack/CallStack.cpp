#include "platform/stack/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
// Deepest stack taken in one capture.
constexpr int kMaxFrames = 256;
}  // namespace

__attribute__((noinline)) int CaptureCallStack(void** out, int capacity) {
  if (!out || capacity <= 0) return 0;
  if (capacity > kMaxFrames) capacity = kMaxFrames;
  constexpr int kOwnFrames = 4;  // this routine's, and any a wrapper of backtrace adds
  void* frames[kMaxFrames + kOwnFrames];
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
  Dl_info info{};
  if (!address || !::dladdr(address, &info) || !info.dli_sname) return text;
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

}  // namespace platform
