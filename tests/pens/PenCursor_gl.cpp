// The pen cursor and the picture overlay on the OpenGL device, read back from the back buffer. World, view
// and projection are identity, so world points are clip-space points: (0, 0, z) is the middle pixel (64, 64)
// of the 128 x 128 window and x = 0.5 lies at pixel 96.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <vector>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/ItemFolders.h"
#include "pens/PenCursor.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenShapes.h"
#include "simple_widgets/SimpleWidgets.h"
#include "platform/win/KeyState.h"
#include "support/GlRenderFixture.h"
#include "support/RenderTargetRead.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "ui/FatLines.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000;
constexpr uint32_t kYellow = 0xFFFFFF00;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  static bool copied = [] {
    std::filesystem::create_directories(data.root.path() + "/Textures");
    std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures" / "fatline.tga",
                               data.root.path() + "/Textures/fatline.tga");
    return true;
  }();
  (void)copied;
  return render_test::StartedRenderSystem();
}

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }

template <class Draw>
std::vector<uint32_t> Frame(Draw draw) {
  RS();
  return render_test::ClearedFrame(kBackground, [&] {
    const Matrix4D identity = Matrix4D::identity;
    IRS->SetWorldTM(identity);
    IRS->SetViewTM(identity);
    IRS->SetProjTM(identity);
    draw();
    rsFlush(true);
    rsRestoreShader();
  });
}

class PenCursorGl : public ::testing::Test {
 protected:
  PenCursorGl() {
    ResetPenState();
    platform::ClearKeyState();
    SetScreenProjectionHook([](Vector3D& p) {
      ProjectToScreen(p);
      return true;
    });
    PenViewDir = Vector3D(0, 0, 1);
    PenNormal = Vector3D(0, 0, 1);
  }
  ~PenCursorGl() override {
    platform::ClearKeyState();
    SetScreenProjectionHook(nullptr);
    ResetPenState();
    delete CurrentMaterial;
    CurrentMaterial = nullptr;
    PictureOpacity = 0.3f;
    PictureShowMode = 0;
    PictureMatrix = Matrix4D::identity;
  }
  static void PressCapsLock() {
    platform::SetKeyDown(VK_CAPITAL, true);
    platform::SetKeyDown(VK_CAPITAL, false);
  }
};

TEST_F(PenCursorGl, CapsLockDrawsThreePixelSquaresAtThePenAndEachMirrorCopy) {
  PressCapsLock();
  SymmetryMask = 1;
  MirrorPoint[1] = Vector3D(0.5f, 0, 0.5f);
  const auto p = Frame([] { DrawPenCursor(Vector3D(0, 0, 0.5f), 0.25f, false, true, false, false); });
  for (int d = -1; d <= 1; ++d) {
    EXPECT_TRUE(render_test::Near(At(p, 64 + d, 64 + d), kYellow)) << d;
    EXPECT_TRUE(render_test::Near(At(p, 96 + d, 64 - d), kYellow)) << d;
  }
  // Nothing but the squares: no circle at the radius, no profile beside the centre.
  EXPECT_TRUE(render_test::Near(At(p, 64, 67), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 64 + 16, 64), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 64, 64 - 16), kBackground));
}

TEST_F(PenCursorGl, TheRightButtonHidesTheMirrorCopies) {
  PressCapsLock();
  platform::SetMouseButton(VK_RBUTTON, true);
  SymmetryMask = 1;
  MirrorPoint[1] = Vector3D(0.5f, 0, 0.5f);
  const auto p = Frame([] { DrawPenCursor(Vector3D(0, 0, 0.5f), 0.25f, false, true, false, false); });
  EXPECT_TRUE(render_test::Near(At(p, 64, 64), kYellow));
  EXPECT_TRUE(render_test::Near(At(p, 96, 64), kBackground));
}

