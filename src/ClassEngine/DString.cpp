/*
 * Implements a string that owns one pool block, whose recorded capacity must match the size given
 * to the pool. Assign, Add and Replace compute their need in 64 bits, let Reserve enlarge the
 * block, then copy the bytes in. Text that lies inside the string's own block is copied out first,
 * because the block may move or be freed. Number and format variants render into a local buffer
 * and pass the result on.
 */
#include "ClassEngine/DString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ClassEngine/pool.h"
#include "engine_base/FilePath.h"
#include "platform/win/Assert.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/File.h"

namespace {

constexpr int32_t kFormatBuffer = 4096;

// Length of a text that a string can hold; a longer one is treated like an exhausted heap.
int32_t TextLength(const char* text) {
  size_t n = std::strlen(text);
  if (n >= size_t(INT32_MAX)) throw std::bad_alloc();
  return int32_t(n);
}

// A need of len + extra + 1 bytes, checked against what a 32-bit capacity can express.
int32_t Need(int32_t len, int64_t extra) {
  int64_t n = int64_t(len) + extra + 1;
  if (n > INT32_MAX) throw std::bad_alloc();
  return int32_t(n);
}

}  // namespace

// Emptying the source leaves the block with one owner, so it is not released twice.
DString::DString(DString&& other) noexcept : buf(other.buf), len(other.len), capacity(other.capacity) {
  other.buf = nullptr;
  other.len = other.capacity = 0;
}

DString& DString::operator=(const DString& other) {
  if (this != &other) Assign(other);
  return *this;
}

DString& DString::operator=(DString&& other) noexcept {
  // Without this test, moving a string onto itself would free the very block it is about to take.
  if (this != &other) {
    Free();
    buf = other.buf;
    len = other.len;
    capacity = other.capacity;
    other.buf = nullptr;
    other.len = other.capacity = 0;
  }
  return *this;
}

// Compares addresses as integers, since ordering pointers into different blocks is not defined by
// the language. The whole capacity counts, not just the text.
bool DString::Holds(const char* p) const {
  uintptr_t a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(buf);
  return buf && a >= b && a < b + uintptr_t(capacity);
}

void DString::Reserve(int32_t n) {
  if (capacity >= n) return;
  int64_t size;
  if (n < 8)
    size = 8;
  else if (n < 16)
    size = 16;
  else if (n < 32)
    size = 32;
  else if (n < 64)
    size = 64;
  else if (n < 128)
    size = 128;
  else
    size = (int64_t(n) + 15) / 16 * 16;
  // For n = 513 the size is first 528, then (528 + 264 + 128) / 16 * 16 = 912.
  if (size > 512) size = (size + size / 2 + 128) / 16 * 16;
  if (size > INT32_MAX) size = INT32_MAX;
  buf = static_cast<char*>(GetStringPool()->Realloc(buf, capacity, int32_t(size)));
  // Needs len below the new size; for a string that had no block it makes the fresh one a valid
  // empty text.
  buf[len] = 0;
  capacity = int32_t(size);
}

void DString::Assign(const char* text) {
  if (!text) return;
  if (!*text) {
    Free();
    return;
  }
  if (Holds(text)) {  // a part of this very string: copy it out before the block changes
    std::string copy(text);
    Assign(copy.c_str());
    return;
  }
  // A long text's block is not kept for a shorter one.
  if (len > 256) Free();
  int32_t n = TextLength(text);
  // Set before Reserve, which writes its terminator at buf[len]; the need of n + 1 bytes keeps
  // that inside the block.
  len = n;
  Reserve(Need(n, 0));
  std::memcpy(buf, text, size_t(n) + 1);
}

void DString::Assign(const DString& other) {
  if (other.buf)
    Assign(other.buf);
  else
    Clear();
}

void DString::AssignInt(int32_t value) {
  // The longest value, "-2147483648", takes 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  Assign(text);
}

void DString::Add(const char* text) {
  if (!text) return;
  if (Holds(text)) {
    std::string copy(text);
    Add(copy.c_str());
    return;
  }
  int32_t n = TextLength(text);
  Reserve(Need(len, n));
  // The extra byte brings the terminator along, so len can simply be advanced afterwards.
  std::memcpy(buf + len, text, size_t(n) + 1);
  len += n;
}

void DString::Add(const DString& other) {
  if (other.buf) Add(other.buf);
}

void DString::Add(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  Add(text);
}

void DString::AddFormat(const char* format, ...) {
  if (!format) return;
  char text[kFormatBuffer];
  va_list args;
  va_start(args, format);
  // Rendering locally first lets the arguments point into this string, whose block Add may move.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Add(text);
}

void DString::Replace(const char* from, const char* to) {
  if (!buf || !from || !*from || !to) return;
  if (Holds(from) || Holds(to)) {
    std::string f(from), t(to);
    Replace(f.c_str(), t.c_str());
    return;
  }
  int32_t lf = TextLength(from), lt = TextLength(to);
  int32_t pos = 0;
  while (const char* hit = std::strstr(buf + pos, from)) {
    // Kept as an offset because Reserve may move the block and leave hit dangling.
    int32_t at = int32_t(hit - buf);
    Reserve(Need(len, int64_t(lt) - lf));
    // Moves the tail with its terminator. Replacing "-" by "--" in "a-b-c" moves four bytes at the
    // first hit, resumes at offset 3 and ends with "a--b--c".
    std::memmove(buf + at + lt, buf + at + lf, size_t(len - at - lf) + 1);
    std::memcpy(buf + at, to, size_t(lt));
    len = int32_t(std::strlen(buf));
    pos = at + lt;
  }
}

void DString::ReplaceFormat(const char* from, const char* dst, ...) {
  if (!dst) return;
  (void)MV_ASSERT(strlen(dst)<4000);
  char ccc[kFormatBuffer];
  va_list args;
  va_start(args, dst);
  std::vsnprintf(ccc, sizeof ccc, dst, args);
  va_end(args);
  (void)MV_ASSERT(strlen(ccc)<4000);
  Replace(from, ccc);
}

// The capacity must be passed before it is zeroed, as it tells the pool the block's size.
void DString::Free() {
  GetStringPool()->Free(buf, capacity);
  buf = nullptr;
  len = capacity = 0;
}

bool DString::ReadFromFile(const char* path) {
  Clear();
  if (!path) return false;
  HANDLE h = FileOpenRead(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = FileGetSize(h);
  // 0xFFFFFFFF is the failure answer; anything from 2 GB on cannot be held with its terminator.
  if (size >= DWORD(INT32_MAX)) {
    FileClose(h);
    return false;
  }
  // The size check above keeps this sum within 32 bits. An empty file still gets a block and
  // counts as read.
  Reserve(int32_t(size) + 1);
  int32_t total = 0;
  while (total < int32_t(size)) {
    // A read may deliver less than asked, so the loop continues from total; len is set from what
    // arrived.
    int32_t got = FileRead(h, buf + total, int32_t(size) - total);
    if (got <= 0) break;
    total += got;
  }
  buf[total] = 0;
  len = total;
  FileClose(h);
  return true;
}

bool DString::WriteToFile(const char* path) const {
  if (!path || !*path) return false;
  // A string without text passes a size of zero, whatever buf is.
  return platform::ReplaceFileContents(path, buf, buf && len > 0 ? size_t(len) : 0);
}
