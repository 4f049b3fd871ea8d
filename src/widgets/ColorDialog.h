// The system colour chooser as the widgets use it: one global CHOOSECOLORA record owned by the render
// window and a table of 16 custom colours that every colour dialog shares (so colours defined in one appear
// in the next). Colours travel as ARGB; the chooser works in 0x00BBGGRR, and ColorRefToArgb converts both
// ways (it swaps red and blue and sets alpha 255), so a chosen colour is always opaque: callers that edit
// alpha keep their own.
#pragma once
#include <cstdint>

#include "platform/win/ColorChooser.h"

uint32_t ColorRefToArgb(uint32_t c);

// The custom colours every colour dialog of the widget GUI shares (the shell's colour chooser keeps its own).
extern COLORREF ColorDialogCustomColors[16];
extern CHOOSECOLORA ColorChooserRecord;

class ColorDialog {
 public:
  // Prepares the global record: owner the render window, start colour, the shared custom colours, flags
  // CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR.
  explicit ColorDialog(uint32_t startArgb);
  // True when a colour was confirmed; read it with Result.
  bool Show();
  // The confirmed colour, opaque ARGB.
  uint32_t Result() const { return ColorRefToArgb(ColorChooserRecord.rgbResult); }
};

// The colour boxes' dialog (ColorBoxDialog): the chooser started at `initial`; the chosen colour keeps
// initial's alpha.
bool ChooseColorBox(uint32_t initial, uint32_t* chosen);
