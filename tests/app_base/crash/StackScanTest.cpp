// The frame walk and the stack scan over synthetic memory images: call encodings, jump chains, unreadable
// bytes, null links and the bounds of the lists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app_base/CrashHandler.h"
#include "app_base/crash/MemoryImage.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kCode = 0x400000;
constexpr uint64_t kStack = 0x10000;

// Code whose bytes before `returnAt` are `before` (the rest 0x90) and a one-word stack holding `returnAt`.
struct ScanCase {
  const char* name;
  std::vector<uint8_t> before;  // the bytes ending just before the return address
  uint64_t expectSite;          // 0: no detection
  uint64_t expectTarget;
};

std::unique_ptr<CallDetections> Scan(const MemoryImage& memory, uint64_t from, uint64_t to) {
  auto calls = std::make_unique<CallDetections>();
  ScanStackForCalls(from, to, memory, *calls, nullptr);
  return calls;
}

TEST(StackScan, CallEncodingsEndingAtAReturnAddress) {
  const uint64_t ret = kCode + 0x20;
  auto rel = [&](uint64_t target) {
    int32_t r = static_cast<int32_t>(target - ret);
    Bytes b(4);
    std::memcpy(b.data(), &r, 4);
    return b;
  };
  auto cat = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const ScanCase cases[] = {
      {"call rel32", cat({0xE8}, rel(kCode + 0x40)), ret - 5, kCode + 0x40},
      {"call rel32 into two jumps", cat({0xE8}, rel(kCode + 0x50)), ret - 5, kCode + 0x70},
      {"call rel32 to unreadable code", cat({0xE8}, rel(0x900000)), 0, 0},
      {"call [rip+disp32]", {0xFF, 0x15, 1, 2, 3, 4}, ret - 6, kTargetNotComputed},
      {"call [reg+disp32]", {0xFF, 0x92, 1, 2, 3, 4}, ret - 6, kTargetNotComputed},
      {"call [sib+disp32]", {0xFF, 0x94, 0x24, 1, 2, 3, 4}, ret - 7, kTargetNotComputed},
      {"call [reg+disp8]", {0xFF, 0x53, 0x08}, ret - 3, kTargetNotComputed},
      {"call [sib+disp8]", {0xFF, 0x54, 0x24, 0x08}, ret - 4, kTargetNotComputed},
      {"call reg", {0x41, 0xFF, 0xD3}, ret - 2, kTargetNotComputed},
      {"no call", {0x48, 0x89, 0xC7}, 0, 0},
  };
  for (const ScanCase& c : cases) {
    Bytes code(0x80, 0x90);
    std::copy(c.before.begin(), c.before.end(), code.begin() + 0x20 - static_cast<long>(c.before.size()));
    // Two jumps: 0x50 -> 0x60 -> 0x70 (E9 rel32, measured from the end of each jump).
    code[0x50] = 0xE9, code[0x51] = 0x0B;
    code[0x60] = 0xE9, code[0x61] = 0x0B;
    for (int i : {0x52, 0x53, 0x54, 0x62, 0x63, 0x64}) code[i] = 0;
    MemoryImage memory;
    memory.Add(kCode, code);
    memory.Add(kStack, Bytes(8, 0));
    memory.PutU64(kStack, ret);
    auto calls = Scan(memory, kStack, kStack + 8);
    if (!c.expectSite) {
      EXPECT_EQ(calls->Count, 0u) << c.name;
      continue;
    }
    ASSERT_EQ(calls->Count, 1u) << c.name;
    EXPECT_EQ(calls->Site[0], c.expectSite) << c.name;
    EXPECT_EQ(calls->Target[0], c.expectTarget) << c.name;
    EXPECT_EQ(calls->Position[0], kStack) << c.name;
  }
}

TEST(StackScan, UnreadableBytesBeforeTheAddressFindNothing) {
  MemoryImage memory;
  Bytes code(0x10, 0xE8);  // every byte would make a call, but the bytes before the start cannot be read
  memory.Add(kCode, code);
  memory.Add(kStack, Bytes(16, 0));
  memory.PutU64(kStack, kCode + 3);
  memory.PutU64(kStack + 8, 0xFFFFFFFFFFFF0000);  // nothing there at all
  EXPECT_EQ(Scan(memory, kStack, kStack + 16)->Count, 0u);
}

