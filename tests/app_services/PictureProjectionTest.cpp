// The picture placement: the reset scale, the cube mapping's dropped and blended axes, and the right-button
// drag with its modifiers, driven through the key and cursor state the window layer feeds.
#include <gtest/gtest.h>

#include <cmath>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "platform/win/KeyState.h"

namespace {

// Picture coordinates of a screen or plane point under the current PictureMatrix.
Vector4D Mapped(float x, float y) {
  Vector4D p(x, y, 0.0f, 1.0f);
  p.mul(PictureMatrix);
  return p;
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearKeyState();
    PictureMatrix = Matrix4D::identity;
    PictureMappingType = 1;
  }
  void TearDown() override {
    platform::ClearKeyState();
    PictureMappingType = 0;
  }
  static void SizedPicture(TexImage& picture, int w, int h) {
    picture.Width = w;
    picture.Height = h;
  }
};

TEST_F(PictureTest, ResetMakesOneScreenPixelOnePicturePixel) {
  PictureRotation = 2.0f;
  PictureScale = 3.0f;
  PicturePan = Vector3D(4, 5, 0);
  TexImage picture;
  SizedPicture(picture, 512, 256);
  ResetPictureMatrix(picture);
  const Vector4D centre = Mapped(256, 128);
  EXPECT_FLOAT_EQ(centre.x, 0.5f);
  EXPECT_FLOAT_EQ(centre.y, 0.5f);
  EXPECT_EQ(PictureRotation, 0.0f);
  EXPECT_EQ(PictureScale, 1.0f);
  EXPECT_EQ(PicturePan.x, 0.0f);
}

