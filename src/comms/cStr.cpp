/*
 * Implements a string that keeps short text inside the object and longer text in a heap block,
 * together with path editing and printf-style formatting. Appending and assigning go through
 * Reserve when the buffer is too small, and the text length and its closing zero are updated
 * together. The path methods are built from the separator and dot searches plus Mid, assignment
 * and append. Formatting goes through a fixed work buffer before the result reaches its
 * destination. Several methods accept pointers into the string's own text, so they check for that
 * before replacing the buffer.
 */
#include "comms/cStr.h"

#include <cstdio>
#include <cstring>

#include "comms/cMessage.h"
#include "comms/cVector.h"

namespace comms {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Index of the last separator among the first n characters, or -1.
int LastSeparator(const char* s, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (IsSeparator(s[i])) return i;
  return -1;
}

int LastChar(const char* s, int n, char c) {
  for (int i = n - 1; i >= 0; --i)
    if (s[i] == c) return i;
  return -1;
}

// Size of the work buffers of the formatters.
constexpr int kWorkSize = 10000;

}  // namespace

cStr::cStr(const cStr& other) : cStr() {
  if (other.length_ + 1 > kInlineSize) Reserve(other.length_ + 1, true);
  std::memcpy(buffer_, other.buffer_, static_cast<size_t>(other.length_));
  buffer_[other.length_] = 0;
  length_ = other.length_;
}

cStr::cStr(int n, char c) : cStr() {
  // A zero character cannot be part of the text, so asking for copies of it gives the empty
  // string.
  if (n <= 0 || c == 0) {
    Free();
    return;
  }
  if (n + 1 > kInlineSize) Reserve(n + 1, true);
  std::memset(buffer_, c, static_cast<size_t>(n));
  buffer_[n] = 0;
  length_ = n;
}

cStr::~cStr() {
  if (buffer_ != inline_) delete[] buffer_;
}

cStr& cStr::operator=(const cStr& other) {
  if (&other == this) return *this;
  // An existing buffer that is large enough is reused, so assigning a short text does not give
  // back a heap block.
  if (capacity_ < other.length_ + 1) Reserve(other.length_ + 1, false);
  std::memcpy(buffer_, other.buffer_, static_cast<size_t>(other.length_));
  buffer_[other.length_] = 0;
  length_ = other.length_;
  return *this;
}

cStr& cStr::operator=(const char* src) {
  if (!src) {
    if (capacity_ < 1) Reserve(1, false);
    buffer_[0] = 0;
    length_ = 0;
    return *this;
  }
  if (src == buffer_) return *this;
  // The upper bound includes the closing zero, so a pointer to the end gives the empty text.
  // Copying forwards works because the target lies before the source: for "a/b.c" and a pointer to
  // "b.c", skip is 2 and the length goes from 5 to 3.
  if (src > buffer_ && src <= buffer_ + length_) {
    // A tail of our own text moves to the front; the buffer stays.
    int skip = static_cast<int>(src - buffer_);
    int i = 0;
    while (src[i]) {
      buffer_[i] = src[i];
      ++i;
    }
    buffer_[i] = 0;
    length_ -= skip;
    return *this;
  }
  int n = static_cast<int>(std::strlen(src));
  if (capacity_ < n + 1) Reserve(n + 1, false);
  std::memcpy(buffer_, src, static_cast<size_t>(n) + 1);
  length_ = n;
  return *this;
}

