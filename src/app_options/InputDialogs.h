// Small modal dialogs over the render window, outside both widget toolkits:
//   InputTextDialog     a caption-less edit box centred on a client point, for renaming in place;
//   InputValueDialog    a question with an edit field, OK and Cancel;
//   ChooseColorAtCursor the colour chooser with sixteen custom colours kept in "colors.dat" (64 bytes: 16
//                       little-endian 0x00BBGGRR values, no header; written through a temporary file).
// The dialog layer delivers Enter as the OK command and Escape or the close box as the Cancel command.
#pragma once
#include <cstdint>

#include "platform/win/KeyState.h"

// Edits `text` (a buffer of 256 bytes holding a shorter text) centred on (x, y) in client coordinates of the
// render window, pushed inside the window where it would cross its edge. True when accepted (Enter or
// "ok"); the buffer then holds the edited text (at most 255 characters). Otherwise the buffer is unchanged.
bool InputTextDialog(int x, int y, char* text);
// Asks with the localised texts of the keys; the buffer's text is the field's start. True only for OK, the
// buffer then holding the field's text cut to `size` bytes; Cancel and the close box answer false.
bool InputValueDialog(const char* textKey, const char* captionKey, char* buffer, int size);
// Opens the colour chooser centred on the cursor, kept inside the render window, with `color` (0xAARRGGBB)
// as its start. It is meant to be opened with the B key held: the B key is kept from its fields, and letting
// go of it accepts the colour shown (checked every 10 ms). When accepted the colour becomes the choice with
// alpha 255 and the custom colours are written to "colors.dat".
void ChooseColorAtCursor(uint32_t* color);
// Where the colour dialog's (and the text box's) top-left corner goes: centred on the cursor (the point),
// then pushed inside the window (a dialog larger than the window meets its right and bottom edges). Client
// coordinates of the window.
POINT ColorDialogPosition(POINT cursor, int windowWidth, int windowHeight, int width, int height);

// The custom colours (0x00BBGGRR) as the chooser last used them.
extern uint32_t CustomColors[16];
