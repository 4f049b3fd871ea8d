// The pen colour slots and the first fill of the pen, strip and material lists at start-up.
//
// Colour slots: slot 0 is PrimaryColor (declared with the pen texels, tool_framework/PenTexels.h), slot 1
// SecondaryColor. Each is a colour vector on the 0..1 scale in the system's component order: x blue,
// y green, z red, w the fourth value (opacity; the pick tool stores the picked specular there).
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector4D.h"

extern Vector4D SecondaryColor;    // pen colour slot 1 ((0, 0, 0, 1))
extern Vector4D* PenColorSlots[2];  // {&PrimaryColor, &SecondaryColor}

// Slot 0 or 1 becomes (c0, c1, c2, c3) (blue, green, red, fourth value); the colour pickers' swatches 0 and
// 1 read the slots, so they show it at once. Any other slot changes nothing: there are two slots only.
void SetPenColor(int slot, float c0, float c1, float c2, float c3);

// First fill of the lists: the pen, strip and material folders are scanned (folder list, then the root's
// items), the colour operations are made and "Presets.xml" is appended to the presets. Nothing happens
// when PenList is already filled, so a second call adds nothing.
void InitPenLists();

// The number of entries of the strip list (entry 0, the plain pen, included).
int32_t StripListSize();
