/*
 * Builds small mesh sprite packages in memory and checks what the sprite manager makes of them:
 * header fields, decoded texels, depth, hit tests, tints and the refusal of damaged tables. A spec
 * describes a package, WriteMeshPackage turns it into bytes, Package registers them under a file
 * name, and a frame request by the returned number does the decoding. The GP2 tests share that
 * path, but their pages go through a ring of textures and their instances are limited until
 * EndFrame, so the order of requests matters there.
 */
#include <gtest/gtest.h>

#include "world/FrameInstance.h"
#include "world/GP2Package.h"
#include "world/GU2DPackage.h"
#include "world/SpriteTestSupport.h"

namespace {

class MeshPackageTest : public SpriteFixture {
 protected:
  static MeshPageSpec Page(int side, uint16_t pixel) {
    MeshPageSpec p;
    p.width = p.height = side;
    p.pixels.assign(size_t(side) * size_t(side), pixel);
    return p;
  }
  MeshPackageSpec OneQuad(int side = 16, uint16_t pixel = 0xF0F0) {
    MeshPackageSpec spec;
    spec.pages.push_back(Page(side, pixel));
    spec.frames.push_back(QuadMeshFrame(0, side, 2, 3));
    return spec;
  }
  FrameInstance* Instance(int pkg, int f, uint32_t colour = 0, int level = 0) {
    return manager->GetFrameInstance(pkg, f, colour, level);
  }
  // The surfaces are 256 texels on a side and u, v carry a half-texel offset, so cutting the
  // product to an int lands on the intended texel: 192 / 256 + 1 / 512 gives 192.5, then 192.
  uint16_t TexelUnder(FrameInstance* inst, int vertex) {
    const FramePart& p = inst->parts[0];
    int tex = GetSpriteSurfaces().Surface(p.surface).texture;
    return rs.Pixel(tex, int(p.vertices[vertex].u * 256), int(p.vertices[vertex].v * 256));
  }
};

TEST_F(MeshPackageTest, VersionSelectsTheHeaderSizeAndVertexColours) {
  MeshPackageSpec v5 = OneQuad();
  v5.version = 5;
  MeshPackageSpec v6 = OneQuad();
  v6.version = 6;
  MeshPackageSpec coloured = OneQuad();
  coloured.flags = 1;
  for (auto& v : coloured.frames[0].parts[0].vertices) v.colour = 0x80FF0000;
  int a = Package("v5.g2D", WriteMeshPackage(v5));
  int b = Package("v6.g2D", WriteMeshPackage(v6));
  int c = Package("col.g2D", WriteMeshPackage(coloured));
  ASSERT_EQ(manager->GetPackageTag(a), int32_t(FourCC("GU2D")));
  ASSERT_TRUE(manager->LoadPackage(b, nullptr));
  EXPECT_EQ(static_cast<GU2DPackage*>(manager->GetPackage(a))->headerSize, 57u);
  EXPECT_EQ(static_cast<GU2DPackage*>(manager->GetPackage(b))->headerSize, 58u);
  FrameInstance* fa = Instance(a, 0);
  FrameInstance* fb = Instance(b, 0);
  FrameInstance* fc = Instance(c, 0);
  ASSERT_TRUE(fa && fb && fc);
  EXPECT_EQ(fa->rect.x, 2);
  EXPECT_EQ(fa->rect.w, fb->rect.w);
  // Package b stores no vertex colours, so its vertices get the default 0xFF808080; package c sets
  // flag 1 and keeps its stored 0x80FF0000.
  EXPECT_EQ(fb->parts[0].vertices[1].colour, 0xFF808080u);
  EXPECT_EQ(fc->parts[0].vertices[1].colour, 0x80FF0000u);
  EXPECT_FALSE(manager->PackageHasColours(b));
  EXPECT_TRUE(manager->PackageHasColours(c));
  EXPECT_EQ(TexelUnder(fb, 0), 0xF0F0);
}

TEST_F(MeshPackageTest, PageCellShrinksWithTheLevel) {
  int pkg = Package("big.g2D", WriteMeshPackage(OneQuad(128)));
  FrameInstance* f = Instance(pkg, 0, 0, 1);
  ASSERT_NE(f, nullptr);
  // A fresh surface places its first exponent-6 cell at (192, 192); the half-texel offset follows.
  EXPECT_FLOAT_EQ(f->parts[0].vertices[0].u, 192.0f / 256 + 1.0f / 512);
  // 128 texels at level 1 become a cell of 64. Both ends carry the same half-texel offset, so the
  // right edge lies at 256 / 256 + 1 / 512, slightly past 1.
  EXPECT_FLOAT_EQ(f->parts[0].vertices[3].u, (192.0f + 64) / 256 + 1.0f / 512);
}

TEST_F(MeshPackageTest, RunCodesFlagTheNextPixelsOdd) {
  MeshPackageSpec spec = OneQuad(2);
  MeshPageSpec& page = spec.pages[0];
  page.format = 2;
  // Palette of 6 entries; code 0x28 (index 5, level 0) flags 5, three codes 0x0B (index 1, level 3), then
  // one plain code 0x0A (index 1, level 2) while 2 flags remain.
  page.raw = {5, 0, 0, 0, 0xF0, 0x10, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x40, 0x50, 0x28, 0x0B, 0x0B, 0x0B, 0x0A};
  int pkg = Package("codes.g2D", WriteMeshPackage(spec));
  FrameInstance* f = Instance(pkg, 0);
  ASSERT_NE(f, nullptr);
  const FramePart& p = f->parts[0];
  int tex = GetSpriteSurfaces().Surface(p.surface).texture;
  int x = int(p.vertices[0].u * 256), y = int(p.vertices[0].v * 256);
  // Code 0x28 writes no pixel of its own, so five codes fill four pixels. Entry 1 is F0 10 20, cut
  // to four bits a channel as F12, and a flagged pixel gets alpha 2 x level + 1, here 2 x 3 + 1 =
  // 7.
  EXPECT_EQ(rs.Pixel(tex, x, y), 0x7F12);
  EXPECT_EQ(rs.Pixel(tex, x + 1, y), 0x7F12);
  EXPECT_EQ(rs.Pixel(tex, x, y + 1), 0x7F12);
  EXPECT_EQ(rs.Pixel(tex, x + 1, y + 1), 0x5F12);  // 2 x 2 + 1: a flag was still left
}

TEST_F(MeshPackageTest, PaletteIndexAndCompressedPagesDecode) {
  MeshPackageSpec spec = OneQuad(2);
  spec.pages[0].format = 1;
  spec.pages[0].compressed = true;
  // The first byte is the palette's entry count less one, then come two three-byte colours, one
  // index a pixel (0, 1, 1, 0) and one alpha nibble a pixel, high nibble first: F, 8, 4, C. Pixel
  // 1 is therefore alpha 8 with entry 1, A0 B0 C0, which gives 0x8ABC.
  spec.pages[0].raw = {1, 0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0, 0, 1, 1, 0, 0xF8, 0x4C};
  int pkg = Package("pal.g2D", WriteMeshPackage(spec));
  FrameInstance* f = Instance(pkg, 0);
  ASSERT_NE(f, nullptr);
  const FramePart& p = f->parts[0];
  int tex = GetSpriteSurfaces().Surface(p.surface).texture;
  int x = int(p.vertices[0].u * 256), y = int(p.vertices[0].v * 256);
  EXPECT_EQ(rs.Pixel(tex, x, y), 0xF123);
  EXPECT_EQ(rs.Pixel(tex, x + 1, y), 0x8ABC);
  EXPECT_EQ(rs.Pixel(tex, x, y + 1), 0x4ABC);
  EXPECT_EQ(rs.Pixel(tex, x + 1, y + 1), 0xC123);
}

TEST_F(MeshPackageTest, FlatDepthIsCentredToZero) {
  MeshPackageSpec flat = OneQuad();
  flat.frames[0] = QuadMeshFrame(0, 16, 0, 0, 4);
  MeshPackageSpec deep = OneQuad();
  // Raising one corner makes the depths run from 0 to 10; taking off the middle, 5, gives -5 to 5.
  // The flat frame has 4 throughout and so ends at 0, which counts as no depth.
  deep.frames[0].parts[0].vertices[3].z = 10;
  int a = Package("flat.g2D", WriteMeshPackage(flat));
  int b = Package("deep.g2D", WriteMeshPackage(deep));
  FrameInstance* fa = Instance(a, 0);
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(fa->zMin, 0);
  EXPECT_EQ(fa->zMax, 0);
  EXPECT_EQ(fa->parts[0].vertices[2].z, 0);
  EXPECT_FALSE(manager->PackageHasDepth(a));
  FrameInstance* fb = Instance(b, 0);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(fb->zMin, -5);
  EXPECT_EQ(fb->zMax, 5);
  EXPECT_TRUE(manager->PackageHasDepth(b));
  AABoundBox box;
  ASSERT_TRUE(manager->GetFrameBox(b, 0, &box, 0));
  EXPECT_EQ(box.minv.z, -5);
}

TEST_F(MeshPackageTest, LooseHitTestForgivesAMarginExactDoesNot) {
  int pkg = Package("hit.g2D", WriteMeshPackage(OneQuad(16)));
  FrameInstance* f = Instance(pkg, 0);
  ASSERT_NE(f, nullptr);
  // The triangle (2,3) (18,3) (2,19): barycentric -0.1 past its left edge is x = 2 - 1.6.
  EXPECT_EQ(MeshHitTest(f, 0.4f, 10, false), -2);
  EXPECT_EQ(MeshHitTest(f, 0.4f, 10, true), 0);
  EXPECT_EQ(MeshHitTest(f, 5, 5, true), -2);
  EXPECT_EQ(manager->HitTestFrame(pkg, 0, 0, 5, 5, true), -2);
  EXPECT_EQ(manager->HitTestFrame(pkg, 0, 0, 70, 5, false), 0);  // outside the frame rectangle
}

TEST_F(MeshPackageTest, TwoTintsBuildTwoInstancesAndTwoCells) {
  int pkg = Package("tint.g2D", WriteMeshPackage(OneQuad(16, 0x3123)));
  FrameInstance* plain = Instance(pkg, 0, 0);
  FrameInstance* red = Instance(pkg, 0, 0x00F00000);
  ASSERT_TRUE(plain && red);
  EXPECT_NE(plain, red);
  // Folding u and v into one number makes a move along either axis alone show up as a difference,
  // so the two tints are known to sit in different cells.
  EXPECT_NE(plain->parts[0].vertices[0].u + 10 * plain->parts[0].vertices[0].v,
            red->parts[0].vertices[0].u + 10 * red->parts[0].vertices[0].v);
  EXPECT_EQ(TexelUnder(red, 0), 0xF223);
  EXPECT_EQ(TexelUnder(plain, 0), 0x3123);  // pages are tinted only for a colour other than 0
  EXPECT_EQ(Instance(pkg, 0, 0x00F00000), red);
}

TEST_F(MeshPackageTest, DamagedTablesAreNotFollowed) {
  // The cases patch finished bytes at fixed places: the frame table starts at 58, the header size,
  // with 8 bytes before the frame's first part, and bytes 20 and 36 hold the offsets of the index
  // and page tables. A change to the header layout or to the default version must be followed
  // here.
  struct Case {
    const char* name;
    void (*spoil)(Bytes&);
  } cases[] = {
      {"page number",
       [](Bytes& b) {
         size_t part = 58 + 8;
         b[part] = 0xFF;
         b[part + 1] = 0x7F;
       }},
      {"vertex count",
       [](Bytes& b) {
         size_t part = 58 + 8;
         b[part + 6] = 0xFF;
         b[part + 7] = 0xFF;
         b[part + 8] = 0xFF;
       }},
      {"index",
       [](Bytes& b) {
         uint32_t at = uint32_t(b[20] | b[21] << 8);
         b[at] = 9;
       }},
      {"page width",
       [](Bytes& b) {
         uint32_t at = uint32_t(b[36] | b[37] << 8);
         b[at] = 0;
         b[at + 1] = 2;  // 512
       }},
      {"page taller than wide",
       [](Bytes& b) {
         uint32_t at = uint32_t(b[36] | b[37] << 8);
         b[at + 2] = 32;
       }},
      {"page not a power of two",
       [](Bytes& b) {
         uint32_t at = uint32_t(b[36] | b[37] << 8);
         b[at] = 12;
       }},
      {"frame part count",
       [](Bytes& b) {
         b[58 + 4] = 0xFF;
         b[58 + 5] = 0xFF;
       }},
  };
  for (const Case& c : cases) {
    Bytes file = WriteMeshPackage(OneQuad());
    c.spoil(file);
    int pkg = Package(std::string(c.name) + ".g2D", file);
    EXPECT_EQ(Instance(pkg, 0), nullptr) << c.name;
  }
}

class GP2Test : public MeshPackageTest {
 protected:
  // Pages 0..n-1 (texture bytes all = page number), one frame per page.
  MeshPackageSpec Pages(int n) {
    MeshPackageSpec spec;
    spec.gp2 = true;
    for (int i = 0; i < n; ++i) {
      MeshPageSpec p;
      p.width = p.height = 256;
      p.raw.assign(65536, uint8_t(i));
      spec.pages.push_back(p);
      MeshFrameSpec f = QuadMeshFrame(i, 32, int16_t(i), 0);
      // Width and height differ from the quad's side of 32, so a test can tell the frame's
      // recorded size from the extent of its vertices.
      f.width = 40;
      f.height = 50;
      spec.frames.push_back(f);
    }
    return spec;
  }
};

TEST_F(GP2Test, RingReusesItsSlotsInOrder) {
  ASSERT_EQ(GP2RingSize(), 4);
  int pkg = Package("ring.gp2", WriteMeshPackage(Pages(5)));
  ASSERT_TRUE(manager->LoadPackage(pkg, nullptr));
  auto* p = static_cast<GP2Package*>(manager->GetPackage(pkg));
  int tex[5];
  for (int i = 0; i < 5; ++i) tex[i] = p->CacheGP2Page(i);
  EXPECT_EQ(tex[4], tex[0]);  // page 4 went into slot 0
  EXPECT_NE(tex[1], tex[0]);
  EXPECT_EQ(rs.Pixel(tex[4], 0, 0), 0x0404);
  // A hit must not advance the ring. Page 1 has to be asked for before page 0, whose reload goes
  // into slot 1 and drops page 1.
  EXPECT_EQ(p->CacheGP2Page(1), tex[1]);  // still cached
  EXPECT_EQ(p->CacheGP2Page(0), tex[1]);  // page 0 was dropped and takes the next slot
}

TEST_F(GP2Test, InstancesAreFreshPerRequestAndBoundedPerFrame) {
  int pkg = Package("inst.gp2", WriteMeshPackage(Pages(1)));
  FrameInstance* a = Instance(pkg, 0);
  FrameInstance* b = Instance(pkg, 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->parts[0].texture, b->parts[0].texture);
  EXPECT_EQ(a->rect.w, 40);
  EXPECT_EQ(manager->GetFrameWidth(pkg, -2), 64);
  EXPECT_EQ(manager->GetFrameWidth(pkg, -1), 0);
  EXPECT_EQ(manager->GetFrameHeight(pkg, 0), 50);
  // Two instances are already taken, so this loop asks for more than are left and the next request
  // must fail; EndFrame below makes instances available again.
  for (int i = 0; i < GP2Package::kMaxInstances; ++i) Instance(pkg, 0);
  EXPECT_EQ(Instance(pkg, 0), nullptr);
  Rct r;
  manager->GetPackage(pkg)->GetFrameRect(&r, 0);
  EXPECT_EQ(r.w, 0);
  manager->EndFrame();
  EXPECT_NE(Instance(pkg, 0), nullptr);
}

TEST_F(GP2Test, ShortOrDamagedPagesAndLockFailuresFailTheFrame) {
  MeshPackageSpec spec = Pages(2);
  spec.pages[1].raw.resize(1000);  // unpacks to fewer than 65536 bytes
  int pkg = Package("bad.gp2", WriteMeshPackage(spec));
  EXPECT_NE(Instance(pkg, 0), nullptr);
  EXPECT_EQ(Instance(pkg, 1), nullptr);

  // A second package whose page has not been asked for yet, so that the request has to upload it
  // and runs into the refused lock.
  int other = Package("lock.gp2", WriteMeshPackage(Pages(1)));
  rs.RefuseLocks = true;
  EXPECT_EQ(Instance(other, 0), nullptr);
  rs.RefuseLocks = false;
  // The page was not left in a ring slot it does not hold: the next request uploads it.
  FrameInstance* f = Instance(other, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rs.Pixel(f->parts[0].texture, 0, 0), 0x0000);
}

}  // namespace
