// The palette window: the user's swatches (PaletteColors, ui/AcoPalette.h) as a grid of cells that give
// their colour to the first (left button) or second (right button) paint colour, with buttons that load
// and save palette files, a list of the files in "Palette\" and a menu per swatch (delete all, delete,
// insert, change).
//
// The palette lives in "default.aco" in the home folder (the current directory): every change made here
// writes it at once (through a temporary file), so the file on disk always equals the palette. A file
// that cannot be read, or is not a swatch file, leaves the palette and "default.aco" as they were and says
// why in a message box.
//
// Grid: cells 12 high, columns = container width / 12 (at least 1), column c spanning
// [c * W / columns, (c + 1) * W / columns), then the add cell. The grid is rebuilt when the colour count
// or the toolkit's resize state changes (PaletteGridKey) or after the user moved or resized the window.
//
// The callbacks are PenInterface members (ui/MainWindowShared.h). User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector4D.h"

class FrameWidget;

constexpr int kPaletteCellHeight = 12;

// The window, null until BuildPaletteWindow made it.
extern FrameWidget* PaletteWindow;
// The value (colour count + resize flags + 1) the grid was last built for; -1 forces a rebuild.
extern int32_t PaletteGridKey;
// "default.aco", the palette kept in the home folder.
extern const char* const kDefaultPaletteFile;

// Builds the window unless it exists already.
void BuildPaletteWindow();

// A paint colour (x blue, y green, z red, w alpha; 0..1) as 0xAARRGGBB: each component x 255 rounded,
// kept within its byte.
uint32_t PackPaletteColor(const Vector4D& color);
// The four bytes of 0xAARRGGBB back to 0..1 in the same order.
Vector4D UnpackPaletteColor(uint32_t color);
// Writes PaletteColors to "default.aco"; false (logged) when it could not be written.
bool SaveDefaultPalette();
// Replaces PaletteColors by the file's colours; a file that cannot be read or is no swatch file changes
// nothing and is reported in a message box. True when read.
bool LoadPaletteFile(const char* path);
