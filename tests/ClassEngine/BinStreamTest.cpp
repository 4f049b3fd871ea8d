/*
 * Checks the binary streams byte for byte, first the one in memory, then the two file writers and
 * the file reader. The memory tests cover growth, separate read and write positions, and loading
 * and saving. The file tests write into a scratch folder and compare both the target's bytes and
 * the folder listing, so a temporary file left behind fails a test as surely as a wrong byte. A
 * writer opened without a path needs SaveToFile to keep its bytes, while one opened with a path
 * puts them in place when it is closed or destroyed. Several tests use an inner block so that the
 * destructor has run before the folder is checked.
 */
#include "ClassEngine/BinStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using testing_support::ChangeDir;
using testing_support::ScratchDir;

// Copies the whole content from offset 0, wherever the read and write positions stand, and moves
// neither. A stream without a block answers a null pointer and gives an empty vector.
std::vector<BYTE> Bytes(BinStream& s) {
  BYTE* d = s.GetData();
  return d ? std::vector<BYTE>(d, d + s.Size()) : std::vector<BYTE>();
}

// Names of the entries of a folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// A byte pattern that shows misplaced or reordered bytes.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  // The odd factor 131 gives 256 different values in each aligned run of 256 bytes, and i >> 9
  // shifts the values by one every 512 bytes, so neighbouring blocks differ too. With seed 1, byte
  // 0 is 7, byte 1 is 138 and byte 512 is 8.
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return s;
}

// ---------------------------------------------------------------------------------------------------------
// Typed helpers: golden bytes

TEST(BinStreamTyped, WritesLowBytesLittleEndian) {
  MemoryBinStream s;
  // Bits above the written width are dropped: 0x1FF leaves FF, and 0x12345 leaves 45 23.
  s.WriteBYTE(0x1FF);
  s.WriteWORD(0x12345);
  s.WriteDWORD(0x11223344);
  EXPECT_EQ(Bytes(s), (std::vector<BYTE>{0xFF, 0x45, 0x23, 0x44, 0x33, 0x22, 0x11}));
}

TEST(BinStreamTyped, ReadsBackAndGivesZeroPastTheEnd) {
  MemoryBinStream s;
  s.WriteDWORD(0xCAFEBABE);
  s.WriteWORD(0xBEEF);
  s.WriteBYTE(0x7A);
  EXPECT_EQ(s.ReadDWORD(), 0xCAFEBABEu);
  EXPECT_EQ(s.ReadWORD(), 0xBEEF);
  EXPECT_EQ(s.ReadBYTE(), 0x7A);
  // All seven bytes are used up here, so each typed read answers zero; a caller cannot tell this
  // from a stored zero by the value alone.
  EXPECT_EQ(s.ReadDWORD(), 0u);
  EXPECT_EQ(s.ReadWORD(), 0);
  EXPECT_EQ(s.ReadBYTE(), 0);

  // A value cut by the end keeps the bytes that were there and reads the rest as zero.
  MemoryBinStream cut;
  cut.WriteWORD(0x1234);
  // Only 34 12 are left for a four-byte read, and the two missing high bytes count as zero:
  // 0x00001234.
  EXPECT_EQ(cut.ReadDWORD(), 0x1234u);
}

// ---------------------------------------------------------------------------------------------------------
// MemoryBinStream

TEST(MemoryBinStream, CapacityFollowsPoolClassesThenGrowsByHalf) {
  // Each row gives a size to reach and the capacity expected there. Up to 128 the capacity is a
  // power of two; beyond that the numbers fit the needed size plus half the old capacity: 132 + 64
  // = 196, 200 + 98 = 298, 300 + 149 = 449.
  struct Step {
    int size, capacity;
  };
  const Step steps[] = {{4, 8},     {8, 8},     {12, 16},   {16, 16},   {20, 32},  {32, 32},
                        {36, 64},   {64, 64},   {68, 128},  {128, 128}, {132, 196}, {196, 196},
                        {200, 298}, {296, 298}, {300, 449}};
  MemoryBinStream s;
  EXPECT_EQ(s.GetCapacity(), 0);
  int written = 0;
  for (const Step& step : steps) {
    // Writing four bytes at a time makes the stream grow at the first value that no longer fits,
    // which the expected capacities depend on: one large write would ask for another size.
    while (written < step.size) {
      s.WriteDWORD(DWORD(written));
      written += 4;
    }
    EXPECT_EQ(s.GetCapacity(), step.capacity) << "after " << step.size << " bytes";
  }
  // Every growth has to carry the earlier bytes along. Reading starts at 0 because the writes
  // never moved the read position.
  for (int i = 0; i < written; i += 4) ASSERT_EQ(s.ReadDWORD(), DWORD(i));
}

