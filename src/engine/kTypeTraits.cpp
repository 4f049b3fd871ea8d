/*
 * Turns reflected values into text and back and steps them up and down. Numbers are formatted into
 * a local buffer and pass through Put, which refuses what does not fit; text is read by the Scan
 * functions, which write a result only on success. Enumerations work over EnumValueTable, which
 * matches names first and falls back on ScanInt. The type code counter is the one state here that
 * lasts between calls.
 */
#include "engine/kTypeTraits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/Assert.h"

namespace {

int32_t g_NextTypeCode = kFirstRuntimeTypeCode;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Copies a formatted text when it fits; false otherwise.
bool Put(char* buffer, int32_t size, const char* text) {
  if (!buffer || size <= 0) return false;
  size_t n = std::strlen(text);
  // The terminator needs a byte as well: "true" has length 4, so it fits a size of 5, while a size
  // of 4 leaves an empty text and answers false.
  if (n >= size_t(size)) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, text, n + 1);
  return true;
}

bool IsEmpty(const char* text) { return !text || !*text; }

}  // namespace

int32_t NextRuntimeTypeCode() { return g_NextTypeCode++; }

bool EqualsIgnoreCase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
    // Both characters are equal at this point, so testing one for the end covers both; a shorter
    // text has already differed at its terminator.
    if (!*a) return true;
  }
}

bool EqualsIgnoreCaseN(const char* a, const char* b, int32_t n) {
  if (!a || !b) return a == b;
  // A shared terminator ends the comparison early, so n may exceed the lengths. With n at 0 two
  // non-null texts count as equal.
  for (int32_t i = 0; i < n; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}

bool ScanInt(const char* text, int32_t* value) {
  if (!text) return false;
  while (IsBlank(*text)) ++text;
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  // The wider type leaves room to clamp, and strtoll itself saturates beyond 64 bits: "3000000000"
  // becomes 2147483647.
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *value = static_cast<int32_t>(v);
  return true;
}

bool ScanHex(const char* text, uint32_t* value) {
  if (!text) return false;
  while (IsBlank(*text)) ++text;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    // The prefix is skipped only when a hex digit follows. In "0xg" the leading zero is then read
    // as the number, giving 0 instead of a failure.
    bool hexAfter = (p[2] >= '0' && p[2] <= '9') || (Lower(p[2]) >= 'a' && Lower(p[2]) <= 'f');
    if (hexAfter) p += 2;
  }
  unsigned long long v = 0;
  bool any = false;
  for (;; ++p) {
    char c = Lower(*p);
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else break;
    any = true;
    // Digits past the 32-bit range are still consumed but no longer added, so v cannot overflow:
    // "123456789" reaches 0x123456789 and is clamped to 0xFFFFFFFF below.
    if (v <= 0xFFFFFFFFull) v = v * 16 + unsigned(d);
  }
  if (!any) return false;
  if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  // A minus sign wraps modulo 2^32, so "-1" gives 0xFFFFFFFF.
  uint32_t r = static_cast<uint32_t>(v);
  *value = negative ? 0u - r : r;
  return true;
}

bool ScanFloat(const char* text, float* value, const char** end) {
  if (!text) return false;
  char* stop = nullptr;
  float v = std::strtof(text, &stop);
  // strtof leaves stop at the start when it converts nothing, which tells a failure from a real 0.
  if (stop == text) return false;
  *value = v;
  if (end) *end = stop;
  return true;
}

bool FormatFloatTrimmed(const float* value, char* buffer, int32_t size) {
  if (!value || !buffer || size <= 0) return false;
  char text[512];
  std::snprintf(text, sizeof text, "%f", double(*value));
  // Infinities and NaN print without a point and are left whole. Six decimals are printed, so
  // 0.0000001 becomes "0.000000" and is trimmed to "0".
  if (std::strchr(text, '.')) {
    size_t n = std::strlen(text);
    while (n > 1 && text[n - 1] == '0') text[--n] = 0;
    if (n > 1 && text[n - 1] == '.') text[--n] = 0;
  }
  return Put(buffer, size, text);
}

// ---------------------------------------------------------------------------------------------------------
// EnumValueTable

void EnumValueTable::Add(int32_t value, const char* name) {
  if (!MV_ASSERT(m_NVal < c_MaxEnumValues)) return;
  m_Values[m_NVal] = value;
  m_Names[m_NVal] = name;
  ++m_NVal;
}

int32_t EnumValueTable::IndexOf(int32_t value) const {
  for (int32_t i = 0; i < m_NVal; ++i)
    if (m_Values[i] == value) return i;
  return -1;
}

