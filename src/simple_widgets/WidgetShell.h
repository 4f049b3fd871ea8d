// What the simple widgets need of the application shell above them, declared here and filled by the shell
// at start-up: three options, saving the options, the saved positions of named frames, the text-input
// dialog and the main window's camera-drag mode. Unset, the widgets use the defaults below, save nothing,
// find no saved position, see every text-input dialog cancelled and no camera drag.
#pragma once
#include <cstdint>

// The saved state of a named frame.
struct SavedWindowPos {
  float x = 0, y = 0;
  bool pinned = false, floating = false, hasSize = false;
  float floatX = 0, floatY = 0, width = 0, height = 0;
};

struct WidgetShellHooks {
  bool ShowHints = true;               // the hint box is shown only while true
  uint32_t InterfaceColor = 0xFF808080;  // frames, check boxes, sliders, folders
  uint32_t HeadersColor = 0xFF808080;    // title bar of the picture menu's grid
  void (*SaveOptions)() = nullptr;
  bool (*FindWindowPos)(const char* name, SavedWindowPos* out) = nullptr;
  // Edits the text (a buffer of `size` bytes) in a modal dialog at a client point; true only on OK.
  bool (*InputTextDialog)(int x, int y, char* text, int size) = nullptr;
  // The main window's camera-drag mode, 0 none.
  int (*CameraDragMode)() = nullptr;
};

WidgetShellHooks& WidgetShell();
