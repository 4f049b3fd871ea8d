/*
 * Splits paths into drive, directory, name and extension, edits them, lists folders and wraps file
 * handles. FilePath holds both the parts and the full text: Set derives the parts from the text,
 * while the editing methods change a part and call Rebuild to derive the text again. FileFinder
 * makes its folder absolute, then steps through the entries with Next until done_ is set. Folder
 * tests and FileFinder::Open work by entering the folder and changing back, so the current
 * directory is shared state they touch briefly.
 */
#include "engine_base/FilePath.h"

#include <cstring>

#include "platform/win/MessageBox.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits a bare file name (no folders) at its last dot.
void SplitName(const std::string& fileName, std::string& name, std::string& ext) {
  // The dot stays with the extension: "a.tar.gz" gives "a.tar" and ".gz", and ".txt" gives an
  // empty name.
  size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos) {
    name = fileName;
    ext.clear();
  } else {
    name = fileName.substr(0, dot);
    ext = fileName.substr(dot);
  }
}

}  // namespace

// "C:\data\a.txt" gives "C:", "\data\", "a" and ".txt". The directory keeps its separators, and a
// null path gives four empty parts.
PathParts SplitPath(const char* path) {
  PathParts p;
  if (!path) return p;
  std::string s(path);
  size_t start = 0;
  if (s.size() >= 2 && s[1] == ':') {
    p.drive = s.substr(0, 2);
    start = 2;
  }
  size_t lastSep = std::string::npos;
  for (size_t i = start; i < s.size(); ++i)
    if (IsSeparator(s[i])) lastSep = i;
  size_t nameStart = start;
  if (lastSep != std::string::npos) {
    p.dir = s.substr(start, lastSep + 1 - start);
    nameStart = lastSep + 1;
  }
  SplitName(s.substr(nameStart), p.name, p.ext);
  return p;
}

