/*
 * Turns text bytes into character codes, measures and draws them, and keeps the list of languages
 * that decides how bytes are read. Glyph pages are loaded at the first measuring or drawing, and
 * from then on g_glyphMap leads from a code to its record in g_glyphs. Measuring and drawing use
 * the same test (code above 254, map filled, DoubleByteText on) to choose between page glyphs and
 * the normal font, so widths match what appears. Drawing remembers the bound page in
 * g_currentPage, and FlushTextBatch must end a run of glyphs before other drawing.
 */
#include "simple_widgets/UnicodeFonts.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_services/FolderScan.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/win/CodePage.h"
#include "platform/win/File.h"
#include "simple_widgets/LocalText.h"

bool DoubleByteText = false;

namespace {

bool g_fontsLoaded = false;
std::vector<uint16_t> g_glyphMap;  // 65536 entries once a page loads; empty before
std::vector<GlyphRecord> g_glyphs;
// The page whose texture and shader are set; -1 while none is, as after normal-font characters.
int g_currentPage = -1;
// -2 means not looked up yet.
int g_textShader = -2;

// One language: its path and display name.
class OneLang : public BaseClass {
 public:
  _str path;
  _str name;
};

ClassArray<OneLang>& Languages() {
  static ClassArray<OneLang> list;
  return list;
}
bool g_languagesScanned = false;

bool IsGb2312() { return std::strcmp(GetLocalText("ENCODING"), "GB2312") == 0; }

std::string ReadWholeFile(const char* path) {
  // A file that cannot be opened gives the same empty string as an empty one; LoadUnicodeFonts
  // skips both.
  std::string text;
  HANDLE h = platform::OpenFileForRead(path);
  if (h == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD got = 0;
  while (platform::ReadFile(h, buffer, sizeof buffer, &got) && got > 0) text.append(buffer, got);
  platform::CloseHandle(h);
  return text;
}

// Reads one decimal integer as "%d" does (leading white space, optional sign); false at anything else.
bool ReadInt(const char*& p, long long& value) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  // Kept for the sign, and to put p back before a lone '+' or '-' on failure.
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) {
    p = start;
    return false;
  }
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Further digits are read but no longer added, so v stays below 10^13 and cannot overflow,
    // while an oversized number still counts as out of range.
    if (v < 1000000000000LL) v = v * 10 + (*p - '0');
    ++p;
  }
  value = *start == '-' ? -v : v;
  return true;
}

}  // namespace

// Groups of five numbers until one is incomplete. A code outside 0..65535 would index past the map: its group
// is refused (and logged once per table), the groups after it still load.
int LoadGlyphTableText(const char* text, int pageId) {
  if (g_glyphMap.empty()) g_glyphMap.assign(65536, 0xFFFF);
  int loaded = 0;
  bool reported = false;
  const char* p = text ? text : "";
  for (;;) {
    long long v[5];
    int n = 0;
    while (n < 5 && ReadInt(p, v[n])) ++n;
    if (n < 5) break;
    if (v[0] < 0 || v[0] > 65535) {
      if (!reported) Logger::Warning("Glyph table line with code %lld outside 0..65535 skipped", v[0]);
      reported = true;
      continue;
    }
    // Numbers beyond 16 bits are held at the limits instead of wrapping round.
    auto clamp16 = [](long long x) { return int16_t(x < -32768 ? -32768 : x > 32767 ? 32767 : x); };
    // Right and bottom become sizes: the group "20013 10 20 26 36" gives x 10, y 20, width 16,
    // height 16.
    GlyphRecord r{uint16_t(v[0]), uint16_t(pageId), clamp16(v[1]), clamp16(v[2]), clamp16(v[3] - v[1]),
                  clamp16(v[4] - v[2])};
    if (g_glyphs.size() >= 0xFFFF) break;  // the map's 16-bit indices: 0xFFFF means none
    // A repeated code redirects the map to the new record; the older one stays in g_glyphs and
    // still counts towards the limit.
    g_glyphMap[r.code] = uint16_t(g_glyphs.size());
    g_glyphs.push_back(r);
    ++loaded;
  }
  return loaded;
}