// Sizes round up to the next multiple of 32: 20 gives 32, 32 stays 32 and 33 gives 64. The result
// is a heap block even when n would fit inline. Without keep, length_ can still hold the old
// length, so the caller must write the text, its closing zero and the length afterwards.
void cStr::Reserve(int n, bool keep) {
  if (n < 1) n = 1;
  int capacity = n % 32 == 0 ? n : n + 32 - n % 32;
  // Allocated before any member changes, so a throwing new leaves the string as it was; the old
  // block is deleted only after its text has been copied.
  char* block = new char[capacity];
  if (keep) {
    buffer_[length_] = 0;
    // A block smaller than the text keeps as much of it as fits.
    if (length_ + 1 > capacity) length_ = capacity - 1;
    std::memcpy(block, buffer_, static_cast<size_t>(length_));
    block[length_] = 0;
  } else {
    std::memset(block, 0, static_cast<size_t>(capacity));
    if (length_ >= capacity) length_ = 0;
  }
  if (buffer_ != inline_) delete[] buffer_;
  buffer_ = block;
  capacity_ = capacity;
}

void cStr::Free() {
  if (buffer_ != inline_) delete[] buffer_;
  buffer_ = inline_;
  inline_[0] = 0;
  length_ = 0;
  capacity_ = kInlineSize;
}

void cStr::operator+=(const char* text) {
  if (!text) return;
  if (text >= buffer_ && text < buffer_ + capacity_) {
    // Our own text: read it before the buffer can be replaced.
    cStr copy(text);
    *this += copy;
    return;
  }
  int n = static_cast<int>(std::strlen(text));
  int next = length_ + n;
  // Space grows to the next multiple of 32 and is not doubled, so a long text built from small
  // pieces is copied again about every 32 characters.
  if (capacity_ < next + 1) Reserve(next + 1, true);
  std::memcpy(buffer_ + length_, text, static_cast<size_t>(n));
  buffer_[next] = 0;
  length_ = next;
}

void cStr::operator+=(const cStr& other) {
  int n = other.length_;
  int next = length_ + n;
  if (capacity_ < next + 1) Reserve(next + 1, true);
  // Appending a string to itself: its text is still at the front of the (possibly new) buffer.
  const char* src = &other == this ? buffer_ : other.buffer_;
  std::memmove(buffer_ + length_, src, static_cast<size_t>(n));
  buffer_[next] = 0;
  length_ = next;
}

void cStr::operator+=(char c) {
  if (c == 0) return;
  // Two extra bytes: the new character and the closing zero.
  if (capacity_ < length_ + 2) Reserve(length_ + 2, true);
  buffer_[length_++] = c;
  buffer_[length_] = 0;
}

void cStr::AppendN(const char* text, int n) {
  if (!text || n <= 0) return;
  if (text >= buffer_ && text < buffer_ + capacity_) {
    cStr copy(text);
    AppendN(copy.c_str(), n);
    return;
  }
  // Room is made for all n characters even if the text turns out to end sooner.
  if (capacity_ < length_ + n + 1) Reserve(length_ + n + 1, true);
  int i = 0;
  while (i < n && text[i]) {
    buffer_[length_ + i] = text[i];
    ++i;
  }
  length_ += i;
  buffer_[length_] = 0;
}

// A start outside the text or a count of 0 or less gives the empty string, and a count that is too
// long is cut: from a text of 5, Mid(3, 10) takes 2 characters.
cStr cStr::Mid(int pos, int count) const {
  cStr out;
  if (length_ == 0 || count <= 0 || pos < 0 || pos >= length_) return out;
  if (count > length_ - pos) count = length_ - pos;
  out.AppendN(buffer_ + pos, count);
  return out;
}

cStr cStr::Right(int n) const {
  // A negative n also comes this way and gives the empty string, since Mid refuses the count.
  if (n < length_) return Mid(length_ - n, n);
  return *this;
}

void cStr::TrimLeft(char c) {
  if (c == 0) return;
  int k = 0;
  while (k < length_ && buffer_[k] == c) ++k;
  if (k == 0) return;
  // The extra byte moves the closing zero along with the text; memmove is needed because the
  // ranges overlap.
  std::memmove(buffer_, buffer_ + k, static_cast<size_t>(length_ - k) + 1);
  length_ -= k;
}

