// The pen channel frames in the real 800 x 600 window: built lazily by their draw callback, the material's
// image drawn with the frame's shader and read back, popups opened by key, switched by clicks and right
// clicks through the desktop queue, and the material flags written back to the pattern files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "support/GlRenderFixture.h"
#include "tool_framework/PenState.h"
#include "ui/PenChannels.h"
#include "main_window/ChannelFrames.h"
#include "main_window/MainLayout.h"
#include "main_window/MaterialWindowFixture.h"
#include "main_window/PanelWindowInput.h"

namespace {

using panel_input::OnScreen;

class ChannelFramesWindow : public MaterialWindowTest {
 protected:
  BaseWidget* column = nullptr;
  FrameWidget* frames[4] = {};
  bool savedPenChannels[4] = {};

  void SetUp() override {
    MaterialWindowTest::SetUp();
    if (IsSkipped()) return;
    for (int c = 0; c < 4; ++c) savedPenChannels[c] = PenChannels[c];
    SetLayoutValues(600);
    ClearChannelWidgetGroups();
    column = new BaseWidget;
    column->Rect = Rct(float(800 - ColumnWidth), 0, float(ColumnWidth), 600);
    AddActiveWidget(column);
    // As the builder lays them out: depth, colour and specular frames one cell apart.
    int y = 100;
    for (int c : {0, 1, 3}) {
      auto* f = new FrameWidget;
      f->Rect = Rct(0, float(y), float(ColumnWidth), float(CellSize));
      f->FrameTexture = -3;
      column->AddSubWidget(f);
      f->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::BuildChannelFrame, c, f,
                                           c == 0 ? HeightMapShader : SmoothShader));
      frames[c] = f;
      y += CellSize + 16;
    }
    SolidTga("patterns/red.tga", 8, 8, 255, 0, 0);
  }
  void TearDown() override {
    MaterialWindowTest::TearDown();
    for (int c = 0; c < 4; ++c) PenChannels[c] = savedPenChannels[c];
    ClearChannelWidgetGroups();
  }
  FrameWidget* Popup(int c) { return dynamic_cast<FrameWidget*>(frames[c]->SubWidgets.Values[0]); }
  // The popup's icon row (32 x 32 at y 4): open, material image, blank, disable.
  DrawTexRect* Icon(int c, int n) {
    for (int32_t i = 0; i < Popup(c)->SubWidgets.NValues; ++i)
      if (auto* d = dynamic_cast<DrawTexRect*>(Popup(c)->SubWidgets.Values[i]);
          d && d->Rect.y == 4 && d->Rect.x == 108 + 32 * n)
        return d;
    return nullptr;
  }
  // The frame's own square: material image, blank icon, grey overlay.
  DrawTexRect* Square(int c, int n) { return dynamic_cast<DrawTexRect*>(frames[c]->SubWidgets.Values[1 + n]); }
  std::vector<uint32_t> DrawAndRead() {
    Frame();
    EXPECT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w, &h);
    IRS->EndFrame();
    return pixels;
  }
  static uint32_t Centre(const std::vector<uint32_t>& p, const BaseWidget* w) {
    return p[size_t(w->AbsY + w->Rect.h / 2) * 800 + size_t(w->AbsX + w->Rect.w / 2)] & 0xFFFFFF;
  }
};

// Sliders, extra row and title per channel; the frame is built once.
TEST_F(ChannelFramesWindow, PopupsAreBuiltOnceWithTheChannelsRows) {
  struct Case {
    int channel, height, sliders;
    const char* name;
    float* firstVariable;
  };
  Frame();
  for (const Case& c : {Case{0, 116, 2, "Pattern0", &PenDepth}, Case{1, 88, 1, "Pattern1", &PenOpacity},
                        Case{3, 92, 2, "Pattern3", &PenSpecular}}) {
    SCOPED_TRACE(c.channel);
    FrameWidget* p = Popup(c.channel);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->Visible);
    EXPECT_EQ(p->Rect.x, -240);
    EXPECT_EQ(p->Rect.h, c.height);
    EXPECT_EQ(ChannelPopupHeight(c.channel), c.height);
    EXPECT_EQ(std::string(p->Name.c_str()), c.name);
    std::vector<SimpleSlider*> sliders;
    for (int32_t i = 0; i < p->SubWidgets.NValues; ++i)
      if (auto* s = dynamic_cast<SimpleSlider*>(p->SubWidgets.Values[i])) sliders.push_back(s);
    ASSERT_EQ(int(sliders.size()), c.sliders);
    EXPECT_EQ(sliders[0]->FloatVar, c.firstVariable);
    EXPECT_EQ(sliders[0]->Rect.x, 12);
    EXPECT_EQ(sliders[0]->Rect.w, 220);
    EXPECT_EQ(sliders[0]->Scale, 100);
    EXPECT_EQ(std::string(frames[c.channel]->Hint.c_str()), ChannelTables[c.channel].frameHint);
  }
  EXPECT_EQ(ChannelWidgetGroups[1].GetAmount(), 1) << "the blank icon joins its channel's group";
  const int32_t built = frames[1]->SubWidgets.NValues;
  Frame();
  EXPECT_EQ(frames[1]->SubWidgets.NValues, built);
  EXPECT_EQ(ChannelWidgetGroups[1].GetAmount(), 1);
}

