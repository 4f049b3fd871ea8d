// The colour picker without a device: swatch stores, the panel's rows at the width where the sliders fold,
// the picture history, free clipboard picture names, the field geometry and picking, the notice's fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app_options/OptionsShell.h"
#include "app_options/RememberedState.h"
#include "widgets/FileDialog.h"
#include "layers/ColorFields.h"
#include "layers/ColorOperations.h"
#include "layers/ColorPicker.h"
#include "pens/PenLists.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "support/TestSupport.h"
#include "painting/PaintingServices.h"

namespace {

// Absolute tolerance for colour components in 0..1. One step of an 8-bit channel is 1/255, about
// 0.0039, so neighbouring channel values still count as different.
constexpr float kTol = 1e-4f;

// Uses EXPECT rather than ASSERT, so one call can report several wrong components. Failures carry
// this helper's line, so loops that call it add a SCOPED_TRACE to tell the cases apart.
void ExpectTriple(const Vector3D& v, float a, float b, float c) {
  EXPECT_NEAR(v.x, a, kTol);
  EXPECT_NEAR(v.y, b, kTol);
  EXPECT_NEAR(v.z, c, kTol);
}

// A state whose four swatches have no store at all.
ColorPickerState Bare() {
  ColorPickerState s;
  // Reset gives the first two swatches pen slots 0 and 1, and slot 1 is the global SecondaryColor.
  // With -1 in place, a test writes to no pen colour unless it asks for one.
  for (int& slot : s.SwatchSlots) slot = -1;
  return s;
}

TEST(ColorPickerState, ResetGivesTheStartValuesAndKeepsTheMarkedFields) {
  ColorPickerState s;
  // Mode, DragPart and SliderKind are moved off their start values, so the checks below can see
  // them return. Rebuild, ImageTexture and Framed are the ones that must survive.
  s.Mode = 3, s.DragPart = 0, s.SliderKind = 1, s.Rebuild = true, s.ImageTexture = 7, s.Framed = true;
  Vector3D v;
  // The state holds a plain pointer to a vector owned elsewhere. Reset drops the pointer, so a
  // caller has to attach its stores again afterwards.
  s.SwatchVectors[2] = &v;
  s.SwatchSlots[0] = -1;
  s.Reset();
  EXPECT_EQ(s.Mode, 1);
  EXPECT_EQ(s.DragPart, 1);
  EXPECT_EQ(s.SliderKind, 0);
  EXPECT_TRUE(s.Rebuild);
  EXPECT_EQ(s.ImageTexture, 7);
  EXPECT_TRUE(s.Framed);
  EXPECT_EQ(s.SwatchVectors[2], nullptr);
  EXPECT_EQ(s.SwatchSlots[0], 0);
  EXPECT_EQ(s.SwatchSlots[1], 1);
  EXPECT_EQ(s.SwatchSlots[2], -1);
}

// Each combination of stores: what GetSwatch reads back first and what SetSwatch writes into each.
TEST(ColorPickerState, SwatchStoresPresentOrAbsent) {
  // The three flags stand in reading order: the vector wins over the pen slot, and the slot over
  // the packed colour. With no store the swatch reads as zeros.
  struct Case {
    bool vector, slot, packed;
    Vector3D expectRead;  // before the write
  };
  // The vector holds (0.1, 0.2, 0.3), the pen slot SecondaryColor (0.4, 0.5, 0.6), the packed colour
  // 0x80336699.
  const Case cases[] = {
      {true, true, true, {0.1f, 0.2f, 0.3f}},
      {false, true, true, {0.4f, 0.5f, 0.6f}},
      {false, false, true, {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f}},
      {true, false, false, {0.1f, 0.2f, 0.3f}},
      {false, false, false, {0, 0, 0}},
  };
  // SecondaryColor is global and this test overwrites it in each round, so it is put back at the
  // end for the tests that follow.
  const Vector4D saved = SecondaryColor;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vector << c.slot << c.packed);
    SecondaryColor = Vector4D(0.4f, 0.5f, 0.6f, 0.7f);
    Vector3D vec(0.1f, 0.2f, 0.3f);
    uint32_t packed = 0x80336699;
    ColorPickerState s = Bare();
    if (c.vector) s.SwatchVectors[1] = &vec;
    if (c.slot) s.SwatchSlots[1] = 1;
    if (c.packed) s.SwatchColors[1] = &packed;
    ExpectTriple(s.GetSwatch(1), c.expectRead.x, c.expectRead.y, c.expectRead.z);

    // Reading stops at the first store present, but writing reaches all that are present. The
    // checks below therefore expect the new colour in attached stores and the start value in the
    // others.
    s.SetSwatch(1, 1.0f, 0.5f, 0.0f);
    ExpectTriple(vec, c.vector ? 1.0f : 0.1f, c.vector ? 0.5f : 0.2f, c.vector ? 0.0f : 0.3f);
    EXPECT_NEAR(SecondaryColor.x, c.slot ? 1.0f : 0.4f, kTol);
    EXPECT_NEAR(SecondaryColor.y, c.slot ? 0.5f : 0.5f, kTol);
    EXPECT_NEAR(SecondaryColor.z, c.slot ? 0.0f : 0.6f, kTol);
    EXPECT_NEAR(SecondaryColor.w, 0.7f, kTol);  // the fourth value is never the picker's
    // 0.5 * 255 = 127.5 rounds to 128; the top byte is kept.
    EXPECT_EQ(packed, c.packed ? 0x800080FFu : 0x80336699u);
  }
  SecondaryColor = saved;
}