TEST_F(PenCursorGl, TheGuideCursorIsACircleFacingTheCameraWithTwoPixelCopySquares) {
  PenMode = 4;
  SymmetryMask = 2;
  MirrorPoint[2] = Vector3D(0, 0.75f, 0.5f);
  const auto p = Frame([] { DrawPenCursor(Vector3D(0, 0, 0.5f), 0.5f, false, true, false, false); });
  // The circle of radius 0.5 is 32 pixels round the middle.
  int onRing = 0;
  for (int q = 0; q < 8; ++q) {
    const float a = 3.1415927f / 4 * float(q) + 0.1f;
    const int x = int(std::lround(64 + 32 * std::cos(a))), y = int(std::lround(64 + 32 * std::sin(a)));
    onRing += render_test::Near(At(p, x, y), kYellow, 60) ? 1 : 0;
  }
  EXPECT_GE(onRing, 6);
  EXPECT_FALSE(render_test::Near(At(p, 64, 64), kYellow, 60));
  // The copy at y = 0.75 is pixel row 16: a 2-pixel square, rows 15 and 16.
  EXPECT_TRUE(render_test::Near(At(p, 64, 16), kYellow));
  EXPECT_TRUE(render_test::Near(At(p, 64, 18), kBackground));
}

// A white 4 x 4 texture, made once.
int WhiteTexture() {
  static int id = [] {
    const int t = IRS->CreateTexture("white_test", 4, 4, 3, 0, 3, false, 0, false);
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(IRS->LockTexture(t, &pitch, 0));
    for (int y = 0; bits && y < 4; ++y)
      for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = 0xFFFFFFFF;
    IRS->UnlockTexture(t, 0);
    return t;
  }();
  return id;
}

struct FanCase {
  int penMode;
  bool leftHeld;
  bool fan;
};
void PrintTo(const FanCase& c, std::ostream* os) {
  *os << "mode " << c.penMode << (c.leftHeld ? ", left held" : "");
}

class PenCursorFan : public PenCursorGl, public ::testing::WithParamInterface<FanCase> {};

// The shaded fan shows the pen's colour preview over the picture inside the pen's disc, except in the
// guide modes and while the left button is held.
TEST_P(PenCursorFan, TheShadedFanShowsOnlyOutsideTheGuideModesAndWithoutTheLeftButton) {
  RS();
  SimplePen pen;
  CurrentPen = &pen;
  PenMode = GetParam().penMode;
  LeftButtonDown = GetParam().leftHeld;
  DefaultPictureTexture = WhiteTexture();
  PenRadius = 0.5f;
  const auto p = Frame([] { DrawPenCursor(Vector3D(0, 0, 0.5f), 0.5f, true, true, false, false); });
  LeftButtonDown = false;
  DefaultPictureTexture = -1;
  CurrentPen = nullptr;
  // A point inside the disc, off the profile's axis and off the circle.
  const uint32_t inside = At(p, 64 + 11, 64 + 7);
  EXPECT_EQ(!render_test::Near(inside, kBackground, 8), GetParam().fan) << std::hex << inside;
  EXPECT_TRUE(render_test::Near(At(p, 4, 4), kBackground));
}

INSTANTIATE_TEST_SUITE_P(Modes, PenCursorFan,
                         ::testing::Values(FanCase{0, false, true}, FanCase{4, false, false}, FanCase{5, false, false},
                                           FanCase{0, true, false}));

// A texture of one colour and a material image over it in slot `slot`, switched on.
void SolidMaterialImage(int slot, uint32_t colour) {
  const int id = IRS->CreateTexture("overlay_test", 8, 8, 3, 0, 3, false, 0, false);
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = colour;
  IRS->UnlockTexture(id, 0);
  CurrentMaterial = new MtlImages;
  auto* image = new TexImage;
  image->TextureID = id;
  CurrentMaterial->images[slot] = image;
  CurrentMaterial->enabled[slot] = true;
}

