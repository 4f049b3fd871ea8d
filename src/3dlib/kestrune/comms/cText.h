// Text functions of the comms runtime over plain zero-terminated 8-bit texts: comparison, search,
// splitting, the decimal parsers the mesh readers use for every number, and the colour codes.
//
// Colour code: '^' followed by any character but 0 and ' ' switches the colour of the text after it to
// entry (character - 'A') & 15 of cCodeColors ("^A" black ... "^P" purple); the pair itself is not shown.
// A '^' before a blank or the end is an ordinary character. Line breaks for measuring are LF, VT and CR
// ("\r\n" counts as two).
#pragma once
#include <cstdint>

#include "3dlib/kestrune/comms/cColor.h"
#include "3dlib/kestrune/comms/cList.h"
#include "3dlib/kestrune/comms/cStr.h"

namespace comms {

bool cStrEqual(const char* a, const char* b);
// The first n characters are equal, or both texts end at the same place before n; true for n <= 0.
bool cStrEqualN(const char* a, const char* b, int n);
// 'A'..'Z' equal 'a'..'z'; nothing else is folded.
bool cStrEqualNoCase(const char* a, const char* b);
// 0 when equal, 1 otherwise (no ordering).
int cStrCompare(const char* a, const char* b);

// First i with from <= i <= to and text[i] == c, else -1; to = -1 means the last character.
int cStrFindChar(const char* text, char c, int from, int to);
// First i >= from where the pattern occurs ending at or before index to (-1: the end of the text); with
// noCase 'a'..'z' compare as 'A'..'Z'. -1 for a null or empty text or pattern and for no occurrence.
int cStrFind(const char* text, const char* pattern, bool noCase, int from, int to);

// The tokens between runs of separator characters (no empty tokens); a null or empty separator set gives
// the whole text as one token; an empty text gives none.
void cStrSplit(const char* text, cList<cStr>& list, const char* separators);

// An optionally signed decimal integer at the start of the text (blanks and tabs before it skipped, none
// between sign and digits); 0 when there is none. Values beyond the 32-bit range saturate at its ends.
int32_t cStrToInt(const char* text);
// A decimal number with optional sign, fraction ('.' or ',') and exponent ('e', 'E', 'd', 'D'); 0 when
// the text does not begin with one. The integer digits are exact however many there are; the exponent
// saturates like cStrToInt (so huge exponents give infinity or 0, never a wrapped value).
float cStrToFloat(const char* text);

// The colour codes "^A" .. "^P" as strings, and the colours they select.
extern cStr cColorCodeA, cColorCodeB, cColorCodeC, cColorCodeD, cColorCodeE, cColorCodeF, cColorCodeG,
    cColorCodeH, cColorCodeI, cColorCodeJ, cColorCodeK, cColorCodeL, cColorCodeM, cColorCodeN, cColorCodeO,
    cColorCodeP;
extern cColor cCodeColors[16];
const cColor* cGetCodeColor(int index);

// Visible characters (colour codes not counted); 0 for null.
int cStrVisibleLength(const char* text);
// The most visible characters between line breaks; 0 for null.
int cStrWidestLine(const char* text);
// 1 + the number of line-break characters; 0 for null.
int cStrLineCount(const char* text);

// The vector font's glyph tables, one list per character code 32..126 (index code - 32): the lit dots of
// each glyph of the 8 x 16 bitmap font as (column, row) float pairs, filled on the first vector text, and
// per-glyph indices, which nothing fills.
constexpr int kFontGlyphCount = 95;
extern cList<float> cFontGlyphPoints[kFontGlyphCount];
extern cList<int32_t> cFontGlyphIndices[kFontGlyphCount];

}  // namespace comms
