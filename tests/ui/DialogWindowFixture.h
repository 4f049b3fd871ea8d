// The real render window for dialog and panel cases: an 800 x 600 window started once per process, input
// events pushed into the desktop queue (the dialog loop takes them as it would take the user's), and the
// places of dialog widgets found by building the same dialog once.
#pragma once
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fstream>
#include <string>
#include <vector>

#include "render_dx9/d3drender.h"
#include "platform/win/Messages.h"
#include "platform/win/Path.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"
#include "support/SdlMouse.h"
#include "support/GlRenderFixture.h"
#include "ui/ModalDialog.h"
#include "world/FontManager.h"

class DialogWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static FontManager fonts;
    ActiveFontManager = &fonts;
    static render_test::ScratchData data;
    if (!RenderSystemDX9::Get()->GetHWND()) {
      std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 800 600\n";
      IRS->Init(nullptr, nullptr);
    }
  }
  void SetUp() override {
    ClearActiveWidgets();
    ResetWidgetInput();
    window = nullptr;
    for (Uint32 i = 1; i < 256 && !window; ++i) window = SDL_GetWindowFromID(i);
    ASSERT_NE(window, nullptr);
    // The cases place 500-pixel dialogs: they need the 800 x 600 window this suite starts. ctest runs each
    // case in a process of its own; run together with suites that start a smaller window first, they skip.
    if (IRS->GetViewport().w < 800) GTEST_SKIP() << "the render window was started smaller by another suite";
    Drain();
  }
  void TearDown() override {
    ClearActiveWidgets();
    Drain();
  }
  // Takes the queued input through the widget hook, then runs and draws one frame of the widget loop.
  void Frame() {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) HandleWidgetMessage(m);
    WidgetsFrame();
    ASSERT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    IRS->EndFrame();
  }
  // The active widgets drawn in one frame and read back before it is presented; empty when no frame could
  // begin or the window is not the suite's 800 pixels wide.
  std::vector<uint32_t> DrawAndRead() {
    if (!IRS->BeginFrame()) return {};
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w, &h);
    IRS->EndFrame();
    if (w != 800) pixels.clear();
    return pixels;
  }
  // Takes the queued input through the widget hook, then draws the active widgets (without the widget
  // loop's frame) and reads the window back; its width in `width`.
  std::vector<uint32_t> TakeInputDrawAndRead(int* width) {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) HandleWidgetMessage(m);
    EXPECT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w, &h);
    IRS->EndFrame();
    *width = int(w);
    return pixels;
  }
  static void Drain() {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void Push(Uint32 type, int x, int y) {
    ASSERT_TRUE(test_support::PushLeftMouseEvent(SDL_GetWindowID(window), type, x, y));
  }

 public:
  void Click(const Rct& r) {
    const int x = int(r.x + r.w / 2), y = int(r.y + r.h / 2);
    Push(SDL_MOUSEMOTION, x, y);
    Push(SDL_MOUSEBUTTONDOWN, x, y);
    Push(SDL_MOUSEBUTTONUP, x, y);
  }
  void PressEnter() { Enter(); }

 protected:
  void Enter() {
    ASSERT_TRUE(test_support::PushKeyTap(SDL_GetWindowID(window), SDL_SCANCODE_RETURN, SDLK_RETURN));
  }
  // Where a widget of a dialog with these arguments (caption "Caption", no icon) lies on screen (absolute
  // client rectangle), found by building the same dialog once; `pick` chooses the widget.
  template <class F>
  Rct Locate(const std::vector<std::string>& buttons, BaseClass* object, F pick, const char* text = "Question") {
    FrameWidget* d = CreateDialogPanel(text, "Caption", buttons, 0, object, nullptr);
    AddActiveWidget(d);
    d->AbsX = d->Rect.x + d->lMargin, d->AbsY = d->Rect.y + d->tMargin;
    d->UpdateLayout();
    BaseWidget* w = pick(d);
    Rct r = w ? Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h) : Rct();
    ClearActiveWidgets();
    return r;
  }
  static BaseWidget* FindText(BaseWidget* root, const char* text) {
    if (auto* t = dynamic_cast<TextWidget*>(root); t && t->Text.c_str() && std::string(t->Text.c_str()) == text)
      return root;
    for (int32_t i = 0; i < root->SubWidgets.NValues; ++i)
      if (BaseWidget* w = root->SubWidgets.Values[i] ? FindText(root->SubWidgets.Values[i], text) : nullptr) return w;
    return nullptr;
  }

  SDL_Window* window = nullptr;
};
