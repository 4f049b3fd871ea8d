// The colour picker panel that the colour dialog shows, filled in by the colour picker's owner. Unset, the
// dialog's container stays empty and Ok keeps the colour.
#pragma once

class BaseWidget;

// The picker's state: its kind and mode (the application options) and the colour, red, green, blue,
// alpha in 0..1.
struct ColorPickerState {
  int Type = 0;
  int Mode = 0;
  float Rgba[4] = {0, 0, 0, 1};
};

extern void (*BuildColorPickerPanel)(BaseWidget* container, ColorPickerState* state);
