/*
 * Holds the recorded assertion reports and the file, folder and shell helpers for tests. A failed
 * assertion arrives in RecordAndIgnore, which stores it and lets the program go on; TakeAssertions
 * later hands the list over and empties it. The folder classes undo their work in their
 * destructors, so their scope decides how long it lasts.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <chrono>
#include <sstream>
#include <unistd.h>

#include "platform/win/Assert.h"

namespace testing_support {

namespace {
// Guards g_assertions, since reports may come from several threads.
std::mutex g_mutex;
std::vector<RecordedAssertion> g_assertions;
}  // namespace

platform::AssertAnswer RecordAndIgnore(const char* expression, const char* file, int line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_assertions.push_back({expression ? expression : "", file ? file : "", line});
  return platform::AssertAnswer::Ignore;
}

std::vector<RecordedAssertion> TakeAssertions() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<RecordedAssertion> out;
  // The swap empties the record under the same lock, so no report is lost or returned twice.
  out.swap(g_assertions);
  return out;
}

ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  // Keeps several folders of one test apart: their names end in -0, -1 and so on.
  static int counter = 0;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  // Parameterised tests have slashes in their names, which would otherwise make nested folders.
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path p = fs::temp_directory_path() / ("morvane-test-" + std::to_string(::getpid())) /
               (name + "-" + std::to_string(counter++));
  // Clears what an earlier process with the same id may have left.
  fs::remove_all(p);
  fs::create_directories(p);
  path_ = p.string();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have made the folder read-only, which would block the removal.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream f(std::filesystem::path(path_) / name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

ChangeDir::ChangeDir(const std::string& dir) : old_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}
ChangeDir::~ChangeDir() { std::filesystem::current_path(old_); }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Flushing first makes a late write error count in the result.
  return bool(out.flush());
}

bool WaitForFile(const std::string& path, int ms) {
  // Checks at 0, 10, 20 ms and so on; with ms of 0 it doesn't look at all.
  for (int t = 0; t < ms; t += 10) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string RunTool(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Appends by length, so zero bytes in the output are kept.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace testing_support
