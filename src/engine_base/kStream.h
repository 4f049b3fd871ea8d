// The engine's byte streams: node streams of models and effects, primitives and resources held in memory
// are read and written through them.
//
// Values travel little-endian with no padding, tags or alignment between them:
//   bool            1 byte, 1 or 0 (on reading any non-zero byte is true)
//   unsigned char   1 byte
//   uint16_t        2 bytes
//   int32_t         4 bytes, two's complement
//   uint32_t        4 bytes
//   float           4 bytes, IEEE 754 single
//   double          8 bytes, IEEE 754 double
//   C string        written only: u32 length (characters without the terminator), then the characters;
//                   no terminator; a null string is written as length 0
// A stream knows nothing of records; the node stream's reader reads strings back (u32 length, bytes).
//
// Errors show only in results: a failed open gives false, failed reads and writes give 0 bytes. Streams live
// on the stack of the operation that uses them and are not copied.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win/File.h"

class InStream {
 public:
  InStream() = default;
  virtual ~InStream() = default;
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;

  virtual bool Close() = 0;
  // Back to the first byte; true when the stream could rewind. The count of bytes read starts again at 0.
  virtual bool Reset() { return false; }
  virtual int32_t GetTotalSize() const = 0;
  virtual bool IsEndOfStream() const = 0;
  // Reads up to `bytes` bytes into the buffer; returns the bytes actually read.
  virtual uint32_t OnRead(void* buffer, uint32_t bytes) = 0;
  // Moves forward without reading.
  virtual void OnSkip(uint32_t /*bytes*/) {}

  // OnRead, counted.
  uint32_t Read(void* buffer, uint32_t bytes);
  // OnSkip; the bytes are counted whether or not the stream could skip them.
  void Skip(uint32_t bytes);

  // Each reads the value's width; a short read fills only the bytes that arrived.
  InStream& operator>>(bool& v);
  InStream& operator>>(unsigned char& v);
  InStream& operator>>(uint16_t& v);
  InStream& operator>>(int32_t& v);
  InStream& operator>>(uint32_t& v);
  InStream& operator>>(float& v);
  InStream& operator>>(double& v);

  // True while the stream has not reached its end.
  explicit operator bool() const { return !IsEndOfStream(); }

 protected:
  int32_t GetTotalBytesRead() const { return bytesRead_; }
  void ResetBytesRead() { bytesRead_ = 0; }

 private:
  int32_t bytesRead_ = 0;
};

class OutStream {
 public:
  OutStream() = default;
  virtual ~OutStream() = default;
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;

  // Writes the bytes; returns the bytes actually written.
  virtual uint32_t OnWrite(const void* data, uint32_t bytes) = 0;

  // OnWrite, counted.
  uint32_t Write(const void* data, uint32_t bytes);

  OutStream& operator<<(bool v);
  OutStream& operator<<(unsigned char v);
  OutStream& operator<<(uint16_t v);
  OutStream& operator<<(int32_t v);
  OutStream& operator<<(uint32_t v);
  OutStream& operator<<(float v);
  OutStream& operator<<(double v);
  // u32 length, then the characters (none for a null or empty string).
  OutStream& operator<<(const char* s);

  // Bytes written through Write and operator<<.
  int32_t GetTotalBytesWritten() const { return bytesWritten_; }

 private:
  int32_t bytesWritten_ = 0;
};

// A file read from its start. The size is taken when the file is opened.
class FInStream : public InStream {
 public:
  FInStream() = default;
  explicit FInStream(const char* fileName);
  ~FInStream() override;

  // Opens an existing file for reading; false (no file, size 0) when it cannot be opened.
  bool OpenFile(const char* fileName);
  // False when no file is open or closing fails (the handle is then kept).
  bool Close() override;
  // Moves to the start of the file; false when no file is open.
  bool Reset() override;
  int32_t GetTotalSize() const override { return static_cast<int32_t>(size_); }
  DWORD GetFileSize() const { return size_; }
  // The bytes read since opening (or the last Reset) reach the file size.
  bool IsEndOfStream() const override;
  uint32_t OnRead(void* buffer, uint32_t bytes) override;
  void OnSkip(uint32_t bytes) override;
  bool NoFile() const { return file_ == INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD size_ = 0;
};

// A file written from its start, replacing any file of that name.
class FOutStream : public OutStream {
 public:
  FOutStream() = default;
  explicit FOutStream(const char* fileName);
  ~FOutStream() override;

  // Checks a read-only target out of version control first (the resource manager's CheckOut), then creates
  // the file. False when the target stays read-only or cannot be created; nothing is written then.
  bool OpenFile(const char* fileName);
  // False when no file is open or closing fails (the handle is then kept).
  bool CloseFile();
  uint32_t OnWrite(const void* data, uint32_t bytes) override;
  bool NoFile() const { return file_ == INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Counts what is written and keeps nothing: measures a record's payload before it is written.
class CountStream : public OutStream {
 public:
  CountStream() = default;
  uint32_t OnWrite(const void* data, uint32_t bytes) override;
  int32_t GetNBytes() const { return nBytes_; }
  bool Reset() {
    nBytes_ = 0;
    return true;
  }

 private:
  int32_t nBytes_ = 0;
};

// Writes into one process-wide buffer that only grows and lives until exit. A new MemOutStream starts at the
// buffer's start; a MemInStream constructed without arguments then reads what was written (the way a
// subtree is copied through memory: measure with a CountStream, write, read back).
//
// Nesting: a MemOutStream made while another is alive saves the bytes the outer one has written and puts
// them back when it ends, so the outer stream goes on as if the inner one had never been there. Read an
// inner stream's bytes back (MemInStream without arguments) while the inner MemOutStream is still alive.
class MemOutStream : public OutStream {
 public:
  // Grows the shared buffer to `size` bytes when it is smaller, then starts writing at its start.
  explicit MemOutStream(int32_t size);
  ~MemOutStream() override;
  // Stores what fits between the write position and the buffer's capacity; the rest is dropped.
  uint32_t OnWrite(const void* data, uint32_t bytes) override;

  static unsigned char* s_pBuf;
  static int32_t s_BufSize;
  static int32_t s_BufPos;

 private:
  // The outer stream's bytes while this one is alive.
  std::vector<unsigned char> saved_;
  bool nested_ = false;
  static int32_t s_Live;
};

// Reads bytes held in memory.
class MemInStream : public InStream {
 public:
  // Reads the given bytes (not owned; they must outlive the stream).
  MemInStream(const unsigned char* data, int32_t size);
  // Reads what the last MemOutStream wrote into the shared buffer, as it is now. The bytes are copied, so
  // later MemOutStreams may reuse the buffer while this stream is read.
  MemInStream();

  // Does nothing; false.
  bool Close() override { return false; }
  // Position 0 and the count of bytes read 0; true.
  bool Reset() override;
  int32_t GetTotalSize() const override { return size_; }
  bool IsEndOfStream() const override { return pos_ >= size_; }
  uint32_t OnRead(void* buffer, uint32_t bytes) override;
  // Advances without bound: a position past the end reads nothing and is the end of the stream.
  void OnSkip(uint32_t bytes) override;

 protected:
  // Starts reading other bytes (not owned) from position 0 with the count of bytes read at 0.
  void Assign(const unsigned char* data, int32_t size);

 private:
  const unsigned char* data_ = nullptr;
  int32_t size_ = 0;
  int64_t pos_ = 0;
  std::vector<unsigned char> copy_;
};
