// The global state a fill-tool test starts from and leaves behind: fill, pen texel and pen settings at
// their defaults, no area selection or distortion, the pen up, no keys held, no message box queued or
// shown, and the progress bar kept quiet.
#pragma once
#include "model/ShowProgress.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "platform/win/MessageBox.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenState.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillSettings.h"
#include "tools/fill/FillTool.h"

inline void ResetFillTestState() {
  ResetFillSettings();
  ResetPenTexelSettings();
  ResetPenState();
  ResetAreaSelection();
  DetachCurrentDistortion();
  TheFillModificator.Bind(nullptr);
  PenPressed = false;
  CursorOnModel = false;
  AltHeld = false;
  platform::ClearKeyState();
  platform::ClearMessageBoxAnswers();
  platform::TakeShownMessageBoxes();
  ProgressSuppressed = true;
}
