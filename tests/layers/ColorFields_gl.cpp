// The colour fields on the OpenGL device: the shipped "inrect" effect and backdrops draw the hue layouts,
// read back at known hues; the sliders follow swatch 0 after a drawing; a pasted clipboard picture is saved
// top-down under the next free name and picked from in the "IMG" mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "render_dx9/d3drender.h"
#include "layers/ColorFields.h"
#include "layers/ColorOperations.h"
#include "layers/ColorPicker.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "platform/win/Window.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/GlRenderFixture.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000;

render_test::ScratchData& Data() {
  static render_test::ScratchData data;
  return data;
}

RenderSystemDX9& RS() {
  static bool copied = [] {
    const std::string to = Data().root.path() + "/Textures/";
    std::filesystem::create_directories(to);
    for (const char* n : {"cp_hsv.dds", "cp_hsv2.dds", "cp_hsv3.dds", "cp_hsv4.dds"})
      std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures" / n, to + n);
    return true;
  }();
  (void)copied;
  return render_test::StartedRenderSystem();
}

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }

uint32_t Expected(float h, float s, float v) {
  const Vector3D c = HsvToRgb(h, s, v);
  return PackSwatchColor(c.x, c.y, c.z);
}

// A 128 x 128 field at the window's origin over a state whose swatch 0 is `swatch0`.
struct Field {
  BaseWidget widget;
  Vector3D swatch0;
  ColorPickerState state;
  Field(int mode, const Vector3D& colour) : swatch0(colour) {
    widget.AbsX = 0, widget.AbsY = 0;
    widget.Rect = Rct(0, 0, kSize, kSize);
    for (int& s : state.SwatchSlots) s = -1;
    state.SwatchVectors[0] = &swatch0;
    state.Mode = mode;
  }
  std::vector<uint32_t> Draw() {
    RS();
    return render_test::ClearedFrame(kBackground, [&] {
      DrawColorField(&state, &widget);
      rsFlush(true);
    });
  }
};

// Field coordinates to the pixel they land on (the field is 128 pixels for 256 units).
int Px(float field) { return int(field / 2); }

TEST(ColorFieldsGl, TheHueRectangleRunsBlueGreenRedAndTheValueBarDarkToLight) {
  Field f(1, Vector3D(1, 0, 0));  // pure blue: hue 0, saturation 1, value 1
  const auto p = f.Draw();
  struct Case {
    float hue;
  };
  for (float hue : {0.0f, 120.0f, 240.0f}) {
    SCOPED_TRACE(hue);
    const int x = Px(9 + hue * 239 / 360) + 1, y = Px(12);  // near the top: saturation about 1
    EXPECT_TRUE(render_test::Near(At(p, x, y), Expected(hue + 2, 0.97f, 1), 24)) << std::hex << At(p, x, y);
  }
  // Half way down the rectangle the saturation is one half.
  EXPECT_TRUE(render_test::Near(At(p, Px(9 + 120.0f * 239 / 360) + 1, Px(114)), Expected(122, 0.5f, 1), 24));
  // The value bar: black at its left end, swatch 0's colour at its right end.
  EXPECT_TRUE(render_test::Near(At(p, Px(12), Px(239)), 0xFF000000, 16));
  EXPECT_TRUE(render_test::Near(At(p, Px(236), Px(239)), Expected(0, 1, 0.96f), 16));
  // Outside the layout: background.
  EXPECT_TRUE(render_test::Near(At(p, 1, Px(225)), kBackground));
}

TEST(ColorFieldsGl, TheHueRingCarriesItsHuesAndTheTriangleTheChosenHue) {
  Field f(0, Vector3D(1, 0, 0));
  const auto p = f.Draw();
  // The ring at radius 112 (field units): hue 90 below the centre, 180 left of it.
  EXPECT_TRUE(render_test::Near(At(p, 64, Px(128 + 112)), Expected(90, 1, 1), 12)) << std::hex << At(p, 64, 120);
  EXPECT_TRUE(render_test::Near(At(p, Px(128 - 112), 64), Expected(180, 1, 1), 12));
  // Near corner B of the triangle: the full hue (blue); near corner C: black.
  EXPECT_TRUE(render_test::Near(At(p, Px(205), Px(126)), Expected(0, 1, 1), 40)) << std::hex << At(p, Px(205), Px(126));
  EXPECT_TRUE(render_test::Near(At(p, Px(84), Px(192)), 0xFF000000, 40));
  // The corners of the square lie outside the ring's disc.
  EXPECT_TRUE(render_test::Near(At(p, 1, 1), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 126, 126), kBackground));
  // The hue marker (hue 0: right of the centre, 108 across): black over white.
  EXPECT_TRUE(render_test::Near(At(p, 64 + 54, 64), 0xFF000000, 8));
}

