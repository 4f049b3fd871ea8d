#include "engine_base/kResourceManager.h"

#include <boost/filesystem.hpp>
#include <cctype>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "platform/crash/CrashSignals.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"

namespace fs = boost::filesystem;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Completes a name against an absolute base folder. A name with a root stays as it is (there is one
// file-system root, so a drive prefix is dropped); any other name, a drive-relative one included, is
// appended to the base. False when the name cannot be formed into a path.
bool CompletePath(const std::string& name, const std::string& base, std::string& out) {
  std::string n = name;
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':') n.erase(0, 2);
  if (n.empty()) return false;
  try {
    out = fs::absolute(fs::path(n), fs::path(base)).string();
  } catch (const fs::filesystem_error&) {
    return false;
  }
  return true;
}

// Something (a file or a folder) exists at the path, in any letter case.
bool PathExists(const std::string& path) {
  boost::system::error_code ec;
  return fs::exists(fs::path(platform::ResolvePath(path)), ec);
}

std::string WithBackslashes(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

bool SameIgnoringCaseAndSeparator(char a, char b) {
  if (IsSeparator(a) && IsSeparator(b)) return true;
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

ResourceManager::ProcessRunner& RunnerSlot() {
  static ResourceManager::ProcessRunner runner;
  return runner;
}

// The depot root: the first word of "clientroot.xml" in the current directory, else the built-in one.
std::string ClientRoot() {
  FInStream in("clientroot.xml");
  if (in.NoFile()) return "//depot/Data/";
  char buf[4096];
  uint32_t got = in.Read(buf, sizeof buf);
  size_t i = 0;
  while (i < got && std::isspace(static_cast<unsigned char>(buf[i]))) ++i;
  size_t start = i;
  while (i < got && !std::isspace(static_cast<unsigned char>(buf[i]))) ++i;
  if (i == start) return "//depot/Data/";
  return std::string(buf + start, i - start);
}

// The stored name (letter case as on disk) of the last component of a path. A folder is wanted for the
// components before the file: among the matches a folder is taken; when none is a folder the error is
// logged and the last match (or the component as written) is used anyway.
std::string StoredName(const std::string& path, bool folder) {
  size_t slash = path.find_last_of("\\/");
  std::string written = slash == std::string::npos ? path : path.substr(slash + 1);
  if (written.size() == 2 && written[1] == ':') return written;
  WIN32_FIND_DATAA data;
  HANDLE find = platform::FindFirstFile(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (folder) Logger::Error("Can not find directory: %s", path.c_str());
    return written;
  }
  std::string last;
  bool found = false;
  do {
    last = data.cFileName;
    if (!folder || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      found = true;
      break;
    }
  } while (platform::FindNextFile(find, &data));
  platform::FindClose(find);
  if (!found) Logger::Error("Can not find directory: %s", path.c_str());
  return last;
}

}  // namespace

IResourceManager* IRM = GetResourceManager();

ResourceManager* GetResourceManager() {
  static ResourceManager manager;
  return &manager;
}

// ---------------------------------------------------------------------------------------------------------
// IResource, ResourceStream

IResource::~IResource() {
  if (IRM) IRM->UnbindResource(this);
}

bool ResourceStream::Close() {
  int32_t index = index_;
  Assign(nullptr, 0);
  if (owner_) owner_->FreeResourceData(index);
  return false;
}

void ResourceStream::Open(const unsigned char* data, int32_t size, int32_t index) {
  index_ = index;
  Assign(data, size);
}

// ---------------------------------------------------------------------------------------------------------
// ResourceManager

ResourceManager::ResourceManager() : empty_(this), root_(platform::GetCurrentDirectory()) {}

ResourceManager::~ResourceManager() {
  if (IRM == this) IRM = nullptr;
}

void ResourceManager::ToRoot() const { platform::SetCurrentDirectory(root_.c_str()); }

ResourceEntry* ResourceManager::Entry(int32_t index) {
  if (index < 0 || index >= int32_t(entries_.size())) return nullptr;
  return entries_[size_t(index)].get();
}

ResourceEntry* ResourceManager::EntryOf(IResource* resource) {
  if (!resource) return nullptr;
  for (auto& e : entries_)
    if (e->resource == resource) return e.get();
  return nullptr;
}

std::string ResourceManager::FilePathOf(const ResourceEntry& e) const {
  FilePath p;
  p.Set(e.name.c_str());
  p.SetDirectory(e.directory.c_str());
  return p.c_str();
}

bool ResourceManager::RegisterPath(const char* name, const char* path, int32_t) {
  ResourceFolder f;
  f.name = name ? name : "";
  f.path = path ? path : f.name;
  f.kind = 1;
  folders_.push_back(std::move(f));
  return true;
}

int32_t ResourceManager::FindResource(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i]->name == name) return int32_t(i);

  std::string cwd = platform::GetCurrentDirectory();
  std::string inCwd, inRoot;
  if (!CompletePath(name, cwd, inCwd) || !CompletePath(name, root_, inRoot)) {
    ToRoot();
    return -1;
  }
  std::string candidate;
  int32_t folder = -1;
  bool sharedTried = false;
  for (size_t i = 0; i < folders_.size() && folder < 0; ++i) {
    if (folders_[i].kind != 1) continue;
    // The current and the root directory do not depend on the folder: they are tried once, and what they
    // give is kept with the first folder.
    if (!sharedTried) {
      sharedTried = true;
      if (PathExists(inCwd)) candidate = inCwd;
      else if (PathExists(inRoot)) candidate = inRoot;
      if (!candidate.empty()) {
        folder = int32_t(i);
        break;
      }
    }
    std::string base, inFolder;
    if (!CompletePath(folders_[i].name, root_, base)) base = root_;
    if (CompletePath(name, base, inFolder) && PathExists(inFolder)) {
      candidate = inFolder;
      folder = int32_t(i);
    }
  }
  if (folder < 0) {
    ToRoot();
    return -1;
  }
  if (entries_.size() >= size_t(kMaxResources)) {
    Logger::Warning("Resource table is full: %s not added", name);
    ToRoot();
    return -1;
  }
  auto e = std::make_unique<ResourceEntry>(this);
  e->name = name;
  e->folder = folder;
  e->fullPath = WithBackslashes(candidate);
  PathParts parts = SplitPath(e->fullPath.c_str());
  e->directory = parts.drive + parts.dir;
  entries_.push_back(std::move(e));
  ToRoot();
  return int32_t(entries_.size() - 1);
}