TEST(ColorPickerState, IndicesOutsideZeroToThreeAreIgnored) {
  Vector3D vecs[4];
  ColorPickerState s = Bare();
  for (int i = 0; i < 4; ++i) s.SwatchVectors[i] = &vecs[i];
  // The indices just below and just above the range, and one far outside it. The read gives zeros,
  // and the loop afterwards shows that no valid swatch was written in their place.
  for (int i : {-1, 4, 100}) {
    s.SetSwatch(i, 1, 1, 1);
    ExpectTriple(s.GetSwatch(i), 0, 0, 0);
  }
  for (const Vector3D& v : vecs) ExpectTriple(v, 0, 0, 0);
  s.SetSwatch(3, 0.25f, 0.5f, 0.75f);
  ExpectTriple(s.GetSwatch(3), 0.25f, 0.5f, 0.75f);
}

TEST(ColorPicker, PackSwatchColorPutsTheFirstComponentLowestWithOpaqueAlpha) {
  EXPECT_EQ(PackSwatchColor(1, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(PackSwatchColor(0, 0, 1), 0xFFFF0000u);
  // Components are clamped before packing: 0.5 gives 127.5, rounded to 0x80 in the lowest byte, -1
  // gives 0x00 and 2 gives 0xFF. Alpha is set to 0xFF here, whereas SetSwatch keeps the top byte
  // of the colour it writes to.
  EXPECT_EQ(PackSwatchColor(0.5f, -1, 2), 0xFFFF0080u);
}

// The panel is built headless in a scratch folder (the text table writes the keys it is asked for).
class PickerPanel : public ::testing::Test {
 protected:
  // Must be declared before cd: members are built in order, so the folder exists when cd changes
  // into it, and cd is destroyed first on the way out.
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd{dir.path()};
  // The active widgets and the picture history are globals. They are cleared before and after each
  // test so that no test depends on the one before.
  void SetUp() override {
    ClearActiveWidgets();
    PickImageHistory.clear();
  }
  void TearDown() override {
    ClearActiveWidgets();
    PickImageHistory.clear();
  }
  // Makes a parent of the given width, fills it with an unframed picker and runs one draw
  // callback. The callback has to follow the build, because it decides which mode rows are visible
  // and Collect relies on that.
  BaseWidget* Build(float width, ColorPickerState& s) {
    auto* parent = new BaseWidget;
    parent->Rect = Rct(0, 0, width, 300);
    AddActiveWidget(parent);
    BuildColorPicker(parent, &s, false);
    parent->RunCallbacks(kWidgetDraw);  // the per-frame visibility of the mode rows
    return parent;
  }
  // Walks the tree depth first and appends the sliders that can really be seen, in child order, so
  // indices into `shown` follow the order of the rows.
  static void Collect(BaseWidget* w, std::vector<SimpleSlider*>& shown, bool visible) {
    for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) {
      BaseWidget* s = w->SubWidgets.Values[i];
      // A slider inside a hidden group may have its own Visible flag set, so the parent's result
      // is passed down. Destroyed widgets are left out because a rebuild keeps them in the list,
      // merely marked.
      const bool v = visible && s->Visible && !s->Destroyed;
      if (auto* sl = dynamic_cast<SimpleSlider*>(s); sl && v) shown.push_back(sl);
      Collect(s, shown, v);
    }
  }
  // Returns the first text widget, depth first, whose text matches exactly and which is not marked
  // destroyed, or null. Visibility is not looked at, so a hidden button is found too.
  static TextWidget* FindText(BaseWidget* w, const char* text) {
    for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) {
      BaseWidget* s = w->SubWidgets.Values[i];
      if (auto* t = dynamic_cast<TextWidget*>(s); t && !t->Destroyed && std::strcmp(t->Text.c_str(), text) == 0) return t;
      if (TextWidget* f = FindText(s, text)) return f;
    }
    return nullptr;
  }
  // Returns the first combo box, depth first, or null. It checks neither visibility nor the
  // destroyed mark, so it suits a panel that has been built once.
  static ComboBox* FindCombo(BaseWidget* w) {
    for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) {
      if (auto* c = dynamic_cast<ComboBox*>(w->SubWidgets.Values[i])) return c;
      if (ComboBox* f = FindCombo(w->SubWidgets.Values[i])) return f;
    }
    return nullptr;
  }
};

