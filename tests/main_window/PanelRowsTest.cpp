// The tool options bar without a window: item placement, slider groups and their toggling, the pen-channel
// switches, greyed widget groups, the closable frame and the mouse wheel.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app_options/AppOptions.h"
#include "app_view/MayaController.h"
#include "engine_root/Camera.h"
#include "main_window/MainWindowShared.h"
#include "math/rsDraw.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenState.h"
#include "main_window/MainLayout.h"
#include "main_window/MainWindowServices.h"
#include "main_window/PanelRows.h"

namespace {

// Builds the tool options bar from its row functions, with no window, and checks the widgets that
// come out. SetUp publishes two widgets as PenControlsPanel and ToolParamsPanel; the Add functions
// then place items on the bar from left to right, so the order of calls in a case is the order it
// reads back through Items(). Input is simulated by calling RunCallbacks with a message number or
// by setting globals such as LeftButtonDown and WheelDelta. Slider states, pen values and options
// are shared by the whole process, so the fixture resets the states and the pen before each case.
// The wheel cases reuse the fixture with a table of settings and expected values.
class OptionsBar : public ::testing::Test {
 protected:
  FrameWidget* bar = nullptr;
  BaseWidget* column = nullptr;
  // Copied when the fixture is constructed, which gtest does before SetUp, so it holds the hooks
  // as they were before the services are installed.
  ToolPanelHooks savedHooks = ToolPanelServices;
  void (*savedAskImportOptions)(int32_t, ImportOptions&) = nullptr;

  void SetUp() override {
    ClearActiveWidgets();
    ResetWidgetInput();
    // With no remembered states, each group starts from its default; a group collapsed by an
    // earlier case would otherwise stay collapsed here.
    AppOptions::SlidersStates.DeleteElements();
    ResetPenState();
    bar = new FrameWidget;
    // Item rectangles are relative to the bar: it stands at y 24, yet its items are expected at y
    // 0 to 4.
    bar->Rect = Rct(0, 24, 1024, 24);
    AddActiveWidget(bar);
    column = new BaseWidget;
    AddActiveWidget(column);
    PenControlsPanel = bar;
    ToolParamsPanel = column;
    InstallPaintingServices();
    // Must be read between the two installs: the main window's services replace this callback, and
    // TearDown needs the one from before.
    savedAskImportOptions = ThePaintingModelHost().AskImportOptions;
    InstallMainWindowServices();
  }
  void TearDown() override {
    // Cleared before the active widgets go, so that neither global still points at a widget of
    // this case.
    PenControlsPanel = ToolParamsPanel = nullptr;
    ToolPanelServices = savedHooks;
    // The main window's services ask the import options through a modal dialog, which no one answers in a
    // later test of the process that imports a mesh.
    ThePaintingModelHost().AskImportOptions = savedAskImportOptions;
    ClearActiveWidgets();
    AppOptions::SlidersStates.DeleteElements();
    // The wheel cases press a modifier and leave it down; it is released here so that the next
    // case starts with no key held.
    for (int vk : {VK_CONTROL, VK_MENU, VK_SHIFT}) platform::SetKeyDown(vk, false);
  }

