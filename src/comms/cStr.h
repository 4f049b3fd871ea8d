// cStr: the comms runtime's 8-bit zero-terminated string with its length. A text of up to 19 characters
// lives in the object; a longer one in a heap block sized to a multiple of 32 bytes that only grows (a
// string returns to the inline buffer only through Free or a constructor). The text may hold any byte but 0.
//
// Paths: '/' and '\' both separate; paths built here join with '\' (file access resolves either).
#pragma once
#include <cstdarg>
#include <cstdint>

namespace comms {

class cStr {
 public:
  static constexpr int kInlineSize = 20;

  constexpr cStr() : buffer_(inline_), length_(0), capacity_(kInlineSize), inline_{} {}
  constexpr cStr(const char* text) : cStr() {
    if (!text || !*text) return;
    int n = 0;
    while (text[n]) ++n;
    if (n + 1 > kInlineSize) Reserve(n + 1, true);
    for (int i = 0; i < n; ++i) buffer_[i] = text[i];
    buffer_[n] = 0;
    length_ = n;
  }
  cStr(const cStr& other);
  // n copies of c; n <= 0 gives the empty string.
  cStr(int n, char c);
  ~cStr();

  cStr& operator=(const cStr& other);
  // A pointer into this string's own text keeps what follows it; null gives the empty text.
  cStr& operator=(const char* text);
  void Set(const char* text) { *this = text; }

  // Replaces the buffer by a heap block of n bytes rounded up to a multiple of 32; with keep, the text
  // is copied over (else the block's contents are for the caller to write).
  void Reserve(int n, bool keep);
  // Releases a heap block and returns to the empty inline state.
  void Free();

  void operator+=(const char* text);  // text must not lie inside this string's buffer
  void operator+=(const cStr& other);
  void operator+=(char c);
  // Appends up to n characters of text (fewer when it ends first).
  void AppendN(const char* text, int n);

  cStr Mid(int pos, int count) const;
  cStr Left(int n) const { return Mid(0, n); }
  cStr Right(int n) const;

  void TrimLeft(char c);
  void TrimLeft(const char* text);
  void TrimRight(char c);
  void TrimRight(const char* text);
  void Replace(char a, char b);
  void ReplaceChars(const char* set, char c);
  // Replaces every occurrence of find (not overlapping, left to right); returns the count.
  int Replace(const char* find, const char* repl);

  cStr GetPath() const;
  cStr GetFileName() const;
  cStr GetFileTitle() const;
  cStr GetExtension() const;
  void StripExtension();
  void SetExtension(const char* ext);
  void DefaultExtension(const char* ext);
  void StripFileName();
  void StripPath();
  void AppendPath(const char* part);
  void SetPath(const char* folder);
  void DefaultPath(const char* folder);
  void ToBackslashes() { Replace('/', '\\'); }
  void ToSlashes() { Replace('\\', '/'); }

  // Copies at most size - 1 characters and terminates at dst[size - 1] (a shorter text ends earlier).
  static void Copy(char* dst, const char* src, int size);
  // Formats into dst; returns the formatted length, or size when the text was cut to size - 1.
  static int Printf(char* dst, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Sets the text to the formatted text, cut to 9998 characters; returns the length or -1 when cut.
  int FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const char* c_str() const { return buffer_; }
  char* Buffer() { return buffer_; }
  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }
  bool IsInline() const { return buffer_ == inline_; }
  char operator[](int i) const { return buffer_[i]; }

 private:
  char* buffer_;
  int32_t length_;
  int32_t capacity_;
  char inline_[kInlineSize];
};

// Bounded formatting: at most size - 1 characters, always terminated; the length, or -1 when the text was
// cut or formatting failed.
int cVsnprintf(char* buffer, int size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
cStr cStrf(const char* format, ...) __attribute__((format(printf, 1, 2)));
cStr cStrFromFloat(float x, int decimals);
cStr cStrFromDouble(double x, int decimals);
cStr cFormatFloats(const float* values, int count, int decimals, const char* sep);
cStr cFormatDoubles(const double* values, int count, int decimals, const char* sep);
cStr cFormatInts(const int32_t* values, int count, const char* sep);

struct cVec2;
struct cVec3;
cStr& cStrAppendVec2(cStr& s, const cVec2& v);
cStr& cStrAppendVec3(cStr& s, const cVec3& v);

}  // namespace comms