TEST(StackScan, EveryBytePositionIsTriedAndTheListIsBounded) {
  // A return address at an odd stack position is found; 1030 of them keep 1024 and count the rest.
  MemoryImage memory;
  Bytes code(0x10, 0x90);
  code[0x8] = 0xFF, code[0x9] = 0xD0;  // call rax, returning to kCode + 0xA
  memory.Add(kCode, code);
  Bytes stack(3 + 1030 * 8, 0);
  memory.Add(kStack, stack);
  for (int i = 0; i < 1030; ++i) memory.PutU64(kStack + 3 + 8 * i, kCode + 0xA);
  auto calls = Scan(memory, kStack, kStack + stack.size());
  EXPECT_EQ(calls->Count, 1024u);
  EXPECT_EQ(calls->Overflow, 6u);
  EXPECT_EQ(calls->Position[0], kStack + 3);
}

// Frames at 0x20000, 0x20010, ...: each {link, return address}.
MemoryImage FrameChain(int frames, bool lastLinkNull) {
  MemoryImage memory;
  memory.Add(0x20000, Bytes(16 * frames, 0));
  for (int i = 0; i < frames; ++i) {
    uint64_t frame = 0x20000 + 16 * i;
    bool last = i == frames - 1;
    memory.PutU64(frame, last ? (lastLinkNull ? 0 : 0x20000 + 16 * frames) : frame + 16);
    memory.PutU64(frame + 8, 0x400100 + i);
  }
  return memory;
}

TEST(FrameWalk, StopsAtANullLinkAnUnreadableFrameOrTheCapacity) {
  struct Case {
    const char* name;
    int frames;
    bool lastLinkNull;
    int capacity;
    int expect;
  } cases[] = {
      {"three frames, last link null", 3, true, 63, 3},
      {"deep chain, capacity 20", 40, true, 20, 20},
      {"chain running into unreadable memory", 5, false, 63, 5},
      {"capacity 0", 3, true, 0, 0},
  };
  for (const Case& c : cases) {
    MemoryImage memory = FrameChain(c.frames, c.lastLinkNull);
    uint64_t out[64] = {};
    int n = platform::WalkFrameChain(0x20000, out, c.capacity, memory);
    EXPECT_EQ(n, c.expect) << c.name;
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], 0x400100u + i) << c.name;
  }
}

TEST(FrameWalk, AReturnWordWithAnUnreadableLinkIsStoredButNotCounted) {
  MemoryImage memory;
  memory.Add(0x20008, Bytes(8, 0));  // the return word only
  memory.PutU64(0x20008, 0x400123);
  uint64_t out[4] = {};
  EXPECT_EQ(platform::WalkFrameChain(0x20000, out, 4, memory), 0);
  EXPECT_EQ(out[0], 0x400123u);
}

__attribute__((noinline)) int WalkHere(uint64_t* out, int capacity) {
  int n = platform::WalkFrameChain(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), out, capacity);
  asm volatile("");
  return n;
}

TEST(FrameWalk, OwnStackWalksThroughTheSafeProbe) {
  uint64_t out[64] = {};
  int n = WalkHere(out, 64);
  ASSERT_GE(n, 3);
  // The first return address leads back into this test program.
  auto modules = std::make_unique<platform::ModuleTable>();
  platform::ListModules(*modules);
  int self = platform::FindModule(*modules, reinterpret_cast<uintptr_t>(&WalkHere));
  ASSERT_GE(self, 0);
  EXPECT_EQ(platform::FindModule(*modules, out[0]), self);
  EXPECT_FALSE(platform::ReadMemorySafely(0, out, 8)) << "address 0 is never readable";
  EXPECT_FALSE(platform::ReadMemorySafely(0xFFFFFFFFFFFFFFF0ull, out, 32)) << "a range that wraps";
}

}  // namespace
