// A log session of its own for a test: the engine log writes into a scratch folder with a fixed clock, and
// the test reads back the lines written since, each as "Level | text".
#pragma once
#include <filesystem>
#include <sstream>
#include <system_error>
#include <string>
#include <vector>

#include "engine_base/kLog.h"
#include "support/TestSupport.h"

namespace engine_test {

// Opens the engine log again, when it goes, in the folder it wrote to when it was made. A capture that
// opened the log in a scratch folder removes that folder with it; a log left writing there would lose
// every later line of the process (and later tests reading the log would find nothing). The log opened
// again starts a new session in its file.
class LogPlaceGuard {
 public:
  LogPlaceGuard() : path_(Logger::GetPath()) {}
  ~LogPlaceGuard() {
    namespace fs = std::filesystem;
    const std::string name = "\\log.txt";
    if (!path_.ends_with(name)) return;
    std::error_code ec;
    const fs::path folder = path_.substr(0, path_.size() - name.size());
    const fs::path here = fs::current_path(ec);
    if (!fs::is_directory(folder, ec)) return;
    fs::current_path(folder, ec);
    if (ec) return;
    Logger::Open();
    if (!here.empty()) fs::current_path(here, ec);
  }
  LogPlaceGuard(const LogPlaceGuard&) = delete;
  LogPlaceGuard& operator=(const LogPlaceGuard&) = delete;

 private:
  std::string path_;
};

class LogCapture {
 public:
  LogCapture() {
    Logger::SetClock(&Fixed);
    testing_support::ChangeDir into(dir_.path());
    Logger::Open();
  }
  ~LogCapture() { Logger::SetClock(nullptr); }

  // The lines after the session header, without the time stamp: "Error    | text".
  std::vector<std::string> Lines() const {
    std::istringstream in(dir_.Read("log.txt"));
    std::vector<std::string> lines;
    std::string line;
    int header = 4;
    while (std::getline(in, line)) {
      if (header > 0) {
        --header;
        continue;
      }
      lines.push_back(line.rfind("07:08:09 | ", 0) == 0 ? line.substr(11) : line);
    }
    return lines;
  }

 private:
  static platform::LocalTime Fixed() { return platform::LocalTime{2024, 6, 5, 7, 8, 9, 3}; }
  LogPlaceGuard place_;  // made before the scratch folder, gone after it
  testing_support::ScratchDir dir_;
};

}  // namespace engine_test
