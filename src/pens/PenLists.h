// The pen colour slots and the first fill of the pen, strip and material lists at start-up.
//
// Colour slots: slot 0 is PrimaryColor, slot 1 SecondaryColor (both declared with the pen texels,
// tool_framework/PenTexels.h, which the strokes read them from). Each is a colour vector on the 0..1 scale
// in the system's component order: x blue, y green, z red, w the fourth value (opacity; the pick tool
// stores the picked specular there).
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector4D.h"
#include "tool_framework/PenTexels.h"

// Slot 0 or 1 becomes (c0, c1, c2, c3) (blue, green, red, fourth value); the colour pickers' swatches 0 and
// 1 read the slots, so they show it at once. Any other slot changes nothing: there are two slots only.
void SetPenColor(int slot, float c0, float c1, float c2, float c3);

// First fill of the lists: the pen, strip and material folders are scanned (folder list, then the root's
// items), the colour operations are made and "Presets.xml" is appended to the presets. Nothing happens
// when PenList is already filled, so a second call adds nothing.
void InitPenLists();

// The number of entries of the strip list (entry 0, the plain pen, included).
int32_t StripListSize();
