/*
 * These tests pin down how DString manages its block: which capacity a length leads to, when a
 * block is kept, replaced or released, and how texts are appended, replaced, formatted and moved
 * to and from files. Much of it depends on buf being null while the string owns no block, and on
 * len, capacity and the terminator agreeing after each change. Size expectations are exact
 * numbers, so a change to the growth rule shows up here first. The formatting test also reads the
 * recorded assertions, which have to be emptied before they are counted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ClassEngine/DString.h"
#include "support/TestSupport.h"

namespace {

// Maps a string without a block to empty text, and otherwise takes the length from len and not
// from the terminator.
std::string Text(const DString& s) { return s.buf ? std::string(s.buf, s.len) : std::string(); }

}  // namespace

TEST(DString, ReserveFollowsThePoolClassesThenGrowsByHalfPlus128) {
  struct Case {
    int32_t need, capacity;
  } cases[] = {{1, 8},     {7, 8},     {8, 16},    {15, 16},   {16, 32},   {31, 32},   {32, 64},
               {63, 64},   {64, 128},  {127, 128}, {128, 128}, {129, 144}, {200, 208}, {512, 512},
               {513, 912}, {600, 1040}};
  // Up to 127 the capacity is the next power of two above the need, at least 8, which leaves room
  // for the terminator. From 128 to 512 it is rounded up to a multiple of 16. Beyond that half the
  // need and 128 are added before rounding: 513 + 256 + 128 = 897 becomes 912.
  for (const Case& c : cases) {
    DString s;
    s.Reserve(c.need);
    EXPECT_EQ(s.capacity, c.capacity) << "need " << c.need;
    ASSERT_NE(s.buf, nullptr);
    EXPECT_EQ(s.buf[0], 0);
  }
  DString s;
  // Reserving nothing allocates nothing, so buf remains null.
  s.Reserve(0);
  EXPECT_EQ(s.buf, nullptr);
}

TEST(DString, AppendingGrowsThroughTheSizeClasses) {
  DString s;
  s.Add("abc");
  EXPECT_EQ(s.len, 3);
  EXPECT_EQ(s.capacity, 8);
  // The text is now 8 characters and needs a ninth byte for the terminator, so the block of 8 no
  // longer suffices.
  s.Add("defgh");
  EXPECT_EQ(s.len, 8);
  EXPECT_EQ(s.capacity, 16);
  EXPECT_STREQ(s.buf, "abcdefgh");
  // A null pointer and a string without a block both append nothing.
  s.Add(static_cast<const char*>(nullptr));
  DString none;
  s.Add(none);
  s.Add(5);
  s.Add(-12);
  EXPECT_STREQ(s.buf, "abcdefgh5-12");
  s.AssignInt(-12);
  EXPECT_STREQ(s.buf, "-12");
  EXPECT_EQ(s.len, 3);
}

TEST(DString, AssignKeepsOnNullEmptiesOnEmptyAndDropsLongBlocks) {
  DString s("hello");
  // A null pointer means no change, while an empty text releases the block and sets len and
  // capacity to zero.
  s.Assign(static_cast<const char*>(nullptr));
  EXPECT_STREQ(s.buf, "hello");
  s.Assign("");
  EXPECT_EQ(s.buf, nullptr);
  EXPECT_EQ(s.len, 0);
  EXPECT_EQ(s.capacity, 0);

  DString longer(std::string(300, 'x').c_str());
  EXPECT_EQ(longer.capacity, 304);
  // Going from a long text to a short one swaps the block of 304 for one of 8. The block of 208
  // below is kept and reused instead.
  longer.Assign("y");
  EXPECT_EQ(longer.capacity, 8);
  EXPECT_STREQ(longer.buf, "y");

  DString medium(std::string(200, 'x').c_str());
  EXPECT_EQ(medium.capacity, 208);
  medium.Assign("y");
  EXPECT_EQ(medium.capacity, 208);
  EXPECT_EQ(medium.len, 1);

  DString empty;
  // Assigning a string without a block empties the target, unlike assigning a null character
  // pointer.
  medium.Assign(empty);
  EXPECT_EQ(medium.buf, nullptr);
}

// Texts taken from the string itself stay valid although the block moves or is released on the way.
TEST(DString, OwnTextCanBeAssignedAndAppended) {
  DString s("abc");
  s.Add(s.buf);
  EXPECT_STREQ(s.buf, "abcabc");
  s.Add(s);
  EXPECT_STREQ(s.buf, "abcabcabcabc");
  // Offset 9 is the last "abc" of the twelve characters, so source and target overlap in one
  // block.
  s.Assign(s.buf + 9);
  EXPECT_STREQ(s.buf, "abc");

  std::string longText(300, 'q');
  longText += "tail";
  DString big(longText.c_str());
  // The source lies inside a block long enough for Assign to give up, so the text has to be
  // secured before the old block goes.
  big.Assign(big.buf + 10);
  EXPECT_EQ(Text(big), longText.substr(10));
  big = big;
  EXPECT_EQ(Text(big), longText.substr(10));
}

TEST(DString, ReplaceSubstitutesLeftToRightWithoutRescanning) {
  struct Case {
    const char *text, *from, *to, *result;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"a.b.c", ".", "", "abc"},
      {"abab", "ab", "b", "bb"},
      {"hello", "hello", "", ""},
      {"xyz", "q", "r", "xyz"},
      {"xyz", "", "r", "xyz"},
      {"<a>", "<", "&lt", "&lta>"},
  };
  // Replaced text is not searched again: "aaa" with "a" to "aa" ends at six characters and does
  // not run on. An empty search text changes nothing.
  for (const Case& c : cases) {
    DString s(c.text);
    s.Replace(c.from, c.to);
    EXPECT_EQ(Text(s), c.result) << c.text << ": " << c.from << " -> " << c.to;
    EXPECT_EQ(s.len, int32_t(std::string(c.result).size()));
  }
  DString blockless;
  blockless.Replace("a", "b");
  EXPECT_EQ(blockless.buf, nullptr);

  DString self("abcabc");
  self.Replace(self.buf + 3, self.buf + 5);  // "abc" -> "c", both texts inside the string itself
  EXPECT_STREQ(self.buf, "cc");
}

TEST(DString, ReplaceFormatNormalisesTypeNames) {
  DString s("DynArray<class Foo *,15>");
  s.ReplaceFormat("struct ", "");
  s.ReplaceFormat("class ", "");
  s.ReplaceFormat("<", ".");
  s.ReplaceFormat(">", "");
  s.ReplaceFormat(",", ".");
  EXPECT_STREQ(s.buf, "DynArray.Foo *.15");
  DString n("N+N");
  // The replacement is a printf-style format, and its result goes in at each match, so both N turn
  // into 42.
  n.ReplaceFormat("N", "%d", 42);
  EXPECT_STREQ(n.buf, "42+42");
}

// Formatting is bounded by its 4096-byte buffer: longer results are cut to 4095 characters, and formats or
// results of 4000 characters and more are reported.
TEST(DString, FormattingIsCutTo4095Characters) {
  // Clears assertions recorded earlier, so the counts below belong to this test alone.
  testing_support::TakeAssertions();
  std::string big(5000, 'z');

  DString added("<");
  added.AddFormat("%s", big.c_str());
  EXPECT_EQ(added.len, 1 + 4095);
  // AddFormat cuts the text without a report, whereas ReplaceFormat reports the same overlong
  // result.
  EXPECT_TRUE(testing_support::TakeAssertions().empty());

  DString replaced("X");
  replaced.ReplaceFormat("X", "%s", big.c_str());
  EXPECT_EQ(replaced.len, 4095);
  auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "strlen(ccc)<4000");

  // 4000 is the first length to fail both "< 4000" checks. It is still under the 4095 limit, so
  // the text is reported yet stored whole.
  std::string longFormat(4000, 'f');
  DString plain("f");
  plain.ReplaceFormat("f", longFormat.c_str());
  reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].expression, "strlen(dst)<4000");
  EXPECT_EQ(reports[1].expression, "strlen(ccc)<4000");
  EXPECT_NE(reports[0].file.find("ClassEngine/DString"), std::string::npos);
  EXPECT_EQ(plain.len, 4000);
}

TEST(DString, CopiesAndMovesOwnTheirBlocks) {
  DString a("first");
  DString b(a);
  EXPECT_NE(a.buf, b.buf);
  b.Add("!");
  EXPECT_STREQ(a.buf, "first");
  a = b;
  EXPECT_STREQ(a.buf, "first!");
  DString c(std::move(a));
  // A move hands over the block and leaves the source without one, so it is not released twice.
  EXPECT_EQ(a.buf, nullptr);
  EXPECT_STREQ(c.buf, "first!");
}

TEST(DString, FileRoundTripKeepsEveryByte) {
  testing_support::ScratchDir dir;
  // The CR LF pair and the bytes above 0x7F would change under newline translation or re-encoding,
  // so they show that files are handled as raw bytes.
  std::string bytes = "line one\r\nline two\t\xC3\xA9\xFF end\n";
  DString s(bytes.c_str());
  ASSERT_TRUE(s.WriteToFile((dir / "out.txt").c_str()));
  EXPECT_EQ(dir.Read("out.txt"), bytes);

  DString back;
  ASSERT_TRUE(back.ReadFromFile((dir / "out.txt").c_str()));
  EXPECT_EQ(Text(back), bytes);

  // A shorter text replaces a longer file completely, and no scratch file is left beside it.
  DString shorter("x");
  ASSERT_TRUE(shorter.WriteToFile((dir / "out.txt").c_str()));
  EXPECT_EQ(dir.Read("out.txt"), "x");
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);

  DString blockless;
  // Writing a string without a block succeeds and creates an empty file.
  ASSERT_TRUE(blockless.WriteToFile((dir / "empty.txt").c_str()));
  EXPECT_EQ(dir.Read("empty.txt"), "");
}

TEST(DString, ReadFromFileSizesTheBlockByTheFile) {
  testing_support::ScratchDir dir;
  dir.Write("ten.txt", "0123456789");
  DString s("old");
  ASSERT_TRUE(s.ReadFromFile((dir / "ten.txt").c_str()));
  EXPECT_EQ(s.len, 10);
  EXPECT_EQ(s.capacity, 16);
  EXPECT_STREQ(s.buf, "0123456789");

  dir.Write("zero.txt", "");
  ASSERT_TRUE(s.ReadFromFile((dir / "zero.txt").c_str()));
  EXPECT_EQ(s.len, 0);
  // Reading an empty file leaves a real block holding just a terminator, in contrast to assigning
  // "", which leaves buf null.
  EXPECT_STREQ(s.buf, "");
}

TEST(DString, MissingFilesChangeNothingOnDisk) {
  testing_support::ScratchDir dir;
  DString s("keep");
  EXPECT_FALSE(s.ReadFromFile((dir / "missing.txt").c_str()));
  // A failed read does not keep the former text: the string ends up empty and without a block.
  EXPECT_EQ(s.buf, nullptr);
  EXPECT_EQ(s.len, 0);

  DString t("data");
  // Writing does not create the folder it lacks; it fails and leaves the disk as it was.
  EXPECT_FALSE(t.WriteToFile((dir / "no-such-folder/out.txt").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}
