// The crash log and dump written from injected facts over a synthetic memory image, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_base/CrashHandler.h"
#include "support/TestSupport.h"
#include "app_base/crash/MemoryImage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the low byte first whatever the machine's own order: 0x400015 becomes 15 00 40 00. The
// expected dump is built through this, so it doesn't lean on the memory layout of the code under
// test.
void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Low half first, so the eight bytes also run from lowest to highest.
void U64(Bytes& b, uint64_t v) {
  U32(b, static_cast<uint32_t>(v));
  U32(b, static_cast<uint32_t>(v >> 32));
}
// The terminating null goes in too, so a text's size in the dump is its length plus one: "Morvane
// 1.0" has 11 characters and takes 12 bytes.
void Str(Bytes& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }

// A fault at 0x123456789A with a 32-byte stack at 0x8000 whose frame at 0x8010 returns to 0x400015, just
// after a call (E8) at 0x400010 into 0x400030; two modules, one of them a system library.
struct Fixture {
  std::unique_ptr<CrashFacts> facts = std::make_unique<CrashFacts>();
  MemoryImage memory;

  Fixture() {
    CrashFacts& f = *facts;
    std::memset(&f, 0, sizeof f);
    std::strcpy(f.Version, "Morvane 1.0");
    std::strcpy(f.VideoText, "Display 1\n");
    std::strcpy(f.CurrentDirectory, "/opt/morvane");
    // The two drives hold different numbers, so swapped drives or fields would show in the golden
    // bytes.
    f.SystemDrive = {0xFF, 1000, 600, 500};
    f.CurrentDrive = {0xFF, 2000, 1500, 1400};
    std::strcpy(f.OsText, "Test OS 1");
    f.StartMemory = {32, 10, 100, 90, 200, 180, 300, 290};
    f.CrashMemory = {32, 20, 100, 80, 200, 170, 300, 280};
    f.HaveContext = true;
    platform::CrashContext& c = f.Context;
    // Wider than 32 bits on purpose: the dump keeps 0x3456789A while the log prints 123456789A.
    c.Rip = 0x123456789A;
    c.Rax = 1, c.Rbx = 2, c.Rcx = 3, c.Rdx = 4, c.Rsi = 5, c.Rdi = 6;
    // StackTop less Rsp gives 0x20, the 32 bytes that record 4 holds and the log reports as the
    // stack size.
    c.Rsp = 0x8000, c.Rbp = 0x8010, c.StackTop = 0x8020;
    c.Gs = 7, c.Fs = 8, c.Ss = 9;
    f.LastError = 1;
    f.Errno = 2;
    f.Modules.Count = 2;
    f.Modules.Modules[0] = {0x400000, 0x400000, 0x402000, "/opt/morvane/bin/morvane"};
    f.Modules.Modules[1] = {0x7f0000000000, 0x7f0000000000, 0x7f0000001000, "/usr/lib/x86_64-linux-gnu/libc.so.6"};

    Bytes code(0x40, 0x90);
    code[0x10] = 0xE8;
    // The operand of E8 counts from the next instruction: the call at 0x400010 is five bytes long,
    // so it counts from 0x400015 and the operand is 0x1B. If the code moves, both addresses here
    // must move with it.
    int32_t rel = 0x400030 - 0x400015;
    std::memcpy(&code[0x11], &rel, 4);
    code[0x30] = 0xC3;
    memory.Add(0x400000, code);
    memory.Add(0x8000, Bytes(0x20, 0));
    // The null link ends the frame walk at once, which is why the log's last section holds the
    // fault address alone and not 0x400015.
    memory.PutU64(0x8010, 0);         // the outermost frame: null link
    memory.PutU64(0x8018, 0x400015);  // its return address
  }

