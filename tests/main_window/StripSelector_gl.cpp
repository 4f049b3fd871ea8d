// The strip row, the selectors' right clicks, the colour swatches and the window commands in the real
// 800 x 600 render window: rows placed and the running y advanced, right clicks pushed through the desktop
// queue, swatch colours drawn and read back, colours picked in the colour dialog (driven by clicks from its
// own frame loop) and in the system chooser (answered from the dialog queue).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_options/AppOptions.h"
#include "main_window/MainWindowShared.h"
#include "render_dx9/d3dtexture.h"
#include "layers/ColorPicker.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenImages.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/ColorChooser.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "support/GlDevice.h"
#include "support/GlRenderFixture.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenState.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/PanelWindowInput.h"
#include "ui/ModalDialog.h"
#include "main_window/ItemFolderCommands.h"
#include "main_window/MainLayout.h"
#include "main_window/Navigator.h"
#include "main_window/PalettePanel.h"
#include "main_window/PresetsPanel.h"
#include "main_window/StripPanel.h"
#include "main_window/StripSelector.h"

namespace {

class StripRowWindow : public DialogWindowTest {
 protected:
  static void SetUpTestSuite() {
    DialogWindowTest::SetUpTestSuite();
    InstallPaintingServices();
  }
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    self = this;
    SetLayoutValues(600);
    EnsureMainColumn()->Rect = Rct(float(800 - ColumnWidth), 0, float(ColumnWidth), float(9 * CellSize));
    ClearChannelWidgetGroups();
    StripList.Add(new BasicPenShape);  // no strip
    for (int i = 1; i < 9; ++i) StripList.Add(new StripPen);
    CurrentStripIndex = 3;
    CurrentStrip = StripList[3];
    ItemPanelSignature[1] = -1;
    savedColours[0] = PrimaryColor, savedColours[1] = SecondaryColor;
    savedSmall = AppOptions::SmallInterface;
    drawDefault = DrawModalFrame;
  }
  void TearDown() override {
    DrawModalFrame = drawDefault;
    DialogWindowTest::TearDown();
    for (int i = 0; i < StripList.GetAmount(); ++i) delete StripList[i];
    StripList.Free();
    CurrentStrip = nullptr;
    CurrentStripIndex = 0;
    ItemPanelSignature[1] = -1;
    ClearChannelWidgetGroups();
    PrimaryColor = savedColours[0], SecondaryColor = savedColours[1];
    AppOptions::SmallInterface = savedSmall;
    ColorPickerFrame = nullptr;
    MainColumn = nullptr;
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  void RightClick(BaseWidget* w) { panel_input::RightClick(window, OnScreen(w)); }
  // The widgets the strip row added to the main column, in order.
  std::vector<BaseWidget*> Row() {
    std::vector<BaseWidget*> out;
    for (int32_t i = 0; i < MainColumn->SubWidgets.NValues; ++i) out.push_back(MainColumn->SubWidgets.Values[i]);
    return out;
  }

  // The colour dialog runs its own loop; its steps are pushed from the frame hook, a few frames apart.
  static void Send(Uint32 type, int x, int y) { self->Push(type, x, y); }
  static void Step(const Rct& r, float fx = 0.5f, float fy = 0.5f) {
    const int x = int(r.x + r.w * fx), y = int(r.y + r.h * fy);
    self->Push(SDL_MOUSEMOTION, x, y);
    self->Push(SDL_MOUSEBUTTONDOWN, x, y);
    self->Push(SDL_MOUSEBUTTONUP, x, y);
  }
  void Script(std::vector<void (*)()> steps) {
    script = std::move(steps);
    frame = 0;
    DrawModalFrame = [] {
      drawDefault();
      ++frame;
      if (frame % 3 == 0 && size_t(frame / 3 - 1) < script.size()) script[size_t(frame / 3 - 1)]();
    };
  }
  // Where the dialog's HSL4 mode button, colour field, Ok and Cancel lie, from the same dialog built once.
  void LocateDialog() {
    ColorPickerState s;
    auto* container = new BaseWidget;
    container->Rect = Rct(0, 0, 450, 500);
    BuildColorPicker(container, &s, false);
    FrameWidget* d = CreateDialogPanel("", GetLocalText("COLOR_PICKER"), {"Ok", "Cancel"}, 0, nullptr, container);
    AddActiveWidget(d);
    d->AbsX = d->Rect.x + d->lMargin, d->AbsY = d->Rect.y + d->tMargin;
    d->UpdateLayout();
    auto abs = [](BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); };
    modeButton = abs(FindText(d, "HSL4"));
    field = abs(container->SubWidgets.Values[5]);
    ok = abs(FindText(d, "Ok"));
    cancel = abs(FindText(d, "Cancel"));
    ActiveWidgets.DelElement(ActiveWidgets.NValues - 1);
  }

