#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/stack/CallStack.h"

namespace {

struct Capture {
  void* frames[64] = {};
  int count = 0;
  void* returnIntoCaller = nullptr;
};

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
    std::snprintf(head, sizeof head, "%08llX ", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(c.address)));
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find(std::string(" ") + c.name + " "), std::string::npos) << text;
  }
}

}  // namespace
