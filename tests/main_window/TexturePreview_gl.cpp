// The texture preview windows in the real 800 x 600 render window: the model's textures drawn through the
// preview shaders and read back, the buttons clicked and Escape pressed through the desktop queue, the
// window's modal hold on the rest of the interface, the drag that pans and the outlines of the faces.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main_window/MainWindowShared.h"
#include "render_dx9/d3dtexture.h"
#include "model/PolyMesh.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/GlDevice.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/MainLayout.h"
#include "main_window/TexturePreview.h"
#include "support/SdlMouse.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00;

// A click target outside the preview windows.
struct ClickCounter {
  int clicks = 0;
  bool Hit() {
    ++clicks;
    return true;
  }
};

class PreviewWindows : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    PolyMesh& model = GetPolyMesh();
    saved[0] = model.ColorsRT, saved[1] = model.NormalsRT, saved[2] = model.RenderTexW, saved[3] = model.RenderTexH;
    savedView = PreviewState;
    ASSERT_EQ(model.Corners.GetAmount(), 0) << "the cases draw the outlines of faces they add themselves";
    // Colour: left half red, right half blue. Normals: green with the specular 0x80 in alpha.
    std::vector<uint32_t> colour(256 * 256), normals(256 * 256, 0x8000FF00);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) colour[size_t(y) * 256 + size_t(x)] = x < 128 ? kRed : kBlue;
    model.ColorsRT = Texture("preview_colour", colour);
    model.NormalsRT = Texture("preview_normals", normals);
    model.RenderTexW = model.RenderTexH = 256;
    PreviewState = PreviewView();
    CreateTexturePreview(model.ColorsRT, "DIFFUSE_PREVIEW", IRS->GetShaderID("tex_preview"), &ColorPreviewWindow);
    CreateTexturePreview(model.NormalsRT, "NORMALS_PREVIEW", IRS->GetShaderID("tex_preview"), &NormalPreviewWindow);
    CreateTexturePreview(model.NormalsRT, "SPECULAR_PREVIEW", IRS->GetShaderID("tex_preview_alpha"),
                         &SpecularPreviewWindow);
    Frame();
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    PolyMesh& model = GetPolyMesh();
    model.Faces.Clear();
    model.PolyCorners.Clear();
    model.Corners.Free();
    model.ColorsRT = saved[0], model.NormalsRT = saved[1], model.RenderTexW = saved[2], model.RenderTexH = saved[3];
    PreviewState = savedView;
    ColorPreviewWindow = NormalPreviewWindow = SpecularPreviewWindow = nullptr;
  }
  static int Texture(const char* name, const std::vector<uint32_t>& texels) {
    const int id = IRS->CreateTexture(name, 256, 256, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
    if (!bits) return id;
    for (int y = 0; y < 256; ++y) std::memcpy(bits + size_t(y) * size_t(pitch), &texels[size_t(y) * 256], 256 * 4);
    IRS->UnlockTexture(id, 0);
    return id;
  }
  static BaseWidget* Body(FrameWidget* window) { return window->SubWidgets.Values[1]; }
  static DrawTexRect* Image(FrameWidget* window) {
    BaseWidget* body = Body(window);
    for (int32_t i = 0; i < body->SubWidgets.NValues; ++i)
      if (auto* image = dynamic_cast<DrawTexRect*>(body->SubWidgets.Values[i])) return image;
    return nullptr;
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  // Draws one frame and reads it back before it is presented.
  std::vector<uint32_t> DrawnPixels() {
    EXPECT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w, &h);
    IRS->EndFrame();
    EXPECT_EQ(w, 800u);
    return pixels;
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) {
    return pixels[size_t(int(y)) * 800 + size_t(int(x))];
  }
  // True when a pixel within one of (x, y) has the colour.
  static bool NearPixel(const std::vector<uint32_t>& pixels, float x, float y, uint32_t colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (render_test::Near(At(pixels, x + float(dx), y + float(dy)), colour, 40)) return true;
    return false;
  }
  void Key(SDL_Keycode sym, SDL_Scancode code) {
    ASSERT_TRUE(test_support::PushKeyTap(SDL_GetWindowID(window), code, sym));
  }

  int saved[4] = {};
  PreviewView savedView;
};