  Vector4D savedColours[2];
  bool savedSmall = false;
  static inline StripRowWindow* self = nullptr;
  static inline Rct modeButton, field, ok, cancel;
  static inline std::vector<void (*)()> script;
  static inline int frame = 0;
  static inline int px = 0, py = 0;
  static inline void (*drawDefault)() = nullptr;
};

TEST_F(StripRowWindow, TheRowAdvancesTheRunningYWithOrWithoutItsHeader) {
  struct Case {
    bool small;
    int headerHeight;
  };
  for (const Case& c : {Case{false, 16}, Case{true, 0}}) {
    SCOPED_TRACE(c.small);
    MainColumn->DestroySubWidgets();
    Frame();
    ClearChannelWidgetGroups();
    ItemPanelSignature[1] = -1;
    AppOptions::SmallInterface = c.small;
    int y = 100;
    AddStripSelector(MainColumn, &y);
    EXPECT_EQ(y, 100 + c.headerHeight + CellSize);
    const std::vector<BaseWidget*> row = Row();
    ASSERT_EQ(int(row.size()), (c.small ? 0 : 1) + 3);
    BaseWidget* selector = row[c.small ? 0 : 1];
    auto* popup = static_cast<FrameWidget*>(row[c.small ? 1 : 2]);
    auto* preview = dynamic_cast<DrawTexRect*>(row[c.small ? 2 : 3]);
    if (!c.small) {
      EXPECT_EQ(std::string(static_cast<FrameWidget*>(row[0])->Text.c_str()), GetLocalText("STRIP_SHAPE"));
    }
    EXPECT_EQ(selector->Rect.y, float(100 + c.headerHeight));
    EXPECT_EQ(selector->Rect.w, float(ColumnWidth));
    EXPECT_EQ(selector->Rect.h, float(CellSize));
    // The header and the selector are dimmed together as group 4.
    ASSERT_EQ(ChannelWidgetGroups[4].NValues, c.small ? 1 : 2);
    EXPECT_EQ(ChannelWidgetGroups[4].Values[c.small ? 0 : 1], selector);
    // The strip panel was filled at once: it stands left of the column, as wide as its grid.
    const StripPanelGeometry g = GetStripPanelGeometry(CellSize, StripList.GetAmount() + 1);
    EXPECT_FALSE(popup->Visible);
    EXPECT_EQ(popup->Rect.w, float(g.width));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Rect.x, float((ColumnWidth - CellSize) / 2 + CellMargin));
    EXPECT_EQ(preview->Rect.y, float(100 + c.headerHeight + CellMargin));
    EXPECT_EQ(preview->Rect.w, float(CellSize - CellMargin2));

    // Resting on the selector opens the panel to the left of the column, level with the row's header.
    Frame();
    Push(SDL_MOUSEMOTION, int(selector->AbsX + 10), int(selector->AbsY + 10));
    Frame();
    SDL_Delay(PopupOpenDelay + 60);
    Frame();
    EXPECT_TRUE(popup->Visible);
    EXPECT_EQ(popup->Rect.x, -float(g.width));
    EXPECT_EQ(popup->Rect.y, float(100 + c.headerHeight - 18));
    Push(SDL_MOUSEMOTION, 10, 500);
    Frame();
  }
}

