// The resource manager: turns the names by which the engine asks for its data files ("Shaders\hud.fx",
// "Models\box.c2m") into files on disk, reads them into memory, hands them out as streams, remembers which
// live object was made from which file so that changed files are reloaded, knows the root data directory,
// and checks read-only files out of version control before they are overwritten.
//
// One process-wide ResourceManager, reached through IRM (set when the process starts, so the root directory
// is the directory the application was started from). The render system registers the folders "Shaders",
// "Models", "Textures" and "Scripts" at its start.
//
// Entries are only appended (at most kMaxResources) and never removed during a run: an entry's index names a
// resource for the life of the process. Texts returned by the Get... operations belong to the manager and
// stay valid until the entry changes; a bad index or an unbound object gives "".
//
// Every lookup that goes to the disk and every read leave the current directory at the root directory.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_base/kStream.h"
#include "platform/win/File.h"

class IResourceManager;
extern IResourceManager* IRM;

// An object made from a resource file: bound to its entry, reloaded when the file changes.
class IResource {
 public:
  // Unbinds the object from every entry it is bound to.
  virtual ~IResource();
  // Re-creates the object from its file; true on success.
  virtual bool Reload() = 0;
  virtual bool Unload() { return false; }
};

// A MemInStream over the bytes of one resource entry. Closing it frees the entry's bytes.
class ResourceStream : public MemInStream {
 public:
  explicit ResourceStream(IResourceManager* owner) : owner_(owner) {}
  // Frees the entry's data (FreeResourceData) and reads nothing from then on; false.
  bool Close() override;
  int32_t GetResourceIndex() const { return index_; }
  // Reads `size` bytes of entry `index` from position 0 (used by the manager).
  void Open(const unsigned char* data, int32_t size, int32_t index);

 private:
  IResourceManager* owner_;
  int32_t index_ = -1;
};

// Result of CheckOut when the file is still read-only after the version-control client ran.
constexpr int32_t CHECKOUT_FAILED = -2;

class IResourceManager {
 public:
  virtual ~IResourceManager() = default;

  // Appends a folder {name, path (the name when null)}. Every registration is a folder, whatever the kind.
  virtual bool RegisterPath(const char* name, const char* path, int32_t kind) = 0;
  // The entry of a name: an entry with exactly that name (case-sensitive) without touching the disk; else the
  // first file found for it (current directory, root directory, then root\folder for each registered
  // folder), appended as a new entry. -1 when nothing is found, the name is malformed or the table is full.
  virtual int32_t FindResource(const char* name) = 0;
  // False for a bad index; otherwise the object is bound to the entry (replacing any earlier binding).
  virtual bool BindResource(int32_t index, IResource* resource) = 0;
  // Clears every binding of the object.
  virtual void UnbindResource(IResource* resource) = 0;
  // Reads the entry's file into memory: *size 0 (or a null size) reads the whole file, a positive *size at
  // most that many bytes; *size becomes the bytes read. The bytes are followed by one zero byte and belong
  // to the manager. Null when the entry or its file cannot be read.
  virtual char* ReadResource(int32_t index, int32_t* size) = 0;
  // Adds a function called with the entry's name before every read (once per function).
  virtual void AddReadHook(void (*hook)(const char* name)) = 0;
  // Frees the entry's bytes (its stream then reads nothing).
  virtual void FreeResourceData(int32_t index) = 0;
  // The entry's own stream over a fresh read of the file (size as for ReadResource); the shared empty
  // stream when the name is not found or cannot be read. Closing the stream frees the bytes again.
  virtual InStream* OpenStream(const char* name, int32_t size) = 0;
  // Reloads every bound object whose file's last-write time differs from the one of its last read; returns
  // the number of entries.
  virtual int32_t ReloadChanged() = 0;
  // The entry's directory (drive and folders, ending with a separator).
  virtual const char* GetPath(int32_t index) = 0;
  virtual const char* GetPathOf(IResource* resource) = 0;
  // The entry's absolute path (backslashes as separators).
  virtual const char* GetFullPath(int32_t index) = 0;
  virtual const char* GetFullPathOf(IResource* resource) = 0;
  // The name exactly as it was asked for.
  virtual const char* GetName(int32_t index) = 0;
  virtual const char* GetNameOf(IResource* resource) = 0;
  virtual const char* GetRootDir() = 0;
  // Makes a read-only file writable by checking it out of version control ("p4 edit"). Returns the file's
  // attributes (INVALID_FILE_ATTRIBUTES as int for a missing file) when no check-out was needed or it
  // worked; CHECKOUT_FAILED (logged as "Can't check out: ...") when the file is still read-only.
  virtual int32_t CheckOut(const char* fileName) = 0;
  // The part of a path under the root directory (letter case and separator kind ignored); the path itself
  // when it does not lie under the root.
  virtual const char* MakeRelative(const char* path) = 0;
  virtual void MakeRelativeString(std::string& path) = 0;
};

