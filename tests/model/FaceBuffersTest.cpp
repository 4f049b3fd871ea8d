// Face buffers carved many to a block: each buffer its own aligned, default-made room; a block held while any
// of its buffers or its arena is; buffers made alone released as what they are; a layer list moving out of
// its carved buffer; the texel grids and a document read carving whole chunks of faces, released with the
// model, from any thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "app_services/TexImage.h"
#include "ModelFixtures.h"
#include "model/FaceBuffers.h"

using namespace model_test;

namespace {
int64_t Held() { return FaceBufferBlocksHeld(); }

bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// Distinct texel and layer-info addresses for record k of list i (only compared, never read).
LayerTexel* TexelsMark(int i, int k) { return reinterpret_cast<LayerTexel*>(uintptr_t(0x20000 + 0x100 * i + 8 * k)); }
}  // namespace

TEST(FaceBuffersTest, CarvedBuffersAreAlignedDefaultMadeAndApart) {
  const int64_t before = Held();
  std::vector<SurfaceSample*> samples;
  std::vector<LayerTexel*> texels;
  std::vector<FaceLayerRef*> refs;
  {
    FaceBufferArena arena;
    // Lists of 2, 1 and 2 records: 60 bytes at the back, not a multiple of 8.
    const size_t bytes = 3 * (FaceBufferBytes<SurfaceSample>(5) + FaceBufferBytes<LayerTexel>(3)) +
                         2 * FaceListBytes<FaceLayerRef>(2) + FaceListBytes<FaceLayerRef>(1);
    EXPECT_EQ(bytes % 8, 4u);
    arena.StartBlock(bytes);
    int64_t blockBytes = 0, otherBytes = 0;
    FaceBufferBlocksHeld(&otherBytes);
    for (int i = 0; i < 3; ++i) {
      samples.push_back(arena.Samples(5));
      texels.push_back(arena.Texels(3));
      refs.push_back(arena.LayerRefs(i == 1 ? 1 : 2));
    }
    EXPECT_EQ(Held(), before + 1) << "an exact start holds everything in one block";
    FaceBufferBlocksHeld(&blockBytes);
    EXPECT_EQ(blockBytes, otherBytes) << "nothing carved past the exact block";
  }
  auto* lo = reinterpret_cast<const char*>(samples[0]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Aligned(samples[size_t(i)]) && Aligned(texels[size_t(i)]));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(refs[size_t(i)]) % alignof(FaceLayerRef), 0u);
    EXPECT_GT(reinterpret_cast<const char*>(refs[size_t(i)]), reinterpret_cast<const char*>(texels[2] + 2))
        << "lists lie behind the samples and texels";
    for (int k = 0; k < 5; ++k) {
      const SurfaceSample& s = samples[size_t(i)][k];
      EXPECT_EQ(s.Color, 0u);
      EXPECT_EQ(s.Pos.x, 0.0f);
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(texels[size_t(i)][k].Weight, 0.0f);
    const int lists = i == 1 ? 1 : 2;
    EXPECT_EQ(refs[size_t(i)][lists - 1].Texels, nullptr);
    // Writing every element of every buffer leaves the others as they were.
    for (int k = 0; k < 5; ++k) samples[size_t(i)][k].Color = uint32_t(0x100 * i + k);
    for (int k = 0; k < 3; ++k) texels[size_t(i)][k].Color = uint32_t(0x200 * i + k);
    for (int k = 0; k < lists; ++k) {
      refs[size_t(i)][k].Texels = TexelsMark(i, k);
      refs[size_t(i)][k].LayerID = 7 + 4 * i + k;
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 5; ++k) EXPECT_EQ(samples[size_t(i)][k].Color, uint32_t(0x100 * i + k));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(texels[size_t(i)][k].Color, uint32_t(0x200 * i + k));
    for (int k = 0; k < (i == 1 ? 1 : 2); ++k) {
      EXPECT_EQ(refs[size_t(i)][k].Texels, TexelsMark(i, k)) << "a record's first bytes are its own";
      EXPECT_EQ(refs[size_t(i)][k].LayerID, 7 + 4 * i + k) << "a record's last bytes are its own";
    }
    EXPECT_GE(reinterpret_cast<const char*>(samples[size_t(i)]), lo);
  }
  // The block stays while any buffer is held, in whatever order they go.
  for (int i = 2; i >= 0; --i) {
    ReleaseLayerTexels(texels[size_t(i)]);
    ReleaseFaceSamples(samples[size_t(i)]);
    EXPECT_EQ(Held(), before + 1);
  }
  ReleaseLayerRefs(refs[1]);
  ReleaseLayerRefs(refs[0]);
  EXPECT_EQ(Held(), before + 1);
  ReleaseLayerRefs(refs[2]);
  EXPECT_EQ(Held(), before) << "the last buffer takes the block with it";
}