// The material's image in the frame, through the frame's shader: the colour frame shows the red picture,
// the depth frame the same picture as a grey relief.
TEST_F(ChannelFramesWindow, TheMaterialsImageIsDrawnWithTheFramesShader) {
  AddMaterial("patterns\\red.tga", "patterns\\red.tga", "");
  GetPenInterface()->SelectMaterial(1);
  Frame();
  const std::vector<uint32_t> pixels = DrawAndRead();
  ASSERT_EQ(pixels.size(), 800u * 600u);
  EXPECT_TRUE(Square(1, 0)->Visible);
  EXPECT_FALSE(Square(1, 1)->Visible) << "the blank icon hides while the material's image is used";
  const uint32_t colour = Centre(pixels, Square(1, 0));
  EXPECT_TRUE(render_test::Near(colour, 0xFF0000, 8)) << std::hex << colour;
  const uint32_t depth = Centre(pixels, Square(0, 0));
  const int r = int(depth >> 16 & 0xFF), g = int(depth >> 8 & 0xFF), b = int(depth & 0xFF);
  EXPECT_GT(g, 150) << std::hex << depth;
  EXPECT_NEAR(r, g, 3);
  EXPECT_NEAR(g, b, 3);
  EXPECT_EQ(Square(0, 0)->Shader, IRS->GetShaderID("obj_preview_hmap"));
  EXPECT_EQ(Square(1, 0)->Shader, IRS->GetShaderID("hud_smooth"));
  // Without the slot's image the picture is the empty-slot icon (cell 47: column 3, row 11).
  MaterialList[1]->enabled[3] = true;
  Frame();
  EXPECT_EQ(Square(3, 0)->uv.x, 0.75f);
  EXPECT_EQ(Square(3, 0)->uv.y, 11.0f / 16);
}

// Material 0: no open-file and no material-image button; the blank and disable buttons stay.
TEST_F(ChannelFramesWindow, WithoutAMaterialOnlyBlankAndDisableRemain) {
  AddMaterial("", "patterns\\red.tga", "");
  Frame();
  Popup(1)->Visible = true;
  Popup(1)->Pinned = true;
  for (int material : {0, 1}) {
    SCOPED_TRACE(material);
    GetPenInterface()->SelectMaterial(material);
    Frame();
    EXPECT_EQ(Icon(1, 0)->Visible, material != 0);
    EXPECT_EQ(Icon(1, 1)->Visible, material != 0);
    EXPECT_TRUE(Icon(1, 2)->Visible);
    EXPECT_TRUE(Icon(1, 3)->Visible);
  }
}

