// Replacing a file whole: the one way the program writes a file it may overwrite (documents, exports, texts,
// settings), so that a cut write (a crash, a kill, a full disk, a file-size limit) never leaves a part-file
// where a good one was.
//
// The bytes go to a new temporary file of a unique name beside the target, "<name>.part-XXXXXX" (made with
// mkstemp, so no existing file or link is ever opened), which the writer holds locked while it lives. Commit
// puts the bytes on the disk (fsync), closes the file and renames it over the target; any failure removes the
// temporary file and leaves the target as it was. A writer that was killed leaves its temporary file behind,
// unlocked: the next replacement of the same target, or a sweep at start, removes it (RemoveStaleReplacements).
//
// A write past the process's file-size limit fails with the same error as a full disk (ERROR_DISK_FULL) once
// IgnoreFileSizeLimitSignal has been called; otherwise the system ends the process.
#pragma once
#include <cstddef>
#include <string>

#include "platform/win/File.h"
#include "platform/win/FileChecks.h"

namespace platform {

class ReplacementFile {
 public:
  // Removes stale temporary files of `target`, then makes and locks a new one beside it. IsOpen() is false
  // when that failed (GetLastError says why).
  explicit ReplacementFile(const char* target);
  // Without a successful Commit the temporary file is removed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The temporary file, as a Linux path; a writer may open it again by this name to write its bytes.
  const std::string& TempPath() const { return temp_; }
  // The target, resolved.
  const std::string& Target() const { return target_; }
  // Appends bytes through the held handle; false on any failure (then Commit fails too).
  bool Write(const void* data, size_t bytes);
  // fsync, close and rename over the target. False when any step failed, or an earlier Write did; the
  // temporary file is gone afterwards either way. The thread's last error says why (ERROR_DISK_FULL for a
  // full disk or a file-size limit).
  bool Commit();
  // Removes the temporary file; the target is not touched.
  void Abandon();

 private:
  std::string target_, temp_;
  int fd_ = -1;
  bool failed_ = false;
  DWORD error_ = 0;
};

// The same by name, for writers that keep only a path: BeginReplacement makes and locks the temporary file of
// `target` and answers its path ("" on failure); the writer opens it by that path as often as it likes;
// CommitReplacement (fsync, rename over the target) or AbandonReplacement (remove it) ends it. Both let go of
// the lock; AbandonReplacement of a path that is no pending replacement does nothing.
std::string BeginReplacement(const char* target);
bool CommitReplacement(const std::string& temp);
void AbandonReplacement(const std::string& temp);
// The resolved target of a pending replacement; empty for any other path.
std::string ReplacementTarget(const std::string& temp);

// Writes `bytes` as the whole new content of `target` through a ReplacementFile.
bool ReplaceFileContents(const char* target, const void* data, size_t bytes);

// Removes the temporary files of `target` ("<name>.part-XXXXXX" beside it) that no living writer holds: left
// by a writer that was killed. Only regular files of this user are removed. Answers how many were removed.
int RemoveStaleReplacements(const char* target);

// Test hook: while set, a replacement of a target whose file name is `name` cannot be made (as when its
// folder cannot be written); null or empty clears it.
void FailReplacementsForTests(const char* name);

// A write past the file-size limit then fails (EFBIG) instead of ending the process by SIGXFSZ.
void IgnoreFileSizeLimitSignal();
// Sets the process's file-size limit (RLIMIT_FSIZE) in bytes; for fault trials and tests.
bool SetFileSizeLimit(uint64_t bytes);

}  // namespace platform