TEST(FaceBuffersTest, ArenaHoldsItsBlockAndStartsNewOnesWhenFull) {
  const int64_t before = Held();
  {
    FaceBufferArena arena(4096);
    SurfaceSample* a = arena.Samples(2);
    ReleaseFaceSamples(a);
    EXPECT_EQ(Held(), before + 1) << "the arena still carves from it";
    // The first block holds the two samples and as many grids of four as fit after them (64 + 31 x 128
    // bytes): the next grid starts a second block.
    const size_t fit = (4096 - FaceBufferBytes<SurfaceSample>(2)) / FaceBufferBytes<SurfaceSample>(4);
    EXPECT_EQ(fit, 31u);
    std::vector<SurfaceSample*> more;
    for (size_t i = 0; i < fit + 2; ++i) more.push_back(arena.Samples(4));
    EXPECT_EQ(Held(), before + 2);
    // A buffer larger than the blocks gets a block of its own.
    LayerTexel* big = arena.Texels(1000);
    EXPECT_EQ(Held(), before + 3);
    big[999].Color = 1;
    for (SurfaceSample* s : more) ReleaseFaceSamples(s);
    EXPECT_EQ(Held(), before + 1) << "blocks no longer carved from go with their last buffer";
    ReleaseLayerTexels(big);
    EXPECT_EQ(Held(), before + 1) << "the arena still carves from the last block";
  }
  EXPECT_EQ(Held(), before);
  {
    FaceBufferArena unused;
  }
  EXPECT_EQ(Held(), before) << "an arena that carved nothing holds nothing";
}

TEST(FaceBuffersTest, BuffersMadeAloneAreReleasedAsTheyWereMade) {
  FaceBufferArena arena;
  SurfaceSample* carved = arena.Samples(4);
  const int64_t held = Held();
  // With blocks about, buffers from new[] and malloc are still told apart and freed (a sanitizer build checks
  // that each goes back the way it came).
  ReleaseFaceSamples(new SurfaceSample[4]);
  ReleaseLayerTexels(new LayerTexel[1]);
  ReleaseLayerRefs(static_cast<FaceLayerRef*>(std::malloc(sizeof(FaceLayerRef) * 3)));
  ReleaseFaceSamples(nullptr);
  ReleaseLayerTexels(nullptr);
  ReleaseLayerRefs(nullptr);
  EXPECT_EQ(Held(), held);
  ReleaseFaceSamples(carved);
}

TEST(FaceBuffersTest, LayerListMovesOutOfItsCarvedBufferWhenItGrows) {
  const int64_t before = Held();
  FaceLayerList list;
  FaceLayerRef* refused = nullptr;
  {
    FaceBufferArena arena;
    EXPECT_TRUE(list.UseBuffer(arena.LayerRefs(2), 2));
    refused = arena.LayerRefs(2);
    EXPECT_FALSE(list.UseBuffer(refused, 2)) << "a list with a buffer keeps it";
  }
  FaceLayerRef* carved = list.Values;
  for (int32_t id = 0; id < 5; ++id) {
    FaceLayerRef r;
    r.LayerID = id;
    list.Add(r);
  }
  EXPECT_NE(list.Values, carved);
  ASSERT_EQ(list.GetAmount(), 5);
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(list[k].LayerID, k);
  EXPECT_EQ(Held(), before + 1) << "the refused buffer still holds the block";
  ReleaseLayerRefs(refused);
  EXPECT_EQ(Held(), before) << "the carved list buffer was released when the list moved out";
  list.Free();
  EXPECT_EQ(list.Values, nullptr);
}