TEST_F(PreviewWindows, LayoutFollowsTheViewportAndTheTextureSize) {
  // 600 high: S = 500, P = 492; a 256 texture fits at 256 / 492 < 1, so the slider runs from there to 1.
  EXPECT_FLOAT_EQ(PreviewState.Side, 492.0f);
  EXPECT_FLOAT_EQ(PreviewState.Zoom, 256.0f / 492.0f);
  FrameWidget* w = ColorPreviewWindow;
  EXPECT_FALSE(w->Visible);
  EXPECT_TRUE(w->Modal);
  EXPECT_EQ(w->AbsY + 16, 50.0f);
  BaseWidget* body = Body(w);
  EXPECT_EQ(body->AbsX, 150.0f);
  EXPECT_EQ(body->AbsY, 50.0f);
  EXPECT_EQ(body->Rect.h, 500.0f + 20 + 4);
  DrawTexRect* image = Image(w);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Rect.w, 492.0f);
  SimpleSlider* slider = nullptr;
  for (int32_t i = 0; i < body->SubWidgets.NValues; ++i)
    if (auto* s = dynamic_cast<SimpleSlider*>(body->SubWidgets.Values[i])) slider = s;
  ASSERT_NE(slider, nullptr);
  EXPECT_FLOAT_EQ(slider->Minimum, 256.0f / 492.0f);
  EXPECT_FLOAT_EQ(slider->Maximum, 1.0f);
  EXPECT_EQ(slider->Rect.x, 380.0f);
  EXPECT_EQ(slider->Rect.w, 500.0f - 8 - 380);
  // Creating a window again replaces the old one: one window per build.
  FrameWidget* old = ColorPreviewWindow;
  CreateTexturePreview(GetPolyMesh().ColorsRT, "DIFFUSE_PREVIEW", -1, &ColorPreviewWindow);
  EXPECT_NE(ColorPreviewWindow, old);
  EXPECT_TRUE(old->Destroyed);
}

TEST_F(PreviewWindows, TheTexturesAreDrawnThroughTheirShaders) {
  GetPenInterface()->RunViewCommand(0);
  Frame();
  Frame();
  const DrawTexRect* image = Image(ColorPreviewWindow);
  const float x = image->AbsX, y = image->AbsY, p = image->Rect.w;
  std::vector<uint32_t> pixels = DrawnPixels();
  EXPECT_TRUE(render_test::Near(At(pixels, x + p / 4, y + p / 2), kRed, 8))
      << std::hex << At(pixels, x + p / 4, y + p / 2);
  EXPECT_TRUE(render_test::Near(At(pixels, x + 3 * p / 4, y + p / 2), kBlue, 8));

  // The specular window shows the normals texture's alpha as grey.
  GetPenInterface()->CloseTexturePreviews();
  GetPenInterface()->RunViewCommand(2);
  Frame();
  Frame();
  pixels = DrawnPixels();
  EXPECT_TRUE(render_test::Near(At(pixels, x + p / 2, y + p / 2), 0xFF808080, 8))
      << std::hex << At(pixels, x + p / 2, y + p / 2);

  // Zoomed to one texel per pixel and panned to the right half: the centre shows blue.
  PreviewState.Zoom = 1.0f;
  PreviewState.PanX = 0.25f;
  Frame();
  pixels = DrawnPixels();
  EXPECT_TRUE(render_test::Near(At(pixels, x + p / 2, y + p / 2), 0xFF808080, 8));
  GetPenInterface()->CloseTexturePreviews();
  GetPenInterface()->RunViewCommand(0);
  Frame();
  pixels = DrawnPixels();
  EXPECT_TRUE(render_test::Near(At(pixels, x + p / 2, y + p / 2), kBlue, 8));
}

