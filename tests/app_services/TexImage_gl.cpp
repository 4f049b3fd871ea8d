// CPU copies of real render-system textures on the OpenGL device: which formats are copied and how, the
// alpha rules by name and content, wrap-around bilinear sampling, blending two samples, and the picture's
// screen mapping through the render system's matrices.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "render_dx9/d3drender.h"
#include "engine_root/Camera.h"
#include "render_dx9/d3dtexture.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "support/GlRenderFixture.h"

namespace {

// The scratch data is a function static: it is built on the first call, before the render system
// is started, and stays until the process ends.
RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  return render_test::StartedRenderSystem();
}

class TexImageGl : public ::testing::Test {
 protected:
  // Starts the render system before a test body reaches for IRS.
  void SetUp() override { RS(); }

  // A one-level texture of the format, rows filled from `texels` (bytesPerPixel each, packed).
  static int Texture(const char* name, int w, int h, int format, const void* texels, int bytesPerPixel) {
    const int id = IRS->CreateTexture(name, w, h, format, 1, TEXKIND_MANAGED, false, 0, false);
    EXPECT_GE(id, 0) << name;
    // The locked rows may be longer than the packed ones, so the copy steps by the returned pitch
    // in the texture and by w * bytesPerPixel in the source.
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
    EXPECT_NE(bits, nullptr) << name;
    // A fatal gtest assertion cannot be used in a function that returns a value, so a failed lock
    // is recorded above and the copy is skipped here.
    if (!bits) return id;
    for (int y = 0; y < h; ++y)
      std::memcpy(bits + size_t(y) * pitch, static_cast<const uint8_t*>(texels) + size_t(y) * w * bytesPerPixel,
                  size_t(w) * bytesPerPixel);
    IRS->UnlockTexture(id, 0);
    return id;
  }
  static int Argb(const char* name, int w, int h, const std::vector<uint32_t>& texels) {
    return Texture(name, w, h, CF_ARGB8888, texels.data(), 4);
  }
};

// Components run from 0 to 255 with blue in x and alpha in w, so the tolerance is in steps of a
// colour byte.
void ExpectColour(const Vector4D& v, uint32_t expected, float tolerance = 1e-3f) {
  const Vector4D e = ColorToVector4D(expected);
  EXPECT_NEAR(v.x, e.x, tolerance);
  EXPECT_NEAR(v.y, e.y, tolerance);
  EXPECT_NEAR(v.z, e.z, tolerance);
  EXPECT_NEAR(v.w, e.w, tolerance);
}