TEST_F(StripRowWindow, RightClicksChooseNoStripAndNoMaterial) {
  int y = 60;
  AddStripSelector(MainColumn, &y);
  Frame();
  BaseWidget* selector = Row()[1];
  for (int before : {3, 0}) {  // entry 0 stays current when it already was
    CurrentStripIndex = before;
    CurrentStrip = StripList[before];
    RightClick(selector);
    Frame();
    EXPECT_EQ(CurrentStripIndex, 0);
    EXPECT_EQ(CurrentStrip, StripList[0]);
  }

  // The material selector's right click (bound by the builder the same way).
  auto* materials = new FrameWidget;
  materials->Rect = Rct(0, float(y), float(ColumnWidth), float(CellSize));
  materials->AddCallback(517, Callback(GetPenInterface(), &PenInterface::SelectNoMaterial));
  MainColumn->AddSubWidget(materials);
  const int32_t savedCount = MaterialList.GetAmount();
  MtlImages* const savedCurrent = CurrentMaterial;
  const int32_t savedIndex = CurrentMaterialIndex;
  std::vector<MtlImages*> added;
  for (int i = 0; i < 3; ++i) added.push_back(new MtlImages), MaterialList.Add(added.back());
  CurrentMaterialIndex = savedCount + 2;
  CurrentMaterial = added[2];
  Frame();
  RightClick(materials);
  Frame();
  EXPECT_EQ(CurrentMaterialIndex, 0);
  EXPECT_EQ(CurrentMaterial, MaterialList[0]);
  MaterialList.Del(savedCount, 3);
  for (MtlImages* m : added) delete m;
  CurrentMaterial = savedCurrent, CurrentMaterialIndex = savedIndex;
}

TEST_F(StripRowWindow, SwatchesShowTheColourSlotsOpaque) {
  // A white texture under the swatch, so that the drawn pixels are the swatch's colour.
  const int white = IRS->CreateTexture("swatch_white", 4, 4, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(white, &pitch, 0));
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < 4; ++y) std::memset(bits + y * pitch, 0xFF, 16);
  IRS->UnlockTexture(white, 0);
  struct Case {
    int slot;
    Vector4D colour;
    uint32_t shown;
  };
  const Case cases[] = {
      {0, Vector4D(0.2f, 0.4f, 0.6f, 0.0f), 0xFF996633},  // alpha forced opaque
      {1, Vector4D(1.0f, 0.0f, 0.0f, 0.5f), 0xFF0000FF},  // component 0 is blue
      {0, Vector4D(0.0f, 0.0f, 1.0f, 1.0f), 0xFFFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    ClearActiveWidgets();
    (c.slot == 0 ? PrimaryColor : SecondaryColor) = c.colour;
    auto* swatch = new DrawTexRect;
    swatch->Rect = Rct(300, 300, 60, 40);
    swatch->Textures[0] = white;
    swatch->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::DrawColorSwatch, c.slot));
    AddActiveWidget(swatch);
    Frame();
    EXPECT_EQ(swatch->Color, c.shown);
    ASSERT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    UINT w = 0;
    const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w);
    IRS->EndFrame();
    ASSERT_EQ(w, 800u);
    EXPECT_TRUE(render_test::Near(pixels[320 * 800 + 330], c.shown, 2)) << std::hex << pixels[320 * 800 + 330];
  }
}