  // ASSERT_TRUE returns from the function it stands in, so a failed open ends this helper but not
  // the test that called it; the comparison then fails as well.
  void Write(testing_support::ScratchDir& dir, CallDetections& calls) {
    platform::CrashFile log, dump;
    ASSERT_TRUE(log.Open((dir / "!!crash!!.log").c_str()));
    ASSERT_TRUE(dump.Open((dir / "!!crash!!.dmp").c_str()));
    WriteCrashFiles(*facts, memory, log, dump, calls);
  }
};

// After the four-letter tag, each record is a 32-bit type, a 32-bit payload size and the payload.
// The expected bytes are put together by hand in rising order of type, 1 to 16, so a changed
// field, size or order breaks the comparison.
TEST(CrashFiles, DumpIsGoldenFromInjectedFacts) {
  Fixture fx;
  testing_support::ScratchDir dir;
  auto calls = std::make_unique<CallDetections>();
  fx.Write(dir, *calls);

  Bytes e = {'F', 'E', 'X', 'D'};
  U32(e, 1), U32(e, 12), Str(e, "Morvane 1.0");
  // Modules: the program's path less the common prefix with the working directory; the library as '*'.
  U32(e, 2), U32(e, 52), U32(e, 2);
  // The number before a name covers the name, its null and the module size after it: 12 + 1 + 4 =
  // 17, and 10 + 1 + 4 = 15 for the library. With the count of modules the record takes 4 + 25 +
  // 23 = 52 bytes.
  U32(e, 0x400000), U32(e, 17), Str(e, "/bin/morvane"), U32(e, 0x2000);
  // The base 0x7f0000000000 has a low half of zero, so zero is what the dump shows for this
  // module.
  U32(e, 0), U32(e, 15), Str(e, "*libc.so.6"), U32(e, 0x1000);
  // Registers: 84 bytes, the low halves, EDX before ECX.
  U32(e, 3), U32(e, 84);
  // These are 21 values of four bytes. The fault address stands first and again tenth, after the
  // stack and frame pointers; Gs, Fs and Ss are the 7, 8 and 9 near the end.
  for (uint32_t r : {0x3456789Au, 1u, 2u, 4u, 3u, 5u, 6u, 0x8000u, 0x8010u, 0x3456789Au, 0u, 0u, 0u, 0u, 0u, 0u,
                     7u, 8u, 0u, 0u, 9u})
    U32(e, r);
  U32(e, 4), U32(e, 32);
  for (int i = 0; i < 16; ++i) e.push_back(0);
  U64(e, 0), U64(e, 0x400015);
  // Records 5 to 7 describe the one detected call from three sides: where the call instruction is,
  // where it goes, and the stack slot that holds its return address. Each is a count followed by
  // that many values, so a second call would lengthen all three.
  U32(e, 5), U32(e, 8), U32(e, 1), U32(e, 0x400010);
  U32(e, 6), U32(e, 8), U32(e, 1), U32(e, 0x400030);
  U32(e, 7), U32(e, 8), U32(e, 1), U32(e, 0x8018);
  U32(e, 8), U32(e, 4), U32(e, 1);
  U32(e, 9), U32(e, 4), U32(e, 2);
  U32(e, 10), U32(e, 4), U32(e, 2049);
  // One byte and three 64-bit numbers make 25 bytes a drive, 50 for both.
  U32(e, 11), U32(e, 50);
  e.push_back(0xFF), U64(e, 1000), U64(e, 600), U64(e, 500);
  e.push_back(0xFF), U64(e, 2000), U64(e, 1500), U64(e, 1400);
  U32(e, 12), U32(e, 10), Str(e, "Test OS 1");
  // Sixteen 32-bit values: the eight from the start of the run, then the eight from the crash.
  U32(e, 13), U32(e, 64);
  for (uint32_t v : {32u, 10u, 100u, 90u, 200u, 180u, 300u, 290u, 32u, 20u, 100u, 80u, 200u, 170u, 300u, 280u})
    U32(e, v);
  U32(e, 14), U32(e, 11), Str(e, "Display 1\n");
  // An empty text still gets its record, with the null as its single byte.
  U32(e, 15), U32(e, 1), Str(e, "");
  U32(e, 16), U32(e, 1), Str(e, "");

  std::string got = dir.Read("!!crash!!.dmp");
  EXPECT_EQ(Bytes(got.begin(), got.end()), e);
}

