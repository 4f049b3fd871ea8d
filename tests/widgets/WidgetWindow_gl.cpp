// The widget GUI in the real render window (OpenGL device, 128 x 128): a window built from a ".ui" script
// is drawn through the render system's main-frame hook and read back; clicks and typing posted to the
// window go through the real message loop and the render system's window procedure to the input root and
// edit the member the script bound; the focused field's caret blinks by the edit-box clock. The sprite
// manager serves the widgets' sprites from the shipped packages (the ratchet, the combo's drop arrow).
#include <gtest/gtest.h>

#include "render_dx9/IInputDispatcher.h"
#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "math/TextOutput.h"
#include "platform/win/Messages.h"
#include "platform/win/Process.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"

#include <unistd.h>

#include <cstdlib>
#include "support/GlRenderFixture.h"
#include "engine_base/AppConfig.h"
#include "widgets/EditBox.h"
#include "widgets/ListWidget.h"
#include "widgets/NodeGizmos.h"
#include "scene/Geometry.h"
#include "engine_root/SceneLibrary.h"
#include "engine/kClassRegistry.h"
#include "scene/TransformNode.h"
#include "widgets/NumericEdit.h"
#include "widgets/Slider.h"
#include "widgets/WidgetSprites.h"

#include <filesystem>
#include "widgets/WidgetTestSupport.h"
#include "world/FontManager.h"
#include "world/SpriteManager.h"

namespace {

using render_test::Near;
constexpr int kSize = render_test::kSize;

// A framed window with one number, which the script binds to its field.
class Form : public Window {
 public:
  const char* GetClassName() const override { return "Form"; }
  void Expose(PropertyMap* map) override {
    Window::Expose(map);
    map->SetClass("Form", this);
    map->AddIntField("Count", &Count);
  }
  int32_t Count = 7;
};

const char* const kFormScript =
    "<Form Name=\"Form\" Left=\"20\" Top=\"20\" Width=\"80\" Height=\"60\" BgColor=\"FF00FF00\">\n"
    "  <EditBox name=\"Field\" Left=\"10\" Top=\"10\" Width=\"50\" Height=\"14\" Text=\"<=>Count\""
    " FocusedColor=\"FFFFFFFF\"/>\n"
    "</Form>\n";

RenderSystemDX9& RS() {
  // "morvane" mode: four sprite surfaces.
  static render_test::ScratchData data({{"form.ui", kFormScript}, {"config.txt", "morvane\n"}});
  static bool once = [] {
    // As shipped: the icon sheet the slider's thumb comes from, the sprite manager's white texture and the
    // widgets' sprite packages.
    for (const char* file : {"Textures/sgIcons.tga", "Textures/white.tga", "Scripts/ratchet.g16",
                             "Scripts/kestrune_interface.g16", "Scripts/kestrune_icons.g16"}) {
      const std::filesystem::path to = data.root.path() + "/" + file;
      std::filesystem::create_directories(to.parent_path());
      std::filesystem::copy_file(render_test::ShippedDataFolder() / file, to);
    }
    widget_test::EnsureWidgetClasses();
    RegisterFontManagerClass();  // links the font manager, which installs itself for the text output
    RegisterSClass<Form>("Form");
    IRM->RegisterPath("Scripts", nullptr, 1);
    InstallWidgetLibrary();
    InstallSpriteManager();
    return true;
  }();
  (void)once;
  RenderSystemDX9& rs = render_test::StartedRenderSystem();
  static bool sprites = [] {
    // What the default scene does once the device exists.
    ResetAppModeForTests();
    GetSpriteManagerObject()->InitDevice();
    return true;
  }();
  (void)sprites;
  return rs;
}

DWORD g_Now = 0;

class WidgetWindowGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    EditBox::TickSource = [] { return g_Now; };
    ASSERT_TRUE(form.LoadScript("form"));
    GetMainFrame()->LinkChild(&form);
  }
  void TearDown() override {
    GetMainFrame()->UnlinkChild(&form);
    if (KeyboardFocus) KeyboardFocus->SetFocus(false);
    EditBox::TickSource = &platform::GetTickCount;
    for (int i = form.GetNChildren() - 1; i >= 0; --i) delete form.GetChild(i);
  }

  // One frame drawn through the render system's main-frame hook; the back buffer is read before Present.
  testing_support::BackBuffer Frame() {
    EXPECT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    RenderMainFrame();
    testing_support::BackBuffer pixels(GetD3DDevice());
    IRS->EnableEngineGui(false);
    IRS->EndFrame();
    return pixels;
  }
  void Post(UINT message, WPARAM w, LPARAM l) {
    ASSERT_TRUE(platform::PostMessage(rs->GetHWND(), message, w, l));
  }
  void Pump() {
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }
  Widget* Field() { return form.GetNChildren() ? form.Children[0] : nullptr; }

  RenderSystemDX9* rs = nullptr;
  Form form;
};