namespace {
// Each face's layer IDs, in stacking order.
std::vector<std::vector<int32_t>> Stacks(PolyMesh& m) {
  std::vector<std::vector<int32_t>> stacks(size_t(m.FaceRecords.GetAmount()));
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t k = 0; k < m.FaceRecords[f].Layers.GetAmount(); ++k)
      stacks[size_t(f)].push_back(m.FaceRecords[f].Layers[k].LayerID);
  return stacks;
}

// The lists of faces 0 .. n - 1 as carved one after the other from the back of one block (each list right
// below the one before it), each with the room its count says.
void ExpectCarvedSideBySide(PolyMesh& m) {
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceLayerList& list = m.FaceRecords[f].Layers;
    EXPECT_EQ(list.Room(), FaceLayerList::RoomFor(list.GetAmount())) << "face " << f;
    if (f > 0) EXPECT_EQ(list.Values + list.Room(), m.FaceRecords[f - 1].Layers.Values) << "face " << f;
  }
}

// Another layer's record on the middle face of three: its list moves out of the block or takes the room it
// has there, and the lists beside it keep their records.
void ExpectMiddleFaceTakesAnotherRecord(PolyMesh& m) {
  ASSERT_EQ(m.FaceRecords.GetAmount(), 3);
  std::vector<std::vector<int32_t>> expected = Stacks(m);
  const int32_t more = m.NewLayer(false);
  ASSERT_NE(m.GetFaceLayerData(1, more, true), nullptr);
  expected[1].push_back(more);
  EXPECT_EQ(Stacks(m), expected);
}
}  // namespace

// The texel grids and a document read give a face's list all its records in the buffer they carve for it:
// the lists stay there, side by side, rather than moving out to heap blocks of their own as they fill; a
// list of more records than kExactRoom is carved with the room its count says.
TEST(FaceBuffersTest, ListsFilledWhereTheyAreCarvedStayThere) {
  {
    SCOPED_TRACE("texel grids under a textured material");
    PolyMesh m;
    Build(m, MakeSheet(3, 1), "sheet");
    TexImage image;
    image.Width = image.Height = 2;
    image.Pixels = new uint32_t[4]{0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) m.Materials.Values[i]->Image = &image;
    m.ComputeVertexNormals();
    m.BuildTexelGrids(60, true);
    for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) m.Materials.Values[i]->Image = nullptr;
    ASSERT_EQ(m.FaceRecords[0].Layers.GetAmount(), 2);
    ExpectCarvedSideBySide(m);
    ExpectMiddleFaceTakesAnotherRecord(m);
  }
  for (const int32_t painted : {1, FaceLayerList::kExactRoom - 1, FaceLayerList::kExactRoom, 20, 40}) {
    SCOPED_TRACE(testing::Message() << "a document of faces in " << painted + 1 << " layers");
    std::vector<uint8_t> bytes;
    {
      PolyMesh m;
      Build(m, MakeSheet(3, 1), "sheet");
      m.ComputeVertexNormals();
      m.BuildTexelGrids(60, true);  // every face's buffers in one block
      for (int32_t k = 0; k < painted; ++k) {
        const int32_t id = m.NewLayer(false);
        for (int32_t f = 0; f < 3; ++f) ASSERT_NE(m.GetFaceLayerData(f, id, true), nullptr);
      }
      MemoryBinStream out;
      std::string error;
      ASSERT_TRUE(m.WriteDocument(out, &error)) << error;
      bytes.assign(out.GetData(), out.GetData() + out.Size());
    }
    PolyMesh read;
    std::string error;
    ASSERT_TRUE(read.ReadDocument(bytes.data(), int64_t(bytes.size()), "x.mvn", &error, nullptr)) << error;
    ASSERT_EQ(read.FaceRecords[0].Layers.GetAmount(), painted + 1);
    ExpectCarvedSideBySide(read);
    ExpectMiddleFaceTakesAnotherRecord(read);
  }
}

