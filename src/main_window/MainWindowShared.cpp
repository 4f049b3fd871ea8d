#include "main_window/MainWindowShared.h"

BaseWidget* MainColumn = nullptr;
const bool kMainColumnTracked = TrackWidgetPointer(MainColumn);
int FrameTitleHeight = 16;
bool OrthoViewEnabled = false;

PenInterface* GetPenInterface() {
  static PenInterface* instance = new PenInterface;
  return instance;
}

bool PenInterface::OpenPopupOnKey(CallbackArg popup, CallbackArg key, CallbackArg shift, CallbackArg ctrl,
                                  CallbackArg alt) {
  // The toolkit's hot-key popup does exactly this: the key just pressed, the modifiers compared exactly,
  // the popup centred on the cursor and flagged open now.
  auto* w = reinterpret_cast<BaseWidget*>(popup);
  return w && w->HotKeyPopup(popup, key, shift, ctrl, alt);
}

bool PenInterface::ToggleOrthoView() {
  OrthoViewEnabled = !OrthoViewEnabled;
  return true;
}
