// Texts between the application's Windows-1252 bytes and the window system's UTF-8: every byte of the code
// page makes the trip both ways, characters outside it become '?', and a byte of malformed UTF-8 stands for
// itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/CodePage.h"

namespace {

TEST(CodePage1252, TextsCrossToUtf8AndBack) {
  const struct {
    const char* cp1252;
    const char* utf8;
  } cases[] = {
      {"Layer 2", "Layer 2"},
      {"Caf\xE9", "Caf\xC3\xA9"},                          // e acute
      {"\x80 \x85 \x99", "\xE2\x82\xAC \xE2\x80\xA6 \xE2\x84\xA2"},  // euro, ellipsis, trade mark
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},                    // the top half is Latin-1
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Cp1252ToUtf8(c.cp1252), c.utf8) << c.cp1252;
    EXPECT_EQ(platform::Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  }
}

TEST(CodePage1252, EveryByteComesBackUnchanged) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(all)), all);
}

TEST(CodePage1252, CharactersOutsideTheSetBecomeAQuestionMark) {
  EXPECT_EQ(platform::Utf8ToCp1252("\xE2\x86\x92 \xE4\xB8\xAD \xF0\x9F\x98\x80"), "? ? ?");  // arrow, CJK, emoji
  EXPECT_EQ(platform::Cp1252Byte(0x20AC), 0x80);
  EXPECT_EQ(platform::Cp1252Byte(0x0080), '?') << "the byte 0x80 is the euro sign";
  EXPECT_EQ(platform::Cp1252Byte(0x0081), 0x81) << "an undefined byte stands for its C1 control";
}

TEST(CodePage1252, BytesOfMalformedUtf8StandForThemselves) {
  EXPECT_EQ(platform::Utf8ToCp1252("a\x80" "b"), "a?b") << "a lone continuation byte: U+0080, not in the set";
  EXPECT_EQ(platform::Utf8ToCp1252("a\xC3"), "a\xC3") << "a sequence cut by the end";
  EXPECT_EQ(platform::Utf8ToCp1252("\xC3" "b"), "\xC3" "b") << "the byte that broke a sequence is read again";
  EXPECT_EQ(platform::Utf8ToCp1252("Caf\xE9"), "Caf\xE9") << "a Latin-1 text keeps its letters";
}

}  // namespace
