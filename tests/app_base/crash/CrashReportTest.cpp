// The crash report's text, its facts file, the bug page and the small text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "app_base/CrashReport.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ChangeDir;
using testing_support::ScratchDir;

// A full set of facts that tests change one field at a time. HeapSound and HasTool keep their
// defaults, which the first test expects to read as a sound heap and no tool.
std::unique_ptr<CrashReportFacts> SampleFacts() {
  auto f = std::make_unique<CrashReportFacts>();
  f->Caption = "CRASH!!!";
  f->Version = "Morvane 1.0";
  f->LiveAllocations = 321;
  f->StartTick = 1000;
  f->CrashTick = 126000;  // 125 s later
  // Sizes are in bytes and the report shows whole megabytes, rounded down: 0xFFFFFFFF is one byte
  // short of 4096 Mb and prints as 4095.
  f->StartMemory = {32, 10, 512u << 20, 256u << 20, 1024u << 20, 700u << 20, 0xFFFFFFFF, 0xFFFFFFFF};
  f->CrashMemory = {32, 20, 512u << 20, 128u << 20, 1024u << 20, 600u << 20, 0xFFFFFFFF, 0xFFFFFFFF};
  f->Video = "Display 1\n";
  f->ModelName = "cube";
  f->ModelPath = "/home/u/cube.mvn";
  f->Vertices = 8, f->Polygons = 6, f->TextureWidth = 1024, f->TextureHeight = 512;
  f->Undo = "Brush stroke";
  f->FrameCount = 3;
  // The third address needs more than eight digits. The report pads short addresses to eight and
  // prints longer ones in full, as 7F0000001234.
  f->Frames[0] = 0x401000, f->Frames[1] = 0x402000, f->Frames[2] = 0x7F0000001234;
  return f;
}

TEST(CrashReport, TextWithoutSymbolsOrTool) {
  auto f = SampleFacts();
  // One empty location for each possible frame. ComposeCrashReport gets a bare pointer with no
  // length, so the array must cover the frames it looks at.
  std::vector<platform::CodeLocation> none(kCrashFrames);
  EXPECT_EQ(ComposeCrashReport(*f, none.data()),
            "Version:Morvane 1.0\nMemory status: OK\n"
            "pointers: 321\n\n"
            "Work time: 2 m 5s\n\n"
            "TotalPhys: 512 -> 512 Mb\nAvailPhys: 256 -> 128 Mb\nTotalPageFile: 1024 -> 1024 Mb\n"
            "AvailPageFile: 700 -> 600 Mb\nTotalVirtual: 4095 -> 4095 Mb\nAvailVirtual: 4095 -> 4095 Mb\n\n"
            "Video: Display 1\n\n"
            "object: cube (/home/u/cube.mvn)\nvert: 8 poly: 6 rt:1024x512\n"
            "undo: Brush stroke\n"
            "00401000\n00402000\n7F0000001234\n"
            ".PDB file missed of stack failed\n");
}

TEST(CrashReport, ToolLineAndSymbolLines) {
  auto f = SampleFacts();
  f->HasTool = true;
  f->ToolName = "Airbrush";
  f->HeapSound = false;
  std::vector<platform::CodeLocation> loc(kCrashFrames);
  // Frame 1 alone gets a location: its line gains function, file and line number, while frame 0
  // stays a bare address. One located frame is enough to drop the closing line about the missing
  // symbols.
  loc[1].Line = 42;
  std::strcpy(loc[1].Function, "PaintStroke(int)");
  std::strcpy(loc[1].File, "tools/Brush.cpp");
  std::string r = ComposeCrashReport(*f, loc.data());
  EXPECT_NE(r.find("Memory status: integrity failure!\n"), std::string::npos);
  EXPECT_NE(r.find("undo: Brush stroke\ntool: Airbrush\n\n00401000\n00402000 PaintStroke(int) tools/Brush.cpp 42\n"),
            std::string::npos)
      << r;
  EXPECT_EQ(r.find(".PDB file missed"), std::string::npos);
}

