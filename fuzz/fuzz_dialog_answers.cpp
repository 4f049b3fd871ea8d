// The dialog answer file: every line read as an answer and matched against a dialog's buttons.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/DialogScript.h"

// Parses each newline-separated piece of the input, installs the answers that parsed, then takes
// answers until none is returned, matching each against three fixed labels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::SetDialogScriptLog([](const char*) {});
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> labels = {"&Ok", "Cancel", "Keep both"};
  std::vector<platform::ScriptedAnswer> answers;
  size_t start = 0;
  // The <= lets empty input or a trailing newline yield a last empty line: "a\n" gives "a", then
  // "" at start 2, and start 3 ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string error;
    if (auto a = platform::ParseAnswerLine(text.substr(start, end - start), &error)) answers.push_back(*a);
    start = end + 1;
  }
  platform::SetDialogAnswers(answers);
  while (auto a = platform::TakeScriptedAnswer("dialog", "")) platform::MatchAnswerButton(*a, labels);
  return 0;
}