  // The bar's live items (not destroyed), in order.
  std::vector<BaseWidget*> Items() {
    // Destroy() only sets a flag and the widget can remain in SubWidgets, so it has to be filtered
    // out. Hidden items are kept in the result.
    std::vector<BaseWidget*> out;
    for (int32_t i = 0; i < bar->SubWidgets.NValues; ++i)
      if (!bar->SubWidgets.Values[i]->Destroyed) out.push_back(bar->SubWidgets.Values[i]);
    return out;
  }
  SimpleSlider* SliderBoundTo(float* value) {
    for (BaseWidget* w : Items())
      if (auto* s = dynamic_cast<SimpleSlider*>(w); s && s->FloatVar == value) return s;
    return nullptr;
  }
  // The one-letter expand buttons of collapsed groups.
  int ExpandButtons() {
    // Recognised by the localized hint, so the count does not depend on the letters or on the
    // language in use.
    int n = 0;
    for (BaseWidget* w : Items())
      if (w->Hint.c_str() == std::string(GetLocalText("EXPAND_SLIDER"))) ++n;
    return n;
  }
  // SetUp has emptied the state list, so this relies on FindSliderState supplying a state for a
  // key it has not seen. Call it before the rows are added, since the header looks at the state
  // when it is built.
  void Collapse(const char* key) { FindSliderState(key)->State = false; }
};

TEST_F(OptionsBar, ItemsStandSideBySideAndHiddenOrDestroyedOnesTakeNoWidth) {
  BaseWidget* a = AddPanelSpacer(10);
  BaseWidget* hidden = AddPanelSpacer(20);
  BaseWidget* gone = AddPanelSpacer(30);
  hidden->Visible = false;
  gone->Destroy();
  BaseWidget* b = AddPanelSpacer(40);
  EXPECT_EQ(a->Rect.x, 0);
  // The 20 and 30 of the hidden and destroyed spacers are skipped, so b follows a directly and the
  // total is 10 + 40 = 50.
  EXPECT_EQ(b->Rect.x, 10);
  EXPECT_EQ(GetPanelWidth(), 50);
  // Summed as an int, truncated after each item.
  b->Rect.w = 2.7f;
  a->Rect.w = 2.7f;
  // 0 + 2.7 becomes 2, then 2 + 2.7 = 4.7 becomes 4. Truncating only the final sum of 5.4 would
  // give 5.
  EXPECT_EQ(GetPanelWidth(), 4);
}

TEST_F(OptionsBar, ItemRectanglesFollowTheRowHeight) {
  AddPanelSpacer(5);
  ComboBox* combo = AddPanelCombo("CAMERA_DIRECTION_HINT", 120);
  TextWidget* label = AddPanelLabel("PEN_RADIUS", "PEN_RADIUS_HINT");
  DrawTexRect* icon = AddPanelIcon("VIEW_ORTHO_HINT", 28, 0, false);
  // The combo starts after the 5 wide spacer and is 4 lower than the row, which leaves 2 above and
  // 2 below.
  EXPECT_EQ(combo->Rect, Rct(5, 2, 120, PanelRowHeight - 4));
  EXPECT_EQ(combo->ComboFont, 12);
  EXPECT_STREQ(combo->Hint.c_str(), GetLocalText("CAMERA_DIRECTION_HINT"));
  // 5 for the spacer plus 120 for the combo.
  EXPECT_EQ(label->Rect.x, 125);
  EXPECT_EQ(label->Rect.y, 2);
  EXPECT_EQ(label->Rect.w, float(label->GetTextWidth() + 12));
  EXPECT_STREQ(label->Text.c_str(), GetLocalText("PEN_RADIUS"));
  // The icon takes the full row height as a square and starts where the label ends, with no gap.
  EXPECT_EQ(icon->Rect, Rct(label->Rect.x + label->Rect.w, 0, PanelRowHeight, PanelRowHeight));
}

TEST_F(OptionsBar, AnExpandedGroupIsAnEightPixelStripInFrontOfItsSlider) {
  float value = 0.25f;
  // The header returns the line, which is the second of the three widgets it adds, not the first.
  BaseWidget* line = AddSliderHeader("PEN_DEPTH");
  SimpleSlider* slider = AddPanelSlider("PEN_DEPTH", "PEN_DEPTH_HINT", 140, &value, 0, 1);
  const std::vector<BaseWidget*> items = Items();
  ASSERT_EQ(items.size(), 4u);
  // The strip is 3 + 2 + 3 = 8 wide: a spacer at 0, the line at 3 and a spacer at 5, so the slider
  // begins at 8.
  EXPECT_EQ(items[0]->Rect, Rct(0, 4, 3, PanelRowHeight - 8));
  EXPECT_EQ(line, items[1]);
  EXPECT_EQ(line->Rect, Rct(3, 4, 2, PanelRowHeight - 8));
  EXPECT_STREQ(line->Hint.c_str(), GetLocalText("COLLAPSE_SLIDER"));
  EXPECT_EQ(items[2]->Rect.x, 5);
  EXPECT_EQ(slider, items[3]);
  EXPECT_EQ(slider->Rect, Rct(8, 0, 140, PanelRowHeight));
  EXPECT_EQ(slider->FloatVar, &value);
  EXPECT_STREQ(slider->Caption.c_str(), GetLocalText("PEN_DEPTH"));
  // The whole strip collapses the group.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(items[size_t(i)]->Cursor, 2) << i;
}

TEST_F(OptionsBar, NewGroupsStartExpandedExceptFocalShiftAndSmoothing) {
  AddRadiusSliders();
  AddDepthSliders();
  EXPECT_NE(SliderBoundTo(&PenRadius), nullptr);
  EXPECT_NE(SliderBoundTo(&PenDepth), nullptr);
  EXPECT_EQ(SliderBoundTo(&FocalShift), nullptr);
  EXPECT_EQ(SliderBoundTo(&PenSmooth), nullptr);
  // One letter each for focal shift and smoothing, the two groups whose sliders were not found
  // above.
  EXPECT_EQ(ExpandButtons(), 2);
}

TEST_F(OptionsBar, ACollapsedGroupAddsOnlyItsLetterAndAnswersOneHiddenSlider) {
  Collapse("PEN_RADIUS");
  BaseWidget* button = AddSliderHeader("PEN_RADIUS");
  // Measured after the header and before the sliders, so that the later comparison shows the
  // sliders add no width.
  const int width = GetPanelWidth();
  float a = 0, b = 0;
  // A collapsed group still returns a slider, never null, so callers can set its fields without
  // asking about the state. Both calls give the same hidden object, so nothing written to it
  // belongs to one slider.
  SimpleSlider* s1 = AddPanelSlider("PEN_RADIUS", "PEN_RADIUS_HINT", 140, &a, 0, 50);
  SimpleSlider* s2 = AddPanelSlider("PEN_RADIUS", "PEN_RADIUS_HINT", 140, &b, 0, 50);
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1, s2);
  EXPECT_FALSE(s1->Visible);
  EXPECT_EQ(GetPanelWidth(), width);
  EXPECT_EQ(Items().size(), 1u);
  auto* letter = dynamic_cast<FrameWidget*>(button);
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ(std::string(letter->Text.c_str()), std::string(GetLocalText("PEN_RADIUS")).substr(0, 1));
  EXPECT_EQ(letter->Align, 1);
  EXPECT_EQ(letter->Rect, Rct(0, 1, float(letter->GetTextWidth() + 8), PanelRowHeight - 4));
  s1->Caption = "callers may set fields";  // harmless
}