bool EnumValueTable::ValueToName(int32_t value, char* buffer, int32_t size) const {
  int32_t i = IndexOf(value);
  if (i < 0 || !m_Names[i]) return false;
  if (!buffer || size <= 0 || std::strlen(m_Names[i]) >= size_t(size)) return false;
  std::memcpy(buffer, m_Names[i], std::strlen(m_Names[i]) + 1);
  return true;
}

bool EnumValueTable::NameToValue(const char* text, int32_t* value) const {
  if (!text || !value) return false;
  for (int32_t i = 0; i < m_NVal; ++i)
    if (m_Names[i] && EqualsIgnoreCase(m_Names[i], text)) {
      *value = m_Values[i];
      return true;
    }
  return ScanInt(text, value);
}

bool EnumValueTable::NextValue(int32_t* value) const {
  if (!value) return false;
  int32_t i = IndexOf(*value);
  // An absent value has index -1 and fails along with the last pair. In a table of 1, 2, 4 the
  // value 2 steps to 4, and 4 stays.
  if (i < 0 || i + 1 >= m_NVal) return false;
  *value = m_Values[i + 1];
  return true;
}

bool EnumValueTable::PrevValue(int32_t* value) const {
  if (!value) return false;
  int32_t i = IndexOf(*value);
  // Covers both the first pair (0) and an absent value (-1).
  if (i <= 0) return false;
  *value = m_Values[i - 1];
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Value traits

bool ValueTraits<int32_t>::ToString(const int32_t& v, char* buffer, int32_t size) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", v);
  return Put(buffer, size, text);
}

bool ValueTraits<int32_t>::FromString(int32_t& v, const char* text) {
  // ScanInt would refuse an empty text, so it is handled first; a text of blanks alone still fails
  // and keeps the value.
  if (IsEmpty(text)) {
    v = 0;
    return true;
  }
  return ScanInt(text, &v);
}

// Steps wrap around at the ends of the range rather than overflow.
bool ValueTraits<int32_t>::Increment(int32_t& v) {
  v = static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
  return true;
}

bool ValueTraits<int32_t>::Decrement(int32_t& v) {
  v = static_cast<int32_t>(static_cast<uint32_t>(v) - 1u);
  return true;
}

bool ValueTraits<float>::FromString(float& v, const char* text) {
  if (IsEmpty(text)) {
    v = 0.0f;
    return true;
  }
  return ScanFloat(text, &v);
}

bool ValueTraits<uint32_t>::ToString(const uint32_t& v, char* buffer, int32_t size) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return Put(buffer, size, text);
}

bool ValueTraits<uint32_t>::FromString(uint32_t& v, const char* text) {
  if (IsEmpty(text)) {
    v = 0;
    return true;
  }
  return ScanHex(text, &v);
}

bool ValueTraits<bool>::ToString(const bool& v, char* buffer, int32_t size) {
  return Put(buffer, size, v ? "true" : "false");
}

bool ValueTraits<bool>::FromString(bool& v, const char* text) {
  if (!text) return false;
  if (EqualsIgnoreCase(text, "true")) {
    v = true;
    return true;
  }
  if (EqualsIgnoreCase(text, "false")) {
    v = false;
    return true;
  }
  return false;
}

bool ValueTraits<unsigned char>::ToString(const unsigned char& v, char* buffer, int32_t size) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", unsigned(v));
  return Put(buffer, size, text);
}

bool ValueTraits<unsigned char>::FromString(unsigned char& v, const char* text) {
  uint32_t n = 0;
  // Unlike the DWORD form, an empty text has no special case and fails here, keeping the value.
  // "1FF" stores FF.
  if (!ScanHex(text, &n)) return false;
  v = static_cast<unsigned char>(n & 0xFF);
  return true;
}

bool ValueTraits<const char*>::ToString(const char* const& v, char* buffer, int32_t size) {
  return Put(buffer, size, v ? v : "");
}

bool ValueTraits<Vector3D>::ToString(const Vector3D& v, char* buffer, int32_t size) {
  char text[1024];
  std::snprintf(text, sizeof text, "%f %f %f", double(v.x), double(v.y), double(v.z));
  return Put(buffer, size, text);
}

bool ValueTraits<Vector3D>::FromString(Vector3D& v, const char* text) {
  // The numbers are collected apart so that v stays untouched when a later one is missing, as in
  // "1 2". Each ScanFloat moves p past the number it read, and text after the third is ignored.
  float c[3];
  const char* p = text;
  for (float& f : c)
    if (!ScanFloat(p, &f, &p)) return false;
  v.set(c[0], c[1], c[2]);
  return true;
}
