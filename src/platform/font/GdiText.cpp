/*
 * Measures and draws one line of 8-bit text in plain memory behind GDI-style calls. A single
 * process-wide table owns every context, font and bitmap, and a handle is the address of the
 * object it stands for, checked against the table before use. A font and a DIB section are
 * created, then selected into a context; measuring needs only the font, while drawing builds a
 * coverage map of the whole text and blends it into the selected bitmap's pixels. Contexts merely
 * refer to fonts and bitmaps, so deleting either first moves the contexts holding it back to the
 * stock object.
 */
#include "platform/font/GdiText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/font/FaceLoader.h"
#include "platform/font/SystemFont.h"

struct HFONT__ {
  LOGFONTA record;
  std::unique_ptr<platform::SystemFont> font;
};

namespace platform {
namespace {

constexpr int kDefaultFontHeight = 16;

struct DibSection {
  int width = 0, height = 0, bitCount = 32;
  bool topDown = false;
  // Bytes from one stored row to the next, padding included.
  size_t stride = 0;
  std::vector<uint8_t> pixels;
};

struct DeviceContext {
  // Null stands for the stock font, which SelectedFont looks up when it is needed.
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  COLORREF text = 0x000000;
  COLORREF background = 0xFFFFFF;
  UINT align = TA_LEFT | TA_TOP;
  int mapMode = MM_TEXT;
};

struct Objects {
  std::unordered_map<HDC, std::unique_ptr<DeviceContext>> contexts;
  std::unordered_map<HFONT, std::unique_ptr<HFONT__>> fonts;
  std::unordered_map<HBITMAP, std::unique_ptr<DibSection>> bitmaps;
  HBITMAP stockBitmap = nullptr;  // the 1 x 1 bitmap a new context holds
  HFONT stockFont = nullptr;      // the system font a new context holds (null when no face loads)
  // Set on the first attempt even if that fails, so a missing face is not searched for again on
  // each call.
  bool stockFontTried = false;
};

Objects& O() {
  static Objects objects;
  return objects;
}

// Looks the handle up without dereferencing it, so an unknown or deleted one gives null. FontOf
// and BitmapOf work the same way.
DeviceContext* Context(HDC dc) {
  auto it = O().contexts.find(dc);
  return it == O().contexts.end() ? nullptr : it->second.get();
}

HFONT__* FontOf(HFONT font) {
  auto it = O().fonts.find(font);
  return it == O().fonts.end() ? nullptr : it->second.get();
}

DibSection* BitmapOf(HBITMAP bitmap) {
  auto it = O().bitmaps.find(bitmap);
  return it == O().bitmaps.end() ? nullptr : it->second.get();
}

HBITMAP NewDib(int width, int height, int bitCount, bool topDown) {
  auto dib = std::make_unique<DibSection>();
  dib->width = width;
  dib->height = height;
  dib->bitCount = bitCount;
  dib->topDown = topDown;
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3) & ~3
  // gives 16.
  dib->stride = (size_t(width) * size_t(bitCount) / 8 + 3) & ~size_t(3);
  dib->pixels.assign(dib->stride * size_t(height), 0);
  // The address is taken before the pointer moves into the table; the object itself stays put, so
  // the handle holds until it is erased.
  HBITMAP handle = reinterpret_cast<HBITMAP>(dib.get());
  O().bitmaps.emplace(handle, std::move(dib));
  return handle;
}

// One bitmap shared by all contexts that have none of their own selected.
HBITMAP StockBitmap() {
  if (!O().stockBitmap) O().stockBitmap = NewDib(1, 1, 32, false);
  return O().stockBitmap;
}

HFONT StockFont() {
  if (!O().stockFontTried) {
    O().stockFontTried = true;
    LOGFONTA system;
    O().stockFont = CreateFontIndirectA(&system);
  }
  return O().stockFont;
}

// The cell height of a face asked for by its em height: the face's ascent plus descent at that em.
int CellForEm(const char* face, int em) {
  std::unique_ptr<FontFace> probe = FontFace::Load(face, em);
  if (!probe) return em;
  const int cell = probe->Ascent() + probe->Descent();
  return cell > 0 ? cell : em;
}

SystemFont* SelectedFont(DeviceContext* context) {
  HFONT__* font = FontOf(context->font ? context->font : StockFont());
  return font ? font->font.get() : nullptr;
}

// Sums the advances and stops at kMaxTextExtent. As each character is at least 1 pixel wide, the
// loop ends within 16384 steps however large the count.
int TextWidth(SystemFont* font, const char* text, int count) {
  int64_t width = 0;
  for (int i = 0; i < count && width < kMaxTextExtent; ++i) {
    int w = 0;
    font->GetCharExtent(static_cast<uint8_t>(text[i]), &w, nullptr);
    width += w;
  }
  return int(std::min<int64_t>(width, kMaxTextExtent));
}

// Blends one 8-bit channel; shift 0 is red, 8 green and 16 blue, as in a COLORREF. From 0 to 200
// at coverage 130: (200 * 130 + 127) / 255 = 102.
uint8_t Mix(uint32_t from, uint32_t to, int shift, uint8_t coverage) {
  const int a = int((from >> shift) & 0xFF), b = int((to >> shift) & 0xFF);
  return uint8_t(a + ((b - a) * int(coverage) + 127) / 255);
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
  auto context = std::make_unique<DeviceContext>();
  context->bitmap = StockBitmap();  // the system font is loaded on first use, not for every context
  HDC handle = reinterpret_cast<HDC>(context.get());
  O().contexts.emplace(handle, std::move(context));
  return handle;
}

// Frees the context alone; the font and bitmap selected into it stay in the table until deleted
// themselves.
bool DeleteDC(HDC dc) { return O().contexts.erase(dc) != 0; }

HFONT CreateFontIndirectA(const LOGFONTA* record) {
  if (!record) return nullptr;
  // One byte more than is copied, so a name filling all 32 characters still ends in a zero.
  char face[33] = {};
  std::memcpy(face, record->lfFaceName, 32);
  // Held in 64 bits because the most negative 32-bit height has no positive counterpart in 32
  // bits.
  const int64_t asked = record->lfHeight;
  int cell = 0;
  if (asked > 0) {
    cell = int(std::min<int64_t>(asked, kMaxFontHeight));
  } else {
    // An em height is turned into a cell height, the only measure SystemFont::Create takes. For
    // -20, a face with ascent plus descent of 24 at that em gives cell 24, and Create then scales
    // the em back to about 20.
    const int em = asked == 0 ? kDefaultFontHeight : int(std::min<int64_t>(-asked, kMaxFontHeight));
    cell = std::min(CellForEm(face, em), kMaxFontHeight);
  }
  std::unique_ptr<SystemFont> font =
      SystemFont::Create(face, cell, record->lfWeight >= FW_BOLD, record->lfItalic != 0, record->lfCharSet);
  if (!font) return nullptr;
  auto object = std::make_unique<HFONT__>();
  object->record = *record;
  object->font = std::move(font);
  HFONT handle = object.get();
  O().fonts.emplace(handle, std::move(object));
  return handle;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
  // Cleared before any check, so a failed call leaves the caller with null.
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int64_t width = h.biWidth, height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB) return nullptr;
  if (h.biBitCount != 32 && h.biBitCount != 24) return nullptr;
  if (width <= 0 || height <= 0 || width > kMaxTextExtent || height > kMaxTextExtent) return nullptr;
  HBITMAP handle = NewDib(int(width), int(height), h.biBitCount, h.biHeight < 0);
  // The pixel vector is not resized after NewDib, so this pointer holds until the bitmap is
  // deleted.
  if (bits) *bits = BitmapOf(handle)->pixels.data();
  return handle;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* context = Context(dc);
  if (!context || !object) return nullptr;
  // The untyped handle's kind is found by asking the font table, then the bitmap table.
  if (FontOf(static_cast<HFONT>(object))) {
    // With no font selected yet this loads the stock font, so the caller has something to select
    // back; it is null if no face loads, though the selection still takes place.
    HGDIOBJ previous = context->font ? context->font : StockFont();
    context->font = static_cast<HFONT>(object);
    return previous;
  }
  if (BitmapOf(static_cast<HBITMAP>(object))) {
    HGDIOBJ previous = context->bitmap;
    context->bitmap = static_cast<HBITMAP>(object);
    return previous;
  }
  return nullptr;
}