TEST(CrashFiles, LogIsGoldenFromInjectedFacts) {
  Fixture fx;
  testing_support::ScratchDir dir;
  auto calls = std::make_unique<CallDetections>();
  fx.Write(dir, *calls);
  // The digits after 0x400015 are the seven bytes before that address, in hex without leading
  // zeros: 90 90 E8 1B 0 0 0. The call's own address is five bytes back, at 0x400010.
  const std::string expected =
      "Morvane 1.0\n"
      "Memory status before run:\n\n"
      "Memory load: 10\nTotalPhys: 100\nAvailPhys: 90\nTotalPageFile: 200\nAvailPageFile: 180\n"
      "TotalVirtual: 300\nAvailVirtual: 290\n"
      "\nMemory status after crash:\n\n"
      "Memory load: 20\nTotalPhys: 100\nAvailPhys: 80\nTotalPageFile: 200\nAvailPageFile: 170\n"
      "TotalVirtual: 300\nAvailVirtual: 280\n\n"
      "Module found /opt/morvane/bin/morvane   \t(/bin/morvane) \tHandle: 00400000 Base address: 00400000\n"
      "Module found /usr/lib/x86_64-linux-gnu/libc.so.6   \t(*libc.so.6) \tHandle: 7f0000000000 "
      "Base address: 7f0000000000\n"
      "\nCalls: 1 before address: 0x400015 (9090E81B000)\n"
      "Call (0xE8) detected from: 0x00400010 to: 0x00400030!\n"
      "\nAddress: 123456789A\nEAX = 00000001 EBX = 00000002\nECX = 00000003 EDX = 00000004\n"
      "ESI = 00000005 EDI = 00000006\nESP = 00008000 EBP = 00008010\nStack size: 32\nFunction calls: 1\n"
      "Video name: Display 1\n\n"
      "Audio name: \n"
      "User info:\n\n"
      "Call stack due to calls\n\n"
      "00400010\n"
      "\n[EBP_CALLSTACK]\n"
      "123456789A\n";
  EXPECT_EQ(dir.Read("!!crash!!.log"), expected);
}

// Counts the records of each type in a dump, checking that they fill the file exactly.
std::vector<int> RecordTypes(const std::string& dump) {
  std::vector<int> types;
  // Starts past the four-byte tag.
  size_t at = 4;
  while (at + 8 <= dump.size()) {
    uint32_t type, size;
    std::memcpy(&type, dump.data() + at, 4);
    std::memcpy(&size, dump.data() + at + 4, 4);
    // A size that is too large carries the position past the end and stops the loop, and the check
    // below then fails; so do one to seven stray bytes after the last record.
    at += 8 + size;
    types.push_back(static_cast<int>(type));
  }
  EXPECT_EQ(at, dump.size()) << "records fill the dump exactly";
  return types;
}

TEST(CrashFiles, EachVersionFileAddsOneVersionRecord) {
  struct Case {
    int files;
    // The program's own version always takes one record of type 1, so two files give three.
    int versionRecords;
  } cases[] = {{0, 1}, {2, 3}};
  for (const Case& c : cases) {
    Fixture fx;
    fx.facts->VersionFileCount = c.files;
    for (int i = 0; i < c.files; ++i) std::snprintf(fx.facts->VersionFiles[i], 256, "plugin %d", i);
    testing_support::ScratchDir dir;
    auto calls = std::make_unique<CallDetections>();
    fx.Write(dir, *calls);
    std::vector<int> types = RecordTypes(dir.Read("!!crash!!.dmp"));
    int ones = 0;
    for (int t : types) ones += t == 1;
    EXPECT_EQ(ones, c.versionRecords) << c.files << " version files";
    EXPECT_EQ(types.back(), 16);
  }
}

