// ABR tip import: tips of version 1, 2 and 6 files become square TGA images; broken files stop cleanly.
// Every ABR file here is written byte by byte by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pens/AbrTipImport.h"
#include "support/TestSupport.h"

namespace {

// Big-endian ABR bytes.
struct Abr {
  std::string b;
  Abr& u8(int v) {
    b.push_back(char(v & 0xFF));
    return *this;
  }
  Abr& u16(int v) { return u8(v >> 8).u8(v); }
  Abr& u32(int64_t v) { return u16(int(v >> 16)).u16(int(v)); }
  Abr& zeros(int n) {
    b.append(size_t(n), '\0');
    return *this;
  }
  Abr& raw(const std::vector<uint8_t>& bytes) {
    b.append(bytes.begin(), bytes.end());
    return *this;
  }
  Abr& raw(const std::string& bytes) {
    b += bytes;
    return *this;
  }
};

// A w x h sample whose bytes are never 0, so the tip stands out from the black around it.
std::vector<uint8_t> Sample(int w, int h) {
  std::vector<uint8_t> s(size_t(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) s[size_t(r) * w + c] = uint8_t((r * 7 + c * 3) % 250 + 1);
  return s;
}

// Bounds, depth and compression byte, then the sample, uncompressed.
Abr& RawSample(Abr& a, int w, int h, const std::vector<uint8_t>& sample) {
  return a.u32(0).u32(0).u32(h).u32(w).u16(8).u8(0).raw(sample);
}

// A version 1 and 2 tip record of type 2 with an uncompressed sample.
std::string V12SampleTip(int version, int w, int h) {
  Abr body;
  body.zeros(4 + 2);
  if (version == 2) body.u32(3).zeros(6);  // a three-character name
  body.zeros(1 + 8);
  RawSample(body, w, h, Sample(w, h));
  Abr rec;
  rec.u16(2).u32(int64_t(body.b.size())).raw(body.b);
  return rec.b;
}

std::string V1EmptyTip() { return Abr().u16(1).u32(14).zeros(14).b; }

// A version 6 tip; `sample` holds the bounds onward.
std::string V6Tip(int subVersion, const std::string& sample) {
  Abr body;
  body.u8(4).raw(std::string("tip1"));  // the string: varint length, then its bytes
  body.zeros(subVersion == 1 ? 10 : 264);
  body.raw(sample);
  if (subVersion == 2) body.zeros(8);
  const int size = int(body.b.size());
  body.zeros((4 - size % 4) % 4);
  return Abr().u32(size).raw(body.b).b;
}

std::string V6File(int subVersion, const std::vector<std::string>& tips) {
  std::string all;
  for (const std::string& t : tips) all += t;
  return Abr().u16(6).u16(subVersion).zeros(8).u32(int64_t(all.size())).raw(all).b;
}

std::string RawSampleBytes(int w, int h) {
  Abr a;
  return RawSample(a, w, h, Sample(w, h)).b;
}

struct Tga {
  int side = 0;
  std::string bytes;
  // B, G, R, A of column x in stored row y (rows stored bottom first).
  uint32_t At(int x, int y) const {
    const size_t o = 18 + (size_t(y) * side + x) * 4;
    return uint8_t(bytes[o]) | uint8_t(bytes[o + 1]) << 8 | uint8_t(bytes[o + 2]) << 16 |
           uint32_t(uint8_t(bytes[o + 3])) << 24;
  }
};

Tga ReadTga(const testing_support::ScratchDir& dir, const std::string& name) {
  Tga t;
  t.bytes = dir.Read(name);
  if (t.bytes.size() >= 18) t.side = uint8_t(t.bytes[12]) | uint8_t(t.bytes[13]) << 8;
  return t;
}

int Convert(const testing_support::ScratchDir& dir, const std::string& abr, const char* folder, std::string* error) {
  dir.Write("soft.abr", abr);
  std::filesystem::create_directories(dir / "Pens");
  return ConvertAbrToTga((dir / "soft.abr").c_str(), folder, error);
}

std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Two tips without a sample and one 30 x 40 tip: one 50 x 50 image, the tip at columns 10-39 and rows
// 5-44 (counted from the bottom), upright; the count includes the tips without a sample.
TEST(AbrTipImportTest, Version1TipSitsUprightInTheMiddleOfItsDiagonal) {
  testing_support::ScratchDir dir;
  const std::string abr = Abr().u16(1).u16(3).raw(V1EmptyTip()).raw(V1EmptyTip()).raw(V12SampleTip(1, 30, 40)).b;
  std::string error;
  EXPECT_EQ(Convert(dir, abr, (dir / "Pens").c_str(), &error), 3);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Files(dir / "Pens"), (std::vector<std::string>{"soft_000.tga"}));
  const Tga t = ReadTga(dir, "Pens/soft_000.tga");
  const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 50, 0, 32, 8};
  ASSERT_EQ(t.bytes.size(), 18u + 50 * 50 * 4);
  EXPECT_EQ(t.bytes.substr(0, 18), std::string(reinterpret_cast<const char*>(header), 18));
  const std::vector<uint8_t> s = Sample(30, 40);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      uint32_t want = 0xFF000000u;
      if (x >= 10 && x < 40 && y >= 5 && y < 45) want |= s[size_t(40 - 1 - (y - 5)) * 30 + (x - 10)] * 0x010101u;
      ASSERT_EQ(t.At(x, y), want) << x << "," << y;
    }
}