TEST(MemoryBinStream, ReadIsClippedToWhatIsLeft) {
  MemoryBinStream s;
  const BYTE ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  s.Write(ten, 10);
  BYTE eight[8];
  ASSERT_EQ(s.Read(eight, 8), 8);
  BYTE four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // Two bytes are left of ten, so the read answers 2 and leaves the rest of the caller's buffer
  // alone, as the 0xEE marks show.
  EXPECT_EQ(s.Read(four, 4), 2);
  EXPECT_EQ((std::vector<BYTE>(four, four + 4)), (std::vector<BYTE>{9, 10, 0xEE, 0xEE}));
  EXPECT_EQ(s.GetReadPos(), 10);
  EXPECT_EQ(s.Read(four, 4), 0);
  // A negative count reads nothing and does not move the position backwards.
  EXPECT_EQ(s.Read(four, -3), 0);
  EXPECT_EQ(s.GetReadPos(), 10);
}

TEST(MemoryBinStream, PositionsAreIndependentAndNeverNegative) {
  MemoryBinStream s;
  const BYTE six[6] = {0, 1, 2, 3, 4, 5};
  s.Write(six, 6);
  s.SetReadPos(-5);
  EXPECT_EQ(s.GetReadPos(), 0);
  s.SetWritePos(-1);
  EXPECT_EQ(s.GetWritePos(), 0);

  s.SetWritePos(3);
  const BYTE two[2] = {0xAA, 0xBB};
  // Overwriting in the middle neither cuts nor extends the stream: bytes 3 and 4 change, byte 5
  // stays, and the size remains 6.
  s.Write(two, 2);
  EXPECT_EQ(Bytes(s), (std::vector<BYTE>{0, 1, 2, 0xAA, 0xBB, 5}));
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.GetWritePos(), 5);
  EXPECT_EQ(s.ReadBYTE(), 0);
}

TEST(MemoryBinStream, WritingPastTheEndFillsTheGapWithZeros) {
  MemoryBinStream s;
  s.WriteBYTE(0x11);
  s.SetWritePos(40);  // the pool's block holds stale bytes beyond the end
  s.WriteBYTE(0x22);
  // One byte written at position 40 makes 41 bytes, of which 1 to 39 were never written and must
  // read as zero.
  std::vector<BYTE> expected(41, 0);
  expected[0] = 0x11;
  expected[40] = 0x22;
  EXPECT_EQ(Bytes(s), expected);
}

TEST(MemoryBinStream, ClearReleasesEverything) {
  MemoryBinStream s;
  s.WriteDWORD(1);
  // Moves the read position off 0, so that the check after Clear can tell a reset from a position
  // that never moved.
  s.ReadBYTE();
  s.Clear();
  // The block itself is given up, not just marked empty: both the pointer and the capacity go back
  // to those of a new stream.
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.GetCapacity(), 0);
  EXPECT_EQ(s.GetReadPos(), 0);
  EXPECT_EQ(s.GetWritePos(), 0);
}