TEST_F(TexImageGl, AlphaIsForcedOpaqueByNameOrWhenNoTexelHasAny) {
  struct Case {
    const char* name;
    std::vector<uint32_t> texels;
    std::vector<uint32_t> expected;
  };
  // The first two cases are opaque by extension, whatever its case, even where a texel has alpha
  // of its own. The last two share a neutral extension: with all alphas zero they become 0xFF, but
  // a single non-zero alpha keeps them all, the zero one included.
  const Case cases[] = {
      {"opaque_by_name.bmp", {0x00112233u, 0x40445566u}, {0xFF112233u, 0xFF445566u}},
      {"Upper_Case.JPG", {0x10112233u, 0x00445566u}, {0xFF112233u, 0xFF445566u}},
      {"all_zero_alpha.png", {0x00112233u, 0x00445566u}, {0xFF112233u, 0xFF445566u}},
      {"partial_alpha.png", {0x00112233u, 0x80445566u}, {0x00112233u, 0x80445566u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = Argb(c.name, 2, 1, c.texels);
    TexImage image;
    image.CopyFromTexture(id, false);
    ASSERT_EQ(image.GetWidth(), 2);
    ASSERT_NE(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetTextureID(), id);
    EXPECT_EQ(std::vector<uint32_t>(image.GetPixels(), image.GetPixels() + 2), c.expected);
  }
}

TEST_F(TexImageGl, FormatsCopyThroughThePitchAsGreyOrColour) {
  // Width 3 makes the rows of the 1- and 3-byte formats shorter than a padded pitch.
  const uint8_t a8[6] = {10, 20, 30, 40, 50, 60};
  const uint8_t rgb[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};  // B, G, R
  // The unused top byte is zero here, so the 0xFF expected below has to come from the copy.
  const uint32_t xrgb[6] = {0x00010203u, 0x00040506u, 0x00070809u, 0x000A0B0Cu, 0x000D0E0Fu, 0x00101112u};
  const int a8Id = Texture("fmt_a8", 3, 2, CF_A8, a8, 1);
  const int rgbId = Texture("fmt_rgb888", 3, 2, CF_RGB888, rgb, 3);
  const int xrgbId = Texture("fmt_xrgb8888", 3, 2, CF_XRGB8888, xrgb, 4);

  // One image takes all the copies in turn, so each copy also has to replace the buffer the one
  // before it left, 8-bit or 32-bit.
  TexImage image;
  // A8 is an 8-bit image even when 32 bits are asked for.
  image.CopyFromTexture(a8Id, false);
  ASSERT_NE(image.GetPixels8(), nullptr);
  EXPECT_EQ(image.GetPixels(), nullptr);
  // The packed source is the expected value: any padding at the row ends must not reach the copy.
  EXPECT_EQ(std::vector<uint8_t>(image.GetPixels8(), image.GetPixels8() + 6), std::vector<uint8_t>(a8, a8 + 6));
  // Column 1 lies at u = 1/3 and row 1 at v = 1/2, so the sample hits the fifth texel, 50 (0x32),
  // without blending. Grey fills three channels and alpha is 255.
  ExpectColour(image.SampleBilinear(1.0f / 3, 0.5f), 0xFF323232u, 0.01f);  // 8-bit texels sit at i / Width
  EXPECT_NEAR(image.AverageColor.x, 35.0f, 1e-3f);
  EXPECT_NEAR(image.AverageColor.w, 255.0f + 1.0f / 6, 1e-3f);

  image.CopyFromTexture(rgbId, false);
  ASSERT_NE(image.GetPixels(), nullptr);
  EXPECT_EQ(image.GetPixels()[0], 0xFF030201u);
  EXPECT_EQ(image.GetPixels()[5], 0xFF121110u);
  image.CopyFromTexture(rgbId, true);
  ASSERT_NE(image.GetPixels8(), nullptr);
  // These are the green bytes of the texels, which are also the mean of their three consecutive
  // values.
  EXPECT_EQ(std::vector<uint8_t>(image.GetPixels8(), image.GetPixels8() + 6),
            (std::vector<uint8_t>{2, 5, 8, 11, 14, 17}));

  image.CopyFromTexture(xrgbId, false);
  ASSERT_NE(image.GetPixels(), nullptr);
  // Index 4 is the middle of the second row, so a wrong row step would show here.
  EXPECT_EQ(image.GetPixels()[4], 0xFF0D0E0Fu);
  image.CopyFromTexture(xrgbId, true);
  ASSERT_NE(image.GetPixels8(), nullptr);
  EXPECT_EQ(image.GetPixels8()[4], 0x0E);
}

TEST_F(TexImageGl, SamplingWrapsAndHitsTexelCentresExactly) {
  const std::vector<uint32_t> texels = {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u,
                                        0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
  TexImage image;
  image.CopyFromTexture(Argb("wrap_4x2.png", 4, 2, texels), false);
  ASSERT_EQ(image.GetHeight(), 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) {
      // Texels of a 32-bit picture have their centres at (i + 0.5) / Width, half a texel away from
      // where the 8-bit ones sit.
      SCOPED_TRACE(testing::Message() << "texel " << i << ", " << j);
      ExpectColour(image.SampleBilinear((i + 0.5f) / 4, (j + 0.5f) / 2), texels[size_t(j) * 4 + i]);
    }
  struct Pair {
    float u, v, wrappedU, wrappedV;
  };
  // Wrapping keeps the distance above the next lower whole number, for negative values too: -1.8
  // becomes 0.2 and -2.1 becomes 0.9.
  const Pair pairs[] = {{1.25f, 0.3f, 0.25f, 0.3f}, {-0.75f, 0.3f, 0.25f, 0.3f}, {0.4f, -1.8f, 0.4f, 0.2f},
                        {-2.1f, 3.7f, 0.9f, 0.7f}};
  for (const Pair& p : pairs) {
    // The tolerance is wider than for texel centres because taking the whole part off a float
    // leaves a slightly different fraction.
    const Vector4D a = image.SampleBilinear(p.u, p.v), b = image.SampleBilinear(p.wrappedU, p.wrappedV);
    EXPECT_NEAR(a.x, b.x, 0.05f) << p.u << ", " << p.v;
    EXPECT_NEAR(a.z, b.z, 0.05f) << p.u << ", " << p.v;
  }
  // Half way between the last and the first texel of a row: the wrap blends them.
  ExpectColour(image.SampleBilinear(1.0f, 0.25f), 0xFF606060u, 0.01f);

  // Blend of two samples, and the first alone without a positive weight.
  const Vector4D first(0.125f, 0.25f, 0, 0);
  // The second mapping carries its weight in z. The points hit the centres of texels 0 and 1, so a
  // quarter of 0x40 over black gives 0x10.
  ExpectColour(image.SampleBlend(first, Vector4D(0.375f, 0.25f, 0.25f, 0)), 0xFF101010u);
  ExpectColour(image.SampleBlend(first, Vector4D(0.375f, 0.25f, 0.0f, 0)), 0xFF000000u);
  ExpectColour(image.SampleBlend(first, Vector4D(0.375f, 0.25f, -1.0f, 0)), 0xFF000000u);
}

TEST_F(TexImageGl, LoadByNameAndEmptyImages) {
  Argb("loaded.png", 2, 2, {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu});
  TexImage image;
  // The lookup ignores case and finds the texture created as loaded.png, while the image keeps the
  // spelling it was asked for.
  ASSERT_TRUE(image.Load("LOADED.png", false));
  EXPECT_STREQ(image.Name.c_str(), "LOADED.png");
  EXPECT_EQ(image.GetWidth(), 2);
  ExpectColour(image.AverageColor, 0xFF0000FFu, 0.3f);
  // No name, no texture: an empty image that samples as (1, 1, 1, 1).
  EXPECT_FALSE(image.Load("", false));
  // The same image was filled just before, so a failed load must also clear the earlier texture
  // and size.
  EXPECT_EQ(image.GetTextureID(), -1);
  EXPECT_EQ(image.GetWidth(), 0);
  // On the 0 to 255 scale used here, ones are almost black, not white.
  const Vector4D s = image.SampleBilinear(0.3f, 0.3f);
  EXPECT_EQ(s.x, 1.0f);
  EXPECT_EQ(s.w, 1.0f);
}

TEST_F(TexImageGl, GreenMaskBecomesAlphaUnlessAlphaIsAlreadyPartial) {
  TexImage mask;
  // Alphas of only 0xFF and 0x00 do not count as partial, so green moves into alpha and the colour
  // turns white. The 0xFF also keeps the copy from forcing the zero alpha opaque.
  mask.CopyFromTexture(Argb("mask.png", 2, 1, {0xFF00C000u, 0x00003000u}), false);
  mask.AlphaFromGreen();
  EXPECT_EQ(mask.GetPixels()[0], 0xC0FFFFFFu);
  EXPECT_EQ(mask.GetPixels()[1], 0x30FFFFFFu);
  TexImage own;
  // One alpha strictly between 0 and 255 is enough for the whole image to stay as it is.
  own.CopyFromTexture(Argb("own_alpha.png", 2, 1, {0xFF00C000u, 0x80003000u}), false);
  own.AlphaFromGreen();
  EXPECT_EQ(own.GetPixels()[1], 0x80003000u);
}

TEST_F(TexImageGl, CentreMaxProfileRunsOutwardFromTheRowCentre) {
  // Greens 10, 50, 20, 5, 30, 40 around the centre column 3 (the centre texel copied whole).
  const std::vector<uint32_t> row = {0xFF000A00u, 0xFF003200u, 0xFF001400u, 0xFF110522u, 0xFF001E00u, 0xFF002800u};
  TexImage source;
  source.CopyFromTexture(Argb("profile.png", 6, 1, row), false);
  TexImage profile;
  // The result is indexed by distance from column 3. Distance 1 sees 20 and 30 and gives 30
  // (0x1E); distance 2 sees 50 and 40 and gives 50 (0x32). The maximum carries on outward, so
  // distance 3 still gives 50 although column 0 holds only 10.
  profile.BuildCentreMaxProfile(source);
  ASSERT_EQ(profile.GetWidth(), 6);
  EXPECT_EQ(std::vector<uint32_t>(profile.GetPixels(), profile.GetPixels() + 6),
            (std::vector<uint32_t>{0xFF110522u, 0x001E1E1Eu, 0x00323232u, 0x00323232u, 0x00323232u, 0x00323232u}));
  // A source without its pixels gives an empty profile, never a read past them.
  TexImage empty;
  // Only the id is set, so the source names a real texture but has no pixels. The profile still
  // holds the earlier result, which has to go.
  empty.TextureID = source.GetTextureID();
  profile.BuildCentreMaxProfile(empty);
  EXPECT_EQ(profile.GetPixels(), nullptr);
}

TEST_F(TexImageGl, ScreenMappingPlacesThePictureInViewportPixels) {
  const Rct whole(0, 0, 128, 128);
  IRS->SetViewport(&whole, 0.0f, 1.0f, false);
  IRS->SetWorldTM(Matrix4D::identity);
  IRS->SetViewTM(Matrix4D::identity);
  IRS->SetProjTM(Matrix4D::identity);
  IRS->SetWorldViewProjTM(Matrix4D::identity);
  // Takes over the viewport and matrices set above, so it has to come after them. With identities
  // throughout, a point's coordinates are already its clip coordinates.
  UpdatePictureProjection();
  EXPECT_EQ(HalfViewportWidth, 64.0f);
  TexImage picture;
  picture.CopyFromTexture(Argb("picture.png", 64, 32, std::vector<uint32_t>(64 * 32, 0xFFFFFFFFu)), false);
  ResetPictureMatrix(picture);
  // Type 0 selects the screen mapping. Clip 0.5 is 64 + 32 = 96 across and, as y runs down the
  // screen, 64 - 32 = 32 down; divided by the 64 x 32 picture this gives 1.5 and 1.0.
  PictureMappingType = 0;
  // Clip (0.5, 0.5) is the screen pixel (96, 32): picture (1.5, 1.0).
  Vector3D p(0.5f, 0.5f, 0.25f);
  ProjectToPicture(p, Vector3D(0, 0, 1));
  EXPECT_NEAR(p.x, 1.5f, 1e-5f);
  EXPECT_NEAR(p.y, 1.0f, 1e-5f);
  EXPECT_EQ(p.z, 0.25f);
  // The weight of 0.7 is a stale value: the screen mapping has no second mapping and must reset it
  // to zero. Unlike the plain projection, which keeps z, this one also clears the z of the point.
  Vector4D q(0.5f, 0.5f, 0.25f, 1.0f), second(0, 0, 0.7f, 0);
  ProjectToPictureBlended(q, second, Vector3D(0, 0, 1));
  EXPECT_NEAR(q.x, 1.5f, 1e-5f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(second.z, 0.0f);
}

TEST_F(TexImageGl, PictureDiscIsDrawnHalfTransparentAroundThePointAndLargerWhileDragging) {
  constexpr int kSize = render_test::kSize;
  constexpr uint32_t kBackground = 0xFF000000u;
  TexImage picture;
  picture.CopyFromTexture(Argb("disc_picture.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu)), false);
  ASSERT_EQ(picture.GetWidth(), 4);
  ResetPictureMatrix(picture);
  // A camera 1000 in front of the origin, 90 degrees wide, filling the window.
  PerspCamera camera;
  camera.SetPerspective(3.14159265f / 2.0f, 10.0f, 10000.0f, 1.0f);
  camera.SetViewport(Rct(0, 0, float(kSize), float(kSize)));
  camera.SetPos(Vector3D(0, -1000, 0));
  // The button is set before drawing because the disc's size depends on it, and released
  // afterwards so that no drag is left over for later frames or tests.
  auto frame = [&](bool rightHeld) {
    platform::SetMouseButton(VK_RBUTTON, rightHeld);
    EXPECT_TRUE(IRS->BeginFrame());
    IRS->SetWorldTM(Matrix4D::identity);
    camera.Render();
    IRS->ClearDevice(kBackground, true, true, false);
    picture.DrawPictureDisc(Vector3D(0, 0, 0), 20.0f);  // 20 at 1000 with 90 degrees across 128 pixels: 1.3 pixels
    // Queued draws have to reach the back buffer before it is read, and the reading is done before
    // the frame ends.
    IRS->FlushDrawCalls();
    IRS->SetShader(-1, 0);
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w, &h);
    IRS->EndFrame();
    platform::SetMouseButton(VK_RBUTTON, false);
    EXPECT_EQ(w, UINT(kSize));
    return pixels;
  };
  std::vector<uint32_t> small = frame(false);
  // Stops the test here if the read-back came out short, since the checks below index into the
  // pixels.
  ASSERT_EQ(small.size(), size_t(kSize * kSize));
  // White at alpha 0x80 over black: mid grey at the centre; nothing 8 pixels out.
  EXPECT_TRUE(render_test::Near(small[size_t(kSize / 2) * kSize + kSize / 2], 0xFF808080u, 2));
  EXPECT_TRUE(render_test::Near(small[size_t(kSize / 2) * kSize + kSize / 2 + 8], kBackground));
  // With the right button held the disc is ten times larger.
  std::vector<uint32_t> large = frame(true);
  // Ten times 1.28 pixels is a radius of 12.8, so the point 8 pixels out, background before, now
  // lies inside the disc.
  ASSERT_EQ(large.size(), size_t(kSize * kSize));
  EXPECT_TRUE(render_test::Near(large[size_t(kSize / 2) * kSize + kSize / 2 + 8], 0xFF808080u, 2));
  // The camera is a local of this test and must not stay current once it is destroyed.
  SetCurrentCamera(nullptr);
}

}  // namespace
