// The undo store: record files under the data root, newest first, trimming, clearing, the crash text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/UndoFixtures.h"

using namespace undo_test;

namespace {

// Records what it was handed: the tag it answers and each body it restored.
class RecordingMaker : public BasicUndoMaker {
 public:
  RecordingMaker(uint32_t tag, std::vector<std::string>* log, const char* name = "")
      : tag_(tag), log_(log), name_(name) {}
  uint32_t GetTag() override { return tag_; }
  void Restore(BinStream& in) override {
    // The store has already read the four tag bytes when it calls this, so the span from the read
    // position to the end is the body alone.
    std::string body(size_t(in.Size() - in.GetReadPos()), '\0');
    in.Read(body.data(), int32_t(body.size()));
    // The name prefix shows which of two makers with the same tag did the restoring.
    log_->push_back(name_ + body);
  }

 private:
  uint32_t tag_;
  std::vector<std::string>* log_;
  std::string name_;
};

constexpr uint32_t kTest = UndoTag("TEST");

// Adds a maker for the TEST tag to the base fixture, so that a pop leaves its result as text in
// `restored`. The maker keeps a pointer to that member and must not be called once the test object
// is gone.
class UndoStoreTest : public UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    RegisterUndoMaker(new RecordingMaker(kTest, &restored));
  }
  std::vector<std::string> restored;
};

// The value 0x4D455348 spells M, E, S, H from its top byte down; written little endian, it lies in
// the file as 48 53 45 4D, which reads HSEM.
TEST_F(UndoStoreTest, TagsAreStoredLittleEndianWithTheFirstCharacterMostSignificant) {
  struct Case {
    uint32_t tag, value;
    const char* bytes;
  };
  const Case cases[] = {{kUndoTagSurface, 0x4D455348, "HSEM"},         {kUndoTagFreeze, 0x4652495A, "ZIRF"},
                        {kUndoTagLayers, 0x4C523031, "10RL"},          {kUndoTagCurves, 0x43555256, "VRUC"},
                        {kUndoTagVertices, 0x56455254, "TREV"},        {kUndoTagVertexSelection, 0x5653454C, "LESV"},
                        {kUndoTagUvClusters, 0x434C4D53, "SMLC"},      {kUndoTagOffset, 0x4F465354, "TSFO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.tag, c.value);
    // Clearing restarts the numbering, so the record pushed next is number 0 in every round.
    ClearUndo();
    MemoryBinStream s;
    s.WriteDWORD(c.tag);
    ASSERT_TRUE(PushUndo(s));
    EXPECT_EQ(RecordBytes(0), c.bytes);
  }
  // The record of the loop's last case, the offset tag, is still in place here. The hex bytes pin
  // the order independently of the table's strings.
  EXPECT_EQ(RecordBytes(0), std::string("\x54\x53\x46\x4F", 4));
  ClearUndo();
  MemoryBinStream mesh;
  mesh.WriteDWORD(kUndoTagSurface);
  ASSERT_TRUE(PushUndo(mesh));
  EXPECT_EQ(RecordBytes(0), std::string("\x48\x53\x45\x4D", 4));
}

TEST_F(UndoStoreTest, RecordsLieUnderTheRootAndTheCurrentDirectoryStays) {
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_TRUE(PushBytes(U32(kTest) + "abc"));
  ASSERT_TRUE(PushBytes(U32(kTest) + "defgh"));
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);
  EXPECT_FALSE(std::filesystem::exists(work.path() + "/Undo"));
  EXPECT_EQ(RecordBytes(0), U32(kTest) + "abc");
  EXPECT_EQ(RecordBytes(1), U32(kTest) + "defgh");
  EXPECT_EQ(UndoCounter, 2);
  // Sizes include the four-byte tag: 4 + 3 for "abc" and 4 + 5 for "defgh".
  EXPECT_EQ(UndoTotalBytes, 7 + 9);
  EXPECT_TRUE(IsDocumentModified());
  EXPECT_TRUE(ThePaintingModelHost().IsDocumentModified()) << "the model asks the store's flag";
  // The flag is also cleared through the model, which shows that both sides work on one flag and
  // not on copies.
  ThePaintingModelHost().SetDocumentModified(false);
  EXPECT_FALSE(IsDocumentModified());
}

TEST_F(UndoStoreTest, UndoConsumesRecordsNewestFirst) {
  for (const char* body : {"one", "two", "three"}) ASSERT_TRUE(PushBytes(U32(kTest) + body));
  // One pop more than there are records: the fourth must restore nothing and leave the counter at
  // 0, not below it.
  for (int k = 0; k < 4; ++k) PopUndo();
  EXPECT_EQ(restored, (std::vector<std::string>{"three", "two", "one"}));
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_EQ(UndoTotalBytes, 0);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(RecordExists(k));
}

