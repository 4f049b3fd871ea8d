// The colour field of the picker: five layouts chosen by `ColorPickerState::Mode`, how a mouse position
// becomes a colour and how each layout is drawn.
//
// Modes 0-3 live in a 256 x 256 field space over the field square (mode 1: the whole widget rectangle,
// the others: the centred square). Each has a main part (drag part 1) and a second part (drag part 2):
//   0 "HSL1"  hue ring around (128,128), radius 96..128  | S/V triangle A (81,46) white, B (221,126) hue,
//             C (79,204) black; a press over 94 from the centre grabs the ring
//   1 "HSL2"  hue x saturation, x 9..248, y 5..223      | value bar y 228..250; ring part when y < 225
//   2 "HSL3"  hue/saturation disc (128,119), r 115       | value bar x 2..254, y 236..254; disc when y < 234
//   3 "HSL4"  S/V square 45..213                         | square hue ring; the square when 42 <= x, y < 214
//   4 "IMG"   the picture (pixels picked)
// Saturation and value picked never drop below 0.00001 (`ClampPickerValue`). The swatch edited is 1 while
// the right button is held, else 0; an edit starts from the colour of the swatch it edits.
//
// Drawing uses the effect "inrect", which places geometry given in field units (the square's side is 1)
// into the square between its parameters "LT" and "RB" (projection space) and multiplies the vertex colour
// by the mode's backdrop "Textures\cp_hsv*.dds"; the picture of mode 4 is drawn with "hud_smooth".
#pragma once
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "ui/ColorPickerHook.h"

class BaseWidget;

// 0.00001 when x < 1e-10, 1 when x > 1, else x.
float ClampPickerValue(float x);
// The field square on the screen: absolute position and size.
Rct GetPickerSquare(const BaseWidget* field, int mode);
// Client cursor -> field coordinates; field coordinates -> client pixels.
void CursorToPickerCoords(const Rct& square, float cx, float cy, float& x, float& y);
void PickerToScreen(const Rct& square, float x, float y, float& sx, float& sy);

// The drag part a press at field coordinates (x, y) takes in `mode`.
int PickerPartAt(int mode, float x, float y);
// (hue, saturation, value) after a pick at field coordinates (x, y) on `part` of `mode` (0-3), starting from
// `hsv` (the edited swatch's colour); the components the part does not pick are kept.
Vector3D PickFieldHsv(int mode, int part, float x, float y, const Vector3D& hsv);

// The field widget's callbacks (the cursor and the buttons read from the message layer's key state).
void OnPickerButtonDown(ColorPickerState* state, BaseWidget* field);
void OnPickerDrag(ColorPickerState* state, BaseWidget* field);
void DrawColorField(ColorPickerState* state, BaseWidget* field);