TEST(AbrTipImportTest, Version2SkipsTheNameAndTheBodyOfEmptyTips) {
  testing_support::ScratchDir dir;
  const std::string empty2 = Abr().u16(1).u32(5).zeros(5).b;  // version 2 skips `size` bytes
  const std::string abr = Abr().u16(2).u16(3).raw(V12SampleTip(2, 3, 4)).raw(empty2).raw(V12SampleTip(2, 4, 3)).b;
  EXPECT_EQ(Convert(dir, abr, (dir / "Pens").c_str(), nullptr), 3);
  EXPECT_EQ(Files(dir / "Pens"), (std::vector<std::string>{"soft_000.tga", "soft_001.tga"}));
  EXPECT_EQ(ReadTga(dir, "Pens/soft_001.tga").side, 5);
}

TEST(AbrTipImportTest, Version6WritesOneImagePerTip) {
  for (int sub : {1, 2}) {
    testing_support::ScratchDir dir;
    const std::string abr =
        V6File(sub, {V6Tip(sub, RawSampleBytes(3, 4)), V6Tip(sub, RawSampleBytes(5, 5)), V6Tip(sub, RawSampleBytes(6, 8))});
    std::string error;
    EXPECT_EQ(Convert(dir, abr, (dir / "Pens").c_str(), &error), 3) << sub;
    EXPECT_EQ(error, "") << sub;
    EXPECT_EQ(Files(dir / "Pens"), (std::vector<std::string>{"soft_000.tga", "soft_001.tga", "soft_002.tga"})) << sub;
    EXPECT_EQ(ReadTga(dir, "Pens/soft_000.tga").side, 5);
    EXPECT_EQ(ReadTga(dir, "Pens/soft_001.tga").side, 7);
    EXPECT_EQ(ReadTga(dir, "Pens/soft_002.tga").side, 10);
  }
}

// The output folder with or without a trailing separator gives the same prefix; with no folder the images
// go beside the ABR file under its name.
TEST(AbrTipImportTest, OutputPrefixWithOrWithoutTrailingSeparator) {
  const std::string abr = V6File(1, {V6Tip(1, RawSampleBytes(3, 4))});
  struct Case {
    const char* folder;
    const char* want;
  } cases[] = {{"Pens", "Pens/soft_000.tga"},
               {"Pens\\", "Pens/soft_000.tga"},
               {"Pens/", "Pens/soft_000.tga"},
               {"", "soft_000.tga"},
               {nullptr, "soft_000.tga"}};
  for (const Case& c : cases) {
    testing_support::ScratchDir dir;
    testing_support::ChangeDir here(dir.path());
    dir.Write("Tips/soft.abr", abr);
    std::filesystem::create_directories(dir / "Pens");
    EXPECT_EQ(ConvertAbrToTga("Tips\\soft.abr", c.folder, nullptr), 1) << (c.folder ? c.folder : "null");
    const std::string where = c.folder && *c.folder ? dir / c.want : dir / (std::string("Tips/") + c.want);
    EXPECT_TRUE(std::filesystem::exists(where)) << where;
  }
}

