/*
 * Formats text into stack buffers and passes it to the active font manager, keeping one lazily
 * created font per size. Text drawing and measuring go through GetDefaultFont, which looks up the
 * slot of the current size, so SetCurrentFont affects only later calls. FlushText then walks the
 * same table, whatever size is current.
 */
#include "math/TextOutput.h"

#include <cstdarg>
#include <cstdio>

#include "math/IFontManager.h"

namespace {

constexpr const char* kDefaultFace = "Tahoma";
constexpr int kDefaultCharSet = 1;
constexpr int kSpacing = 1;

uint8_t g_currentSize = 8;
// Indexed directly by the uint8_t size, so the 256 slots cover each possible value without a range
// check; -1 means no font yet.
int g_fonts[256];
bool g_fontsReady = false;

// Static storage starts as zeros, which would pass for font ids, so the slots are set to -1 once
// before first use.
void PrepareTable() {
  if (g_fontsReady) return;
  g_fontsReady = true;
  for (int& id : g_fonts) id = -1;
}

}  // namespace

void SetCurrentFont(uint8_t size) {
  PrepareTable();
  g_currentSize = size;
}

int GetDefaultFont() {
  PrepareTable();
  // A reference, so a newly created id lands in the table and the next call at this size finds it.
  int& id = g_fonts[g_currentSize];
  if (id == -1 && ActiveFontManager)
    id = ActiveFontManager->CreateSystemFont(kDefaultFace, g_currentSize, kDefaultCharSet, false, false);
  return id;
}

int GetIconFont() {
  // The first result is kept for good, -1 included, so the manager has to be installed before the
  // first call.
  static const int icons = ActiveFontManager ? ActiveFontManager->CreateGridFont("sgIcons.tga", 16, 16) : -1;
  return icons;
}

bool DrawTextA(int x, int y, uint32_t color, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // False means that no manager was there to take the text.
  if (!ActiveFontManager) return false;
  ActiveFontManager->DrawString(GetDefaultFont(), text, Vector3D(float(x), float(y), 0.0f), color, kSpacing);
  return true;
}

bool DrawTextA(const Vector3D& p, uint32_t color, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (!ActiveFontManager) return false;
  ActiveFontManager->DrawString3D(GetDefaultFont(), text, p, color, kSpacing);
  return true;
}

bool DrawTextExA(int x, int y, uint32_t color, const char* text, int, int) {
  if (!ActiveFontManager) return false;
  ActiveFontManager->DrawString(GetDefaultFont(), text, Vector3D(float(x), float(y), 0.0f), color, kSpacing);
  return true;
}

bool DrawChar(int x, int y, char c, uint32_t color) {
  return ActiveFontManager && ActiveFontManager->DrawChar(GetDefaultFont(), Vector3D(float(x), float(y), 0.0f), c, color);
}

int GetCharWidthA(char c) { return ActiveFontManager ? ActiveFontManager->GetCharWidth(GetDefaultFont(), c) : 0; }

int GetCharHeight(char c) { return ActiveFontManager ? ActiveFontManager->GetCharHeight(GetDefaultFont(), c) : 0; }

int GetTextWidth(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return ActiveFontManager ? ActiveFontManager->GetTextWidth(GetDefaultFont(), text, kSpacing) : 0;
}

int GetTextHeight() { return GetCharHeight('p'); }

int GetTextHeightEx(const char* text, int& width, int) {
  // The text is measured as it stands, so a percent sign counts as a glyph, whereas GetTextWidth
  // would read it as a format.
  width = ActiveFontManager ? ActiveFontManager->GetTextWidth(GetDefaultFont(), text, kSpacing) : 0;
  return GetTextHeight();
}

void FlushText() {
  // Needed even here: a flush before any other text call would otherwise take the zeros for font
  // ids.
  PrepareTable();
  if (!ActiveFontManager) return;
  for (int id : g_fonts)
    if (id != -1) ActiveFontManager->Flush(id);
}
