/*
 * Keeps one message in file-level state, stamped with the tick at which it was set, and derives
 * its opacity from its age at each draw. ShowHudMessage overwrites that state. DrawHudMessage
 * clears the text once the opacity reaches zero, so later frames stop at the empty-text test.
 */
#include "main_window/HudMessage.h"

#include <string>

#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/win/Time.h"

namespace {

std::string g_text;
uint32_t g_start = 0;
uint32_t g_duration = 0;

uint32_t ScaleAlpha(uint32_t colour, float opacity) {
  // Adding 0.5 rounds to the nearest step: an alpha of 0xC0 (192) at opacity 0.5 gives 96.
  const uint32_t a = uint32_t(float(colour >> 24) * opacity + 0.5f);
  return (colour & 0x00FFFFFFu) | ((a > 255 ? 255 : a) << 24);
}

}  // namespace

void ShowHudMessage(const char* text, int32_t milliseconds) {
  g_text = text ? text : "";
  g_start = platform::GetTickCount();
  g_duration = milliseconds > 0 ? uint32_t(milliseconds) : 0;
}

float HudMessageOpacity(uint32_t now) {
  if (g_text.empty()) return 0.0f;
  const uint32_t age = now - g_start;  // wraps with the tick counter
  if (age <= g_duration) return 1.0f;
  const uint32_t fading = age - g_duration;
  if (fading >= kHudMessageFadeMs) return 0.0f;
  // A message shown for 3000 ms and now 3250 ms old is 250 ms into its fade, so its opacity is
  // 0.75.
  return 1.0f - float(fading) / float(kHudMessageFadeMs);
}

void DrawHudMessage(uint32_t now) {
  const float opacity = HudMessageOpacity(now);
  if (opacity <= 0.0f) {
    g_text.clear();
    return;
  }
  if (!IRS) return;
  const Rct vp = IRS->GetViewport();
  SetCurrentFont(14);
  int width = 0;
  const int height = GetTextHeightEx(g_text.c_str(), width, 0);
  const int x = int(vp.w / 2) - width / 2, y = int(vp.h / 2) - height / 2;
  // A dark plate under the text keeps it readable over any model.
  rsEnableZ(false);
  rsRect(Rct(float(x - 12), float(y - 8), float(width + 24), float(height + 16)), 0.0f,
         ScaleAlpha(0xC0202020u, opacity));
  rsFlush(true);
  DrawTextExA(x, y, ScaleAlpha(0xFFFFFFFFu, opacity), g_text.c_str(), 0, 0);
  FlushText();
  SetCurrentFont(8);
}
