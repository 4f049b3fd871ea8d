// The common font dialog (ChooseFontA) with the Win32 shapes: a CHOOSEFONTA record (60 bytes in its 32-bit
// form) that points to the caller's LOGFONTA (60 bytes, the face name at byte 28).
//
// The chooser is the in-engine dialog of the dialog layer: the installed font families (fontconfig) listed
// beside a face field, a size field in points, Bold and Italic switches, OK and Cancel. OK takes the face
// only when it names an installed family (letter case aside) and a size of 1 to 999 points; otherwise the
// dialog stays open. With CF_INITTOLOGFONTSTRUCT the dialog starts at the caller's record. Tests answer
// through the layer's queue (Dialog.h): kFontFaceId and kFontSizeId typed, kFontBoldId and kFontItalicId
// pressed to flip the switches, IDOK.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Dialog.h"

using COLORREF = DWORD;

struct LOGFONTA {
  LONG lfHeight = 0;  // negative: the character height in pixels; positive: the cell height
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;  // 400 normal, 700 bold
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA is 60 bytes, the face name at byte 28");

struct CHOOSEFONTA {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  void* hDC = nullptr;
  LOGFONTA* lpLogFont = nullptr;
  int32_t iPointSize = 0;  // tenths of a point, set on OK
  DWORD Flags = 0;
  COLORREF rgbColors = 0;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
  void* hInstance = nullptr;
  char* lpszStyle = nullptr;
  WORD nFontType = 0;
  WORD alignment = 0;
  int32_t nSizeMin = 0;
  int32_t nSizeMax = 0;
};
// The size a caller stores in lStructSize (the record's 32-bit form).
constexpr DWORD kChooseFontSize = 60;

constexpr DWORD CF_SCREENFONTS = 0x1;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x40;
constexpr DWORD CF_EFFECTS = 0x100;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

namespace platform {

constexpr int kFontFaceId = 1152;
constexpr int kFontSizeId = 1153;
constexpr int kFontBoldId = 1154;
constexpr int kFontItalicId = 1155;
constexpr int kFontListId = 1156;

// True when a font was confirmed: the LOGFONTA then holds the face, the height (-pixels at 96 per inch),
// the weight and the italic flag; iPointSize the size in tenths of a point. False on Cancel, for a record
// of another size or without a LOGFONTA (nothing changed then).
BOOL ChooseFontA(CHOOSEFONTA* cf);

// The installed font families, sorted, each once.
std::vector<std::string> ListFontFamilies();

}  // namespace platform
