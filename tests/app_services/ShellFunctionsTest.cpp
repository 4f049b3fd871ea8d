// Shell functions at their edges: free disk space in 64 bits and 0 where the path is not there, colour
// channels that stay within a byte whatever the factors, and the cursor without a render window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_services/ShellFunctions.h"
#include "platform/win/KeyState.h"
#include "support/TestSupport.h"

namespace {

TEST(FreeDiskSpace, FileSystemOfThePathOrZeroWhenItIsMissing) {
  testing_support::ScratchDir dir;
  const uint64_t free = GetFreeDiskSpace(dir.path().c_str());
  const uint64_t expected = std::filesystem::space(dir.path()).available;
  EXPECT_GT(free, 0u);
  // Other processes write meanwhile: the same file system within 64 MB.
  EXPECT_LT(free > expected ? free - expected : expected - free, uint64_t(64) << 20);
  EXPECT_EQ(GetFreeDiskSpace((dir.path() + "/no/such/folder").c_str()), 0u);
  EXPECT_EQ(GetFreeDiskSpace("Q:\\no_such_root_folder\\x"), 0u);
  EXPECT_EQ(GetFreeDiskSpace(nullptr), 0u);
  // A drive prefix means nothing here: "Q:\" is the root's file system.
  EXPECT_GT(GetFreeDiskSpace("Q:\\"), 0u);
}

TEST(ColourChannels, StayWithinAByteAndMixesCapPerByte) {
  struct Case {
    uint32_t c;
    float k0, k1, k2, k3, s, sA;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x80808080u, -1, 2, 1, 1, 1, 1, 0x8080FF00u},
      {0xFFFFFFFFu, -5, -5, -5, -5, 1, 1, 0x00000000u},
      {0x01010101u, 1000, 1000, 1000, 1000, 1, 1, 0xFFFFFFFFu},
      {0x40404040u, 1, 1, 1, 1, 0.5f, 2, 0x80202020u},  // colour by s, alpha by sA
      {0x0A0A0A0Au, 0.99f, 1, 1, 1, 1, 1, 0x0A0A0A09u},  // truncated toward zero
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleColorChannels(c.c, c.k0, c.k1, c.k2, c.k3, c.s, c.sA), c.expected) << std::hex << c.c;
  EXPECT_EQ(MixColors(0xFFFFFFFFu, 0xFFFFFFFFu, 255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(MixColors(0xFF804000u, 0x00000000u, 255, 0), 0xFE7F4000u);
  EXPECT_EQ(MixColors(0x00000000u, 0x10203040u, -7, 256), 0x10203040u);
}

TEST(CursorClientPos, WithoutARenderWindowClientIsScreen) {
  platform::SetCursorPos(33, 44);
  POINT p{0, 0};
  EXPECT_TRUE(GetCursorClientPos(&p));
  EXPECT_EQ(p.x, 33);
  EXPECT_EQ(p.y, 44);
  EXPECT_TRUE(SetCursorClientPos(5, 6));
  EXPECT_TRUE(GetCursorClientPos(&p));
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
}

}  // namespace
