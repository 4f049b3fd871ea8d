/*
 * Provides Win32-style file calls on top of POSIX. Paths from callers go through ResolvePath
 * before they reach the system. An open file's handle is its descriptor shifted by one and needs
 * no table, whereas a folder scan lives in a mutex-guarded map under a number of its own. Many
 * calls clear a per-thread error code on entry and set it on failure, so GetLastError has to be
 * read before the next call on the same thread.
 */
#include "platform/win/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win/Path.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/FileChecks.h"

namespace platform {

namespace {

// One value per thread, so a failure on one thread does not overwrite the code another is about to
// read.
thread_local DWORD g_lastError = 0;

}  // namespace

// Several errno values share one code, so the original cause cannot be recovered from the result.
// Anything not listed, such as a rename across file systems (EXDEV), becomes the general failure
// code.
DWORD ErrorFromErrno(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    default: return 0x1F;  // ERROR_GEN_FAILURE
  }
}

namespace {

// Call this directly after the failed system call, since any library call in between may change
// errno. It returns false so that callers can write `return Fail();`.
bool Fail() {
  g_lastError = ErrorFromErrno(errno);
  return false;
}

// Shifted by one so that descriptor 0 becomes handle 1 and not null, which ToFd treats as invalid.
// Folder scan handles also count from 1 but are a separate series: given to CloseHandle, scan 1
// would be taken for descriptor 0.
HANDLE FromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1); }
int ToFd(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(h) - 1);
}

FILETIME ToFileTime(const struct timespec& ts) {
  // Seconds between 1601-01-01 and 1970-01-01.
  constexpr uint64_t kEpochDiff = 11644473600ull;
  // FILETIME counts 100-nanosecond steps, hence 10,000,000 per second and nanoseconds divided by
  // 100. The Unix epoch itself gives 116444736000000000.
  uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + kEpochDiff) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Attributes add up: a folder named ".cache" is both DIRECTORY and HIDDEN. NORMAL is used only
// when nothing else applies. READONLY reflects the owner's write bit, not whether this process may
// write.
DWORD AttributesOf(const struct stat& st, const std::string& name) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  else if (!S_ISREG(st.st_mode)) a |= FILE_ATTRIBUTE_SYSTEM;  // devices, sockets, pipes
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  return a;
}

// An open folder scan: the names are read at FindFirstFile and handed out one by one.
struct FindState {
  std::string folder;  // resolved, ending in '/'
  std::vector<std::string> names;
  // Index of the next name to try. It advances past names that have vanished as well as past those
  // handed out.
  size_t next = 0;
};

// Guards both the map and the counter below. Numbers are not reused, so a closed scan's handle
// does not reach a later scan.
std::mutex g_findMutex;
std::unordered_map<intptr_t, FindState> g_finds;
intptr_t g_nextFind = 1;

// Looks the entry up when it is handed out, not when the folder was listed. False means that it
// has disappeared since, and both callers then go on to the next name.
bool Fill(const FindState& s, const std::string& name, WIN32_FIND_DATAA* data) {
  *data = WIN32_FIND_DATAA{};
  struct stat st;
  std::string full = s.folder + name;
  if (name == "." || name == "..") {
    data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  } else if (::lstat(full.c_str(), &st) == 0) {
    // A link is described by what it points to. The result of stat is not checked, so a link with
    // a missing target is still listed.
    if (S_ISLNK(st.st_mode)) ::stat(full.c_str(), &st);
    data->dwFileAttributes = AttributesOf(st, name);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    data->nFileSizeLow = static_cast<DWORD>(st.st_size);
  } else {
    return false;
  }
  std::snprintf(data->cFileName, sizeof data->cFileName, "%s", name.c_str());
  return true;
}

}  // namespace

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD e) { g_lastError = e; }