TEST_F(PickerPanel, SixSlidersAbove320PixelsThreeAndTheSwitchAtOrBelow) {
  struct Case {
    float width;
    int kind;
    size_t sliders;
    const char* first;
    bool switchButton;
  };
  // The fold includes its limit: 321 shows both groups, 320 just one. SliderKind chooses the group
  // when folded and has no effect at 321, where the list starts with Hue for either kind.
  const Case cases[] = {
      {321, 0, 6, "Hue", false}, {320, 0, 3, "Hue", true}, {320, 1, 3, "Red", true}, {321, 1, 6, "Hue", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ColorPickerState s;
    s.SwatchSlots[0] = s.SwatchSlots[1] = -1;
    s.SliderKind = c.kind;
    BaseWidget* parent = Build(c.width, s);
    std::vector<SimpleSlider*> shown;
    Collect(parent, shown, true);
    ASSERT_EQ(shown.size(), c.sliders);
    EXPECT_STREQ(shown[0]->Caption.c_str(), c.first);
    // The switch carries the name of the group now shown: HSL for kind 0, RGB for kind 1. When all
    // six sliders fit, it is not there.
    EXPECT_EQ(FindText(parent, c.kind == 0 ? "HSL" : "RGB") != nullptr, c.switchButton);
    // The old panel goes before the next width is built, so the rounds do not share active
    // widgets.
    parent->Destroy();
    ClearActiveWidgets();
  }
}

TEST_F(PickerPanel, TheSwitchFlipsTheSliderGroupShownAtTheNextFrame) {
  ColorPickerState s;
  s.SwatchSlots[0] = s.SwatchSlots[1] = -1;
  BaseWidget* parent = Build(200, s);
  TextWidget* button = FindText(parent, "HSL");
  ASSERT_NE(button, nullptr);
  button->RunCallbacks(514);
  EXPECT_EQ(s.SliderKind, 1);
  // The button's callback sets SliderKind; this draw callback then applies it to the rows.
  // Collecting the sliders has to wait until after it.
  parent->RunCallbacks(kWidgetDraw);
  std::vector<SimpleSlider*> shown;
  Collect(parent, shown, true);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_STREQ(shown[0]->Caption.c_str(), "Red");
}

TEST_F(PickerPanel, SliderChangesWriteSwatchZero) {
  Vector3D swatch(0, 0, 0);
  ColorPickerState s = Bare();
  // The vector is the sole store of swatch 0 here, so the sliders' writes can be read straight
  // from it.
  s.SwatchVectors[0] = &swatch;
  BaseWidget* parent = Build(400, s);
  std::vector<SimpleSlider*> shown;
  Collect(parent, shown, true);
  ASSERT_EQ(shown.size(), 6u);
  // The hue slider writes the colour a user knows by that hue; swatches are (blue, green, red).
  const struct {
    float hue;
    Vector3D swatch;
  } hues[] = {{0, {0, 0, 1}}, {60, {0, 1, 1}}, {120, {0, 1, 0}}, {240, {1, 0, 0}}, {300, {1, 0, 1}}};
  for (const auto& h : hues) {
    SCOPED_TRACE(h.hue);
    // The test plays the slider's part: it puts the value in the state, then raises the change
    // callback, which converts Hsv and writes swatch 0. Hue 60 is yellow, red plus green, hence
    // (0, 1, 1) in the blue, green, red order.
    s.Hsv = Vector3D(h.hue, 1, 1);
    shown[0]->RunCallbacks(kWidgetChanged);
    ExpectTriple(swatch, h.swatch.x, h.swatch.y, h.swatch.z);
  }
  s.Rgb = Vector3D(0.25f, 0.5f, 0.75f);
  // Slider 3 is Red, the first of the second group. Its callback copies Rgb to the swatch without
  // conversion or reordering, since both keep blue first.
  shown[3]->RunCallbacks(kWidgetChanged);
  ExpectTriple(swatch, 0.25f, 0.5f, 0.75f);
  // The captions and scales of the six sliders.
  const char* names[6] = {"Hue", "Saturation", "Lightness", "Red", "Green", "Blue"};
  const float scales[6] = {1, 100, 100, 255, 255, 255};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(shown[i]->Caption.c_str(), names[i]);
    // Hue is held in degrees, so its scale is 1. The others are held as 0..1 and scaled to 100 or
    // 255.
    EXPECT_EQ(shown[i]->Scale, scales[i]);
  }
  EXPECT_EQ(shown[5]->FloatVar, &s.Rgb.x);  // Blue is the first component
  EXPECT_EQ(shown[3]->FloatVar, &s.Rgb.z);
  // The same floor that ClampPickerValue uses. At exactly 0 the colour is black, and neither hue
  // nor saturation could be worked out from it again.
  EXPECT_FLOAT_EQ(shown[2]->Minimum, 0.00001f);
}

TEST_F(PickerPanel, AnEmptyHistoryListsTheSkyPicture) {
  ColorPickerState s = Bare();
  s.Mode = 4;
  BaseWidget* parent = Build(300, s);
  // Building the panel in picture mode puts the default entry into the empty history itself, so
  // the drop list has something to show.
  ASSERT_EQ(PickImageHistory.size(), 1u);
  EXPECT_EQ(PickImageHistory[0], "PickData\\sky.jpg");
  ComboBox* combo = FindCombo(parent);
  ASSERT_NE(combo, nullptr);
  ASSERT_GE(combo->DropList->SubWidgets.NValues, 1);
  auto* item = dynamic_cast<TextWidget*>(combo->DropList->SubWidgets.Values[0]);
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->Text.c_str(), "PickData\\sky.jpg");
}