TEST_F(UndoStoreTest, ShortMissingAndUnknownRecordsAreConsumedWithoutAMaker) {
  ASSERT_TRUE(PushBytes(U32(kTest) + "kept"));
  ASSERT_TRUE(PushBytes(U32(kTest)));                  // a tag alone: 4 bytes
  ASSERT_TRUE(PushBytes(U32(UndoTag("ZZZZ")) + "x"));  // nobody's tag
  ASSERT_TRUE(PushBytes(U32(kTest) + "lost"));
  std::filesystem::remove(RecordFile(3));  // a missing file
  // The pops meet record 3 (file gone), 2 (unknown tag) and 1 (no body). Each still lowers the
  // counter, from 4 to 1, so a bad record cannot block the older ones.
  for (int k = 0; k < 3; ++k) PopUndo();
  EXPECT_TRUE(restored.empty());
  EXPECT_EQ(UndoCounter, 1);
  EXPECT_FALSE(RecordExists(1));
  EXPECT_FALSE(RecordExists(2));
  PopUndo();
  EXPECT_EQ(restored, std::vector<std::string>{"kept"});
}

TEST_F(UndoStoreTest, ASecondMakerOfTheSameTagIsDropped) {
  std::vector<std::string> second;
  // The amount is compared with itself, so the test does not depend on how many makers the fixture
  // has registered.
  const int32_t before = UndoMakers.GetAmount();
  RegisterUndoMaker(new RecordingMaker(kTest, &second, "second:"));
  EXPECT_EQ(UndoMakers.GetAmount(), before);
  ASSERT_TRUE(PushBytes(U32(kTest) + "x"));
  PopUndo();
  EXPECT_EQ(restored, std::vector<std::string>{"x"});
  EXPECT_TRUE(second.empty());
}

TEST_F(UndoStoreTest, MakersAreRegisteredInTheirOrderAndTheFolderIsCleared) {
  // Gives the registration below something to clear: a record file, a counter of 1 and a set
  // modified flag.
  ASSERT_TRUE(PushBytes(U32(kTest) + "old"));
  DropMakers();
  // Other tests of this program may have installed the texture offset's maker; this one lists only the framework's.
  const auto offsetMaker = NewOffsetUndoMaker;
  const auto uvMaker = NewUvUndoMaker;
  NewOffsetUndoMaker = nullptr;
  NewUvUndoMaker = nullptr;
  RegisterUndoMakers();
  // The hooks are global and are put back before the first ASSERT, because a failing ASSERT leaves
  // the function at once and would leave them null for later tests.
  NewOffsetUndoMaker = offsetMaker;
  NewUvUndoMaker = uvMaker;
  const uint32_t order[] = {kUndoTagSurface, kUndoTagFreeze, kUndoTagLayers, kUndoTagCurves, kUndoTagVertices,
                            kUndoTagVertexSelection};
  ASSERT_EQ(UndoMakers.GetAmount(), 6) << "the UV and offset makers are not installed here";
  for (int i = 0; i < 6; ++i) EXPECT_EQ(UndoMakers.Values[i]->GetTag(), order[i]);
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_FALSE(RecordExists(0));
  EXPECT_FALSE(IsDocumentModified());
}

TEST_F(UndoStoreTest, UndoEndsTheSurfaceEditFirstEvenWithoutRecords) {
  // Static, because the lambda captures nothing and can still reach it. It is zeroed separately
  // since a static keeps its value if the test is repeated in one process.
  static int commits;
  commits = 0;
  CommitSurfaceEditHook = [] { ++commits; };
  PopUndo();
  EXPECT_EQ(commits, 1);
}

TEST_F(UndoStoreTest, LowDiskSpaceTrimsTheOldestRecordsBeforeThePush) {
  const std::string body(2000000, 'b');
  // Eight records, numbers 0 to 7, of 2,000,004 bytes each.
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(PushBytes(U32(kTest) + body));
  FakeDisk::Mark(190000000);  // 190 MB free
  ASSERT_EQ(FreeDiskMegabytes(), 190);
  ASSERT_TRUE(PushBytes(U32(kTest) + "new"));
  // Each deleted record frees 2 MB: six of them bring the free space above 200 MB.
  for (int k = 0; k < 6; ++k) EXPECT_FALSE(RecordExists(k)) << k;
  // Five deletions bring the reading from 190 to 200, which does not end the trim yet; the sixth
  // does. Records 6 and 7 stay, and the new one takes number 8.
  for (int k = 6; k <= 8; ++k) EXPECT_TRUE(RecordExists(k)) << k;
  EXPECT_GT(FreeDiskMegabytes(), 200);
  EXPECT_EQ(UndoCounter, 9) << "trimming keeps the numbering";
  EXPECT_EQ(UndoTotalBytes, 2 * (4 + 2000000) + 7);
  EXPECT_EQ(RecordBytes(8), U32(kTest) + "new");
  // Undo reaches the trimmed numbers, which restore nothing.
  for (int k = 0; k < 9; ++k) PopUndo();
  // Nine pops run through numbers 8 to 0, but files exist for 8, 7 and 6 alone.
  EXPECT_EQ(restored.size(), 3u);
  EXPECT_EQ(restored.front(), "new");
  EXPECT_EQ(UndoCounter, 0);
}

