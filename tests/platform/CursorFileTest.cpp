// Cursor files: a small .cur (a 4 x 2 bitmap with a palette and a mask) read with its hot spot and
// transparency, the same image as the first frame of an .ani, hostile variants refused, and cursors loaded
// from files and destroyed through the platform's cursor functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Cursor.h"
#include "platform/win/CursorFile.h"
#include "support/TestSupport.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A 4 x 2 cursor, 1 bit per pixel: palette black and red; the top row red black red black, the bottom row
// black; the mask hides the bottom right pixel. Hot spot (2, 1).
std::vector<uint8_t> SmallCur() {
  std::vector<uint8_t> b;
  Put16(b, 0);
  Put16(b, 2);
  Put16(b, 1);
  b.push_back(4);
  b.push_back(2);
  b.push_back(2);
  b.push_back(0);
  Put16(b, 2);
  Put16(b, 1);
  const size_t sizeAt = b.size();
  Put32(b, 0);
  Put32(b, 22);
  const size_t dib = b.size();
  Put32(b, 40);
  Put32(b, 4);
  Put32(b, 4);  // twice the height: colour and mask
  Put16(b, 1);
  Put16(b, 1);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  Put32(b, 0x000000);
  Put32(b, 0xFF0000);
  // Colour rows bottom up, each padded to 4 bytes.
  Put32(b, 0x00);        // bottom row: black
  Put32(b, 0xA0);        // top row: 1010 -> red black red black
  Put32(b, 0x10);        // mask bottom row: the fourth pixel hidden
  Put32(b, 0x00);        // mask top row
  Set32(b, sizeAt, uint32_t(b.size() - dib));
  return b;
}

std::vector<uint8_t> AniOf(const std::vector<uint8_t>& cur) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'C', 'O', 'N'};
  for (char c : std::string("anih")) b.push_back(uint8_t(c));
  Put32(b, 36);
  b.resize(b.size() + 36, 0);
  for (char c : std::string("LIST")) b.push_back(uint8_t(c));
  Put32(b, uint32_t(4 + 8 + cur.size()));
  for (char c : std::string("framicon")) b.push_back(uint8_t(c));
  Put32(b, uint32_t(cur.size()));
  b.insert(b.end(), cur.begin(), cur.end());
  Set32(b, 4, uint32_t(b.size() - 8));
  return b;
}

TEST(CursorFileTest, SmallCursorReadsWithHotSpotAndMask) {
  for (const std::vector<uint8_t>& file : {SmallCur(), AniOf(SmallCur())}) {
    platform::CursorImage image;
    ASSERT_TRUE(platform::ReadCursorFile(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hotX, 2);
    EXPECT_EQ(image.hotY, 1);
    EXPECT_EQ(image.argb, (std::vector<uint32_t>{0xFFFF0000, 0xFF000000, 0xFFFF0000, 0xFF000000, 0xFF000000,
                                                 0xFF000000, 0xFF000000, 0x00000000}));
  }
}

TEST(CursorFileTest, HostileFilesAreRefused) {
  const std::vector<uint8_t> good = SmallCur();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (size_t n : {size_t(0), size_t(5), size_t(21), size_t(40), good.size() - 9})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(n))});
  auto changed = [&](const char* what, size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    Set32(b, at, v);
    cases.push_back({what, b});
  };
  changed("offset beyond the file", 18, 0xFFFFFFF0u);
  changed("size beyond the file", 14, 0x7FFFFFFFu);
  changed("huge width", 22 + 4, 100000);
  changed("negative height", 22 + 8, 0xFFFFFFFCu);
  changed("compressed", 22 + 16, 1);
  {
    std::vector<uint8_t> b = good;
    b[22 + 14] = 7;  // bits per pixel
    cases.push_back({"odd bit depth", b});
  }
  {
    std::vector<uint8_t> b = good;
    const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(png, png + 8, b.begin() + 22);
    cases.push_back({"png image", b});
  }
  {
    std::vector<uint8_t> ani = AniOf(good);
    Set32(ani, 12 + 8 + 36 + 4, 0x7FFFFFF0u);  // the list's size
    cases.push_back({"ani list beyond the file", ani});
  }
  for (const Case& c : cases) {
    platform::CursorImage image;
    image.width = 99;
    EXPECT_FALSE(platform::ReadCursorFile(c.bytes.data(), c.bytes.size(), &image)) << c.what;
    EXPECT_EQ(image.width, 99) << c.what;
  }
}

TEST(CursorFileTest, LoadedCursorsAreDistinctAndDestroyedOnce) {
  testing_support::ScratchDir dir;
  const std::vector<uint8_t> cur = SmallCur();
  dir.Write("hand.cur", std::string(cur.begin(), cur.end()));
  dir.Write("broken.cur", "not a cursor");
  HCURSOR a = platform::LoadCursorFromFileA((dir.path() + "/hand.cur").c_str());
  HCURSOR b = platform::LoadCursorFromFileA((dir.path() + "/hand.cur").c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(platform::LoadCursorFromFileA((dir.path() + "/broken.cur").c_str()), nullptr);
  EXPECT_EQ(platform::LoadCursorFromFileA((dir.path() + "/missing.cur").c_str()), nullptr);
  int w = 0, h = 0, hx = 0, hy = 0;
  ASSERT_TRUE(platform::GetFileCursorSize(a, &w, &h, &hx, &hy));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(hy, 1);
  EXPECT_TRUE(platform::DestroyCursor(a));
  EXPECT_FALSE(platform::DestroyCursor(a));
  EXPECT_FALSE(platform::DestroyCursor(platform::LoadCursorA(nullptr, IDC_ARROW)));
  EXPECT_TRUE(platform::DestroyCursor(b));
}

}  // namespace