HANDLE OpenFileForRead(const char* path) {
  g_lastError = 0;
  if (!path || !*path) {
    g_lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  std::string p = ResolvePath(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail();
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // Opening a folder read-only succeeds on POSIX, so it has to be detected here and refused. The
  // error is set after the close.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    g_lastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  return FromFd(fd);
}

// Without `truncate` the file is opened for appending: every write then lands at the end, whatever
// SetFilePointer did before. A folder needs no separate check because opening one for writing
// fails with EISDIR.
HANDLE OpenFileForWrite(const char* path, bool truncate) {
  g_lastError = 0;
  if (!path || !*path) {
    g_lastError = ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  std::string p = ResolvePath(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0644);
  if (fd < 0) {
    Fail();
    return INVALID_HANDLE_VALUE;
  }
  return FromFd(fd);
}

// Keeps reading until the request is filled or the file ends. Reaching the end is a success with a
// smaller count: asking for 16 bytes of a 10-byte file returns true with *read = 10, and the next
// call returns true with 0.
bool ReadFile(HANDLE h, void* buffer, DWORD bytes, DWORD* read) {
  g_lastError = 0;
  if (read) *read = 0;
  int fd = ToFd(h);
  if (fd < 0) {
    g_lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  DWORD done = 0;
  char* b = static_cast<char*>(buffer);
  while (done < bytes) {
    ssize_t r = ::read(fd, b + done, bytes - done);
    if (r < 0) {
      // A signal interrupted the call before any data moved, so it is repeated and not reported.
      if (errno == EINTR) continue;
      if (read) *read = done;
      return Fail();
    }
    if (r == 0) break;
    done += static_cast<DWORD>(r);
  }
  if (read) *read = done;
  return true;
}

// The system may accept only part of the data, so the rest is offered again from where it stopped.
// On failure `written` tells how much had already gone out.
bool WriteFile(HANDLE h, const void* data, DWORD bytes, DWORD* written) {
  g_lastError = 0;
  if (written) *written = 0;
  int fd = ToFd(h);
  if (fd < 0) {
    g_lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  DWORD done = 0;
  const char* b = static_cast<const char*>(data);
  while (done < bytes) {
    ssize_t r = ::write(fd, b + done, bytes - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return Fail();
    }
    done += static_cast<DWORD>(r);
  }
  if (written) *written = done;
  return true;
}

DWORD SetFilePointer(HANDLE h, int32_t distance, DWORD method) {
  g_lastError = 0;
  int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
  // An invalid handle becomes descriptor -1, which lseek refuses with EBADF, so it needs no check
  // of its own. Any method other than FILE_CURRENT and FILE_END counts from the start.
  off_t r = ::lseek(ToFd(h), distance, whence);
  if (r < 0) {
    Fail();
    return 0xFFFFFFFF;
  }
  return static_cast<DWORD>(r);
}

// Returns the low 32 bits: a 5 GiB file reports 1073741824. Use GetFileSize64 where files may
// reach 4 GiB. A size whose low half is 0xFFFFFFFF looks like the failure value; GetLastError
// tells them apart, being 0 on success.
DWORD GetFileSize(HANDLE h) {
  g_lastError = 0;
  struct stat st;
  if (::fstat(ToFd(h), &st) != 0) {
    Fail();
    return 0xFFFFFFFF;
  }
  return static_cast<DWORD>(st.st_size);
}

uint64_t GetFileSize64(HANDLE h) {
  g_lastError = 0;
  struct stat st;
  if (::fstat(ToFd(h), &st) != 0) {
    Fail();
    return UINT64_MAX;
  }
  return uint64_t(st.st_size);
}

// Gives a reason that can be shown to a user and leaves GetLastError untouched. The answer
// describes this moment only; the later open can still fail and must be checked.
FileReadProblem CheckFileForReading(const char* path, uint64_t maxBytes) {
  if (!path || !*path) return FileReadProblem::Missing;
  const std::string p = ResolvePath(path);
  struct stat st;
  // EACCES from stat means that a folder on the way may not be searched; permission on the file
  // itself is tested by access below.
  if (::stat(p.c_str(), &st) != 0) return errno == EACCES ? FileReadProblem::NoPermission : FileReadProblem::Missing;
  if (!S_ISREG(st.st_mode)) return FileReadProblem::NotAFile;
  if (::access(p.c_str(), R_OK) != 0) return FileReadProblem::NoPermission;
  // A file of exactly maxBytes is accepted.
  if (uint64_t(st.st_size) > maxBytes) return FileReadProblem::TooLarge;
  return FileReadProblem::None;
}

EntryKind GetEntryKind(const char* path) {
  if (!path || !*path) return EntryKind::Missing;
  struct stat st;
  // lstat does not follow a link at the end of the resolved path, so such a link is reported as
  // Other even when it leads to a regular file.
  if (::lstat(ResolvePath(path).c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

std::string DescribeFileReadProblem(FileReadProblem problem, uint64_t maxBytes) {
  switch (problem) {
    case FileReadProblem::None: return "";
    case FileReadProblem::Missing: return "There is no such file";
    case FileReadProblem::NoPermission: return "There is no permission to read it";
    case FileReadProblem::NotAFile: return "It is not a file";
    case FileReadProblem::TooLarge: {
      char text[96];
      const double mb = double(maxBytes) / (1024.0 * 1024.0);
      // From 1024 MB on the limit is given in GB: 2147483648 bytes are 2048 MB and print as "2
      // GB", while 67108864 print as "64 MB".
      if (mb >= 1024.0)
        std::snprintf(text, sizeof text, "It is larger than the reader takes (%.0f GB)", mb / 1024.0);
      else
        std::snprintf(text, sizeof text, "It is larger than the reader takes (%.0f MB)", mb);
      return text;
    }
  }
  return "";
}

bool CloseHandle(HANDLE h) {
  g_lastError = 0;
  int fd = ToFd(h);
  if (fd < 0) {
    g_lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  return ::close(fd) == 0 ? true : Fail();
}

bool DeleteFile(const char* path) {
  g_lastError = 0;
  if (!path || !*path) {
    g_lastError = ERROR_FILE_NOT_FOUND;
    return false;
  }
  return ::unlink(ResolvePath(path).c_str()) == 0 ? true : Fail();
}

// The order matters: fflush hands the C library's buffer to the system, and only then can fsync
// push it to the device. GetLastError is not set on failure.
bool FlushFileToDisk(std::FILE* file) {
  if (!file || std::fflush(file) != 0) return false;
  return ::fsync(::fileno(file)) == 0;
}

// rename replaces an existing target in one step, so other processes see either the old file or
// the new one. It works only within one file system. MoveFile is the variant that refuses an
// existing target.
bool MoveFileReplace(const char* from, const char* to) {
  g_lastError = 0;
  return ::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0 ? true : Fail();
}

bool CopyFileA(const char* from, const char* to, bool failIfExists) {
  g_lastError = 0;
  if (!from || !to) return false;
  const std::string source = ResolvePath(from), target = ResolvePath(to);
  if (failIfExists && ::access(target.c_str(), F_OK) == 0) {
    g_lastError = 80;  // ERROR_FILE_EXISTS
    return false;
  }
  FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) return Fail();
  ReplacementFile out(target.c_str());
  if (!out.IsOpen()) {
    std::fclose(in);
    return false;
  }
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    if (!out.Write(buffer, n)) break;
  // The error flag has to be read before fclose ends the stream's life. fread returns 0 both at
  // the end and on an error, so only this tells a complete copy from a cut one.
  const bool readOk = !std::ferror(in);
  std::fclose(in);
  if (!readOk) {
    out.Abandon();
    g_lastError = 0x1E;  // ERROR_READ_FAULT
    return false;
  }
  // A failed Write just ends the loop above; the result of the copy is then whatever Commit
  // answers.
  return out.Commit();
}

// Creates the last folder only; its parent must exist. The umask may take bits away from 0755.
bool CreateDirectory(const char* path) {
  g_lastError = 0;
  return ::mkdir(ResolvePath(path).c_str(), 0755) == 0 ? true : Fail();
}

bool RemoveDirectory(const char* path) {
  g_lastError = 0;
  if (!path || !*path) return false;
  // rmdir removes empty folders only; one with contents fails and reports the general failure
  // code.
  return ::rmdir(ResolvePath(path).c_str()) == 0 ? true : Fail();
}

bool MoveFile(const char* from, const char* to) {
  g_lastError = 0;
  if (!from || !to || !*from || !*to) return false;
  // A trailing slash would leave an empty last name when the path is split below. The size check
  // keeps "/" itself intact.
  auto trimmed = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  const std::string source = trimmed(ResolvePath(from));
  std::string target = trimmed(ResolvePath(to));
  if (target == source) {
    // The target resolved to the source itself: at most the letter case of the last name differs. Keep the
    // resolved folders and take the new spelling of the name.
    std::string given(to);
    for (char& c : given)
      if (c == '\\') c = '/';
    given = trimmed(given);
    const size_t slash = target.find_last_of('/');
    const size_t givenSlash = given.find_last_of('/');
    const std::string name = givenSlash == std::string::npos ? given : given.substr(givenSlash + 1);
    // If "Pen.txt" exists and the target is given as "pen.TXT", both may resolve to
    // "/data/Pen.txt"; the target is then rebuilt as "/data/pen.TXT" and the rename changes just
    // the case. The existence test is skipped here, as the file it would find is the source.
    target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + name;
    if (target == source) return true;
  } else if (::access(target.c_str(), F_OK) == 0) {
    g_lastError = ERROR_ALREADY_EXISTS;
    return false;
  }
  return ::rename(source.c_str(), target.c_str()) == 0 ? true : Fail();
}

DWORD GetFileAttributes(const char* path) {
  g_lastError = 0;
  if (!path || !*path) {
    g_lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string p = ResolvePath(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) {
    Fail();
    return INVALID_FILE_ATTRIBUTES;
  }
  // The hidden attribute depends on the last part of the name alone, so the folders are cut off
  // first.
  size_t slash = p.find_last_of('/');
  return AttributesOf(st, slash == std::string::npos ? p : p.substr(slash + 1));
}

bool SetFileReadOnly(const char* path, bool readOnly) {
  g_lastError = 0;
  std::string p = ResolvePath(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return Fail();
  // Setting removes all three write bits, clearing gives back the owner's only: 0664 becomes 0444
  // and then 0644. The owner's bit is also the one AttributesOf tests.
  mode_t m = readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  return ::chmod(p.c_str(), m) == 0 ? true : Fail();
}

bool GetFileLastWriteTime(const char* path, FILETIME* t) {
  g_lastError = 0;
  struct stat st;
  if (!path || ::stat(ResolvePath(path).c_str(), &st) != 0) return Fail();
  *t = ToFileTime(st.st_mtim);
  return true;
}

int32_t CompareFileTime(const FILETIME& a, const FILETIME& b) {
  // The halves are joined so that the high word decides first: high 1, low 5 is later than high 0,
  // low 9.
  uint64_t x = (static_cast<uint64_t>(a.dwHighDateTime) << 32) | a.dwLowDateTime;
  uint64_t y = (static_cast<uint64_t>(b.dwHighDateTime) << 32) | b.dwLowDateTime;
  return x < y ? -1 : x > y ? 1 : 0;
}

std::string PrivateTempFolderPattern(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = tmp && *tmp ? tmp : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += prefix && *prefix ? prefix : "morvane";
  // mkdtemp requires the name to end in six X characters, which it replaces. With TMPDIR unset and
  // the prefix "x" the pattern is "/tmp/x-XXXXXX".
  pattern += "-XXXXXX";
  return pattern;
}

std::string MakePrivateTempFolder(const char* prefix) {
  const std::string pattern = PrivateTempFolderPattern(prefix);
  // mkdtemp writes the chosen name into its argument, so it needs a writable, zero-terminated
  // copy. The new folder is accessible to its owner only; an empty string means failure.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

std::string GetCurrentDirectory() {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    // ERANGE means that the buffer is too short, so it doubles from 4096 to 8192 and so on. Any
    // other error gives an empty string.
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

bool SetCurrentDirectory(const char* path) {
  g_lastError = 0;
  if (!path || !*path) {
    g_lastError = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // The current folder belongs to the whole process, so this changes how relative paths resolve on
  // every thread.
  return ::chdir(ResolvePath(path).c_str()) == 0 ? true : Fail();
}

uint64_t GetDiskFreeBytes(const char* path) {
  struct statvfs s;
  if (::statvfs(ResolvePath(path && *path ? path : ".").c_str(), &s) != 0) return 0;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000. A failed query returns 0, the same as a full disk.
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data) {
  g_lastError = 0;
  if (!pattern || !*pattern) {
    g_lastError = ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  std::string p(pattern);
  for (char& c : p)
    if (c == '\\') c = '/';
  // Only the last part is a mask: "items\*.txt" splits into the folder "items/" and the mask
  // "*.txt". Without a slash the current folder is searched.
  size_t slash = p.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : p.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
  if (folder.size() == 2 && folder[1] == ':') folder = "/";  // "C:" alone
  FindState s;
  s.folder = ResolvePath(folder);
  if (s.folder.empty() || s.folder.back() != '/') s.folder += '/';
  DIR* d = ::opendir(s.folder.c_str());
  if (!d) {
    g_lastError = ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  while (dirent* e = ::readdir(d))
    if (MatchesWildcard(e->d_name, mask)) s.names.emplace_back(e->d_name);
  ::closedir(d);
  // The listing callers were written against lists "." and ".." first, then the names in case-blind
  // order; a Linux folder gives them in its own hash order, which would shuffle numbered item files
  // (materials, pens) between machines and runs. Ties of case-blind equal names fall back to bytes.
  std::sort(s.names.begin(), s.names.end(), [](const std::string& a, const std::string& b) {
    const bool da = a == "." || a == "..", db = b == "." || b == "..";
    if (da != db) return da;
    const int c = ::strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  // Entries that vanished since the listing are passed over. The scan is stored only once a first
  // entry is found, so a failed call leaves nothing to close. `next` has already moved on by then,
  // and FindNextFile continues with the following name.
  while (s.next < s.names.size()) {
    if (Fill(s, s.names[s.next++], data)) {
      std::lock_guard<std::mutex> lock(g_findMutex);
      intptr_t id = g_nextFind++;
      g_finds.emplace(id, std::move(s));
      return reinterpret_cast<HANDLE>(id);
    }
  }
  g_lastError = ERROR_FILE_NOT_FOUND;
  return INVALID_HANDLE_VALUE;
}

bool FindNextFile(HANDLE h, WIN32_FIND_DATAA* data) {
  g_lastError = 0;
  // Held for the whole call because `s` refers into the map, and a FindClose on another thread
  // would destroy it.
  std::lock_guard<std::mutex> lock(g_findMutex);
  auto it = g_finds.find(reinterpret_cast<intptr_t>(h));
  if (it == g_finds.end()) {
    g_lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  FindState& s = it->second;
  while (s.next < s.names.size())
    if (Fill(s, s.names[s.next++], data)) return true;
  // The scan stays in the map after its last name; only FindClose frees it.
  g_lastError = ERROR_NO_MORE_FILES;
  return false;
}

bool FindClose(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_findMutex);
  // False for a handle that is unknown or already closed. GetLastError is left as it was.
  return g_finds.erase(reinterpret_cast<intptr_t>(h)) == 1;
}

}  // namespace platform