TEST(MemoryBinStream, FileRoundTripReplacesTheTargetAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  dir.Write("doc.bin", "old content that is longer");
  MemoryBinStream s;
  std::string content = Pattern(1000, 1);
  s.Write(content.data(), int32_t(content.size()));
  ASSERT_TRUE(s.SaveToFile((dir / "doc.bin").c_str()));
  EXPECT_EQ(dir.Read("doc.bin"), content);
  // The target must be the only entry: whatever the save wrote beside it has to be gone.
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"doc.bin"});

  MemoryBinStream back;
  back.WriteDWORD(7);  // replaced by the file's bytes
  ASSERT_TRUE(back.LoadFromFile((dir / "doc.bin").c_str()));
  EXPECT_EQ(back.Size(), 1000);
  // Both positions start at 0 after a load, so a write that follows overwrites the loaded bytes
  // instead of appending to them.
  EXPECT_EQ(back.GetReadPos(), 0);
  EXPECT_EQ(back.GetWritePos(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back.GetData()), 1000), content);
}

TEST(MemoryBinStream, FileFailuresAreReported) {
  ScratchDir dir;
  MemoryBinStream s;
  s.WriteDWORD(5);
  // A missing folder is not created on the way; the save fails.
  EXPECT_FALSE(s.SaveToFile((dir / "missing/doc.bin").c_str()));
  EXPECT_FALSE(s.SaveToFile(nullptr));

  // A failed load still drops the old content: the four bytes written above are gone afterwards.
  EXPECT_FALSE(s.LoadFromFile((dir / "absent.bin").c_str()));
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.GetData(), nullptr);

  dir.Write("empty.bin", "");
  // An empty file loads successfully, so only the return value tells it from a missing one; the
  // size is 0 in both cases.
  EXPECT_TRUE(s.LoadFromFile((dir / "empty.bin").c_str()));
  EXPECT_EQ(s.Size(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// FileWriteBinStream

TEST(FileWriteBinStream, TemporaryStreamReplacesAnExistingFileOnlyOnce) {
  ScratchDir dir;
  // A stream without a path keeps its temporary file in the current folder. Moving into the
  // scratch folder lets the listing show anything left over.
  ChangeDir cd(dir.path());
  dir.Write("colors.dat", "previous");
  {
    FileWriteBinStream w;
    ASSERT_TRUE(w.IsOpened());
    w.WriteDWORD(0x04030201);
    w.Write("xyz", 3);
    EXPECT_EQ(w.GetWritePos(), 7);
    EXPECT_EQ(w.Size(), 7);
    EXPECT_EQ(dir.Read("colors.dat"), "previous");  // untouched until the commit
    ASSERT_TRUE(w.SaveToFile("colors.dat"));
    // A successful commit also closes the stream and sets the position back to 0. The second save
    // therefore fails, and the file it names keeps the first result.
    EXPECT_FALSE(w.IsOpened());
    EXPECT_EQ(w.GetWritePos(), 0);
    EXPECT_FALSE(w.SaveToFile("colors.dat"));  // nothing left to commit
  }
  EXPECT_EQ(dir.Read("colors.dat"), std::string("\x01\x02\x03\x04xyz", 7));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"colors.dat"});
}

TEST(FileWriteBinStream, TemporaryStreamDroppedWithoutSavingLeavesNothing) {
  ScratchDir dir;
  ChangeDir cd(dir.path());
  {
    FileWriteBinStream w;
    ASSERT_TRUE(w.IsOpened());
    w.WriteDWORD(1);
  }
  // The destructor of an uncommitted stream removes its temporary file, so the folder is empty
  // once the block ends.
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST(FileWriteBinStream, TwoTemporaryStreamsAtOnceKeepTheirOwnBytes) {
  ScratchDir dir;
  ChangeDir cd(dir.path());
  // Both streams are open at the same time in one folder, so their temporary files need different
  // names. They are saved in the opposite order to show that each commit takes its own file.
  FileWriteBinStream a, b;
  a.Write("first", 5);
  b.Write("second", 6);
  ASSERT_TRUE(b.SaveToFile("b.bin"));
  ASSERT_TRUE(a.SaveToFile("a.bin"));
  EXPECT_EQ(dir.Read("a.bin"), "first");
  EXPECT_EQ(dir.Read("b.bin"), "second");
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(FileWriteBinStream, StreamWithPathReplacesTheTargetWhenClosed) {
  ScratchDir dir;
  dir.Write("pen.bin", "old");
  std::string target = dir / "pen.bin";
  {
    // With a path given, no SaveToFile is needed: the destructor at the end of the block puts the
    // bytes in place, and until then the old file can still be read.
    FileWriteBinStream w(target.c_str());
    ASSERT_TRUE(w.IsOpened());
    w.WriteDWORD(0x4D434C50);
    EXPECT_EQ(dir.Read("pen.bin"), "old");
  }
  // The low byte comes first, so 0x4D434C50 is stored as 50 4C 43 4D, which reads "PLCM".
  EXPECT_EQ(dir.Read("pen.bin"), "PLCM");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"pen.bin"});

  FileWriteBinStream again(target.c_str());
  again.Write("new", 3);
  // Close reports whether the commit worked; a second call has nothing open and answers false.
  EXPECT_TRUE(again.Close());
  EXPECT_FALSE(again.Close());
  EXPECT_EQ(dir.Read("pen.bin"), "new");
}

