/*
 * Scans zero-terminated 8-bit texts in place: comparing, searching, splitting, reading numbers and
 * measuring text that carries colour codes. The number readers are small state machines that stop
 * at the first character that doesn't fit, and the float reader hands its exponent to the integer
 * reader. The measuring functions share one test for a colour code, so they agree on what is
 * hidden. Search, number and measuring functions return a fixed result for a null text, whereas
 * the comparisons expect real texts. The colour table and glyph lists at the end are global data
 * shared by the whole program.
 */
#include "3dlib/kestrune/comms/cText.h"

#include <cmath>
#include <cstring>

namespace comms {

namespace {

// Both case helpers work on ASCII letters alone, whatever the locale, so bytes above 127 pass
// through unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBreak(char c) { return c == 10 || c == 11 || c == 13; }
// The second character is read only after a '^', so the test never looks past the terminator, and
// a caller may step over two characters after a true result.
bool IsCode(const char* t) { return t[0] == '^' && t[1] != 0 && t[1] != ' '; }

}  // namespace

bool cStrEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool cStrEqualN(const char* a, const char* b, int n) {
  // The n <= 0 test must come first: a negative n converted to size_t would become a huge count.
  return n <= 0 || std::strncmp(a, b, static_cast<size_t>(n)) == 0;
}

bool cStrEqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
    // Reached only when both characters match, so a zero in one text means both end here. A
    // shorter text has already failed above, its zero against a letter.
    if (*a == 0) return true;
  }
}

int cStrCompare(const char* a, const char* b) { return cStrEqual(a, b) ? 0 : 1; }

int cStrFindChar(const char* text, char c, int from, int to) {
  if (!text) return -1;
  int length = static_cast<int>(std::strlen(text));
  // For an empty text this leaves to at -1, so the loop doesn't run.
  if (to == -1 || to > length - 1) to = length - 1;
  for (int i = from < 0 ? 0 : from; i <= to; ++i)
    if (text[i] == c) return i;
  return -1;
}

int cStrFind(const char* text, const char* pattern, bool noCase, int from, int to) {
  if (!text || !pattern || !*text || !*pattern) return -1;
  int length = static_cast<int>(std::strlen(text));
  int m = static_cast<int>(std::strlen(pattern));
  if (to == -1 || to > length - 1) to = length - 1;
  // The whole match must fit by index to, which also keeps text[i + k] inside the text. Searching
  // "abcabc" for "bc" with to = 4 finds 1, but from 2 it gives -1, as the next match ends at 5.
  for (int i = from < 0 ? 0 : from; i + m - 1 <= to; ++i) {
    int k = 0;
    while (k < m && (noCase ? Upper(text[i + k]) == Upper(pattern[k]) : text[i + k] == pattern[k])) ++k;
    if (k == m) return i;
  }
  return -1;
}

void cStrSplit(const char* text, cList<cStr>& list, const char* separators) {
  list.Clear();
  cStr work(text);
  if (work.IsEmpty()) return;
  if (!separators || !*separators) {
    list.Add(work);
    return;
  }
  // Every separator is folded into the first one, so the scan below compares against a single
  // character.
  char sep = separators[0];
  work.ReplaceChars(separators, sep);
  const char* s = work.c_str();
  int n = work.Length();
  int i = 0;
  while (i < n) {
    while (i < n && s[i] == sep) ++i;
    // Trailing separators end the scan here; without this check they would add an empty token.
    if (i >= n) break;
    int start = i;
    while (i < n && s[i] != sep) ++i;
    cStr token;
    token.AppendN(s + start, i - start);
    list.Add(token);
  }
}

int32_t cStrToInt(const char* text) {
  if (!text) return 0;
  enum { Start, Signed, Digits } state = Start;
  int sign = 1;
  int64_t value = 0;
  // 2^31 is the magnitude of the lowest 32-bit integer. Digits stop being added once the value
  // exceeds it, so the value stays far inside 64 bits.
  constexpr int64_t kLimit = int64_t(1) << 31;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (state == Start && (c == ' ' || c == '\t')) continue;
    if (IsDigit(c)) {
      state = Digits;
      // Past the 32-bit range the value only saturates; it never wraps.
      if (value <= kLimit) value = value * 10 + (c - '0');
      continue;
    }
    if (state == Start && (c == '+' || c == '-')) {
      sign = c == '-' ? -1 : 1;
      state = Signed;
      continue;
    }
    break;
  }
  if (state != Digits) return 0;
  if (sign > 0) return value > kLimit - 1 ? static_cast<int32_t>(kLimit - 1) : static_cast<int32_t>(value);
  // The negative side reaches one further than the positive: "-2147483648" is exact, while
  // "2147483648" becomes 2147483647.
  return value >= kLimit ? static_cast<int32_t>(-kLimit) : static_cast<int32_t>(-value);
}

