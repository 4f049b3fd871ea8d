// The options shell's modal dialog answered from a queue, for tests of commands that ask: every question is
// recorded as "text|caption" and answered with the next queued button number (2, Cancel, once none is left).
// A Scope installs the queue for its lifetime, empty, and puts back the dialog it found.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"

namespace queued_dialog {

inline std::deque<int> Buttons;
inline std::vector<std::string> Asked;

inline int Show(const char* text, const char* caption, const std::vector<std::string>&, int, BaseClass*) {
  Asked.push_back(std::string(text) + "|" + caption);
  if (Buttons.empty()) return 2;
  const int b = Buttons.front();
  Buttons.pop_front();
  return b;
}

class Scope {
 public:
  Scope() : saved_(OptionsModalDialog) {
    OptionsModalDialog = &Show;
    Buttons.clear();
    Asked.clear();
  }
  ~Scope() { OptionsModalDialog = saved_; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  decltype(OptionsModalDialog) saved_;
};

}  // namespace queued_dialog
