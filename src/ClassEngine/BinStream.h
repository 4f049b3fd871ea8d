// BinStream: the byte streams of the application's own binary files and buffers (the document file, undo
// records, pen files, "colors.dat", the object binary form of the class engine).
//
// Every value is little-endian. Positions and sizes are 32-bit signed counts of bytes.
//
// A stream is a plain object used by its own type (usually a local) and handed to readers and writers as a
// BinStream; it is never deleted through a BinStream pointer (the destructor is protected here).
//
// Implementations:
//   MemoryBinStream      a growable buffer from the string pool; independent read and write positions.
//   FileWriteBinStream   a file writer over the file-handle helpers.
//   FILE_WriteBinStream  a file writer that gathers writes in a 2 MiB buffer (for files written in many
//                        small pieces, such as the document file).
//   FileReadBinStream    a file reader over the file-handle helpers.
//
// Safe saving. A file writer never writes into its target directly: it writes a temporary file of a name
// no other file has, in the target's folder, and only a complete file is renamed over the target, so a save
// that stops half-way (a full disk, a crash) leaves the old file as it was.
//   - Constructed without a path, the temporary file lies in the current folder; SaveToFile (path) puts it
//     in place. Destroyed or cleared without SaveToFile, the temporary file is removed.
//   - Constructed with a path, the temporary file lies beside that path; Close (), Clear () or destruction
//     puts it in place.
// Every write, close and rename is checked; a failed one leaves the target untouched and the temporary file
// removed, and SaveToFile / Close answer false.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win/File.h"
#include "platform/win/Types.h"

class BinStream {
 public:
  // Appends n bytes (nothing for n <= 0 or null data).
  virtual void Write(const void* data, int32_t n) = 0;
  // Reads up to n bytes into the buffer; returns the number of bytes actually delivered.
  virtual int32_t Read(void* buffer, int32_t n) = 0;
  // Writes or moves the stream's content into a file; true when the file now holds it.
  virtual bool SaveToFile(const char* path) = 0;
  // Fills or opens the stream from a file; true when the file was read or opened.
  virtual bool LoadFromFile(const char* path) = 0;
  // Total size of the stream's content.
  virtual int32_t Size() const = 0;
  virtual void SetReadPos(int32_t pos) = 0;
  virtual void SetWritePos(int32_t pos) = 0;
  // Bytes read so far / the read position.
  virtual int32_t GetReadPos() const = 0;
  // Bytes written so far / the write position.
  virtual int32_t GetWritePos() const = 0;
  // The bytes of an in-memory stream; null for file streams.
  virtual BYTE* GetData() = 0;
  // Releases the content or closes the file.
  virtual void Clear() = 0;

  // Typed writers: the low 1, 2 or 4 bytes of the value, least significant first.
  void WriteBYTE(DWORD value);
  void WriteWORD(DWORD value);
  void WriteDWORD(DWORD value);
  // Typed readers: bytes that the stream does not deliver read as 0 (a read at the end gives 0).
  BYTE ReadBYTE();
  WORD ReadWORD();
  DWORD ReadDWORD();

 protected:
  BinStream() = default;
  ~BinStream() = default;
  BinStream(const BinStream&) = delete;
  BinStream& operator=(const BinStream&) = delete;
};

// A stream in memory. Writing at writePos grows the block (see Reserve); size is the end of the furthest
// write. Writing after SetWritePos to an earlier position overwrites without shrinking size; writing past
// size fills the gap with zero bytes.
class MemoryBinStream : public BinStream {
 public:
  MemoryBinStream() = default;
  ~MemoryBinStream() { Clear(); }

  void Write(const void* data, int32_t n) override;
  // Copies min(n, size - readPos) bytes (none when that is negative) and advances readPos by that count.
  int32_t Read(void* buffer, int32_t n) override;
  // Writes the size bytes into the file (safely, see the top of this file).
  bool SaveToFile(const char* path) override;
  // Replaces the content by the file's bytes, positions 0. False (and an empty stream) when the file cannot
  // be opened or is larger than a stream holds; false with the bytes that were read when it reads short.
  bool LoadFromFile(const char* path) override;
  int32_t Size() const override { return size_; }
  // Negative positions become 0.
  void SetReadPos(int32_t pos) override { readPos_ = pos < 0 ? 0 : pos; }
  void SetWritePos(int32_t pos) override { writePos_ = pos < 0 ? 0 : pos; }
  int32_t GetReadPos() const override { return readPos_; }
  int32_t GetWritePos() const override { return writePos_; }
  BYTE* GetData() override { return data_; }
  // Returns the block to the string pool; every field becomes 0.
  void Clear() override;

  // Ensures a block of at least `needed` bytes. A need of at most 128 takes the smallest of 8, 16, 32, 64,
  // 128 that holds it (the string pool's size classes); a larger need takes needed + capacity / 2 (the old
  // capacity), so a stream filled 4 bytes at a time has the capacities 8, 16, 32, 64, 128, 196, 298, ...
  void Reserve(int32_t needed);
  int32_t GetCapacity() const { return capacity_; }

