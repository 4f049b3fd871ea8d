#include "ClassEngine/BinStream.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "ClassEngine/pool.h"
#include "engine_base/FilePath.h"
#include "platform/win/Assert.h"
#include "platform/win/Path.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/Time.h"

namespace {

// a + b kept within 0 .. INT32_MAX (positions and counts never wrap).
int32_t AddClamped(int32_t a, int64_t b) {
  int64_t r = int64_t(a) + b;
  if (r < 0) return 0;
  if (r > INT32_MAX) return INT32_MAX;
  return int32_t(r);
}

// The folder part of a Windows-style path: up to and including its last '\', '/' or drive colon; empty for
// a bare file name.
std::string FolderOf(const char* path) {
  std::string p = path ? path : "";
  size_t cut = p.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

bool NameInUse(const std::string& name) {
  return platform::GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file name that nothing uses yet, in the folder of `target` (the current folder for null):
// "$$$" and 16 hex digits, extension ".$$$". Empty when no free name turned up.
std::string NewTempName(const char* target) {
  static std::atomic<uint32_t> counter{0};
  std::string folder = target ? FolderOf(target) : std::string();
  for (int attempt = 0; attempt < 32; ++attempt) {
    int64_t ticks = 0;
    platform::QueryPerformanceCounter(&ticks);
    uint64_t mix = uint64_t(ticks) * 0x9E3779B97F4A7C15ull;
    mix ^= uint64_t(counter.fetch_add(1) + 1) << 40;
    mix ^= uint64_t(reinterpret_cast<uintptr_t>(&counter)) >> 4;  // differs between processes
    char name[40];
    std::snprintf(name, sizeof name, "$$$%016llX.$$$", static_cast<unsigned long long>(mix));
    std::string path = folder + name;
    if (!NameInUse(path)) return path;
  }
  return {};
}

// Copies a whole file; false when any read, write or close fails.
bool CopyFileBytes(const std::string& from, const std::string& to) {
  HANDLE in = FileOpenRead(from.c_str());
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out = FileCreateWrite(to.c_str());
  if (out == INVALID_HANDLE_VALUE) {
    FileClose(in);
    return false;
  }
  constexpr int32_t kChunk = 1 << 16;
  std::unique_ptr<BYTE[]> chunk(new BYTE[kChunk]);
  bool ok = true;
  for (;;) {
    int32_t got = FileRead(in, chunk.get(), kChunk);
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (FileWrite(out, chunk.get(), got) != got) {
      ok = false;
      break;
    }
  }
  ok = FileClose(out) == 0 && ok;
  FileClose(in);
  return ok;
}

// Moves a finished temporary file over the target. When the rename fails and the temporary file lies in
// another folder (a writer made without a path writes in the current folder, which may be another volume),
// its bytes are copied into a temporary file beside the target and that one is renamed. The target changes
// only through a successful rename; the temporary files are gone afterwards either way.
bool PutInPlace(const std::string& temp, const char* target) {
  if (!target || !*target) {
    platform::DeleteFile(temp.c_str());
    return false;
  }
  if (platform::MoveFileReplace(temp.c_str(), target)) return true;
  bool ok = false;
  if (FolderOf(temp.c_str()) != FolderOf(target)) {
    platform::ReplacementFile beside(target);
    ok = beside.IsOpen() && CopyFileBytes(temp, beside.TempPath()) && beside.Commit();
  }
  platform::DeleteFile(temp.c_str());
  return ok;
}

// Puts the closed temporary file in place over `target`; removes it instead when the writing failed or
// there is no target. True when the file was put in place, or removed for want of a target. The temporary
// file made beside the same target is committed there (flushed to the disk and renamed).
bool EndTempFile(bool ok, const char* target, const std::string& temp) {
  if (ok && target && !platform::ReplacementTarget(temp).empty() &&
      platform::ReplacementTarget(temp) == platform::ResolvePath(target))
    return platform::CommitReplacement(temp);
  bool done;
  if (!ok || !target) {
    platform::DeleteFile(temp.c_str());
    done = ok && !target;
  } else {
    done = PutInPlace(temp, target);
  }
  platform::AbandonReplacement(temp);  // lets go of its lock: the file was moved or removed
  return done;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Typed helpers

void BinStream::WriteBYTE(DWORD value) {
  BYTE b = BYTE(value);
  Write(&b, 1);
}

void BinStream::WriteWORD(DWORD value) {
  BYTE b[2] = {BYTE(value), BYTE(value >> 8)};
  Write(b, 2);
}

void BinStream::WriteDWORD(DWORD value) {
  BYTE b[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  Write(b, 4);
}

BYTE BinStream::ReadBYTE() {
  BYTE b = 0;
  Read(&b, 1);
  return b;
}

WORD BinStream::ReadWORD() {
  BYTE b[2] = {};
  Read(b, 2);
  return WORD(b[0] | b[1] << 8);
}

DWORD BinStream::ReadDWORD() {
  BYTE b[4] = {};
  Read(b, 4);
  return DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
}

// ---------------------------------------------------------------------------------------------------------
// MemoryBinStream

void MemoryBinStream::Reserve(int32_t needed) {
  if (capacity_ >= needed) return;
  int32_t fresh;
  if (needed > 128) {
    fresh = AddClamped(needed, capacity_ / 2);
  } else {
    fresh = 8;
    while (fresh < needed) fresh *= 2;
  }
  data_ = static_cast<BYTE*>(GetStringPool()->Realloc(data_, capacity_, fresh));
  capacity_ = fresh;
}

void MemoryBinStream::Write(const void* data, int32_t n) {
  if (!data || n <= 0) return;
  if (!MV_ASSERT(int64_t(writePos_) + n <= INT32_MAX)) return;
  int32_t end = writePos_ + n;
  Reserve(end);
  // Bytes between the old end and a write position set beyond it read as zero, never as stale memory.
  if (writePos_ > size_) std::memset(data_ + size_, 0, size_t(writePos_ - size_));
  std::memmove(data_ + writePos_, data, size_t(n));
  writePos_ = end;
  if (size_ < end) size_ = end;
}

int32_t MemoryBinStream::Read(void* buffer, int32_t n) {
  int64_t count = int64_t(n) < int64_t(size_) - readPos_ ? int64_t(n) : int64_t(size_) - readPos_;
  if (count < 0 || !buffer) count = 0;
  if (count > 0) std::memcpy(buffer, data_ + readPos_, size_t(count));
  readPos_ += int32_t(count);
  return int32_t(count);
}

bool MemoryBinStream::SaveToFile(const char* path) {
  if (!path || !*path) return false;
  return platform::ReplaceFileContents(path, data_, size_t(size_));
}

bool MemoryBinStream::LoadFromFile(const char* path) {
  Clear();
  if (!path || !*path) return false;
  HANDLE h = FileOpenRead(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD fileSize = FileGetSize(h);
  if (fileSize > DWORD(INT32_MAX)) {  // also the size helper's failure value
    FileClose(h);
    return false;
  }
  int32_t want = int32_t(fileSize);
  int32_t got = 0;
  if (want > 0) {
    Reserve(want);
    got = FileRead(h, data_, want);
    if (got < 0) got = 0;
  }
  FileClose(h);
  size_ = got;
  return got == want;
}

void MemoryBinStream::Clear() {
  if (data_) GetStringPool()->Free(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = writePos_ = readPos_ = 0;
}

// ---------------------------------------------------------------------------------------------------------
// TempFileWriteBinStream

TempFileWriteBinStream::TempFileWriteBinStream(const char* path) {
  if (path && *path) {
    target_ = path;
    // Made beside the target and held locked until the stream ends (see ReplacementFile.h).
    temp_ = platform::BeginReplacement(path);
  } else {
    temp_ = NewTempName(nullptr);
  }
}

bool TempFileWriteBinStream::SaveToFile(const char* path) {
  if (!IsOpened()) return false;
  if (!path || !*path) {
    Finish(nullptr);
    return false;
  }
  std::string target = path;  // path may point into target_, which Finish clears
  return Finish(target.c_str());
}

bool TempFileWriteBinStream::Close() {
  if (target_.empty()) return Finish(nullptr);
  std::string target = target_;
  return Finish(target.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// FileWriteBinStream

FileWriteBinStream::FileWriteBinStream(const char* path) : TempFileWriteBinStream(path) {
  if (temp_.empty()) return;
  handle_ = FileCreateWrite(temp_.c_str());
  if (handle_ == INVALID_HANDLE_VALUE) {
    platform::AbandonReplacement(temp_);
    temp_.clear();
  }
}

void FileWriteBinStream::Write(const void* data, int32_t n) {
  if (!data || n <= 0) return;
  total_ = AddClamped(total_, n);
  if (handle_ == INVALID_HANDLE_VALUE || failed_) return;
  if (FileWrite(handle_, data, n) != n) failed_ = true;
}

bool FileWriteBinStream::Finish(const char* target) {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  bool ok = FileClose(handle_) == 0 && !failed_;
  handle_ = INVALID_HANDLE_VALUE;
  total_ = 0;
  failed_ = false;
  std::string temp;
  temp.swap(temp_);
  target_.clear();
  return EndTempFile(ok, target, temp);
}

// ---------------------------------------------------------------------------------------------------------
// FILE_WriteBinStream

FILE_WriteBinStream::FILE_WriteBinStream(const char* path) : TempFileWriteBinStream(path) {
  if (temp_.empty()) return;
  buffer_ = new BYTE[size_t(bufferSize_)];
  file_ = std::fopen(platform::ResolvePath(temp_).c_str(), "wb");
  if (!file_) {
    delete[] buffer_;
    buffer_ = nullptr;
    platform::AbandonReplacement(temp_);
    temp_.clear();
  }
}

void FILE_WriteBinStream::WriteOut(const void* data, size_t n) {
  if (n == 0 || failed_) return;
  if (std::fwrite(data, 1, n, file_) != n) failed_ = true;
}

void FILE_WriteBinStream::Write(const void* data, int32_t n) {
  if (!data || n <= 0) return;
  total_ = AddClamped(total_, n);
  if (!file_) return;
  if (int64_t(n) + fill_ >= bufferSize_) {
    WriteOut(buffer_, size_t(fill_));
    fill_ = 0;
  }
  if (n > bufferSize_) {
    WriteOut(data, size_t(n));
  } else {
    std::memcpy(buffer_ + fill_, data, size_t(n));
    fill_ += n;
  }
}

bool FILE_WriteBinStream::Finish(const char* target) {
  bool ok = false;
  bool opened = file_ != nullptr;
  if (opened) {
    WriteOut(buffer_, size_t(fill_));
    // On the disk before the rename, so that a crash cannot leave a renamed file without its bytes.
    if (!failed_ && !platform::FlushFileToDisk(file_)) failed_ = true;
    ok = std::fclose(file_) == 0 && !failed_;
  }
  delete[] buffer_;
  buffer_ = nullptr;
  file_ = nullptr;
  total_ = fill_ = 0;
  failed_ = false;
  target_.clear();
  std::string temp;
  temp.swap(temp_);
  if (!opened) return false;
  return EndTempFile(ok, target, temp);
}

// ---------------------------------------------------------------------------------------------------------
// FileReadBinStream

bool FileReadBinStream::LoadFromFile(const char* path) {
  Clear();
  if (!path || !*path) return false;
  handle_ = FileOpenRead(path);
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  DWORD fileSize = FileGetSize(handle_);
  // Larger files are read as far as a 32-bit position reaches.
  size_ = fileSize > DWORD(INT32_MAX) ? INT32_MAX : int32_t(fileSize);
  return true;
}

int32_t FileReadBinStream::Read(void* buffer, int32_t n) {
  if (!buffer || n <= 0) return 0;
  total_ = AddClamped(total_, n);
  if (handle_ == INVALID_HANDLE_VALUE) return 0;
  int32_t got = FileRead(handle_, buffer, n);
  return got < 0 ? 0 : got;
}

int32_t FileReadBinStream::Skip(int32_t n) {
  total_ = AddClamped(total_, n);
  if (handle_ != INVALID_HANDLE_VALUE) FileSeek(handle_, total_);
  return n;
}

void FileReadBinStream::Clear() {
  if (handle_ != INVALID_HANDLE_VALUE) FileClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  total_ = size_ = 0;
}
