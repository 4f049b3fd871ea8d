/*
 * Exercises the string class: where its text is stored and when that storage grows, assignment and
 * appending from its own text, cutting and replacing, path handling, number formatting and the
 * bounded functions on plain char buffers. Most tests run a table of inputs and compare the text
 * through S. The tests of warnings read the message log and the list of shown dialogs, which
 * outlive a single test, so they empty the dialog list first and look at the end of the log, or
 * search it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "comms/cMessage.h"
#include "comms/cStr.h"
#include "comms/cVector.h"
#include "app_base/Utils.h"
#include "platform/win/Dialog.h"
#include "platform/win/Path.h"

using comms::cStr;

namespace {

// Reads up to the first zero character, so a wrong stored length does not show here. Tests that
// care check Length as well.
std::string S(const cStr& s) { return s.c_str(); }

bool LogEndsWith(const std::string& tail) {
  std::string log = comms::cGetMessageLog().c_str();
  // The log keeps growing, so only its end is compared. The size test must come first: with a
  // shorter log the unsigned subtraction would wrap round.
  return log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CommsString, NewStringIsEmptyAndInline) {
  cStr s;
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Capacity(), 20);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_TRUE(s.IsInline());
}

TEST(CommsString, StorageMovesToTheHeapInStepsOf32) {
  struct Case {
    int length;
    int capacity;
    bool inlineBuffer;
  };
  // Capacity includes the terminating zero. 19 characters need 20 bytes and stay inline; 20 need
  // 21 and go to a heap block of 32; 32 need 33 and get 64; 64 need 65 and get 96.
  const Case cases[] = {{0, 20, true}, {19, 20, true}, {20, 32, false}, {31, 32, false}, {32, 64, false}, {64, 96, false}};
  for (const Case& c : cases) {
    std::string text(static_cast<size_t>(c.length), 'x');
    cStr s;
    s = text.c_str();
    EXPECT_EQ(s.Capacity(), c.capacity) << c.length;
    EXPECT_EQ(s.IsInline(), c.inlineBuffer) << c.length;
    EXPECT_EQ(S(s), text);
    // Construction and copying must arrive at the same capacity as assignment.
    cStr constructed(text.c_str());
    EXPECT_EQ(constructed.Capacity(), c.capacity) << c.length;
    cStr copied(constructed);
    EXPECT_EQ(copied.Capacity(), c.capacity) << c.length;
    EXPECT_EQ(S(copied), text);
  }
}

TEST(CommsString, GrowingOneCharacterAtATimeReallocatesAt32) {
  // 31 characters and the zero fill the 32 bytes exactly, so one more character forces the step to
  // 64.
  cStr s(std::string(31, 'a').c_str());
  EXPECT_EQ(s.Capacity(), 32);
  s += 'b';
  EXPECT_EQ(s.Capacity(), 64);
  EXPECT_EQ(s.Length(), 32);
  EXPECT_EQ(s[31], 'b');
}

TEST(CommsString, FreeReturnsToTheInlineBufferAndShortTextsThenAllocateNothing) {
  cStr s(std::string(40, 'q').c_str());
  s.Free();
  EXPECT_TRUE(s.IsInline());
  EXPECT_EQ(s.Capacity(), 20);
  EXPECT_EQ(s.Length(), 0);
  // Counted after Free, so that giving back the old block does not hide a new allocation. The
  // final text needs 12 bytes and fits the inline 20.
  int32_t before = GetLiveAllocationCount();
  s = "short text";
  s += "!";
  EXPECT_EQ(GetLiveAllocationCount(), before);
  EXPECT_EQ(S(s), "short text!");
}

TEST(CommsString, NullAssignmentEmptiesButKeepsTheBuffer) {
  cStr s(std::string(50, 'z').c_str());
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(S(s), "");
  // 50 characters and the zero took a block of 64, and emptying the text does not give it back.
  EXPECT_EQ(s.Capacity(), 64);
  EXPECT_FALSE(s.IsInline());
}

TEST(CommsString, AssigningAPointerIntoItsOwnTextKeepsTheTail) {
  cStr s("abcdefghij");
  // Source and destination overlap, so the text must be moved in an order that does not overwrite
  // characters still to be read.
  s = s.c_str() + 4;
  EXPECT_EQ(S(s), "efghij");
  EXPECT_EQ(s.Length(), 6);
  // Points at the terminating zero, the last valid position, and therefore assigns an empty text.
  s = s.c_str() + s.Length();
  EXPECT_EQ(S(s), "");
  cStr self("same");
  self = self;
  EXPECT_EQ(S(self), "same");
}

TEST(CommsString, AppendingNullOrEmptyChangesNothingAndItsOwnTextIsSafe) {
  cStr s("abc");
  s += static_cast<const char*>(nullptr);
  s += "";
  EXPECT_EQ(S(s), "abc");
  cStr big(std::string(19, 'r').c_str());
  // 19 + 19 characters need 39 bytes, more than the inline 20. The source points into the old
  // storage, which must stay readable until the copy is done.
  big += big.c_str();  // grows past the inline buffer while reading its own text
  EXPECT_EQ(S(big), std::string(38, 'r'));
  // Grows once more, as 76 characters and the zero do not fit into 64 bytes.
  big += big;
  EXPECT_EQ(S(big), std::string(76, 'r'));
  cStr n;
  n.AppendN("abcdef", 3);
  // The count is an upper limit: the copy stops at the end of "xy" although 10 characters were
  // asked for.
  n.AppendN("xy", 10);
  EXPECT_EQ(S(n), "abcxy");
}

TEST(CommsString, RepeatedCharacterConstructor) {
  EXPECT_EQ(S(cStr(3, 'x')), "xxx");
  EXPECT_EQ(S(cStr(0, 'x')), "");
  // A negative count gives an empty text, the same as zero.
  EXPECT_EQ(S(cStr(-2, 'x')), "");
  EXPECT_EQ(cStr(25, '-').Capacity(), 32);
}

TEST(CommsString, PartsOfTheText) {
  cStr abc("abc");
  struct Case {
    cStr got;
    const char* want;
  };
  // Mid takes a start and a count. Counts beyond the end are cut to what is there, a start equal
  // to the length gives an empty text, and so does a negative count.
  const Case cases[] = {
      {abc.Right(2), "bc"}, {abc.Right(5), "abc"}, {abc.Right(0), ""},  {abc.Mid(1, 10), "bc"},
      {abc.Mid(3, 1), ""},  {abc.Mid(0, 0), ""},   {abc.Left(2), "ab"}, {abc.Left(-1), ""},
      {abc.Left(9), "abc"}, {cStr().Mid(0, 3), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(S(c.got), c.want);
}

TEST(CommsString, TrimmingAndReplacing) {
  cStr a("1.500");
  // Trimming repeats while the end matches: both zeros go, and it stops at the 5.
  a.TrimRight('0');
  EXPECT_EQ(S(a), "1.5");
  cStr b("ababc");
  b.TrimLeft("ab");
  EXPECT_EQ(S(b), "c");
  cStr c("xxabxx");
  c.TrimLeft('x');
  c.TrimRight("xx");
  EXPECT_EQ(S(c), "ab");
  // The first character of an empty text is its terminating zero, which equals the '\0' asked for,
  // and an empty pattern matches everywhere. Without a check for the end, either would match for
  // ever.
  cStr empty;
  empty.TrimLeft('\0');  // must not loop
  empty.TrimLeft("");
  EXPECT_EQ(S(empty), "");

  struct Case {
    const char* text;
    const char* find;
    const char* repl;
    int count;
    const char* result;
  };
  // Matches are taken from the left and do not overlap, so "aaa" holds "aa" once. A null or empty
  // search text finds nothing, while a null replacement deletes the matches. The row with the long
  // replacement outgrows the inline buffer.
  const Case cases[] = {
      {"abcab", "ab", "x", 2, "xcx"},
      {"aaa", "aa", "b", 1, "ba"},
      {"abc", "z", "y", 0, "abc"},
      {"abc", "", "y", 0, "abc"},
      {"abc", nullptr, "y", 0, "abc"},
      {"a.b.c", ".", "::::::::::::", 2, "a::::::::::::b::::::::::::c"},
      {"xyx", "x", nullptr, 2, "y"},
  };
  for (const Case& t : cases) {
    cStr s(t.text);
    EXPECT_EQ(s.Replace(t.find, t.repl), t.count) << t.text;
    EXPECT_EQ(S(s), t.result) << t.text;
    // The stored length must follow the replacement, which the text comparison alone would not
    // show.
    EXPECT_EQ(s.Length(), static_cast<int>(std::string(t.result).size()));
  }
  cStr chars("a-b_c");
  // The first argument is a set of characters, each of which is replaced by the one given.
  chars.ReplaceChars("-_", ' ');
  EXPECT_EQ(S(chars), "a b c");
  chars.ToBackslashes();
  cStr slashes("a/b\\c");
  slashes.ToBackslashes();
  EXPECT_EQ(S(slashes), "a\\b\\c");
  slashes.ToSlashes();
  EXPECT_EQ(S(slashes), "a/b/c");
}

TEST(CommsString, PathQueries) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* title;
    const char* ext;
  };
  // The title ends at the first dot of the name, but the extension begins after the last dot of
  // the whole path, so for "file.tar.gz" they are "file" and "gz". GetPath keeps its final
  // separator. A path ending in a separator gives its last folder, separator included, as the
  // name.
  const Case cases[] = {
      {"C:\\dir\\file.tar.gz", "C:\\dir\\", "file.tar.gz", "file", "gz"},
      {"/home/user/model.obj", "/home/user/", "model.obj", "model", "obj"},
      {"/home/user.v2/model", "/home/user.v2/", "model", "model", "v2/model"},
      {"a.b.", "", "a.b.", "a", "b."},
      {"file", "", "file", "file", ""},
      {"dir\\", "dir\\", "dir\\", "dir\\", ""},
      {"a\\dir\\", "a\\dir\\", "dir\\", "dir\\", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    cStr p(c.path);
    EXPECT_EQ(S(p.GetPath()), c.folder) << c.path;
    EXPECT_EQ(S(p.GetFileName()), c.name) << c.path;
    EXPECT_EQ(S(p.GetFileTitle()), c.title) << c.path;
    EXPECT_EQ(S(p.GetExtension()), c.ext) << c.path;
  }
}

TEST(CommsString, PathEdits) {
  struct Case {
    const char* path;
    const char* noExtension;
    const char* noFileName;
    const char* noPath;
  };
  // StripFileName also drops the separator that GetPath keeps: "C:\\dir" here, "C:\\dir\\" there.
  // StripExtension cuts at the last dot of the path, and StripPath leaves nothing when the path
  // ends in a separator.
  const Case cases[] = {
      {"C:\\dir\\file.tar.gz", "C:\\dir\\file.tar", "C:\\dir", "file.tar.gz"},
      {"/home/user/model.obj", "/home/user/model", "/home/user", "model.obj"},
      {"dir.old\\file", "dir", "dir.old", "file"},
      {"file.txt", "file", "", "file.txt"},
      {"\\file", "\\file", "", "file"},
      {"dir\\", "dir\\", "dir", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // The strip methods change the string in place, so each needs its own copy of the path.
    cStr a(c.path), b(c.path), d(c.path);
    a.StripExtension();
    b.StripFileName();
    d.StripPath();
    EXPECT_EQ(S(a), c.noExtension) << c.path;
    EXPECT_EQ(S(b), c.noFileName) << c.path;
    EXPECT_EQ(S(d), c.noPath) << c.path;
  }
}

TEST(CommsString, ExtensionsAreSetAndDefaulted) {
  // The dot may be given or left out; the result has exactly one.
  for (const char* ext : {"txt", ".txt"}) {
    cStr s("a.bmp");
    s.SetExtension(ext);
    EXPECT_EQ(S(s), "a.txt");
  }
  cStr has("a.bmp"), none("a");
  // Only a name without an extension receives the default.
  has.DefaultExtension("txt");
  none.DefaultExtension("txt");
  EXPECT_EQ(S(has), "a.bmp");
  EXPECT_EQ(S(none), "a.txt");
}

TEST(CommsString, AppendPathJoinsWithBackslashesAndKeepsAbsoluteLinuxPaths) {
  struct Case {
    const char* base;
    const char* part;
    const char* result;
  };
  // Exactly one separator joins the parts, whether the base ends in one, the part starts with one,
  // or both. Slashes in the part become backslashes, but those in the base stay. After an empty
  // base a leading backslash is dropped, while a part starting with a slash is taken unchanged. An
  // empty or null part adds nothing, not even a separator.
  const Case cases[] = {
      {"C:\\dir", "/sub/x.txt", "C:\\dir\\sub\\x.txt"},
      {"C:\\dir\\", "/sub/x.txt", "C:\\dir\\sub\\x.txt"},
      {"", "sub/x.txt", "sub\\x.txt"},
      {"", "\\sub\\x.txt", "sub\\x.txt"},
      {"", "/home/user/x.obj", "/home/user/x.obj"},
      {"/home/user", "models/a.obj", "/home/user\\models\\a.obj"},
      {"/home/user/", "a.obj", "/home/user/a.obj"},
      {"dir", "", "dir"},
      {"dir", nullptr, "dir"},
  };
  for (const Case& c : cases) {
    cStr s(c.base);
    s.AppendPath(c.part);
    EXPECT_EQ(S(s), c.result) << c.base << " + " << (c.part ? c.part : "(null)");
  }
  // Joined Linux paths stay usable: file access reads either separator.
  EXPECT_EQ(platform::ResolvePath("/home/user\\models\\a.obj"), "/home/user/models/a.obj");
}

TEST(CommsString, SetPathAndDefaultPath) {
  cStr s("old\\dir\\model.obj");
  // Replaces the folder and keeps the file name. The new folder keeps its slashes, and the joining
  // separator is a backslash.
  s.SetPath("/data/models");
  EXPECT_EQ(S(s), "/data/models\\model.obj");
  cStr bare("model.obj");
  bare.DefaultPath("C:\\base");
  EXPECT_EQ(S(bare), "C:\\base\\model.obj");
  cStr placed("x\\model.obj");
  // The path already names a folder, so the default is not used.
  placed.DefaultPath("C:\\base");
  EXPECT_EQ(S(placed), "x\\model.obj");
}

TEST(CommsString, NumberFormatters) {
  const float f[] = {1, 2.5f};
  // The arguments after the array are count, decimals and separator. The separator stands only
  // between values, so a count of 0 gives an empty text.
  EXPECT_EQ(S(comms::cFormatFloats(f, 2, 2, ", ")), "1.00, 2.50");
  EXPECT_EQ(S(comms::cFormatFloats(f, 0, 2, ", ")), "");
  const double d[] = {-0.125, 3};
  EXPECT_EQ(S(comms::cFormatDoubles(d, 2, 3, ";")), "-0.125;3.000");
  const int32_t n[] = {7, -8, 9};
  EXPECT_EQ(S(comms::cFormatInts(n, 3, " ")), "7 -8 9");
  // Rounded, not cut off: 0.6666 becomes 0.667.
  EXPECT_EQ(S(comms::cStrFromFloat(2.0f / 3.0f, 3)), "0.667");
  EXPECT_EQ(S(comms::cVec3(1, 2, 3).Format(1)), "1.0 2.0 3.0");
  EXPECT_EQ(S(comms::cVec2(0.5f, -1).Format(2)), "0.50 -1.00");
  cStr line("p ");
  comms::cStrAppendVec3(line, comms::cVec3(1, 2, 3));
  EXPECT_EQ(S(line), "p 1.00 2.00 3.00");
  EXPECT_EQ(S(comms::cStrf("%s=%d", "k", 42)), "k=42");
}

TEST(CommsString, FormatCutsLongTextsAt9998Characters) {
  std::string big(12000, 'w');
  cStr s;
  // A text that is too long returns -1 but still leaves its first 9998 characters in the string.
  EXPECT_EQ(s.Format("%s", big.c_str()), -1);
  EXPECT_EQ(s.Length(), 9998);
  // Format replaces the earlier text and returns the number of characters written.
  EXPECT_EQ(s.Format("%d", 12), 2);
  EXPECT_EQ(S(s), "12");
}

// cVsnprintf takes a va_list, so this wrapper gathers the arguments of a normal call. va_end has
// to run before the return.
int Bounded(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = comms::cVsnprintf(buffer, size, format, args);
  va_end(args);
  return r;
}

TEST(CommsString, BoundedFormattingAlwaysTerminates) {
  char buffer[6];
  // Filled with non-zero bytes, so that a terminator found later must have been written by the
  // call.
  std::memset(buffer, 'z', sizeof(buffer));
  // Six bytes hold five characters and the zero; the cut is reported as -1.
  EXPECT_EQ(Bounded(buffer, 6, "%s", "abcdefgh"), -1);
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(Bounded(buffer, 6, "%d", 123), 3);
  EXPECT_STREQ(buffer, "123");
  // With size 0 there is no room even for the terminator.
  EXPECT_EQ(Bounded(buffer, 0, "%d", 1), -1);
}

TEST(CommsString, CopyIsBoundedAndRefusesNullAndZeroSizes) {
  char dst[4] = {'a', 'b', 'c', 'd'};
  // The size includes the terminating zero, so size 1 writes only that zero and leaves the next
  // byte alone.
  cStr::Copy(dst, "xyz12", 1);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 'b');
  cStr::Copy(dst, "xyz12", 4);
  EXPECT_STREQ(dst, "xyz");
  // Empties the list, so that the two dialogs counted below come from this test.
  platform::TakeShownDialogs();
  char untouched[3] = {'k', 'k', 0};
  // A null source leaves the destination as it was instead of emptying it.
  cStr::Copy(untouched, nullptr, 3);
  EXPECT_TRUE(LogEndsWith("cStr::Copy(): Fm is NULL\r\n"));
  cStr::Copy(untouched, "x", 0);
  EXPECT_TRUE(LogEndsWith("cStr::Copy(): Size < 1\r\n"));
  EXPECT_STREQ(untouched, "kk");
  // Both are warnings: they were shown and answered (Ignore, unattended).
  auto shown = platform::TakeShownDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Comms Runtime Library Warning");
}

TEST(CommsString, PrintfWarnsWhenTheTextExceedsTheDestination) {
  platform::TakeShownDialogs();
  // Provides the answer for the warning dialog that the next Printf brings up.
  platform::QueueDialogAnswer(comms::kMessageIgnore);
  char dst[4];
  // A text that does not fit returns the destination size, 4, although three characters and the
  // zero are stored. A text that fits returns its length, as with 3 below.
  EXPECT_EQ(cStr::Printf(dst, 4, "%s", "12345"), 4);
  EXPECT_STREQ(dst, "123");
  EXPECT_TRUE(LogEndsWith("cStr::Printf: Formatted Buffer[5] exceeds reserved Str[4]\r\n"));
  EXPECT_EQ(platform::TakeShownDialogs().size(), 1u);
  char fits[8];
  EXPECT_EQ(cStr::Printf(fits, 8, "%d-%d", 1, 2), 3);
  EXPECT_STREQ(fits, "1-2");
}

TEST(CommsString, PrintfOfAnOverlongTextCutsItAndGoesOn) {
  std::string big(20000, 'v');
  // Filled with non-zero characters, so that strlen stops at a zero only if Printf wrote one.
  std::string dst(30000, '\1');
  // The destination would hold the whole text; the limit of 9999 characters lies in Printf itself.
  EXPECT_EQ(cStr::Printf(dst.data(), 30000, "%s", big.c_str()), 9999);
  EXPECT_EQ(std::strlen(dst.c_str()), 9999u);
  std::string log = comms::cGetMessageLog().c_str();
  EXPECT_NE(log.find("cStr::Printf: Buffer is overflowed\r\n"), std::string::npos);
}

}  // namespace
