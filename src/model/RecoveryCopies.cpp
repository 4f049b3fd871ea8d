/*
 * Keeps a small text record beside each recovery copy and uses it to decide which copies still
 * hold unsaved work. NoteRecoveryCopy writes the record, DropRecoveryCopy removes it, and
 * FindRecoveryCopies reads the records back and clears stale ones. All state lives in the files
 * themselves, so it outlasts the process.
 */
#include "model/RecoveryCopies.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win/File.h"
#include "platform/win/Path.h"

namespace {

bool Exists(const std::string& path) { return platform::GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::string RecoveryRecordPath(const char* copy) { return std::string(copy ? copy : "") + ".source"; }

bool NoteRecoveryCopy(const char* copy, const std::string& document) {
  if (!copy || !*copy) return false;
  std::ofstream out(platform::ResolvePath(RecoveryRecordPath(copy)), std::ios::binary | std::ios::trunc);
  out << document;
  // Closing flushes the buffered text, so a failed write shows in the stream state tested next.
  out.close();
  return bool(out);
}

void DropRecoveryCopy(const char* copy, bool deleteCopy) {
  if (!copy || !*copy) return;
  const std::string record = RecoveryRecordPath(copy);
  // The record goes first: without it FindRecoveryCopies ignores the copy, even if deleting the
  // copy then fails.
  if (Exists(record)) platform::DeleteFile(record.c_str());
  if (deleteCopy && Exists(copy)) platform::DeleteFile(copy);
}

bool IsRecoveryCopyPath(const std::string& path, const char* copy) {
  if (path.empty() || !copy || !*copy) return false;
  // The file dialogs answer absolute paths, the copies are named relative to the working folder.
  auto full = [](const std::string& p) {
    std::error_code failed;
    // weakly_canonical also accepts a path whose last parts do not exist yet, so a copy not
    // written so far can still be compared.
    std::filesystem::path f = std::filesystem::weakly_canonical(platform::ResolvePath(p), failed);
    if (failed) f = std::filesystem::absolute(platform::ResolvePath(p), failed).lexically_normal();
    return f;
  };
  return full(path) == full(copy);
}

const char* AutosavePath(const std::string& document) {
  if (IsRecoveryCopyPath(document, kAutosavePath)) return kAutosavePath2;
  return kAutosavePath;
}

void DropAutosaveRecords() {
  DropRecoveryCopy(kAutosavePath, false);
  DropRecoveryCopy(kAutosavePath2, false);
}

std::vector<RecoveryCopy> FindRecoveryCopies() {
  struct Found {
    RecoveryCopy copy;
    FILETIME written;
  };
  std::vector<Found> found;
  for (const char* copy : {kAutosavePath, kAutosavePath2, kCrashRecoveryPath, kCrashRecoveryPath2}) {
    const std::string record = RecoveryRecordPath(copy);
    if (!Exists(record)) continue;
    FILETIME written{};
    if (!platform::GetFileLastWriteTime(copy, &written)) {
      DropRecoveryCopy(copy, false);  // the copy is gone: nothing to offer
      continue;
    }
    std::ifstream in(platform::ResolvePath(record), std::ios::binary);
    // An empty record gives an empty document, which skips the date test and is offered as never
    // saved.
    std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A document saved after the copy was written holds that work or newer.
    FILETIME saved{};
    // Equal times count as saved. If the document no longer exists its time cannot be read, and
    // the copy is offered.
    if (!document.empty() && platform::GetFileLastWriteTime(document.c_str(), &saved) &&
        platform::CompareFileTime(saved, written) >= 0) {
      DropRecoveryCopy(copy, false);
      continue;
    }
    found.push_back({{copy, document}, written});
  }
  // Copies with equal times keep the order of the list above.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return platform::CompareFileTime(a.written, b.written) > 0; });
  std::vector<RecoveryCopy> out;
  for (Found& f : found) out.push_back(std::move(f.copy));
  return out;
}
