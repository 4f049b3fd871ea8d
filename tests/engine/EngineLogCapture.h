// A log session of its own for a test: the engine log writes into a scratch folder with a fixed clock, and
// the test reads back the lines written since, each as "Level | text".
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "engine_base/kLog.h"
#include "support/TestSupport.h"

namespace engine_test {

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
  testing_support::ScratchDir dir_;
};

}  // namespace engine_test
