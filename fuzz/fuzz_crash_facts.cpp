// Fuzz target of the crash report's facts reader (ReadCrashFactsFile). Any bytes, taken as a facts file:
//   - read without crashing, reading only inside the bytes;
//   - a refused file says why; an accepted one keeps its counts inside the report's tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app_base/CrashReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static auto facts = std::make_unique<CrashReportFacts>();
  std::string error;
  bool ok = ReadCrashFactsFile(std::string_view(reinterpret_cast<const char*>(data), size), *facts, &error);
  if (!ok && error.empty()) std::abort();
  if (ok && (facts->FrameCount < 0 || facts->FrameCount > kCrashFrames || facts->Modules.Count < 0 ||
             facts->Modules.Count > platform::kMaxModules))
    std::abort();
  return 0;
}
