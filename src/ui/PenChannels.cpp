#include "ui/PenChannels.h"

#include <cmath>

#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"

PenPatternHooks PenPatterns;

void SetPenChannelSwitch(int channel, bool on) {
  if (channel < 0 || channel >= 4) return;
  AppOptions::EnableChannels[channel] = on ? 1 : 0;
  // The strokes read the pen state's copy of the switches: it follows at once.
  GetOptionsShell().SetPenChannels(AppOptions::EnableChannels);
}

void ChannelPreviewWindow(uint32_t ms, float* u, float* v) {
  constexpr float s = 0.25f;
  const double t = double(ms) / 8000.0;
  *u = float((1 + std::cos(t)) * (1 - s) / 2);
  *v = float((1 + std::cos(1.2 * t)) * (1 - s) / 2);
}
