// Text output: one-call text drawing in screen space and at world positions, in the default typeface
// "Tahoma" at the current size (8 points until SetCurrentFont changes it), over the font manager
// (math/IFontManager.h; without an installed manager nothing is drawn and widths are 0). Text is queued
// per font and drawn by FlushText.
//
// A line of text: glyphs go left to right from the position, each advancing the pen by its width plus one
// pixel; no line breaks, alignment or clipping. Formatted texts follow printf rules and are cut to their
// buffer: 1023 characters for DrawTextA at a screen position, 2047 for the others.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

// The size (points) of the fonts used from now on; no font is created yet.
void SetCurrentFont(uint8_t size);
// The font of "Tahoma" at the current size, created on first use (a failed creation is tried again on the
// next call); -1 when it cannot be made.
int GetDefaultFont();
// The 16 x 16-cell icon font of "sgIcons.tga", made on the first call only.
int GetIconFont();

// Formats and queues the text at a screen position (depth 0). Always true.
bool DrawTextA(int x, int y, uint32_t color, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Formats and queues the text at the screen position of a world point (nothing without a current camera).
// Always true.
bool DrawTextA(const Vector3D& p, uint32_t color, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Queues the text unformatted; the two numbers are not used. Always true.
bool DrawTextExA(int x, int y, uint32_t color, const char* text, int, int);
bool DrawChar(int x, int y, char c, uint32_t color);
int GetCharWidthA(char c);
int GetCharHeight(char c);
// Width of the formatted text: the glyph widths plus one pixel per character.
int GetTextWidth(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The height of 'p' in the default font.
int GetTextHeight();
// width = GetTextWidth of the text (unformatted); returns GetTextHeight(). The last number is not used.
int GetTextHeightEx(const char* text, int& width, int);
// Draws the queued glyphs of every default font made so far, smallest size first (not the icon font).
void FlushText();
