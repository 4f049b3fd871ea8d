#include "platform/win/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win/Path.h"

namespace platform {

namespace {

constexpr const char kPartMark[] = ".part-";
constexpr size_t kUniqueLength = 6;  // mkstemp's XXXXXX

void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<name>.part-" followed by exactly six characters: a temporary file of the target called `name`.
bool IsPartOf(const std::string& entry, const std::string& name) {
  const size_t prefix = name.size() + sizeof kPartMark - 1;
  return entry.size() == prefix + kUniqueLength && entry.compare(0, name.size(), name) == 0 &&
         entry.compare(name.size(), sizeof kPartMark - 1, kPartMark) == 0;
}

bool Failed(DWORD* error) {
  *error = ErrorFromErrno(errno);
  return false;
}

bool WriteAll(int fd, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t put = ::write(fd, p, bytes);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    bytes -= size_t(put);
  }
  return true;
}

}  // namespace

ReplacementFile::ReplacementFile(const char* target) {
  SetLastError(0);
  if (!target || !*target) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return;
  }
  target_ = ResolvePath(target);
  RemoveStaleReplacements(target_.c_str());
  // A sweep by another process may take a file between its making and its locking: then make another.
  for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
    std::vector<char> pattern(target_.begin(), target_.end());
    pattern.insert(pattern.end(), kPartMark, kPartMark + sizeof kPartMark - 1);
    pattern.insert(pattern.end(), kUniqueLength, 'X');
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      SetLastError(ErrorFromErrno(errno));
      return;
    }
    struct stat st;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    // mkstemp makes the file 0600; a replaced file gets the mode of every file the program writes.
    ::fchmod(fd, 0644);
    fd_ = fd;
    temp_ = pattern.data();
  }
  if (fd_ < 0) SetLastError(ERROR_ACCESS_DENIED);
}

ReplacementFile::~ReplacementFile() { Abandon(); }

bool ReplacementFile::Write(const void* data, size_t bytes) {
  if (fd_ < 0 || failed_) return false;
  if (bytes == 0) return true;
  if (!data || !WriteAll(fd_, data, bytes)) {
    failed_ = true;
    error_ = data ? ErrorFromErrno(errno) : ERROR_INVALID_HANDLE;
  }
  return !failed_;
}

bool ReplacementFile::Commit() {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD error = error_;
  bool ok = !failed_;
  // On the disk before the rename, so that a crash cannot leave a renamed file without its bytes.
  if (ok && ::fsync(fd_) != 0) ok = Failed(&error);
  if (::close(fd_) != 0 && ok) ok = Failed(&error);
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = Failed(&error);
  if (!ok) ::unlink(temp_.c_str());
  temp_.clear();
  SetLastError(ok ? 0 : error ? error : DWORD(0x1F));
  return ok;
}

void ReplacementFile::Abandon() {
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
}

bool ReplaceFileContents(const char* target, const void* data, size_t bytes) {
  ReplacementFile file(target);
  if (!file.IsOpen()) return false;
  file.Write(data, bytes);
  return file.Commit();
}

int RemoveStaleReplacements(const char* target) {
  if (!target || !*target) return 0;
  std::string folder, name;
  SplitPath(ResolvePath(target), &folder, &name);
  if (name.empty()) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> candidates;
  while (const dirent* e = ::readdir(dir))
    if (IsPartOf(e->d_name, name)) candidates.emplace_back(e->d_name);
  ::closedir(dir);
  int removed = 0;
  for (const std::string& entry : candidates) {
    const std::string path = folder + "/" + entry;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // Unlocked: its writer is gone. The lock is kept over the removal so no writer takes it meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

void IgnoreFileSizeLimitSignal() { ::signal(SIGXFSZ, SIG_IGN); }

bool SetFileSizeLimit(uint64_t bytes) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = rlim_t(bytes);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace platform