TEST_F(OptionsBar, WithEveryGroupCollapsedNoSliderIsShown) {
  // One key for each group the rows below create, hence the six letters counted at the end.
  for (const char* key : {"PEN_RADIUS", "FOCAL_SHIFT", "PEN_DEPTH", "SMOOTH_DEG", "PEN_MASK", "PEN_SPEC"})
    Collapse(key);
  AddViewRow();
  AddRadiusSliders();
  AddDepthSliders();
  AddMaskSlider();
  AddSpecSlider();
  for (BaseWidget* w : Items()) EXPECT_EQ(dynamic_cast<SimpleSlider*>(w), nullptr);
  EXPECT_EQ(ExpandButtons(), 6);
}

TEST_F(OptionsBar, PressingTheStripCollapsesTheGroupAndRebuildsTheBar) {
  // The bar as a tool change builds it: view row, then the default tool's pen rows.
  RebuildToolPanels();
  SimpleSlider* depth = SliderBoundTo(&PenDepth);
  ASSERT_NE(depth, nullptr);
  // The depth group is its collapse strip (spacer, line, spacer), the channel switch, then the slider.
  std::vector<BaseWidget*> items = Items();
  size_t at = 0;
  while (items[at] != depth) ++at;
  ASSERT_GE(at, 3u);
  // Counting back from the slider: the channel switch, the strip's second spacer, then the line.
  BaseWidget* line = items[at - 3];
  ASSERT_STREQ(line->Hint.c_str(), GetLocalText("COLLAPSE_SLIDER"));
  // Set as during a real press, so that the check below proves the handler clears it.
  LeftButtonDown = true;
  line->RunCallbacks(513);
  EXPECT_FALSE(FindSliderState("PEN_DEPTH")->State);
  EXPECT_FALSE(LeftButtonDown);
  // The rebuild marks the old slider instead of freeing it at once, so the pointer can still be
  // read here.
  EXPECT_TRUE(depth->Destroyed);
  EXPECT_EQ(SliderBoundTo(&PenDepth), nullptr);
  EXPECT_NE(SliderBoundTo(&PenRadius), nullptr);
  // The letter expands it again.
  for (BaseWidget* w : Items())
    if (auto* f = dynamic_cast<FrameWidget*>(w);
        f && f->Hint.c_str() == std::string(GetLocalText("EXPAND_SLIDER")) &&
        std::string(f->Text.c_str()) == std::string(GetLocalText("PEN_DEPTH")).substr(0, 1)) {
      // Other groups are collapsed too, so both the hint and the letter must match. The click
      // rebuilds the bar, which makes the remaining widgets of the copied list stale; the loop
      // therefore stops right after it.
      f->RunCallbacks(513);
      break;
    }
  EXPECT_TRUE(FindSliderState("PEN_DEPTH")->State);
  EXPECT_NE(SliderBoundTo(&PenDepth), nullptr);
}