const GlyphRecord* FindGlyph(uint16_t code) {
  if (g_glyphMap.empty() || g_glyphMap[code] == 0xFFFF) return nullptr;
  // The pointer goes into a vector: loading another table may move the records, so don't keep it.
  return &g_glyphs[g_glyphMap[code]];
}

void ResetUnicodeFonts() {
  g_fontsLoaded = false;
  g_glyphMap.clear();
  g_glyphs.clear();
  g_currentPage = -1;
  g_textShader = -2;
  DoubleByteText = false;
  Languages().Reset(&Languages());
  g_languagesScanned = false;
}

void LoadUnicodeFonts() {
  if (g_fontsLoaded) return;
  // Set before the work, so that loading is tried once even without a renderer or pages;
  // ResetUnicodeFonts allows another try.
  g_fontsLoaded = true;
  if (!IRS) return;
  for (int i = 0; i < 10; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Unicode\\Font%02d.dds", i);
    const int page = IRS->GetTextureID(name);
    // The first missing page ends the search: without Font03, Font04 is not looked for.
    if (page < 0 || IRS->GetTextureWidth(page) < 1 || IRS->GetTextureHeight(page) < 1) break;
    // Filled even if the page's table turns out to be empty, since a non-empty map is what
    // switches double-byte reading on.
    if (g_glyphMap.empty()) g_glyphMap.assign(65536, 0xFFFF);
    DoubleByteText = IsGb2312();
    std::snprintf(name, sizeof name, "Unicode\\Font%02d.ini", i);
    const std::string table = ReadWholeFile(name);
    if (!table.empty()) LoadGlyphTableText(table.c_str(), page);
  }
}

uint16_t NextTextChar(const char* p, int* length) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  // 0x85 stays a single byte because CutTextToWidth uses it as the ellipsis, though code page 936
  // would take it as a lead byte. The test of p[1] keeps the terminator from being swallowed as a
  // second half.
  if (!g_glyphMap.empty() && DoubleByteText && b0 != 0x85 && b0 != 0 && p[1] != 0) {
    char16_t unit = 0;
    // The one-unit buffer tells pairs from single bytes: D6 D0 gives the one unit 0x4E2D, while
    // "AB" needs two units, fails, and is read as 'A' alone.
    if (platform::MultiByteToWideChar(936, 0, p, 2, &unit, 1) == 1) {
      *length = 2;
      return uint16_t(unit);
    }
  }
  *length = 1;
  return b0;
}

// What is queued is drawn before the shader is restored. Forgetting the page makes the next glyph
// set its texture and shader again.
void FlushTextBatch() {
  rsFlush(true);
  FlushText();
  rsRestoreShader();
  g_currentPage = -1;
}

void DrawUnicodeChar(int x, int y, uint32_t color, uint16_t code) {
  LoadUnicodeFonts();
  if (code > 254 && !g_glyphMap.empty() && DoubleByteText) {
    const GlyphRecord* g = FindGlyph(code);
    // A code with no record draws nothing, in line with its width of 0.
    if (!g || !IRS) return;
    if (g->page != g_currentPage) {
      // Must come before the assignment below, as it resets g_currentPage to -1.
      FlushTextBatch();
      g_currentPage = g->page;
      rsSetTexture(g->page, 0);
      if (g_textShader == -2) g_textShader = IRS->GetShaderID("text");
      rsSetShader(g_textShader);
    }
    const int W = IRS->GetTextureWidth(g->page), H = IRS->GetTextureHeight(g->page);
    if (W < 1 || H < 1) return;
    // Page pixels become fractions of the texture: x 64 on a page 256 wide gives 0.25.
    const Rct uv(float(g->x) / float(W), float(g->y) / float(H), float(g->width) / float(W),
                 float(g->height) / float(H));
    rsRect(Rct(float(x), float(y + 1), float(g->width), float(g->height)), uv, 0, color);
    rsFlush(true);
    return;
  }
  // Leaves the glyph shader before a normal-font character is drawn.
  if (g_currentPage != -1) FlushTextBatch();
  DrawChar(x, y, char(code & 0xFF), color);
  g_currentPage = -1;
}

