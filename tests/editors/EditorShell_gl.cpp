// The editor shell in the real render window (OpenGL device, 128 x 128), input posted to the window and
// taken through the real message loop: the shell attaches itself to the main frame at the first frame and
// shows the model editor alone (a stand-in registered under that class name, green, which draws a frame-rate
// cursor from a texture file); Escape shows and hides the main menu; a click on a menu button leaves one
// editor; Ctrl+Q reloads the changed texture and the key still reaches the model editor; the statistics
// node's text is drawn in red at (10, 10); "Exit" asks the window's exit question.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editors/AlgorithmDebugger.h"
#include "editors/EffectEditor.h"
#include "editors/Gluer.h"
#include "editors/Kestrune.h"
#include "editors/SpritePalette.h"
#include "engine_base/AppConfig.h"
#include "engine_root/Root.h"
#include "engine/ISpriteManager.h"
#include "engine/kClassRegistry.h"
#include "render_dx9/IInputDispatcher.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "scene/SurfaceCache.h"
#include "hud/Cursor.h"
#include "support/GlRenderFixture.h"
#include "widgets/Buttons.h"
#include "widgets/CheckButton.h"
#include "widgets/MainFrame.h"
#include "world/FontManager.h"
#include "world/SpriteManager.h"

namespace {

using render_test::Near;
namespace fs = std::filesystem;

constexpr uint32_t kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kMagenta = 0xFF00FF;
// The colour expected at (25, 45) while the main menu is open; when it is closed, the model
// editor's green shows there.
constexpr uint32_t kMenu = 0x3C4A64;

// An uncompressed 32-bit TGA, rows top down, of colour(x, y).
template <class Colour>
std::string Tga(int w, int h, Colour colour) {
  // The 18-byte header starts as zeros, so only the fields that differ are set: there is no id
  // text, no colour map and no offset.
  std::string b(18, '\0');
  b[2] = 2;
  // Sizes are stored in 16 bits, low byte first: a width of 64 gives the bytes 64 and 0, a width
  // of 300 would give 44 and 1.
  b[12] = char(w & 0xFF);
  b[13] = char(w >> 8);
  b[14] = char(h & 0xFF);
  b[15] = char(h >> 8);
  b[16] = 32;
  b[17] = 0x28;  // top-left origin, 8 alpha bits
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y) | 0xFF000000u;
      // Low byte first gives the order blue, green, red, alpha that the format wants: opaque blue,
      // 0xFF0000FF, is written as FF 00 00 FF.
      for (int s = 0; s < 32; s += 8) b.push_back(char((c >> s) & 0xFF));
    }
  return b;
}

// 64 x 32: the left half red; the right half blue in its top 8 rows and yellow below.
std::string FirstProbe() {
  // The cursor uses the rectangle (32, 0, 16, 16), so red inside its quad would mean a wrong
  // column, and yellow above blue an upside-down image.
  return Tga(64, 32, [](int x, int y) { return x < 32 ? 0xFF0000u : (y < 8 ? kBlue : kYellow); });
}

// The model editor as the painting tool's window will be: a reflected class registered by that name.
class StandInModelEditor : public Window {
 public:
  StandInModelEditor() {
    BgColor = 0xFF00FF00;
    AlignToViewPort(true);
    cursor.TexName = "Textures\\probe.tga";
    // The hot spot is taken off the mouse position: at (100, 50) the quad's first pixel is 100 - 3
    // = 97 across and 50 - 4 = 46 down.
    cursor.HotSpotX = 3;
    cursor.HotSpotY = 4;
    cursor.TexRect = Rct(32, 0, 16, 16);
  }
  const char* GetClassName() const override { return "ModelEditor"; }
  void Render() override {
    Window::Render();
    // The texture is fetched at the first drawing, not in the constructor, and the cursor is then
    // placed once at (100, 50), which fixes the pixels the tests look at.
    if (cursor.TexID < 0) {
      cursor.OnActivate();
      cursor.OnMouseMove(100, 50);
    }
    // After Window::Render, or the green background would cover the quad.
    cursor.Render();
    if (DrawStatistics) stats.Render();
  }
  bool OnKeyDown(int key, int) override {
    // The key is noted and reported as not taken; the tests read Keys to see what got past the
    // shell.
    Keys.push_back(key);
    return false;
  }

  FramerateCursor cursor;
  StatManager stats;
  bool DrawStatistics = false;
  std::vector<int> Keys;
};

