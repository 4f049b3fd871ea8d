// Languages and the Unicode glyph pages of double-byte texts.
//
// A language is a file "Languages\*.xml" in the form of "text.xml", listed under the name its file name
// gives ("ENGLISH.xml" is "English"); choosing one makes it the text table (LocalText.h), remembered for the
// next start in the user's folder; the shipped files are never written. A language whose "ENCODING" text is "GB2312" is drawn from glyph pages
// "Unicode\Font%02d.dds" (numbers 0..9), each described by "Unicode\Font%02d.ini": groups of five decimal
// numbers (code, left, top, right, bottom in page pixels), line breaks free; reading stops at the first
// incomplete group; a later group of the same code wins; a code outside 0..65535 is refused.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct GlyphRecord {
  uint16_t code, page;
  int16_t x, y, width, height;
};

extern bool DoubleByteText;

void LoadUnicodeFonts();
uint16_t NextTextChar(const char* p, int* length);
void DrawUnicodeChar(int x, int y, uint32_t color, uint16_t code);
int GetUnicodeCharWidth(uint16_t code);
int GetUnicodeTextWidth(const char* text);
void FlushTextBatch();
int DecodeUtf8Char(uint16_t* code, const unsigned char* bytes, int count);

void ScanLanguages();
int GetNumLanguages();
const char* GetLanguageName(int index);
// False when the index is outside the list or the language file could not be read (the current table stays).
bool SelectLanguage(int index);
// The menu name of a language file: its name without the extension, words capitalised, '_' as a space.
std::string LanguageDisplayName(const std::string& fileName);
// Forgets the glyph pages, map and language list (tests).
void ResetUnicodeFonts();
// Loads a glyph table text for a page id directly (tests and the fuzz target).
int LoadGlyphTableText(const char* text, int pageId);
// The record of a code, null when none.
const GlyphRecord* FindGlyph(uint16_t code);
