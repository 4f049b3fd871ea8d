/*
 * Keeps plain member copies of the live state, which the setters fill and the getters copy out
 * again. GetOptionsShell hands out the installed shell or, failing that, one static base object,
 * so callers get a usable reference at any time.
 */
#include "app_options/OptionsShell.h"

#include <cstring>

#include "math/IRenderSystem.h"
#include "simple_widgets/UnicodeFonts.h"

void OptionsShell::GetLightDirection(float out[4]) { std::memcpy(out, light_, sizeof light_); }
void OptionsShell::SetLightDirection(const float direction[4]) {
  std::memcpy(light_, direction, sizeof light_);
  // The caller's fourth component is overwritten, so w stays 1 whatever the array held.
  light_[3] = 1.0f;
}
// The mask keeps the slot inside the two rows: slot 2 reads row 0 and slot 3 reads row 1.
void OptionsShell::GetLiveColor(int slot, float out[4]) { std::memcpy(out, colors_[slot & 1], sizeof colors_[0]); }
void OptionsShell::SetLiveColor(int slot, const float color[4]) {
  std::memcpy(colors_[slot & 1], color, sizeof colors_[0]);
}
int (*OptionsModalDialog)(const char*, const char*, const std::vector<std::string>&, int, BaseClass*) = nullptr;

int OptionsShell::ShowModalDialog(const char* textKey, const char* captionKey, const std::vector<std::string>& buttons,
                                  int icon, BaseClass* object) {
  return OptionsModalDialog ? OptionsModalDialog(textKey, captionKey, buttons, icon, object) : 0;
}
HWND OptionsShell::RenderWindow() { return IRS ? IRS->GetHWND() : nullptr; }
bool OptionsShell::LoadUnicodeFonts() {
  ::LoadUnicodeFonts();
  return false;
}
void OptionsShell::GetPenChannels(uint8_t out[4]) { std::memcpy(out, channels_, sizeof channels_); }
void OptionsShell::SetPenChannels(const uint8_t channels[4]) { std::memcpy(channels_, channels, sizeof channels_); }

namespace {
OptionsShell* g_installed = nullptr;
}  // namespace

OptionsShell& GetOptionsShell() {
  static OptionsShell base;
  return g_installed ? *g_installed : base;
}

void SetOptionsShell(OptionsShell* shell) { g_installed = shell; }