// The cases lie on both sides of the limit: 6 frames give 6 lines, 64 are cut to 24.
TEST(CrashReport, StackLinesAreTheFrameCountUpTo24) {
  struct Case {
    int frames, lines;
  } cases[] = {{6, 6}, {64, 24}, {1, 1}};
  for (const Case& c : cases) {
    auto f = SampleFacts();
    f->FrameCount = c.frames;
    // Every address starts with AB in hex, so a line break followed by AB marks one stack line in
    // the count below.
    for (int i = 0; i < c.frames; ++i) f->Frames[i] = 0xAB000000 + i;
    std::vector<platform::CodeLocation> none(kCrashFrames);
    std::string r = ComposeCrashReport(*f, none.data());
    int lines = 0;
    for (size_t at = r.find("\nAB"); at != std::string::npos; at = r.find("\nAB", at + 1)) ++lines;
    EXPECT_EQ(lines, c.lines) << c.frames << " frames";
  }
}

TEST(CrashReport, LongTextsAreCutToTheReportSize) {
  auto f = SampleFacts();
  // This text alone is more than twice the limit, so the result must come out cut, at exactly 8191
  // characters.
  f->Undo = std::string(20000, 'u');
  std::vector<platform::CodeLocation> none(kCrashFrames);
  EXPECT_EQ(ComposeCrashReport(*f, none.data()).size(), 8191u);
}

// The facts file as the crash handler writes it, read back; cut anywhere it is refused with a reason.
TEST(CrashReport, FactsFileRoundTripAndTruncation) {
  auto facts = std::make_unique<CrashFacts>();
  std::memset(facts.get(), 0, sizeof *facts);
  std::strcpy(facts->Version, "Morvane 1.0");
  facts->LiveAllocations = 77;
  facts->StartTick = 5, facts->CrashTick = 65005;
  facts->StartMemory = {32, 1, 2, 3, 4, 5, 6, 7};
  std::strcpy(facts->Model.Name, "head");
  std::strcpy(facts->Model.Path, "/m/head.mvn");
  facts->Model.Vertices = 10, facts->Model.TextureHeight = 2048;
  std::strcpy(facts->UndoText, "Fill");
  facts->HasTool = true;
  std::strcpy(facts->ToolName, "Smooth");
  facts->Modules.Count = 1;
  facts->Modules.Modules[0] = {0x1000, 0x1000, 0x9000, "/bin/x"};
  uint64_t frames[2] = {0x1234, 0x5678};
  ScratchDir dir;
  {
    // The file object lives in this block alone, so it is gone before the bytes are read back.
    platform::CrashFile file;
    ASSERT_TRUE(file.Open((dir / "f").c_str()));
    WriteCrashFactsFile(file, *facts, frames, 2);
  }
  std::string bytes = dir.Read("f");
  auto back = std::make_unique<CrashReportFacts>();
  std::string error;
  ASSERT_TRUE(ReadCrashFactsFile(bytes, *back, &error)) << error;
  // The facts above were zeroed and hold no caption; the writer puts it into the file itself.
  EXPECT_EQ(back->Caption, "CRASH!!!");
  EXPECT_EQ(back->Version, "Morvane 1.0");
  EXPECT_EQ(back->LiveAllocations, 77);
  EXPECT_EQ(back->CrashTick - back->StartTick, 65000u);
  EXPECT_EQ(back->StartMemory.AvailVirtual, 7u);
  EXPECT_EQ(back->ModelName, "head");
  EXPECT_EQ(back->ModelPath, "/m/head.mvn");
  EXPECT_EQ(back->Vertices, 10);
  EXPECT_EQ(back->TextureHeight, 2048);
  EXPECT_EQ(back->Undo, "Fill");
  EXPECT_TRUE(back->HasTool);
  EXPECT_EQ(back->ToolName, "Smooth");
  ASSERT_EQ(back->FrameCount, 2);
  EXPECT_EQ(back->Frames[1], 0x5678u);
  ASSERT_EQ(back->Modules.Count, 1);
  EXPECT_STREQ(back->Modules.Modules[0].Path, "/bin/x");
  EXPECT_EQ(back->Modules.Modules[0].End, 0x9000u);

  // Each size stops inside a different field: 0 has no tag, 6 leaves two of the version's four
  // bytes, 15 ends within the caption, and one byte short of the whole ends within the last module
  // path. The reason must name the field, so a new field in the format can shift these numbers.
  struct Cut {
    size_t size;
    const char* says;
  } cuts[] = {{0, "not a crash facts file"}, {6, "the version"}, {15, "the caption"},
              {bytes.size() - 1, "a module path"}};
  for (const Cut& c : cuts) {
    std::string e;
    EXPECT_FALSE(ReadCrashFactsFile(bytes.substr(0, c.size), *back, &e)) << c.size;
    EXPECT_NE(e.find(c.says), std::string::npos) << e;
  }
  std::string hostile = bytes;
  // The version follows the four-byte tag, so this is its lowest byte. The rest of the file is
  // whole, which leaves the version as the one reason to refuse it.
  hostile[4] = 9;  // version 9
  std::string e;
  EXPECT_FALSE(ReadCrashFactsFile(hostile, *back, &e));
  EXPECT_EQ(e, "crash facts: version 9 is not known");
}