TEST_F(WidgetWindowGl, ScriptBuiltWindowIsDrawnOverTheGuiBackground) {
  testing_support::BackBuffer pixels = Frame();
  ASSERT_TRUE(pixels.Valid());
  EXPECT_TRUE(Near(pixels.At(5, 5), 0x2B2D3B));     // the main frame's clear: (43, 45, 59)
  EXPECT_TRUE(Near(pixels.At(90, 70), 0x00FF00));   // the form's background
  EXPECT_TRUE(Near(pixels.At(110, 110), 0x2B2D3B));
  ASSERT_NE(Field(), nullptr);
  EXPECT_EQ(Field()->Text, "7");  // the binding carried the member into the field
}

TEST_F(WidgetWindowGl, SliderThumbComesFromTheIconSheetTintedByTheSliderColour) {
  Slider slider;
  slider.SetExt(10, 90, 100, 20);  // the thumb's 9 x 9 cell at screen (12, 92) for Position 0
  slider.BgColor = 0xFF4080C0;
  GetMainFrame()->LinkChild(&slider);
  testing_support::BackBuffer pixels = Frame();
  GetMainFrame()->UnlinkChild(&slider);
  EXPECT_TRUE(Near(pixels.At(14, 94), 0x4080C0)) << std::hex << pixels.At(14, 94);  // white texel, tinted
  EXPECT_TRUE(Near(pixels.At(16, 92), 0x102030)) << std::hex << pixels.At(16, 92);  // the dark rim (0x40)
  EXPECT_TRUE(Near(pixels.At(12, 92), pixels.At(5, 5)));  // a cut corner shows what is below
}