TEST_F(OptionsBar, PenChannelSwitchesFlipTheirOptionAndShowTheOverlayWhileOff) {
  struct Case {
    // The channel passed to the button is not always the index of its option: channel 2 switches
    // option 3.
    int channel, option, cell;
    const char* hint;
  };
  for (const Case& c : {Case{0, 0, 57, "PEN_TOGGLE_DEPTH_HINT"}, Case{1, 1, 58, "PEN_TOGGLE_MASK_HINT"},
                        Case{2, 3, 59, "PEN_TOGGLE_SPEC_HINT"}}) {
    SCOPED_TRACE(c.channel);
    AppOptions::EnableChannels[c.option] = 1;
    DrawTexRect* icon = AddPenToggleButton(c.channel);
    EXPECT_STREQ(icon->Hint.c_str(), GetLocalText(c.hint));
    ASSERT_EQ(icon->SubWidgets.NValues, 1);
    auto* overlay = dynamic_cast<DrawTexRect*>(icon->SubWidgets.Values[0]);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->Rect, Rct(0, 0, icon->Rect.w, icon->Rect.h));
    EXPECT_EQ(overlay->Color, 0x80FFFFFFu);
    // The overlay's visibility is brought up to date by the draw callback, not by the click, so a
    // draw must run before each check of it.
    icon->RunCallbacks(kWidgetDraw);
    EXPECT_FALSE(overlay->Visible);
    icon->RunCallbacks(514);
    EXPECT_EQ(AppOptions::EnableChannels[c.option], 0);
    EXPECT_FALSE(PenChannels[c.option]);  // the strokes see the switch at once
    icon->RunCallbacks(kWidgetDraw);
    EXPECT_TRUE(overlay->Visible);
    // This message flips the option just as 514 did, so the pair takes it from 1 to 0 and back to
    // 1.
    icon->RunCallbacks(517);
    EXPECT_EQ(AppOptions::EnableChannels[c.option], 1);
    EXPECT_TRUE(PenChannels[c.option]);
  }
  AppOptions::EnableChannels[3] = 1;
}

TEST_F(OptionsBar, TheHighlightFollowsTheCursor) {
  DrawTexRect* icon = AddPanelIcon("VIEW_ORTHO_HINT", 28, 0, true);
  icon->MouseOver = true;
  // The colour is chosen while drawing, from MouseOver at that moment. Only the top byte differs:
  // FF under the cursor, D0 away from it.
  icon->RunCallbacks(kWidgetDraw);
  EXPECT_EQ(icon->Color, 0xFFFFFFFFu);
  icon->MouseOver = false;
  icon->RunCallbacks(kWidgetDraw);
  EXPECT_EQ(icon->Color, 0xD0FFFFFFu);
}