void cStr::TrimLeft(const char* text) {
  if (!text) return;
  int n = static_cast<int>(std::strlen(text));
  if (n == 0) return;
  int k = 0;
  while (length_ - k >= n && std::memcmp(buffer_ + k, text, static_cast<size_t>(n)) == 0) k += n;
  if (k == 0) return;
  std::memmove(buffer_, buffer_ + k, static_cast<size_t>(length_ - k) + 1);
  length_ -= k;
}

void cStr::TrimRight(char c) {
  if (c == 0) return;
  while (length_ > 0 && buffer_[length_ - 1] == c) --length_;
  buffer_[length_] = 0;
}

void cStr::TrimRight(const char* text) {
  if (!text) return;
  int n = static_cast<int>(std::strlen(text));
  if (n == 0) return;
  while (length_ >= n && std::memcmp(buffer_ + length_ - n, text, static_cast<size_t>(n)) == 0) length_ -= n;
  buffer_[length_] = 0;
}

void cStr::Replace(char a, char b) {
  if (a == 0) return;
  for (int i = 0; i < length_; ++i)
    if (buffer_[i] == a) {
      buffer_[i] = b;
      // A zero written into the text ends it there.
      if (b == 0) {
        length_ = i;
        return;
      }
    }
}

void cStr::ReplaceChars(const char* set, char c) {
  if (!set || !*set) return;
  for (int i = 0; i < length_; ++i)
    if (std::strchr(set, buffer_[i])) {
      buffer_[i] = c;
      if (c == 0) {
        length_ = i;
        return;
      }
    }
}

// Matches are counted first so that the buffer is sized once, then the result is written from the
// copy, so inserted text is not searched again. Replacing "." by "::" in "a.b.c" counts 2,
// reserves for 5 + 1 * 2 + 2 = 9 and ends with length 7. A null repl deletes the matches.
int cStr::Replace(const char* find, const char* repl) {
  // An empty pattern matches nowhere (it would never advance).
  if (!find || !*find) return 0;
  cStr copy(*this);
  int f = static_cast<int>(std::strlen(find));
  int r = repl ? static_cast<int>(std::strlen(repl)) : 0;
  int count = 0;
  for (int p = 0; p < copy.length_;) {
    if (copy.length_ - p >= f && std::memcmp(copy.buffer_ + p, find, static_cast<size_t>(f)) == 0) {
      ++count;
      p += f;
    } else {
      ++p;
    }
  }
  if (count == 0) return 0;
  int needed = length_ + (r - f) * count + 2;
  if (capacity_ < needed) Reserve(needed, false);
  int out = 0, done = 0;
  for (int p = 0; p < copy.length_;) {
    if (copy.length_ - p >= f && std::memcmp(copy.buffer_ + p, find, static_cast<size_t>(f)) == 0) {
      if (r) std::memcpy(buffer_ + out, repl, static_cast<size_t>(r));
      out += r;
      p += f;
      ++done;
    } else {
      buffer_[out++] = copy.buffer_[p++];
    }
  }
  buffer_[out] = 0;
  length_ = out;
  return done;
}

// The separator stays on the result: "a/b.txt" gives "a/", and a text without a separator gives
// the empty string.
cStr cStr::GetPath() const {
  int s = LastSeparator(buffer_, length_);
  return s < 0 ? cStr() : Mid(0, s + 1);
}

cStr cStr::GetFileName() const {
  // The last character is left out of the search, so a trailing separator does not empty the name:
  // "a/b/" gives "b/".
  int s = LastSeparator(buffer_, length_ - 1);
  return s < 0 ? *this : Mid(s + 1, length_ - s - 1);
}

cStr cStr::GetFileTitle() const {
  int s = LastSeparator(buffer_, length_ - 1);
  int start = s + 1;
  // Stops at the first dot of the name, so "a/b.tar.gz" gives "b", whereas GetExtension looks for
  // the last dot and gives "gz".
  int end = start;
  while (end < length_ && buffer_[end] != '.') ++end;
  return Mid(start, end - start);
}