 private:
  BYTE* data_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  int32_t writePos_ = 0;
  int32_t readPos_ = 0;
};

// What the file writers share: a write-only stream whose bytes go to a temporary file that replaces the
// target when the stream ends (see the top of this file). Write counts every byte (GetWritePos, Size) even
// when the file could not be opened.
class TempFileWriteBinStream : public BinStream {
 public:
  // True while the temporary file is open.
  virtual bool IsOpened() const = 0;

  int32_t Read(void*, int32_t) override { return 0; }
  // Closes the temporary file and renames it over `path`. False when no file is open (a failed open, or a
  // second call), when a write failed, or when the file cannot be put in place; the stream is closed and
  // total is 0 afterwards in every case.
  bool SaveToFile(const char* path) override;
  bool LoadFromFile(const char*) override { return false; }
  int32_t Size() const override { return total_; }
  void SetReadPos(int32_t) override {}
  void SetWritePos(int32_t) override {}
  int32_t GetReadPos() const override { return 0; }
  int32_t GetWritePos() const override { return total_; }
  BYTE* GetData() override { return nullptr; }
  // Close (); its answer is dropped.
  void Clear() override { Close(); }

  // Ends the stream. With the path given at construction: the file is put in place; false when that
  // failed (the target is unchanged). Without one: the temporary file is removed (nothing was saved); true.
  // False when no file is open.
  bool Close();

 protected:
  // Names the temporary file (temp_ stays empty when no name could be made); the writer opens it.
  explicit TempFileWriteBinStream(const char* path);
  ~TempFileWriteBinStream() = default;

  // Closes the temporary file and resets the stream; then puts the file in place over `target`, or removes
  // it when target is null or a write failed.
  virtual bool Finish(const char* target) = 0;

  int32_t total_ = 0;
  bool failed_ = false;
  std::string target_;  // the path given at construction; empty for none
  std::string temp_;    // the temporary file while it exists
};

// A file writer over the file-handle helpers.
class FileWriteBinStream : public TempFileWriteBinStream {
 public:
  // Opens the temporary file: beside `path`, or in the current folder when path is null.
  explicit FileWriteBinStream(const char* path = nullptr);
  ~FileWriteBinStream() { Clear(); }

  bool IsOpened() const override { return handle_ != INVALID_HANDLE_VALUE; }

  void Write(const void* data, int32_t n) override;

 private:
  bool Finish(const char* target) override;

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A file writer over the runtime's buffered files that gathers writes in a 2 MiB buffer:
//   a write that would fill the buffer (n + fill >= bufferSize) first writes the waiting bytes;
//   a write larger than the buffer then goes to the file directly, a smaller one into the buffer.
// Temporary file, commit and counting as FileWriteBinStream.
// SaveToFile and Close write the waiting bytes first; Clear also frees the buffer.
class FILE_WriteBinStream : public TempFileWriteBinStream {
 public:
  static constexpr int32_t kBufferSize = 2097152;

  explicit FILE_WriteBinStream(const char* path = nullptr);
  ~FILE_WriteBinStream() { Clear(); }

  bool IsOpened() const override { return file_ != nullptr; }

  void Write(const void* data, int32_t n) override;

 private:
  bool Finish(const char* target) override;
  void WriteOut(const void* data, size_t n);

  std::FILE* file_ = nullptr;
  BYTE* buffer_ = nullptr;
  int32_t bufferSize_ = kBufferSize;
  int32_t fill_ = 0;
};

// A file reader over the file-handle helpers. The read position counts every byte asked for, delivered or
// not (a read past the end or on a file that did not open still advances it), so a reader that ran off the
// end of a truncated file can compare its position with Size; Read itself answers the bytes delivered.
class FileReadBinStream : public BinStream {
 public:
  FileReadBinStream() = default;
  // Opens the file for reading and takes its size.
  explicit FileReadBinStream(const char* path) { LoadFromFile(path); }
  ~FileReadBinStream() { Clear(); }

  bool IsOpened() const { return handle_ != INVALID_HANDLE_VALUE; }

  void Write(const void*, int32_t) override {}
  // Reads n bytes from the file position; bytes past the end leave the buffer as it was. Returns the
  // number of bytes the file delivered; the read position grows by n.
  int32_t Read(void* buffer, int32_t n) override;
  bool SaveToFile(const char*) override { return false; }
  // Closes any open file, then opens this one and takes its size (0 while no file is open).
  bool LoadFromFile(const char* path) override;
  int32_t Size() const override { return size_; }
  void SetReadPos(int32_t) override {}
  void SetWritePos(int32_t) override {}
  int32_t GetReadPos() const override { return total_; }
  int32_t GetWritePos() const override { return 0; }
  BYTE* GetData() override { return nullptr; }
  // Closes the file; position and size become 0.
  void Clear() override;

  // Moves the read position forward by n (back for a negative n, never before the start) and sets the
  // file position there. Returns n.
  virtual int32_t Skip(int32_t n);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  int32_t total_ = 0;
  int32_t size_ = 0;
};
