// Text functions of the comms runtime over plain zero-terminated 8-bit texts: comparison, search,
// splitting, the decimal parsers the mesh readers use for every number, and the colour codes.
//
// Colour code: '^' followed by any character but 0 and ' ' switches the colour of the text after it to
// entry (character - 'A') & 15 of cCodeColors ("^A" black ... "^P" purple); the pair itself is not shown.
// A '^' before a blank or the end is an ordinary character. Line breaks for measuring are LF, VT and CR
// ("\r\n" counts as two).
#pragma once
#include <cstdint>

#include "comms/cColor.h"
#include "comms/cList.h"
#include "comms/cStr.h"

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
// the text does not begin with one. The integer digits are accumulated in double; the fraction digits are
// folded from the last (F = (digit + F) x 0.1 in float); the exponent saturates like cStrToInt (so huge
// exponents give infinity or 0, never a wrapped value) and scales by the float of the double power of ten.
float cStrToFloat(const char* text);

// The same two parsers over the characters [text, end), read in place: the result is what the forms above
// give for a zero-terminated copy of them (a zero byte inside ends the text too; a null end reads up to
// the terminator). Readers parse numbers straight from their buffers with these. `stop`, when given,
// receives where the integer's scan stopped.
inline int32_t cStrToInt(const char* text, const char* end, const char** stop = nullptr);
inline float cStrToFloat(const char* text, const char* end);
// 10 to the power e as the float parsers scale by it: the double power rounded to float.
float cPowerOfTen(int e);

namespace text_detail {
inline bool More(const char* p, const char* end) { return p != end && *p; }
inline bool Digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
}  // namespace text_detail

inline int32_t cStrToInt(const char* text, const char* end, const char** stop) {
  using text_detail::Digit;
  using text_detail::More;
  const char* p = text;
  int32_t result = 0;
  if (p) {
    while (More(p, end) && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (More(p, end) && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    if (More(p, end) && Digit(*p)) {
      int64_t value = 0;
      constexpr int64_t kLimit = int64_t(1) << 31;
      // Past the 32-bit range the value only saturates; it never wraps.
      for (; More(p, end) && Digit(*p); ++p)
        if (value <= kLimit) value = value * 10 + (*p - '0');
      if (!negative)
        result = value > kLimit - 1 ? static_cast<int32_t>(kLimit - 1) : static_cast<int32_t>(value);
      else
        result = value >= kLimit ? static_cast<int32_t>(-kLimit) : static_cast<int32_t>(-value);
    }
  }
  if (stop) *stop = p;
  return result;
}

inline float cStrToFloat(const char* text, const char* end) {
  using text_detail::Digit;
  using text_detail::More;
  const char* p = text;
  if (!p) return 0;
  while (More(p, end) && (*p == ' ' || *p == '\t')) ++p;
  float sign = 1.0f;
  if (More(p, end) && (*p == '+' || *p == '-')) {
    sign = *p == '-' ? -1.0f : 1.0f;
    ++p;
  }
  if (!More(p, end)) return 0;
  double integer = 0;
  const char* fractionBegin = nullptr;
  const char* fractionEnd = nullptr;
  if (Digit(*p)) {
    for (; More(p, end) && Digit(*p); ++p) integer = integer * 10 + (*p - '0');
    if (More(p, end) && (*p == '.' || *p == ',')) {
      fractionBegin = ++p;
      while (More(p, end) && Digit(*p)) ++p;
      fractionEnd = p;
    }
  } else if (*p == '.' || *p == ',') {
    ++p;
    if (!More(p, end) || !Digit(*p)) return 0;
    fractionBegin = p;
    while (More(p, end) && Digit(*p)) ++p;
    fractionEnd = p;
  } else {
    return 0;
  }
  int exponent = 0;
  if (More(p, end) && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) exponent = cStrToInt(p + 1, end);
  float f = 0;
  if (fractionBegin) {
    // Trailing zeros fold into +0 exactly, so they are skipped.
    const char* q = fractionEnd;
    while (q > fractionBegin && q[-1] == '0') --q;
    while (q > fractionBegin) {
      --q;
      f = (static_cast<float>(*q - '0') + f) * 0.1f;
    }
  }
  const float v = (static_cast<float>(integer) + f) * sign;
  // Zero stays zero whatever the exponent (0 x infinity would be NaN); 10^0 is exactly 1.
  if (v == 0 || exponent == 0) return v;
  return v * cPowerOfTen(exponent);
}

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
