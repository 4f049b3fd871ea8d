// Writes seed inputs for fuzz_sprites, fuzz_cblock and fuzz_flz into <folder>/sprites, <folder>/cblock and
// <folder>/flz: one package of every kind and packing, blocks of every method, FLZ payloads.
#include <filesystem>
#include <string>

#include "sprites/SpritePackageWriter.h"
#include "world/CompressedBlock.h"

// Each seed is a small spec or buffer built in memory, turned into bytes by its writer and stored
// by one lambda. A single counter numbers the files across all three folders, so a seed's name
// depends on the order of the calls: the sprites take 0 to 19 and cblock starts at 20. Without a
// folder argument it returns 2 before creating anything.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string root = argv[1];
  for (const char* sub : {"sprites", "cblock", "flz"}) std::filesystem::create_directories(root + "/" + sub);
  int n = 0;
  auto put = [&](const char* sub, const Bytes& b) {
    WriteFileBytes(root + "/" + sub + "/seed" + std::to_string(n++), b);
  };

  for (int packing : {0, 1, 2})
    for (int coding : {0, 3}) {
      QuadPackageSpec q;
      q.packing = packing;
      q.coding = coding;
      q.palette = {0x102030, 0xF0E0D0};
      q.interleave = packing == 1 ? 2 : 0;
      for (int f = 0; f < 5; ++f) {
        QuadFrameSpec fr;
        // f = 3 passes 3 and -3, so the five frames differ and negative values occur.
        fr.quads = {SolidQuad(2, f, -f, 0xF123), SolidQuad(1, 4, 4, 0x8ED0)};
        fr.width = fr.height = 8;
        q.frames.push_back(fr);
      }
      put("sprites", WriteQuadPackage(q));
      q.magic = "GN16";
      // 3 + 2 accounts for the five frames pushed above; a different frame count needs different
      // segments.
      q.segmentFrames = {3, 2};
      put("sprites", WriteQuadPackage(q));
    }
  put("sprites", Bytes{'G', 'U', '1', '5', 9, 0, 0, 0, 2});
  for (int format : {0, 1, 2})
    for (bool compressed : {false, true}) {
      MeshPackageSpec m;
      m.flags = format == 1 ? 1 : 0;
      MeshPageSpec p;
      p.width = p.height = 4;
      p.format = format;
      p.compressed = compressed;
      p.pixels.assign(16, 0xF0F0);
      // Format 0 leaves raw empty and has only the 16 pixels of its 4 x 4 page.
      if (format == 1)
        p.raw = {1, 0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0, 0,    1,    1,    0,    0,    1,    1,    0,   0,
                 1, 1,    0,    0,    1,    1,    0,    0xF8, 0x4C, 0xF8, 0x4C, 0xF8, 0x4C, 0xF8, 0x4C};
      if (format == 2)
        p.raw = {1,    0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0, 0x28, 0x0B, 0x0B, 0x0B, 0x0A,
                 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C};
      m.pages.push_back(p);
      m.frames.push_back(QuadMeshFrame(0, 4, 1, 2, 3));
      m.frames.push_back(QuadMeshFrame(0, 4, -3, 0, -2));
      put("sprites", WriteMeshPackage(m));
    }
  MeshPackageSpec gp2;
  gp2.gp2 = true;
  MeshPageSpec page;
  page.width = page.height = 256;
  // One byte for each of the 256 x 256 pixels.
  page.raw.assign(65536, 0x3C);
  gp2.pages.push_back(page);
  gp2.frames.push_back(QuadMeshFrame(0, 16, 0, 0));
  put("sprites", WriteMeshPackage(gp2));

  Bytes text;
  // The phrase has 18 characters, so the text repeats with that period and gives the packers long
  // matches.
  for (int i = 0; i < 3000; ++i) text.push_back(uint8_t("compression block "[i % 18]));
  for (int method : {1, 3}) {
    BlockCodec codec;
    codec.method = method;
    uint8_t* out = nullptr;
    uint32_t size = 0;
    // The bytes are copied before out is freed; a failed method writes no seed and shifts later
    // numbers down.
    if (CompressBlock(codec, &out, &size, text.data(), uint32_t(text.size()))) put("cblock", Bytes(out, out + size));
    FreeBlockData(out);
  }
  put("cblock", LzoBlock(text.data(), text.size(), 2));
  put("cblock", FlzBlock(text.data(), text.size()));
  Bytes flz = FlzEncode(text.data(), text.size());
  // Little-endian size: 3000 gives B8 0B 00 00. Only 16 bits are stored, so the text must stay
  // below 65536 bytes.
  Bytes withSize{uint8_t(text.size()), uint8_t(text.size() >> 8), 0, 0};
  withSize.insert(withSize.end(), flz.begin(), flz.end());
  put("flz", withSize);
  // Same layout by hand: size 1, then three payload bytes.
  put("flz", Bytes{1, 0, 0, 0, 0x00, 0x20, 0x80});
  put("flz", Bytes{8, 0, 0, 0, 0x00, 0x20, 0x90, 0x88, 0x64, 0x49, 0xC8});
  return 0;
}