TEST_F(PreviewWindows, WhileShownOnlyTheWindowTakesInputAndEscapeHidesAll) {
  ClickCounter counter;
  auto* button = new FrameWidget;
  button->Rect = Rct(10, 560, 100, 30);
  button->AddCallback(514, Callback(&counter, &ClickCounter::Hit));
  AddActiveWidget(button);
  GetPenInterface()->RunViewCommand(1);
  ColorPreviewWindow->Visible = SpecularPreviewWindow->Visible = true;
  Frame();
  Click(OnScreen(button));
  Frame();
  EXPECT_EQ(counter.clicks, 0) << "the visible preview window holds the input";
  Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  Frame();
  EXPECT_FALSE(ColorPreviewWindow->Visible);
  EXPECT_FALSE(NormalPreviewWindow->Visible);
  EXPECT_FALSE(SpecularPreviewWindow->Visible);
  Click(OnScreen(button));
  Frame();
  EXPECT_EQ(counter.clicks, 1);
}

// The Escape that closes the windows is taken by them: the message loop does not pass it on to the
// windows behind (the editor shell reads Escape as its own key); without a shown preview it goes on.
TEST_F(PreviewWindows, TheEscapeThatClosesThemGoesNoFurther) {
  GetPenInterface()->RunViewCommand(0);
  Frame();
  ASSERT_TRUE(ColorPreviewWindow->Visible);
  MSG escape{};
  escape.hwnd = IRS->GetHWND();
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  EXPECT_TRUE(HandleWidgetMessage(escape)) << "taken by the closing windows";
  EXPECT_FALSE(ColorPreviewWindow->Visible);
  Frame();
  EXPECT_FALSE(HandleWidgetMessage(escape)) << "with no preview shown it is not taken";
}

TEST_F(PreviewWindows, ButtonsZoomResetCycleAndClose) {
  GetPenInterface()->RunViewCommand(0);
  Frame();
  BaseWidget* body = Body(ColorPreviewWindow);
  auto button = [&](const char* key) { return OnScreen(FindText(body, GetLocalText(key))); };
  const float fit = 256.0f / 492.0f;
  Click(button("+"));
  Frame();
  EXPECT_NEAR(PreviewState.Zoom, fit * 0.91f, 1e-5);
  Click(button("TP_WIREFRAME"));
  Frame();
  EXPECT_EQ(PreviewState.Wireframe, 1);
  PreviewState.PanX = 0.3f;
  Click(button("TP_RESET"));
  Frame();
  EXPECT_FLOAT_EQ(PreviewState.Zoom, fit);
  EXPECT_EQ(PreviewState.PanX, 0.0f);
  Click(button("-"));
  Frame();
  EXPECT_FLOAT_EQ(PreviewState.Zoom, fit) << "never past the whole texture";
  Click(button("TP_CLOSE"));
  Frame();
  EXPECT_FALSE(ColorPreviewWindow->Visible);
}

TEST_F(PreviewWindows, DraggingPansAndKeepsTheTexturePointUnderTheCursor) {
  GetPenInterface()->RunViewCommand(0);
  PreviewState.Zoom = 0.25f;
  Frame();
  const DrawTexRect* image = Image(ColorPreviewWindow);
  const int x0 = int(image->AbsX) + 200, y0 = int(image->AbsY) + 200;
  Push(SDL_MOUSEMOTION, x0, y0);
  Frame();
  Push(SDL_MOUSEBUTTONDOWN, x0, y0);
  Frame();
  // The first move with the button held only records where the drag is.
  Push(SDL_MOUSEMOTION, x0 + 5, y0 + 5);
  Frame();
  EXPECT_EQ(PreviewState.PanX, 0.0f);
  float u0, v0;
  PreviewScreenToUv(float(x0 + 5) - image->AbsX, float(y0 + 5) - image->AbsY, u0, v0);
  Push(SDL_MOUSEMOTION, x0 + 35, y0 + 25);
  Frame();
  float u1, v1;
  PreviewScreenToUv(float(x0 + 35) - image->AbsX, float(y0 + 25) - image->AbsY, u1, v1);
  EXPECT_NEAR(u1, u0, 1e-5);
  EXPECT_NEAR(v1, v0, 1e-5);
  EXPECT_NEAR(PreviewState.PanX, -30 * 0.25f / 256, 1e-5);
  EXPECT_NEAR(PreviewState.PanY, -20 * 0.25f / 256, 1e-5);
  Push(SDL_MOUSEBUTTONUP, x0 + 35, y0 + 25);
  Frame();
  Push(SDL_MOUSEMOTION, x0 + 60, y0 + 60);
  Frame();
  EXPECT_NEAR(PreviewState.PanX, -30 * 0.25f / 256, 1e-5) << "moves without the button do not pan";
}