TEST_F(OptionsBar, ThePressureComboListsTwelveChoicesBoundToTheSetting) {
  ColorDependence = 0;
  AddPressureDependsCombo();
  // The function returns nothing, so the combo is taken as the item added last.
  auto* combo = dynamic_cast<ComboBox*>(Items().back());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->Rect.w, 180);
  EXPECT_EQ(combo->SelectionVar, &ColorDependence);
  int items = 0;
  TextWidget* last = nullptr;
  // Only text widgets count as choices; after the loop, last holds the final one, whose hint is
  // checked below.
  for (int32_t i = 0; i < combo->DropList->SubWidgets.NValues; ++i)
    if (auto* t = dynamic_cast<TextWidget*>(combo->DropList->SubWidgets.Values[i])) ++items, last = t;
  EXPECT_EQ(items, 12);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->Hint.c_str(), GetLocalText("DEPENDENCE_ON_COLOR_MASK_HINT"));
  // Selections count from zero, so 11 is the twelfth choice. It is written to ColorDependence
  // through SelectionVar.
  combo->Select(11);
  EXPECT_EQ(ColorDependence, 11);
  ColorDependence = 0;
}

TEST_F(OptionsBar, TheCameraComboTurnsTheCameraAndShowsItsFirstItemAgain) {
  PerspCamera camera;
  camera.SetPos(Vector3D(10, 20, 30));
  // The orbit centre at the origin; an earlier case of the process may have moved it.
  const Vector4D previousPivot = CameraPivot;
  CameraPivot = Vector4D(0, 0, 0, 1);
  ICamera* previous = GetCurrentCamera();
  SetCurrentCamera(&camera);
  AddViewRow();
  ComboBox* combo = nullptr;
  for (BaseWidget* w : Items())
    if ((combo = dynamic_cast<ComboBox*>(w))) break;
  // If no item is a combo, the failed cast of the last item leaves null here.
  ASSERT_NE(combo, nullptr);
  // Rows 0 to 2 of the world matrix are the camera's axes and row 3 is its position.
  auto row = [&](int r) {
    const Matrix4D& m = camera.GetWorldTM();
    return std::vector<float>{m.m[r][0], m.m[r][1], m.m[r][2]};
  };
  // The camera turns about the orbit centre (the origin here) and keeps its distance from it, so that what
  // it looked at stays in view: it stands behind the centre along its new view direction.
  const float distance = std::sqrt(10.0f * 10 + 20 * 20 + 30 * 30);
  // Takes the direction from the orbit centre as a unit vector and scales it by the starting
  // distance, sqrt(1400) or about 37.4.
  auto standsAt = [&](float x, float y, float z) {
    const std::vector<float> at = row(3);
    EXPECT_NEAR(at[0], x * distance, 1e-3f);
    EXPECT_NEAR(at[1], y * distance, 1e-3f);
    EXPECT_NEAR(at[2], z * distance, 1e-3f);
  };
  combo->Select(6);  // "VIEW_BOTTOM": (0, 0, 1), the identity rotation
  EXPECT_EQ(combo->Selected, 0);
  EXPECT_EQ(row(0), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(row(1), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(row(2), (std::vector<float>{0, 0, 1}));
  // Looking along +z puts the camera at about (0, 0, -37.4), opposite to its view direction.
  standsAt(0, 0, -1);
  combo->Select(1);  // "VIEW_FRONT": (0, 1, 0), axes (1, 0, 0), (0, 0, 1), (0, -1, 0): looking along -y
  EXPECT_EQ(row(0), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(row(1), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(row(2), (std::vector<float>{0, -1, 0}));
  standsAt(0, 1, 0);
  combo->Select(0);  // "SELECT_VIEW" turns nothing
  // Still the front view's axis, so the first item left the camera alone.
  EXPECT_EQ(row(1), (std::vector<float>{0, 0, 1}));
  // The camera is a local of this case, so the global pointer must not outlive it.
  SetCurrentCamera(previous);
  CameraPivot = previousPivot;
}

TEST_F(OptionsBar, AClosableFrameHidesFromItsBox) {
  for (bool closable : {true, false}) {
    FrameWidget* box = nullptr;
    FrameWidget* frame = CreateClosableFrame(Rct(10, 20, 200, 16), "PEN_RADIUS", &box, closable);
    // The box takes 16 of the 200, leaving 184. Its own x of 184 is relative to the frame, so it
    // sits just past the frame's right edge and the two together fill the requested width.
    EXPECT_EQ(frame->Rect, Rct(10, 20, 184, 16));
    EXPECT_STREQ(frame->Text.c_str(), GetLocalText("PEN_RADIUS"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Rect, Rct(184, 0, 16, 16));
    EXPECT_EQ(box->FrameTexture, -2);
    box->RunCallbacks(514);
    // With closable false the box is still created, but clicking it leaves the frame visible.
    EXPECT_EQ(frame->Visible, !closable);
    delete frame;
  }
}

TEST_F(OptionsBar, GreyedGroupsDimTheirWidgetsAndDropStripAndMaterial) {
  ClearChannelWidgetGroups();
  auto* text = new TextWidget;
  auto* plain = new BaseWidget;
  bar->AddSubWidget(text);
  bar->AddSubWidget(plain);
  text->Color = 0xFF123456;
  plain->Color = 0x80ABCDEF;
  AddToWidgetGroup(1, text);
  AddToWidgetGroup(1, plain);
  EnableWidgetGroup(1, false);
  // Greying replaces only the top byte: 40 for the text widget and 00 for the plain one. The lower
  // three bytes keep their colour.
  EXPECT_EQ(text->Color, 0x40123456u);
  EXPECT_EQ(plain->Color, 0x00ABCDEFu);
  EXPECT_EQ(text->TextColor, 0xFF999999u);
  EXPECT_FALSE(text->Enabled);
  EnableWidgetGroup(1, true);
  EXPECT_EQ(text->Color, 0xFF123456u);
  // Enabling sets the top byte to FF rather than restoring the earlier one: this widget started at
  // 80.
  EXPECT_EQ(plain->Color, 0xFFABCDEFu);
  EXPECT_EQ(text->TextColor, 0xFFFFFFFFu);
  EXPECT_TRUE(plain->Enabled);

  StripFolder.ClearItems();
  // ClearItems leaves the entry at index 0, so the added shape gets index 1.
  StripList.Add(new BasicPenShape);
  CurrentStripIndex = 1;
  CurrentStrip = StripList[1];
  EnableWidgetGroup(4, true);
  EXPECT_EQ(CurrentStripIndex, 1);
  // Disabling group 4 falls back to entry 0, and index and pointer must change together. Enabling
  // it above left the selection alone.
  EnableWidgetGroup(4, false);
  EXPECT_EQ(CurrentStripIndex, 0);
  EXPECT_EQ(CurrentStrip, StripList[0]);

  MaterialsFolder.ClearItems();
  MaterialList.Add(new MtlImages);
  CurrentMaterialIndex = 1;
  CurrentMaterial = MaterialList[1];
  EnableWidgetGroup(5, false);
  EXPECT_EQ(CurrentMaterialIndex, 0);
  EXPECT_EQ(CurrentMaterial, MaterialList[0]);
  // The groups refer to widgets of this case, so they are emptied before those widgets go.
  ClearChannelWidgetGroups();
  EXPECT_EQ(ChannelWidgetGroups[1].GetAmount(), 0);
}

// --- The mouse wheel ---

struct WheelCase {
  const char* name;
  int modifier;  // 0 none, else the virtual key held
  int action;    // the option of that modifier
  int delta;
  // The global setting the wheel is expected to change; the case writes start into it first.
  float* value;
  float start, expected;
};

// gtest finds this by argument type and uses it to show a case by name instead of as raw bytes.
void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class Wheel : public OptionsBar, public ::testing::WithParamInterface<WheelCase> {};

// The factor of one notch for the multiplied settings, about 1.0645: a radius of 5 becomes about
// 5.32 one notch up and about 4.41 two notches down.
const float e16 = std::exp(1.0f / 16);

TEST_P(Wheel, OneStepPerNotch) {
  const WheelCase& c = GetParam();
  const int32_t saved[4] = {AppOptions::WHEEL_ACTION, AppOptions::CTRL_WHEEL_ACTION, AppOptions::ALT_WHEEL_ACTION,
                            AppOptions::SHIFT_WHEEL_ACTION};
  // Each modifier gets a different action, so that reading the wrong option would change a
  // different setting and fail the case.
  AppOptions::WHEEL_ACTION = 0;
  AppOptions::CTRL_WHEEL_ACTION = 1;
  AppOptions::ALT_WHEEL_ACTION = 2;
  AppOptions::SHIFT_WHEEL_ACTION = 3;
  int32_t* option = c.modifier == VK_CONTROL ? &AppOptions::CTRL_WHEEL_ACTION
                    : c.modifier == VK_MENU  ? &AppOptions::ALT_WHEEL_ACTION
                    : c.modifier == VK_SHIFT ? &AppOptions::SHIFT_WHEEL_ACTION
                                             : &AppOptions::WHEEL_ACTION;
  *option = c.action;
  if (c.modifier) platform::SetKeyDown(c.modifier, true);
  *c.value = c.start;
  WheelDelta = c.delta;
  // True is expected in every row of the table, including the unknown action and the zero
  // rotation.
  EXPECT_TRUE(ApplyWheelAction());
  // The rotation is consumed, so a second call would not apply it again.
  EXPECT_EQ(WheelDelta, 0);
  EXPECT_NEAR(*c.value, c.expected, 1e-6f);
  if (c.expected == 0) {
    EXPECT_EQ(*c.value, 0.0f);  // snapped, not merely small
  }
  AppOptions::WHEEL_ACTION = saved[0];
  AppOptions::CTRL_WHEEL_ACTION = saved[1];
  AppOptions::ALT_WHEEL_ACTION = saved[2];
  AppOptions::SHIFT_WHEEL_ACTION = saved[3];
}

// A notch is 120. Capped rows overshoot first: depth 0.99 * 1.0645 is about 1.054 and becomes 1.
// Focal shift adds 0.1 per notch: 0.95 + 0.2 = 1.15 becomes 1, and 0.05 - 0.1 gives -0.05.
INSTANTIATE_TEST_SUITE_P(
    Actions, Wheel,
    ::testing::Values(
        WheelCase{"RadiusGrowsByAFactor", 0, 0, 120, &PenRadius, 5, 5 * e16},
        WheelCase{"TwoNotchesDownShrinkTwice", 0, 0, -240, &PenRadius, 5, 5 / (e16 * e16)},
        WheelCase{"CtrlChangesDepth", VK_CONTROL, 1, 120, &PenDepth, 0.5f, 0.5f * e16},
        WheelCase{"DepthNeverExceedsOne", VK_CONTROL, 1, 120, &PenDepth, 0.99f, 1},
        WheelCase{"AltChangesOpacityUncapped", VK_MENU, 2, 120, &PenOpacity, 1.5f, 1.5f * e16},
        WheelCase{"ShiftChangesSmoothingCapped", VK_SHIFT, 3, 120, &PenSmooth, 1, 1},
        WheelCase{"SpecularCapped", 0, 4, 120, &PenSpecular, 0.99f, 1},
        WheelCase{"SpecularOpacityUncapped", 0, 5, 120, &PenSpecOpacity, 1, e16},
        // The angle is in radians: 90/16 degrees per notch.
        WheelCase{"AngleTurnsByPiOver32", 0, 6, 120, &PenAngle, 0, 3.14159265f / 32},
        WheelCase{"AngleTurnsBackTwice", 0, 6, -240, &PenAngle, 1, 1 - 3.14159265f / 16},
        WheelCase{"FocalMovesByATenth", 0, 7, -120, &FocalShift, 0.05f, -0.05f},
        WheelCase{"FocalSnapsToZero", 0, 7, -120, &FocalShift, 0.1f, 0},
        WheelCase{"FocalClampedAtOne", 0, 7, 240, &FocalShift, 0.95f, 1},
        WheelCase{"UnknownActionChangesNothing", 0, 9, 120, &PenRadius, 5, 5},
        WheelCase{"NoRotationChangesNothing", 0, 0, 0, &PenRadius, 5, 5}),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

TEST_F(OptionsBar, FocalShiftStepsThroughZeroExactly) {
  AppOptions::WHEEL_ACTION = 7;
  FocalShift = 0.3f;
  for (int i = 0; i < 3; ++i) {
    // Set again for each step, because ApplyWheelAction resets it to zero.
    WheelDelta = -120;
    ApplyWheelAction();
  }
  // 0.1 has no exact binary form, so three subtractions from 0.3 could end beside zero; the exact
  // comparison requires the snap.
  EXPECT_EQ(FocalShift, 0.0f);
  AppOptions::WHEEL_ACTION = 0;
}

}  // namespace