cStr cStr::GetExtension() const {
  // A dot that is the very last character is not searched, so "name." has no extension.
  int d = LastChar(buffer_, length_ - 1, '.');
  return d < 0 ? cStr() : Mid(d + 1, length_ - d - 1);
}

void cStr::StripExtension() {
  int d = LastChar(buffer_, length_, '.');
  if (d < 0) return;
  length_ = d;
  buffer_[d] = 0;
}

void cStr::SetExtension(const char* ext) {
  if (!ext) return;
  StripExtension();
  // The extension may be given with or without its dot.
  if (ext[0] != '.') *this += '.';
  *this += ext;
}

void cStr::DefaultExtension(const char* ext) {
  if (!ext || LastChar(buffer_, length_, '.') >= 0) return;
  if (ext[0] != '.') *this += '.';
  *this += ext;
}

// Cuts at the separator and removes it too, unlike GetPath: "a/b.txt" becomes "a". Without a
// separator the text becomes empty.
void cStr::StripFileName() {
  int s = LastSeparator(buffer_, length_);
  if (s <= 0) s = 0;
  length_ = s;
  buffer_[s] = 0;
}

void cStr::StripPath() {
  int s = LastSeparator(buffer_, length_);
  if (s < 0) return;
  *this = buffer_ + s + 1;
}

void cStr::AppendPath(const char* part) {
  if (!part || !*part) return;
  if (part >= buffer_ && part < buffer_ + capacity_) {
    cStr copy(part);
    AppendPath(copy.c_str());
    return;
  }
  // An absolute path given to an empty string is a whole path: kept as it stands, so a Linux path
  // such as "/home/user/model.obj" does not turn into one relative to the current folder.
  if (length_ == 0 && part[0] == '/') {
    *this = part;
    return;
  }
  int n = static_cast<int>(std::strlen(part));
  // Two extra bytes: a joining separator and the closing zero.
  if (capacity_ < length_ + n + 2) Reserve(length_ + n + 2, true);
  if (length_ > 0 && !IsSeparator(buffer_[length_ - 1])) buffer_[length_++] = '\\';
  // One leading separator is dropped, since the join has already supplied it: "a" and "/b/c" give
  // "a\b\c".
  const char* p = IsSeparator(part[0]) ? part + 1 : part;
  for (; *p; ++p) buffer_[length_++] = *p == '/' ? '\\' : *p;
  buffer_[length_] = 0;
}

void cStr::SetPath(const char* folder) {
  // The name must be taken before the assignment overwrites the text. Setting "y" on "x/a.txt"
  // gives "y\a.txt".
  cStr name = GetFileName();
  *this = folder;
  AppendPath(name.c_str());
}

void cStr::DefaultPath(const char* folder) {
  // A text that contains any separator already has a path and is left alone.
  if (!GetPath().IsEmpty()) return;
  cStr copy(*this);
  *this = folder;
  AppendPath(copy.c_str());
}

void cStr::Copy(char* dst, const char* src, int size) {
  if (!src) {
    cWarning("cStr::Copy(): Fm is NULL");
    return;
  }
  if (size < 1) {
    cWarning("cStr::Copy(): Size < 1");
    return;
  }
  int i = 0;
  while (i < size - 1 && src[i]) {
    dst[i] = src[i];
    ++i;
  }
  dst[i] = 0;
  // This writes the last byte even for a short text, so dst must really have size bytes; the bytes
  // between the two zeros are not touched.
  dst[size - 1] = 0;
}

// The text is complete in the work buffer before dst is written, so an argument may point into
// dst. With size 8, a text of 12 characters leaves 7 in dst and returns 8, while one of 7 fits and
// returns 7.
int cStr::Printf(char* dst, int size, const char* format, ...) {
  char work[kWorkSize];
  va_list args;
  va_start(args, format);
  int full = format ? std::vsnprintf(work, kWorkSize, format, args) : 0;
  va_end(args);
  if (!format) work[0] = 0;
  int n = full;
  if (full < 0) {
    work[0] = 0;
    n = 0;
    cMessage("cStr::Printf: Buffer is overflowed");
  } else if (full >= kWorkSize) {
    // The text goes on cut to the work buffer rather than ending the program.
    n = kWorkSize - 1;
    cMessage("cStr::Printf: Buffer is overflowed");
  }
  if (n >= size) {
    cWarning("cStr::Printf: Formatted Buffer[%i] exceeds reserved Str[%i]", full, size);
    n = size;
  }
  Copy(dst, work, size);
  return n;
}