// Each character is replaced once: the ampersand that starts "&lt;" is not escaped again.
TEST(CrashReport, HtmlEscaping) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"}, {"plain", "plain"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.in), c.out);
}

// The report's files in a working directory with the two templates (or without the tail).
TEST(CrashReport, CrashTextBoxAndBugPage) {
  // Without the tail template the page is still written and simply ends after the log.
  for (bool withTail : {true, false}) {
    ScratchDir dir;
    dir.Write("Bugreport/start.html", "<html><pre>\n");
    if (withTail) dir.Write("Bugreport/end.html", "</pre></html>\n");
    // Markup characters in the log show that the page escapes the log as well as the report's
    // text.
    dir.Write("!!crash!!.log", "Module found /home/<me>/a&b.so\n");
    // The report's files have relative names, so the working directory must be the scratch folder
    // before anything is written. Being declared after dir, this object is destroyed before it.
    ChangeDir into(dir.path());
    auto f = SampleFacts();
    // Empties the list of shown boxes, so that the count below is not raised by an earlier test or
    // the previous round.
    platform::TakeShownMessageBoxes();
    ASSERT_TRUE(WriteCrashReport(*f, "Version:Morvane 1.0\nobject: <x> (a&b)\n"));

    std::vector<platform::ShownMessageBox> boxes = platform::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "CRASH!!!");
    EXPECT_EQ(boxes[0].type, 0x1010u);
    // The box and crash.txt get the text as it is; escaping is for the page alone.
    EXPECT_EQ(boxes[0].text, "Version:Morvane 1.0\nobject: <x> (a&b)\n");

    std::string crash = dir.Read("crash.txt");
    EXPECT_NE(crash.find(":CRASH!!!\n\nVersion:Morvane 1.0\nobject: <x> (a&b)\n\n\n"), std::string::npos) << crash;
    EXPECT_EQ(dir.Read("crash_in_crash.log"), "fastcrash dump: done\n");

    std::string page = dir.Read("Bugreport/bug.html");
    std::string expect = "<html><pre>\nVersion:Morvane 1.0\nobject: &lt;x&gt; (a&amp;b)\n\nGeneral information:\n\n"
                         "Module found /home/&lt;me&gt;/a&amp;b.so\n";
    if (withTail) expect += "</pre></html>\n";
    EXPECT_EQ(page, expect);
  }
}

