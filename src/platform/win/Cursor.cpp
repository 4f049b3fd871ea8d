/*
 * Keeps the pointer's state in one CursorState and carries it to SDL through Apply, which the
 * calls that change the image or its visibility use after storing their part. Cursor handles are
 * plain numbers: a standard cursor's id, or a key from 0x10000 up into the table of file cursors.
 * SDL cursors are made late, at the first Apply that needs them, so loading alone touches no
 * window system. A second table holds bitmaps: GetIconInfo adds a mask to it, GetObject and
 * GetDIBits read it, and DeleteObject takes it out. Clipping, warping and capture go to SDL
 * directly.
 */
#include "platform/win/Cursor.h"

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "platform/font/GdiText.h"
#include "platform/win/CursorFile.h"
#include "platform/win/Path.h"
#include "platform/win/WindowSdl.h"

namespace platform {

namespace {

struct StandardCursor {
  WORD id;
  SDL_SystemCursor shape;
};

// LoadCursor accepts just the ids listed here, and Apply looks the shape up again by the same id,
// so a new standard cursor needs only a new row.
constexpr StandardCursor kStandard[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW},    {32513, SDL_SYSTEM_CURSOR_IBEAM},    {32514, SDL_SYSTEM_CURSOR_WAIT},
    {32515, SDL_SYSTEM_CURSOR_CROSSHAIR}, {32516, SDL_SYSTEM_CURSOR_ARROW},  // the up-arrow shows as the arrow
    {32642, SDL_SYSTEM_CURSOR_SIZENWSE}, {32643, SDL_SYSTEM_CURSOR_SIZENESW},
    {32644, SDL_SYSTEM_CURSOR_SIZEWE},   {32645, SDL_SYSTEM_CURSOR_SIZENS},   {32646, SDL_SYSTEM_CURSOR_SIZEALL},
    {32648, SDL_SYSTEM_CURSOR_NO},       {32649, SDL_SYSTEM_CURSOR_HAND},
};

// The arrow as a monochrome cursor: 'B' black, 'W' white, '.' transparent; hot spot at the top-left.
constexpr const char* kArrow[] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......",
    "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..", "BWWWWWWWWWB.", "BWWWWWWBBBBB",
    "BWWWBWWB....", "BWWBBWWB....", "BWB..BWWB...", "BB...BWWB...", "B.....BWWB..", "......BWWB..",
    ".......BB...",
};
// Side of the square that GetIconInfo reports; the 12 x 19 arrow sits in its top-left corner and
// the rest is transparent.
constexpr int kCursorSize = 32;

// Cursors read from files: handles from 0x10000 up, beyond the standard cursors' ids.
struct FileCursor {
  // Kept after the SDL cursor exists, because GetFileCursorSize answers from it.
  CursorImage image;
  SDL_Cursor* cursor = nullptr;  // created on first use
};

struct CursorState {
  std::map<WORD, SDL_Cursor*> desktopCursors;  // created on first use
  std::map<uintptr_t, FileCursor> fileCursors;
  // Starts one past the largest WORD, so a file cursor's key can never equal a standard id. It
  // only counts up, so the handle of a destroyed cursor is not given out again.
  uintptr_t nextFileCursor = 0x10000;
  // Null until the first SetCursor, and Apply hides the pointer while it is null, even with a
  // count of 0.
  HCURSOR current = nullptr;
  int showCount = 0;
  SDL_Cursor* deviceCursor = nullptr;
  bool deviceShown = false;
  HWND capture = nullptr;
};

// Built on first use, so it is ready even for a call made during static initialisation.
CursorState& C() {
  static CursorState s;
  return s;
}

WORD IdOf(HCURSOR cursor) { return static_cast<WORD>(reinterpret_cast<uintptr_t>(cursor)); }