struct ResourceFolder {
  std::string name;
  std::string path;
  int32_t kind = 1;
};

struct ResourceEntry {
  explicit ResourceEntry(IResourceManager* owner) : stream(owner) {}
  IResource* resource = nullptr;
  int32_t folder = -1;
  std::string name;
  std::string directory;
  std::string fullPath;
  FILETIME time;
  std::unique_ptr<char[]> data;
  int32_t size = 0;
  ResourceStream stream;
};

class ResourceManager : public IResourceManager {
 public:
  static constexpr int32_t kMaxResources = 16385;
  // Ends a check-out that has not finished by then.
  static constexpr uint32_t kCheckOutTimeoutMs = 60000;

  // Runs a program given by argument vector and waits at most `timeoutMs`; returns its exit code, -1 when
  // it could not be started or did not end in time.
  using ProcessRunner = std::function<int(const std::vector<std::string>& argv, uint32_t timeoutMs)>;

  // The root directory is the current directory now.
  ResourceManager();
  ~ResourceManager() override;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  bool RegisterPath(const char* name, const char* path, int32_t kind) override;
  int32_t FindResource(const char* name) override;
  bool BindResource(int32_t index, IResource* resource) override;
  void UnbindResource(IResource* resource) override;
  char* ReadResource(int32_t index, int32_t* size) override;
  void AddReadHook(void (*hook)(const char* name)) override;
  void FreeResourceData(int32_t index) override;
  InStream* OpenStream(const char* name, int32_t size) override;
  int32_t ReloadChanged() override;
  const char* GetPath(int32_t index) override;
  const char* GetPathOf(IResource* resource) override;
  const char* GetFullPath(int32_t index) override;
  const char* GetFullPathOf(IResource* resource) override;
  const char* GetName(int32_t index) override;
  const char* GetNameOf(IResource* resource) override;
  const char* GetRootDir() override { return root_.c_str(); }
  int32_t CheckOut(const char* fileName) override;
  const char* MakeRelative(const char* path) override;
  void MakeRelativeString(std::string& path) override;

  int32_t GetNumResources() const { return static_cast<int32_t>(entries_.size()); }

  // The arguments of the version-control client for a read-only file: {"p4", "edit", depot path} for a
  // relative name or one on drive Q: (the depot root from the first word of "clientroot.xml" in the
  // current directory, else "//depot/Data/", then each folder and the file in their stored letter case);
  // {"p4", "edit", name} for any other absolute name.
  static std::vector<std::string> BuildCheckOutArgs(const char* fileName);
  // Replaces the program runner of CheckOut (null restores the default, which runs "p4" only when it is on
  // PATH); returns the previous one.
  static ProcessRunner SetProcessRunner(ProcessRunner runner);
  // The default runner.
  static int RunProcessAndWait(const std::vector<std::string>& argv, uint32_t timeoutMs);

 private:
  ResourceEntry* Entry(int32_t index);
  ResourceEntry* EntryOf(IResource* resource);
  std::string FilePathOf(const ResourceEntry& e) const;
  void ToRoot() const;

  std::vector<ResourceFolder> folders_;
  std::vector<std::unique_ptr<ResourceEntry>> entries_;
  ResourceStream empty_;
  std::string root_;
  std::vector<void (*)(const char*)> hooks_;
};

// The one ResourceManager, created on first use.
ResourceManager* GetResourceManager();