// The ratchet's frames (8 x 16, a groove every fourth column, one column further right per lower frame) and
// the combo's drop arrow (7 x 4, black) come from the shipped packages: found by the names the widgets use,
// placed as the widgets place them, and turning the wheel shows the frame the package's count wraps to.
TEST_F(WidgetWindowGl, RatchetAndComboArrowAreDrawnFromTheShippedSprites) {
  FloatEditBox box;
  box.SetExt(10, 84, 60, 16);  // the wheel's frame at screen (62, 85), cut by the box at y = 100
  ComboWidget combo;
  combo.SetExt(10, 104, 60, 16);  // the drop button at (57, 104) 13 x 16, its arrow centred at (60, 110)
  GetMainFrame()->LinkChild(&box);
  GetMainFrame()->LinkChild(&combo);
  box.InitTree();
  combo.InitTree();
  const testing_support::BackBuffer first = Frame();
  box.Wheel.Turn(2);  // frame 0 - 1 wraps to the last frame, 3
  const testing_support::BackBuffer turned = Frame();
  GetMainFrame()->UnlinkChild(&combo);
  GetMainFrame()->UnlinkChild(&box);

  ASSERT_GE(Ratchet::PackageID, 0);
  EXPECT_EQ(Ratchet::FrameCount, 4);
  EXPECT_EQ(WidgetSprites->GetFrameWidth(Ratchet::PackageID, 0), 8);
  EXPECT_EQ(box.Wheel.Frame, 3.0f);
  // One row of the wheel, 4-bit greys (x 17): the dark left edge, the lit middle, the groove.
  const uint32_t frame0[8] = {0x44, 0x99, 0xBB, 0xDD, 0x88, 0xDD, 0xBB, 0x99};
  const uint32_t frame3[8] = {0x44, 0x33, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0x99};
  for (int x = 0; x < 8; ++x) {
    EXPECT_TRUE(Near(first.At(62 + x, 92), frame0[x] * 0x010101u)) << x << ": " << std::hex << first.At(62 + x, 92);
    EXPECT_TRUE(Near(turned.At(62 + x, 92), frame3[x] * 0x010101u)) << x << ": " << std::hex << turned.At(62 + x, 92);
  }
  EXPECT_TRUE(Near(first.At(62, 85), 0x444444));  // the top rim, one pixel below the box's top
  EXPECT_FALSE(Near(first.At(64, 100), 0x444444));  // the bottom rim lies beyond the box: cut

  // The arrow's rows: 7, 5, 3 and 1 pixels wide; around it the drop button's panel.
  const uint32_t panel = first.At(67, 115);
  EXPECT_FALSE(Near(panel, 0x000000));
  for (auto [x, y] : {std::pair{60, 110}, {66, 110}, {61, 111}, {65, 111}, {62, 112}, {63, 113}})
    EXPECT_TRUE(Near(first.At(x, y), 0x000000)) << x << "," << y << ": " << std::hex << first.At(x, y);
  for (auto [x, y] : {std::pair{59, 110}, {67, 110}, {60, 111}, {66, 111}, {62, 113}, {64, 113}, {63, 114}, {63, 109}})
    EXPECT_TRUE(Near(first.At(x, y), panel)) << x << "," << y << ": " << std::hex << first.At(x, y);
}

TEST_F(WidgetWindowGl, ClicksAndTypingThroughTheMessageLoopEditTheBoundMember) {
  Frame();
  // The field lies at screen (30, 30) .. (80, 44).
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 35));
  Post(WM_LBUTTONUP, 0, MAKELPARAM(50, 35));
  Pump();
  ASSERT_TRUE(Field()->IsFocused());
  Post(WM_CHAR, '4', 0);
  Post(WM_CHAR, ' ', 0);  // refused
  Post(WM_KEYDOWN, VK_LEFT, 0);
  Post(WM_CHAR, '1', 0);
  Pump();
  EXPECT_EQ(Field()->Text, "714");
  Frame();
  EXPECT_EQ(form.Count, 714);
  Post(WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_FALSE(Field()->IsFocused());
  // A click outside the field does not focus it again.
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 110));
  Pump();
  EXPECT_FALSE(Field()->IsFocused());
}

TEST_F(WidgetWindowGl, CaretIsOnAtZeroAndOffAt900Milliseconds) {
  g_Now = 5000;
  Frame();  // the binding fills the field
  Field()->SetFocus(true);  // caret after "7", blink restarted at 5000
  const int caretX = 30 + GetTextWidth("%s", "7");
  const int caretY = 30 + GetTextHeight() / 2;
  testing_support::BackBuffer on = Frame();
  EXPECT_TRUE(Near(on.At(caretX, caretY), 0x000000)) << std::hex << on.At(caretX, caretY);
  g_Now += 900;
  testing_support::BackBuffer off = Frame();
  EXPECT_FALSE(Near(off.At(caretX, caretY), 0x000000));
  EXPECT_TRUE(Near(off.At(caretX, caretY), 0xFFFFFF)) << std::hex << off.At(caretX, caretY);
}

}  // namespace

