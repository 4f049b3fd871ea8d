/*
 * Scans byte texts from the front and hands back indices, counts, tokens or numbers. The measuring
 * functions share the IsCode and IsBreak tests, so what counts as a colour code or a line end is
 * decided in one place. The one-argument number parsers pass a null end to the bounded ones in the
 * header, whose float form comes back here for its power of ten. The colour table and glyph lists
 * at the end are global, writable state.
 */
#include "comms/cText.h"

#include <cmath>
#include <cstring>

namespace comms {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBreak(char c) { return c == 10 || c == 11 || c == 13; }
// The second character is read only after a '^', so the test never looks past the terminator. "^^"
// is a code too.
bool IsCode(const char* t) { return t[0] == '^' && t[1] != 0 && t[1] != ' '; }

}  // namespace

bool cStrEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool cStrEqualN(const char* a, const char* b, int n) {
  // A negative n has to be caught before the cast, which would turn it into a huge count.
  return n <= 0 || std::strncmp(a, b, static_cast<size_t>(n)) == 0;
}

bool cStrEqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
    // Both characters matched just above, so a zero here means both texts ended together.
    if (*a == 0) return true;
  }
}

int cStrCompare(const char* a, const char* b) { return cStrEqual(a, b) ? 0 : 1; }

int cStrFindChar(const char* text, char c, int from, int to) {
  if (!text) return -1;
  int length = static_cast<int>(std::strlen(text));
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
  // Bounding the match's last character by `to` also keeps text[i + k] inside the text. "bc" in
  // "abcabc" from 2 to 4 gives -1, as that match ends at 5.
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
  char sep = separators[0];
  // With one separator left, the scan compares against a single character: "a, b;c" split at ", ;"
  // becomes "a,,b,c" and yields a, b, c. This edits the copy, not the caller's text.
  work.ReplaceChars(separators, sep);
  const char* s = work.c_str();
  int n = work.Length();
  int i = 0;
  while (i < n) {
    while (i < n && s[i] == sep) ++i;
    if (i >= n) break;
    int start = i;
    while (i < n && s[i] != sep) ++i;
    cStr token;
    token.AppendN(s + start, i - start);
    list.Add(token);
  }
}

int32_t cStrToInt(const char* text) { return cStrToInt(text, nullptr); }
float cStrToFloat(const char* text) { return cStrToFloat(text, nullptr); }

float cPowerOfTen(int e) {
  constexpr int kRange = 64;
  // Built once, on the first call. Exponent e sits at index e + 64, so "25e-1" is scaled by v[63],
  // giving 2.5.
  static const auto table = [] {
    struct Table {
      float v[2 * kRange + 1];
    } t;
    for (int i = -kRange; i <= kRange; ++i) t.v[i + kRange] = static_cast<float>(std::pow(10.0, double(i)));
    return t;
  }();
  if (e >= -kRange && e <= kRange) return table.v[e + kRange];
  return static_cast<float>(std::pow(10.0, static_cast<double>(e)));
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

// The mask keeps any index inside the table, negative ones included. 'a' - 'A' is 32, which masks
// to 0, so "^a" selects the same entry as "^A".
const cColor* cGetCodeColor(int index) { return &cCodeColors[index & 15]; }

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
  // Line breaks are counted like other characters here: "^Aab" gives 2, and "a", LF, "b" gives 3.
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
  // The last line has no break after it to record its width, so it is compared here.
  return current > widest ? current : widest;
}

int cStrLineCount(const char* text) {
  if (!text) return 0;
  // Starts at 1 because breaks separate lines: an empty text has one line, and a closing break
  // adds an empty one.
  int n = 1;
  for (; *text; ++text)
    if (IsBreak(*text)) ++n;
  return n;
}

cList<float> cFontGlyphPoints[kFontGlyphCount];
cList<int32_t> cFontGlyphIndices[kFontGlyphCount];

}  // namespace comms
