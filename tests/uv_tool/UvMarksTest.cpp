// The marks record: seeds, clusters and seams, as undo record body and stored file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "support/TestSupport.h"
#include "uv_tool/UnwrapJob.h"
#include "uv_tool/UvFixtures.h"

namespace {

using uv_test::Mapped;

// A strip of 4 quads (10 vertices) with its coordinate break at x = 2 (seam 2-7), a user seed at polygon 3
// and two more seams: every quad is a cluster of its own, (3, 1) the user's, (0, 2), (1, 3), (2, 4) automatic.
struct Marked : Mapped {
  // Vertices 0..4 run along one side of the strip and 5..9 along the other, so the edge between
  // two neighbouring quads is (x, x + 5). With 2-7 already there, 1-6 and 3-8 cut the strip into
  // single quads.
  Marked() : Mapped(uv_test::MakeStrip(4, 2)) {
    mapper.Seams.Add(UniKey2<>(3, 8), 1);
    mapper.Seams.Add(UniKey2<>(1, 6), 1);
    // The user's seed has to be the first entry, since `UserSeeds` is a count and the record
    // stores no flag per cluster. `Recluster` then appends the automatic clusters for polygons 0,
    // 1 and 2 with ids 2, 3 and 4.
    mapper.Clusters.Free();
    mapper.Clusters.Add(UvCluster{3, 1, nullptr});
    mapper.UserSeeds = 1;
    mapper.Recluster();
  }
};

// Writing is not free of side effects: `WriteMarks` also clears `Keep` on a job attached to the
// mapper.
std::vector<uint8_t> Bytes(UvMapper& m) {
  MemoryBinStream s;
  m.WriteMarks(s);
  return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size());
}

// Low byte first, whatever the host's byte order: the word 0x434C4D53 becomes 53 4D 4C 43, the
// first four bytes of `kGolden`.
std::vector<uint8_t> FromWords(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(w >> (8 * k)));
  return out;
}

bool Read(UvMapper& m, const std::vector<uint8_t>& bytes) {
  MemoryBinStream s;
  s.Write(bytes.data(), int32_t(bytes.size()));
  return m.ReadMarks(s);
}

// The seam entries come in the table's bucket order: 1-6 (bucket 480), 2-7 (1147), 3-8 (1814).
const std::vector<uint8_t> kGolden = {
    0x53, 0x4D, 0x4C, 0x43,  // 'CLMS'
    0x01, 0x00, 0x00, 0x00,  // one user seed
    0x04, 0x00, 0x00, 0x00,  // four clusters
    0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // seed polygon 3, id 1
    0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // seed polygon 0, id 2
    0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // seed polygon 1, id 3
    0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // seed polygon 2, id 4
    0x28, 0x00, 0x00, 0x00,  // seam block of 40 bytes
    0x03, 0x00, 0x00, 0x00,  // three seams
    0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
};

// `Marked` adds 3-8 before 1-6, yet the record lists 1-6 first, so the order of insertion does not
// show in the bytes.
TEST(UvMarks, RecordHasTheGoldenBytesWithSeamsInBucketOrder) {
  Marked m;
  EXPECT_EQ(Bytes(m.mapper), kGolden);
}

TEST(UvMarks, RoundTripRestoresSeedsSeamsAndClusters) {
  Marked a;
  Mapped b(uv_test::MakeStrip(4, 2));
  // A hover set beforehand shows that a successful read resets it to -1.
  b.mapper.PickRecord.Polygon = 2;
  ASSERT_TRUE(Read(b.mapper, Bytes(a.mapper)));
  EXPECT_EQ(Bytes(b.mapper), kGolden);
  EXPECT_EQ(b.mapper.UserSeeds, 1);
  EXPECT_EQ(uv_test::ClusterIds(b.mapper), uv_test::ClusterIds(a.mapper));
  EXPECT_EQ(uv_test::SeamSet(b.mapper), uv_test::SeamSet(a.mapper));
  EXPECT_EQ(b.mapper.PickRecord.Polygon, -1);
  EXPECT_TRUE(b.mapper.Rebuild);
}

TEST(UvMarks, StoredFileHoldsTheRecordWithoutALeadingTag) {
  testing_support::ScratchDir dir;
  const std::string path = dir / "marks.uv";
  Marked a;
  {
    // The inner scope closes the writer before the file is read back.
    FileWriteBinStream out(path.c_str());
    a.mapper.WriteMarks(out);
  }
  const std::string file = testing_support::ReadWholeFile(path);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), kGolden);
  Mapped b(uv_test::MakeStrip(4, 2));
  FileReadBinStream in(path.c_str());
  ASSERT_TRUE(b.mapper.ReadMarks(in));
  EXPECT_EQ(Bytes(b.mapper), kGolden);
}

TEST(UvMarks, AnotherFirstWordLeavesNoClustersButReadsTheSeams) {
  Mapped b(uv_test::MakeStrip(4, 2));
  // Without the tag there are no seed or cluster words: the second word is already the block size,
  // 16 = 12 * 1 + 4, then one seam 1-6. It replaces the strip's own 2-7, so only quad 0 is cut off
  // and quads 1 to 3 share cluster 2.
  ASSERT_TRUE(Read(b.mapper, FromWords({0x12345678, 16, 1, 1, 6, 1})));
  EXPECT_EQ(b.mapper.UserSeeds, 0);
  EXPECT_EQ(uv_test::SeamSet(b.mapper), (std::set<std::pair<int, int>>{{1, 6}}));
  // All of it grows again as automatic clusters over the new seams.
  EXPECT_EQ(uv_test::ClusterIds(b.mapper), (std::vector<int>{1, 2, 2, 2}));
}

