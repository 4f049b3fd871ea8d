#include "platform/win/FolderIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

namespace platform {

namespace {

// The reports a listing follows. The folder's own removal ends its watch (IN_IGNORED follows), and so
// does the unmounting of its file system; a listing is found by the folder's device and inode, so the
// folder's own renaming needs no report.
constexpr uint32_t kReports = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

std::string Folded(std::string_view s) {
  std::string f(s);
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return f;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Every entry name of an open folder but "." and ".."; takes the descriptor over. False when it cannot
// be read.
bool ReadNames(int dirFd, std::vector<std::string>* names) {
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    return false;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names->emplace_back(n);
  }
  ::closedir(d);
  return true;
}

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  // The folder's modification time at the last look-up, and whether changes have been reported since:
  // a new time with no report means a change the kernel did not report.
  timespec mtime{};
  bool reported = false;
  uint64_t lastUse = 0;
  // Folded name -> the names that fold to it (a Linux folder may hold "a.tga" and "A.TGA").
  std::map<std::string, std::set<std::string>> names;

  void Add(const std::string& n) { names[Folded(n)].insert(n); }
  void Remove(const std::string& n) {
    const auto at = names.find(Folded(n));
    if (at == names.end()) return;
    at->second.erase(n);
    if (at->second.empty()) names.erase(at);
  }
};

struct Index {
  std::mutex mutex;
  int reports = -2;  // the inotify descriptor; -2 until first needed, -1 when it cannot be had
  std::unordered_map<int, Listing> byWatch;
  uint64_t uses = 0;
  std::atomic<uint64_t> reads{0};

  void Drop(int watch) {
    ::inotify_rm_watch(reports, watch);
    byWatch.erase(watch);
  }
  void DropAll() {
    for (const auto& [watch, listing] : byWatch) ::inotify_rm_watch(reports, watch);
    byWatch.clear();
  }

  // Applies every report that has arrived. Reports of dropped watches are ignored; watch numbers are
  // not handed out again soon after, so they cannot be taken for a newer folder's.
  void ApplyReports() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(reports, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;  // EAGAIN: none left
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          // Reports were lost: no listing can be trusted.
          DropAll();
          continue;
        }
        const auto listing = byWatch.find(e->wd);
        if (listing == byWatch.end()) continue;
        if (e->mask & IN_IGNORED) {
          byWatch.erase(listing);  // the folder is gone, or its file system
          continue;
        }
        if (e->len == 0) continue;
        const std::string name(e->name);  // padded with NULs
        if (e->mask & (IN_CREATE | IN_MOVED_TO))
          listing->second.Add(name);
        else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
          listing->second.Remove(name);
        listing->second.reported = true;
      }
    }
  }

  // The listing of `folder`, up to date; null when none can be kept (the caller reads the folder).
  Listing* Current(const std::string& folder) {
    if (reports == -2) reports = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (reports < 0) return nullptr;
    ApplyReports();
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    ++uses;
    for (auto& [watch, listing] : byWatch) {
      if (listing.dev != st.st_dev || listing.ino != st.st_ino) continue;
      if (!SameTime(listing.mtime, st.st_mtim) && !listing.reported) {
        Drop(watch);  // changed behind the reports: read afresh
        break;
      }
      listing.mtime = st.st_mtim;
      listing.reported = false;
      listing.lastUse = uses;
      return &listing;
    }
    return Read(folder);
  }

  Listing* Read(const std::string& folder) {
    if (byWatch.size() >= size_t(kMaxIndexedFolders)) {
      const auto oldest = std::min_element(byWatch.begin(), byWatch.end(), [](const auto& a, const auto& b) {
        return a.second.lastUse < b.second.lastUse;
      });
      Drop(oldest->first);
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return nullptr;
    // Watched before its time is taken and its names are read: a change from here on is reported, and
    // one during the reading is applied over what the reading saw, which ends in the same names.
    const int watch = ::inotify_add_watch(reports, folder.c_str(), kReports);
    struct stat opened, watched;
    // The open folder, the watched one and the path must all be the same folder (not one put in the
    // other's place meanwhile).
    if (watch < 0 || ::fstat(dirFd, &opened) != 0 || ::stat(folder.c_str(), &watched) != 0 ||
        opened.st_dev != watched.st_dev || opened.st_ino != watched.st_ino) {
      ::close(dirFd);
      if (watch >= 0) Drop(watch);
      return nullptr;
    }
    std::vector<std::string> names;
    if (!ReadNames(dirFd, &names)) {
      Drop(watch);
      return nullptr;
    }
    ++reads;
    Listing& listing = byWatch[watch];
    listing = Listing{};
    listing.dev = opened.st_dev;
    listing.ino = opened.st_ino;
    listing.mtime = opened.st_mtim;
    listing.lastUse = uses;
    for (const std::string& n : names) listing.Add(n);
    return &listing;
  }
};

Index& TheIndex() {
  static Index* index = new Index;  // kept to the end: paths are resolved during the exit too
  return *index;
}

// The names of a folder that no listing can be kept for, read now. A look-up that finds the index busy
// reads the folder too, rather than wait: the index may be held by another thread, or by this one when a
// crash report resolves its paths after a fault inside the index.
std::vector<std::string> ReadFolder(const std::string& folder) {
  std::vector<std::string> names;
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0 && ReadNames(dirFd, &names)) ++TheIndex().reads;
  return names;
}

}  // namespace

std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
  const std::string key = Folded(name);
  {
    Index& index = TheIndex();
    std::unique_lock<std::mutex> lock(index.mutex, std::try_to_lock);
    if (const Listing* listing = lock.owns_lock() ? index.Current(folder) : nullptr) {
      const auto at = listing->names.find(key);
      return at == listing->names.end() ? std::string() : *at->second.begin();
    }
  }
  std::string found;
  for (const std::string& n : ReadFolder(folder))
    if (Folded(n) == key && (found.empty() || n < found)) found = n;
  return found;
}

std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  auto starts = [&prefix](const std::string& n) { return n.compare(0, prefix.size(), prefix) == 0; };
  bool listed = false;
  {
    Index& index = TheIndex();
    std::unique_lock<std::mutex> lock(index.mutex, std::try_to_lock);
    if (const Listing* listing = lock.owns_lock() ? index.Current(folder) : nullptr) {
      listed = true;
      // Names that begin with the prefix fold to keys that begin with the folded prefix: one run of keys.
      const std::string key = Folded(prefix);
      for (auto at = listing->names.lower_bound(key);
           at != listing->names.end() && at->first.compare(0, key.size(), key) == 0; ++at)
        for (const std::string& n : at->second)
          if (starts(n)) found.push_back(n);
    }
  }
  if (!listed)
    for (std::string& n : ReadFolder(folder))
      if (starts(n)) found.push_back(std::move(n));
  std::sort(found.begin(), found.end());
  return found;
}

uint64_t FolderReadsForTests() { return TheIndex().reads; }

void ForgetFolderIndexesForTests() {
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  if (index.reports >= 0) {
    index.ApplyReports();
    index.DropAll();
  }
}

}  // namespace platform
