// The process-wide colour palette and its colour swatch (.aco) files.
//
// File layout (every number a big-endian 16-bit word): version, colour count, then per colour its colour
// space and four components w, x, y, z; a version 2 file follows each colour by its name (a 32-bit length
// whose low 16 bits count the UTF-16 characters that follow, skipped). We write version 1 only: space 0
// (RGB), each byte twice (R * 257, G * 257, B * 257) and a 0 fourth component; alpha is not stored.
// Spaces read: 0 RGB, 2 CMYK (stored inverted: 65535 = no ink), 8 grayscale (0 = white .. 10000 = black);
// colours of other spaces are read and dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ClassEngine/DynArray.h"

// The palette: colours 0xAARRGGBB in swatch order. Colours read from a file have alpha 0xFF.
extern DynArray<uint32_t> PaletteColors;

// Parses a whole .aco file. On success `out` holds its colours (of the first section only); on failure
// (an unknown version, a file shorter than its count says) `out` is left untouched and `error` (when given)
// says why.
bool ParseAcoPalette(const uint8_t* data, size_t size, DynArray<uint32_t>& out, std::string* error = nullptr);
// Replaces PaletteColors by the colours of the file. A missing or empty file leaves the palette as it is
// and answers false; so does a damaged one (with `error` set), so that a bad import never empties the
// palette that is later saved over the default file.
bool ReadAcoPalette(const char* path, std::string* error = nullptr);
// Writes PaletteColors (at most 65535 colours, the most a file counts) to the path through a temporary
// file that replaces it only when complete. False when the file could not be written.
bool WriteAcoPalette(const char* path);
// The RGB colour 0xFFRRGGBB of the ink amounts c, m, y, k (0 .. 255), multiplying the transmissions of
// fixed ink colours in single precision.
uint32_t CmykToRgb(int c, int m, int y, int k);