TEST(FileWriteBinStream, StreamThatCannotOpenOnlyCounts) {
  ScratchDir dir;
  FileWriteBinStream w((dir / "no/such/folder/f.bin").c_str());
  EXPECT_FALSE(w.IsOpened());
  w.WriteDWORD(1);
  w.Write("ab", 2);
  // The position advances by 4 + 2 although nothing is stored, so it is no proof of success;
  // IsOpened and Close give that.
  EXPECT_EQ(w.GetWritePos(), 6);
  EXPECT_FALSE(w.Close());
  EXPECT_FALSE(w.SaveToFile((dir / "f.bin").c_str()));
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST(FileWriteBinStream, FailedCommitKeepsTheOldTarget) {
  ScratchDir dir;
  dir.Write("target/keep.txt", "kept");  // the target is a folder: nothing can be renamed over it
  {
    ChangeDir cd(dir.path());
    // Declared after cd and so destroyed before it: the stream is cleaned up while the folder
    // holding its temporary file is still the current one.
    FileWriteBinStream w;
    w.Write("data", 4);
    EXPECT_FALSE(w.SaveToFile("target"));
  }
  EXPECT_EQ(dir.Read("target/keep.txt"), "kept");
  // No temporary file stays beside the target after the failed commit.
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"target"});
  EXPECT_EQ(Listing(dir / "target"), std::vector<std::string>{"keep.txt"});
}

TEST(FileWriteBinStream, TemporaryStreamSavesIntoAnotherFolder) {
  ScratchDir work, other;
  ChangeDir cd(work.path());
  FileWriteBinStream w;
  w.Write("undo", 4);
  ASSERT_TRUE(w.SaveToFile((other / "00000001").c_str()));
  EXPECT_EQ(other.Read("00000001"), "undo");
  EXPECT_TRUE(Listing(work.path()).empty());
  EXPECT_EQ(Listing(other.path()), std::vector<std::string>{"00000001"});
}

TEST(FileWriteBinStream, TemporaryStreamSavesOntoAnotherVolume) {
  // The shared-memory file system is a volume of its own: a rename from there cannot reach the target, so
  // the bytes travel through a temporary file beside it.
  namespace fs = std::filesystem;
  std::error_code ec;
  ScratchDir target;
  // Named after the scratch folder's parent, which holds the process id.
  fs::path work = fs::path("/dev/shm") / fs::path(target.path()).parent_path().filename();
  // create_directory also answers false for a folder that already exists, so the test is skipped
  // rather than run in a folder it did not make and would delete at the end.
  if (!fs::create_directory(work, ec)) GTEST_SKIP() << "no second volume to write on";
  {
    ChangeDir cd(work.string());
    FileWriteBinStream w;
    w.Write("across", 6);
    EXPECT_TRUE(w.SaveToFile((target / "doc.mvn").c_str()));
    EXPECT_TRUE(Listing(work.string()).empty());
  }
  // Runs after the block, when the stream is gone, and takes an error code so that a failed
  // removal does not throw.
  fs::remove_all(work, ec);
  EXPECT_EQ(target.Read("doc.mvn"), "across");
  EXPECT_EQ(Listing(target.path()), std::vector<std::string>{"doc.mvn"});
}