namespace {

// The node tree's sprites from the shipped packages, drawn as the tree draws a box: a leaf box (frame 2)
// and a parent box (frame 3) in their tint colours with a dark rim, the selection ring (frame 4) over the
// leaf, and the default node icon of "kestrune_icons". Faces, rings and icons are white, so they show the
// colour they are drawn with; rims and the parent's arrow are dark greys, darkened colours.
TEST_F(WidgetWindowGl, NodeTreeBoxesAndIconComeFromTheShippedPackages) {
  ASSERT_NE(WidgetSprites, nullptr);
  const int boxes = WidgetSprites->GetPackageID("kestrune_interface");
  const int icons = WidgetSprites->GetPackageID("kestrune_icons");
  ASSERT_GE(boxes, 0);
  ASSERT_GE(icons, 0);
  for (int f = 2; f <= 4; ++f) EXPECT_EQ(WidgetSprites->GetFrameWidth(boxes, f), 83) << f;
  // The default icon and the eleven icons of the particle groups.
  for (int f = 0; f <= 11; ++f) EXPECT_EQ(WidgetSprites->GetFrameWidth(icons, f), 16) << f;

  // Drawn from the main frame like the tree's own drawing, by a widget beside the form.
  struct Board : Widget {
    int boxes = -1, icons = -1;
    void Render() override {
      auto draw = [](int package, int frame, int x, int y, uint32_t colour) {
        WidgetSprites->SetColor(colour);
        WidgetSprites->DrawFrameAt(package, frame, x, y, 0, false);
      };
      draw(boxes, 2, 10, 10, 0xFFFFFFFFu);  // leaf, white
      draw(boxes, 4, 10, 10, 0xFFFF0000u);  // selected: the red ring
      draw(boxes, 3, 10, 40, 0xFF00FF00u);  // parent, green
      draw(icons, 0, 10, 80, 0xFF0000FFu);  // the icon, blue
      WidgetSprites->Flush(true);
    }
  } board;
  board.boxes = boxes;
  board.icons = icons;
  board.SetExt(0, 0, kSize, kSize);
  GetMainFrame()->UnlinkChild(&form);
  GetMainFrame()->LinkChild(&board);
  const testing_support::BackBuffer pixels = Frame();
  GetMainFrame()->UnlinkChild(&board);
  GetMainFrame()->LinkChild(&form);
  ASSERT_TRUE(pixels.Valid());
  const uint32_t clear = pixels.At(120, 120);

  struct Probe {
    int x, y;
    uint32_t colour;
  };
  const Probe probes[] = {
      {40, 20, 0xFFFFFF},  // the leaf's face in white
      {40, 11, 0xFF0000},  // the ring along its top edge, in red
      {91, 20, 0xFF0000},  // and along its right edge
      {40, 13, 0xFFFFFF},  // inside the ring: the face again
      {10, 40, clear},     // the parent's cut corner
      {40, 40, 0x003300},  // its dark rim (grey 3 of 15) times the green
      {40, 50, 0x00FF00},  // the parent's face in green
      {86, 50, 0x000000},  // its arrow, dark (not tinted)
      {18, 88, 0x0000FF},  // the icon's disc in blue
      {10, 80, clear},     // outside the disc
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(pixels.At(p.x, p.y), p.colour, 0x22)) << p.x << "," << p.y << ": " << std::hex << pixels.At(p.x, p.y);
}

// Real X input (XTEST through xdotool) into the render window under an X server (Xvfb): a click into the
// field and a typed digit arrive through SDL, the platform's message translation and the window procedure.
// Skipped without an X display or xdotool, and under the offscreen driver, which the test main chooses unless
// SDL_VIDEODRIVER says otherwise: run it with SDL_VIDEODRIVER=x11 under xvfb-run.
TEST_F(WidgetWindowGl, XdotoolClickAndTypingReachTheBoundMember) {
  const char* display = std::getenv("DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!display || !*display || (driver && std::string(driver) == "offscreen") || !platform::IsOnPath("xdotool"))
    GTEST_SKIP() << "needs an X display and xdotool";
  const std::string title = "MorvaneWidgetTest" + std::to_string(::getpid());
  platform::SetWindowText(rs->GetHWND(), title.c_str());
  Frame();
  form.Count = 7;
  Frame();
  POINT p{50, 35};
  platform::ClientToScreen(rs->GetHWND(), &p);
  ASSERT_EQ(platform::StartProcess({"xdotool", "search", "--sync", "--name", title,
                                    "mousemove", "--window", "%1", "50", "35", "click", "1", "type", "5"},
                                   true),
            0);
  for (int i = 0; i < 200 && form.Count != 75; ++i) {
    Pump();
    Frame();
    platform::Sleep(10);
  }
  EXPECT_EQ(Field()->Text, "75");
  EXPECT_EQ(form.Count, 75);
}

// The selection highlight read back: a transform owning a quad in clip space (view and projection the
// identity) is drawn in blue through the gizmo shader, then the selection tool draws it again through the
// "selection" effect in SelectionColor, blended by its alpha. The draw queue sets each record's texture
// factor before it commits the effect's parameters, so the highlight's TFactor is its own colour and not
// the factor of the draw before it.
TEST(SelectionHighlightGl, SelectedNodesAreDrawnAgainInTheSelectionColour) {
  RS().active = true;
  ASSERT_NE(GetD3DDevice(), nullptr);
  // The scene's node classes, as the root registers them before any tool exists: the tool's highlight
  // shader node is one of them.
  static const bool sceneClasses = [] {
    InstallSceneLibrary();
    ForceLinkSceneClasses();
    return true;
  }();
  (void)sceneClasses;
  TransformNode owner;
  Geometry quad;
  quad.Mesh.createQuad(Vector3D(-0.5f, -0.5f, 0.5f), Vector3D(0.5f, -0.5f, 0.5f), Vector3D(-0.5f, 0.5f, 0.5f),
                       Vector3D(0.5f, 0.5f, 0.5f));
  owner.LinkChild(&quad);
  SelectionTool tool;
  ASSERT_NE(tool.HighlightShader, nullptr);
  tool.Select(&owner);
  const int tools = IRS->GetShaderID("transformtools");
  ASSERT_GT(tools, 0);

  struct Case {
    uint32_t selection, expected;
  };
  const Case cases[] = {
      {0xFFFF0080u, 0xFF0080u},  // opaque: the highlight alone
      {0x8000FF00u, 0x00807Fu},  // half: green over the blue quad
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.selection);
    tool.SelectionColor = c.selection;
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(0xFF000000u, true, true, false);
    IRS->SetViewTM(Matrix4D::identity);
    IRS->SetProjTM(Matrix4D::identity);
    // The scene's own draw: the quad in blue (the gizmo shader tints by the texture factor; it faces the
    // viewer, so its shade is full).
    IRS->SetTextureFactor(0xFF0000FFu);
    IRS->SetShader(tools, 0);
    IRS->ResetWorldTM();
    owner.Render();
    tool.Render();
    IRS->FlushDrawCalls();
    IRS->SetShader(-1, 0);
    testing_support::BackBuffer pixels(GetD3DDevice());
    IRS->EnableEngineGui(false);
    IRS->EndFrame();
    ASSERT_TRUE(pixels.Valid());
    for (auto [x, y] : {std::pair{64, 64}, {40, 40}, {90, 90}})
      EXPECT_TRUE(Near(pixels.At(x, y), c.expected, 2)) << x << "," << y << ": " << std::hex << pixels.At(x, y);
    EXPECT_TRUE(Near(pixels.At(10, 64), 0x000000u)) << std::hex << pixels.At(10, 64);  // outside: the clear
  }
  owner.children.clear();
}

}  // namespace