bool DeleteObject(HFONT font) {
  if (!font || font == O().stockFont) return false;
  // Contexts left with the old handle would fail to draw, or pick up a later font allocated at the
  // same address.
  for (auto& entry : O().contexts)
    if (entry.second->font == font) entry.second->font = nullptr;
  return O().fonts.erase(font) != 0;
}

// Also ends the life of the pixels whose address CreateDIBSection handed out.
bool DeleteDibSection(HBITMAP bitmap) {
  if (!bitmap || bitmap == O().stockBitmap) return false;
  for (auto& entry : O().contexts)
    if (entry.second->bitmap == bitmap) entry.second->bitmap = StockBitmap();
  return O().bitmaps.erase(bitmap) != 0;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  DeviceContext* context = Context(dc);
  if (!context) return GDI_ERROR;
  // The swap leaves the previous colour in the parameter, which is then returned; the other
  // setters do likewise.
  std::swap(context->text, color);
  return color;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  DeviceContext* context = Context(dc);
  if (!context) return GDI_ERROR;
  std::swap(context->background, color);
  return color;
}

UINT SetTextAlign(HDC dc, UINT align) {
  DeviceContext* context = Context(dc);
  if (!context) return GDI_ERROR;
  std::swap(context->align, align);
  return align;
}

int SetMapMode(HDC dc, int mode) {
  DeviceContext* context = Context(dc);
  if (!context) return 0;
  std::swap(context->mapMode, mode);
  return mode;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size) {
  DeviceContext* context = Context(dc);
  // Null text is accepted with a count of 0, giving width 0 and the full cell height.
  if (!context || !size || count < 0 || (count > 0 && !text)) return FALSE;
  SystemFont* font = SelectedFont(context);
  if (!font) return FALSE;
  size->cx = TextWidth(font, text, count);
  size->cy = font->CellHeight();
  return TRUE;
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT*, const char* text, UINT count, const int*) {
  DeviceContext* context = Context(dc);
  if (!context || (count > 0 && !text)) return FALSE;
  SystemFont* font = SelectedFont(context);
  DibSection* dib = BitmapOf(context->bitmap);
  if (!font || !dib) return FALSE;
  // Bounded while still unsigned, so a huge count cannot turn negative as an int.
  const int n = int(std::min<UINT>(count, UINT(kMaxTextExtent)));
  const int width = TextWidth(font, text, n), height = font->CellHeight();
  // Empty text succeeds without drawing, even with ETO_OPAQUE.
  if (width <= 0 || height <= 0) return TRUE;
  // The text's coverage first, then mixed between the two colours into the bitmap.
  std::vector<uint8_t> coverage(size_t(width) * size_t(height), 0);
  int pen = 0;
  for (int i = 0; i < n && pen < width; ++i) {
    int w = 0;
    font->GetCharExtent(static_cast<uint8_t>(text[i]), &w, nullptr);
    // DrawChar clears and fills only this character's cell, so neighbours already drawn are kept.
    font->DrawChar(static_cast<uint8_t>(text[i]), pen, 0, coverage.data(), width, height, width);
    pen += w;
  }
  const bool opaque = (options & ETO_OPAQUE) != 0;
  const int bytes = dib->bitCount / 8;
  for (int row = 0; row < height; ++row) {
    // Widened so that a start near the int limit cannot overflow before the clipping test.
    const int64_t py = int64_t(y) + row;
    if (py < 0 || py >= dib->height) continue;
    // Bottom-up bitmaps store the last row first: with height 10, row 0 on screen is stored row 9.
    const size_t stored = dib->topDown ? size_t(py) : size_t(dib->height - 1 - py);
    uint8_t* line = dib->pixels.data() + stored * dib->stride;
    for (int col = 0; col < width; ++col) {
      const int64_t px = int64_t(x) + col;
      if (px < 0 || px >= dib->width) continue;
      const uint8_t c = coverage[size_t(row) * size_t(width) + size_t(col)];
      // Without ETO_OPAQUE, uncovered pixels keep all their bytes, the fourth included.
      if (!opaque && c == 0) continue;
      uint8_t* p = line + size_t(px) * size_t(bytes);
      uint32_t under = context->background;
      // Pixels are stored blue, green, red; they are repacked with red lowest so that Mix can use
      // the same shifts for both colours.
      if (!opaque) under = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
      p[0] = Mix(under, context->text, 16, c);  // blue
      p[1] = Mix(under, context->text, 8, c);   // green
      p[2] = Mix(under, context->text, 0, c);   // red
      if (bytes == 4) p[3] = 0;
    }
  }
  return TRUE;
}

}  // namespace platform
