/*
 * Checks cFile as a byte buffer in memory with one position that reading and writing share. Reads
 * move the position forward and report the end in their result; writes insert at the position and
 * move it past the new bytes. A block can be copied in or handed over, and the tests set the
 * position directly to choose where the next write goes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/cFile.h"

using comms::byte;
using comms::cFile;
using comms::cStr;

namespace {

std::vector<std::string> Lines(const std::string& bytes) {
  cFile f(cFile::CopyBlock{}, bytes.data(), static_cast<int>(bytes.size()), "lines.txt");
  std::vector<std::string> out;
  // A start value that no case contains shows that a failed ReadLine leaves its argument alone.
  cStr line("unchanged");
  while (f.ReadLine(line)) out.push_back(line.c_str());
  EXPECT_STREQ(line.c_str(), out.empty() ? "unchanged" : out.back().c_str());
  return out;
}

TEST(CommsFile, ReadLineEndsLinesAtCrLfAndCrLf) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // CR LF is one line end but LF CR is two, hence the empty line in "a\n\rb". A terminator at the
  // very end adds no further line.
  const Case cases[] = {
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"no terminator", {"no terminator"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.bytes), c.lines) << c.bytes;
}

TEST(CommsFile, ReadCopiesWhatIsLeftThenAnswersMinusOne) {
  const char bytes[] = "0123456789ABCD";
  cFile f(cFile::CopyBlock{}, bytes, 14, "r");
  char buf[16];
  EXPECT_EQ(f.Read(buf, 10), 10);
  EXPECT_EQ(f.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "ABCD");
  EXPECT_EQ(f.position, 14);
  EXPECT_EQ(f.Read(buf, 10), -1);
}

TEST(CommsFile, WriteInsertsAtThePosition) {
  cFile f("Untitled");
  f.WriteText("abc");
  EXPECT_EQ(f.position, 3);
  f.position = 1;
  f.Write("xy", 2);
  EXPECT_EQ(std::string(f.data.begin(), f.data.end()), "axybc");
  EXPECT_EQ(f.position, 3);
  f.position = 5;
  f.WriteText("!");
  EXPECT_EQ(std::string(f.data.begin(), f.data.end()), "axybc!");
  // A null source or a count of 0 writes nothing, so the size stays 6. Clear drops the bytes but
  // leaves the position at 6.
  f.Write(nullptr, 3);
  f.Write("q", 0);
  EXPECT_EQ(f.Size(), 6);
  f.Clear();
  EXPECT_EQ(f.Size(), 0);
  EXPECT_EQ(f.position, 6);
}

TEST(CommsFile, BlockConstructors) {
  cFile empty(cFile::CopyBlock{}, nullptr, 12, "none");
  EXPECT_EQ(empty.Size(), 0);
  cFile zero(cFile::CopyBlock{}, "abc", 0, "zero");
  EXPECT_EQ(zero.Size(), 0);

  byte* block = new byte[3]{'o', 'w', 'n'};
  cFile owner(cFile::AdoptBlock{}, block, 3, "owned.bin");
  EXPECT_EQ(owner.data.items, block);  // taken over, not copied
  EXPECT_EQ(owner.data.capacity, 3);
  EXPECT_EQ(owner.Size(), 3);
  EXPECT_STREQ(owner.name.c_str(), "owned.bin");
  // Writing inserts at the position, so it is moved to the end first.
  owner.position = 3;
  owner.WriteText("ed");  // grows the adopted block like any other
  EXPECT_EQ(std::string(owner.data.begin(), owner.data.end()), "owned");
}

TEST(CommsFile, ReadUntilTakesTheBytesBeforeTheDelimiter) {
  const std::string bytes = "key=value\r\nnext";
  cFile f(cFile::CopyBlock{}, bytes.data(), static_cast<int>(bytes.size()), "kv");
  cStr part;
  EXPECT_TRUE(f.ReadUntil(part, '='));
  EXPECT_STREQ(part.c_str(), "key");
  EXPECT_TRUE(f.ReadUntil(part, '\r'));
  EXPECT_STREQ(part.c_str(), "value");
  // "key=" is 4 bytes, "value" 5 and the line end 2, which makes 11. The rest has no delimiter and
  // is still returned once before the call fails.
  EXPECT_EQ(f.position, 11);  // past the CR and its LF
  EXPECT_TRUE(f.ReadUntil(part, '\r'));
  EXPECT_STREQ(part.c_str(), "next");
  EXPECT_FALSE(f.ReadUntil(part, '\r'));
}

}  // namespace
