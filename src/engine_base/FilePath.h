// File and path helpers of the engine.
//
// FilePath: a path kept together with its parts (drive, directory, file name, extension), split by the
// Windows run-time rules and joined by their inverse. Loaders use it to change into a model's folder, to swap
// extensions and to put a name into another folder.
// FileFinder: a scan of one folder over the find-first/find-next functions.
// File-handle functions: the plain handle calls the class engine's file streams are built on.
//
// Paths are Windows-style texts ("Models\box.c2m", "C:\data\"); every file access resolves them through the
// platform layer (backslashes, drive letters and letter case). Paths grow as needed: there is no length cap.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win/File.h"
#include "platform/win/Types.h"

// The four parts of a path by the run-time splitting rules: drive is "X:" when the path starts with a
// letter and a colon; dir runs up to and including the last '\' or '/'; ext is the last '.' and what follows
// it in the remaining name; name is the rest.
struct PathParts {
  std::string drive, dir, name, ext;
};
PathParts SplitPath(const char* path);
// Joins parts: drive, then dir with a backslash added when it is not empty and ends in neither '\' nor '/',
// then name, then ext with a dot added when it is not empty and does not start with one.
std::string MakePath(const std::string& drive, const std::string& dir, const std::string& name,
                     const std::string& ext);

class FilePath {
 public:
  FilePath() = default;

  // Takes a path. Returns 0 when it is taken as a file path (anything but an existing folder). For an
  // existing folder the last component moves into the directory part and the result is 1; the full text
  // stays as given.
  int Set(const char* path);
  // full := drive, dir, name and ext joined; every setter below ends with it.
  void Rebuild();
  // Null or empty clears the extension; otherwise ext := "." followed by the text (given without its dot).
  void SetExtension(const char* ext);
  // name := the file-name part (without extension) of the given path; empty clears it.
  void SetFileName(const char* path);
  // dir := the directory part of the given path; a drive in the given path replaces the drive too.
  void SetDirectory(const char* path);
  // drive := the drive part of the given path.
  void SetDrive(const char* path);
  // dir := dir without its trailing separators, one backslash, then the directory part of the given path
  // without its leading separators.
  void AppendDirectory(const char* path);
  // Set of the current directory.
  int SetFromCwd();
  // Changes the current directory to the directory part; 0 on success, -1 on failure.
  int ChDir() const;
  // FileExists of the full path.
  bool Exists() const;

  // The whole path; a FilePath reads as its path text wherever one is expected.
  const char* c_str() const { return full_.c_str(); }
  operator const char*() const { return full_.c_str(); }
  const char* GetFullPath() const { return full_.c_str(); }
  const char* GetDrive() const { return drive_.c_str(); }
  const char* GetDirectory() const { return dir_.c_str(); }
  const char* GetName() const { return name_.c_str(); }
  const char* GetExtension() const { return ext_.c_str(); }
  // The file name and extension inside the full path (where they begin in it).
  const char* GetFileNameExt() const { return full_.c_str() + nameStart_; }

 private:
  void UpdateNameStart();

  std::string full_;
  std::string drive_, dir_, name_, ext_;
  size_t nameStart_ = 0;
};

// False for a null or empty path; true when the path opens as a file for reading (a folder does not).
bool FileExists(const char* path);
// False for a null or empty path; true when the current directory can be changed into the path. The current
// directory is left as it was.
bool DirectoryExists(const char* path);

// A scan of one folder: construct on a folder, then while !IsDone(): use the entry, Next(). Entries come in
// the order the folder lists them, without "." and "..". A folder that does not exist yields no entries.
class FileFinder {
 public:
  explicit FileFinder(const char* folder);
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  bool IsDone() const { return done_; }
  // There is a current entry, neither a folder nor a system file (device, pipe, socket), with a name.
  bool IsFile() const;
  // There is a current entry and it is a folder.
  bool IsDirectory() const;
  // Advances to the next entry; at the end sets done and closes the scan.
  void Next();
  // Folder, name and extension of the current entry.
  const char* FullPath() const { return fullPath_.c_str(); }
  // The current entry's name without and with its extension; null when done.
  const char* GetName() const { return done_ ? nullptr : name_.c_str(); }
  const char* GetFileName() const { return done_ ? nullptr : fileName_.c_str(); }
  // The folder's absolute path with a trailing separator.
  const char* GetFolder() const { return folder_.c_str(); }

 private:
  void Open(const char* folder);
  void FindFirst();
  void TakeEntry();
  bool IsSkipped() const;
  void CloseFind();

  std::string pattern_;
  bool done_ = true;
  WIN32_FIND_DATAA data_{};
  HANDLE find_ = nullptr;
  std::string name_, ext_, fileName_, folder_, fullPath_;
};

// Win32 file-handle functions. Each clears the thread's last-error value first.
HANDLE FileOpenRead(const char* name);      // INVALID_HANDLE_VALUE on failure
HANDLE FileCreateWrite(const char* name);   // deletes, then creates
DWORD FileGetSize(HANDLE h);
void FileSeek(HANDLE h, int32_t pos);
int32_t FileRead(HANDLE h, void* buf, int32_t n);
int32_t FileWrite(HANDLE h, const void* data, int32_t n);
// 0 when the handle closed; otherwise shows "Failed to close file!" / "Strange error" and returns the box's
// answer.
int FileClose(HANDLE h);