float cStrToFloat(const char* text) {
  if (!text) return 0;
  // Point means a decimal point with no digit before it, which is not yet a number: "." gives 0,
  // but ".5" goes on to Fraction.
  enum { Start, Signed, Integer, Point, Fraction } state = Start;
  float sign = 1.0f;
  double integer = 0;
  const char* fractionBegin = nullptr;
  const char* fractionEnd = nullptr;
  int exponent = 0;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    bool digit = IsDigit(c), point = c == '.' || c == ',', exp = c == 'e' || c == 'E' || c == 'd' || c == 'D';
    bool go = false;
    switch (state) {
      case Start:
        if (c == ' ' || c == '\t') {
          go = true;
        } else if (digit) {
          integer = c - '0';
          state = Integer;
          go = true;
        } else if (point) {
          state = Point;
          go = true;
        } else if (c == '+' || c == '-') {
          sign = c == '-' ? -1.0f : 1.0f;
          state = Signed;
          go = true;
        }
        break;
      case Signed:
        if (digit) {
          integer = c - '0';
          state = Integer;
          go = true;
        } else if (point) {
          state = Point;
          go = true;
        }
        break;
      case Integer:
        if (digit) {
          integer = integer * 10 + (c - '0');
          go = true;
        } else if (point) {
          state = Fraction;
          // A digit came before the point, so an empty fraction is accepted: "5." is 5.
          fractionBegin = fractionEnd = p + 1;
          go = true;
        } else if (exp) {
          // go stays false, so the loop ends after the exponent. With no digits after the letter
          // the exponent is 0, and "2e" reads as 2.
          exponent = cStrToInt(p + 1);
        }
        break;
      case Point:
        if (digit) {
          state = Fraction;
          fractionBegin = p;
          fractionEnd = p + 1;
          go = true;
        }
        break;
      case Fraction:
        if (digit) {
          fractionEnd = p + 1;
          go = true;
        } else if (exp) {
          exponent = cStrToInt(p + 1);
        }
        break;
    }
    if (!go) break;
  }
  if (state != Integer && state != Fraction) return 0;
  // The fraction digits are read back from the last: F = (digit + F) x 0.1, in float arithmetic.
  float f = 0;
  // For "0.25" the 5 gives 0.5, then the 2 gives (2 + 0.5) x 0.1 = 0.25. Without a fraction
  // fractionBegin is null and the loop is skipped.
  for (const char* q = fractionEnd; fractionBegin && q > fractionBegin;) {
    --q;
    f = (static_cast<float>(*q - '0') + f) * 0.1f;
  }
  float v = (static_cast<float>(integer) + f) * sign;
  // Zero stays zero whatever the exponent (0 x infinity would be NaN).
  if (v == 0) return v;
  float power = static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
  return v * power;
}

cStr cColorCodeA("^A"), cColorCodeB("^B"), cColorCodeC("^C"), cColorCodeD("^D"), cColorCodeE("^E"),
    cColorCodeF("^F"), cColorCodeG("^G"), cColorCodeH("^H"), cColorCodeI("^I"), cColorCodeJ("^J"),
    cColorCodeK("^K"), cColorCodeL("^L"), cColorCodeM("^M"), cColorCodeN("^N"), cColorCodeO("^O"),
    cColorCodeP("^P");

// Black twice, light grey, grey, dark grey, white, red, green, blue, cyan, magenta, yellow, orange, dusky
// pink, olive brown, purple: the runtime's named colours.
cColor cCodeColors[16] = {
    {0, 0, 0, 1},          {0, 0, 0, 1},          {0.75f, 0.75f, 0.75f, 1}, {0.5f, 0.5f, 0.5f, 1},
    {0.25f, 0.25f, 0.25f, 1}, {1, 1, 1, 1},          {1, 0, 0, 1},             {0, 1, 0, 1},
    {0, 0, 1, 1},          {0, 1, 1, 1},          {1, 0, 1, 1},             {1, 1, 0, 1},
    {1, 0.5f, 0, 1},       {0.73f, 0.4f, 0.48f, 1}, {0.4f, 0.35f, 0.08f, 1}, {0.6f, 0, 0.6f, 1},
};

// The mask keeps every index inside the table, negative ones too: 'a' - 'A' = 32 gives entry 0,
// the same as "^A", and '0' - 'A' = -17 gives entry 15.
const cColor* cGetCodeColor(int index) { return &cCodeColors[index & 15]; }

// Line breaks count as characters here. "^Ab^ c" gives 4, since the second '^' stands before a
// blank and is counted.
int cStrVisibleLength(const char* text) {
  if (!text) return 0;
  int n = 0;
  while (*text) {
    if (IsCode(text)) {
      text += 2;
    } else {
      ++text;
      ++n;
    }
  }
  return n;
}

int cStrWidestLine(const char* text) {
  if (!text) return 0;
  int widest = 0, current = 0;
  while (*text) {
    if (IsCode(text)) {
      text += 2;
      continue;
    }
    if (IsBreak(*text)) {
      if (current > widest) widest = current;
      current = 0;
    } else {
      ++current;
    }
    ++text;
  }
  // The last line has no break after it, so it is compared here: "ab", a line feed and "^Bcde"
  // give 3.
  return current > widest ? current : widest;
}

// An empty text is one line.
int cStrLineCount(const char* text) {
  if (!text) return 0;
  int n = 1;
  for (; *text; ++text)
    if (IsBreak(*text)) ++n;
  return n;
}

// Plain arrays with no range check: code 32 is entry 0 and code 126 entry 94, so other codes must
// be turned away before indexing.
cList<float> cFontGlyphPoints[kFontGlyphCount];
cList<int32_t> cFontGlyphIndices[kFontGlyphCount];

}  // namespace comms