// Adds a backslash or dot only where one is missing, so parts from SplitPath join back to the same
// text. An empty directory adds no separator: "C:" and "a" give "C:a".
std::string MakePath(const std::string& drive, const std::string& dir, const std::string& name,
                     const std::string& ext) {
  std::string out = drive;
  if (!dir.empty()) {
    out += dir;
    if (!IsSeparator(dir.back())) out += '\\';
  }
  out += name;
  if (!ext.empty()) {
    if (ext[0] != '.') out += '.';
    out += ext;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// FilePath

void FilePath::UpdateNameStart() {
  // Counted from the end: "C:\x\a.txt" has 10 characters and a tail of 5, so the name starts at 5.
  size_t tail = name_.size() + ext_.size();
  nameStart_ = tail <= full_.size() ? full_.size() - tail : 0;
}

// Answers 1 when the path is an existing folder, otherwise 0. For a folder, full_ keeps the text
// as given until an edit rebuilds it.
int FilePath::Set(const char* path) {
  full_ = path ? path : "";
  PathParts p = SplitPath(full_.c_str());
  drive_ = std::move(p.drive);
  dir_ = std::move(p.dir);
  name_ = std::move(p.name);
  ext_ = std::move(p.ext);
  UpdateNameStart();
  if (!DirectoryExists(full_.c_str())) return 0;
  // An existing folder: its last component (a folder name may hold a dot) belongs to the directory part.
  // After a separator the component is added behind one more backslash, which the file system accepts.
  std::string last = name_ + ext_;
  if (!last.empty()) {
    dir_ = dir_.empty() ? last : dir_ + "\\" + last;
    name_.clear();
    ext_.clear();
  }
  return 1;
}

void FilePath::Rebuild() {
  full_ = MakePath(drive_, dir_, name_, ext_);
  UpdateNameStart();
}

void FilePath::SetExtension(const char* ext) {
  if (!ext || !*ext) {
    ext_.clear();
  } else {
    ext_ = ext[0] == '.' ? std::string(ext) : "." + std::string(ext);
  }
  Rebuild();
}

// Takes only the name from the path and keeps the present extension: "b.dat" set on "a.txt" gives
// "b.txt".
void FilePath::SetFileName(const char* path) {
  if (!path || !*path) {
    name_.clear();
  } else {
    name_ = SplitPath(path).name;
  }
  Rebuild();
}

// Only text up to the last separator counts as directory: "\data\maps" sets "\data\", and "maps"
// alone empties it. The drive changes only when the path names one.
void FilePath::SetDirectory(const char* path) {
  PathParts p = SplitPath(path);
  dir_ = std::move(p.dir);
  if (!p.drive.empty()) drive_ = std::move(p.drive);
  Rebuild();
}

void FilePath::SetDrive(const char* path) {
  drive_ = SplitPath(path).drive;
  Rebuild();
}

// Separators at the joint are trimmed to one: "\data\" with "\maps\" gives "\data\maps\". As in
// SetDirectory, a last component without a trailing separator is dropped.
void FilePath::AppendDirectory(const char* path) {
  std::string add = SplitPath(path).dir;
  size_t lead = 0;
  while (lead < add.size() && IsSeparator(add[lead])) ++lead;
  add.erase(0, lead);
  if (dir_.empty()) {
    // Nothing to append to: the directory stays relative to the current one.
    dir_ = add;
  } else {
    size_t end = dir_.size();
    while (end > 0 && IsSeparator(dir_[end - 1])) --end;
    dir_ = dir_.substr(0, end) + "\\" + add;
  }
  Rebuild();
}

int FilePath::SetFromCwd() { return Set(platform::GetCurrentDirectory().c_str()); }

int FilePath::ChDir() const {
  // There is one file-system root and no current directory per drive: the drive part needs no change.
  return platform::SetCurrentDirectory(dir_.c_str()) ? 0 : -1;
}

bool FilePath::Exists() const { return FileExists(full_.c_str()); }

// ---------------------------------------------------------------------------------------------------------
// Existence tests

bool FileExists(const char* path) {
  // Tests by opening, so a file that cannot be opened for reading counts as missing.
  if (!path || !*path) return false;
  HANDLE h = platform::OpenFileForRead(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  platform::CloseHandle(h);
  return true;
}

bool DirectoryExists(const char* path) {
  if (!path || !*path) return false;
  std::string old = platform::GetCurrentDirectory();
  if (old.empty()) {
    // The current directory is gone, so there would be no way back: ask the file system instead.
    DWORD a = platform::GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
  if (!platform::SetCurrentDirectory(path)) return false;
  platform::SetCurrentDirectory(old.c_str());
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// FileFinder

FileFinder::FileFinder(const char* folder) { Open(folder); }

FileFinder::~FileFinder() { CloseFind(); }

void FileFinder::Open(const char* folder) {
  // Set first, so every early return below leaves a finder that reports no entries.
  done_ = true;
  pattern_.clear();
  folder_.clear();
  if (!folder || !*folder) return;
  // The folder made absolute by changing into it; a folder that cannot be entered has no entries.
  std::string old = platform::GetCurrentDirectory();
  std::string absolute;
  if (old.empty()) {
    // The current directory is gone and could not be changed back to: take the folder as given.
    if (!DirectoryExists(folder)) return;
    absolute = folder;
  } else {
    if (!platform::SetCurrentDirectory(folder)) return;
    absolute = platform::GetCurrentDirectory();
    platform::SetCurrentDirectory(old.c_str());
  }
  // The closing separator makes SplitPath take the whole path as directory; without it "C:\data"
  // would lose "data" to the name part.
  if (absolute.empty() || !IsSeparator(absolute.back())) absolute += '\\';
  PathParts p = SplitPath(absolute.c_str());
  folder_ = MakePath(p.drive, p.dir, "", "");
  pattern_ = folder_ + "*.*";
  name_.clear();
  ext_.clear();
  fileName_.clear();
  fullPath_.clear();
  done_ = false;
  FindFirst();
}

void FileFinder::FindFirst() {
  HANDLE h = platform::FindFirstFile(pattern_.c_str(), &data_);
  if (h == INVALID_HANDLE_VALUE) {
    // Null stands for no open search, because INVALID_HANDLE_VALUE is itself not null and would
    // pass the tests in Next and CloseFind.
    find_ = nullptr;
    done_ = true;
    return;
  }
  find_ = h;
  TakeEntry();
  // The first match is usually "."; Next moves on to the first real entry or ends the listing.
  if (IsSkipped()) Next();
}

void FileFinder::TakeEntry() {
  fileName_ = data_.cFileName;
  SplitName(fileName_, name_, ext_);
  fullPath_ = folder_ + fileName_;
}

bool FileFinder::IsSkipped() const { return fileName_.empty() || fileName_ == "." || fileName_ == ".."; }

// The search handle is closed as soon as the entries run out. A further call then finds find_ null
// and just ends again.
void FileFinder::Next() {
  done_ = false;
  while (find_ && platform::FindNextFile(find_, &data_)) {
    TakeEntry();
    if (!IsSkipped()) return;
  }
  done_ = true;
  CloseFind();
  name_.clear();
  ext_.clear();
  fileName_.clear();
  fullPath_.clear();
}

void FileFinder::CloseFind() {
  if (find_) platform::FindClose(find_);
  find_ = nullptr;
}

// data_ still holds the last entry after the end, so done_ has to be tested too. Entries with the
// system attribute are not reported as files.
bool FileFinder::IsFile() const {
  return !done_ && !(data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(data_.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) && !fileName_.empty();
}

bool FileFinder::IsDirectory() const { return !done_ && (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY); }

// ---------------------------------------------------------------------------------------------------------
// File-handle functions

HANDLE FileOpenRead(const char* name) {
  // Clearing the last error keeps a code from an earlier call from being taken for this one's; the
  // functions below do the same.
  platform::SetLastError(0);
  return platform::OpenFileForRead(name);
}

HANDLE FileCreateWrite(const char* name) {
  platform::SetLastError(0);
  // The result is ignored, since there may be no old file to delete; the open that follows decides
  // success.
  platform::DeleteFile(name);
  return platform::OpenFileForWrite(name, /*truncate=*/true);
}

DWORD FileGetSize(HANDLE h) {
  platform::SetLastError(0);
  return platform::GetFileSize(h);
}

void FileSeek(HANDLE h, int32_t pos) {
  platform::SetLastError(0);
  platform::SetFilePointer(h, pos, FILE_BEGIN);
}

// Answers the bytes actually read, which may be fewer than asked. Zero covers end of file, a
// failed read and refused arguments alike.
int32_t FileRead(HANDLE h, void* buf, int32_t n) {
  platform::SetLastError(0);
  if (n <= 0 || !buf) return 0;
  DWORD done = 0;
  platform::ReadFile(h, buf, static_cast<DWORD>(n), &done);
  return static_cast<int32_t>(done);
}

// A result below n means that not everything was written, so callers must compare the two.
int32_t FileWrite(HANDLE h, const void* data, int32_t n) {
  platform::SetLastError(0);
  if (n <= 0 || !data) return 0;
  DWORD done = 0;
  platform::WriteFile(h, data, static_cast<DWORD>(n), &done);
  return static_cast<int32_t>(done);
}

// Zero means closed; on failure the user sees a message box and its answer is returned.
int FileClose(HANDLE h) {
  platform::SetLastError(0);
  if (platform::CloseHandle(h)) return 0;
  return platform::MessageBox("Failed to close file!", "Strange error", MB_OK);
}