TEST_F(PickerPanel, ModeButtonsSetTheModeAndTheRebuildKeepsThePickerOnly) {
  ColorPickerState s = Bare();
  auto* parent = new BaseWidget;
  parent->Rect = Rct(0, 0, 300, 300);
  AddActiveWidget(parent);
  auto* own = new BaseWidget;  // a widget of the parent's own, before the picker
  // Added before the picker, so it takes index 0 and the picker's widgets start at 1. FirstWidget
  // records that border, and the rebuild uses it to spare the parent's own widgets.
  parent->AddSubWidget(own);
  BuildColorPicker(parent, &s, false);
  EXPECT_EQ(s.FirstWidget, 1);
  TextWidget* img = FindText(parent, "IMG");
  ASSERT_NE(img, nullptr);
  img->RunCallbacks(514);
  EXPECT_EQ(s.Mode, 4);
  const int32_t count = parent->SubWidgets.NValues;
  s.Rebuild = true;
  // The rebuild takes place in the draw callback, which also clears the flag. Setting Rebuild
  // alone changes no widget.
  parent->RunCallbacks(kWidgetDraw);
  EXPECT_FALSE(s.Rebuild);
  EXPECT_FALSE(own->Destroyed);
  // With a count of 5, for example, there would be 1 own widget, 4 old picker widgets and 4 new
  // ones: 9, which is 2 * 5 - 1.
  EXPECT_EQ(parent->SubWidgets.NValues, 2 * count - 1);  // the old picker marked, a new one built
  for (int32_t i = 1; i < count; ++i) EXPECT_TRUE(parent->SubWidgets.Values[i]->Destroyed);
  EXPECT_EQ(s.FirstWidget, 1);
}

TEST_F(PickerPanel, ChoosingAHistoryEntryMovesItToTheFront) {
  ColorPickerState s = Bare();
  PickImageHistory = {"a.jpg", "b.jpg", "c.jpg"};
  // Index 2 is c.jpg. It moves to the front while a.jpg and b.jpg keep their order, and the panel
  // is flagged for rebuilding so that its list follows.
  PickerChooseHistory(&s, 2);
  EXPECT_EQ(PickImageHistory, (std::vector<std::string>{"c.jpg", "a.jpg", "b.jpg"}));
  EXPECT_TRUE(s.Rebuild);
  s.Rebuild = false;
  // Three entries end at index 2, so 3 is out of range and is ignored without asking for a
  // rebuild.
  PickerChooseHistory(&s, 3);
  EXPECT_FALSE(s.Rebuild);
}

TEST_F(PickerPanel, ClipboardNamesTakeTheFirstFreeNumberAndNeverAnExistingOne) {
  EXPECT_EQ(FreeClipImageName(64, 32), "PickData\\ClipImg64x32 000.bmp");
  dir.Write("PickData/ClipImg64x32 000.bmp", "x");
  EXPECT_EQ(FreeClipImageName(64, 32), "PickData\\ClipImg64x32 001.bmp");
  // The size is part of the name, width first, so 32x64 has its own numbering and starts at 000
  // although 64x32 has used that number.
  EXPECT_EQ(FreeClipImageName(32, 64), "PickData\\ClipImg32x64 000.bmp");
  char name[64];
  // Number 000 is already taken above, so this fills the rest of the range. %03d sets a minimum
  // width, so from 1000 on the names have four digits.
  for (int n = 1; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "PickData/ClipImg64x32 %03d.bmp", n);
    std::ofstream(dir / name) << "x";
  }
  // With 0 to 9999 all in use there is no free name, and the empty string says so. Callers must
  // check for it before writing.
  EXPECT_EQ(FreeClipImageName(64, 32), "");
  // A paste then writes nothing: number 9999 keeps its picture.
  auto* saved = PickerClipboardReader;
  // The reader is a replaceable global function that fills in the size and returns the pixels. The
  // old one is kept in `saved` and put back right after the call.
  PickerClipboardReader = [](int* w, int* h) -> uint32_t* {
    *w = 64, *h = 32;
    // A new[] array of width times height pixels, zero-filled. The test keeps no pointer to it.
    return new uint32_t[64 * 32]();
  };
  ColorPickerState s = Bare();
  EXPECT_FALSE(PickerPasteImage(&s));
  PickerClipboardReader = saved;
  EXPECT_FALSE(s.Rebuild);
  EXPECT_TRUE(PickImageHistory.empty());
  EXPECT_EQ(dir.Read("PickData/ClipImg64x32 9999.bmp"), "x");
}

TEST_F(PickerPanel, PasteWithoutAClipboardImageChangesNothing) {
  ColorPickerState s = Bare();
  PickImageHistory = {"a.jpg"};
  auto* saved = PickerClipboardReader;
  // Two ways to have no image: no reader installed at all, and a reader that returns null with a
  // size of 0 x 0. Both must make the paste return false.
  PickerClipboardReader = nullptr;
  EXPECT_FALSE(PickerPasteImage(&s));
  PickerClipboardReader = [](int* w, int* h) -> uint32_t* {
    *w = *h = 0;
    return nullptr;
  };
  EXPECT_FALSE(PickerPasteImage(&s));
  PickerClipboardReader = saved;
  EXPECT_FALSE(s.Rebuild);
  EXPECT_EQ(PickImageHistory.size(), 1u);
}