// The corners of the outline tests: a quad's four (0 to 3) and a triangle's three (4 to 6).
void AddOutlineCorners(PolyMesh& model) {
  const float uv[7][2] = {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.4f, 0.4f}, {0.1f, 0.4f},
                          {0.6f, 0.6f}, {0.9f, 0.6f}, {0.75f, 0.9f}};
  for (const auto& c : uv) {
    CornerRecord r;
    r.U = c[0], r.V = c[1];
    model.Corners.Add(r);
  }
}

TEST_F(PreviewWindows, OutlinesOfTheFacesAreDrawnInYellow) {
  PolyMesh& model = GetPolyMesh();
  // A quad (face 0) and a triangle (face 1) of the face-corner table, each closed by its first corner.
  AddOutlineCorners(model);
  for (int c : {0, 1, 2, 3, 0}) model.Faces.Add(UniKey1(0), c);
  for (int c : {4, 5, 6, 4}) model.Faces.Add(UniKey1(1), c);
  GetPenInterface()->RunViewCommand(0);
  Frame();
  const DrawTexRect* image = Image(ColorPreviewWindow);
  const float x = image->AbsX, y = image->AbsY, p = image->Rect.w;
  // At the fit zoom texture point (u, v) lies at (u, 1 - v) x P in the image.
  struct Probe {
    float u, v;
  };
  const Probe onLines[] = {{0.25f, 0.1f}, {0.4f, 0.25f}, {0.75f, 0.6f}, {0.675f, 0.75f} /* the closing edge */};
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    PreviewState.Wireframe = mode;
    Frame();
    const std::vector<uint32_t> pixels = DrawnPixels();
    for (const Probe& q : onLines)
      EXPECT_EQ(NearPixel(pixels, x + q.u * p, y + (1 - q.v) * p, kYellow), mode == 2) << q.u << ", " << q.v;
    // Inside a face the texture shows.
    EXPECT_TRUE(render_test::Near(At(pixels, x + 0.25f * p, y + 0.75f * p), kRed, 8));
  }
}

// An opened model holds its corner lists flat: the outlines of its polygons and of its faces are drawn from
// them as they are, the same pixels as from the table, and the lists stay flat.
TEST_F(PreviewWindows, OutlinesOfFlatCornerListsAreThoseOfTheTable) {
  PolyMesh& model = GetPolyMesh();
  AddOutlineCorners(model);
  // The polygons: the quad and the triangle; the faces: the quad cut in two, and the triangle.
  for (int c : {0, 1, 2, 3, 0}) model.PolyCorners.Add(UniKey1(0), c);
  for (int c : {4, 5, 6, 4}) model.PolyCorners.Add(UniKey1(1), c);
  for (int c : {0, 1, 2, 0}) model.Faces.Add(UniKey1(0), c);
  for (int c : {4, 5, 6, 4}) model.Faces.Add(UniKey1(1), c);
  for (int c : {0, 2, 3, 0}) model.Faces.Add(UniKey1(2), c);
  ASSERT_TRUE(model.Faces.Freeze(3));
  ASSERT_TRUE(model.PolyCorners.Freeze(3));
  GetPenInterface()->RunViewCommand(0);
  std::vector<uint32_t> flat[3];
  for (int mode : {1, 2}) {
    PreviewState.Wireframe = mode;
    Frame();
    flat[mode] = DrawnPixels();
  }
  EXPECT_TRUE(model.Faces.IsFlat());
  EXPECT_TRUE(model.PolyCorners.IsFlat());
  model.Faces.Table();
  model.PolyCorners.Table();
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    PreviewState.Wireframe = mode;
    Frame();
    EXPECT_TRUE(DrawnPixels() == flat[mode]);
  }
  EXPECT_FALSE(flat[1] == flat[2]) << "the polygons' outlines and the faces' differ";
}

}  // namespace
