/*
 * Checks that .aco colour files are written, parsed and read back correctly, from good and damaged
 * input. Input is either built in memory as 16-bit words and parsed directly, or passed through a
 * file in a scratch directory. The cases that read or write files share one global list,
 * PaletteColors, so each of them fills or empties it first and none depends on what another left
 * behind.
 */
#include "ui/AcoPalette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using testing_support::ScratchDir;

// Puts the high byte first whatever the host's byte order, so 0x1200 becomes the bytes 12 00.
std::string Words(std::initializer_list<uint16_t> words) {
  std::string s;
  for (uint16_t w : words) {
    s += char(w >> 8);
    s += char(w & 0xFF);
  }
  return s;
}

// Replaces the whole palette; an empty list leaves it empty.
void SetPalette(std::initializer_list<uint32_t> colors) {
  PaletteColors.Free();
  for (uint32_t c : colors) PaletteColors.Add(c);
}

std::vector<uint32_t> Palette() {
  std::vector<uint32_t> v;
  for (int i = 0; i < PaletteColors.GetAmount(); ++i) v.push_back(PaletteColors[i]);
  return v;
}

TEST(AcoPalette, WritesTheVersionOneBytesAndReadsThemBack) {
  ScratchDir dir;
  SetPalette({0xFF102030});
  ASSERT_TRUE(WriteAcoPalette((dir / "p.aco").c_str()));
  // The length 14 is explicit because the literal starts with a zero byte, where a plain C string
  // would end. It is 4 bytes of version and count plus 10 for the colour: the space, three
  // channels with their byte doubled (0x10 gives 10 10) and an unused fourth word.
  const std::string golden("\x00\x01\x00\x01\x00\x00\x10\x10\x20\x20\x30\x30\x00\x00", 14);
  EXPECT_EQ(dir.Read("p.aco"), golden);

  // Alpha is not stored: a half-transparent colour comes back opaque.
  SetPalette({0x80ABCDEF, 0xFF000000, 0xFFFFFFFF});
  ASSERT_TRUE(WriteAcoPalette((dir / "p.aco").c_str()));
  // Emptied so that the comparison can only be met by colours from the file.
  PaletteColors.Free();
  ASSERT_TRUE(ReadAcoPalette((dir / "p.aco").c_str()));
  EXPECT_EQ(Palette(), (std::vector<uint32_t>{0xFFABCDEF, 0xFF000000, 0xFFFFFFFF}));
}

TEST(AcoPalette, ConvertsEachColourSpace) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> colors;
  };
  // In the grey rows 5000 / 39.0625 is 128, giving 127 or 0x7F, while 10000 gives 256, so the
  // result of -1 must be clamped to 0. CMYK words are inverted: 65535 is no ink and 0 is full ink.
  // Skipped colours still count in the header, so three entries can yield one. The name length 3
  // covers 'a', 'b' and the closing zero.
  const Case cases[] = {
      {"gray 0 is white, 10000 black", Words({1, 2, 8, 0, 0, 0, 0, 8, 10000, 0, 0, 0}), {0xFFFFFFFF, 0xFF000000}},
      {"gray midway: 255 - 5000 / 39.0625", Words({1, 1, 8, 5000, 0, 0, 0}), {0xFF7F7F7F}},
      {"CMYK without ink is white", Words({1, 1, 2, 65535, 65535, 65535, 65535}), {0xFFFFFFFF}},
      {"CMYK full black ink", Words({1, 1, 2, 65535, 65535, 65535, 0}), {0xFF211D1E}},
      {"Lab and HSB skipped, later colours read",
       Words({1, 3, 7, 100, 200, 300, 0, 1, 5, 6, 7, 8, 0, 0x1200, 0x3400, 0x5600, 0}), {0xFF123456}},
      {"version 2 names skipped",
       Words({2, 2, 0, 0xFF00, 0, 0, 0, 0, 3, 'a', 'b', 0, 0, 0, 0, 0xFF00, 0, 0, 0, 1, 0}),
       {0xFFFF0000, 0xFF0000FF}},
      {"only the first section", Words({1, 1, 0, 0x0100, 0x0200, 0x0300, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0}),
       {0xFF010203}},
      {"version 0, no colours", Words({0, 0}), {}},
  };
  for (const Case& c : cases) {
    DynArray<uint32_t> out;
    std::string error;
    ASSERT_TRUE(ParseAcoPalette(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out, &error))
        << c.what << ": " << error;
    std::vector<uint32_t> got;
    for (int i = 0; i < out.GetAmount(); ++i) got.push_back(out[i]);
    EXPECT_EQ(got, c.colors) << c.what;
  }
}

