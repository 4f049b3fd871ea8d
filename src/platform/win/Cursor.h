// Mouse cursors with the Win32 shapes: the standard cursors, the shown cursor and its display count, the
// clip rectangle, mouse capture, moving the pointer, and the icon information of a cursor as bitmaps (what a
// caller reads to copy a cursor image elsewhere).
//
// One pointer image is on screen at a time: the device cursor (set by the Direct3D-shaped layer) while the
// device shows it, otherwise the cursor chosen with SetCursor while the ShowCursor count is not negative.
#pragma once
#include <cstdint>

#include "platform/win/Window.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HDC__;
using HDC = HDC__*;

struct ICONINFO {
  BOOL fIcon = FALSE;
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  HBITMAP hbmMask = nullptr;   // monochrome; AND mask above XOR mask when there is no colour bitmap
  HBITMAP hbmColor = nullptr;  // null for a monochrome cursor
};

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;
};

struct BITMAPINFOHEADER {
  DWORD biSize = sizeof(BITMAPINFOHEADER);
  LONG biWidth = 0;
  LONG biHeight = 0;  // positive: rows bottom up; negative: top down
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};

struct RGBQUAD {
  BYTE rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// Standard cursors.
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCEA(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCEA(32515);
// The up-arrow has no desktop shape of its own here: it shows as the arrow.
inline const char* const IDC_UPARROW = MAKEINTRESOURCEA(32516);
inline const char* const IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
inline const char* const IDC_SIZENESW = MAKEINTRESOURCEA(32643);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline const char* const IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline const char* const IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline const char* const IDC_NO = MAKEINTRESOURCEA(32648);
inline const char* const IDC_HAND = MAKEINTRESOURCEA(32649);

namespace platform {

// A standard cursor (instance null, one of the IDC_* names); the same handle every time. Null for any
// other name: cursors are not loaded from the executable's resources.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
inline HCURSOR LoadCursorA(HINSTANCE instance, const char* name) { return LoadCursor(instance, name); }
// A cursor read from a .cur or .ani file (an animated cursor shows its first frame); null when the file is
// missing or not a cursor the reader takes (CursorFile.h). The path goes through the path helper.
HCURSOR LoadCursorFromFile(const char* path);
inline HCURSOR LoadCursorFromFileA(const char* path) { return LoadCursorFromFile(path); }
// Frees a cursor loaded from a file (a shown one is replaced by no image); false for any other handle.
bool DestroyCursor(HCURSOR cursor);
// The image of a cursor loaded from a file: width, height and hot spot; false for any other handle.
bool GetFileCursorSize(HCURSOR cursor, int* width, int* height, int* hotX, int* hotY);
// Makes `cursor` the pointer image (null: no image); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Adds 1 or -1 to the display count; the pointer shows while the count is at least 0. Returns the new count.
int ShowCursor(bool show);
// Keeps the pointer inside a screen rectangle of one of our windows; null releases it.
bool ClipCursor(const RECT* rect);
// Moves the pointer to a screen position (Win32 SetCursorPos), which also becomes GetCursorPos's answer.
bool WarpCursorPos(int x, int y);
// Sends the pointer's events to `window` even outside it while a button is held; returns the previous
// capture window.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();

// The hot spot and bitmaps of a standard cursor; the caller deletes both bitmaps with DeleteObject.
// The arrow is the only cursor with an image: the others answer false.
bool GetIconInfo(HCURSOR cursor, ICONINFO* info);
// For a bitmap: fills BITMAP (size must be at least sizeof(BITMAP)); returns the bytes written or 0.
int GetObject(HBITMAP bitmap, int size, void* out);
// Memory device contexts (made in platform/font/GdiText.cpp, where text is drawn into them).
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);
bool DeleteObject(HBITMAP bitmap);
// Reads `lines` rows from `start` (counted from the bottom) as 32-bit pixels (biBitCount 32, BI_RGB):
// a monochrome bitmap's 0 bits give 0x00000000 and 1 bits 0x00FFFFFF. Rows are written bottom up for a
// positive biHeight and top down for a negative one. Returns the number of rows copied.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

}  // namespace platform
