/*
 * Replaces a file's contents by writing a temporary file beside the target and renaming it over
 * the target. BeginReplacement creates and locks the temporary file and records it in a
 * mutex-guarded table keyed by its path; CommitReplacement or AbandonReplacement takes that entry
 * out and with it the duty to close the descriptor. ReplacementFile wraps this sequence, holding a
 * write error back for Commit and abandoning in its destructor. The flock marks a live writer: the
 * sweep that BeginReplacement runs first deletes only matching files whose lock it can take.
 */
#include "platform/win/ReplacementFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win/FolderIndex.h"
#include "platform/win/Path.h"

namespace platform {

namespace {

constexpr const char kPartMark[] = ".part-";
constexpr size_t kUniqueLength = 6;  // mkstemp's XXXXXX

// "/a.txt" gives folder "/" and name "a.txt"; a bare "a.txt" gives folder ".".
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<name>.part-" followed by exactly six characters: a temporary file of the target called `name`.
bool IsPartOf(const std::string& entry, const std::string& name) {
  // sizeof counts the terminating zero, hence the - 1: for "a.txt" the prefix is 5 + 6 = 11 and
  // the entry must be 17 long.
  const size_t prefix = name.size() + sizeof kPartMark - 1;
  return entry.size() == prefix + kUniqueLength && entry.compare(0, name.size(), name) == 0 &&
         entry.compare(name.size(), sizeof kPartMark - 1, kPartMark) == 0;
}

// Reads errno, so it must directly follow the failing call; returning false lets callers clear
// `ok` in the same statement.
bool Failed(DWORD* error) {
  *error = ErrorFromErrno(errno);
  return false;
}

// Pending replacements by temporary path: the locked handle and the resolved target.
struct Pending {
  int fd;
  std::string target;
};
std::mutex g_pendingMutex;
std::unordered_map<std::string, Pending> g_pending;

// Takes a pending replacement out of the table; fd -1 when there is none.
Pending TakePending(const std::string& temp) {
  // Find and erase share one lock, so of two callers ending the same replacement only one receives
  // the descriptor.
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  auto at = g_pending.find(temp);
  if (at == g_pending.end()) return Pending{-1, {}};
  Pending p = std::move(at->second);
  g_pending.erase(at);
  return p;
}

std::string& FailingName() {
  static std::string name;
  return name;
}

bool WriteAll(int fd, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  // write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
  // before any byte was written only repeats the call.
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

std::string BeginReplacement(const char* target) {
  SetLastError(0);
  if (!target || !*target) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  const std::string resolved = ResolvePath(target);
  const std::string& failing = FailingName();
  // Matches whole trailing path components: "b.txt" fails "dir/b.txt" but not "dir/ab.txt".
  if (!failing.empty() && resolved.size() >= failing.size() &&
      resolved.compare(resolved.size() - failing.size(), std::string::npos, failing) == 0 &&
      (resolved.size() == failing.size() || resolved[resolved.size() - failing.size() - 1] == '/')) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  RemoveStaleReplacements(resolved.c_str());
  // A sweep by another process may take a file between its making and its locking: then make another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // mkostemp overwrites the X's in place, so it needs a writable, zero-terminated buffer.
    std::vector<char> pattern(resolved.begin(), resolved.end());
    pattern.insert(pattern.end(), kPartMark, kPartMark + sizeof kPartMark - 1);
    pattern.insert(pattern.end(), kUniqueLength, 'X');
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      SetLastError(ErrorFromErrno(errno));
      return {};
    }
    struct stat st;
    // A link count of 0 means the name was removed before the lock was won, leaving nothing to
    // rename later.
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    // mkstemp makes the file 0600; a replaced file gets the mode of every file the program writes.
    ::fchmod(fd, 0644);
    std::string temp = pattern.data();
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    // The descriptor stays open and locked after the return, until a commit or abandon takes the
    // entry.
    g_pending[temp] = Pending{fd, resolved};
    return temp;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return {};
}

bool CommitReplacement(const std::string& temp) {
  // The entry is gone whatever follows, so a failed commit cannot be retried with the same path.
  Pending p = TakePending(temp);
  if (p.fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD error = 0;
  bool ok = true;
  // On the disk before the rename, so that a crash cannot leave a renamed file without its bytes.
  if (::fsync(p.fd) != 0) ok = Failed(&error);
  // Closes even after a failed fsync; testing `ok` last keeps the first error from being
  // overwritten.
  if (::close(p.fd) != 0 && ok) ok = Failed(&error);
  if (ok && ::rename(temp.c_str(), p.target.c_str()) != 0) ok = Failed(&error);
  if (!ok) ::unlink(temp.c_str());
  SetLastError(ok ? 0 : error ? error : DWORD(0x1F));
  return ok;
}

void AbandonReplacement(const std::string& temp) {
  Pending p = TakePending(temp);
  if (p.fd < 0) return;
  ::unlink(temp.c_str());
  ::close(p.fd);
}

std::string ReplacementTarget(const std::string& temp) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  auto at = g_pending.find(temp);
  return at == g_pending.end() ? std::string() : at->second.target;
}

ReplacementFile::ReplacementFile(const char* target) {
  temp_ = BeginReplacement(target);
  if (temp_.empty()) return;
  target_ = ReplacementTarget(temp_);
  // Locked only now because ReplacementTarget takes the same non-recursive mutex. fd_ is a
  // borrowed copy; the table entry still owns the descriptor.
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  fd_ = g_pending[temp_].fd;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

bool ReplacementFile::Write(const void* data, size_t bytes) {
  if (fd_ < 0 || failed_) return false;
  if (bytes == 0) return true;
  // A failure sticks: later writes are refused, and Commit then discards the file instead of
  // renaming incomplete contents.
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
  // Cleared first, so the destructor's Abandon does nothing after either outcome.
  fd_ = -1;
  if (failed_) {
    AbandonReplacement(temp_);
    temp_.clear();
    SetLastError(error_ ? error_ : DWORD(0x1F));
    return false;
  }
  const bool ok = CommitReplacement(temp_);
  temp_.clear();
  return ok;
}

void ReplacementFile::Abandon() {
  if (fd_ < 0) return;
  fd_ = -1;
  AbandonReplacement(temp_);
  temp_.clear();
}

bool ReplaceFileContents(const char* target, const void* data, size_t bytes) {
  ReplacementFile file(target);
  if (!file.IsOpen()) return false;
  // The result can be ignored because Commit reports a failed write.
  file.Write(data, bytes);
  return file.Commit();
}

int RemoveStaleReplacements(const char* target) {
  if (!target || !*target) return 0;
  std::string folder, name;
  SplitPath(ResolvePath(target), &folder, &name);
  if (name.empty()) return 0;
  int removed = 0;
  for (const std::string& entry : NamesStartingWith(folder, name + kPartMark)) {
    if (!IsPartOf(entry, name)) continue;
    const std::string path = folder + "/" + entry;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from stalling
    // the open.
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

void FailReplacementsForTests(const char* name) { FailingName() = name ? name : ""; }

// By default SIGXFSZ ends the process; ignored, a write past the limit fails with EFBIG and
// WriteAll returns false.
void IgnoreFileSizeLimitSignal() { ::signal(SIGXFSZ, SIG_IGN); }

bool SetFileSizeLimit(uint64_t bytes) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = rlim_t(bytes);
  // Only the soft limit changes, capped at the hard limit, since setrlimit rejects a soft limit
  // above it.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace platform
