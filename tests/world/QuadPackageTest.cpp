/*
 * Writes quad sprite packages from in-memory specs, opens them through the loader list or the
 * sprite manager, and checks positions, texels and segment handling. The Frames helper derives a
 * frame's position and colour from its number, so a test can recognise which stored frame it was
 * given. A request for one frame unpacks the segment that holds it and puts the quads into cells
 * on shared surfaces, where the texels are read back. Damaged segments are expected to yield no
 * instance.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "world/FrameInstance.h"
#include "world/QuadSpritePackage.h"
#include "world/SpritePixels.h"
#include "world/SpriteTestSupport.h"

namespace {

class QuadPackageTest : public SpriteFixture {
 protected:
  // Frames 0..n-1, frame i one quad of side 4 at (i, 2 * i) whose pixels encode i.
  QuadPackageSpec Frames(int n, int perSegment = 4) {
    QuadPackageSpec spec;
    spec.framesPerSegment = perSegment;
    for (int i = 0; i < n; ++i) {
      QuadFrameSpec f;
      // The exponent 2 gives the side: 1 << 2 = 4. The pixel keeps alpha E and puts i in the low
      // 12 bits, so frame 5 is 0xE005 at (5, 10).
      f.quads.push_back(SolidQuad(2, i, 2 * i, uint16_t(0xE000 | (i & 0xFFF))));
      f.width = 4;
      f.height = 4;
      spec.frames.push_back(f);
    }
    return spec;
  }
  FrameInstance* Instance(int pkg, int f) { return manager->GetFrameInstance(pkg, f, 0, 0); }
  // The pixel of the surface texture under the instance's first quad, top-left texel.
  uint16_t FirstTexel(FrameInstance* inst) {
    const FramePart& p = inst->parts[0];
    int tex = GetSpriteSurfaces().Surface(p.surface).texture;
    return rs.Pixel(tex, int(p.vertices[0].u * 256 + 0.5f), int(p.vertices[0].v * 256 + 0.5f));
  }
};

TEST_F(QuadPackageTest, LoadersAreTriedInOrder) {
  ASSERT_EQ(GetPackageCreatorCount(), 7);
  const char* names[] = {"G18 Sprite Loader", "G17 Sprite Loader", "Uniform G16 Sprite Loader",
                         "Uniform G16 Sprite Loader", "Non-uniform G16 Sprite Loader", "G2D Sprite Loader",
                         "GP2 Sprite Loader"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(GetPackageCreator(i)->Description(), names[i]);
  Bytes file = WriteQuadPackage(Frames(2));
  // The first two loaders are handed the bytes directly and must return null for a .g16 file;
  // otherwise OpenPackage, which tries the list in order, would stop too early.
  EXPECT_EQ(GetPackageCreator(0)->Open("a.g16", file.data(), uint32_t(file.size())), nullptr);
  EXPECT_EQ(GetPackageCreator(1)->Open("a.g16", file.data(), uint32_t(file.size())), nullptr);
  WriteFileBytes(PathOf("a.g16"), file);
  SpritePackage* p = OpenPackage(PathOf("a.g16").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetTag(), int32_t(FourCC("GU16")));
  EXPECT_EQ(p->shortName, "a");
  EXPECT_EQ(p->interleave, 1);
  delete p;
}

TEST_F(QuadPackageTest, LastPaletteChunkWinsAndShortChunksEndTheWalk) {
  QuadPackageSpec spec = Frames(1);
  spec.palette = {0x112233};
  Bytes file = WriteQuadPackage(spec);
  // The palette chunk is the last 2082 bytes of the file. Its copy is identical, so only the
  // positions show which one was taken: the second starts at first + 2082, and its palette and
  // table lie 26 and 1058 bytes into it.
  const size_t first = file.size() - 2082;
  Bytes second(file.begin() + long(first), file.end());
  file.insert(file.end(), second.begin(), second.end());
  WriteFileBytes(PathOf("two.g16"), file);
  SpritePackage* p = OpenPackage(PathOf("two.g16").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->palettePosition, first + 2082 + 26);
  EXPECT_EQ(p->paletteTablePosition, first + 2082 + 1058);
  delete p;

  Bytes looping = WriteQuadPackage(Frames(1));
  looping.insert(looping.end(), {'G', 'I', 'N', 'F', 4, 0, 0, 0});  // size 4 would never advance
  WriteFileBytes(PathOf("loop.g16"), looping);
  p = OpenPackage(PathOf("loop.g16").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->interleave, 1);
  delete p;
}

TEST_F(QuadPackageTest, InterleavedFramesAreLookedUpWhereTheyAreStored) {
  EXPECT_EQ(InterleavedFrame(5, 8, 4), 3);
  EXPECT_EQ(InterleavedFrame(5, 8, 1), 5);
  // Frame i sits at (i, 2 * i), so the rectangle tells which stored frame was read: with
  // interleave 4, frame 5 of 8 is stored as frame 3 and comes back at (3, 6).
  QuadPackageSpec spec = Frames(8);
  spec.interleave = 4;
  int pkg = Package("inter.g16", WriteQuadPackage(spec));
  Rct r;
  ASSERT_TRUE(manager->GetFrameRect(pkg, 5, &r, 0));
  EXPECT_EQ(r.x, 3);  // stored frame 3's quad
  EXPECT_EQ(r.y, 6);
}

TEST_F(QuadPackageTest, QuadHeaderFieldsAreSigned12Bit) {
  QuadPackageSpec spec = Frames(1);
  spec.frames[0].quads = {SolidQuad(3, 31, 5, 0xF123), SolidQuad(1, -1, -1, 0xF321)};
  int pkg = Package("signed.g16", WriteQuadPackage(spec));
  FrameInstance* inst = Instance(pkg, 0);
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(inst->partCount, 2);
  EXPECT_EQ(inst->parts[0].vertices[0].x, 31);
  EXPECT_EQ(inst->parts[0].vertices[3].x, 39);
  EXPECT_EQ(inst->parts[0].vertices[3].y, 13);
  EXPECT_EQ(inst->parts[1].vertices[0].x, -1);
  EXPECT_EQ(inst->parts[1].vertices[0].y, -1);
  EXPECT_EQ(inst->rect.x, -1);
  // The first quad has side 1 << 3 = 8 and ends at x = 31 + 8 = 39, the second starts at -1, so
  // the width is 39 - (-1) = 40. Read without its sign, a 12-bit -1 would be 4095.
  EXPECT_EQ(inst->rect.w, 40);
  EXPECT_EQ(inst->parts[0].vertices[0].colour, 0xFF808080u);
}

TEST_F(QuadPackageTest, EveryPackingAndColourCodingDecodesTheSamePixels) {
  QuadPackageSpec base = Frames(1);
  QuadSpec q = SolidQuad(2, 0, 0, 0);
  // Alpha cycles through F, 0 and 8 while the colour alternates between A05 and 0F0, so visible
  // and invisible pixels meet in changing combinations. The two palette entries reduce to exactly
  // these colours, 00 F0 00 to 0F0 and AA 00 55 to A05, so coding 0 loses nothing against coding
  // 3.
  for (int i = 0; i < 16; ++i)
    q.pixels[size_t(i)] = uint16_t((i % 3 == 0 ? 0xF000 : i % 3 == 1 ? 0x0000 : 0x8000) | (i % 2 ? 0x0F0 : 0xA05));
  base.frames[0].quads = {q};
  base.palette = {0x0000F000, 0x00AA0055};
  for (int packing : {0, 1, 2})
    for (int coding : {0, 3}) {
      QuadPackageSpec spec = base;
      spec.packing = packing;
      spec.coding = coding;
      std::string name = "px" + std::to_string(packing) + std::to_string(coding) + ".g16";
      int pkg = Package(name, WriteQuadPackage(spec));
      FrameInstance* inst = Instance(pkg, 0);
      ASSERT_NE(inst, nullptr) << name;
      const FramePart& p = inst->parts[0];
      int tex = GetSpriteSurfaces().Surface(p.surface).texture;
      int cx = int(p.vertices[0].u * 256 + 0.5f), cy = int(p.vertices[0].v * 256 + 0.5f);
      // Invisible pixels keep no colour; then the tint rule with colour 0.
      uint16_t expected[16];
      for (int i = 0; i < 16; ++i) expected[i] = (q.pixels[size_t(i)] >> 12) ? q.pixels[size_t(i)] : 0;
      // Quad pixels go through the tint step even with colour 0, so the expected values take it
      // too and the comparison is about unpacking alone.
      TintPixels(expected, 16, 0);
      for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rs.Pixel(tex, cx + i % 4, cy + i / 4), expected[i]) << name << " pixel " << i;
    }
}

TEST_F(QuadPackageTest, PaletteAlphaPairWithOneVisiblePixelTakesOneColourEntry) {
  QuadPackageSpec spec = Frames(1);
  spec.coding = 0;
  spec.palette = {0x00102030, 0x00F0E0D0};
  QuadSpec q = SolidQuad(1, 0, 0, 0);
  // The top pair has one visible pixel and the bottom pair two. If the invisible pixel used up a
  // colour entry as well, the entries read for the bottom row would be out of step.
  q.pixels = {0xF123, 0x0000, 0xEFED, 0xEFED};
  spec.frames[0].quads = {q};
  int pkg = Package("pal.g16", WriteQuadPackage(spec));
  FrameInstance* inst = Instance(pkg, 0);
  ASSERT_NE(inst, nullptr);
  const FramePart& p = inst->parts[0];
  int tex = GetSpriteSurfaces().Surface(p.surface).texture;
  int cx = int(p.vertices[0].u * 256 + 0.5f), cy = int(p.vertices[0].v * 256 + 0.5f);
  // Group 0xF123, 0, 0xEFED, 0xEFED has an odd alpha: 0xF123 becomes opaque with its own colour.
  EXPECT_EQ(rs.Pixel(tex, cx, cy), 0xF123);
  EXPECT_EQ(rs.Pixel(tex, cx + 1, cy), 0x0000);
  EXPECT_EQ(rs.Pixel(tex, cx, cy + 1), 0xEFED);
  EXPECT_EQ(rs.Pixel(tex, cx + 1, cy + 1), 0xEFED);
}

TEST_F(QuadPackageTest, OneRequestBuildsTheWholeSegment) {
  int pkg = Package("seg.g16", WriteQuadPackage(Frames(10)));
  ASSERT_NE(Instance(pkg, 5), nullptr);
  SpriteSurfaces& ss = GetSpriteSurfaces();
  for (int f = 0; f < 10; ++f) {
    // FindInstance must look up without building, or the loop would hide what the request for
    // frame 5 did. With four frames a segment, 5 / 4 = 1 picks frames 4 to 7, and the expected
    // state matches that segment number.
    FrameInstance* inst = ss.FindInstance(FrameKey{int16_t(pkg), int16_t(f), 0, 0});
    EXPECT_EQ(inst != nullptr && inst->state == 1, f >= 4 && f <= 7) << f;
  }
  FrameInstance* last = Instance(pkg, 9);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->state, 2);  // segment 2 holds frames 8 and 9
  EXPECT_EQ(ss.FindInstance(FrameKey{int16_t(pkg), 8, 0, 0})->state, 2);
}

TEST_F(QuadPackageTest, ReducedLevelsTakeSmallerCells) {
  QuadPackageSpec spec = Frames(1);
  spec.frames[0].quads = {SolidQuad(3, 0, 0, 0xF0F0)};
  int pkg = Package("lvl.g16", WriteQuadPackage(spec));
  FrameInstance* l0 = manager->GetFrameInstance(pkg, 0, 0, 0);
  FrameInstance* l1 = manager->GetFrameInstance(pkg, 0, 0, 1);
  FrameInstance* l3 = manager->GetFrameInstance(pkg, 0, 0, 3);
  ASSERT_TRUE(l0 && l1 && l3);
  // Vertices 0 and 3 are opposite corners, and any offset common to both cancels in the
  // difference, leaving the cell's side in texels: 8 at level 0, 8 >> 1 = 4, and 8 >> 2 = 2.
  auto cell = [](FrameInstance* f) { return (f->parts[0].vertices[3].u - f->parts[0].vertices[0].u) * 256; };
  EXPECT_FLOAT_EQ(cell(l0), 8);
  EXPECT_FLOAT_EQ(cell(l1), 4);
  EXPECT_FLOAT_EQ(cell(l3), 2);  // level 3 is built as level 2
  EXPECT_EQ(l1->parts[0].vertices[3].x, 8);  // positions stay in frame pixels
  EXPECT_EQ(FirstTexel(l1), 0xF0F0);
}

TEST_F(QuadPackageTest, MalformedSegmentsFailToUnpack) {
  struct Case {
    const char* name;
    void (*spoil)(QuadPackageSpec&);
  } cases[] = {
      {"exponent 0", [](QuadPackageSpec& s) { s.frames[0].quads[0].e = 0; s.frames[0].quads[0].pixels.resize(2); }},
      {"exponent 9", [](QuadPackageSpec& s) { s.frames[0].quads[0] = SolidQuad(9, 0, 0, 0xF000); }},
  };
  for (const Case& c : cases) {
    QuadPackageSpec spec = Frames(1);
    c.spoil(spec);
    int pkg = Package(std::string(c.name) + ".g16", WriteQuadPackage(spec));
    EXPECT_EQ(Instance(pkg, 0), nullptr) << c.name;
  }
  // A method with packing 3 or colour coding 1.
  for (uint8_t method : {uint8_t(3), uint8_t(1 << 2)}) {
    Bytes file = WriteQuadPackage(Frames(1));
    // The low four bits of byte 21 hold the method, packing in bits 0 and 1 and colour coding in
    // bits 2 and 3; the high four bits are kept as written.
    file[21] = uint8_t((file[21] & 0xF0) | method);
    int pkg = Package("method" + std::to_string(method) + ".g16", file);
    EXPECT_EQ(Instance(pkg, 0), nullptr) << int(method);
  }
  // A truncated file still opens (its header is whole) but its segment is gone.
  Bytes cut = WriteQuadPackage(Frames(4));
  cut.resize(40);
  int pkg = Package("cut.g16", cut);
  EXPECT_EQ(Instance(pkg, 0), nullptr);
  EXPECT_EQ(manager->GetFrameCount(pkg), 4);
}

TEST_F(QuadPackageTest, NonUniformPackageReadsItsFrameRecords) {
  QuadPackageSpec spec = Frames(5);
  spec.magic = "GN16";
  // Segments of 3 and 2 frames cover the five frames and put frame 4 in segment 1.
  spec.segmentFrames = {3, 2};
  for (int i = 0; i < 5; ++i) spec.frames[size_t(i)].width = 10 + i, spec.frames[size_t(i)].height = 20 + i;
  int pkg = Package("gn.g16", WriteQuadPackage(spec));
  EXPECT_EQ(manager->GetPackageTag(pkg), int32_t(FourCC("GN16")));
  EXPECT_EQ(manager->GetFrameWidth(pkg, 4), 14);
  EXPECT_EQ(manager->GetFrameHeight(pkg, 3), 23);
  EXPECT_EQ(manager->GetFrameWidth(pkg, -1), 0);
  FrameInstance* inst = Instance(pkg, 4);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->state, 1);
  EXPECT_EQ(inst->rect.x, 4);
}

TEST_F(QuadPackageTest, UnloadedPackageMapsAgainOnItsNextQuery) {
  int pkg = Package("again.g16", WriteQuadPackage(Frames(3)));
  ASSERT_EQ(manager->GetFrameCount(pkg), 3);
  SpritePackage* p = manager->GetPackage(pkg);
  p->Unload();
  EXPECT_FALSE(p->file.IsMapped());
  // The query itself maps the file again, with no LoadPackage call in between; the answer 1 is
  // frame 2's single quad.
  EXPECT_EQ(p->GetPartCount(2), 1);
  EXPECT_TRUE(p->file.IsMapped());
  EXPECT_NE(Instance(pkg, 2), nullptr);
}

TEST_F(QuadPackageTest, CompressedG17FilesYieldNoPackage) {
  Bytes data(100, 'g');
  Bytes block = LzoBlock(data.data(), data.size(), 2);
  int pkg = Package("thing.G17", block);
  EXPECT_FALSE(manager->LoadPackage(pkg, nullptr));
  EXPECT_EQ(manager->GetPackageTag(pkg), -1);
}

}  // namespace