// The work buffer lets the arguments point into this string's own text, which is replaced only
// after formatting. A cut text is still stored, though the result is -1.
int cStr::FormatV(const char* format, va_list args) {
  char work[kWorkSize];
  int r = cVsnprintf(work, kWorkSize - 1, format, args);
  *this = work;
  return r;
}

int cStr::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = FormatV(format, args);
  va_end(args);
  return r;
}

int cVsnprintf(char* buffer, int size, const char* format, va_list args) {
  if (!buffer || size <= 0) return -1;
  if (!format) {
    buffer[0] = 0;
    return 0;
  }
  va_list copy;
  // Formatting uses up a va_list, so a copy is spent and the caller's list stays usable.
  va_copy(copy, args);
  int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, copy);
  va_end(copy);
  if (n < 0) {
    buffer[0] = 0;
    return -1;
  }
  // vsnprintf returns the full length without the closing zero, so a length equal to size was
  // already cut: with size 8, 7 characters return 7 and 8 return -1.
  return n >= size ? -1 : n;
}

cStr cStrf(const char* format, ...) {
  cStr s;
  va_list args;
  va_start(args, format);
  s.FormatV(format, args);
  va_end(args);
  return s;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
cStr cStrFromFloat(float x, int decimals) {
  // The doubled percent sign comes out as one, so 3 decimals build the format "%.3f"; a negative
  // count is taken as 0.
  cStr format = cStrf("%%.%df", decimals < 0 ? 0 : decimals);
  return cStrf(format.c_str(), static_cast<double>(x));
}

cStr cStrFromDouble(double x, int decimals) {
  cStr format = cStrf("%%.%df", decimals < 0 ? 0 : decimals);
  return cStrf(format.c_str(), x);
}
#pragma GCC diagnostic pop

// The separator goes between values only: 1 and 2.5 with 2 decimals and ", " give "1.00, 2.50".
// Null values give the empty string, and a null separator adds nothing.
cStr cFormatFloats(const float* values, int count, int decimals, const char* sep) {
  cStr s;
  for (int i = 0; values && i < count; ++i) {
    if (i > 0) s += sep;
    s += cStrFromFloat(values[i], decimals);
  }
  return s;
}

cStr cFormatDoubles(const double* values, int count, int decimals, const char* sep) {
  cStr s;
  for (int i = 0; values && i < count; ++i) {
    if (i > 0) s += sep;
    s += cStrFromDouble(values[i], decimals);
  }
  return s;
}

cStr cFormatInts(const int32_t* values, int count, const char* sep) {
  cStr s;
  for (int i = 0; values && i < count; ++i) {
    if (i > 0) s += sep;
    s += cStrf("%d", values[i]);
  }
  return s;
}

cStr cVec2::Format(int decimals) const {
  // Gathered into an array so that the formatter does not depend on how the members are laid out.
  float v[2] = {x, y};
  return cFormatFloats(v, 2, decimals, " ");
}

cStr cVec3::Format(int decimals) const {
  float v[3] = {x, y, z};
  return cFormatFloats(v, 3, decimals, " ");
}

// Adds no separator before the vector, so the caller supplies one where needed; returning s allows
// calls to be chained.
cStr& cStrAppendVec2(cStr& s, const cVec2& v) {
  s += v.Format(2);
  return s;
}

cStr& cStrAppendVec3(cStr& s, const cVec3& v) {
  s += v.Format(2);
  return s;
}

}  // namespace comms
