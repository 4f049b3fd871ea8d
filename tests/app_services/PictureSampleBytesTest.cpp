// The picture over a pen footprint as bytes: every texel of a patch of a sphere projected through the cube
// mapping (blended near the cube's edges) and sampled from 32-bit and 8-bit pictures, plus single samples at
// awkward coordinates (negative, on a texel's edge, past the integer range, not a number). The hashes were
// taken from the sampling before it was reworked for speed; the float bits of every result go into them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "platform/win/Thread.h"

namespace {

struct Hash {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Add(const Vector4D& v) { Add(&v, sizeof v); }
};

class PictureSampleBytesTest : public ::testing::Test {
 protected:
  void SetUp() override { PictureMappingType = 1; }
  void TearDown() override {
    platform::SetProcessorCountForTests(0);
    PictureMappingType = 0;
    PictureMatrix = Matrix4D::identity;
  }

  // A picture of w x h texels of scattered colours (32-bit) or greys (8-bit).
  static void MakePicture(TexImage& picture, int w, int h, bool grey) {
    picture.Width = w;
    picture.Height = h;
    const size_t n = size_t(w) * size_t(h);
    if (grey) {
      picture.Pixels8 = new uint8_t[n];
      for (size_t i = 0; i < n; ++i) picture.Pixels8[i] = uint8_t(i * 2654435761u >> 13);
    } else {
      picture.Pixels = new uint32_t[n];
      for (size_t i = 0; i < n; ++i) picture.Pixels[i] = uint32_t(i * 2654435761u) ^ uint32_t(i << 7);
    }
  }

  // Projects and samples a side x side patch of a sphere of radius 300 that crosses a cube edge, the
  // picture turned and scaled as a user would; hashes the projected coordinates and the samples.
  static uint64_t Footprint(const TexImage& picture, int side) {
    ResetPictureMatrix(picture);
    RotatePictureMatrix(100, 100, 0.3f);
    ScalePictureMatrix(40, 60, 1.7f, 0.6f);
    Hash hash;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const float a = 0.4f + 0.6f * float(x) / float(side), b = -0.3f + 0.6f * float(y) / float(side);
        const Vector3D n(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
        Vector4D p(n.x * 300, n.y * 300, n.z * 300, 1.0f), second(0, 0, 0, 0);
        ProjectToPictureBlended(p, second, n);
        hash.Add(p);
        hash.Add(second);
        hash.Add(picture.SampleBlend(p, second));
      }
    return hash.h;
  }

  // 20,000 points around a sphere (every cube face and edge), moved by multiples of `spread`, sampled in
  // one call with 1, 3 and 8 processors against one point at a time.
  static void ExpectManyEqualOneByOne(const TexImage& picture, float spread) {
    ResetPictureMatrix(picture);
    RotatePictureMatrix(10, 20, -0.7f);
    std::vector<Vector3D> points, normals;
    for (int i = 0; i < 20000; ++i) {
      const float a = 0.001f * float(i), b = std::sin(0.37f * float(i));
      const Vector3D n(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
      normals.push_back(n);
      points.push_back(Vector3D(n.x * 40 + spread * float(i % 7), n.y * 40, n.z * 40 - spread * float(i % 5)));
    }
    std::vector<Vector4D> expected(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      Vector4D a, b;
      SamplePictureAt(points[i], normals[i], a, b);
      expected[i] = picture.SampleBlend(a, b);
    }
    for (int processors : {1, 3, 8}) {
      platform::SetProcessorCountForTests(processors);
      std::vector<Vector4D> got(points.size(), Vector4D(-1, -1, -1, -1));
      SamplePictureAtPoints(picture, points.data(), normals.data(), int32_t(points.size()), got.data());
      EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(Vector4D)), 0)
          << processors << " processors, spread " << spread;
    }
  }
};

TEST_F(PictureSampleBytesTest, FootprintSamplesKeepTheirBits) {
  struct Case {
    int w, h;
    bool grey;
    uint64_t expected;
  } cases[] = {{512, 512, false, 0x07c74e06a72a341full}, {37, 23, false, 0x77db045081c61619ull}, {64, 48, true, 0x228c133bf1e0e28eull}};
  for (const Case& c : cases) {
    TexImage picture;
    MakePicture(picture, c.w, c.h, c.grey);
    EXPECT_EQ(Footprint(picture, 96), c.expected) << c.w << " x " << c.h << (c.grey ? " grey" : "");
  }
}

// Many points in one call give each point's own sample, bit for bit, on one processor or spread over several.
TEST_F(PictureSampleBytesTest, PointsSampledAtOnceEqualOneByOne) {
  TexImage picture;
  MakePicture(picture, 53, 41, false);
  ExpectManyEqualOneByOne(picture, 1.0f);
  SamplePictureAtPoints(picture, nullptr, nullptr, 0, nullptr);  // nothing asked: nothing touched
}

// The same from an 8-bit picture (texel centres on the grid's corners, grey in three channels), and with
// points scattered so far that many of their coordinates leave the integer range (the one-point path).
TEST_F(PictureSampleBytesTest, GreyPointsSampledAtOnceEqualOneByOne) {
  for (const float spread : {1.0f, 3e10f}) {
    TexImage picture;
    MakePicture(picture, 29, 47, true);
    ExpectManyEqualOneByOne(picture, spread);
  }
}

TEST_F(PictureSampleBytesTest, AwkwardCoordinatesKeepTheirBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float coords[] = {0.0f,       -0.0f,        0.5f / 37,  1.0f,      -1.0f,  0.99999994f, -1e-9f,  1e-9f,
                          2.5f,       -3.25f,       123456.7f,  -8388607.5f, 3e9f, -3e9f,       1e30f,   nan,
                          inf,        -inf,         0.7734f,    -0.2265f};
  const float weights[] = {0.0f, -0.5f, 0.25f, 1.0f, 0.999f};
  for (bool grey : {false, true}) {
    TexImage picture;
    MakePicture(picture, 37, 23, grey);
    Hash hash;
    for (float u : coords)
      for (float v : coords) {
        hash.Add(picture.SampleBilinear(u, v));
        for (float k : weights) hash.Add(picture.SampleBlend(Vector4D(u, v, 0, 0), Vector4D(v, u * 0.5f, k, 0)));
      }
    EXPECT_EQ(hash.h, grey ? 0xadd388bb17728e7full : 0xd699812a33603419ull) << std::hex << (grey ? "grey" : "colour");
  }
}

}  // namespace
