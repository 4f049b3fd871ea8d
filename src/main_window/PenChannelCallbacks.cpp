// The pen-channel controls of the main window: the callbacks of the channel switches, the pattern-slot
// pictures and their visibility, over the pattern hooks and channel switch of ui/PenChannels.h.
#include "ui/PenChannels.h"

#include "app_options/AppOptions.h"
#include "app_services/ShellFunctions.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "platform/win/Time.h"
#include "simple_widgets/PanelWidget.h"

namespace {

// Checked on the full argument before it is narrowed to int or used as an index into
// EnableChannels.
bool ValidChannel(CallbackArg c) { return c >= 0 && c < 4; }

uint8_t Switch(CallbackArg c) { return AppOptions::EnableChannels[c]; }

void SaveAll() {
  // The pattern hooks may be unset, so each is tested before it is called; without this one
  // nothing is saved.
  if (PenPatterns.SaveAllPatterns) PenPatterns.SaveAllPatterns();
}

// Without a hook a slot counts as not being a pattern.
bool SlotFlag(int slot) { return PenPatterns.SlotFlag && PenPatterns.SlotFlag(slot); }

}  // namespace

bool PenInterface::TogglePenChannel(CallbackArg channel) {
  if (!ValidChannel(channel)) return true;
  SetPenChannelSwitch(int(channel), !Switch(channel));
  SaveAll();
  return true;
}

bool PenInterface::LoadChannelTexture(CallbackArg channel) {
  if (!ValidChannel(channel)) return false;
  if (PenPatterns.BrowseImageFile) PenPatterns.BrowseImageFile(int(channel));
  // The channel is turned on whatever the browsing did, even when no hook is set.
  SetPenChannelSwitch(int(channel), true);
  return false;
}

bool PenInterface::DrawChannelPreview(CallbackArg channel, CallbackArg widget) {
  auto* w = reinterpret_cast<DrawTexRect*>(widget);
  if (!w || !ValidChannel(channel)) return false;
  // A negative id, also used when there is no hook, means the slot has no picture and selects the
  // empty-slot icon below.
  const int32_t texture = PenPatterns.SlotTexture ? PenPatterns.SlotTexture(int(channel)) : -1;
  if (texture >= 0) {
    w->Textures[0] = texture;
    w->Textures[1] = w->Textures[2] = PenPatterns.PreviewTexture;
    // Unset shaders leave the widget's own.
    const int32_t shader = PenPatterns.PreviewShaders[channel == 0 ? 0 : 1];
    if (shader >= 0) w->Shader = shader;
    float u = 0, v = 0;
    // The window's corner depends on the time, so the preview moves over the picture, showing a
    // quarter of its width and height at once.
    ChannelPreviewWindow(platform::GetTickCount(), &u, &v);
    w->uv = Rct(u, v, 0.25f, 0.25f);
  } else {
    // -2 means not looked up yet. The lookup happens once, and a result of -1 is kept as well.
    static int32_t icons = -2;
    if (icons == -2) icons = IRS ? IRS->GetTextureID("icons\\baseicons.dds") : -1;
    // Cell 47 of a 4 x 16 grid, set directly: SetIcon reads the ids 0 and -1 as "the standard sheets".
    w->Textures[0] = icons;
    w->Textures[1] = w->Textures[2] = -1;
    // Column 47 % 4 = 3 and row 47 / 4 = 11 give u 0.75 and v 0.6875.
    w->uv = Rct(float(kEmptySlotIcon % 4) / 4, float(kEmptySlotIcon / 4) / 16, 1.0f / 4, 1.0f / 16);
    if (PenPatterns.PreviewShaders[1] >= 0) w->Shader = PenPatterns.PreviewShaders[1];
  }
  return false;
}

bool PenInterface::SetPatternChannel(CallbackArg channel, CallbackArg on) {
  if (!ValidChannel(channel)) return false;
  if (PenPatterns.SetSlotFlag) PenPatterns.SetSlotFlag(int(channel), on != 0);
  // Choosing either mode for a slot also turns its channel on, before the patterns are saved.
  SetPenChannelSwitch(int(channel), true);
  SaveAll();
  return false;
}

bool PenInterface::DisablePenChannel(CallbackArg channel) {
  if (!ValidChannel(channel)) return false;
  SetPenChannelSwitch(int(channel), false);
  SaveAll();
  return false;
}

bool PenInterface::ShowIfChannelOff(CallbackArg channel, CallbackArg widget) {
  if (ValidChannel(channel) && widget) reinterpret_cast<BaseWidget*>(widget)->Visible = !Switch(channel);
  return false;
}

bool PenInterface::ShowIfPatternChannel(CallbackArg channel, CallbackArg widget) {
  if (ValidChannel(channel) && widget) reinterpret_cast<BaseWidget*>(widget)->Visible = SlotFlag(int(channel));
  return false;
}

// The exact opposite of ShowIfPatternChannel, so of two widgets bound to the same valid channel
// one is shown and the other hidden.
bool PenInterface::ShowIfNotPatternChannel(CallbackArg channel, CallbackArg widget) {
  if (ValidChannel(channel) && widget) reinterpret_cast<BaseWidget*>(widget)->Visible = !SlotFlag(int(channel));
  return false;
}
