/*
 * Settles the application mode from the first word of a small text file and reports whether the
 * processor has SSE. The mode is kept in two file-level variables, so later calls skip the file.
 */
#include "engine_base/AppConfig.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "platform/win/Path.h"

namespace {
int g_AppMode = 0;
bool g_AppModeRead = false;
}  // namespace

int AppModeFromConfig() {
  if (g_AppModeRead) return g_AppMode;
  g_AppModeRead = true;
  // Set before the file is tried, so a missing file is remembered as -1 and not looked for again.
  g_AppMode = -1;
  std::string path = "config.txt";
  // Without a root folder the bare name is opened relative to the current directory.
  if (IRM && IRM->GetRootDir() && *IRM->GetRootDir()) {
    path = IRM->GetRootDir();
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    path += "config.txt";
  }
  const std::string resolved = platform::ResolvePath(path);
  FILE* f = std::fopen(resolved.c_str(), "r");
  if (!f) {
    Logger::Info("No application mode: %s cannot be read", resolved.c_str());
    return g_AppMode;
  }
  char word[32] = {};
  // A bounded read: a longer word is cut at 31 characters and then matches neither mode.
  if (std::fscanf(f, "%31s", word) == 1) {
    if (std::strcmp(word, "morvane") == 0) g_AppMode = 1;
    else if (std::strcmp(word, "TreesGenerator") == 0) g_AppMode = 2;
  }
  std::fclose(f);
  Logger::Info("Application mode %d (\"%s\") from %s", g_AppMode, word, resolved.c_str());
  return g_AppMode;
}

void ResetAppModeForTests() { g_AppModeRead = false; }

bool CpuHasSSE() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse");
#else
  return false;
#endif
}
