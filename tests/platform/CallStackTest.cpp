/*
 * Takes stack captures through a known chain of calls and checks them against the compiler's own
 * return address, then turns addresses back into text, symbols, source lines and modules. The
 * capture tests share one record that two non-inlined helpers fill, so the expected frames are
 * known in advance. The lookup and module tests use a function of this binary as an address whose
 * answer is known. The source path anchor is state shared by the whole process: the test that sets
 * it clears it again at its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "platform/stack/CallStack.h"

namespace {

// The slots start as null, so a test can tell which ones a capture has written.
struct Capture {
  void* frames[64] = {};
  int count = 0;
  void* returnIntoCaller = nullptr;
};

// Without noinline this frame could vanish into its caller, and the expected order of return
// addresses would no longer hold.
__attribute__((noinline)) void CaptureInner(Capture& c, int capacity) {
  c.count = platform::CaptureCallStack(c.frames, capacity);
  c.returnIntoCaller = __builtin_return_address(0);
  asm volatile("");  // keeps the call above from becoming a tail call
}

__attribute__((noinline)) void CaptureMiddle(Capture& c, int capacity) {
  CaptureInner(c, capacity);
  asm volatile("");
}

TEST(CallStack, FirstAddressIsTheReturnIntoTheCaller) {
  Capture c;
  CaptureMiddle(c, 64);
  // At least three frames are certain: the returns into CaptureInner, CaptureMiddle and the test
  // body.
  ASSERT_GE(c.count, 3);
  // frames[0] returns into CaptureInner, frames[1] into CaptureMiddle.
  EXPECT_EQ(c.frames[1], c.returnIntoCaller);
}

TEST(CallStack, CapacityBoundsTheCount) {
  for (int capacity : {1, 2, 5}) {
    Capture c;
    CaptureMiddle(c, capacity);
    EXPECT_EQ(c.count, capacity);
    for (int i = capacity; i < 64; ++i) EXPECT_EQ(c.frames[i], nullptr) << "nothing stored past the capacity";
  }
  Capture none;
  // Both a capacity of zero and a missing buffer give a count of 0 instead of a failure.
  EXPECT_EQ(platform::CaptureCallStack(none.frames, 0), 0);
  EXPECT_EQ(platform::CaptureCallStack(nullptr, 8), 0);
}

TEST(CallStack, AddressOutsideAnyModuleIsItsHexadecimalValue) {
  EXPECT_EQ(platform::FormatCodeAddress(reinterpret_cast<void*>(uintptr_t{0x004074D0})), "004074D0");
  EXPECT_EQ(platform::FormatCodeAddress(nullptr), "00000000");
}

TEST(CallStack, AddressInAnExportedFunctionNamesItDemangled) {
  struct Case {
    const void* address;
    const char* name;
  } cases[] = {
      {reinterpret_cast<const void*>(&std::get_terminate), "std::get_terminate()"},
      {reinterpret_cast<const void*>(&std::terminate), "std::terminate()"},
  };
  for (const Case& c : cases) {
    std::string text = platform::FormatCodeAddress(c.address);
    char head[32];
    // Eight digits are the minimum width, not a limit: a 64-bit address may print up to sixteen,
    // which still fits the 32-byte buffer.
    std::snprintf(head, sizeof head, "%08llX ", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(c.address)));
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find(std::string(" ") + c.name + " "), std::string::npos) << text;
  }
}

}  // namespace

namespace {

__attribute__((noinline)) int LookedUp(int x) {
  asm volatile("");
  return x * 3;
}

TEST(SymbolLookup, FunctionFileAndLineOfOwnCode) {
  int32_t line = 0;
  char function[platform::kSymbolTextSize] = "unchanged";
  char file[platform::kSymbolTextSize] = "unchanged";
  ASSERT_TRUE(platform::LookupCodeAddress(reinterpret_cast<const void*>(&LookedUp), &line, function, file));
  EXPECT_GT(line, 0);
  EXPECT_STREQ(function, "(anonymous namespace)::LookedUp(int)");
  EXPECT_STREQ(platform::ShortenSourcePath(file), "tests/platform/CallStackTest.cpp");
  std::string text = platform::FormatCodeAddress(reinterpret_cast<const void*>(&LookedUp));
  EXPECT_NE(text.find(" (anonymous namespace)::LookedUp(int) tests/platform/CallStackTest.cpp " + std::to_string(line)),
            std::string::npos)
      << text;

  // Nothing there: the line is -1 and the buffers keep what they held.
  std::strcpy(function, "unchanged");
  std::strcpy(file, "unchanged");
  // The lookup answers true even where it finds nothing, so a caller has to test the line for -1
  // before using the texts.
  ASSERT_TRUE(platform::LookupCodeAddress(reinterpret_cast<const void*>(uintptr_t{0x10}), &line, function, file));
  EXPECT_EQ(line, -1);
  EXPECT_STREQ(function, "unchanged");
  EXPECT_STREQ(file, "unchanged");
}

TEST(SymbolLookup, SourcePathsAreShortenedAtTheAnchor) {
  platform::SetSourcePathAnchor("d:/work/tarvos ii/");
  struct Case {
    const char *path, *shown;
  } cases[] = {
      {"d:/work/tarvos ii/app/main.cpp", "app/main.cpp"},
      {"/elsewhere/main.cpp", "/elsewhere/main.cpp"},
      {"x/d:/work/tarvos ii/a/d:/work/tarvos ii/b.cpp", "a/d:/work/tarvos ii/b.cpp"},  // the first occurrence
      // Relative to a build folder inside the source root, as a compiler cache writes them.
      {"build/default/../../tests/a/b.cpp", "tests/a/b.cpp"},
      {"d:/work/tarvos ii/build/default/../../src/a.cpp", "src/a.cpp"},
      {"../../src/./app/main.cpp", "src/app/main.cpp"},
  };
  for (const Case& c : cases) EXPECT_STREQ(platform::ShortenSourcePath(c.path), c.shown);
  // Clears the anchor so that later tests in the same process see unshortened paths.
  platform::SetSourcePathAnchor(nullptr);
}

// The crash handler's list (from the memory maps) and the loader's name the same modules at the same loads.
TEST(ModuleList, MapsAndLoaderAgree) {
  auto loader = std::make_unique<platform::ModuleTable>();
  auto maps = std::make_unique<platform::ModuleTable>();
  platform::ListModules(*loader);
  platform::ListModulesSafely(*maps);
  ASSERT_GT(maps->Count, 2);
  uint64_t own = reinterpret_cast<uintptr_t>(&LookedUp);
  int inLoader = platform::FindModule(*loader, own), inMaps = platform::FindModule(*maps, own);
  ASSERT_GE(inLoader, 0);
  ASSERT_GE(inMaps, 0);
  EXPECT_STREQ(loader->Modules[inLoader].Path, maps->Modules[inMaps].Path);
  for (int i = 0; i < maps->Count; ++i) {
    const platform::ModuleInfo& m = maps->Modules[i];
    // The two tables may list modules in different orders, so each entry is matched by looking up
    // its start address, not by its index.
    int j = platform::FindModule(*loader, m.Start);
    ASSERT_GE(j, 0) << m.Path;
    EXPECT_EQ(loader->Modules[j].Base, m.Base) << m.Path;
  }
}

}  // namespace
