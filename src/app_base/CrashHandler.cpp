#include "app_base/CrashHandler.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_base/CrashReport.h"
#include "app_base/Utils.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "platform/win/Time.h"
#include "platform/win/FileChecks.h"

const char VersionText[] = "Morvane 1.0";

namespace {

constexpr const char* kLogFile = "!!crash!!.log";
constexpr const char* kDumpFile = "!!crash!!.dmp";
// The crash files' full paths, in the working directory of the start (made at install: no allocation later).
char g_logPath[1200];
char g_dumpPath[1200];
char g_factsPath[1200];
// Stack dumped when the thread's own top is not known.
constexpr uint64_t kUnknownStackSpan = 1 << 20;
// Seconds the recovery copy may take.
constexpr unsigned kRecoveryCopySeconds = 20;
// Folders whose libraries are the system's.
constexpr const char* kSystemLibraryFolders[] = {"/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/", "/usr/libexec/"};

CrashModelFactsHook g_modelFacts = nullptr;
CrashTextHook g_undoText = nullptr;
CrashToolHook g_currentTool = nullptr;
OfferSaveAfterCrashHook g_offerSave = nullptr;

CrashFacts g_facts;
CallDetections g_calls;
platform::PreparedProcess g_helper;
platform::PreparedProcess g_sender;
platform::PreparedFolder g_helperFolder;  // the report helper's starting folder, made at a crash
uint64_t g_frames[kCrashFrames];

void CopyText(char* out, size_t size, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSystemLibrary(const char* path) {
  for (const char* folder : kSystemLibraryFolders)
    if (std::strncmp(path, folder, std::strlen(folder)) == 0) return true;
  return false;
}

uint32_t Low(uint64_t v) { return static_cast<uint32_t>(v); }

void Record(platform::CrashFile& dump, uint32_t type, const void* payload, uint32_t size) {
  dump.U32(type);
  dump.U32(size);
  dump.Write(payload, size);
}

void TextRecord(platform::CrashFile& dump, uint32_t type, const char* text) {
  Record(dump, type, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

void ListRecord(platform::CrashFile& dump, uint32_t type, const uint64_t* values, uint32_t n) {
  dump.U32(type);
  dump.U32(4 + 4 * n);
  dump.U32(n);
  for (uint32_t i = 0; i < n; ++i) dump.U32(Low(values[i]));
}

void MemoryLines(platform::CrashFile& log, const platform::MemoryStatus& m, const char* lastEnd) {
  log.Printf("Memory load: %u\nTotalPhys: %llu\nAvailPhys: %llu\nTotalPageFile: %llu\nAvailPageFile: %llu\n"
             "TotalVirtual: %llu\nAvailVirtual: %llu\n%s",
             m.MemoryLoad, static_cast<unsigned long long>(m.TotalPhys), static_cast<unsigned long long>(m.AvailPhys),
             static_cast<unsigned long long>(m.TotalPageFile), static_cast<unsigned long long>(m.AvailPageFile),
             static_cast<unsigned long long>(m.TotalVirtual), static_cast<unsigned long long>(m.AvailVirtual),
             lastEnd);
}

void MemoryRecordHalf(platform::CrashFile& dump, const platform::MemoryStatus& m) {
  dump.U32(m.Length);
  dump.U32(m.MemoryLoad);
  for (uint64_t v : {m.TotalPhys, m.AvailPhys, m.TotalPageFile, m.AvailPageFile, m.TotalVirtual, m.AvailVirtual})
    dump.U32(platform::ClampTo32(v));
}

void DriveRecordHalf(platform::CrashFile& dump, const DriveFacts& d) {
  dump.U8(d.Index);
  dump.U64(d.Total);
  dump.U64(d.FreeAtStart);
  dump.U64(d.FreeAtCrash);
}

// Where the dumped and scanned stack ends.
uint64_t StackEnd(const platform::CrashContext& c, const platform::MemoryReader& memory) {
  if (c.StackTop > c.Rsp && c.StackTop - c.Rsp <= (uint64_t{1} << 32)) return c.StackTop;
  uint64_t end = c.Rsp;
  unsigned char probe;
  // Page by page, as far as the stack is readable.
  uint64_t page = (c.Rsp | 4095) + 1;
  if (memory.Read(c.Rsp, &probe, 1)) end = page;
  while (end - c.Rsp < kUnknownStackSpan && memory.Read(end, &probe, 1)) end += 4096;
  if (end - c.Rsp > kUnknownStackSpan) end = c.Rsp + kUnknownStackSpan;
  return end;
}

void FillCrashTimeDrives(CrashFacts& f) {
  uint64_t total = 0, free = 0;
  if (platform::QueryDriveSpace("/", &total, &free)) {
    f.SystemDrive.Total = total;
    f.SystemDrive.FreeAtCrash = free;
  }
  if (platform::QueryDriveSpace(".", &total, &free)) {
    f.CurrentDrive.Total = total;
    f.CurrentDrive.FreeAtCrash = free;
  }
}

void OfferSaveStep() {
  if (g_offerSave) g_offerSave();
}

}  // namespace

void SetCrashModelFactsHook(CrashModelFactsHook hook) { g_modelFacts = hook; }
void SetDescribeUndoRecordsHook(CrashTextHook hook) { g_undoText = hook; }
void SetCurrentToolHook(CrashToolHook hook) { g_currentTool = hook; }
void SetOfferSaveAfterCrash(OfferSaveAfterCrashHook hook) { g_offerSave = hook; }
CrashHookSlots InstalledCrashHooks() {
  return {g_modelFacts != nullptr, g_undoText != nullptr, g_currentTool != nullptr, g_offerSave != nullptr};
}

CrashFacts& GetCrashFacts() { return g_facts; }

void CrashModuleName(const char* path, const char* currentDirectory, char* out, int size) {
  if (size <= 0) return;
  if (IsSystemLibrary(path)) {
    const char* slash = std::strrchr(path, '/');
    char name[platform::kModulePathSize + 1];
    std::snprintf(name, sizeof name, "*%s", slash ? slash + 1 : path);
    CopyText(out, static_cast<size_t>(size), name);
    return;
  }
  size_t i = 0;
  while (path[i] && currentDirectory[i] && LowerAscii(path[i]) == LowerAscii(currentDirectory[i])) ++i;
  CopyText(out, static_cast<size_t>(size), path + i);
}

void InstallCrashHandler(const char* helperProgram, const char* senderProgram) {
  CrashFacts& f = g_facts;
  std::memset(&f, 0, sizeof f);
  CopyText(f.Version, sizeof f.Version, VersionText);
  CopyText(f.VideoText, sizeof f.VideoText, platform::DescribeVideoDevices().c_str());
  std::error_code ec;
  CopyText(f.CurrentDirectory, sizeof f.CurrentDirectory, std::filesystem::current_path(ec).c_str());
  f.SystemDrive.Index = f.CurrentDrive.Index = 0xFF;
  platform::QueryDriveSpace("/", &f.SystemDrive.Total, &f.SystemDrive.FreeAtStart);
  platform::QueryDriveSpace(".", &f.CurrentDrive.Total, &f.CurrentDrive.FreeAtStart);
  CopyText(f.OsText, sizeof f.OsText, platform::DescribeOs().c_str());
  platform::GlobalMemoryStatus(&f.StartMemory);
  f.StartTick = platform::GetTickCount();
  // The version files are read now: listing a folder inside the handler would allocate.
  std::string versions = platform::ResolvePath("Versions");
  for (const auto& entry : std::filesystem::directory_iterator(versions, ec)) {
    if (f.VersionFileCount >= kMaxVersionFiles) break;
    if (!platform::MatchesWildcard(entry.path().filename().string(), "*.version")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    char text[256] = {};
    in.read(text, 255);
    if (in.gcount() <= 0 || !text[0]) continue;
    CopyText(f.VersionFiles[f.VersionFileCount++], 256, text);
  }
  // The module list is read once now so that its first reading (the program's own path) is done.
  platform::ListModules(f.Modules);
  std::string dir = f.CurrentDirectory;
  if (dir.empty() || dir.back() != '/') dir += '/';
  CopyText(g_logPath, sizeof g_logPath, (dir + kLogFile).c_str());
  CopyText(g_dumpPath, sizeof g_dumpPath, (dir + kDumpFile).c_str());
  CopyText(g_factsPath, sizeof g_factsPath, (dir + kCrashFactsFile).c_str());
  // The helper is the program itself: it starts in a folder of its own, so that its engine log does not
  // replace the crashed run's "log.txt"; it moves to the facts file's folder to work. The folder is made
  // only at a crash (a run that ends any other way, a kill included, leaves none behind) and is new and
  // closed to other users, so nothing planted there can steer what the helper writes. Until it is made,
  // and when it cannot be, the helper would start in the working directory.
  platform::PrepareFolder(platform::PrivateTempFolderPattern("morvane-crash-report"), g_helperFolder);
  std::string helper = helperProgram ? helperProgram : platform::ProgramPath();
  platform::PrepareProcess({helper, kCrashReportArgument, g_factsPath}, g_helper, dir);
  std::string sender = senderProgram ? senderProgram : platform::ProgramFolder() + "sendbug";
  platform::PrepareProcess({sender, g_logPath}, g_sender, dir);
  platform::SetUnhandledExceptionFilter(&CrashFilter);
}

void RefreshCrashVideoText() {
  CopyText(g_facts.VideoText, sizeof g_facts.VideoText, platform::DescribeVideoDevices().c_str());
}

void RemoveCrashHandler() { platform::RestoreUnhandledExceptionFilter(); }

void RecordCrash(CrashFacts& f, const platform::CrashContext& context) {
  if (!f.HaveContext) {
    f.Context = context;
    f.HaveContext = true;
  }
  f.LastError = static_cast<uint32_t>(context.Code);
  f.Errno = context.Errno;
  FillCrashTimeDrives(f);
  platform::GlobalMemoryStatus(&f.CrashMemory);
  f.CrashTick = platform::GetTickCount();
  platform::ListModulesSafely(f.Modules);
  f.LiveAllocations = GetLiveAllocationCount();
  std::memset(&f.Model, 0, sizeof f.Model);
  if (g_modelFacts) g_modelFacts(f.Model);
  f.Model.Name[sizeof f.Model.Name - 1] = 0;
  f.Model.Path[sizeof f.Model.Path - 1] = 0;
  f.UndoText[0] = 0;
  if (g_undoText) g_undoText(f.UndoText, sizeof f.UndoText);
  f.UndoText[sizeof f.UndoText - 1] = 0;
  f.ToolName[0] = 0;
  f.HasTool = g_currentTool && g_currentTool(f.ToolName, sizeof f.ToolName);
  f.ToolName[sizeof f.ToolName - 1] = 0;
}

int CrashFrames(const platform::CrashContext& context, const platform::MemoryReader& memory, uint64_t* out) {
  out[0] = context.Rip;
  return 1 + platform::WalkFrameChain(context.Rbp, out + 1, kCrashFrames - 1, memory);
}

void ScanStackForCalls(uint64_t from, uint64_t to, const platform::MemoryReader& memory, CallDetections& calls,
                       platform::CrashFile* log, const platform::ModuleTable* modules) {
  calls.Count = 0;
  calls.Overflow = 0;
  if (to < from + 8) return;
  // The stack is read a piece at a time; a piece that cannot be read whole is read word by word.
  constexpr uint64_t kPiece = 65536;
  static unsigned char piece[kPiece + 8];
  uint64_t pieceStart = 0, pieceSize = 0;
  bool pieceRead = false;
  for (uint64_t p = from; p + 8 <= to; ++p) {
    if (p >= pieceStart + kPiece || pieceSize == 0) {
      pieceStart = p;
      pieceSize = to - p < kPiece + 7 ? to - p : kPiece + 7;
      pieceRead = memory.Read(pieceStart, piece, pieceSize);
    }
    uint64_t x = 0;
    if (pieceRead)
      std::memcpy(&x, piece + (p - pieceStart), sizeof x);
    else if (!memory.Read(p, &x, sizeof x))
      continue;
    if (x < 7) continue;
    // Only code of a loaded module can hold the call.
    if (modules && platform::FindModule(*modules, x) < 0) continue;
    unsigned char b[7];  // b[i] is the byte at x - 7 + i
    if (!memory.Read(x - 7, b, 7)) continue;
    struct Match {
      uint64_t site, target;
    } matches[6];
    int n = 0;
    if (b[0] == 0xFF && b[1] == 0x94) matches[n++] = {x - 7, kTargetNotComputed};
    if (b[1] == 0xFF && ((b[2] >= 0x90 && b[2] <= 0x97 && b[2] != 0x94) || b[2] == 0x15))
      matches[n++] = {x - 6, kTargetNotComputed};
    if (b[2] == 0xE8) {
      int32_t rel;
      std::memcpy(&rel, b + 3, 4);
      uint64_t target = x + static_cast<int64_t>(rel);
      uint32_t word;
      if (memory.Read(target, &word, 4)) matches[n++] = {x - 5, target};
    }
    if (b[3] == 0xFF && b[4] == 0x54) matches[n++] = {x - 4, kTargetNotComputed};
    if (b[4] == 0xFF && ((b[5] >= 0x50 && b[5] <= 0x57 && b[5] != 0x54) || b[5] == 0x14))
      matches[n++] = {x - 3, kTargetNotComputed};
    if (b[5] == 0xFF && b[6] >= 0xD0 && b[6] <= 0xD7) matches[n++] = {x - 2, kTargetNotComputed};
    if (n == 0) continue;
    if (log)
      log->Printf("\nCalls: %u before address: 0x%llX (%X%X%X%X%X%X%X)\n", n, static_cast<unsigned long long>(x),
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6]);
    for (int i = 0; i < n; ++i) {
      uint64_t target = matches[i].target;
      unsigned char op;
      // A call into a jump goes on to the jump's destination (at most 64 jumps).
      for (int hops = 0; hops < 64 && target != kTargetNotComputed && memory.Read(target, &op, 1) && op == 0xE9;
           ++hops) {
        int32_t rel;
        if (!memory.Read(target + 1, &rel, 4)) break;
        target = target + 5 + static_cast<int64_t>(rel);
      }
      unsigned char first = 0;
      memory.Read(matches[i].site, &first, 1);
      if (log)
        log->Printf("Call (0x%2X) detected from: 0x%08llX to: 0x%08llX!\n", first,
                    static_cast<unsigned long long>(matches[i].site), static_cast<unsigned long long>(target));
      if (calls.Count >= kMaxCallDetections) {
        ++calls.Overflow;
        continue;
      }
      calls.Site[calls.Count] = matches[i].site;
      calls.Target[calls.Count] = target;
      calls.Position[calls.Count] = p;
      ++calls.Count;
    }
  }
}

void WriteCrashFiles(const CrashFacts& f, const platform::MemoryReader& memory, platform::CrashFile& log,
                     platform::CrashFile& dump, CallDetections& calls) {
  const platform::CrashContext& c = f.Context;
  dump.Write("FEXD", 4);
  TextRecord(dump, 1, f.Version);
  log.Printf("%s\n", f.Version);
  log.Text("Memory status before run:\n\n");
  MemoryLines(log, f.StartMemory, "");
  log.Text("\nMemory status after crash:\n\n");
  MemoryLines(log, f.CrashMemory, "\n");
  for (int i = 0; i < f.VersionFileCount && i < kMaxVersionFiles; ++i) TextRecord(dump, 1, f.VersionFiles[i]);

  // Modules: size and count patched once the entries are written.
  dump.U32(2);
  uint64_t sizeAt = dump.Tell();
  dump.U32(0);
  dump.U32(0);
  uint32_t count = 0;
  for (int i = 0; i < f.Modules.Count && i < platform::kMaxModules; ++i) {
    const platform::ModuleInfo& m = f.Modules.Modules[i];
    char name[platform::kModulePathSize + 1];
    CrashModuleName(m.Path, f.CurrentDirectory, name, sizeof name);
    uint32_t nameSize = static_cast<uint32_t>(std::strlen(name) + 1);
    dump.U32(Low(m.Start));
    dump.U32(nameSize + 4);
    dump.Write(name, nameSize);
    dump.U32(Low(m.End - m.Start));
    log.Printf("Module found %s   \t(%s) \tHandle: %08llx Base address: %08llx\n", m.Path, name,
               static_cast<unsigned long long>(m.Base), static_cast<unsigned long long>(m.Start));
    ++count;
  }
  if (f.Modules.Overflow) log.Printf("Modules not listed: %d\n", f.Modules.Overflow);
  dump.PatchU32(sizeAt, static_cast<uint32_t>(dump.Tell() - sizeAt - 4));
  dump.PatchU32(sizeAt + 4, count);

  uint32_t regs[21] = {Low(c.Rip), Low(c.Rax), Low(c.Rbx), Low(c.Rdx), Low(c.Rcx), Low(c.Rsi), Low(c.Rdi),
                       Low(c.Rsp), Low(c.Rbp), Low(c.Rip), 0, 0, 0, 0, 0, 0,
                       Low(c.Gs), Low(c.Fs), 0, 0, Low(c.Ss)};
  dump.U32(3);
  dump.U32(84);
  for (uint32_t r : regs) dump.U32(r);

  uint64_t end = StackEnd(c, memory);
  uint32_t stackSize = static_cast<uint32_t>(end - c.Rsp);
  dump.U32(4);
  dump.U32(stackSize);
  static unsigned char chunk[4096];
  for (uint64_t at = c.Rsp; at < end;) {
    size_t n = end - at < sizeof chunk ? static_cast<size_t>(end - at) : sizeof chunk;
    // A piece that cannot be read is dumped as zeros, so the record keeps its size.
    if (!memory.Read(at, chunk, n)) std::memset(chunk, 0, n);
    dump.Write(chunk, n);
    at += n;
  }

  ScanStackForCalls(c.Rsp, end, memory, calls, &log, f.Modules.Count ? &f.Modules : nullptr);
  log.Printf("\nAddress: %08llX\nEAX = %08llX EBX = %08llX\nECX = %08llX EDX = %08llX\nESI = %08llX EDI = %08llX\n"
             "ESP = %08llX EBP = %08llX\nStack size: %u\nFunction calls: %u\n",
             static_cast<unsigned long long>(c.Rip), static_cast<unsigned long long>(c.Rax),
             static_cast<unsigned long long>(c.Rbx), static_cast<unsigned long long>(c.Rcx),
             static_cast<unsigned long long>(c.Rdx), static_cast<unsigned long long>(c.Rsi),
             static_cast<unsigned long long>(c.Rdi), static_cast<unsigned long long>(c.Rsp),
             static_cast<unsigned long long>(c.Rbp), stackSize, calls.Count);
  if (calls.Overflow) log.Printf("Calls not listed: %u\n", calls.Overflow);
  ListRecord(dump, 5, calls.Site, calls.Count);
  ListRecord(dump, 6, calls.Target, calls.Count);
  ListRecord(dump, 7, calls.Position, calls.Count);

  dump.U32(8);
  dump.U32(4);
  dump.U32(f.LastError);
  dump.U32(9);
  dump.U32(4);
  dump.U32(static_cast<uint32_t>(f.Errno));
  dump.U32(10);
  dump.U32(4);
  dump.U32(CrashBuildCode);
  dump.U32(11);
  dump.U32(50);
  DriveRecordHalf(dump, f.SystemDrive);
  DriveRecordHalf(dump, f.CurrentDrive);
  TextRecord(dump, 12, f.OsText);
  dump.U32(13);
  dump.U32(64);
  MemoryRecordHalf(dump, f.StartMemory);
  MemoryRecordHalf(dump, f.CrashMemory);
  TextRecord(dump, 14, f.VideoText);
  log.Printf("Video name: %s\n", f.VideoText);
  TextRecord(dump, 15, f.AudioText);
  log.Printf("Audio name: %s\n", f.AudioText);
  TextRecord(dump, 16, f.UserInfo);
  log.Printf("User info:\n%s\n", f.UserInfo);

  // Symbols are not looked up inside the handler: the lines hold the addresses (the report has the names).
  log.Text("Call stack due to calls\n\n");
  for (uint32_t i = 0; i < calls.Count; ++i)
    log.Printf("%08llX\n", static_cast<unsigned long long>(calls.Site[i]));
  log.Text("\n[EBP_CALLSTACK]\n");
  uint64_t frames[kCrashFrames];
  int walked = CrashFrames(c, memory, frames) - 1;
  for (int i = 0; i < walked; ++i) log.Printf("%08llX\n", static_cast<unsigned long long>(frames[i]));
}

void CrashFilter(const platform::CrashContext& context) {
  CrashFacts& f = g_facts;
  RecordCrash(f, context);
  {
    platform::CrashFile log, dump;
    if (!log.Open(g_logPath) || !dump.Open(g_dumpPath)) {
      // No crash files can be written here: no report either.
      platform::WriteToStandardError("crash: cannot create the crash log or dump in the working directory\n");
      return;
    }
    WriteCrashFiles(f, platform::OwnMemory(), log, dump, g_calls);
  }  // both files closed before the report runs
  {
    platform::CrashFile facts;
    if (facts.Open(g_factsPath)) {
      int n = CrashFrames(f.Context, platform::OwnMemory(), g_frames);
      WriteCrashFactsFile(facts, f, g_frames, n);
    }
  }
  // The recovery copy comes first, before the report's box waits for its button. It is written by a copy
  // of this process: a fault or a hang there (the heap may be what the crash damaged) ends only the copy,
  // and the report is still shown.
  platform::RunInChildProcess(kRecoveryCopySeconds, &OfferSaveStep);
  // The helper's folder holds nothing but its own engine log once the report is written beside the facts.
  if (platform::MakePreparedFolder(g_helperFolder) &&
      !platform::SetPreparedWorkingDirectory(g_helper, g_helperFolder.Path))
    platform::RemovePreparedFolder(g_helperFolder);
  platform::StartPreparedProcess(g_helper, /*wait=*/true);
  platform::RemovePreparedFolder(g_helperFolder);
  if (g_sender.Ready && platform::IsExecutableFile(g_sender.Argv[0])) platform::StartPreparedProcess(g_sender, false);
}
