// The comms library's message log as the tests read it: take a mark, do the work, read what was written since.
#pragma once
#include <cstddef>
#include <string>

#include "comms/cMessage.h"

namespace comms_test {

// The log's length now.
inline size_t LogMark() { return std::string(comms::cGetMessageLog().c_str()).size(); }

// The log written since `mark` (a length of the log taken before).
inline std::string LogSince(size_t mark) {
  const std::string log = comms::cGetMessageLog().c_str();
  return log.size() > mark ? log.substr(mark) : std::string();
}

}  // namespace comms_test