// ---------------------------------------------------------------------------------------------------------
// FILE_WriteBinStream

TEST(FILE_WriteBinStream, KeepsByteOrderAcrossBufferedAndDirectWrites) {
  ScratchDir dir;
  const std::string small = Pattern(1000, 2);
  const std::string big = Pattern(3 * 1024 * 1024, 3);
  std::string expected;
  {
    FILE_WriteBinStream w((dir / "doc.mvn").c_str());
    ASSERT_TRUE(w.IsOpened());
    // These 3000 bytes are still waiting in the buffer when the big piece arrives. They must reach
    // the file before it, or the order is broken.
    for (int i = 0; i < 3; ++i) {
      w.Write(small.data(), int32_t(small.size()));
      expected += small;
    }
    w.Write(big.data(), int32_t(big.size()));  // larger than the buffer: goes to the file directly
    expected += big;
    // 2 MiB in small pieces: the buffer is written out when a piece would fill it.
    for (int i = 0; i < 2 * 1024 * 1024 / 1000 + 1; ++i) {
      w.Write(small.data(), int32_t(small.size()));
      expected += small;
    }
    w.WriteDWORD(0xA1B2C3D4);
    expected += std::string("\xD4\xC3\xB2\xA1", 4);
    // The position counts buffered and written bytes alike: 3000 + 3145728 + 2098000 + 4 =
    // 5246732.
    EXPECT_EQ(w.GetWritePos(), int32_t(expected.size()));
    EXPECT_FALSE(std::filesystem::exists(dir / "doc.mvn"));
  }
  std::string got = dir.Read("doc.mvn");
  ASSERT_EQ(got.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of content.
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"doc.mvn"});
}