// PackBits: a header n >= 0 copies n + 1 bytes, n < 0 repeats the next byte 1 - n times (-128: 129 times);
// a sample whose data runs out early stays black beyond it.
TEST(AbrTipImportTest, PackBitsSamples) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<int> rowCounts;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> want;  // the sample's bytes, rows top first
  } cases[] = {
      {"-128 repeats 129 times", 129, 1, {2}, {0x80, 0x7F}, std::vector<uint8_t>(129, 0x7F)},
      {"literal and run", 3, 2, {3, 2}, {0x01, 9, 8, 0xFD, 5}, {9, 8, 5, 5, 5, 5}},
      {"data runs out early", 4, 2, {2, 0}, {0xFE, 6}, {6, 6, 6, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir dir;
    Abr sample;
    sample.u32(0).u32(0).u32(c.h).u32(c.w).u16(8).u8(1);
    for (int n : c.rowCounts) sample.u16(n);
    sample.raw(c.packed);
    std::string error;
    EXPECT_EQ(Convert(dir, V6File(1, {V6Tip(1, sample.b)}), (dir / "Pens").c_str(), &error), 1) << c.name;
    EXPECT_EQ(error, "") << c.name;
    const Tga t = ReadTga(dir, "Pens/soft_000.tga");
    const int e = t.side, x0 = (e - c.w) / 2, y0 = (e - c.h) / 2;
    ASSERT_EQ(t.bytes.size(), 18 + size_t(e) * e * 4) << c.name;
    for (int r = 0; r < c.h; ++r)
      for (int col = 0; col < c.w; ++col)
        EXPECT_EQ(t.At(x0 + col, y0 + r), 0xFF000000u | c.want[size_t(c.h - 1 - r) * c.w + col] * 0x010101u)
            << c.name << " " << col << "," << r;
  }
}

// Hostile and broken files: a clear message, no crash, no half image, the count of what was read whole.
TEST(AbrTipImportTest, BrokenFilesStopWithAMessage) {
  const std::string good6 = V6Tip(1, RawSampleBytes(3, 4));
  std::string truncatedSample = V12SampleTip(1, 30, 40);
  truncatedSample.resize(truncatedSample.size() - 10);
  const std::string longVarint = Abr().u32(20).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).zeros(15).b;
  const std::string ffVarint = Abr().u32(20).u8(0xFF).u8(0x01).zeros(18).b;
  Abr inverted;
  inverted.u32(10).u32(10).u32(5).u32(5).u16(8).u8(0);
  Abr huge;
  huge.u32(0).u32(0).u32(100000).u32(100000).u16(8).u8(0);
  Abr hugeSpan;
  hugeSpan.u32(-2147483647).u32(-2147483647).u32(2147483647).u32(2147483647).u16(8).u8(0);
  struct Case {
    const char* name;
    std::string abr;
    int count;
    std::vector<std::string> files;
    const char* error;  // part of the message
  } cases[] = {
      {"empty file", "", 0, {}, "too short"},
      {"unknown version", Abr().u16(3).u16(1).b, 0, {}, "version 3 is not supported"},
      {"unknown sub-version", Abr().u16(6).u16(3).zeros(8).u32(0).b, 0, {}, "sub-version 3 is not supported"},
      {"version 1 ends inside a sample", Abr().u16(1).u16(2).raw(V1EmptyTip()).raw(truncatedSample).b, 1, {},
       "ends inside a tip's sample"},
      {"version 1 count beyond the records", Abr().u16(1).u16(30000).raw(V1EmptyTip()).b, 1, {}, "ends inside a tip"},
      {"over-long string length", V6File(1, {good6, longVarint}), 1, {"soft_000.tga"}, "longer than five bytes"},
      {"string length with 0xFF", V6File(1, {ffVarint, good6}), 0, {}, "malformed"},
      {"inverted bounds skipped", V6File(1, {V6Tip(1, inverted.b), good6}), 2, {"soft_001.tga"}, "skipped"},
      {"huge bounds skipped", V6File(1, {V6Tip(1, huge.b), good6}), 2, {"soft_001.tga"}, "skipped"},
      {"span beyond 32 bits skipped", V6File(1, {good6, V6Tip(1, hugeSpan.b)}), 2, {"soft_000.tga"}, "skipped"},
      {"tip size past the end", Abr().u16(6).u16(1).zeros(8).u32(100).u32(5000).zeros(40).b, 0, {},
       "past the end"},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir dir;
    std::string error;
    EXPECT_EQ(Convert(dir, c.abr, (dir / "Pens").c_str(), &error), c.count) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(Files(dir / "Pens"), c.files) << c.name;
  }
}

TEST(AbrTipImportTest, MissingFileGivesZero) {
  testing_support::ScratchDir dir;
  std::string error;
  EXPECT_EQ(ConvertAbrToTga((dir / "none.abr").c_str(), dir.path().c_str(), &error), 0);
  EXPECT_NE(error.find("cannot be opened"), std::string::npos);
}