bool ResourceManager::BindResource(int32_t index, IResource* resource) {
  ResourceEntry* e = Entry(index);
  if (!e) return false;
  e->resource = resource;
  // An entry bound before its file was ever read starts from the file's time now, so that only a later
  // change reloads the object.
  FILETIME none;
  if (platform::CompareFileTime(e->time, none) == 0) platform::GetFileLastWriteTime(FilePathOf(*e).c_str(), &e->time);
  return true;
}

void ResourceManager::UnbindResource(IResource* resource) {
  if (!resource) return;
  // One object may be bound to several entries (a shader to its file and the files it includes): none of
  // them may keep it once it is gone.
  for (auto& e : entries_)
    if (e->resource == resource) e->resource = nullptr;
}

char* ResourceManager::ReadResource(int32_t index, int32_t* size) {
  ResourceEntry* e = Entry(index);
  if (!e || e->folder < 0 || e->folder >= int32_t(folders_.size()) || folders_[size_t(e->folder)].kind != 1)
    return nullptr;
  int32_t wanted = size ? *size : 0;
  if (wanted < 0) return nullptr;
  std::string path = FilePathOf(*e);
  for (auto hook : hooks_) hook(e->name.c_str());

  HANDLE file = platform::OpenFileForRead(path.c_str());
  if (file == INVALID_HANDLE_VALUE) {
    ToRoot();
    return nullptr;
  }
  DWORD fileSize = platform::GetFileSize(file);
  if (fileSize == 0xFFFFFFFFu || fileSize >= DWORD(INT32_MAX)) fileSize = 0;
  // Never more than the file holds: the bytes kept are the bytes read.
  uint32_t want = wanted == 0 ? fileSize : std::min<uint32_t>(uint32_t(wanted), fileSize);

  FreeResourceData(index);
  auto data = std::make_unique<char[]>(size_t(want) + 1);
  uint32_t got = 0;
  while (got < want) {
    DWORD n = 0;
    if (!platform::ReadFile(file, data.get() + got, want - got, &n) || n == 0) break;
    got += n;
  }
  if (got > 0) {
    data[got] = '\0';
    e->data = std::move(data);
    e->size = int32_t(got);
  }
  platform::GetFileLastWriteTime(path.c_str(), &e->time);
  platform::CloseHandle(file);
  ToRoot();
  if (size) *size = e->size;
  return e->data.get();
}

void ResourceManager::AddReadHook(void (*hook)(const char* name)) {
  if (!hook) return;
  for (auto h : hooks_)
    if (h == hook) return;
  hooks_.push_back(hook);
}

void ResourceManager::FreeResourceData(int32_t index) {
  ResourceEntry* e = Entry(index);
  if (!e) return;
  // The entry's stream must not go on reading freed bytes.
  e->stream.Open(nullptr, 0, index);
  e->data.reset();
  e->size = 0;
}

InStream* ResourceManager::OpenStream(const char* name, int32_t size) {
  int32_t index = FindResource(name);
  if (index >= 0) {
    int32_t n = size;
    char* data = ReadResource(index, &n);
    if (data) {
      ResourceEntry* e = Entry(index);
      e->stream.Open(reinterpret_cast<const unsigned char*>(data), e->size, index);
      return &e->stream;
    }
  }
  empty_.Open(nullptr, 0, -1);
  return &empty_;
}

int32_t ResourceManager::ReloadChanged() {
  // Reloads may add entries: the count is read again on every step, and entries never move.
  for (size_t i = 0; i < entries_.size(); ++i) {
    ResourceEntry& e = *entries_[i];
    FILETIME now;
    if (!platform::GetFileLastWriteTime(FilePathOf(e).c_str(), &now)) continue;
    if (!e.resource || platform::CompareFileTime(now, e.time) == 0) continue;
    FILETIME before = e.time;
    try {
      e.resource->Reload();
    } catch (...) {
      // A failed reload leaves the object as it was; the scan goes on.
    }
    // A reload that did not read the file through this entry still saw this version of it.
    if (platform::CompareFileTime(e.time, before) == 0) e.time = now;
  }
  return int32_t(entries_.size());
}