TEST_F(StripRowWindow, CancellingThePickerStoresTheColourUnchanged) {
  LocateDialog();
  SecondaryColor = Vector4D(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
  Script({[] { Step(cancel); }});
  EXPECT_TRUE(GetPenInterface()->PickSwatchColor(1));
  EXPECT_NEAR(SecondaryColor.x, 0.2f, 1e-6);
  EXPECT_NEAR(SecondaryColor.y, 0.4f, 1e-6);
  EXPECT_NEAR(SecondaryColor.z, 0.6f, 1e-6);
  EXPECT_NEAR(SecondaryColor.w, 1.0f, 1e-6);
}

TEST_F(StripRowWindow, PureRedPickedInTheDialogIsStoredAndShown) {
  LocateDialog();
  PrimaryColor = Vector4D(0.0f, 0.0f, 0.5f, 1.0f);  // a dark red: the field offers its full hue
  Script({[] { Step(modeButton); },
          [] {
            // The saturation/value square's top-right corner: both near 1. The field square is centred.
            const float side = std::min(field.w, field.h);
            px = int(field.x + (field.w - side) / 2 + side * 212 / 256);
            py = int(field.y + (field.h - side) / 2 + side * 46 / 256);
            Send(SDL_MOUSEMOTION, px, py);
            Send(SDL_MOUSEBUTTONDOWN, px, py);
          },
          [] { Send(SDL_MOUSEBUTTONUP, px, py); }, [] { Step(ok); }});
  EXPECT_TRUE(GetPenInterface()->PickSwatchColor(0));
  EXPECT_GT(PrimaryColor.z, 0.95f) << "red";
  EXPECT_LT(PrimaryColor.y, 0.06f) << "green";
  EXPECT_LT(PrimaryColor.x, 0.06f) << "blue";
  EXPECT_NEAR(PrimaryColor.w, 1.0f, 1e-6);
  // The swatch shows it.
  auto* swatch = new FrameWidget;
  AddActiveWidget(swatch);
  SetCurrentWidget(swatch);
  GetPenInterface()->DrawColorSwatch(0);
  RestoreCurrentWidget();
  EXPECT_TRUE(render_test::Near(swatch->Color, 0xFFFF0000, 15)) << std::hex << swatch->Color;
}

TEST_F(StripRowWindow, SpecularGreyComesFromTheSystemChooser) {
  platform::SetExternalDialogsAllowed(false);
  const float saved = PenSpecular;
  struct Case {
    int button;
    const char* typed;
    float start, result;
  };
  for (const Case& c : {Case{IDOK, "#2040C0", 0.5f, 0xC0 / 255.0f}, Case{IDCANCEL, "#FFFFFF", 0.25f, 0.25f}}) {
    SCOPED_TRACE(c.typed);
    PenSpecular = c.start;
    FrameWidget swatch;
    SetCurrentWidget(&swatch);
    GetPenInterface()->DrawSpecularSwatch();
    RestoreCurrentWidget();
    const uint32_t grey = uint32_t(c.start * 255);
    EXPECT_EQ(swatch.Color, 0xFF000000u | grey | grey << 8 | grey << 16);
    platform::QueueDialogAnswer(c.button, {{platform::kColorFieldId, c.typed}});
    EXPECT_TRUE(GetPenInterface()->PickSpecularGrey());
    EXPECT_NEAR(PenSpecular, c.result, 1e-6) << "the blue component counts";
  }
  platform::ClearDialogAnswers();
  PenSpecular = saved;
}

TEST_F(StripRowWindow, WindowCommandsShowBuiltWindowsAndLeaveMissingOnesAlone) {
  PenInterface* pen = GetPenInterface();
  FrameWidget* const saved[3] = {PaletteWindow, NavigatorWindow, PresetsWindow};
  ColorPickerFrame = PaletteWindow = NavigatorWindow = PresetsWindow = nullptr;
  EXPECT_FALSE(pen->ShowColorPicker());
  EXPECT_FALSE(pen->ShowPaletteWindow());
  EXPECT_FALSE(pen->ShowSideWindow(0));
  EXPECT_FALSE(pen->ShowSideWindow(1));

  // Each command shows its own window, pinned; the side windows also opened (hovered from now on).
  struct Case {
    FrameWidget** window;
    bool (*run)(PenInterface*);
    bool opened;
  };
  const Case cases[] = {
      {&ColorPickerFrame, [](PenInterface* p) { return p->ShowColorPicker(); }, false},
      {&PaletteWindow, [](PenInterface* p) { return p->ShowPaletteWindow(); }, true},
      {&NavigatorWindow, [](PenInterface* p) { return p->ShowSideWindow(0); }, true},
      {&PresetsWindow, [](PenInterface* p) { return p->ShowSideWindow(1); }, true},
  };
  for (const Case& c : cases) {
    auto* w = new FrameWidget;
    w->Visible = w->Pinned = w->MouseOver = false;
    MainColumn->AddSubWidget(w);
    *c.window = w;
  }
  for (const Case& c : cases) {
    FrameWidget* w = *c.window;
    EXPECT_FALSE(c.run(pen));
    for (const Case& other : cases) EXPECT_EQ((*other.window)->Visible, *other.window == w || (*other.window)->Pinned);
    EXPECT_TRUE(w->Visible);
    EXPECT_TRUE(w->Pinned);
    EXPECT_EQ(w->MouseOver, c.opened);
  }
  // After a rebuild deleted the windows the pointers are stale until the builders set them again: left alone.
  MainColumn->DestroySubWidgets();
  Frame();
  for (const Case& c : cases) EXPECT_FALSE(c.run(pen));
  PaletteWindow = saved[0], NavigatorWindow = saved[1], PresetsWindow = saved[2];
}

}  // namespace
