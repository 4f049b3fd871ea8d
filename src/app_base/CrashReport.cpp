/*
 * Turns a crash into a report the user can read. WriteCrashFactsFile stores the crash-time facts
 * as an untagged byte sequence. In the helper process, RunCrashReportHelper reads it back through
 * ReadCrashFactsFile, looks up source lines for the stack addresses, has ComposeCrashReport build
 * the text and hands that to WriteCrashReport for the text file, the box and the HTML page. Writer
 * and reader share nothing but the order of the fields, so a change to one needs the same change
 * in the other. AssertionBox, EscapeNewlines and WriteStackFile stand apart from this path and do
 * not use the facts file.
 */
#include "app_base/CrashReport.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/win/Debugger.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "platform/win/Time.h"

namespace {

// Raise this with any change to the field order or sizes: the reader refuses every other number,
// where it would otherwise take one field's bytes for another's.
constexpr uint32_t kFactsVersion = 1;
constexpr uint32_t kMaxFactsText = 65536;
constexpr UINT kCrashBoxFlags = 0x1010;  // stop icon, system-modal, OK
constexpr UINT kAssertionBoxFlags = 0x35;  // Retry and Cancel, warning icon
constexpr size_t kLogPiece = 3000;
constexpr size_t kTailTemplateSize = 8191;

// Length first, then the characters without their zero, so the reader knows the size before it
// copies. "abc" takes 4 + 3 bytes, an empty text 4.
void Text(platform::CrashFile& f, const char* text) {
  uint32_t n = static_cast<uint32_t>(std::strlen(text));
  f.U32(n);
  f.Write(text, n);
}

// 56 bytes: two 32-bit fields, then six 64-bit ones. FactsReader::Memory takes them in the same
// order.
void Memory(platform::CrashFile& f, const platform::MemoryStatus& m) {
  f.U32(m.Length);
  f.U32(m.MemoryLoad);
  for (uint64_t v : {m.TotalPhys, m.AvailPhys, m.TotalPageFile, m.AvailPageFile, m.TotalVirtual, m.AvailVirtual})
    f.U64(v);
}

// Reads the facts file's fields, each checked against what is left.
class FactsReader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the reader.
  explicit FactsReader(std::string_view bytes) : bytes_(bytes) {}
  bool U32(uint32_t& v, const char* what) {
    if (!Need(4, what)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
    // Lowest byte first: 01 08 00 00 gives 0x0801 = 2049. The top byte is cast before its shift,
    // since a value of 0x80 or more would not fit a signed int there.
    v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    pos_ += 4;
    return true;
  }
  bool I32(int32_t& v, const char* what) {
    uint32_t u;
    if (!U32(u, what)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool U64(uint64_t& v, const char* what) {
    uint32_t lo, hi;
    if (!U32(lo, what) || !U32(hi, what)) return false;
    // The low half comes first in the file: 0x10 then 1 gives 0x100000010.
    v = lo | static_cast<uint64_t>(hi) << 32;
    return true;
  }
  bool Text(std::string& s, const char* what) {
    uint32_t n;
    if (!U32(n, what)) return false;
    // Checked before the text is copied, so a damaged length is reported as such. Exactly 65536
    // still passes this test.
    if (n > kMaxFactsText) return Fail(std::string(what) + " is longer than " + std::to_string(kMaxFactsText));
    if (!Need(n, what)) return false;
    s.assign(bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool Memory(platform::MemoryStatus& m, const char* what) {
    return U32(m.Length, what) && U32(m.MemoryLoad, what) && U64(m.TotalPhys, what) && U64(m.AvailPhys, what) &&
           U64(m.TotalPageFile, what) && U64(m.AvailPageFile, what) && U64(m.TotalVirtual, what) &&
           U64(m.AvailVirtual, what);
  }
  // Keeps the first message only, so the error names the place where reading went wrong. Returning
  // false lets callers fail in one expression.
  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }
  const std::string& error() const { return error_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  // Compares with what is left rather than adding to pos_, so a huge n cannot wrap around. pos_
  // moves only after this check and so stays within the size. With 10 bytes and pos_ at 8, a
  // 4-byte field fails because 2 are left.
  bool Need(size_t n, const char* what) {
    if (bytes_.size() - pos_ >= n) return true;
    return Fail(std::string("the file ends inside ") + what);
  }
  std::string_view bytes_;
  size_t pos_ = 0;
  std::string error_;
};

// Leaves `out` alone when the file cannot be opened. An empty file counts as read and gives an
// empty string, which ReadCrashFactsFile then rejects for its missing mark.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(platform::ResolvePath(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// The offscreen and dummy SDL drivers count as no window system even when a display is set, so
// such runs do not open a browser.
bool HasWindowSystem() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

// Meant for the signal handler: it allocates nothing and sends its output through CrashFile only.
void WriteCrashFactsFile(platform::CrashFile& f, const CrashFacts& facts, const uint64_t* frames, int frameCount) {
  f.Write("MVCF", 4);
  f.U32(kFactsVersion);
  Text(f, kCrashCaption);
  Text(f, facts.Version);
  f.U32(static_cast<uint32_t>(facts.LiveAllocations));
  f.U32(1);  // the C heap offers no integrity check here: reported sound
  f.U32(facts.StartTick);
  f.U32(facts.CrashTick);
  Memory(f, facts.StartMemory);
  Memory(f, facts.CrashMemory);
  Text(f, facts.VideoText);
  Text(f, facts.Model.Name);
  Text(f, facts.Model.Path);
  for (int32_t v : {facts.Model.Vertices, facts.Model.Polygons, facts.Model.TextureWidth, facts.Model.TextureHeight})
    f.U32(static_cast<uint32_t>(v));
  Text(f, facts.UndoText);
  f.U32(facts.HasTool ? 1 : 0);
  Text(f, facts.ToolName);
  // The reader refuses a file with more frames than this, so an uncut count would lose the whole
  // report.
  if (frameCount > kCrashFrames) frameCount = kCrashFrames;
  f.U32(static_cast<uint32_t>(frameCount));
  for (int i = 0; i < frameCount; ++i) f.U64(frames[i]);
  // Bounds both the loop over the module table and the written count, which the reader checks
  // against the same limit.
  int modules = facts.Modules.Count < platform::kMaxModules ? facts.Modules.Count : platform::kMaxModules;
  f.U32(static_cast<uint32_t>(modules));
  for (int i = 0; i < modules; ++i) {
    const platform::ModuleInfo& m = facts.Modules.Modules[i];
    f.U64(m.Base);
    f.U64(m.Start);
    f.U64(m.End);
    Text(f, m.Path);
  }
}

// On failure `error` gets the reason, if given, and `out` may be partly filled; use it only after
// true.
bool ReadCrashFactsFile(std::string_view bytes, CrashReportFacts& out, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = "crash facts: " + message;
    return false;
  };
  if (bytes.size() < 4 || bytes.substr(0, 4) != "MVCF") return fail("not a crash facts file");
  FactsReader in(bytes.substr(4));
  uint32_t version = 0, heap = 0, tool = 0, frames = 0, modules = 0;
  // The && chain stops at the first field that fails, so later fields are not read from a wrong
  // position. The order is that of WriteCrashFactsFile.
  bool ok = in.U32(version, "the version") &&
            (version == kFactsVersion || in.Fail("version " + std::to_string(version) + " is not known")) &&
            in.Text(out.Caption, "the caption") && in.Text(out.Version, "the version text") &&
            in.I32(out.LiveAllocations, "the allocation count") && in.U32(heap, "the heap state") &&
            in.U32(out.StartTick, "the start tick") && in.U32(out.CrashTick, "the crash tick") &&
            in.Memory(out.StartMemory, "the start memory") && in.Memory(out.CrashMemory, "the crash memory") &&
            in.Text(out.Video, "the video text") && in.Text(out.ModelName, "the model name") &&
            in.Text(out.ModelPath, "the model path") && in.I32(out.Vertices, "the model counts") &&
            in.I32(out.Polygons, "the model counts") && in.I32(out.TextureWidth, "the texture size") &&
            in.I32(out.TextureHeight, "the texture size") && in.Text(out.Undo, "the undo text") &&
            in.U32(tool, "the tool") && in.Text(out.ToolName, "the tool name") && in.U32(frames, "the frames");
  // The count comes from the file, so it is checked before it serves as an index into out.Frames.
  if (ok && frames > kCrashFrames) ok = in.Fail("frame count " + std::to_string(frames) + " above " + std::to_string(kCrashFrames));
  for (uint32_t i = 0; ok && i < frames; ++i) ok = in.U64(out.Frames[i], "the frames");
  if (ok) ok = in.U32(modules, "the modules");
  if (ok && modules > platform::kMaxModules)
    ok = in.Fail("module count " + std::to_string(modules) + " above " + std::to_string(platform::kMaxModules));
  // Grows by one only after a module is read completely, so a file that breaks off leaves no
  // half-read entry in the count.
  out.Modules.Count = 0;
  out.Modules.Overflow = 0;
  for (uint32_t i = 0; ok && i < modules; ++i) {
    platform::ModuleInfo& m = out.Modules.Modules[i];
    std::string path;
    ok = in.U64(m.Base, "a module") && in.U64(m.Start, "a module") && in.U64(m.End, "a module") &&
         in.Text(path, "a module path");
    // A path as long as the array is refused too, because the copy below needs room for the
    // terminating zero.
    if (ok && path.size() >= sizeof m.Path) ok = in.Fail("a module path is longer than " + std::to_string(sizeof m.Path - 1));
    if (ok) {
      std::memcpy(m.Path, path.c_str(), path.size() + 1);
      out.Modules.Count = static_cast<int32_t>(i + 1);
    }
  }
  if (!ok) return fail(in.error());
  out.HeapSound = heap != 0;
  out.HasTool = tool != 0;
  out.FrameCount = static_cast<int32_t>(frames);
  return true;
}

// `locations` must hold an entry for each printed frame, in the order of f.Frames.
std::string ComposeCrashReport(const CrashReportFacts& f, const platform::CodeLocation* locations) {
  char line[4096];
  std::string r;
  // Each formatted piece is cut at 4095 characters. The video, model, undo and tool texts are
  // appended directly and escape that limit.
  auto add = [&](const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    r += line;
  };
  add(f.HeapSound ? "Version:%s\nMemory status: OK\n" : "Version:%s\nMemory status: integrity failure!\n",
      f.Version.c_str());
  add("pointers: %d\n\n", f.LiveAllocations);
  // Unsigned subtraction stays right when the tick counter wraps once between start and crash.
  // Ticks 1000 and 126500 give 125 seconds, printed as 2 m 5s.
  uint32_t seconds = (f.CrashTick - f.StartTick) / 1000;
  add("Work time: %d m %ds\n\n", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
  const platform::MemoryStatus &a = f.StartMemory, &b = f.CrashMemory;
  // Shifting by 20 divides by 1048576 and rounds down: 8589934592 bytes print as 8192.
  auto mb = [](uint64_t bytes) { return static_cast<unsigned long long>(bytes >> 20); };
  add("TotalPhys: %llu -> %llu Mb\n", mb(a.TotalPhys), mb(b.TotalPhys));
  add("AvailPhys: %llu -> %llu Mb\n", mb(a.AvailPhys), mb(b.AvailPhys));
  add("TotalPageFile: %llu -> %llu Mb\n", mb(a.TotalPageFile), mb(b.TotalPageFile));
  add("AvailPageFile: %llu -> %llu Mb\n", mb(a.AvailPageFile), mb(b.AvailPageFile));
  add("TotalVirtual: %llu -> %llu Mb\n", mb(a.TotalVirtual), mb(b.TotalVirtual));
  add("AvailVirtual: %llu -> %llu Mb\n\n", mb(a.AvailVirtual), mb(b.AvailVirtual));
  r += "Video: " + f.Video + "\n";
  r += "object: " + f.ModelName + " (" + f.ModelPath + ")\n";
  add("vert: %d poly: %d rt:%dx%d\n", f.Vertices, f.Polygons, f.TextureWidth, f.TextureHeight);
  r += "undo: " + f.Undo + "\n";
  if (f.HasTool) r += "tool: " + f.ToolName + "\n\n";
  bool anyLine = false;
  int n = f.FrameCount < kReportStackLines ? f.FrameCount : kReportStackLines;
  for (int i = 0; i < n; ++i) {
    const platform::CodeLocation& loc = locations[i];
    // Line -1 marks an address without a known source line; it is printed as a bare address. The
    // eight digits are a minimum, so larger addresses print in full.
    if (loc.Line != -1) {
      anyLine = true;
      add("%08llX %s %s %d\n", static_cast<unsigned long long>(f.Frames[i]), loc.Function,
          platform::ShortenSourcePath(loc.File), loc.Line);
    } else {
      add("%08llX\n", static_cast<unsigned long long>(f.Frames[i]));
    }
  }
  if (!anyLine) r += ".PDB file missed of stack failed\n";
  // Leaves room for a terminating zero within kCrashReportSize. The cut falls at the end, so the
  // stack lines go first.
  if (r.size() > kCrashReportSize - 1) r.resize(kCrashReportSize - 1);
  return r;
}

// Works in one pass over the input, so the & of an inserted entity is not escaped again: a<b&c
// becomes a&lt;b&amp;c.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Appends, so notes from earlier runs stay. The file is opened and closed on each call, which puts
// every note on disk before the next step starts.
void NoteCrashProgress(const char* text) {
  std::ofstream out(platform::ResolvePath("crash_in_crash.log"), std::ios::binary | std::ios::app);
  if (out && text) out << text;
}

bool WriteCrashReport(const CrashReportFacts& facts, const std::string& report) {
  {
    // The inner block closes crash.txt before the box opens, so the report is already stored if
    // the process is ended while the box waits.
    std::ofstream out(platform::ResolvePath("crash.txt"), std::ios::binary | std::ios::app);
    if (out) {
      platform::LocalTime t = platform::GetLocalTime();
      char head[256];
      std::snprintf(head, sizeof head, "%d.%d.%d %02d:%02d  ", t.day, t.month, t.year, t.hour, t.minute);
      out << head << platform::GetComputerName() << ":" << facts.Caption << "\n\n" << report << "\n\n";
    } else {
      NoteCrashProgress("unable to open dump file.\n");
    }
  }
  NoteCrashProgress("fastcrash dump: done\n");
  platform::MessageBox(report.c_str(), facts.Caption.c_str(), kCrashBoxFlags);

  std::string page = platform::ResolvePath("Bugreport\\bug.html");
  std::string head;
  if (ReadWholeFile("Bugreport\\start.html", head)) {
    // Truncating starts a fresh page from the template; everything after it is appended.
    std::ofstream copy(page, std::ios::binary | std::ios::trunc);
    copy << head;
  }
  std::ofstream out(page, std::ios::binary | std::ios::app);
  if (!out) return true;
  // The page is HTML: the report and the log are text, escaped; the templates are written as they are.
  out << EscapeHtml(report) << "\nGeneral information:\n\n";
  std::ifstream log(platform::ResolvePath("!!crash!!.log"), std::ios::binary);
  std::vector<char> piece(kLogPiece);
  while (log) {
    log.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes count.
    // A log of 7000 bytes arrives as 3000, 3000 and 1000. A missing log skips the loop.
    std::streamsize n = log.gcount();
    if (n <= 0) break;
    out << EscapeHtml(std::string_view(piece.data(), static_cast<size_t>(n)));
  }
  std::ifstream tail(platform::ResolvePath("Bugreport\\end.html"), std::ios::binary);
  if (tail) {
    std::vector<char> bytes(kTailTemplateSize);
    tail.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.write(bytes.data(), tail.gcount());
  }
  // Closed first, so that the browser finds the complete page on disk.
  out.close();
  if (HasWindowSystem() && platform::IsOnPath("xdg-open"))
    platform::StartProcess({"xdg-open", std::filesystem::absolute(page).string()}, false);
  return true;
}

int RunCrashReportHelper(const char* factsPath) {
  std::string bytes;
  auto facts = std::make_unique<CrashReportFacts>();
  std::string error;
  // The crash files lie beside the facts file.
  std::error_code ec;
  // The relative names used later, such as crash.txt and the Bugreport templates, then resolve
  // beside the facts file. A failed change lands in `ec` and the helper carries on where it is.
  // The facts file is opened after this, so pass an absolute path.
  if (factsPath) std::filesystem::current_path(std::filesystem::path(factsPath).parent_path(), ec);
  if (!factsPath || !ReadWholeFile(factsPath, bytes)) error = "crash facts: cannot read the file";
  if (error.empty()) ReadCrashFactsFile(bytes, *facts, &error);
  if (!error.empty()) {
    NoteCrashProgress((error + "\n").c_str());
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<platform::CodeLocation> locations(kCrashFrames);
  int n = facts->FrameCount < kReportStackLines ? facts->FrameCount : kReportStackLines;
  // Every frame past the first is a return address: looked up one byte back, it names the call's line
  // rather than the line after it.
  uint64_t lookup[kCrashFrames];
  // A 5-byte call at 0x401000 returns to 0x401005; looking up 0x401004 falls inside the call. The
  // fault address is exact and stays as it is. The report still prints the unchanged
  // facts->Frames.
  for (int i = 0; i < n; ++i) lookup[i] = i == 0 ? facts->Frames[i] : facts->Frames[i] - 1;
  platform::LookupCodeAddresses(facts->Modules, lookup, n, locations.data());
  WriteCrashReport(*facts, ComposeCrashReport(*facts, locations.data()));
  return 0;
}

// Runs in the live program, so it may allocate. Frames without a known line are left out. Cancel
// breaks into the debugger before the button is returned; Retry just returns.
int AssertionBox(const char* file, int line, const char* expression) {
  static std::string text;
  char head[2048];
  std::snprintf(head, sizeof head, "Assertion failure (%s) :\nfile: %s, line %d\n\nCall stack state:\n",
                expression ? expression : "", file ? file : "", line);
  text = head;
  void* stack[64];
  int n = platform::CaptureCallStack(stack, 64);
  std::vector<uint64_t> addresses(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) addresses[static_cast<size_t>(i)] = reinterpret_cast<uintptr_t>(stack[i]);
  auto modules = std::make_unique<platform::ModuleTable>();
  platform::ListModules(*modules);
  std::vector<platform::CodeLocation> locations(static_cast<size_t>(n));
  platform::LookupCodeAddresses(*modules, addresses.data(), n, locations.data());
  for (const platform::CodeLocation& loc : locations)
    if (loc.Line != -1)
      text += std::string(loc.Function) + " " + platform::ShortenSourcePath(loc.File) + " " + std::to_string(loc.Line) + "\n";
  int button = platform::MessageBox(text.c_str(), "Assertion!", kAssertionBoxFlags);
  if (button == IDCANCEL) platform::BreakIntoDebugger();
  return button;
}

// Works in place, and each newline grows the text by two characters: the caller's buffer must have
// that room.
void EscapeNewlines(char* text) {
  if (!text) return;
  size_t len = std::strlen(text);
  for (size_t i = 0; i < len; ++i) {
    if (text[i] != '\n') continue;
    // In "a\nb" the b and the zero move from index 2 to 4, giving a%0Ab. The length grows to 5,
    // and the index then skips the inserted characters.
    std::memmove(text + i + 3, text + i + 1, len - i);  // the rest with its terminating zero
    text[i] = '%';
    text[i + 1] = '0';
    text[i + 2] = 'A';
    len += 2;
    i += 2;
  }
}

bool WriteStackFile(const char* fileName, uint64_t frame, uint64_t first, const platform::MemoryReader& memory) {
  std::ofstream out(platform::ResolvePath(fileName ? fileName : ""), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  uint64_t list[kCrashFrames];
  list[0] = first;
  // The walk fills the list from its second slot, so its limit is one less than the array's size.
  int walked = platform::WalkFrameChain(frame, list + 1, kCrashFrames - 1, memory);
  out << "1\n";
  char line[32];
  for (int i = 0; i < walked; ++i) {
    std::snprintf(line, sizeof line, "%08llX\n", static_cast<unsigned long long>(list[i]));
    out << line;
  }
  return static_cast<bool>(out);
}