// The file dialog answers from a queue: a path, or a cancel (empty).
std::vector<std::string> g_dialogAnswers;
// Kept global, like the answer queue, because AnswerDialog is a plain function with no object to
// hold them. The tests read it to see what the picker asked for.
FileDialogRequest g_lastRequest;
// Records the request, then takes the next answer off the front of the queue. An empty queue
// returns false and leaves `chosen` alone; an empty answer is used up and also returns false.
bool AnswerDialog(const FileDialogRequest& request, std::string* chosen) {
  g_lastRequest = request;
  if (g_dialogAnswers.empty()) return false;
  *chosen = g_dialogAnswers.front();
  g_dialogAnswers.erase(g_dialogAnswers.begin());
  return !chosen->empty();
}

TEST_F(PickerPanel, SelImgPutsTheChosenPictureFirstAndRemembersItsFolder) {
  dir.Write("pics/one.png", "x");
  SetFileDialogBackend(&AnswerDialog);
  ColorPickerState s = Bare();
  PickImageHistory = {"PickData\\sky.jpg"};
  // Two answers for two calls: the first PickerSelectImage gets the path, the second the empty
  // string, which counts as a cancel.
  g_dialogAnswers = {dir / "pics/one.png", ""};
  PickerSelectImage(&s);
  ASSERT_EQ(PickImageHistory.size(), 2u);
  EXPECT_EQ(PickImageHistory[0], dir / "pics/one.png");
  EXPECT_TRUE(s.Rebuild);
  EXPECT_EQ(s.ImageTexture, -1);  // no render system: nothing loads
  ASSERT_EQ(g_lastRequest.filters.size(), 1u);
  EXPECT_EQ(g_lastRequest.filters[0].first, "tga,bmp,png,jpg - files");
  EXPECT_EQ(g_lastRequest.filters[0].second, "*.tga;*.bmp;*.png;*.jpg");
  EXPECT_EQ(g_lastRequest.defaultExt, "jpg");
  char folder[512] = "";
  // The folder is remembered under its own key. Only the part "pics" is looked for, since the
  // scratch folder's full path differs from run to run.
  GetRememberedFolder("PICKIMG", folder, int(sizeof folder));
  EXPECT_NE(std::string(folder).find("pics"), std::string::npos) << folder;
  // A cancelled dialog leaves the history as it is.
  s.Rebuild = false;
  PickerSelectImage(&s);
  EXPECT_EQ(PickImageHistory.size(), 2u);
  EXPECT_FALSE(s.Rebuild);
  // The backend is global too, so it is removed before another test could draw on this queue.
  SetFileDialogBackend(nullptr);
}

TEST_F(PickerPanel, APickOnTheFieldLeavesNoButtonHeldForWhatLiesBelowThePanel) {
  // The painting frame strokes whenever the toolkit says a button is held over the model: a press the field
  // took must not leave it set, or each pick paints a dot behind the panel.
  ColorPickerState s;
  s.Mode = 1;
  BaseWidget* parent = Build(300, s);
  parent->AbsX = parent->AbsY = 0;
  // Absolute positions must be laid out before the field's AbsX and AbsY are read; the press below
  // is aimed with them.
  parent->UpdateLayout();
  // The field is found by its place among the parent's children in an unframed picker. If the
  // build order changes, this index must change with it.
  BaseWidget* field = parent->SubWidgets.Values[5];
  const int x = int(field->AbsX + field->Rect.w / 2), y = int(field->AbsY + field->Rect.h / 2);
  struct Press {
    UINT message;
    int vk;
    bool* held;
  };
  // Each press is paired with the toolkit flag that must stay false, so both buttons go through
  // the same steps.
  for (const Press& p : {Press{WM_LBUTTONDOWN, VK_LBUTTON, &LeftButtonDown}, Press{WM_RBUTTONDOWN, VK_RBUTTON, &RightButtonDown}}) {
    SCOPED_TRACE(p.vk == VK_LBUTTON ? "left" : "right");
    platform::ClearKeyState();
    platform::SetMouseButton(p.vk, true);
    // The position is given twice, as the platform cursor and in the message's lParam. Both name
    // the same point, so whichever the code reads, it hits the middle of the field.
    platform::SetCursorPos(x, y);
    MSG press{};
    press.message = p.message;
    press.lParam = MAKELPARAM(x, y);
    EXPECT_TRUE(HandleWidgetMessage(press)) << "the field takes the press";
    EXPECT_NE(s.DragPart, 0) << "and picks";
    EXPECT_FALSE(*p.held);
    platform::SetMouseButton(p.vk, false);
    // Cleared so that the right button's round has to set DragPart by its own press.
    s.DragPart = 0;
  }
  platform::ClearKeyState();
}