// One pointer image at a time: the device cursor while shown, else the chosen cursor while the count allows.
void Apply() {
  // Without video the caller's change stays stored in the state, and a later Apply shows it.
  if (!detail::StartVideo()) return;
  CursorState& s = C();
  // Both parts are needed: with the device cursor switched on but no image set yet, the chosen
  // cursor still shows.
  if (s.deviceShown && s.deviceCursor) {
    SDL_SetCursor(s.deviceCursor);
    SDL_ShowCursor(SDL_ENABLE);
    return;
  }
  if (s.showCount < 0 || !s.current) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  // The file table is searched with the whole handle before IdOf cuts it to 16 bits; cut first,
  // 0x10000 would become 0.
  auto file = s.fileCursors.find(reinterpret_cast<uintptr_t>(s.current));
  if (file != s.fileCursors.end()) {
    FileCursor& f = file->second;
    if (!f.cursor) {
      // The surface borrows the pixels of f.image instead of copying them. SDL_CreateColorCursor
      // makes its own copy, so the surface can be freed at once.
      SDL_Surface* surface =
          SDL_CreateRGBSurfaceWithFormatFrom(f.image.argb.data(), f.image.width, f.image.height, 32,
                                             f.image.width * 4, SDL_PIXELFORMAT_ARGB8888);
      if (surface) {
        f.cursor = SDL_CreateColorCursor(surface, f.image.hotX, f.image.hotY);
        SDL_FreeSurface(surface);
      }
    }
    if (f.cursor) SDL_SetCursor(f.cursor);
    SDL_ShowCursor(SDL_ENABLE);
    return;
  }
  WORD id = IdOf(s.current);
  // A reference into the map: the created cursor is stored for the next time. If creation fails
  // the entry stays null and the next Apply tries again.
  SDL_Cursor*& c = s.desktopCursors[id];
  if (!c) {
    for (const StandardCursor& sc : kStandard)
      if (sc.id == id) c = SDL_CreateSystemCursor(sc.shape);
  }
  if (c) SDL_SetCursor(c);
  SDL_ShowCursor(SDL_ENABLE);
}

// GDI bitmaps held by handle: monochrome (one bool per pixel) or 32-bit pixels, rows top down.
struct Bitmap {
  // A monochrome bitmap also spends a whole uint32_t on each pixel, holding 0 or 1; packed rows
  // exist only in the width GetObject reports.
  int width = 0, height = 0, bitsPerPixel = 1;
  std::vector<uint32_t> pixels;
};

struct BitmapTable {
  std::map<uintptr_t, Bitmap> bitmaps;
  uintptr_t next = 0x5000;
};

BitmapTable& B() {
  static BitmapTable t;
  return t;
}

// Handles go 0x5000, 0x5004, 0x5008 and so on, and are not reused after a delete. The caller owns
// the entry until DeleteObject.
HBITMAP AddBitmap(Bitmap b) {
  BitmapTable& t = B();
  uintptr_t key = t.next;
  t.next += 4;
  t.bitmaps[key] = std::move(b);
  return reinterpret_cast<HBITMAP>(key);
}

// The pointer stays valid while other bitmaps are added or removed, since map nodes do not move;
// it ends with its own bitmap's deletion.
Bitmap* FindBitmap(HBITMAP h) {
  auto it = B().bitmaps.find(reinterpret_cast<uintptr_t>(h));
  return it == B().bitmaps.end() ? nullptr : &it->second;
}

}  // namespace

namespace detail {

// Replaces the device cursor only once the new one exists, so a failure on the way leaves the old
// image in use. The caller's pixels are needed only during the call.
void SetDeviceCursorImage(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  CursorState& s = C();
  if (!argb || width <= 0 || height <= 0 || !StartVideo()) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
  SDL_FreeSurface(surface);
  if (!cursor) return;
  SDL_Cursor* old = s.deviceCursor;
  s.deviceCursor = cursor;
  Apply();
  // Freed after Apply, which has by then given SDL the new cursor if the device cursor is showing.
  if (old) SDL_FreeCursor(old);
}

bool ShowDeviceCursor(bool show) {
  CursorState& s = C();
  bool was = s.deviceShown;
  s.deviceShown = show;
  Apply();
  return was;
}

}  // namespace detail

// The handle is the id itself, so nothing is allocated and DestroyCursor has nothing to free for
// it.
HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  if (instance || !IS_INTRESOURCE(name)) return nullptr;
  WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  for (const StandardCursor& sc : kStandard)
    if (sc.id == id) return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id));
  return nullptr;
}