int g_ExitQuestions = 0;
// Answering true stops the exit, so the window is still there after the question.
bool RefuseExit() {
  ++g_ExitQuestions;
  return true;
}

// Passed through c_str, the probe is cut at its first zero, which is the very first byte of the
// header. The file made here is therefore only a placeholder until RS() writes the real bytes.
render_test::ScratchData& Data() {
  static render_test::ScratchData data({{"config.txt", "morvane\n"}, {"Textures/probe.tga", FirstProbe().c_str()}});
  return data;
}

RenderSystemDX9& RS() {
  static bool once = [] {
    render_test::ScratchData& data = Data();
    // The TGA holds zero bytes: written again in binary.
    std::ofstream(data.root.path() + "/Textures/probe.tga", std::ios::binary) << FirstProbe();
    for (const char* file : {"Scripts/kestrune_main_menu.ui", "Scripts/kestrune_statistics.ui",
                             "Scripts/scene_editor_spritepal.ui", "Scripts/debug_anim_toolbar.ui",
                             "Scripts/effect_editor_toolbar.ui",
                             "Scripts/kestrune_icons.g16"}) {
      const fs::path to = data.root.path() + "/" + file;
      // copy_file does not create folders, so the target's folder has to be there first.
      fs::create_directories(to.parent_path());
      fs::copy_file(render_test::ShippedDataFolder() / file, to);
    }
    RegisterSClass<StandInModelEditor>("ModelEditor");
    RegisterFontManagerClass();
    IRM->RegisterPath("Scripts", nullptr, 1);
    InstallEditorShell();
    ForceLinkWidgetClasses();
    ResetMainFrameFirstDraw();
    return true;
  }();
  (void)once;
  return render_test::StartedRenderSystem();
}

class EditorShellGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    // The key state is global: a Control or Escape left down by one test would change what the
    // next one's keys mean.
    platform::ClearKeyState();
  }
  void TearDown() override { platform::ClearKeyState(); }

  testing_support::BackBuffer Frame() {
    EXPECT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, render_test::kSize, render_test::kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    RenderMainFrame();
    // Read after the main frame is drawn and before EndFrame closes the frame.
    testing_support::BackBuffer pixels(GetD3DDevice());
    IRS->EnableEngineGui(false);
    IRS->EndFrame();
    return pixels;
  }
  // Only queues the message; nothing reacts until Pump dispatches it.
  void Post(UINT message, WPARAM w, LPARAM l) { ASSERT_TRUE(platform::PostMessage(rs->GetHWND(), message, w, l)); }
  // PeekMessage does not wait, so the loop ends once the queue is empty; messages posted by a
  // handler during the loop are taken as well.
  void Pump() {
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }
  // Null when there is no model editor or when it is of another class, hence the assertions before
  // it is used.
  StandInModelEditor* Editor() { return dynamic_cast<StandInModelEditor*>(GetModelEditor()); }
  std::vector<const Widget*> VisibleEditors() {
    std::vector<const Widget*> out;
    for (const Widget* w : GetKestrune()->Editors)
      if (w->IsVisible()) out.push_back(w);
    return out;
  }

  RenderSystemDX9* rs = nullptr;
};

TEST_F(EditorShellGl, TheFirstFrameShowsTheModelEditorAloneWithItsCursor) {
  const testing_support::BackBuffer pixels = Frame();
  ASSERT_TRUE(pixels.Valid());
  Kestrune* shell = GetKestrune();
  // The shell attached itself during the frame above and stands last among the main frame's
  // children.
  ASSERT_EQ(GetMainFrame()->Children.back(), shell);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(VisibleEditors(), std::vector<const Widget*>{Editor()});
  EXPECT_FALSE(shell->MainMenu.IsVisible());
  EXPECT_EQ(shell->MainMenu.GetNChildren(), 10);  // the script's buttons
  EXPECT_TRUE(Near(pixels.At(5, 120), kGreen)) << std::hex << pixels.At(5, 120);
  EXPECT_TRUE(Near(pixels.At(25, 45), kGreen)) << std::hex << pixels.At(25, 45);  // no menu
  // The cursor's 16 x 16 quad from (96.5, 45.5): pixels 97 to 112 across and 46 to 61 down, the texture's
  // rectangle (32, 0, 16, 16): blue above its row 8, yellow below.
  EXPECT_TRUE(Near(pixels.At(104, 48), kBlue, 8)) << std::hex << pixels.At(104, 48);
  EXPECT_TRUE(Near(pixels.At(104, 59), kYellow, 8)) << std::hex << pixels.At(104, 59);
  // These three points lie just outside the quad: 95 is left of its first column 97, 114 right of
  // its last column 112, and 63 below its last row 61.
  EXPECT_TRUE(Near(pixels.At(95, 50), kGreen)) << std::hex << pixels.At(95, 50);
  EXPECT_TRUE(Near(pixels.At(114, 50), kGreen)) << std::hex << pixels.At(114, 50);
  EXPECT_TRUE(Near(pixels.At(104, 63), kGreen)) << std::hex << pixels.At(104, 63);
}