TEST_F(PickerPanel, AFramedPickerFollowsTheParentsWidthOnALayoutChange) {
  ColorPickerState s = Bare();
  auto* parent = new BaseWidget;
  parent->Rect = Rct(0, 0, 300, -280);  // a negative size is taken positive
  AddActiveWidget(parent);
  BuildColorPicker(parent, &s, true);
  // A framed picker adds a single child to the parent, the frame, and the rest of the panel sits
  // inside it.
  ASSERT_EQ(parent->SubWidgets.NValues, 1);
  BaseWidget* frame = parent->SubWidgets.Values[0];
  EXPECT_EQ(frame->Rect.w, 300);
  EXPECT_EQ(frame->Rect.h, 280);
  EXPECT_TRUE(s.Framed);
  parent->Rect.w = 400;
  // The resize callback adjusts the existing frame's width at once. The rows inside are built anew
  // at the next draw, where 400 is above the fold limit.
  parent->RunCallbacks(kWidgetResized);
  EXPECT_EQ(frame->Rect.w, 400);
  parent->RunCallbacks(kWidgetDraw);  // the rebuild: a new frame of the new width, six sliders
  std::vector<SimpleSlider*> shown;
  Collect(parent, shown, true);
  EXPECT_EQ(shown.size(), 6u);
  int live = 0;
  // The old frame stays in the parent's list marked as destroyed, so the live ones are counted
  // instead of using NValues.
  for (int32_t i = 0; i < parent->SubWidgets.NValues; ++i) live += parent->SubWidgets.Values[i]->Destroyed ? 0 : 1;
  EXPECT_EQ(live, 1);
}

// --- Field geometry and picking ---

