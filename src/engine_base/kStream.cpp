/*
 * Moves typed values and raw bytes between the engine and files or memory. The shift operators
 * hand a value's own bytes to Read or Write, which call the concrete stream's OnRead or OnWrite
 * and add the returned byte count to a running total. FInStream judges its end by that total,
 * while MemInStream keeps a position of its own. Memory output streams share one static buffer and
 * write position, so nested ones must end in the reverse order of their creation.
 */
#include "engine_base/kStream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "engine_base/kResourceManager.h"

// Values are copied in the machine's own byte order, which the stored form fixes as little-endian.
static_assert(std::endian::native == std::endian::little, "stream values are stored little-endian");

namespace {

// Goes through Read, not OnRead, so that the bytes are counted. If only 2 bytes of an int32_t
// arrive, its low two bytes change and the upper two keep their old value.
template <typename T>
InStream& ReadValue(InStream& s, T& v) {
  s.Read(&v, sizeof(T));
  return s;
}

template <typename T>
OutStream& WriteValue(OutStream& s, const T& v) {
  s.Write(&v, sizeof(T));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// InStream

uint32_t InStream::Read(void* buffer, uint32_t bytes) {
  uint32_t got = OnRead(buffer, bytes);
  bytesRead_ += static_cast<int32_t>(got);
  return got;
}

void InStream::Skip(uint32_t bytes) {
  OnSkip(bytes);
  bytesRead_ += static_cast<int32_t>(bytes);
}

InStream& InStream::operator>>(bool& v) {
  // The byte is read into an unsigned char because a stored value such as 7 is not a valid bool
  // representation. When nothing arrives, v stays as it was.
  unsigned char b = v ? 1 : 0;
  uint32_t got = Read(&b, 1);
  if (got == 1) v = b != 0;
  return *this;
}

InStream& InStream::operator>>(unsigned char& v) { return ReadValue(*this, v); }
InStream& InStream::operator>>(uint16_t& v) { return ReadValue(*this, v); }
InStream& InStream::operator>>(int32_t& v) { return ReadValue(*this, v); }
InStream& InStream::operator>>(uint32_t& v) { return ReadValue(*this, v); }
InStream& InStream::operator>>(float& v) { return ReadValue(*this, v); }
InStream& InStream::operator>>(double& v) { return ReadValue(*this, v); }

// ---------------------------------------------------------------------------------------------------------
// OutStream

uint32_t OutStream::Write(const void* data, uint32_t bytes) {
  uint32_t put = OnWrite(data, bytes);
  bytesWritten_ += static_cast<int32_t>(put);
  return put;
}

OutStream& OutStream::operator<<(bool v) {
  unsigned char b = v ? 1 : 0;
  return WriteValue(*this, b);
}

OutStream& OutStream::operator<<(unsigned char v) { return WriteValue(*this, v); }
OutStream& OutStream::operator<<(uint16_t v) { return WriteValue(*this, v); }
OutStream& OutStream::operator<<(int32_t v) { return WriteValue(*this, v); }
OutStream& OutStream::operator<<(uint32_t v) { return WriteValue(*this, v); }
OutStream& OutStream::operator<<(float v) { return WriteValue(*this, v); }
OutStream& OutStream::operator<<(double v) { return WriteValue(*this, v); }

// "box" takes 7 bytes: the length 3 in four bytes, then the three characters. A null or empty
// string takes just the four length bytes.
OutStream& OutStream::operator<<(const char* s) {
  uint32_t length = s ? static_cast<uint32_t>(std::strlen(s)) : 0;
  WriteValue(*this, length);
  if (length > 0) Write(s, length);
  return *this;
}

// ---------------------------------------------------------------------------------------------------------
// FInStream

FInStream::FInStream(const char* fileName) { OpenFile(fileName); }

FInStream::~FInStream() { Close(); }

bool FInStream::OpenFile(const char* fileName) {
  // A stream holds one file: the one open before is closed rather than leaked.
  if (!NoFile()) Close();
  file_ = INVALID_HANDLE_VALUE;
  size_ = 0;
  if (!fileName || !*fileName) return false;
  file_ = platform::OpenFileForRead(fileName);
  if (NoFile()) return false;
  DWORD size = platform::GetFileSize(file_);
  // 0xFFFFFFFF is how the size query reports failure. The size then becomes 0, so the stream
  // counts as ended at once, although OnRead would still ask the file for bytes.
  size_ = size == 0xFFFFFFFFu ? 0 : size;
  ResetBytesRead();
  return true;
}

bool FInStream::Close() {
  if (NoFile()) return false;
  if (!platform::CloseHandle(file_)) return false;
  file_ = INVALID_HANDLE_VALUE;
  return true;
}

bool FInStream::Reset() {
  if (NoFile()) return false;
  platform::SetFilePointer(file_, 0, FILE_BEGIN);
  // Reading starts over, so the end of the stream is measured from the start again.
  ResetBytesRead();
  return true;
}

// Skipped bytes count too: in a 10-byte file, Skip(12) brings the total to 12 and the end is
// reached. Widening both sides lets the signed total and the unsigned size compare by value.
bool FInStream::IsEndOfStream() const { return int64_t(GetTotalBytesRead()) >= int64_t(size_); }

uint32_t FInStream::OnRead(void* buffer, uint32_t bytes) {
  if (NoFile() || bytes == 0) return 0;
  DWORD got = 0;
  if (!platform::ReadFile(file_, buffer, bytes, &got)) return 0;
  return got;
}

void FInStream::OnSkip(uint32_t bytes) {
  if (NoFile()) return;
  while (bytes > 0) {
    // The move distance is a signed 32-bit number, so a larger skip is split: 3000000000 bytes
    // become steps of 2147483647 and 852516353.
    uint32_t step = std::min<uint32_t>(bytes, INT32_MAX);
    platform::SetFilePointer(file_, static_cast<int32_t>(step), FILE_CURRENT);
    bytes -= step;
  }
}

// ---------------------------------------------------------------------------------------------------------
// FOutStream

FOutStream::FOutStream(const char* fileName) { OpenFile(fileName); }

FOutStream::~FOutStream() { CloseFile(); }

bool FOutStream::OpenFile(const char* fileName) {
  if (!NoFile()) CloseFile();
  file_ = INVALID_HANDLE_VALUE;
  if (!fileName || !*fileName) return false;
  // A read-only target is an engine file under version control: it is checked out first, and when that
  // fails the file is not overwritten (CheckOut has logged why).
  // Without the manager (before it is set up or after it is gone) a read-only target is left alone too.
  if (IRM) {
    // A missing file yields INVALID_FILE_ATTRIBUTES, which is -1 as an int and differs from
    // CHECKOUT_FAILED (-2), so a new file can still be created.
    if (IRM->CheckOut(fileName) == CHECKOUT_FAILED) return false;
  } else {
    DWORD attributes = platform::GetFileAttributes(fileName);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  }
  file_ = platform::OpenFileForWrite(fileName, true);
  return !NoFile();
}

bool FOutStream::CloseFile() {
  if (NoFile()) return false;
  if (!platform::CloseHandle(file_)) return false;
  file_ = INVALID_HANDLE_VALUE;
  return true;
}

uint32_t FOutStream::OnWrite(const void* data, uint32_t bytes) {
  if (NoFile() || bytes == 0) return 0;
  DWORD put = 0;
  if (!platform::WriteFile(file_, data, bytes, &put)) return 0;
  return put;
}

// ---------------------------------------------------------------------------------------------------------
// CountStream

uint32_t CountStream::OnWrite(const void*, uint32_t bytes) {
  nBytes_ += static_cast<int32_t>(bytes);
  return bytes;
}

// ---------------------------------------------------------------------------------------------------------
// MemOutStream

unsigned char* MemOutStream::s_pBuf = nullptr;
int32_t MemOutStream::s_BufSize = 0;
int32_t MemOutStream::s_BufPos = 0;
// Number of MemOutStreams now alive. Above zero, it tells the constructor that the buffer holds an
// outer stream's bytes.
int32_t MemOutStream::s_Live = 0;

MemOutStream::MemOutStream(int32_t size) {
  if (s_Live > 0 && s_pBuf) {
    nested_ = true;
    // Must come before the buffer is replaced or the position returns to 0, since both are still
    // the outer stream's here.
    saved_.assign(s_pBuf, s_pBuf + s_BufPos);
  }
  ++s_Live;
  if (size < 0) size = 0;
  // Growing does not carry the old contents over; a nested stream has them in saved_. With 10
  // bytes written by the outer stream and an inner size beyond the capacity, the destructor copies
  // those 10 into the new buffer and sets the position back to 10.
  if (!s_pBuf || s_BufSize < size) {
    delete[] s_pBuf;
    s_pBuf = new unsigned char[size_t(size) + 1];
    s_BufSize = size;
  }
  s_BufPos = 0;
}

MemOutStream::~MemOutStream() {
  --s_Live;
  // A stream that is not nested leaves buffer and position alone, so its bytes can still be read
  // back after it ends, until the next MemOutStream starts.
  if (nested_) {
    // The buffer only grows, so the outer stream's bytes fit where they were.
    if (!saved_.empty()) std::memcpy(s_pBuf, saved_.data(), saved_.size());
    s_BufPos = static_cast<int32_t>(saved_.size());
  }
}

uint32_t MemOutStream::OnWrite(const void* data, uint32_t bytes) {
  // The position never passes the capacity, so this cannot wrap. With capacity 8 and position 6, a
  // write of 5 bytes stores 2 and returns 2.
  uint32_t room = static_cast<uint32_t>(s_BufSize - s_BufPos);
  uint32_t n = std::min(bytes, room);
  if (n > 0) std::memcpy(s_pBuf + s_BufPos, data, n);
  s_BufPos += static_cast<int32_t>(n);
  return n;
}

// ---------------------------------------------------------------------------------------------------------
// MemInStream

MemInStream::MemInStream(const unsigned char* data, int32_t size) { Assign(data, size); }

MemInStream::MemInStream() {
  if (MemOutStream::s_pBuf && MemOutStream::s_BufPos > 0)
    copy_.assign(MemOutStream::s_pBuf, MemOutStream::s_pBuf + MemOutStream::s_BufPos);
  // The stream points into its own copy_, which must not change while it is being read. If nothing
  // was written, the size is 0 and the stream starts at its end.
  Assign(copy_.data(), static_cast<int32_t>(copy_.size()));
}

void MemInStream::Assign(const unsigned char* data, int32_t size) {
  data_ = data;
  // Null data or a negative size becomes an empty stream, so OnRead returns before it touches
  // data_.
  size_ = data && size > 0 ? size : 0;
  pos_ = 0;
  ResetBytesRead();
}

bool MemInStream::Reset() {
  pos_ = 0;
  ResetBytesRead();
  return true;
}

uint32_t MemInStream::OnRead(void* buffer, uint32_t bytes) {
  // A skip may have left the position past the end; without this test the remaining length would
  // be negative and turn into a huge unsigned count.
  if (pos_ >= size_) return 0;
  uint32_t n = static_cast<uint32_t>(std::min<int64_t>(bytes, size_ - pos_));
  if (n > 0) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

// The 64-bit position lets skips add up beyond the 32-bit range without wrapping back into the
// data.
void MemInStream::OnSkip(uint32_t bytes) { pos_ += bytes; }