HCURSOR LoadCursorFromFile(const char* path) {
  if (!path) return nullptr;
  std::ifstream in(ResolvePath(path), std::ios::binary);
  if (!in) return nullptr;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FileCursor f;
  if (!ReadCursorFile(bytes.data(), bytes.size(), &f.image)) return nullptr;
  CursorState& s = C();
  const uintptr_t key = s.nextFileCursor++;
  s.fileCursors[key] = std::move(f);
  return reinterpret_cast<HCURSOR>(key);
}

// The order matters: the shown cursor is first taken out of the state and the pointer hidden
// through Apply, then the SDL cursor is freed, and last the entry that held it.
bool DestroyCursor(HCURSOR cursor) {
  CursorState& s = C();
  auto it = s.fileCursors.find(reinterpret_cast<uintptr_t>(cursor));
  if (it == s.fileCursors.end()) return false;
  const bool shown = s.current == cursor;
  if (shown) s.current = nullptr;
  if (shown) Apply();
  if (it->second.cursor) SDL_FreeCursor(it->second.cursor);
  s.fileCursors.erase(it);
  return true;
}

bool GetFileCursorSize(HCURSOR cursor, int* width, int* height, int* hotX, int* hotY) {
  CursorState& s = C();
  auto it = s.fileCursors.find(reinterpret_cast<uintptr_t>(cursor));
  if (it == s.fileCursors.end()) return false;
  const CursorImage& i = it->second.image;
  if (width) *width = i.width;
  if (height) *height = i.height;
  if (hotX) *hotX = i.hotX;
  if (hotY) *hotY = i.hotY;
  return true;
}

HCURSOR SetCursor(HCURSOR cursor) {
  CursorState& s = C();
  HCURSOR old = s.current;
  s.current = cursor;
  if (old != cursor) Apply();
  return old;
}

HCURSOR GetCursor() { return C().current; }

// Calls nest: after two hides from 0 the count is -2, and the pointer returns only with the second
// show.
int ShowCursor(bool show) {
  CursorState& s = C();
  s.showCount += show ? 1 : -1;
  Apply();
  return s.showCount;
}

bool ClipCursor(const RECT* rect) {
  if (!detail::StartVideo()) return false;
  if (!rect) {
    SDL_Window* grabbed = SDL_GetGrabbedWindow();
    if (grabbed) SDL_SetWindowMouseRect(grabbed, nullptr);
    return true;
  }
  // The rectangle is given in screen pixels; the desktop confines the pointer to a rectangle of one window.
  SDL_Window* focus = SDL_GetMouseFocus();
  if (!focus) focus = SDL_GetKeyboardFocus();
  if (!focus) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(focus, &wx, &wy);
  // From screen to window coordinates: with the window at (100, 50), the rectangle 150, 80 to 350,
  // 280 becomes x 50, y 30, 200 wide and 200 high.
  SDL_Rect r{rect->left - wx, rect->top - wy, rect->right - rect->left, rect->bottom - rect->top};
  return SDL_SetWindowMouseRect(focus, &r) == 0;
}

bool WarpCursorPos(int x, int y) {
  // Stored first, so the position is recorded even when there is no video to move a pointer on.
  SetCursorPos(x, y);
  if (!detail::StartVideo()) return true;
  SDL_WarpMouseGlobal(x, y);
  // The warp request waits in the connection's buffer until the next look at the desktop's queue; sent
  // now, the mouse moves made before that look are not undone by it.
  SDL_PumpEvents();
  return true;
}

HWND SetCapture(HWND window) {
  CursorState& s = C();
  HWND old = s.capture;
  s.capture = window;
  if (detail::StartVideo()) SDL_CaptureMouse(window ? SDL_TRUE : SDL_FALSE);
  return old;
}

bool ReleaseCapture() {
  SetCapture(nullptr);
  return true;
}

HWND GetCapture() { return C().capture; }