// A second fault can come while the first is being handled. The place of the first is the one
// worth reporting, so Rip stays 0x1111 and Rsp 0x2000, though Errno moves on to 5.
TEST(CrashFiles, SecondCrashKeepsTheFirstContext) {
  auto facts = std::make_unique<CrashFacts>();
  std::memset(facts.get(), 0, sizeof *facts);
  platform::CrashContext first{}, second{};
  first.Rip = 0x1111, first.Rsp = 0x2000;
  second.Rip = 0x9999, second.Rsp = 0x3000, second.Errno = 5;
  RecordCrash(*facts, first);
  RecordCrash(*facts, second);
  EXPECT_EQ(facts->Context.Rip, 0x1111u);
  EXPECT_EQ(facts->Context.Rsp, 0x2000u);
  EXPECT_EQ(facts->Errno, 5) << "the error codes are the latest";
}

// A library from a system folder becomes '*' and its file name. Other paths lose what they share
// with the working directory: "/opt/tool/lib.so" shares just the first slash with "/home/u", and a
// name without a folder shares nothing and stays whole.
TEST(CrashFiles, ModuleNamesInTheDump) {
  struct Case {
    const char *path, *cwd, *name;
  } cases[] = {
      {"/usr/lib/x86_64-linux-gnu/libGL.so.1", "/home/u/work", "*libGL.so.1"},
      {"/lib64/ld-linux-x86-64.so.2", "/home/u/work", "*ld-linux-x86-64.so.2"},
      {"/home/u/App/x.so", "/home/u/app", "/x.so"},  // the common prefix is compared ignoring case
      {"/opt/tool/lib.so", "/home/u", "opt/tool/lib.so"},
      {"linux-vdso.so.1", "/home/u", "linux-vdso.so.1"},
  };
  for (const Case& c : cases) {
    char name[300];
    CrashModuleName(c.path, c.cwd, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

}  // namespace

namespace {

TEST(CrashFiles, WideValuesKeepTheirLowHalfOrClampInTheDumpAndShowWholeInTheLog) {
  Fixture fx;
  // This is 2 to the power 34, whose low 32 bits are all zero: cutting it would give 0, so the
  // value read below tells clamping from cutting.
  fx.facts->CrashMemory.TotalPhys = 16ull << 30;  // 16 GiB
  testing_support::ScratchDir dir;
  auto calls = std::make_unique<CallDetections>();
  fx.Write(dir, *calls);
  std::string log = dir.Read("!!crash!!.log");
  EXPECT_NE(log.find("\nMemory status after crash:\n\nMemory load: 20\nTotalPhys: 17179869184\n"), std::string::npos);
  EXPECT_NE(log.find("\nAddress: 123456789A\n"), std::string::npos);
  std::string dump = dir.Read("!!crash!!.dmp");
  // Record 13 is the fourth-to-last record: 8 + 64 bytes, then records 14 to 16 (8 + 11, 8 + 1, 8 + 1).
  size_t crashHalf = dump.size() - (8 + 11) - (8 + 1) - (8 + 1) - 32;
  uint32_t totalPhys;
  // The crash values fill the last 32 bytes of record 13, and TotalPhys is the third of them, 8
  // bytes in.
  std::memcpy(&totalPhys, dump.data() + crashHalf + 8, 4);
  EXPECT_EQ(totalPhys, 0xFFFFFFFFu) << "memory sizes clamp";
  // Record 3 starts after "FEXD", record 1 (8 + 12) and record 2 (8 + 52): the fault address's low half.
  uint32_t address;
  // The last 8 skips the record's own type and size, which puts the address at byte 92.
  std::memcpy(&address, dump.data() + 4 + 20 + 60 + 8, 4);
  EXPECT_EQ(address, 0x3456789Au);
}

}  // namespace
