// Text drawn the way the Win32 graphics device interface draws it into a memory device context: a font
// created from a LOGFONTA record (the face resolved by fontconfig, rendered anti-aliased by FreeType), the
// extent of a one-line text, and the text drawn opaquely (text colour on the background colour) into a
// 32-bit DIB section selected into the context.
//
// Only what one line of text needs is here: the mapping mode is text units (one logical unit, one pixel),
// the alignment left/top (the text's cell starts at the given point), characters are 8-bit codes of the
// font's character set (SystemFont.h). A font's height follows LOGFONTA: negative, the character height
// (em) in pixels; positive, the cell height; 0, the default of 16 pixels. Heights are bounded by
// kMaxFontHeight. Handles belong to the thread that made them (user-interface thread).
#pragma once
#include <cstdint>

#include "platform/win/Cursor.h"
#include "platform/win/FontChooser.h"

struct HFONT__;
using HFONT = HFONT__*;
using HGDIOBJ = void*;

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr int MM_TEXT = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT ETO_OPAQUE = 2;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

namespace platform {

// Pixels a font cell may be high: fonts asked larger are made this large.
constexpr int kMaxFontHeight = 1024;
// Pixels a drawn or measured text may be wide: longer texts are cut at this width.
constexpr int kMaxTextExtent = 16384;

// The memory device contexts (CreateCompatibleDC, DeleteDC) are those of Cursor.h: each is a context of its
// own with a 1 x 1 bitmap, the system font, black text on white, opaque background.

// A font from the record (copied); null when no installed face can be loaded.
HFONT CreateFontIndirectA(const LOGFONTA* font);
// A 32-bit (or 24-bit) uncompressed DIB section of the header's size; *bits receives its pixels (rows top
// down for a negative height, bottom up otherwise, each a multiple of 4 bytes). Null for another format, a
// zero size or one past kMaxTextExtent x kMaxTextExtent.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
// Selects a font or a bitmap made here into the context; returns the object it replaces (null when the
// context or the object is unknown).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Frees a font (bitmaps go through DeleteObject(HBITMAP), which also frees DIB sections made here). False
// for an unknown handle.
bool DeleteObject(HFONT font);
// Frees a DIB section made here; false for any other handle (Cursor.cpp's DeleteObject asks it last).
bool DeleteDibSection(HBITMAP bitmap);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
UINT SetTextAlign(HDC dc, UINT align);
int SetMapMode(HDC dc, int mode);
// The extent of the first `count` characters in the selected font: the sum of their advances by the cell
// height. False for an unknown context or a negative count.
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);
// Draws the characters with the top-left of the text's cell at (x, y) into the selected bitmap; with
// ETO_OPAQUE each character's cell is first filled with the background colour. Grey levels between the
// colours are the glyphs' coverage. Nothing outside the bitmap is touched. `rect` and `dx` are not used.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* dx);

}  // namespace platform
