// The fill preview's patch: the dome, its normals and packing, and the upload into the two textures
// through a recording render system.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/NullRenderSystem.h"
#include "tools/fill/FillPreviewImage.h"

namespace {

// Textures as byte buffers with a pitch of their own per texture; locks of a chosen id can fail.
struct TextureRecorder : NullRenderSystem {
  struct Tex {
    std::string name;
    int w = 0, h = 0, pitch = 0;
    std::vector<uint8_t> bytes;
    bool deleted = false;
  };
  std::vector<Tex> created;
  int failLock = -2;
  int locks = 0;
  int extraPitch = 0;  // grows with every texture made, so the two pitches differ

  int CreateTexture(const char* name, int width, int height, int, int, int, bool, int, bool) override {
    Tex t;
    t.name = name;
    t.w = width;
    t.h = height;
    t.pitch = width * 4 + extraPitch;
    extraPitch += 64;
    t.bytes.assign(size_t(t.pitch) * size_t(height), 0xEE);
    created.push_back(t);
    return int(created.size() - 1);
  }
  bool DeleteTexture(int id) override {
    created.at(size_t(id)).deleted = true;
    return true;
  }
  void* LockTexture(int id, int* pitch, int) override {
    ++locks;
    if (id == failLock || id < 0) return nullptr;
    *pitch = created.at(size_t(id)).pitch;
    return created.at(size_t(id)).bytes.data();
  }
  void UnlockTexture(int, int) override {}

  uint32_t Texel(int id, int row, int column) const {
    uint32_t v;
    std::memcpy(&v, created[size_t(id)].bytes.data() + size_t(row) * created[size_t(id)].pitch + column * 4, 4);
    return v;
  }
};

struct FillPreviewImageTest : ::testing::Test {
  TextureRecorder rs;
  IRenderSystem* previous = IRS;
  void SetUp() override { IRS = &rs; }
  void TearDown() override { IRS = previous; }
};

TEST_F(FillPreviewImageTest, BuildMakesTheTexturesOnceAndFreeDeletesThem) {
  {
    FillPreviewImage image;
    image.Build(128, 128);
    image.Build(128, 128);
    ASSERT_EQ(rs.created.size(), 2u);
    EXPECT_EQ(rs.created[0].name, "filtmc128x128");
    EXPECT_EQ(rs.created[1].name, "filtmn128x128");
    EXPECT_EQ(image.ColorTexture, 0);
    EXPECT_EQ(image.NormalTexture, 1);
    image.Build(64, 32);  // another size: rebuilt
    ASSERT_EQ(rs.created.size(), 4u);
    EXPECT_TRUE(rs.created[0].deleted && rs.created[1].deleted);
    EXPECT_EQ(rs.created[2].name, "filtmc64x32");
    EXPECT_EQ(image.Width, 64);
    EXPECT_EQ(image.Height, 32);
  }
  EXPECT_TRUE(rs.created[2].deleted && rs.created[3].deleted);  // the destructor frees
}

TEST_F(FillPreviewImageTest, DomeHeightsAndBorderNormals) {
  FillPreviewImage image;
  image.Build(128, 128);
  // The centre stays near 1 after smoothing; its height byte is full.
  EXPECT_NEAR(image.At(64, 64).Position.y, 1.0f, 0.01f);
  EXPECT_EQ(image.At(64, 64).HeightByte, 255);
  // Far outside the radius (0.45 * 128) nothing is raised, and the corner keeps its plain offsets.
  EXPECT_EQ(image.At(0, 0).Position.y, 0.0f);
  EXPECT_EQ(image.At(0, 0).HeightByte, 0);
  EXPECT_FLOAT_EQ(image.At(0, 0).Position.x, -64.0f / (128 * 0.45f));
  EXPECT_EQ(image.At(5, 5).HeightByte, 0);
  // Inside, the dome's normal is (right x forward): down at the top, leaning inwards on the side, so a
  // negative depth along it raises the ball.
  EXPECT_NEAR(image.At(64, 64).Normal.y, -1.0f, 0.01f);
  EXPECT_LT(image.At(64, 100).Normal.x, -0.3f);
  for (int k : {0, 50, 127}) {
    EXPECT_EQ(image.At(0, k).Normal.y, 1.0f);
    EXPECT_EQ(image.At(127, k).Normal.y, 1.0f);
    EXPECT_EQ(image.At(k, 0).Normal.y, 1.0f);
  }
}

TEST_F(FillPreviewImageTest, EncodedNormalsPackWithTheHeightByte) {
  FillPreviewImage image;
  image.Build(16, 16);
  for (int j = 0; j < 16; ++j)
    for (int k = 0; k < 16; ++k) image.At(j, k).Displaced = Vector3D(float(k), 0.0f, float(j));
  image.At(3, 3).HeightByte = 77;
  image.EncodeNormals();
  // Border: (128, 255, 128) lowest byte first, the height byte on top.
  EXPECT_EQ(image.At(0, 7).PackedNormal, 0x0080FF80u | (uint32_t(image.At(0, 7).HeightByte) << 24));
  // A flat displaced surface packs its upward normal too; the operand order keeps it up, not down.
  EXPECT_EQ(image.At(3, 3).PackedNormal & 0x00FFFFFFu, 0x0080FF80u);
  EXPECT_EQ(image.At(3, 3).PackedNormal >> 24, 77u);
}

TEST_F(FillPreviewImageTest, UploadWritesEachTextureWithItsOwnPitch) {
  FillPreviewImage image;
  image.Build(8, 4);
  ASSERT_NE(rs.created[0].pitch, rs.created[1].pitch);
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 8; ++k) {
      image.At(j, k).Color = 0x11000000u + uint32_t(j * 256 + k);
      image.At(j, k).PackedNormal = 0x22000000u + uint32_t(j * 256 + k);
    }
  image.Upload();
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(rs.Texel(0, j, k), 0x11000000u + uint32_t(j * 256 + k)) << j << "," << k;
      EXPECT_EQ(rs.Texel(1, j, k), 0x22000000u + uint32_t(j * 256 + k)) << j << "," << k;
    }
}

TEST_F(FillPreviewImageTest, AFailedLockWritesNothing) {
  for (int failing : {0, 1}) {
    TextureRecorder local;
    IRS = &local;
    FillPreviewImage image;
    image.Build(8, 8);
    for (int i = 0; i < 64; ++i) image.Cells[i].Color = image.Cells[i].PackedNormal = 0x12345678u;
    local.failLock = failing;
    image.Upload();
    for (const auto& t : local.created)
      for (uint8_t b : t.bytes) ASSERT_EQ(b, 0xEE) << "failing lock " << failing;
    if (failing == 0) EXPECT_EQ(local.locks, 1);  // the normal texture is not even locked
    image.Free();
    IRS = &rs;
  }
}

}  // namespace