TEST(FILE_WriteBinStream, ExactlyBufferSizedPiecesKeepTheirOrder) {
  ScratchDir dir;
  ChangeDir cd(dir.path());
  const std::string full = Pattern(FILE_WriteBinStream::kBufferSize, 4);
  FILE_WriteBinStream w;
  w.Write("<", 1);
  // The boundary case: a piece exactly as large as the buffer arrives while one byte is already
  // waiting, so the two cannot be held together.
  w.Write(full.data(), int32_t(full.size()));
  w.Write(full.data(), int32_t(full.size()));
  w.Write(">", 1);
  ASSERT_TRUE(w.SaveToFile("out.bin"));
  EXPECT_FALSE(w.SaveToFile("out.bin"));
  EXPECT_TRUE(dir.Read("out.bin") == "<" + full + full + ">");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(FILE_WriteBinStream, DroppedOrUnopenedStreamsLeaveNoFile) {
  ScratchDir dir;
  ChangeDir cd(dir.path());
  {
    FILE_WriteBinStream w;
    w.WriteDWORD(3);
  }
  FILE_WriteBinStream bad((dir / "missing/x.bin").c_str());
  EXPECT_FALSE(bad.IsOpened());
  // Like the unbuffered writer, a stream that failed to open counts what it is given, and Close
  // reports the failure.
  bad.WriteDWORD(1);
  EXPECT_EQ(bad.GetWritePos(), 4);
  EXPECT_FALSE(bad.Close());
  EXPECT_TRUE(Listing(dir.path()).empty());
}

// ---------------------------------------------------------------------------------------------------------
// FileReadBinStream

TEST(FileReadBinStream, MissingFileReadsZerosButStillAdvances) {
  ScratchDir dir;
  FileReadBinStream r((dir / "nothing.bin").c_str());
  EXPECT_FALSE(r.IsOpened());
  EXPECT_EQ(r.Size(), 0);
  EXPECT_EQ(r.ReadDWORD(), 0u);
  // The position moves by the four bytes asked for, although the file never opened.
  EXPECT_EQ(r.GetReadPos(), 4);
  BYTE b[3] = {9, 9, 9};
  // A raw read answers 0 and leaves the buffer as it was, whereas the typed reads turn missing
  // bytes into zeros.
  EXPECT_EQ(r.Read(b, 3), 0);
  EXPECT_EQ(b[0], 9);
}

TEST(FileReadBinStream, ShortReadAnswersTheBytesDelivered) {
  ScratchDir dir;
  dir.Write("six.bin", "ABCDEF");
  FileReadBinStream r((dir / "six.bin").c_str());
  ASSERT_TRUE(r.IsOpened());
  EXPECT_EQ(r.Size(), 6);
  char buf[10];
  std::fill(buf, buf + 10, '#');
  EXPECT_EQ(r.Read(buf, 10), 6);
  EXPECT_EQ(std::string(buf, 10), "ABCDEF####");
  EXPECT_EQ(r.GetReadPos(), 10);  // the position counts what was asked for
  EXPECT_EQ(r.ReadDWORD(), 0u);
}

TEST(FileReadBinStream, SkipMovesTheFilePosition) {
  ScratchDir dir;
  dir.Write("digits.bin", "0123456789");
  FileReadBinStream r;
  EXPECT_FALSE(r.IsOpened());
  ASSERT_TRUE(r.LoadFromFile((dir / "digits.bin").c_str()));
  EXPECT_EQ(r.ReadBYTE(), '0');
  EXPECT_EQ(r.Skip(3), 3);
  EXPECT_EQ(r.GetReadPos(), 4);
  EXPECT_EQ(r.ReadBYTE(), '4');
  // Five bytes in, two steps back lead to offset 3, so the next byte is '3'. Skip answers the
  // signed distance.
  EXPECT_EQ(r.Skip(-2), -2);
  EXPECT_EQ(r.ReadBYTE(), '3');
  r.Skip(-100);  // never before the start
  EXPECT_EQ(r.GetReadPos(), 0);
  EXPECT_EQ(r.ReadBYTE(), '0');

  r.Clear();
  EXPECT_FALSE(r.IsOpened());
  EXPECT_EQ(r.Size(), 0);
  EXPECT_EQ(r.GetReadPos(), 0);
}

TEST(FileReadBinStream, ReopeningClosesThePreviousFile) {
  ScratchDir dir;
  dir.Write("a.bin", "aaaa");
  dir.Write("b.bin", "bb");
  FileReadBinStream r((dir / "a.bin").c_str());
  // Moves into the first file, so that the position of 0 after reopening shows a reset.
  r.ReadBYTE();
  ASSERT_TRUE(r.LoadFromFile((dir / "b.bin").c_str()));
  EXPECT_EQ(r.Size(), 2);
  EXPECT_EQ(r.GetReadPos(), 0);
  EXPECT_EQ(r.ReadBYTE(), 'b');
  // The previous file is closed even when the new one cannot be opened; the stream does not fall
  // back to b.bin.
  EXPECT_FALSE(r.LoadFromFile((dir / "c.bin").c_str()));
  EXPECT_FALSE(r.IsOpened());
  EXPECT_EQ(r.Size(), 0);
}

TEST(BinStreamFiles, WriterAndReaderRoundTrip) {
  ScratchDir dir;
  std::string path = dir / "Clip";
  {
    FileWriteBinStream w(path.c_str());
    w.WriteDWORD(0x43555256);
    w.WriteWORD(0xFFFF);
    w.WriteBYTE(0);
    // Closed by hand because the destructor would commit as well but could not report a failure.
    ASSERT_TRUE(w.Close());
  }
  FileReadBinStream r(path.c_str());
  EXPECT_EQ(r.ReadDWORD(), 0x43555256u);
  EXPECT_EQ(r.ReadWORD(), 0xFFFF);
  EXPECT_EQ(r.ReadBYTE(), 0);
  // The reader has consumed exactly 4 + 2 + 1 bytes, so the file holds nothing extra.
  EXPECT_EQ(r.GetReadPos(), r.Size());
}

}  // namespace