TEST_F(UndoStoreTest, ALargeTotalTrimsTheOldestRecordsBelowTheLimit) {
  // Four bytes less than a million, so that a record with its tag counts exactly 1,000,000.
  const std::string body(1000000 - 4, 'b');
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(PushBytes(U32(kTest) + body));
  // The records of a long session: the total is just above the limit.
  UndoTotalBytes += 298500000;
  // The total stands at 301.5 million before this push. Deleting record 0 leaves 300.5 and
  // deleting record 1 leaves 299.5, where the trim stops; the 7 new bytes are added afterwards.
  ASSERT_TRUE(PushBytes(U32(kTest) + "new"));
  EXPECT_FALSE(RecordExists(0));
  EXPECT_FALSE(RecordExists(1)) << "300.5 million is not below the limit yet";
  EXPECT_TRUE(RecordExists(2));
  EXPECT_EQ(UndoTotalBytes, 298500000 + 1000000 + 7);
}

TEST_F(UndoStoreTest, EnoughSpaceAndASmallTotalTrimNothing) {
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(PushBytes(U32(kTest) + "x"));
  FakeDisk::Mark(200000000);  // exactly the minimum
  // A reading of 200 does not start a trim, although a trim already running goes on until the
  // reading is above 200.
  ASSERT_TRUE(PushBytes(U32(kTest) + "y"));
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(RecordExists(k));
}

TEST_F(UndoStoreTest, ARecordThatCannotBeWrittenIsNotCounted) {
  ASSERT_TRUE(PushBytes(U32(kTest) + "kept"));
  // The folder is replaced by a file: nothing can be written into it.
  std::filesystem::remove_all(root.path() + "/Undo");
  // A plain file under the folder's name blocks both creating the folder and opening a record in
  // it.
  root.Write("Undo", "not a folder");
  EXPECT_FALSE(PushBytes(U32(kTest) + "lost"));
  EXPECT_EQ(UndoCounter, 1);
  EXPECT_EQ(UndoTotalBytes, 8);
  EXPECT_EQ(root.Read("Undo"), "not a folder");
  // The folder comes back: the next push takes the number the failed one could not.
  std::filesystem::remove(root.path() + "/Undo");
  // The test does not recreate the folder, so the push has to. Record 0 went with the old folder,
  // yet the counter still says 1, and the new record becomes number 1.
  ASSERT_TRUE(PushBytes(U32(kTest) + "next"));
  EXPECT_EQ(UndoCounter, 2);
  EXPECT_EQ(RecordBytes(1), U32(kTest) + "next");
}

TEST_F(UndoStoreTest, ClearingDeletesRecordFilesOnly) {
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(PushBytes(U32(kTest) + "x"));
  root.Write("Undo/notes.txt", "mine");
  root.Write("Undo/%keep", "mine");
  root.Write("Undo/1234", "short name");
  // Writing the inner file creates a directory whose name looks like a record's, so matching the
  // name is not enough: the entry must also be a file.
  root.Write("Undo/00000009/inside", "a folder with a record's name");
  ClearUndo();
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(RecordExists(k));
  for (const char* kept : {"Undo/notes.txt", "Undo/%keep", "Undo/1234", "Undo/00000009/inside"})
    EXPECT_TRUE(std::filesystem::exists(root / kept)) << kept;
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_EQ(UndoTotalBytes, 0);
  EXPECT_FALSE(IsDocumentModified());
  // Trimming spares them too.
  ASSERT_TRUE(PushBytes(U32(kTest) + "x"));
  FakeDisk::Mark(1000000);
  // With 1 MB free, deleting the one five-byte record cannot reach 200, so the trim has to end
  // when it runs out of records.
  TrimUndo(200);
  EXPECT_FALSE(RecordExists(0));
  EXPECT_TRUE(std::filesystem::exists(root / "Undo/notes.txt"));
}

TEST_F(UndoStoreTest, CrashTextNamesTheNewestRecordsButNeverTheFirst) {
  for (int k = 0; k < 5; ++k) {
    MemoryBinStream s;
    s.WriteDWORD(kUndoTagSurface);
    s.WriteDWORD(0);
    ASSERT_TRUE(PushUndo(s));
  }
  // The count comes first, then the tags as their bytes lie in the file. Five records give four
  // tags, as number 0 is left out.
  EXPECT_STREQ(DescribeUndoRecords(), "(5) HSEM HSEM HSEM HSEM ");
  char small[8];
  DescribeUndoRecordsInto(small, sizeof small);
  // Eight bytes hold seven characters and the terminating null, so the text is cut in the middle
  // of a tag.
  EXPECT_STREQ(small, "(5) HSE");

  for (int k = 0; k < 15; ++k) ASSERT_TRUE(PushBytes(U32(kTest) + "x"));
  const std::string text = DescribeUndoRecords();
  EXPECT_EQ(text.substr(0, 10), "(20) TSET ");
  // "(20) " and each "TSET " take 5 characters. Nine tags make exactly 50, which is not yet longer
  // than 50, so a tenth is added and the text ends at 55.
  EXPECT_EQ(text.size(), 55u) << "the walk stops once the text is longer than 50 characters";

  ClearUndo();
  EXPECT_STREQ(DescribeUndoRecords(), "(0) ");
}

}  // namespace