TEST(ColorFieldsGl, TheSquareRingAndTheDiscDraw) {
  {
    Field f(3, Vector3D(0, 0, 1));  // pure red: hue 240
    const auto p = f.Draw();
    // The square: top-left white, bottom-left black, top-right the full hue.
    EXPECT_TRUE(render_test::Near(At(p, Px(50), Px(50)), 0xFFFFFFFF, 24));
    EXPECT_TRUE(render_test::Near(At(p, Px(50), Px(208)), 0xFF000000, 24));
    EXPECT_TRUE(render_test::Near(At(p, Px(208), Px(50)), 0xFFFF0000, 24));
    // The square ring: hue 90 straight below the centre, in the colour's own saturation and value.
    EXPECT_TRUE(render_test::Near(At(p, 64, Px(236)), Expected(90, 1, 1), 12));
    EXPECT_TRUE(render_test::Near(At(p, 2, 2), Expected(225, 1, 1), 24));  // a corner of the ring
  }
  {
    Field f(2, Vector3D(0, 1, 0));  // pure green: hue 120
    const auto p = f.Draw();
    EXPECT_TRUE(render_test::Near(At(p, Px(128 + 100), Px(119)), Expected(0, 0.87f, 1), 24));
    EXPECT_TRUE(render_test::Near(At(p, Px(128), Px(119)), 0xFFFFFFFF, 24));  // the centre: saturation 0
    EXPECT_TRUE(render_test::Near(At(p, 1, 1), kBackground));
  }
}

TEST(ColorFieldsGl, AfterADrawingTheSlidersShowSwatchZero) {
  Field f(1, Vector3D(1, 0, 0));
  f.state.Hsv = Vector3D(50, 0.5f, 0.5f);
  f.state.Rgb = Vector3D(0, 0, 0);
  f.Draw();
  EXPECT_FLOAT_EQ(f.state.Rgb.x * 255, 255);  // "Blue" 255
  EXPECT_FLOAT_EQ(f.state.Rgb.y * 255, 0);
  EXPECT_FLOAT_EQ(f.state.Rgb.z * 255, 0);
  EXPECT_FLOAT_EQ(f.state.Hsv.y, 1);
}

// The "Hue" readout after a drawing, for swatches given as (blue, green, red): the hues a user knows.
TEST(ColorFieldsGl, TheHueReadoutShowsRedAtZeroGreenAt120AndBlueAt240) {
  struct Case {
    const char* name;
    Vector3D swatch;
    float hue;
  };
  const Case cases[] = {{"red", {0, 0, 1}, 0},          {"yellow", {0, 1, 1}, 60}, {"green", {0, 1, 0}, 120},
                        {"cyan", {1, 1, 0}, 180},       {"blue", {1, 0, 0}, 240},  {"magenta", {1, 0, 1}, 300},
                        {"orange", {0, 0.5f, 1}, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f(1, c.swatch);
    f.Draw();
    EXPECT_NEAR(f.state.Hsv.x, c.hue, 1e-3f);
    EXPECT_FLOAT_EQ(f.state.Hsv.y, 1);
    EXPECT_FLOAT_EQ(f.state.Hsv.z, 1);
  }
}

// A 64 x 32 clipboard picture: rows bottom-up, row r all of the colour 0xFF000000 | r.
uint32_t* ClipboardPicture(int* w, int* h) {
  *w = 64, *h = 32;
  auto* pixels = new uint32_t[64 * 32];
  for (int r = 0; r < 32; ++r)
    for (int x = 0; x < 64; ++x) pixels[r * 64 + x] = 0xFF000000u | uint32_t(r * 8) << 16 | uint32_t(x * 4);
  return pixels;
}

TEST(ColorFieldsGl, ASecondPasteTakesTheNextNumberAndThePictureIsPickedFrom) {
  RS();
  PickImageHistory.clear();
  std::filesystem::remove_all(Data().root.path() + "/PickData");
  auto* saved = PickerClipboardReader;
  PickerClipboardReader = &ClipboardPicture;
  ColorPickerState s;
  for (int& slot : s.SwatchSlots) slot = -1;
  ASSERT_TRUE(PickerPasteImage(&s));
  EXPECT_TRUE(s.Rebuild);
  ASSERT_TRUE(PickerPasteImage(&s));
  PickerClipboardReader = saved;
  ASSERT_EQ(PickImageHistory.size(), 2u);
  EXPECT_EQ(PickImageHistory[0], "PickData\\ClipImg64x32 001.bmp");
  EXPECT_EQ(PickImageHistory[1], "PickData\\ClipImg64x32 000.bmp");
  EXPECT_TRUE(std::filesystem::exists(Data().root.path() + "/PickData/ClipImg64x32 001.bmp"));

  // The saved picture is top-down: its first row is the clipboard's last.
  ReloadPickerImage(&s);
  ASSERT_GE(s.ImageTexture, 0);
  ASSERT_EQ(IRS->GetTextureWidth(s.ImageTexture), 64);
  ASSERT_EQ(IRS->GetTextureHeight(s.ImageTexture), 32);

  // Mode 4 on a 128 x 128 field: k = min(128 / 64, 108 / 32) = 2, the picture centred above the bottom 20
  // pixels; the cursor at (64 + 2 * 10, 54 - 2 * 16) is over picture pixel (42, 0).
  Vector3D swatch0(0, 0, 0);
  s.SwatchVectors[0] = &swatch0;
  s.Mode = 4;
  BaseWidget field;
  field.Rect = Rct(0, 0, kSize, kSize);
  POINT c{64 + 20, 54 - 32};
  platform::ClientToScreen(IRS->GetHWND(), &c);
  platform::SetCursorPos(c.x, c.y);
  platform::SetMouseButton(VK_LBUTTON, true);
  OnPickerButtonDown(&s, &field);
  platform::ClearKeyState();
  EXPECT_NEAR(swatch0.x * 255, 42 * 4, 0.01f);  // blue from the column
  EXPECT_NEAR(swatch0.z * 255, 31 * 8, 0.01f);  // red from the clipboard's last row
  PickImageHistory.clear();
}

}  // namespace