TEST(UvMarks, ReadingAndWritingDiscardARunningPreviewResult) {
  Marked m;
  UnwrapJob job;
  m.mapper.Job = &job;
  const std::vector<uint8_t> bytes = Bytes(m.mapper);
  EXPECT_FALSE(job.Keep.load());
  job.Keep = true;
  ASSERT_TRUE(Read(m.mapper, bytes));
  EXPECT_FALSE(job.Keep.load());
  job.Keep = true;
  // Two bytes do not even hold the first word. The read fails but still clears `Keep`, so the
  // preview result is dropped before the record is accepted.
  EXPECT_FALSE(Read(m.mapper, {1, 2}));
  EXPECT_FALSE(job.Keep.load());
}

// Records that do not fit the mapper (4 polygons, 10 vertices) are refused and change nothing.
struct BadRecord {
  const char* name;
  // Edits the golden words in place. Cases that need a length other than whole words, or a cut
  // after the edit, leave this empty and are handled by name in the test body.
  std::function<void(std::vector<uint32_t>&)> spoil;
};

// Words of the golden record: 0 tag, 1 seeds, 2 clusters, 3..10 pairs, 11 block size, 12 seams, 13..21 triples.
std::vector<uint32_t> GoldenWords() {
  std::vector<uint32_t> w(kGolden.size() / 4);
  std::memcpy(w.data(), kGolden.data(), kGolden.size());
  return w;
}

class UvMarksRefused : public testing::TestWithParam<BadRecord> {};

TEST_P(UvMarksRefused, NothingChanges) {
  Marked m;
  // 0-5 is the strip's end edge, so it splits no cluster but makes the mapper's state differ from
  // the golden record. Otherwise a record applied by mistake could go unnoticed.
  m.mapper.Seams.Add(UniKey2<>(0, 5), 1);
  m.mapper.Recluster();
  const std::vector<uint8_t> before = Bytes(m.mapper);
  const std::vector<int> ids = uv_test::ClusterIds(m.mapper);
  m.mapper.PickRecord.Polygon = 2;
  std::vector<uint32_t> words = GoldenWords();
  GetParam().spoil(words);
  std::vector<uint8_t> bytes = FromWords(words);
  // The block still announces 40 bytes, but only 36 are left.
  if (std::string(GetParam().name) == "BlockBeyondTheBytes") bytes.resize(bytes.size() - 4);
  // Six bytes keep the tag and half of the seed count.
  if (std::string(GetParam().name) == "TruncatedHeader") bytes.resize(6);
  if (std::string(GetParam().name) == "Empty") bytes.clear();
  EXPECT_FALSE(Read(m.mapper, bytes));
  EXPECT_EQ(Bytes(m.mapper), before);
  EXPECT_EQ(uv_test::ClusterIds(m.mapper), ids);
  EXPECT_EQ(m.mapper.PickRecord.Polygon, 2);
  // Refusal is a plain false return; no assertion may be raised on the way.
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
}

// Each case spoils one property and leaves the rest as in the golden record, so that a single
// check has to catch it. For example, two seams would need a block of 28 bytes, not 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, UvMarksRefused,
    testing::Values(
        BadRecord{"ClusterCountBeyondTheBytes", [](auto& w) { w[2] = 1000; }},
        BadRecord{"ClusterCountHuge", [](auto& w) { w[2] = 0xFFFFFFFF; }},
        BadRecord{"MoreClustersThanPolygons",
                  [](auto& w) {
                    w[2] = 5;
                    // Both inserts go to index 11, so the later one ends up in front: the added
                    // pair reads polygon 0, id 5. The byte count fits five clusters, but the
                    // mapper has four polygons.
                    w.insert(w.begin() + 11, 5);
                    w.insert(w.begin() + 11, 0);
                  }},
        BadRecord{"MoreSeedsThanClusters", [](auto& w) { w[1] = 5; }},
        BadRecord{"SeedPolygonOutOfRange", [](auto& w) { w[3] = 4; }},
        BadRecord{"SeedPolygonNegative", [](auto& w) { w[3] = 0xFFFFFFFF; }},
        BadRecord{"ClusterIdZero", [](auto& w) { w[4] = 0; }},
        BadRecord{"ClusterIdAboveCount", [](auto& w) { w[4] = 5; }},
        BadRecord{"SeamVertexOutOfRange", [](auto& w) { w[20] = 10; }},
        BadRecord{"SeamLowVertexNotFirst", [](auto& w) { std::swap(w[13], w[14]); }},
        BadRecord{"SeamOfOneVertex", [](auto& w) { w[14] = w[13]; }},
        BadRecord{"BlockSizeNot12mPlus4", [](auto& w) { w[11] = 39; }},
        BadRecord{"BlockSizeBelowItsCount", [](auto& w) { w[11] = 0; }},
        BadRecord{"SeamCountDisagreesWithBlockSize", [](auto& w) { w[12] = 2; }},
        BadRecord{"BlockBeyondTheBytes", [](auto&) {}},
        BadRecord{"TruncatedHeader", [](auto&) {}},
        BadRecord{"Empty", [](auto&) {}}),
    [](const testing::TestParamInfo<BadRecord>& i) { return std::string(i.param.name); });

}  // namespace