const char* ResourceManager::GetPath(int32_t index) {
  ResourceEntry* e = Entry(index);
  return e ? e->directory.c_str() : "";
}

const char* ResourceManager::GetPathOf(IResource* resource) {
  ResourceEntry* e = EntryOf(resource);
  return e ? e->directory.c_str() : "";
}

const char* ResourceManager::GetFullPath(int32_t index) {
  ResourceEntry* e = Entry(index);
  return e ? e->fullPath.c_str() : "";
}

const char* ResourceManager::GetFullPathOf(IResource* resource) {
  ResourceEntry* e = EntryOf(resource);
  return e ? e->fullPath.c_str() : "";
}

const char* ResourceManager::GetName(int32_t index) {
  ResourceEntry* e = Entry(index);
  return e ? e->name.c_str() : "";
}

const char* ResourceManager::GetNameOf(IResource* resource) {
  ResourceEntry* e = EntryOf(resource);
  return e ? e->name.c_str() : "";
}

const char* ResourceManager::MakeRelative(const char* path) {
  if (!path) return path;
  size_t n = root_.size();
  if (n == 0 || std::strlen(path) < n) return path;
  for (size_t i = 0; i < n; ++i)
    if (!SameIgnoringCaseAndSeparator(path[i], root_[i])) return path;
  const char* rest = path + n;
  if (IsSeparator(root_.back())) return rest;
  // The root must end at a separator of the path: "C:\data" is not the root of "C:\database\x".
  if (*rest == '\0') return rest;
  if (!IsSeparator(*rest)) return path;
  return rest + 1;
}

void ResourceManager::MakeRelativeString(std::string& path) {
  const char* rest = MakeRelative(path.c_str());
  path.erase(0, size_t(rest - path.c_str()));
}

// ---------------------------------------------------------------------------------------------------------
// Version-control check-out

std::vector<std::string> ResourceManager::BuildCheckOutArgs(const char* fileName) {
  std::string f = fileName ? fileName : "";
  size_t prefix = 0;
  if (f.size() >= 2 && f[1] == ':') {
    prefix = 2;
    if (f.size() >= 3 && IsSeparator(f[2])) prefix = 3;
  }
  bool rooted = !f.empty() && IsSeparator(f[0]);
  bool depot = (prefix == 0 && !rooted) || f[0] == 'Q' || f[0] == 'q';
  if (!depot) return {"p4", "edit", f};

  std::string arg = ClientRoot();
  for (size_t i = prefix; i < f.size(); ++i) {
    if (!IsSeparator(f[i])) continue;
    // Empty components (a doubled separator) add nothing.
    if (i == prefix || IsSeparator(f[i - 1])) continue;
    arg += StoredName(f.substr(0, i), true);
    arg += '/';
  }
  arg += StoredName(f, false);
  return {"p4", "edit", arg};
}

ResourceManager::ProcessRunner ResourceManager::SetProcessRunner(ProcessRunner runner) {
  ProcessRunner previous = std::move(RunnerSlot());
  RunnerSlot() = std::move(runner);
  return previous;
}

int ResourceManager::RunProcessAndWait(const std::vector<std::string>& argv, uint32_t timeoutMs) {
  if (argv.empty() || !platform::IsOnPath(argv[0])) return -1;
  if (platform::IsOnPath("timeout")) {
    // The timeout program ends the client when it runs too long (and kills it 5 s later if it must).
    uint32_t seconds = std::max<uint32_t>(1, (timeoutMs + 999) / 1000);
    std::vector<std::string> timed = {"timeout", "-k", "5", std::to_string(seconds)};
    timed.insert(timed.end(), argv.begin(), argv.end());
    int rc = platform::StartProcess(timed, true);
    return rc == 124 || rc == 137 ? -1 : rc;
  }
  // Without it the wait itself is bounded; a client that never ends is left behind.
  auto result = std::make_shared<std::promise<int>>();
  std::future<int> done = result->get_future();
  platform::StartCrashSafeThread([argv, result] { result->set_value(platform::StartProcess(argv, true)); }).detach();
  if (done.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) return -1;
  return done.get();
}

int32_t ResourceManager::CheckOut(const char* fileName) {
  DWORD attributes = platform::GetFileAttributes(fileName);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
    return int32_t(attributes);
  std::vector<std::string> argv = BuildCheckOutArgs(fileName);
  const ProcessRunner& runner = RunnerSlot();
  if (runner)
    runner(argv, kCheckOutTimeoutMs);
  else
    RunProcessAndWait(argv, kCheckOutTimeoutMs);
  attributes = platform::GetFileAttributes(fileName);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    Logger::Error("Can't check out: %s", ("edit \"" + argv.back() + "\"").c_str());
    return CHECKOUT_FAILED;
  }
  return int32_t(attributes);
}
