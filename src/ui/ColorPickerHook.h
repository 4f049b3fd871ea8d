// The colour picker's state and the builder of its panel. The picker (painting library) defines the
// state's member functions and fills the builder; the colour dialog of this library holds a state and
// calls the builder through the hook (the main window, above the picker, builds its own directly). Unset, the dialog's container stays empty and Ok keeps the colour.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

class BaseWidget;

// One picker. Colour triples are (blue, green, red) 0..1; hue in degrees, saturation and value 0..1.
// A swatch (0..3) is one picker colour with up to three stores: a float triple, a pen colour slot
// (0 main `PrimaryColor`, 1 second `SecondaryColor`; -1 none) and a packed colour (lowest byte blue).
// Swatch 0 is edited with the left button, swatch 1 with the right. The initial values are those of Reset.
struct ColorPickerState {
  int Mode = 1;        // colour field: 0 "HSL1", 1 "HSL2", 2 "HSL3", 3 "HSL4", 4 "IMG"
  int DragPart = 1;    // part of the field being dragged: 0 none, 1 main part, 2 second part
  int SliderKind = 0;  // sliders of a narrow panel: 0 hue/saturation/lightness, 1 red/green/blue
  bool Rebuild = false;
  int ImageTexture = -1;  // texture of the "IMG" picture, -1 none
  int FirstWidget = 0;    // first sub-widget of the parent that belongs to the picker
  bool Framed = false;    // built in a frame of its own (the side-panel form)
  Vector3D Hsv{0, 0, 0};
  Vector3D Rgb{0, 0, 0};
  Vector3D* SwatchVectors[4] = {nullptr, nullptr, nullptr, nullptr};
  int SwatchSlots[4] = {0, 1, -1, -1};
  uint32_t* SwatchColors[4] = {nullptr, nullptr, nullptr, nullptr};

  // Defined by the picker.
  void Reset();
  Vector3D GetSwatch(int i) const;
  void SetSwatch(int i, float a, float b, float c);
};

// Builds the picker into `parent` over `state`; `framed`: the side-panel form of the main window.
extern void (*BuildColorPickerPanel)(BaseWidget* parent, ColorPickerState* state, bool framed);
