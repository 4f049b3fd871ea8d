// Progress of long operations on the user-interface thread (document load and save, the texel-grid build,
// unwrapping, baking ...).
//
// `ShowProgress` (done, total, caption) shows or updates the progress box, writes "%d%%" into the window
// title and presents the frame at once, so the picture updates while the operation keeps the
// user-interface thread busy; nothing while `ProgressSuppressed` is set or total is 0. The tool framework
// owns the box: it installs its drawing with `SetProgressDisplay`. Until then every call is only recorded
// (the last one can be read back), so code below the tool framework may call it freely.
#pragma once
#include <cstdint>
#include <string>

// The display gets the caption as given (null: none).
using ProgressDisplay = void (*)(int32_t done, int32_t total, const char* caption);

void ShowProgress(int32_t done, int32_t total, const char* caption);
// Installs the display (null: back to recording only); returns the previous one.
ProgressDisplay SetProgressDisplay(ProgressDisplay display);
ProgressDisplay GetProgressDisplay();
// While set, ShowProgress does nothing (the crash-recovery save sets it); calls made meanwhile are not
// recorded either. SuppressProgress sets and clears it.
extern bool ProgressSuppressed;
void SuppressProgress(bool suppress);

// What the recording keeps: the number of shown calls and the last one.
struct ProgressRecord {
  int32_t Calls = 0;
  int32_t Done = 0;
  int32_t Total = 0;
  std::string Caption;
};
const ProgressRecord& GetProgressRecord();
void ResetProgressRecord();