TEST_F(EditorShellGl, EscapeShowsAndHidesTheMenuOncePerPress) {
  Frame();
  Post(WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  testing_support::BackBuffer shown = Frame();
  EXPECT_TRUE(Near(shown.At(25, 45), kMenu)) << std::hex << shown.At(25, 45);
  // Held: the repeats change nothing.
  Post(WM_KEYDOWN, VK_ESCAPE, 1 << 30);
  // Bit 30 of a key message's LPARAM says that the key was already down, which is how auto-repeat
  // is told from a new press.
  Post(WM_KEYDOWN, VK_ESCAPE, 1 << 30);
  Pump();
  shown = Frame();
  EXPECT_TRUE(Near(shown.At(25, 45), kMenu)) << std::hex << shown.At(25, 45);
  // After the release, a key message with bit 30 clear is a second press and closes the menu.
  Post(WM_KEYUP, VK_ESCAPE, 0);
  Post(WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  const testing_support::BackBuffer hidden = Frame();
  EXPECT_TRUE(Near(hidden.At(25, 45), kGreen)) << std::hex << hidden.At(25, 45);
  ASSERT_NE(Editor(), nullptr);
  // Two presses and two repeats make four. It is a lower bound because Keys is not cleared here
  // and may hold keys from earlier tests.
  EXPECT_GE(Editor()->Keys.size(), 4u);  // every key went on to the editor
}

TEST_F(EditorShellGl, AMenuClickLeavesOneEditor) {
  Frame();
  Post(WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  Frame();
  ASSERT_TRUE(GetKestrune()->MainMenu.IsVisible());
  // The second button, "Scene editor": (30, 72) to (170, 92) on the screen.
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 80));
  // Released at the point of the press, so both fall on the same button.
  Post(WM_LBUTTONUP, 0, MAKELPARAM(60, 80));
  Pump();
  const testing_support::BackBuffer pixels = Frame();
  EXPECT_EQ(VisibleEditors(), std::vector<const Widget*>{&GetKestrune()->Scene});
  EXPECT_FALSE(GetKestrune()->MainMenu.IsVisible());
  // The model editor is hidden, so its green background must be gone from the corner.
  EXPECT_FALSE(Near(pixels.At(5, 120), kGreen)) << std::hex << pixels.At(5, 120);
  GetKestrune()->ActivateModelEditor();
  EXPECT_TRUE(Near(Frame().At(5, 120), kGreen));
}

TEST_F(EditorShellGl, CtrlQReloadsTheChangedTextureAndTheKeyReachesTheEditor) {
  Frame();
  ASSERT_NE(Editor(), nullptr);
  ASSERT_TRUE(Near(Frame().At(104, 48), kBlue, 8));
  const std::string file = Data().root.path() + "/Textures/probe.tga";
  std::ofstream(file, std::ios::binary) << Tga(64, 32, [](int, int) { return kMagenta; });
  // Two writes close together can get the same time stamp; moving it five seconds on makes the
  // file clearly newer.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));

  Post(WM_KEYDOWN, 'Q', 0);  // Q alone reloads nothing
  Pump();
  // The file on disk is already magenta here, so blue shows that the old texture is still in use.
  EXPECT_TRUE(Near(Frame().At(104, 48), kBlue, 8));

  // Control is set in the key state and not posted as a message, so the editor's list receives the
  // Q alone.
  platform::SetKeyDown(VK_CONTROL, true);
  // Drops the Q pressed without Control, so that the list below holds just the key of the reload.
  Editor()->Keys.clear();
  Post(WM_KEYDOWN, 'Q', 0);
  Pump();
  platform::SetKeyDown(VK_CONTROL, false);
  const testing_support::BackBuffer pixels = Frame();
  EXPECT_TRUE(Near(pixels.At(104, 48), kMagenta, 8)) << std::hex << pixels.At(104, 48);
  EXPECT_TRUE(Near(pixels.At(104, 59), kMagenta, 8)) << std::hex << pixels.At(104, 59);
  EXPECT_EQ(Editor()->Keys, std::vector<int>{'Q'});
}

TEST_F(EditorShellGl, StatisticsTextIsDrawnInRedAtTenTen) {
  Frame();
  ASSERT_NE(Editor(), nullptr);
  // The shell's statistics window lies over the editors; it is hidden so that the red counted
  // below comes from the editor's own node.
  GetKestrune()->Statistics.SetFlag(WF_VISIBLE, false);
  Editor()->DrawStatistics = true;
  const testing_support::BackBuffer pixels = Frame();
  Editor()->DrawStatistics = false;
  GetKestrune()->Statistics.SetFlag(WF_VISIBLE, true);
  int red = 0, above = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint32_t c = pixels.At(x, y);
      // Soft glyph edges need some tolerance: red above 192 with green and blue below 64 counts.
      // 0xE01010 passes, the green background does not.
      const bool isRed = ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
      if (!isRed) continue;
      ++red;
      // Counts red to the left of x = 10 as well as above y = 10.
      if (y < 10 || x < 10) ++above;
    }
  EXPECT_GT(red, 10);
  EXPECT_EQ(above, 0);  // nothing left of or above the text's origin
}

