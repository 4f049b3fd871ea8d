// The colour dialog with the picker installed, in the real window: clicks pushed into the desktop queue go
// through the dialog's own message loop to the mode buttons, the colour field and Ok.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fstream>
#include <string>
#include <vector>

#include "render_dx9/d3drender.h"
#include "layers/ColorOperations.h"
#include "layers/ColorPicker.h"
#include "platform/win/Messages.h"
#include "platform/win/Path.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextWidget.h"
#include "support/SdlMouse.h"
#include "support/GlRenderFixture.h"
#include "ui/DialogWindowFixture.h"
#include "painting/PaintingServices.h"
#include "ui/ModalDialog.h"
#include "world/FontManager.h"

namespace {

class PickerDialog : public DialogWindowTest {
 protected:
  static void SetUpTestSuite() {
    DialogWindowTest::SetUpTestSuite();
    InstallPaintingServices();
  }
  void SetUp() override {
    DialogWindowTest::SetUp();
    self = this;
  }
  void TearDown() override {
    DrawModalFrame = drawDefault;
    DialogWindowTest::TearDown();
  }

  // The dialog's steps run from the frame hook, which has no test object: they reach it through `self`.
  static void Push(Uint32 type, int x, int y) { self->DialogWindowTest::Push(type, x, y); }
  static void Click(const Rct& r, float fx = 0.5f, float fy = 0.5f) {
    const int x = int(r.x + r.w * fx), y = int(r.y + r.h * fy);
    Push(SDL_MOUSEMOTION, x, y);
    Push(SDL_MOUSEBUTTONDOWN, x, y);
    Push(SDL_MOUSEBUTTONUP, x, y);
  }
  static Rct Abs(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }

  // Where the mode button, the field and Ok of the colour dialog lie, from the same dialog built once.
  void Locate(int modeButton) {
    ColorPickerState s;
    auto* container = new BaseWidget;
    container->Rect = Rct(0, 0, 450, 500);
    BuildColorPicker(container, &s, false);
    FrameWidget* d = CreateDialogPanel("", GetLocalText("COLOR_PICKER"), {"Ok", "Cancel"}, 0, nullptr, container);
    AddActiveWidget(d);
    d->AbsX = d->Rect.x + d->lMargin, d->AbsY = d->Rect.y + d->tMargin;
    d->UpdateLayout();
    static const char* const kModes[5] = {"HSL1", "HSL2", "HSL3", "HSL4", "IMG"};
    mode = Abs(FindText(d, kModes[modeButton]));
    field = Abs(container->SubWidgets.Values[5]);
    ok = Abs(FindText(d, "Ok"));
    cancel = Abs(FindText(d, "Cancel"));
    ClearActiveWidgets();
  }

  // Runs the dialog; the frame hook pushes the steps one after another, a few frames apart, so that the
  // field sees the button held while it picks.
  bool Run(uint32_t* colour, std::vector<void (*)()> steps) {
    script = std::move(steps);
    frame = 0;
    drawDefault = DrawModalFrame;
    DrawModalFrame = [] {
      drawDefault();
      ++frame;
      if (frame % 3 == 0 && size_t(frame / 3 - 1) < script.size()) script[size_t(frame / 3 - 1)]();
    };
    const bool answer = ColorPickerDialog(colour);
    DrawModalFrame = drawDefault;
    return answer;
  }

  static inline PickerDialog* self = nullptr;
  static inline Rct mode, field, ok, cancel;
  static inline std::vector<void (*)()> script;
  static inline int frame = 0;
  static inline int px = 0, py = 0;
  static inline void (*drawDefault)() = nullptr;
};

TEST_F(PickerDialog, AFieldPickThenOkWritesTheColourAndHandsTheModeBack) {
  PickerState.Mode = 1;
  PickerModeMemory = 1;
  Locate(3);  // "HSL4": the saturation/value square in the middle of the field
  uint32_t colour = 0x80302010;  // red 0x30 > green 0x20 > blue 0x10
  const float before[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  GetOptionsShell().SetLiveColor(0, before);
  const bool answer = Run(&colour, {
                                       [] { Click(mode); },
                                       [] {
                                         // The square's top-right corner (field 212, 46): saturation and
                                         // value near 1. The field square is centred in the widget.
                                         const float side = std::min(field.w, field.h);
                                         const int x = int(field.x + (field.w - side) / 2 + side * 212 / 256);
                                         const int y = int(field.y + (field.h - side) / 2 + side * 46 / 256);
                                         px = x, py = y;
                                         Push(SDL_MOUSEMOTION, x, y);
                                         Push(SDL_MOUSEBUTTONDOWN, x, y);
                                       },
                                       [] { Push(SDL_MOUSEBUTTONUP, px, py); },
                                       [] { Click(ok); },
                                   });
  EXPECT_TRUE(answer);
  // The full hue of the start colour: red at the top, blue at the bottom, the top byte kept.
  EXPECT_EQ(colour >> 24, 0x80u);
  EXPECT_GE((colour >> 16) & 0xFF, 245u) << std::hex << colour;
  EXPECT_LE(colour & 0xFF, 12u) << std::hex << colour;
  EXPECT_GT((colour >> 8) & 0xFF, 60u) << std::hex << colour;
  EXPECT_LT((colour >> 8) & 0xFF, 200u) << std::hex << colour;
  // The dialog's mode went back to the remembered mode and to the main picker; the pen colours untouched.
  EXPECT_EQ(PickerModeMemory, 3);
  EXPECT_EQ(PickerState.Mode, 3);
  float live[4];
  GetOptionsShell().GetLiveColor(0, live);
  EXPECT_FLOAT_EQ(live[0], 0.1f);
}

TEST_F(PickerDialog, CancelKeepsTheColour) {
  Locate(3);
  uint32_t colour = 0xFF302010;
  const bool answer = Run(&colour, {
                                       [] {
                                         px = int(field.x + field.w / 2), py = int(field.y + 20);
                                         Push(SDL_MOUSEMOTION, px, py);
                                         Push(SDL_MOUSEBUTTONDOWN, px, py);
                                       },
                                       [] { Push(SDL_MOUSEBUTTONUP, px, py); },
                                       [] { Click(cancel); },
                                   });
  EXPECT_FALSE(answer);
  EXPECT_EQ(colour, 0xFF302010u);
}

}  // namespace
