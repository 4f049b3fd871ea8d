#include "tool_framework/UndoStore.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "model/PolyMesh.h"
#include "platform/win/File.h"

int32_t UndoCounter = 0;
int64_t UndoTotalBytes = 0;
bool DocumentModified = false;
DynArray<BasicUndoMaker*, 15> UndoMakers;

namespace {
// The list owns its makers: they go with it when the process ends (declared after it, so destroyed first).
struct UndoMakersOwner {
  ~UndoMakersOwner() {
    for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i) delete UndoMakers.Values[i];
    UndoMakers.Free();
  }
} g_undoMakersOwner;
}  // namespace

namespace {

uint64_t PlatformFreeBytes(const char* folder) { return platform::GetDiskFreeBytes(folder); }

FreeDiskQuery g_freeQuery = &PlatformFreeBytes;

void EndSurfaceEdit() { GetPolyMesh().PushSurfaceUndo(); }

std::string RootDir() {
  const char* root = IRM ? IRM->GetRootDir() : nullptr;
  return root && *root ? std::string(root) : platform::GetCurrentDirectory();
}

// A record file's name: eight or more decimal digits ("%08d"). Anything else in the folder is not ours.
bool IsRecordName(const char* name) {
  size_t n = 0;
  for (; name[n]; ++n)
    if (name[n] < '0' || name[n] > '9') return false;
  return n >= 8;
}

// The record files of the folder, oldest first (the numbers ascending).
std::vector<std::string> ListRecordFiles() {
  std::vector<std::string> names;
  const std::string pattern = UndoFolderPath() + "\\*.*";
  WIN32_FIND_DATAA fd;
  HANDLE h = platform::FindFirstFile(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (fd.cFileName[0] == '%' || fd.cFileName[0] == '.') continue;
    if (IsRecordName(fd.cFileName)) names.emplace_back(fd.cFileName);
  } while (platform::FindNextFile(h, &fd));
  platform::FindClose(h);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

// Size of a file, or -1 when it cannot be opened.
int64_t FileSizeOf(const std::string& path) {
  HANDLE h = platform::OpenFileForRead(path.c_str());
  if (h == INVALID_HANDLE_VALUE) return -1;
  const DWORD size = platform::GetFileSize(h);
  platform::CloseHandle(h);
  return size == 0xFFFFFFFFu ? -1 : int64_t(size);
}

bool TrimmedEnough(int32_t minFree) {
  return FreeDiskMegabytes() > minFree && UndoTotalBytes < kUndoTotalBytesLimit;
}

// Set while PopUndo runs: a maker that declines its record asks for the next older one through PopUndo,
// which the running call then undoes in its loop (no recursion, however many records are declined).
int g_popDepth = 0;
bool g_popAgain = false;

char g_describeBuffer[128];

}  // namespace

void (*CommitSurfaceEditHook)() = &EndSurfaceEdit;

std::string UndoFolderPath() { return RootDir() + "\\Undo"; }

std::string UndoRecordPath(int32_t k) {
  char name[24];
  std::snprintf(name, sizeof name, "\\%08d", k);
  return UndoFolderPath() + name;
}

FreeDiskQuery SetFreeDiskQuery(FreeDiskQuery query) {
  FreeDiskQuery previous = g_freeQuery;
  g_freeQuery = query ? query : &PlatformFreeBytes;
  return previous;
}

int32_t FreeDiskMegabytes() {
  const uint64_t megabytes = g_freeQuery(RootDir().c_str()) / 1000000u;
  return megabytes > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(megabytes);
}

void TrimUndo(int32_t minFreeMegabytes) {
  if (FreeDiskMegabytes() >= minFreeMegabytes && UndoTotalBytes <= kUndoTotalBytesLimit) return;
  const std::string folder = UndoFolderPath() + "\\";
  for (const std::string& name : ListRecordFiles()) {
    const std::string path = folder + name;
    const int64_t size = FileSizeOf(path);
    if (size >= 0) UndoTotalBytes = std::max<int64_t>(0, UndoTotalBytes - size);
    platform::DeleteFile(path.c_str());
    if (TrimmedEnough(minFreeMegabytes)) break;
  }
}

bool PushUndo(BinStream& record) {
  TrimUndo(kUndoMinFreeMegabytes);
  DocumentModified = true;
  // The folder is made at the first frame; one removed since would lose every later step.
  const std::string folder = UndoFolderPath();
  if (platform::GetFileAttributes(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
    platform::CreateDirectory(folder.c_str());
  const int32_t size = record.Size();
  const std::string path = UndoRecordPath(UndoCounter);
  if (!record.SaveToFile(path.c_str())) {
    Logger::Warning("The undo record %s could not be written; that step cannot be undone", path.c_str());
    return false;
  }
  ++UndoCounter;
  UndoTotalBytes += size;
  return true;
}

void PopUndo() {
  if (g_popDepth > 0) {
    g_popAgain = true;
    return;
  }
  ++g_popDepth;
  do {
    g_popAgain = false;
    if (CommitSurfaceEditHook) CommitSurfaceEditHook();
    if (UndoCounter < 1) break;
    --UndoCounter;
    const std::string path = UndoRecordPath(UndoCounter);
    FileReadBinStream in(path.c_str());
    const int32_t size = in.Size();
    UndoTotalBytes = std::max<int64_t>(0, UndoTotalBytes - size);
    // The open stream keeps reading the deleted file. A file that stays is overwritten by the next push.
    platform::DeleteFile(path.c_str());
    if (size <= 4) continue;
    const uint32_t tag = in.ReadDWORD();
    for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i)
      if (UndoMakers.Values[i]->GetTag() == tag) UndoMakers.Values[i]->Restore(in);
  } while (g_popAgain);
  --g_popDepth;
}

void ClearUndo() {
  DocumentModified = false;
  const std::string folder = UndoFolderPath();
  platform::CreateDirectory(folder.c_str());
  for (const std::string& name : ListRecordFiles()) platform::DeleteFile((folder + "\\" + name).c_str());
  UndoTotalBytes = 0;
  UndoCounter = 0;
}

void RegisterUndoMaker(BasicUndoMaker* maker) {
  if (!maker) return;
  for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i) {
    if (UndoMakers.Values[i]->GetTag() == maker->GetTag()) {
      delete maker;
      return;
    }
  }
  UndoMakers.Add(maker);
}

bool IsDocumentModified() { return DocumentModified; }

void ClearDocumentModified() { DocumentModified = false; }

const char* DescribeUndoRecords() {
  char* out = g_describeBuffer;
  const int32_t cap = int32_t(sizeof g_describeBuffer);
  int32_t len = std::snprintf(out, size_t(cap), "(%d) ", UndoCounter);
  for (int32_t k = UndoCounter - 1; k >= 1 && len <= 50; --k) {
    HANDLE h = platform::OpenFileForRead(UndoRecordPath(k).c_str());
    if (h == INVALID_HANDLE_VALUE) continue;
    char tag[4];
    DWORD got = 0;
    const bool ok = platform::ReadFile(h, tag, 4, &got) && got == 4;
    platform::CloseHandle(h);
    if (!ok) break;
    if (len + 5 >= cap) break;
    std::memcpy(out + len, tag, 4);
    out[len + 4] = ' ';
    len += 5;
    out[len] = 0;
  }
  return out;
}

void DescribeUndoRecordsInto(char* out, int32_t size) {
  if (!out || size <= 0) return;
  std::snprintf(out, size_t(size), "%s", DescribeUndoRecords());
}