TEST_F(EditorShellGl, ExitAsksTheWindowsExitQuestion) {
  Frame();
  QueryExitHandler = &RefuseExit;
  g_ExitQuestions = 0;
  PropertyMap* members = GetClassRegistry()->GetPropertyMap("Kestrune");
  ASSERT_NE(members, nullptr);
  // The command is found by name in the registered members of the class, without naming the method
  // behind it.
  ClassMember* exit = members->FindMember("Exit");
  ASSERT_NE(exit, nullptr);
  exit->SetValue(GetKestrune(), nullptr);
  // Messages posted by the command have to be dispatched while the handler is still set.
  Pump();
  QueryExitHandler = nullptr;
  EXPECT_EQ(g_ExitQuestions, 1);
  EXPECT_NE(rs->GetHWND(), nullptr);  // refused: the window stays
}

TEST_F(EditorShellGl, TheWidgetEditorShowsTheClickedWidgetsMembersOnTheNextFrame) {
  Frame();
  Kestrune* shell = GetKestrune();
  shell->ActivateWidgetEditor();
  NodeTree& tree = shell->Widgets.tree;
  ASSERT_EQ(tree.GetRoot(), shell);
  tree.SetRootPos(4, 10);  // the tree's columns inside the small test window
  tree.SelectNode(nullptr);
  Frame();
  Rct box;
  bool found = false;
  // The box is taken from the tree's own layout, so the click meets the scene editor's entry
  // wherever the columns place it.
  tree.WalkVisible([&](IReflected* node, const Rct& r, IReflected*, const Rct&) {
    if (node != &shell->Scene) return false;
    box = r;
    found = true;
    return true;
  });
  ASSERT_TRUE(found) << "the shell's column lists its scene editor";
  // The middle of the box: with x 20 and width 60 the click goes to 50.
  const int x = int(box.x + box.w / 2), y = int(box.y + box.h / 2);
  Post(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  Post(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Pump();
  // The click alone changes the tree's selection; the inspector follows in the frame drawn after
  // it.
  EXPECT_EQ(tree.GetSelectedNode(), &shell->Scene);
  Frame();
  EXPECT_EQ(shell->Widgets.inspector.GetInspected(), &shell->Scene);
  EXPECT_FALSE(shell->Widgets.inspector.Rows.empty());
  shell->ActivateModelEditor();
}

TEST_F(EditorShellGl, ThePhysicsEditorFramesItsTreeOverTheDrawingModelView) {
  Frame();
  Kestrune* shell = GetKestrune();
  shell->ActivatePhysics();
  Frame();
  // Read from the second frame: the first one attaches the tree and makes the model editor visible
  // again, which may be too late for its own picture.
  const testing_support::BackBuffer pixels = Frame();
  // The model editor's green background goes on being drawn beneath the physics editor.
  EXPECT_TRUE(Near(pixels.At(5, 120), kGreen)) << std::hex << pixels.At(5, 120);
  EXPECT_TRUE(shell->ModelEditorWidget->IsVisible());
  EXPECT_TRUE(shell->Physics.IsVisible());
  ASSERT_EQ(shell->Physics.tree.Parent, &shell->Physics);
  EXPECT_EQ(shell->Physics.tree.GetRoot(), shell->Physics.physicsRoot);
  shell->ActivateModelEditor();
}

TEST_F(EditorShellGl, GlueSavesARealTextureAndThenFreesIt) {
  RS();
  const int id = IRS->CreateTexture("GluedResult", 16, 8, 3, 1, 1, false, 0, false);
  ASSERT_GE(id, 0);
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  ASSERT_NE(bits, nullptr);
  // Rows are stepped by the pitch in bytes, since a locked row may be longer than the 16 x 4 = 64
  // bytes of its pixels.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = x < 8 ? 0xFFFF0000 : 0xFF0000FF;
  // The pixels must be handed back before the texture can be saved.
  IRS->UnlockTexture(id, 0);
  testing_support::ScratchDir out;
  Gluer g;
  g.ResultID = id;
  g.Destination = out / "glued.png";
  g.Glue();
  EXPECT_EQ(g.ResultID, -1);
  EXPECT_STREQ(IRS->GetTextureName(id), "");
  ASSERT_TRUE(fs::exists(g.Destination));
  // The size is read by ImageMagick's identify, independently of the engine's own loaders, so the
  // tool must be installed; otherwise the command fails and the assertion below stops the test.
  const std::string command = "identify -format '%w %h' '" + g.Destination + "' > '" + (out / "size.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(out.Read("size.txt"), "16 8");
}

TEST_F(EditorShellGl, TheSystemExplorerSelectsTheClickedNodeOfRoot) {
  Frame();
  Kestrune* shell = GetKestrune();
  RegisterEditorClasses();
  SNode* utilities = MakeRegisteredNode("Utilities", "Utilities");
  ASSERT_NE(utilities, nullptr);
  // Linked before the explorer is drawn, so that the walk below meets the node among Root's
  // entries.
  GetRoot()->LinkChild(utilities);
  shell->ActivateSystemExplorer();
  NodeTree& tree = shell->Explorer.tree;
  tree.SetRootPos(4, 10);
  Frame();
  ASSERT_EQ(tree.GetRoot(), GetRoot());
  Rct box;
  bool found = false;
  tree.WalkVisible([&](IReflected* node, const Rct& r, IReflected*, const Rct&) {
    if (node != utilities) return false;
    box = r;
    found = true;
    return true;
  });
  ASSERT_TRUE(found);
  const int x = int(box.x + box.w / 2), y = int(box.y + box.h / 2);
  Post(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  Post(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Pump();
  EXPECT_EQ(tree.GetSelectedNode(), utilities);
  Frame();
  EXPECT_EQ(shell->Explorer.inspector.GetInspected(), utilities);
  // Root is shared by the process, so the node is taken off again.
  GetRoot()->RemoveChild(utilities);
  shell->ActivateModelEditor();
}

TEST_F(EditorShellGl, TheSceneEditorsPaletteScriptShowsTheIconPackage) {
  Frame();
  SpritePalette palette;
  ASSERT_TRUE(palette.LoadScript("scene_editor_spritepal"));
  EXPECT_EQ(palette.SpritePackage, "kestrune_icons");
  EXPECT_EQ(palette.GetExt().x, 10);
  EXPECT_EQ(palette.GetExt().y, 40);
  GetSpriteManagerObject()->InitDevice();
  ASSERT_NE(ISM, nullptr);
  // The palette here is not part of the shell, so it gets a frame of its own, cleared to black so
  // that bright pixels can only come from the palette.
  ASSERT_TRUE(IRS->BeginFrame());
  const Rct whole(0, 0, render_test::kSize, render_test::kSize);
  IRS->SetViewport(&whole, 0.0f, 1.0f, false);
  IRS->ClearDevice(0xFF000000, true, true, false);
  palette.Render();
  testing_support::BackBuffer pixels(GetD3DDevice());
  IRS->EndFrame();
  const int frames = ISM->GetFrameCount(palette.PackageID);
  ASSERT_GT(frames, 0);
  ASSERT_LT(frames, 0x7FFFFFFF);
  EXPECT_GT(palette.CellSize, 0);
  // The grid needs a cell for each frame but may have empty ones left: 10 frames fit into 4
  // columns and 3 rows.
  EXPECT_GE(palette.Columns * palette.Rows, frames);
  // The cells side by side plus 2 for the border: 8 columns of 32 would give 258.
  EXPECT_EQ(palette.Width, float(palette.Columns * palette.CellSize + 2));
  // Thumbnails inside the window's part of the palette: brighter than the faint panel and cell frames.
  int lit = 0;
  // Starts one pixel inside the palette's corner at (10, 40) and stops at the window's edge,
  // beyond which there are no pixels to read.
  for (int y = 41; y < render_test::kSize; ++y)
    for (int x = 11; x < render_test::kSize; ++x) {
      const uint32_t c = pixels.At(x, y);
      if ((c >> 16 & 0xFF) > 0x90 || (c >> 8 & 0xFF) > 0x90 || (c & 0xFF) > 0x90) ++lit;
    }
  EXPECT_GT(lit, 50);
}

}  // namespace

namespace {

// Looks among the direct children for one with both the name and the type; a child of that name
// but of another class gives null, so the assertions on the result check the script's classes too.
template <class T>
T* ToolbarChild(Widget& toolbar, const char* name) {
  for (Widget* w : toolbar.Children)
    if (auto* t = dynamic_cast<T*>(w); t && t->Name == name) return t;
  return nullptr;
}

TEST_F(EditorShellGl, TheDebuggersToolbarScriptTiesItsSwitchesToTheMembers) {
  Frame();
  AlgorithmDebugger debugger;
  debugger.Init();
  auto* backdrop = ToolbarChild<CheckButton>(debugger.Toolbar, "Backdrop");
  auto* debug = ToolbarChild<CheckButton>(debugger.Toolbar, "DebugStuff");
  auto* lod = ToolbarChild<Button>(debugger.Toolbar, "LOD");
  ASSERT_NE(ToolbarChild<Button>(debugger.Toolbar, "Reset"), nullptr);
  ASSERT_NE(backdrop, nullptr);
  ASSERT_NE(debug, nullptr);
  ASSERT_NE(lod, nullptr);
  // The boxes start as the members are.
  EXPECT_TRUE(backdrop->Checked);
  EXPECT_FALSE(debug->Checked);
  EXPECT_STREQ(lod->GetText(), "LOD 0");
  // Toggling the box must write through to the member it is tied to: Backdrop goes from true to
  // false, DebugStuff from false to true.
  backdrop->Toggle();
  debug->Toggle();
  // Fires the button's signal directly, without a mouse; the handler must raise LOD from 0 to 1
  // and rewrite the caption.
  lod->Pressed.Fire();
  EXPECT_FALSE(debugger.Backdrop);
  EXPECT_TRUE(debugger.DebugStuff);
  EXPECT_EQ(debugger.LOD, 1);
  EXPECT_STREQ(lod->GetText(), "LOD 1");
}

// The effect editor's inspector stands at the top, centred: the shipped toolbar keeps clear of it, so the
// inspected node's first rows (its type, name and visibility) are not hidden under the buttons.
TEST_F(EditorShellGl, TheEffectEditorsToolbarLeavesTheInspectorWhole) {
  Frame();
  EffectEditor editor;  // without a parent: 1024 x 768
  editor.Init();
  ASSERT_GT(editor.Toolbar.GetNChildren(), 0) << "the toolbar script is read";
  // The editor inspects itself only to fill the rows: an empty inspector might miss the toolbar
  // just by being small, which the height check below rules out.
  editor.Inspector.Inspect(&editor);
  editor.InitTree();
  const Rct toolbar = editor.Toolbar.GetScreenRect(), inspector = editor.Inspector.GetScreenRect();
  ASSERT_GT(inspector.h, 100.0f);
  // Two rectangles are apart when one ends at or before the other's start along either axis; edges
  // that merely touch count as apart. A toolbar from x 0 to 200 and an inspector from x 400 are
  // apart whatever their heights.
  const bool apart = toolbar.x + toolbar.w <= inspector.x || inspector.x + inspector.w <= toolbar.x ||
                     toolbar.y + toolbar.h <= inspector.y || inspector.y + inspector.h <= toolbar.y;
  EXPECT_TRUE(apart) << "toolbar (" << toolbar.x << ", " << toolbar.y << ", " << toolbar.w << ", " << toolbar.h
                     << "), inspector (" << inspector.x << ", " << inspector.y << ", " << inspector.w << ", "
                     << inspector.h << ")";
  // Inside the window, along its bottom edge.
  EXPECT_EQ(toolbar.y + toolbar.h, editor.GetScreenRect().y + editor.GetScreenRect().h);
  // The inspector is showing the editor that contains it, so it lets go before the editor is
  // destroyed.
  editor.Inspector.Inspect(nullptr);
}

}  // namespace