TEST(FaceBuffersTest, TexelGridsAndADocumentCarveTheirFacesAndTheModelReleasesThem) {
  const int64_t before = Held();
  std::vector<uint8_t> bytes;
  {
    PolyMesh m;
    // More faces than one chunk of the grids' fill (16384).
    Build(m, MakeSheet(160, 110), "sheet");
    m.ComputeVertexNormals();
    m.BuildTexelGrids(60000, true);
    int64_t blockBytes = 0;
    const int64_t blocks = FaceBufferBlocksHeld(&blockBytes) - before;
    ASSERT_GT(m.FaceRecords.GetAmount(), 16384);
    EXPECT_GE(blocks, 2);
    EXPECT_LE(blocks, (m.FaceRecords.GetAmount() + 16383) / 16384) << "a block per chunk of faces at most";
    int64_t need = 0;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      const int64_t n = int64_t(r.GridW) * r.GridH;
      need += FaceBufferBytes<SurfaceSample>(n) + FaceListBytes<FaceLayerRef>(r.Layers.GetAmount());
      for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) need += FaceBufferBytes<LayerTexel>(n);
      if (r.Layers.Room() != r.Layers.GetAmount()) ADD_FAILURE() << "face " << f << ": spare list room";
    }
    EXPECT_EQ(blockBytes, need) << "the blocks hold what the faces need, nothing more";
    // A second layer painted on a face moves its full list out; the face keeps both records, its neighbour
    // (whose list lies beside it in the block) keeps its own.
    const int32_t painted = m.NewLayer(false);
    ASSERT_NE(m.GetFaceLayerData(7, painted, true), nullptr);
    ASSERT_EQ(m.FaceRecords[7].Layers.GetAmount(), 2);
    EXPECT_EQ(m.FaceRecords[7].Layers[0].LayerID, 0);
    EXPECT_EQ(m.FaceRecords[7].Layers[1].LayerID, painted);
    EXPECT_EQ(m.FaceRecords[8].Layers.GetAmount(), 1);
    EXPECT_EQ(m.FaceRecords[8].Layers[0].LayerID, 0);
    EXPECT_EQ(m.FaceRecords[6].Layers[0].LayerID, 0);
    // A face's texels released and made again alone, as a removed layer record and an undo do.
    ASSERT_TRUE(m.RemoveFaceLayerRecord(5, 0));
    ASSERT_NE(m.GetFaceLayerData(5, 0, true), nullptr);
    MemoryBinStream out;
    std::string error;
    ASSERT_TRUE(m.WriteDocument(out, &error)) << error;
    bytes.assign(out.GetData(), out.GetData() + out.Size());
    m.Clear(true);
    EXPECT_EQ(Held(), before);
  }
  {
    PolyMesh read;
    std::string error;
    ASSERT_TRUE(read.ReadDocument(bytes.data(), int64_t(bytes.size()), "x.mvn", &error, nullptr)) << error;
    EXPECT_GT(Held(), before);
    // Read lists have room for their records alone.
    EXPECT_EQ(read.FaceRecords[7].Layers.GetAmount(), 2);
    for (int32_t f = 0; f < read.FaceRecords.GetAmount(); ++f)
      if (read.FaceRecords[f].Layers.Room() != read.FaceRecords[f].Layers.GetAmount())
        ADD_FAILURE() << "face " << f << ": spare list room";
    MemoryBinStream again;
    ASSERT_TRUE(read.WriteDocument(again, &error)) << error;
    EXPECT_TRUE(size_t(again.Size()) == bytes.size() && std::equal(bytes.begin(), bytes.end(), again.GetData()))
        << "a document read writes its bytes again";
    // Released on other threads than the one that carved them.
    std::thread other([&] { read.Clear(true); });
    other.join();
  }
  EXPECT_EQ(Held(), before);
}