bool GetIconInfo(HCURSOR cursor, ICONINFO* info) {
  if (!info || IdOf(cursor) != 32512) return false;
  // AND mask (1 keeps the screen) in the top half, XOR mask (1 inverts, here white) in the bottom half.
  Bitmap mask;
  mask.width = kCursorSize;
  mask.height = kCursorSize * 2;
  mask.bitsPerPixel = 1;
  // 32 x 64 values, all 0; the loops then write both halves for each of the 32 x 32 places,
  // including those outside the arrow.
  mask.pixels.assign(static_cast<size_t>(mask.width * mask.height), 0);
  for (int y = 0; y < kCursorSize; ++y) {
    for (int x = 0; x < kCursorSize; ++x) {
      char c = '.';
      if (y < static_cast<int>(sizeof(kArrow) / sizeof(kArrow[0])) && x < static_cast<int>(std::strlen(kArrow[y])))
        c = kArrow[y][x];
      // The pair (AND, XOR) is (1, 0) for '.', which keeps the screen, (0, 0) for 'B', black, and
      // (0, 1) for 'W', white. The XOR value of row 0 lands in row 32.
      mask.pixels[static_cast<size_t>(y * kCursorSize + x)] = c == '.' ? 1 : 0;
      mask.pixels[static_cast<size_t>((y + kCursorSize) * kCursorSize + x)] = c == 'W' ? 1 : 0;
    }
  }
  info->fIcon = FALSE;
  info->xHotspot = 0;
  info->yHotspot = 0;
  info->hbmMask = AddBitmap(std::move(mask));
  info->hbmColor = nullptr;
  return true;
}

int GetObject(HBITMAP bitmap, int size, void* out) {
  Bitmap* b = FindBitmap(bitmap);
  if (!b || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm;
  bm.bmWidth = b->width;
  bm.bmHeight = b->height;
  bm.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
  // Monochrome rows are counted in whole 16-bit words: 32 pixels take 4 bytes, and so do 17.
  bm.bmWidthBytes = b->bitsPerPixel == 1 ? ((b->width + 15) / 16) * 2 : b->width * 4;
  *static_cast<BITMAP*>(out) = bm;
  return sizeof(BITMAP);
}

// Memory device contexts (CreateCompatibleDC, DeleteDC) live with the text drawing of platform/font.

bool DeleteObject(HBITMAP bitmap) {
  // Handles missing from this table are passed on as DIB sections, so one call serves both kinds.
  if (B().bitmaps.erase(reinterpret_cast<uintptr_t>(bitmap)) != 0) return true;
  return DeleteDibSection(bitmap);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  Bitmap* b = FindBitmap(bitmap);
  if (!dc || !b || !info) return 0;
  // With no buffer this only describes the bitmap. It writes the bitmap's own depth, 1 for a
  // cursor mask, so the caller must set biBitCount to 32 before asking for the pixels.
  if (!bits) {
    info->bmiHeader.biWidth = b->width;
    info->bmiHeader.biHeight = b->height;
    info->bmiHeader.biBitCount = static_cast<WORD>(b->bitsPerPixel);
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biCompression = BI_RGB;
    return b->height;
  }
  if (info->bmiHeader.biBitCount != 32 || info->bmiHeader.biWidth != b->width) return 0;
  bool topDown = info->bmiHeader.biHeight < 0;
  uint32_t* out = static_cast<uint32_t*>(bits);
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int fromBottom = static_cast<int>(start + i);
    if (fromBottom >= b->height) break;
    // Rows are stored top down but counted from the bottom: for a 64-row mask, i = 0 with start 0
    // reads row 63 and writes row 0 of a bottom-up buffer, or row 63 of a top-down one when 64
    // lines are asked for.
    int srcRow = b->height - 1 - fromBottom;
    int dstRow = topDown ? static_cast<int>(lines - 1 - i) : static_cast<int>(i);
    for (int x = 0; x < b->width; ++x) {
      uint32_t p = b->pixels[static_cast<size_t>(srcRow * b->width + x)];
      if (b->bitsPerPixel == 1) p = p ? 0x00FFFFFFu : 0u;
      out[static_cast<size_t>(dstRow * b->width + x)] = p;
    }
    ++copied;
  }
  return copied;
}

}  // namespace platform