TEST_F(PenCursorGl, TheOverlayShowsTheMaterialPictureWithItsOpacity) {
  RS();
  SolidMaterialImage(1, 0xFFC04020);
  PictureMode = 0;
  PictureOpacity = 0.5f;
  PictureLocked = 0;
  const auto p = Frame([] { DrawPictureOverlay(); });
  EXPECT_TRUE(PictureBound);
  EXPECT_TRUE(render_test::Near(At(p, 10, 10), 0xFF602010, 3)) << std::hex << At(p, 10, 10);
  EXPECT_TRUE(render_test::Near(At(p, 120, 100), 0xFF602010, 3));
}

TEST_F(PenCursorGl, TheOverlayWaitsForTheRightButtonInShowModeOne) {
  RS();
  SolidMaterialImage(1, 0xFFC04020);
  PictureMode = 0;
  PictureOpacity = 1.0f;
  PictureShowMode = 1;
  auto p = Frame([] { DrawPictureOverlay(); });
  EXPECT_TRUE(render_test::Near(At(p, 10, 10), kBackground));
  platform::SetMouseButton(VK_RBUTTON, true);
  p = Frame([] { DrawPictureOverlay(); });
  EXPECT_TRUE(render_test::Near(At(p, 10, 10), 0xFFC04020, 3));
}

// The picture on the faces around the cursor: a sheet of 2 x 2 quads refined once, scaled into the top-right
// quarter of the view (world 0..1), the cursor on its middle. A small pen is widened to 50 units for the
// drawing, so every face shows the picture at the fade's cap of 140 / 255, and gets its radius back after.
TEST_F(PenCursorGl, ThePictureFadeCoversThePenRegionAndKeepsThePenRadius) {
  RS();
  PolyMesh model;
  model_test::BuildPaintedSheet(model, 2, 2, 64);
  model.ViewScale = 0.5f;
  model.RebuildCells();
  int32_t face = -1;
  model.CursorPoint = model.PickRay(Vector3D(0.5f, 0.5f, 10.0f), Vector3D(0, 0, -1), face, nullptr);
  model.CursorFace = face;
  model.CursorHit = true;
  ASSERT_GE(face, 0);
  Frame([] {});  // the matrices the pen engine projects with
  UpdatePenHit(&model, 0.05f);
  PenRadius = PenCurRadius = 0.05f;

  const int texture = render_test::SolidTexture("fade_test", 0xFFFFFFFF);
  ASSERT_NE(texture, -1);

  const auto p = Frame([texture] {
    rsSetTexture(texture, 0);
    DrawPictureFade();
  });
  EXPECT_TRUE(render_test::Near(At(p, 96, 32), 0xFF8C8C8C, 3)) << std::hex << At(p, 96, 32);
  EXPECT_TRUE(render_test::Near(At(p, 32, 96), kBackground));
  EXPECT_EQ(PenRadius, 0.05f);
  EXPECT_EQ(PenCurRadius, 0.05f);
  PenHitRecord = nullptr;
  PenModel = nullptr;
}

TEST_F(PenCursorGl, NoPenHitNoFade) {
  PenRadius = 5.0f;
  const auto p = Frame([] { DrawPictureFade(); });
  EXPECT_TRUE(render_test::Near(At(p, 96, 32), kBackground));
  EXPECT_EQ(PenRadius, 5.0f);
}

TEST_F(PenCursorGl, ProjectionHelpersGoThroughTheWorldViewProjection) {
  RS();
  ASSERT_TRUE(IRS->BeginFrame());
  const Rct whole(0, 0, kSize, kSize);
  IRS->SetViewport(&whole, 0.0f, 1.0f, false);
  Matrix4D m = Matrix4D::identity;
  m.m[3][3] = 2.0f;  // w = 2
  IRS->SetWorldViewProjTM(m);
  Vector3D v(1, -1, 0.5f);
  ProjectToNdc(v);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_FLOAT_EQ(v.y, -0.5f);
  NdcToViewport(v.x, v.y);
  EXPECT_FLOAT_EQ(v.x, 96.0f);
  EXPECT_FLOAT_EQ(v.y, 96.0f);
  IRS->EndFrame();
}

}  // namespace