TEST(AcoPalette, CmykModel) {
  EXPECT_EQ(CmykToRgb(0, 0, 0, 0), 0xFFFFFFFFu);
  // Full black ink is a dark grey, not 0xFF000000; the parser's black ink row expects the same
  // value.
  EXPECT_EQ(CmykToRgb(0, 0, 0, 255), 0xFF211D1Eu);
  EXPECT_EQ(CmykToRgb(255, 0, 0, 0), 0xFF00AEEFu);
}

// A damaged import neither empties the palette nor touches the file that holds it.
TEST(AcoPalette, ABadFileKeepsThePaletteAndTheDefaultFile) {
  ScratchDir dir;
  SetPalette({0xFF112233, 0xFF445566});
  ASSERT_TRUE(WriteAcoPalette((dir / "default.aco").c_str()));
  const std::string saved = dir.Read("default.aco");
  const std::pair<const char*, std::string> bad[] = {
      {"bad version", Words({3, 1, 0, 0, 0, 0, 0})},
      {"short file", Words({1, 2, 0, 0xFF00, 0, 0, 0, 0})},
      {"name cut", Words({2, 1, 0, 0, 0, 0, 0, 0, 10, 'a'})},
      {"one byte", std::string("\x00", 1)},
      {"empty", std::string()},
  };
  for (const auto& [what, bytes] : bad) {
    dir.Write("bad.aco", bytes);
    std::string error;
    EXPECT_FALSE(ReadAcoPalette((dir / "bad.aco").c_str(), &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    EXPECT_EQ(Palette(), (std::vector<uint32_t>{0xFF112233, 0xFF445566})) << what;
  }
  // The error argument may be omitted.
  EXPECT_FALSE(ReadAcoPalette((dir / "missing.aco").c_str()));
  EXPECT_EQ(Palette().size(), 2u);
  EXPECT_EQ(dir.Read("default.aco"), saved);
}

TEST(AcoPalette, WritesAtMostTheColoursAFileCounts) {
  ScratchDir dir;
  PaletteColors.Free();
  PaletteColors.AddRepeat(0xFF010203, 65536);
  ASSERT_TRUE(WriteAcoPalette((dir / "big.aco").c_str()));
  const std::string bytes = dir.Read("big.aco");
  // The count field is 16 bits wide, so 65536 would wrap to 0; the last colour is dropped instead.
  EXPECT_EQ(bytes.size(), 4u + 10u * 65535u);
  EXPECT_EQ(bytes.substr(0, 4), Words({1, 65535}));
  ASSERT_TRUE(ReadAcoPalette((dir / "big.aco").c_str()));
  // The palette held 65536 entries before the read, so this also shows that reading replaces the
  // list and does not append.
  EXPECT_EQ(PaletteColors.GetAmount(), 65535);
  PaletteColors.Free();
}

}  // namespace

namespace {

// The palette the program ships with reads back whole: greys from black to white first, all opaque.
TEST(AcoPalette, TheShippedDefaultPaletteReads) {
  SetPalette({});
  const std::string path = std::string(MORVANE_SOURCE_DIR) + "/data/default.aco";
  std::string error;
  ASSERT_TRUE(ReadAcoPalette(path.c_str(), &error)) << error;
  const std::vector<uint32_t> colours = Palette();
  ASSERT_EQ(colours.size(), 60u);
  EXPECT_EQ(colours.front(), 0xFF000000u);
  // Entries 0 to 11 are the greys, so the hues start at 12.
  EXPECT_EQ(colours[11], 0xFFFFFFFFu);
  EXPECT_EQ(colours[12], 0xFFFF0000u);  // the first full hue
  for (uint32_t c : colours) EXPECT_EQ(c >> 24, 0xFFu);
}

}  // namespace