// Measured as drawn: a code above 254 comes from the glyph pages only while double-byte text is on;
// otherwise it is the normal font's character (0xFF included).
int GetUnicodeCharWidth(uint16_t code) {
  LoadUnicodeFonts();
  if (code > 254 && !g_glyphMap.empty() && DoubleByteText) {
    const GlyphRecord* g = FindGlyph(code);
    return g ? g->width : 0;
  }
  // The normal font gets one pixel of spacing; a page glyph's width is taken as it stands.
  return GetCharWidthA(char(code & 0xFF)) + 1;
}

int GetUnicodeTextWidth(const char* text) {
  // Font 12 remains the current font after the call, even for a null text.
  SetCurrentFont(12);
  if (!text) return 0;
  int width = 0;
  // The limit bounds the scan at about 10000 bytes if no terminator turns up.
  for (int offset = 0; offset < 10000;) {
    int n = 1;
    const uint16_t c = NextTextChar(text + offset, &n);
    if (c == 0) break;
    width += GetUnicodeCharWidth(c);
    offset += n;
  }
  return width;
}

// Answers the number of bytes used, 0 for a null pointer, or -1 for an empty, cut short or
// malformed sequence; *code is written only on success. E4 B8 AD gives 4, then 0x138, then 0x4E2D,
// and answers 3.
int DecodeUtf8Char(uint16_t* code, const unsigned char* bytes, int count) {
  if (!bytes) return 0;
  if (count <= 0) return -1;
  const unsigned char b = bytes[0];
  int n;
  uint32_t value;
  if (b < 0x80) {
    *code = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2, value = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, value = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, value = b & 0x07;
  } else if ((b & 0xFC) == 0xF8) {
    n = 5, value = b & 0x03;
  } else if ((b & 0xFE) == 0xFC) {
    n = 6, value = b & 0x01;
  } else {
    return -1;
  }
  if (n > count) return -1;
  for (int i = 1; i < n; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return -1;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  // The smallest value each length may carry. Longer spellings of a small value are refused: C0 80
  // decodes to 0, below 0x80.
  static const uint32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  if (value < kMinimum[n]) return -1;
  *code = uint16_t(value & 0xFFFF);
  return n;
}

std::string LanguageDisplayName(const std::string& fileName) {
  std::string name = fileName;
  const size_t dot = name.find_last_of('.');
  // A dot in first place is no extension, so ".xml" keeps its name.
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  bool wordStart = true;
  for (char& c : name) {
    if (c == '_') c = ' ';
    // The character functions need an unsigned value; a negative char would be undefined
    // behaviour.
    const unsigned char u = static_cast<unsigned char>(c);
    c = char(wordStart ? std::toupper(u) : std::tolower(u));
    // Set after the change of '_' to a space, so "SIMPLIFIED_CHINESE.xml" becomes "Simplified
    // Chinese".
    wordStart = c == ' ' || c == '-';
  }
  return name;
}

void ScanLanguages() {
  if (g_languagesScanned) return;
  // The folder is read once; language files added later are not listed until ResetUnicodeFonts.
  g_languagesScanned = true;
  ClassArray<_str> files;
  ScanFolder("Languages\\", "*.xml", &files, false);
  for (int32_t i = 0; i < files.NValues; ++i) {
    auto* lang = new OneLang;
    lang->path = files.Values[i]->c_str();
    std::string name = files.Values[i]->c_str();
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    lang->name = LanguageDisplayName(name).c_str();
    lang->SetParent(&Languages());
    Languages().Add(lang);
  }
}

int GetNumLanguages() {
  ScanLanguages();
  return Languages().NValues;
}

const char* GetLanguageName(int index) {
  ScanLanguages();
  // An index outside the list gives an empty string, never null.
  if (index < 0 || index >= Languages().NValues) return "";
  return Languages().Values[index]->name.c_str();
}

bool SelectLanguage(int index) {
  ScanLanguages();
  if (index < 0 || index >= Languages().NValues) return false;
  const bool chosen = UseLanguageFile(Languages().Values[index]->path.c_str());
  // Read after the switch, since the encoding belongs to the table now in use; if the choice
  // failed, that is still the former table.
  DoubleByteText = IsGb2312();
  return chosen;
}
