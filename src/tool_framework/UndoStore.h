// UndoStore: every change that can be undone is one typed binary record in a file of its own, in the folder
// "Undo" under the data root (IRM->GetRootDir(); the current directory is never changed). The store keeps
// no record in memory: records are appended while the application runs, consumed newest first by undo,
// trimmed when free disk space runs short or their total grows too large, and all deleted when the makers
// are registered at the first frame and whenever the model is replaced. There is no redo.
//
// Record k (0 = the oldest) is the file "Undo\%08d" of k; it holds a u32 tag and the body its maker reads
// (UndoRecords.h), nothing else. Tags are four-character codes read as 32-bit numbers with the first
// character in the most significant byte and stored little-endian: 'MESH' = 0x4D455348 begins the file with
// the bytes 48 53 45 4D ("HSEM").
//
// Records are written whole: a stream saves through a temporary file beside the target that is renamed over
// it. A record that could not be written is not counted: the step is logged and `PushUndo` answers false.
// Undoing past records that trimming deleted does nothing (the counter keeps its numbering). Trimming and
// clearing delete record files only (names of eight or more digits), never anything else in the folder.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/DynArray.h"

// Restores the records of one tag. Makers are owned by `UndoMakers`; one maker per tag.
class BasicUndoMaker {
 public:
  virtual ~BasicUndoMaker() = default;
  // The tag of the records this maker restores.
  virtual uint32_t GetTag() = 0;
  // Reads the body (the stream stands just after the tag) and undoes the change. A damaged body changes
  // nothing and is logged.
  virtual void Restore(BinStream& in) = 0;
};

// The four-character code as the store reads it: first character in the most significant byte.
constexpr uint32_t UndoTag(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The trimming limits: the total size of the records and the free space a push leaves at least.
constexpr int64_t kUndoTotalBytesLimit = 300000000;
constexpr int32_t kUndoMinFreeMegabytes = 200;

extern int32_t UndoCounter;      // number of records; the next push writes record UndoCounter
extern int64_t UndoTotalBytes;   // sizes of the records pushed and not popped (or trimmed)
extern bool DocumentModified;    // set by every push, cleared by ClearUndo and by saving
extern DynArray<BasicUndoMaker*, 15> UndoMakers;

// Writes the complete record held by the stream (the caller keeps the stream) as record UndoCounter, after
// trimming to kUndoMinFreeMegabytes. True when it was written and counted.
bool PushUndo(BinStream& record);
// Ends the surface edit in progress, then consumes the newest record and hands it to the maker of its tag.
// A record of 4 bytes or less, a missing file or an unknown tag restores nothing and is consumed all the
// same. A maker that declines a record (see VertUndo) has the next older record undone in the same call.
void PopUndo();
// Deletes every record file, resets the counter and total, clears DocumentModified; creates the folder.
void ClearUndo();
// Takes ownership; a maker whose tag is already registered is deleted (the first one stays).
void RegisterUndoMaker(BasicUndoMaker* maker);
bool IsDocumentModified();
void ClearDocumentModified();
// Free space of the file system holding the data root, in units of 1,000,000 bytes.
int32_t FreeDiskMegabytes();
// Deletes the oldest record files until more than `minFreeMegabytes` are free and the total is below
// kUndoTotalBytesLimit; nothing when both already hold. The counter is not changed.
void TrimUndo(int32_t minFreeMegabytes);
// "(n) " and the first four bytes of the newest records (record 0 never), for the crash report; the text
// stops once it is longer than 50 characters. Kept in a process-wide buffer.
const char* DescribeUndoRecords();
// The same copied into a caller's buffer (the crash handler's hook form).
void DescribeUndoRecordsInto(char* out, int32_t size);

// The path of record k ("<root>\Undo\%08d"), and the folder.
std::string UndoRecordPath(int32_t k);
std::string UndoFolderPath();

// The free-space query (free bytes of the file system holding a folder); tests inject one. Null restores
// the platform's disk query. Returns the previous one.
using FreeDiskQuery = uint64_t (*)(const char* folder);
FreeDiskQuery SetFreeDiskQuery(FreeDiskQuery query);

// What PopUndo calls first to end the surface edit in progress. Region application installs its
// `CommitTouchedVertices`; until then the painted model's pending backups are written (WriteSurfaceUndo).
// A seam the undo tests replace; InstallPaintingServices fills it.
extern void (*CommitSurfaceEditHook)();