// The channel's key opens its popup centred on the mouse; with Shift held it does nothing.
TEST_F(ChannelFramesWindow, TheChannelKeyWithoutModifiersOpensThePopup) {
  Frame();
  auto move = [&](int x, int y) { Push(SDL_MOUSEMOTION, x, y); };
  move(300, 300);
  panel_input::PushKey(window, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
  Frame();
  panel_input::Tap(window, 'D');
  Frame();
  panel_input::PushKey(window, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
  Frame();
  EXPECT_FALSE(Popup(0)->Visible);
  panel_input::Tap(window, 'D');
  Frame();
  EXPECT_TRUE(Popup(0)->Visible);
  EXPECT_FALSE(Popup(1)->Visible);
  EXPECT_EQ(Popup(0)->AbsX, 300 - 120);
  EXPECT_EQ(Popup(0)->AbsY, 300 - 116 / 2);
}

// Right click on a frame switches its channel: the grey overlay follows at the next frame, the pen state at
// once, and the materials are written back.
TEST_F(ChannelFramesWindow, ARightClickTogglesTheChannelAndItsOverlay) {
  AddMaterial("", "patterns\\red.tga", "");
  AppOptions::EnableChannels[3] = 0;
  PenChannels[3] = false;
  Frame();
  Frame();
  EXPECT_TRUE(Square(3, 2)->Visible) << "the specular channel starts off";
  EXPECT_FALSE(Square(1, 2)->Visible);
  panel_input::RightClick(window, OnScreen(frames[3]));
  Frame();
  EXPECT_EQ(AppOptions::EnableChannels[3], 1);
  EXPECT_TRUE(PenChannels[3]);
  Frame();
  EXPECT_FALSE(Square(3, 2)->Visible);
  EXPECT_EQ(XmlFiles().size(), 1u);
}

// The popup's buttons: use the material's image sets its flag in the file; the blank button clears it;
// disable switches the channel off, in the options and the pen state alike.
TEST_F(ChannelFramesWindow, TheButtonsWriteTheMaterialFlagToThePatternFiles) {
  AddMaterial("patterns\\red.tga", "patterns\\red.tga", "", false);
  GetPenInterface()->SelectMaterial(1);
  AppOptions::EnableChannels[0] = 0;
  Frame();
  FrameWidget* p = Popup(0);
  p->Visible = true;
  p->Pinned = true;
  struct Step {
    int button;
    bool flag, channel;
  };
  for (const Step& s : {Step{1, true, true}, Step{2, false, true}, Step{1, true, true}, Step{3, true, false}}) {
    SCOPED_TRACE(s.button);
    Frame();
    Click(OnScreen(Icon(0, s.button)));
    Frame();
    p->Visible = true;
    bool flags[4] = {};
    ASSERT_EQ(NamesInFile("patterns/0001.xml", flags).size(), 4u);
    EXPECT_EQ(flags[0], s.flag);
    EXPECT_FALSE(flags[1]);
    EXPECT_EQ(MaterialList[1]->enabled[0], s.flag);
    EXPECT_EQ(AppOptions::EnableChannels[0] != 0, s.channel);
    EXPECT_EQ(PenChannels[0], s.channel);
  }
}

// Every way of switching a channel changes the options' switch and the pen state's copy together.
TEST_F(ChannelFramesWindow, ChannelSwitchesReachThePenState) {
  PenInterface* pen = GetPenInterface();
  struct Case {
    const char* what;
    bool (*run)(PenInterface*);
    bool on;
  };
  const Case cases[] = {
      {"toggle without saving", [](PenInterface* p) { return p->ToggleChannelEnabled(1); }, false},
      {"toggle and save", [](PenInterface* p) { return p->TogglePenChannel(1); }, true},
      {"disable", [](PenInterface* p) { return p->DisablePenChannel(1); }, false},
      {"use the material's image", [](PenInterface* p) { return p->SetPatternChannel(1, 0); }, true},
  };
  AppOptions::EnableChannels[1] = 1;
  PenChannels[1] = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run(pen);
    EXPECT_EQ(AppOptions::EnableChannels[1] != 0, c.on);
    EXPECT_EQ(PenChannels[1], c.on);
  }
}

TEST_F(ChannelFramesWindow, ColourAreaCommands) {
  PenInterface* pen = GetPenInterface();
  const Vector4D a = PrimaryColor, b = SecondaryColor;
  SetPenColor(0, 0.1f, 0.2f, 0.3f, 0.4f);
  SetPenColor(1, 0.5f, 0.6f, 0.7f, 0.8f);
  EXPECT_TRUE(pen->SwapMainColors());
  EXPECT_FLOAT_EQ(PrimaryColor.x, 0.5f);
  EXPECT_FLOAT_EQ(PrimaryColor.w, 0.8f);
  EXPECT_FLOAT_EQ(SecondaryColor.z, 0.3f);
  EXPECT_FLOAT_EQ(SecondaryColor.w, 0.4f);
  SetPenColor(0, a.x, a.y, a.z, a.w);
  SetPenColor(1, b.x, b.y, b.z, b.w);

  BaseWidget marker;
  const bool used = UsePenColor;
  UsePenColor = true;
  pen->ShowIfColorIgnored(CallbackArg(&marker));
  EXPECT_FALSE(marker.Visible);
  EXPECT_TRUE(pen->ToggleUseColor());
  pen->ShowIfColorIgnored(CallbackArg(&marker));
  EXPECT_TRUE(marker.Visible);
  EXPECT_FALSE(GetOptionsShell().GetMaterialColorToggle());
  pen->ToggleUseColor();
  UsePenColor = used;

  const bool additive = AdditivePenUsage;
  FrameWidget button;
  CurrentWidget = &button;
  for (bool state : {true, false}) {
    AdditivePenUsage = state;
    EXPECT_TRUE(pen->DrawPenUsageText());
    EXPECT_STREQ(button.Text.c_str(), GetLocalText(state ? "ADDITIVE_PEN_USAGE" : "MAXIMIZE_PEN_USAGE"));
  }
  EXPECT_FALSE(pen->ToggleAdditivePenUsage());
  EXPECT_TRUE(AdditivePenUsage);
  AdditivePenUsage = additive;
  CurrentWidget = nullptr;

  button.Color = 0xC0123456;
  DimWidgetColor(&button);
  EXPECT_EQ(button.Color, 0x80123456u);
  button.Color = 0x7F123456;
  DimWidgetColor(&button);
  EXPECT_EQ(button.Color, 0x00123456u);

  CurrentKey = 'Z';
  EXPECT_FALSE(pen->UndoOnCtrlZ()) << "Z without Ctrl";
}

}  // namespace