TEST(ColorFields, PressesGoToTheMainOrTheSecondPart) {
  struct Case {
    int mode;
    float x, y;
    int part;
  };
  // Points on both sides of each border, in the field's 256-unit coordinates. Mode 0 divides by
  // distance from the centre (128, 128), modes 1 and 2 by y alone, mode 3 by a box from 42 to 213
  // with both ends inside, and mode 4 has one part.
  const Case cases[] = {
      {0, 128 + 95, 128, 1}, {0, 128 + 94, 128, 2}, {0, 128, 128 - 95, 1}, {0, 128, 128, 2},
      {1, 100, 224.9f, 1},   {1, 100, 225, 2},      {2, 100, 233.9f, 1},   {2, 100, 234, 2},
      {3, 213, 213, 1},      {3, 214, 213, 2},      {3, 42, 42, 1},        {3, 41.9f, 100, 2},
      {4, 250, 250, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PickerPartAt(c.mode, c.x, c.y), c.part) << c.mode << " " << c.x << "," << c.y;
}

TEST(ColorFields, PicksReplaceOnlyTheComponentsOfThePart) {
  // Values that no pick below produces by chance for the part it tests, so a component that should
  // have been kept is easy to tell from one that was replaced.
  const Vector3D start(200, 0.3f, 0.6f);
  struct Case {
    int mode, part;
    float x, y;
    Vector3D hsv;
  };
  // The ring's hue is the angle about the centre: (128, 228) lies 100 straight below, which is 90
  // degrees. In mode 2 the distance gives the saturation: 115 from (128, 119) is 1, and 57.5 is
  // 0.5. Positions past an edge, such as (300, 300) in mode 1, take the edge's value.
  const Case cases[] = {
      {0, 1, 228, 128, {0, 0.3f, 0.6f}},            // right of the centre: hue 0
      {0, 1, 128, 228, {90, 0.3f, 0.6f}},           // below: 90 (y grows downward)
      {0, 1, 28, 128, {180, 0.3f, 0.6f}},
      {0, 2, 79, 204, {200, 1, 0.00001f}},          // corner C, black: value never 0
      {0, 2, 81, 46, {200, 0.00001f, 1}},           // corner A, white
      {0, 2, 221, 126, {200, 1, 1}},                // corner B, full hue
      {1, 1, 248, 5, {360, 1, 0.6f}},               // the right end is hue 360; the top saturation 1
      {1, 1, 9, 223, {0, 0.00001f, 0.6f}},          // the bottom saturation 0.00001
      {1, 1, 300, 300, {360, 0.00001f, 0.6f}},
      {1, 2, 248, 240, {200, 0.3f, 1}},
      {1, 2, 9, 240, {200, 0.3f, 0.00001f}},
      {2, 1, 128 + 115, 119, {0, 1, 0.6f}},
      {2, 1, 128, 119 + 57.5f, {90, 0.5f, 0.6f}},
      {2, 2, 128, 240, {200, 0.3f, 0.5f}},
      {3, 1, 45, 45, {200, 0.00001f, 1}},
      {3, 1, 213, 213, {200, 1, 0.00001f}},
      {3, 2, 128, 10, {270, 0.3f, 0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.part << " at " << c.x << "," << c.y);
    const Vector3D r = PickFieldHsv(c.mode, c.part, c.x, c.y, start);
    // Hue runs to 360 degrees, so it gets a wider tolerance than the two components in 0..1.
    EXPECT_NEAR(r.x, c.hsv.x, 1e-3f);
    EXPECT_NEAR(r.y, c.hsv.y, 1e-5f);
    EXPECT_NEAR(r.z, c.hsv.z, 1e-5f);
  }
  // Beyond corner B the saturation stays 1.
  EXPECT_FLOAT_EQ(PickFieldHsv(0, 2, 240, 126, start).y, 1.0f);
  EXPECT_FLOAT_EQ(PickFieldHsv(0, 2, 260, 140, start).y, 1.0f);
}

TEST(ColorFields, ClampKeepsSaturationAndValueAboveZero) {
  EXPECT_FLOAT_EQ(ClampPickerValue(0), 0.00001f);
  EXPECT_FLOAT_EQ(ClampPickerValue(-3), 0.00001f);
  // The floor replaces zero and negative input. A positive value below the floor passes unchanged.
  EXPECT_FLOAT_EQ(ClampPickerValue(1e-9f), 1e-9f);
  EXPECT_FLOAT_EQ(ClampPickerValue(1.5f), 1.0f);
  EXPECT_FLOAT_EQ(ClampPickerValue(0.5f), 0.5f);
}

TEST(ColorFields, TheSquareIsCentredExceptInTheRectangleMode) {
  BaseWidget w;
  w.AbsX = 10, w.AbsY = 20;
  w.Rect = Rct(0, 0, 400, 300);
  // The square takes the smaller side, 300, and is centred on the longer one: x = 10 + (400 - 300)
  // / 2 = 60. Mode 1 below uses the whole rectangle instead.
  const Rct sq = GetPickerSquare(&w, 0);
  EXPECT_EQ(sq.x, 60);
  EXPECT_EQ(sq.y, 20);
  EXPECT_EQ(sq.w, 300);
  EXPECT_EQ(sq.h, 300);
  const Rct whole = GetPickerSquare(&w, 1);
  EXPECT_EQ(whole.x, 10);
  EXPECT_EQ(whole.w, 400);
  EXPECT_EQ(whole.h, 300);
  w.Rect = Rct(0, 0, 101, 300);
  const Rct tall = GetPickerSquare(&w, 3);
  EXPECT_EQ(tall.y, 20 + 99);  // (int)((300 - 101) / 2)
  float x, y, sx, sy;
  // Maps the square to 256 units whatever its size: (210 - 60) / 300 * 256 = 128 and (95 - 20) /
  // 300 * 256 = 64. PickerToScreen is the inverse and must lead back to 210 and 95.
  CursorToPickerCoords(sq, 60 + 150, 20 + 75, x, y);
  EXPECT_FLOAT_EQ(x, 128);
  EXPECT_FLOAT_EQ(y, 64);
  PickerToScreen(sq, x, y, sx, sy);
  EXPECT_FLOAT_EQ(sx, 210);
  EXPECT_FLOAT_EQ(sy, 95);
}

// Presses and drags through the message layer's key state and cursor (no window: client = screen).
class FieldInput : public ::testing::Test {
 protected:
  // The key and button state is shared by the whole process. A button left pressed would look like
  // a running drag to the next test.
  void SetUp() override { platform::ClearKeyState(); }
  void TearDown() override { platform::ClearKeyState(); }
  BaseWidget field;
  // Held by the fixture because the state keeps pointers to them; they live as long as `s` does.
  Vector3D swatch0{1, 0, 0}, swatch1{0, 0, 0};
  ColorPickerState s = Bare();
  void Prepare(int mode) {
    field.AbsX = 0, field.AbsY = 0;
    // At the origin and 256 wide and high, so cursor positions equal field coordinates and need no
    // scaling in the tests.
    field.Rect = Rct(0, 0, 256, 256);
    s.Mode = mode;
    s.SwatchVectors[0] = &swatch0;
    s.SwatchVectors[1] = &swatch1;
  }
};

TEST_F(FieldInput, ARightButtonEditStartsFromTheSwatchItEdits) {
  Prepare(0);
  swatch0 = HsvToRgb(0, 0.5f, 0.5f);
  // Same hue as swatch 0 but different saturation and value. The right button edits swatch 1, and
  // its result must keep 0.25 and 0.75; 0.5 and 0.5 would mean the edit started from swatch 0.
  swatch1 = HsvToRgb(0, 0.25f, 0.75f);
  platform::SetMouseButton(VK_RBUTTON, true);
  platform::SetCursorPos(128, 228);  // on the ring, below the centre: hue 90
  OnPickerButtonDown(&s, &field);
  EXPECT_EQ(s.DragPart, 1);
  const Vector3D h1 = RgbToHsv(swatch1.x, swatch1.y, swatch1.z);
  EXPECT_NEAR(h1.x, 90, 0.01f);
  EXPECT_NEAR(h1.y, 0.25f, 1e-4f);
  EXPECT_NEAR(h1.z, 0.75f, 1e-4f);
  const Vector3D h0 = RgbToHsv(swatch0.x, swatch0.y, swatch0.z);
  EXPECT_NEAR(h0.x, 0, 1e-3f);  // swatch 0 untouched
  EXPECT_NEAR(h0.y, 0.5f, 1e-4f);
}

TEST_F(FieldInput, TheTriangleStaysCapturedUntilTheButtonIsReleased) {
  Prepare(0);
  platform::SetMouseButton(VK_LBUTTON, true);
  platform::SetCursorPos(150, 130);  // inside the triangle
  OnPickerButtonDown(&s, &field);
  EXPECT_EQ(s.DragPart, 2);
  EXPECT_TRUE(field.MouseCapture);
  platform::SetCursorPos(79, 204);  // corner C (over 94 from the centre, still the triangle)
  // The part chosen at the press stays in force during the drag; the cursor's new position changes
  // the colour, not the part.
  OnPickerDrag(&s, &field);
  EXPECT_EQ(s.DragPart, 2);
  EXPECT_NEAR(RgbToHsv(swatch0.x, swatch0.y, swatch0.z).z, 0.00001f, 1e-6f);
  platform::SetMouseButton(VK_LBUTTON, false);
  platform::SetCursorPos(150, 130);
  const Vector3D before = swatch0;
  // No release message is sent: the drag handler looks at the button state itself. Finding the
  // button up, it ends the drag and drops the capture without picking at the new position, so the
  // swatch keeps its last colour.
  OnPickerDrag(&s, &field);
  EXPECT_EQ(s.DragPart, 0);
  EXPECT_FALSE(field.MouseCapture);
  ExpectTriple(swatch0, before.x, before.y, before.z);
}

TEST_F(FieldInput, NothingHappensWhileAltIsHeld) {
  Prepare(1);
  // A reset state has DragPart 1, so it is set to 0 first; staying 0 then shows that the press was
  // ignored.
  s.DragPart = 0;
  platform::SetKeyDown(VK_MENU, true);
  platform::SetMouseButton(VK_LBUTTON, true);
  platform::SetCursorPos(100, 100);
  OnPickerButtonDown(&s, &field);
  EXPECT_EQ(s.DragPart, 0);
  ExpectTriple(swatch0, 1, 0, 0);
}

TEST_F(FieldInput, APictureWithoutTextureChangesNothing) {
  Prepare(4);
  platform::SetMouseButton(VK_LBUTTON, true);
  platform::SetCursorPos(100, 100);
  OnPickerButtonDown(&s, &field);
  // The press still records the part, since the whole picture field is part 1. With no texture to
  // read a pixel from, the swatch is left as it was.
  EXPECT_EQ(s.DragPart, 1);
  ExpectTriple(swatch0, 1, 0, 0);
}

// --- Options and the notice ---

TEST(ColorPicker, ThePickerTypeIsTheRememberedModeAndThePickerModeTheSliderKind) {
  InstallPaintingServices();
  OptionsShell& shell = GetOptionsShell();
  // PickerState is the live global picker, so a copy is kept and put back at the end.
  const ColorPickerState saved = PickerState;
  shell.SetPickerType(3);
  EXPECT_EQ(PickerModeMemory, 3);
  EXPECT_EQ(PickerState.Mode, 3);
  PickerState.Mode = 2;
  // The remembered mode is still 3 here, so a result of 2 shows that the getter reads the live
  // state and not the memory.
  EXPECT_EQ(shell.GetPickerType(), 2);
  shell.SetPickerMode(1);
  EXPECT_EQ(PickerState.SliderKind, 1);
  EXPECT_EQ(shell.GetPickerMode(), 1);
  EXPECT_EQ(BuildColorPickerPanel, &BuildColorPicker);
  PickerState = saved;
}

TEST(HudNotice, OpaqueForTheDurationThenFadingOverOneSecond) {
  struct Case {
    int32_t t;
    bool shown;
    uint32_t alpha;
  };
  // Time is in milliseconds since the notice began, and a negative one counts as not yet fading.
  // Alpha falls from 255 at 2000 to 0 at 3000 and is rounded up: 2500 gives 127.5, so 128, and
  // 2999 gives 0.255, so 1.
  const Case cases[] = {{-5000, true, 255}, {1999, true, 255}, {2000, true, 255}, {2500, true, 128},
                        {2999, true, 1},    {3000, false, 0},  {10000, false, 0}};
  for (const Case& c : cases) {
    uint32_t frame = 0, text = 0;
    EXPECT_EQ(HudNoticeColors(c.t, &frame, &text), c.shown) << c.t;
    if (!c.shown) continue;
    // The frame fades in its top byte alone and keeps its grey, while the text has the alpha in
    // all four bytes: 128 gives 0x80808080.
    EXPECT_EQ(frame, c.alpha << 24 | 0x808080u) << c.t;
    EXPECT_EQ(text, c.alpha * 0x01010101u) << c.t;
  }
  TextWidget notice;
  notice.Visible = true;
  FadeHudNotice(&notice, 1000, 1000 + 2500);
  EXPECT_EQ(notice.Color, 0x80808080u);
  EXPECT_TRUE(notice.Visible);
  // The sum wraps to 2744, and the unsigned difference from the start is still 3000, which is
  // exactly when the notice hides.
  FadeHudNotice(&notice, 0xFFFFFF00u, 0xFFFFFF00u + 3000);  // across the tick counter's wrap
  EXPECT_FALSE(notice.Visible);
}

}  // namespace
