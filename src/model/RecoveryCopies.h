// Recovery copies: documents the program writes on its own so that unsaved work survives a crash or a
// forgotten save - the timed autosave "UserData\autosave.mvn" (or "UserData\autosave_2.mvn" when the open
// document is that file) and the copy written when the program crashes ("UserData\crash_recovery.mvn", or
// "UserData\crash_recovery_2.mvn" when the open document is that file). A copy never goes over the open
// document: a document the user saved or opened under a copy's own name stays as the user saved it.
//
// A copy holds unsaved work while its record is there: a text file beside it, the copy's name with
// ".source" added, holding the path of the document the work belongs to (empty for work never saved as a
// document). The record is written with the copy while the work is unsaved and removed once the work is
// saved or dropped. At start, a copy with its record that is newer than its document (or whose document is
// gone, or that has none) is offered to the user.
//
// Writing a copy never touches the document's "changed since saved" state. User-interface thread (the
// crash copy: the crash handler's child process).
#pragma once
#include <string>
#include <vector>

constexpr const char* kAutosavePath = "UserData\\autosave.mvn";
constexpr const char* kAutosavePath2 = "UserData\\autosave_2.mvn";
constexpr const char* kCrashRecoveryPath = "UserData\\crash_recovery.mvn";
constexpr const char* kCrashRecoveryPath2 = "UserData\\crash_recovery_2.mvn";

// The record's path of a copy.
std::string RecoveryRecordPath(const char* copy);
// Writes the record that `copy` holds unsaved work of `document`; false when it cannot be written.
bool NoteRecoveryCopy(const char* copy, const std::string& document);
// Removes the record of `copy` and, with `deleteCopy`, the copy itself.
void DropRecoveryCopy(const char* copy, bool deleteCopy);
// Whether `path` names the same file as the copy `copy` (relative or absolute, in either separator, letter
// case as the files are found).
bool IsRecoveryCopyPath(const std::string& path, const char* copy);
// The copy the timed autosave writes while `document` is open (kAutosavePath, or kAutosavePath2 when the
// document is the file kAutosavePath names).
const char* AutosavePath(const std::string& document);
// Removes the records of both autosave copies: the work they held was saved or dropped.
void DropAutosaveRecords();

struct RecoveryCopy {
  std::string Copy;      // the copy's path
  std::string Document;  // the document it belongs to; empty: never saved
};
// The copies to offer, newest first: those with a record that are newer than their document. A record whose
// copy is gone, or whose document was saved after the copy was written, is removed here.
std::vector<RecoveryCopy> FindRecoveryCopies();