TEST(CrashReport, HelperRefusesAMissingOrDamagedFactsFile) {
  ScratchDir dir;
  // The right tag and then one byte of the version, so the tag is accepted and the read stops in
  // the version.
  dir.Write("bad.facts", "MVCF\x01");
  ChangeDir into(dir.path());
  EXPECT_EQ(RunCrashReportHelper((dir / "missing.facts").c_str()), 1);
  EXPECT_EQ(RunCrashReportHelper((dir / "bad.facts").c_str()), 1);
  // Both notes are looked for after both runs, so the second run must add to the file and not
  // replace it.
  std::string notes = dir.Read("crash_in_crash.log");
  EXPECT_NE(notes.find("crash facts: cannot read the file\n"), std::string::npos) << notes;
  EXPECT_NE(notes.find("crash facts: the file ends inside the version\n"), std::string::npos) << notes;
  EXPECT_FALSE(std::filesystem::exists(dir / "crash.txt"));
}

TEST(CrashReport, EscapeNewlines) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"a\nb", "a%0Ab"}, {"\n\n", "%0A%0A"}, {"none", "none"}, {"end\n", "end%0A"}};
  for (const Case& c : cases) {
    // The text is escaped in place and each line break grows from one character to three, so the
    // buffer needs two spare bytes for each: "\n\n" goes from 2 characters to 6.
    char text[64] = {};
    std::strcpy(text, c.in);
    EscapeNewlines(text);
    EXPECT_STREQ(text, c.out);
  }
}

TEST(CrashReport, StackFileListsTheFirstAddressAndTheWalk) {
  // Frame at 0x20000 -> 0x20010 -> null; returns 0xA1, 0xA2.
  class Chain final : public platform::MemoryReader {
   public:
    // Only the 32 bytes from 0x20000 can be read; a request that leaves them fails, as an unmapped
    // address would. The words are link and return address in turn, one pair for each frame.
    bool Read(uint64_t address, void* out, size_t size) const override {
      const uint64_t words[4] = {0x20010, 0xA1, 0, 0xA2};
      if (address < 0x20000 || address + size > 0x20020) return false;
      std::memcpy(out, reinterpret_cast<const char*>(words) + (address - 0x20000), size);
      return true;
    }
  } chain;
  ScratchDir dir;
  ASSERT_TRUE(WriteStackFile((dir / "stack.txt").c_str(), 0x20000, 0xF00D, chain));
  // 0xA2 is not listed: it belongs to the frame whose link is null, and the walk stops there
  // without taking its return address.
  EXPECT_EQ(dir.Read("stack.txt"), "1\n0000F00D\n000000A1\n");
  EXPECT_FALSE(WriteStackFile((dir / "no/such/folder/stack.txt").c_str(), 0x20000, 0xF00D, chain));
}

}  // namespace

namespace {

// It must stay a function of its own, not inlined, or its name would be absent from the call stack
// the box shows.
__attribute__((noinline)) int AssertFromHere(int answer) {
  // The answer is queued before the box opens, because nobody is there to press a button.
  platform::QueueMessageBoxAnswer(answer);
  int button = AssertionBox("a.cpp", 7, "x > 0");
  // Leaves something to do after the call, so the compiler cannot turn it into a jump that drops
  // this function's frame from the stack.
  asm volatile("");
  return button;
}

TEST(AssertionBox, ShowsExpressionPlaceAndTheCallersWithLines) {
  // Two different answers show that the box returns the button pressed and not a fixed value.
  for (int answer : {IDRETRY, IDCANCEL}) {
    platform::TakeShownMessageBoxes();
    EXPECT_EQ(AssertFromHere(answer), answer);
    std::vector<platform::ShownMessageBox> boxes = platform::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Assertion!");
    EXPECT_EQ(boxes[0].type, 0x35u);
    const std::string& text = boxes[0].text;
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // checks how the text begins.
    EXPECT_EQ(text.rfind("Assertion failure (x > 0) :\nfile: a.cpp, line 7\n\nCall stack state:\n", 0), 0u) << text;
    // The caller is named with its source path from the source root on.
    EXPECT_NE(text.find("AssertFromHere(int) tests/app_base/crash/CrashReportTest.cpp "), std::string::npos) << text;
  }
}

}  // namespace