TEST_F(PictureTest, ResetWithAnEmptyPictureClearsTotalsButKeepsTheMatrix) {
  PictureMatrix.st(Vector3D(2, 3, 1), Vector3D(7, 8, 0));
  const Matrix4D before = PictureMatrix;
  PictureScale = 4.0f;
  TexImage empty;
  SizedPicture(empty, 0, 256);
  ResetPictureMatrix(empty);
  EXPECT_EQ(PictureScale, 1.0f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(PictureMatrix.m[i][j], before.m[i][j]);
}

TEST_F(PictureTest, CubeMappingDropsTheStrictlyDominantAxis) {
  struct Case {
    Vector3D normal;
    float x, y;
  };
  const Case cases[] = {
      {{-1.0f, 0.2f, 0.3f}, 3, 4},   // x dominant: (y, z)
      {{0.2f, 1.0f, 0.3f}, -2, 4},   // y dominant: (-x, z)
      {{0.2f, 0.3f, -1.0f}, 2, 3},   // z dominant: (x, y)
      {{1.0f, 1.0f, 0.2f}, 2, 3},    // no strictly largest component: unchanged
      {{0.0f, 0.0f, 0.0f}, 2, 3},
  };
  for (const Case& c : cases) {
    Vector3D p(2, 3, 4);
    ProjectToPicture(p, c.normal);
    EXPECT_EQ(p.x, c.x) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    EXPECT_EQ(p.y, c.y) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
  }
}

TEST_F(PictureTest, BlendedCubeMappingWeighsTheSecondAxisAboveThreeQuarters) {
  struct Case {
    Vector3D normal;
    float x, y;              // primary
    bool second;             // second written
    float sx, sy, weight;    // second mapping
  };
  const Case cases[] = {
      {{1.0f, 0.8f, 0.0f}, 3, 4, true, -2, 4, 0.1f},
      {{1.0f, 0.9f, 0.9f}, 3, 4, true, 2, 3, 0.3f},    // tie below x: z-axis
      {{0.9f, 1.0f, 0.9f}, -2, 4, true, 2, 3, 0.3f},   // tie below y: z-axis
      {{0.9f, 0.9f, 1.0f}, 2, 3, true, -2, 4, 0.3f},   // tie below z: y-axis
      {{0.0f, -1.0f, 0.75f}, -2, 4, false, 0, 0, 0},   // exactly 0.75: not blended
      {{1.0f, 1.0f, 0.2f}, 2, 3, false, 0, 0, 0},      // no dominant axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.normal.x << " " << c.normal.y << " " << c.normal.z);
    Vector4D p(2, 3, 4, 1), second(-9, -9, 0, 0);
    ProjectToPictureBlended(p, second, c.normal);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
    if (c.second) {
      EXPECT_FLOAT_EQ(second.x, c.sx);
      EXPECT_FLOAT_EQ(second.y, c.sy);
      EXPECT_NEAR(second.z, c.weight, 1e-6f);
    } else {
      EXPECT_EQ(second.x, -9.0f);
      EXPECT_EQ(second.z, 0.0f);
    }
  }
}

// The painting material's texels are sampled where SamplePictureAt puts a world point: the blended
// mapping of that point, with the second mapping's weight zero when it is not blended; the point's own
// fourth value and any stale second mapping play no part.
TEST_F(PictureTest, SamplePictureAtIsTheBlendedMappingOfTheWorldPoint) {
  for (const Vector3D normal : {Vector3D(1.0f, 0.8f, 0.0f), Vector3D(0.0f, -1.0f, 0.75f)}) {
    SCOPED_TRACE(testing::Message() << normal.x << " " << normal.y << " " << normal.z);
    Vector4D a(7, 7, 7, 7), b(-9, -9, 5, 5);
    SamplePictureAt(Vector3D(2, 3, 4), normal, a, b);
    Vector4D p(2, 3, 4, 0), second(0, 0, 0, 0);
    ProjectToPictureBlended(p, second, normal);
    EXPECT_FLOAT_EQ(a.x, p.x);
    EXPECT_FLOAT_EQ(a.y, p.y);
    EXPECT_FLOAT_EQ(b.x, second.x);
    EXPECT_FLOAT_EQ(b.y, second.y);
    EXPECT_FLOAT_EQ(b.z, second.z);
  }
  // Two different points of a picture's plane land on different picture coordinates (not all at 0, 0).
  Vector4D a1, b1, a2, b2;
  SamplePictureAt(Vector3D(1, 2, 0), Vector3D(0, 0, 1), a1, b1);
  SamplePictureAt(Vector3D(5, 6, 0), Vector3D(0, 0, 1), a2, b2);
  EXPECT_NE(a1.x, a2.x);
  EXPECT_NE(a1.y, a2.y);
}

TEST_F(PictureTest, RightDragWithModifiersPansRotatesScalesOrStretches) {
  // The drag starts at (10, 20) and moves by (50, 10): f = 0.5. The probe lies at (2, 2) from the anchor.
  struct Case {
    const char* what;
    int keys[2];
    float x, y;
  };
  const Case cases[] = {
      {"no modifier pans", {0, 0}, 12 - 50, 22 - 10},
      {"Ctrl and Shift stretch", {VK_LCONTROL, VK_LSHIFT}, 13, 21},
      {"Shift scales", {VK_LSHIFT, 0}, 13, 23},
      {"Alt does nothing", {VK_LMENU, 0}, 12, 22},
      {"Alt with Ctrl does nothing", {VK_LMENU, VK_LCONTROL}, 12, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearKeyState();
    PictureMatrix = Matrix4D::identity;
    TexImage picture;
    platform::SetCursorPos(10, 20);
    UpdatePictureDrag(picture);  // no button: the anchor follows the cursor
    for (int k : c.keys)
      if (k) platform::SetKeyDown(k, true);
    platform::SetMouseButton(VK_RBUTTON, true);
    platform::SetCursorPos(60, 30);
    UpdatePictureDrag(picture);
    const Vector4D probe = Mapped(12, 22);
    EXPECT_NEAR(probe.x, c.x, 1e-4f);
    EXPECT_NEAR(probe.y, c.y, 1e-4f);
  }
}

TEST_F(PictureTest, CtrlDragTurnsAboutTheAnchorAndTotalsAccumulate) {
  TexImage picture;
  ResetPictureMatrix(picture);
  PictureMatrix = Matrix4D::identity;
  platform::SetCursorPos(10, 20);
  UpdatePictureDrag(picture);
  platform::SetKeyDown(VK_LCONTROL, true);
  platform::SetMouseButton(VK_RBUTTON, true);
  platform::SetCursorPos(60, 80);
  UpdatePictureDrag(picture);
  platform::SetCursorPos(35, 0);
  UpdatePictureDrag(picture);  // back by 25: the anchor stays where the drag began
  EXPECT_FLOAT_EQ(PictureRotation, 0.25f);
  const Vector4D anchor = Mapped(10, 20), probe = Mapped(13, 24);
  EXPECT_NEAR(anchor.x, 10, 1e-4f);
  EXPECT_NEAR(anchor.y, 20, 1e-4f);
  EXPECT_NEAR(std::hypot(probe.x - 10, probe.y - 20), 5.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(std::atan2(probe.y - 20, probe.x - 10) - std::atan2(4.0f, 3.0f)), 0.25f, 1e-4f);
  // Released: a pan by the horizontal and vertical movement sums into the total.
  platform::ClearKeyState();
  platform::SetCursorPos(0, 0);
  UpdatePictureDrag(picture);
  platform::SetMouseButton(VK_RBUTTON, true);
  platform::SetCursorPos(5, 7);
  UpdatePictureDrag(picture);
  EXPECT_EQ(PicturePan.x, -5.0f);
  EXPECT_EQ(PicturePan.y, 7.0f);
}

}  // namespace

namespace {

TEST(ColorVector, BytesMapToComponentsAndRoundingSpillsWithoutClamping) {
  const Vector4D v = ColorToVector4D(0x80C04020u);
  EXPECT_EQ(v.x, 32.0f);   // blue
  EXPECT_EQ(v.y, 64.0f);   // green
  EXPECT_EQ(v.z, 192.0f);  // red
  EXPECT_EQ(v.w, 128.0f);  // alpha
  EXPECT_EQ(Vector4DToColor(Vector4D(31.6f, 63.5f, 191.7f, 127.5f)), 0x80C04020u);
  EXPECT_EQ(Vector4DToColor(Vector4D(256, 0, 0, 0)), 0x00000100u);
  EXPECT_EQ(Vector4DToColor(Vector4D(-1, 1, 0, 0)), 0x000000FFu);
  EXPECT_EQ(Vector4DToColor(Vector4D(0, 0, 0, 256)), 0x00000000u);
  // A component that is not a number or lies past 64 bits (a composition of corrupt texels) wraps into the
  // bytes above its own like any other out-of-range value, and leaves the ones below as they are.
  for (const float far : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f}) {
    SCOPED_TRACE(far);
    EXPECT_EQ(Vector4DToColor(Vector4D(1, 2, 3, far)) & 0x00FFFFFFu, 0x00030201u);
    EXPECT_EQ(Vector4DToColor(Vector4D(1, 2, far, 0)) & 0x0000FFFFu, 0x00000201u);
  }
}

// Each component rounds as std::llround does (halves away from zero), at the edges where a hand-made rounding
// goes wrong: just below a half, halves of both signs, the float grid's coarse end and past it (where every
// float is whole).
TEST(ColorVector, ComponentsRoundAsTheLibraryDoes) {
  const float values[] = {0.0f,       -0.0f,     0.49999997f, 0.5f,       1.5f,       2.5f,     -0.5f,
                          -1.5f,      -0.49999997f, 254.5f,  255.49998f, 127.50001f, 8388607.5f, 8388608.0f,
                          -8388607.5f, 16777216.0f, 33554436.0f, -33554436.0f};
  for (const float x : values) {
    const int64_t expected = std::llround(x);
    const uint32_t want = uint32_t(uint64_t(expected + expected * 256 + expected * 65536 + expected * 16777216));
    EXPECT_EQ(Vector4DToColor(Vector4D(x, x, x, x)), want) << x;
  }
}

}  // namespace
