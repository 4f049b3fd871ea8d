// Application options: the saved file's elements and values, round trips, the fix-ups at load, files that
// are missing, empty, broken or out of range, writes that fail, "window.txt", the autosave timer,
// remembered window, slider and folder state, and the options dialog's Ok and Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "ClassEngine/XmlNode.h"
#include "FakeShell.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsDialog.h"
#include "platform/win/Dialog.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/TestSupport.h"
#include "platform/win/ReplacementFile.h"

namespace {

// Runs the process-wide AppOptions against a private scratch directory. The relative names
// "Options.xml" and "window.txt" resolve there because the working directory is moved into it, so
// `dir` has to be declared before `into`, whose initialiser reads its path. A test typically
// changes options or writes a file, calls Load or Save, then looks at the static options, at the
// fake shell that receives the live state, or at the file read back from disk.
class Options : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  FakeShell shell;

  // The options are static members and outlive each test, so they are reset on both sides: before,
  // so that a test starts from known values, and after, so that other suites in the same process
  // do not inherit changed ones. TearDown runs while the fake shell still exists.
  void SetUp() override { AppOptions::RestoreDefaults(); }
  void TearDown() override { AppOptions::RestoreDefaults(); }

  // The tags of the root's children in the written file.
  std::vector<std::string> SavedTags() {
    // The file is parsed anew on each call, so the assertions see what reached the disk and not
    // what is in memory. EXPECT is used because the ASSERT macros need a function returning void.
    XmlNode root;
    EXPECT_TRUE(root.ReadFromFile("Options.xml"));
    std::vector<std::string> tags;
    for (int32_t i = 0; i < root.GetNSubNodes(); ++i) tags.push_back(root.GetSubNode(i)->GetTag());
    return tags;
  }
  std::string SavedValue(const char* tag) {
    XmlNode root;
    EXPECT_TRUE(root.ReadFromFile("Options.xml"));
    XmlNode* n = root.FindSubNode(tag);
    // An absent element yields a marker text, so a comparison fails with a readable message
    // instead of working on a null pointer.
    return n ? n->GetValue() : "<missing>";
  }
  // An options file holding the given elements.
  void WriteOptions(const std::string& inner) { dir.Write("Options.xml", "<AppOptions>\n" + inner + "</AppOptions>\n"); }
};

TEST_F(Options, DefaultSaveWritesEveryOptionInOrder) {
  // The scratch directory holds no file, so Load leaves the defaults in place. The call is still
  // needed, because Save refuses to write until a load has taken place.
  TheAppOptions().Load();
  ASSERT_TRUE(TheAppOptions().Save());
  // The whole vector is compared, so an added, dropped, renamed or reordered element fails the
  // test. Channel 2 has no element of its own: indexes 0, 1 and 3 are the ones written. A new
  // option has to be entered here at the position where it is saved.
  const std::vector<std::string> expected = {
      "ShowHints", "ShowGrid", "ShowAxis", "Autosave", "SmallInterface", "AutosaveTime", "BackgroundColor",
      "GridColor", "InterfaceColor", "HeadersColor", "WHEEL_ACTION", "CTRL_WHEEL_ACTION", "SHIFT_WHEEL_ACTION",
      "ALT_WHEEL_ACTION", "MainColor", "BackColor", "EnableChannels[0]", "EnableChannels[1]", "EnableChannels[3]",
      "EditorPath", "MeshViewQuality", "NMAP_EXPORT_TYPE", "FILL_BORDERS_MODE", "BorderEdgesWidth", "LightDirX",
      "LightDirY", "LightDirZ", "MillionsOfPolygons", "TexSizeX", "TexSizeY", "LightAmbient", "LowShadersQuality",
      "ImgPath", "PickerType", "PickColorMode", "PenSensivity", "SlidersStates", "FoldersStates",
      "MovementSensitivity", "ZoomModulator", "PanUDModulator", "PanRLModulator", "RotationSensitivity",
      "SpinModulator", "TiltModulator", "RollModulator", "M3D_ActivationKey", "ZoomToVaryRadiusSensitivity",
      "UpDonToVaryDepthSensitivity", "RLToVaryTransparencySensitivity", "SpinToVaryRotationSensitivity",
      "TiltToVaryFocalShiftSensitivity", "RollToVarySpecularSensitivity", "PresSets", "WPos"};
  EXPECT_EQ(SavedTags(), expected);
  // These pin the text form of each kind of value: booleans as words, colours as eight upper-case
  // hex digits with alpha first, floats with six decimals, and wheel actions by enumerator name,
  // not number. Changing a form would change how files already on disk are read.
  const std::pair<const char*, const char*> values[] = {
      {"ShowHints", "true"},          {"ShowAxis", "false"},
      {"AutosaveTime", "15"},         {"BackgroundColor", "FF202020"},
      {"WHEEL_ACTION", "WHEEL_CHANGE_RADIUS"}, {"CTRL_WHEEL_ACTION", "WHEEL_CHANGE_PRESSURE"},
      {"SHIFT_WHEEL_ACTION", "WHEEL_CHANGE_SMOOTH"}, {"ALT_WHEEL_ACTION", "WHEEL_CHANGE_OPACITY"},
      {"MainColor", "FF40CC40"},      {"BackColor", "FF000000"},
      {"EnableChannels[3]", "true"},  {"EditorPath", "xdg-open"},
      {"MeshViewQuality", "0"},       {"FILL_BORDERS_MODE", "FILLB_ASK"},
      {"BorderEdgesWidth", "64"},     {"LightDirX", "-0.450733"},
      {"MillionsOfPolygons", "4.000000"}, {"PenSensivity", "1.000000"},
      {"M3D_ActivationKey", "Key 1"},
  };
  for (const auto& [tag, value] : values) EXPECT_EQ(SavedValue(tag), value) << tag;
  XmlNode root;
  ASSERT_TRUE(root.ReadFromFile("Options.xml"));
  // PresSets is a nested object: its flags are children of its own element, so they are looked up
  // one level further down than the plain options above.
  XmlNode* sets = root.FindSubNode("PresSets");
  ASSERT_NE(sets, nullptr);
  EXPECT_STREQ(sets->FindSubNode("StoreColors")->GetValue(), "false");
  EXPECT_STREQ(sets->FindSubNode("StoreFillPattern")->GetValue(), "false");
  EXPECT_STREQ(sets->FindSubNode("StoreMaterial")->GetValue(), "true");
}

TEST_F(Options, RoundTrip) {
  TheAppOptions().Load();
  // The values differ from the defaults where those are known, for example 30 against 15 minutes
  // and a border width of 9 against 64. A value lost on the way would therefore come back as the
  // default and be noticed.
  AppOptions::ShowAxis = true;
  AppOptions::AutosaveTime = 30;
  AppOptions::InterfaceColor = 0xFF123456;
  AppOptions::ALT_WHEEL_ACTION = 7;
  AppOptions::EditorPath = "gimp";
  AppOptions::BorderEdgesWidth = 9;
  AppOptions::PenSensivity = 1.5f;
  AppOptions::MainColor = 0x80FF0000;
  AppOptions::EnableChannels[1] = 0;
  AppOptions::PresSets.StoreColors = true;
  AppOptions::ImgPath.Add(new _str("UserData\\a.png"));
  // Looking up a slider state creates the entry if there is none. This key starts closed, so one
  // lookup is enough to put a single entry with State false into the file, which is checked after
  // the load.
  FindSliderState("FOCAL_SHIFT");
  SetRememberedFolder("OPENOBJ", "/home/u/models");
  // The negative x checks that the sign survives saving. Pinned is stored under another name,
  // EnableTopmost, in the window record.
  BaseWidget picker;
  picker.Name = "COLOR_PICKER";
  picker.Rect = Rct(-410, 460, 206, 292);
  picker.Pinned = true;
  StoreWindowPos(&picker);
  ASSERT_TRUE(TheAppOptions().Save());

  // Wiping the values in memory between Save and Load makes sure that everything checked below
  // came out of the file.
  AppOptions::RestoreDefaults();
  TheAppOptions().Load();
  EXPECT_TRUE(AppOptions::ShowAxis);
  EXPECT_EQ(AppOptions::AutosaveTime, 30);
  EXPECT_EQ(AppOptions::InterfaceColor, 0xFF123456u);
  EXPECT_EQ(WidgetShell().InterfaceColor, 0xFF123456u) << "the widgets read the same variable";
  EXPECT_EQ(AppOptions::ALT_WHEEL_ACTION, 7);
  EXPECT_STREQ(AppOptions::EditorPath.c_str(), "gimp");
  EXPECT_EQ(AppOptions::BorderEdgesWidth, 9);
  EXPECT_FLOAT_EQ(AppOptions::PenSensivity, 1.5f);
  EXPECT_EQ(AppOptions::MainColor, 0x80FF0000u);
  EXPECT_EQ(AppOptions::EnableChannels[1], 0);
  EXPECT_TRUE(AppOptions::PresSets.StoreColors);
  ASSERT_EQ(AppOptions::ImgPath.NValues, 1);
  EXPECT_STREQ(AppOptions::ImgPath[0]->c_str(), "UserData\\a.png");
  ASSERT_EQ(AppOptions::SlidersStates.NValues, 1);
  EXPECT_FALSE(AppOptions::SlidersStates[0]->State);
  // The buffer is both input and output: it enters with the caller's default folder and is
  // overwritten when a remembered one exists.
  char folder[512] = "Samples\\";
  GetRememberedFolder("OPENOBJ", folder, sizeof folder);
  EXPECT_STREQ(folder, "/home/u/models");
  ASSERT_EQ(AppOptions::WPos.NValues, 1) << "a moved window's place";
  EXPECT_STREQ(AppOptions::WPos[0]->WndName.c_str(), "COLOR_PICKER");
  EXPECT_EQ(AppOptions::WPos[0]->x, -410);
  EXPECT_EQ(AppOptions::WPos[0]->y, 460);
  EXPECT_TRUE(AppOptions::WPos[0]->EnableTopmost);
  // The live state got the loaded colours and channel switches.
  float c[4];
  // Live colours are four floats in the order blue, green, red, alpha. The option 0x80FF0000 has
  // red FF and alpha 80, so c[2] is 255/255 = 1 and c[3] is 128/255, about 0.502.
  shell.GetLiveColor(0, c);
  EXPECT_FLOAT_EQ(c[2], 1.0f) << "red";
  EXPECT_NEAR(c[3], 128.0f / 255.0f, 1e-6) << "alpha";
  uint8_t channels[4];
  shell.GetPenChannels(channels);
  EXPECT_EQ(channels[1], 0);
}

TEST_F(Options, FixUpsAtLoad) {
  // Twenty-five paths, p0 to p24, go in and the first twenty are kept. Index 19 therefore holds
  // p19, and p20 to p24 are dropped.
  std::string paths = "<ImgPath>\n";
  for (int i = 0; i < 25; ++i) paths += " <_str>p" + std::to_string(i) + "</_str>\n";
  paths += "</ImgPath>\n";
  // A light vector of three zeros has no direction, so Load puts a fixed one in its place. That
  // triple is passed on as it stands, not scaled to unit length. The picker values 3 and 1 are
  // valid and have to reach the shell unchanged.
  WriteOptions(paths + "<MeshViewQuality>1</MeshViewQuality>\n<LightDirX>0</LightDirX>\n<LightDirY>0</LightDirY>\n"
               "<LightDirZ>0</LightDirZ>\n<PickerType>3</PickerType>\n<PickColorMode>1</PickColorMode>\n");
  TheAppOptions().Load();
  EXPECT_EQ(AppOptions::MeshViewQuality, 0);
  ASSERT_EQ(AppOptions::ImgPath.NValues, 20);
  EXPECT_STREQ(AppOptions::ImgPath[19]->c_str(), "p19");
  float light[4];
  shell.GetLightDirection(light);
  EXPECT_FLOAT_EQ(light[0], -0.866f);
  EXPECT_FLOAT_EQ(light[1], 0.43f);
  EXPECT_FLOAT_EQ(light[2], 0.43f);
  EXPECT_FLOAT_EQ(light[3], 1.0f);
  EXPECT_EQ(shell.GetPickerType(), 3);
  EXPECT_EQ(shell.GetPickerMode(), 1);
  // Saving right after the load shows that the corrected light direction is written to the options
  // themselves and not just handed to the shell, so the next file no longer holds the zeros.
  ASSERT_TRUE(TheAppOptions().Save());
  EXPECT_EQ(SavedValue("LightDirX"), "-0.866000");
  EXPECT_EQ(SavedValue("LightDirZ"), "0.430000");
}

// Values no dialog can set, read from a hand-edited or damaged file: each comes back as a value the program
// works with (the picker's field and slider kind as the tabs offer them, the sliders' options within their
// sliders), never as one that blanks the colour field or divides the pen's pressure by nothing.
TEST_F(Options, ValuesOutsideWhatTheDialogOffersAreBroughtIntoRange) {
  // Each row carries its own reader returning double, which lets integer options, float options
  // and shell state share one table. The expected fractions, such as 0.25 and 0.5, are exact in
  // binary, so widening a float to double does not disturb the comparison.
  struct Case {
    const char* element;
    const char* text;
    std::function<double()> read;
    double expected;
  };
  // Two rules are at work. A picker value outside its set falls back to a fixed choice, so type 9
  // becomes 1 and not the nearest valid number. A slider option is clamped to the nearer end: 1e30
  // becomes 2 and -100000 becomes 5. NaN compares false with both ends, so it needs handling of
  // its own and becomes 1. The rows with valid values make sure that these pass through untouched.
  const Case cases[] = {
      {"PickerType", "-5", [&] { return shell.GetPickerType(); }, 1},
      {"PickerType", "9", [&] { return shell.GetPickerType(); }, 1},
      {"PickerType", "4", [&] { return shell.GetPickerType(); }, 4},
      {"PickColorMode", "7", [&] { return shell.GetPickerMode(); }, 0},
      {"PickColorMode", "1", [&] { return shell.GetPickerMode(); }, 1},
      {"PenSensivity", "-0.25", [] { return AppOptions::PenSensivity; }, 0},
      {"PenSensivity", "1e30", [] { return AppOptions::PenSensivity; }, 2},
      {"PenSensivity", "nan", [] { return AppOptions::PenSensivity; }, 1},
      {"PenSensivity", "0.5", [] { return AppOptions::PenSensivity; }, 0.5},
      {"BorderEdgesWidth", "-100000", [] { return AppOptions::BorderEdgesWidth; }, 5},
      {"BorderEdgesWidth", "100000", [] { return AppOptions::BorderEdgesWidth; }, 200},
      {"BorderEdgesWidth", "32", [] { return AppOptions::BorderEdgesWidth; }, 32},
      {"ZoomModulator", "0", [] { return AppOptions::ZoomModulator; }, 0.25},
      {"RollToVarySpecularSensitivity", "-nan", [] { return AppOptions::RollToVarySpecularSensitivity; }, 1},
      {"AutosaveTime", "0", [] { return AppOptions::AutosaveTime; }, 5},
      {"AutosaveTime", "-5", [] { return AppOptions::AutosaveTime; }, 5},
      {"AutosaveTime", "1000000", [] { return AppOptions::AutosaveTime; }, 60},
      {"AutosaveTime", "30", [] { return AppOptions::AutosaveTime; }, 30},
  };
  for (const Case& c : cases) {
    // Without the reset, an option corrected in one row would still hold that value in the next,
    // and a load that ignored its element could pass unnoticed.
    AppOptions::RestoreDefaults();
    WriteOptions(std::string("<") + c.element + ">" + c.text + "</" + c.element + ">\n");
    TheAppOptions().Load();
    EXPECT_DOUBLE_EQ(c.read(), c.expected) << c.element << " " << c.text;
  }
}

TEST_F(Options, UnreadableFilesKeepTheDefaults) {
  // The null entry stands for no file at all. The third text is cut inside a closing tag after
  // ShowGrid was already given as false, yet ShowGrid has to stay true: a file that does not parse
  // is rejected as a whole, not applied up to the break.
  const char* files[] = {nullptr, "", "<AppOptions><ShowGrid>false</ShowGr", "garbage without tags"};
  for (const char* text : files) {
    AppOptions::RestoreDefaults();
    // Removing a file that does not exist returns false without throwing, so the first round needs
    // no check.
    std::filesystem::remove("Options.xml");
    if (text) dir.Write("Options.xml", text);
    TheAppOptions().Load();
    EXPECT_TRUE(AppOptions::ShowGrid) << (text ? text : "missing");
    EXPECT_EQ(AppOptions::AutosaveTime, 15);
    EXPECT_EQ(AppOptions::MainColor, 0xFF40CC40u);
    // Save depends on this flag. If an unreadable file left it unset, a first start without a file
    // could never create one.
    EXPECT_TRUE(AppOptions::Loaded()) << "a save may follow";
  }
}

TEST_F(Options, ASecondLoadAddsNoEnumeratorItemTwice) {
  // Load fills the shared enumerator tables, which outlast the call. A repeated load must leave 8
  // and 3 items there, not 16 and 6, and value 7 must still map to its name.
  TheAppOptions().Load();
  TheAppOptions().Load();
  EXPECT_EQ(EnumeratorTable::Get("WHEEL_ACTION_ENUM")->GetAmount(), 8);
  EXPECT_EQ(EnumeratorTable::Get("FILLBORDER_ENUM")->GetAmount(), 3);
  EXPECT_STREQ(EnumeratorTable::Get("WHEEL_ACTION_ENUM")->GetStrByValue(7), "WHEEL_CHANGE_FOCAL");
}

TEST_F(Options, GlyphMapLowersThePolygonBudget) {
  // The flag has to be set before Load, which asks the shell for it. The default budget of 4
  // million then comes down to 1.
  shell.glyphMap = true;
  TheAppOptions().Load();
  EXPECT_FLOAT_EQ(AppOptions::MillionsOfPolygons, 1.0f);
}

TEST_F(Options, NothingIsWrittenBeforeTheFirstLoad) {
  // The file holds a single element, while a save writes the full list, so comparing the bytes
  // reveals a write. Refusing here protects the user's stored settings from being replaced by
  // defaults that no load has updated yet.
  WriteOptions("<ShowGrid>false</ShowGrid>\n");
  const std::string before = dir.Read("Options.xml");
  EXPECT_FALSE(TheAppOptions().Save());
  EXPECT_EQ(dir.Read("Options.xml"), before);
}

TEST_F(Options, AFailedWriteKeepsTheOldFile) {
  WriteOptions("<ShowGrid>false</ShowGrid>\n");
  const std::string before = dir.Read("Options.xml");
  // Loading first rules out the other reason for Save to return false, so the failure below can be
  // put down to the write.
  TheAppOptions().Load();
  // The temporary file cannot be made.
  platform::FailReplacementsForTests("Options.xml");
  EXPECT_FALSE(TheAppOptions().Save());
  // The forced failure is set through a free function and outlives this test's objects. It has to
  // be switched off here, or later saves of the same file name would fail too.
  platform::FailReplacementsForTests(nullptr);
  EXPECT_EQ(dir.Read("Options.xml"), before);
}

TEST_F(Options, WindowFileHoldsTheRenderWindowRectangle) {
  platform::WindowDesc desc;
  // A RECT holds left, top, right and bottom. The text file stores these four edges, so this 1024
  // by 768 window ends in "1124 818" and not in its size.
  desc.rect = RECT{100, 50, 1124, 818};
  shell.window = platform::AddWindow(desc);
  TheAppOptions().Load();
  ASSERT_TRUE(TheAppOptions().Save());
  EXPECT_EQ(dir.Read("window.txt"), "100 50 1124 818");
  platform::RemoveWindow(shell.window);
}

TEST_F(Options, LiveColoursAreNotCapturedBySave) {
  TheAppOptions().Load();
  // In blue, green, red, alpha order this is opaque red. Save writes the option, which is still
  // the default green. The live colour becomes the option only through CaptureOptionColors, so
  // code that wants it in the file has to call that before saving.
  const float red[4] = {0, 0, 1, 1};
  shell.SetLiveColor(0, red);
  ASSERT_TRUE(TheAppOptions().Save());
  EXPECT_EQ(SavedValue("MainColor"), "FF40CC40");
  CaptureOptionColors();
  EXPECT_EQ(AppOptions::MainColor, 0xFFFF0000u);
}

TEST_F(Options, TheWidgetsSaveAndEditThroughTheOptionsAfterLoad) {
  TheAppOptions().Load();
  ASSERT_NE(WidgetShell().SaveOptions, nullptr);
  WidgetShell().SaveOptions();
  EXPECT_TRUE(std::filesystem::exists("Options.xml"));
  // The text dialog edits at most 255 characters and hands back what the widget's buffer holds.
  ASSERT_NE(WidgetShell().InputTextDialog, nullptr);
  // Eight bytes leave room for seven characters and the terminator, so "a longer name" is cut to
  // "a longe".
  char small[8] = "old";
  // The answer is queued beforehand because the dialog call does not return until it is answered.
  // The Cancel answer below has to give false and leave the text from this round in the buffer.
  platform::QueueDialogAnswer(IDOK, {{1028, "a longer name"}});
  EXPECT_TRUE(WidgetShell().InputTextDialog(5, 5, small, sizeof small));
  EXPECT_STREQ(small, "a longe");
  platform::QueueDialogAnswer(IDCANCEL);
  EXPECT_FALSE(WidgetShell().InputTextDialog(5, 5, small, sizeof small));
  EXPECT_STREQ(small, "a longe");
}

TEST(Autosave, DueOnlyAfterTheWholeInterval) {
  AppOptions::RestoreDefaults();
  AppOptions::Autosave = true;
  AppOptions::AutosaveTime = 5;
  // Five minutes are 5 * 60 * 1000 = 300000 ticks, and exactly that many is not yet due: it takes
  // one more. In the last two rows the counter passes zero, so 0xFFFFFF00 + 300001 becomes 299745.
  // The unsigned difference now - start is still 300001, whereas comparing now with start +
  // interval without wrapping would go wrong.
  struct Case {
    uint32_t start, now;
    bool due;
  } cases[] = {
      {1000, 1000 + 300000, false},
      {1000, 1000 + 300001, true},
      {0xFFFFFF00u, 0xFFFFFF00u + 300000, false},  // across the counter's wrap
      {0xFFFFFF00u, 0xFFFFFF00u + 300001, true},
  };
  for (const Case& c : cases) {
    LastAutosaveTick = c.start;
    EXPECT_EQ(AutosaveDue(c.now), c.due) << c.start;
    // A due check restarts the interval at now, so the next check does not report the same
    // interval again. A check that is not due leaves the start alone, otherwise frequent checks
    // would push the save away for ever.
    EXPECT_EQ(LastAutosaveTick, c.due ? c.now : c.start);
  }
  // Off: the interval restarts at every check.
  AppOptions::Autosave = false;
  // As the start follows the clock while autosave is off, switching it on later begins a full
  // interval instead of saving at once.
  EXPECT_FALSE(AutosaveDue(5000000));
  EXPECT_EQ(LastAutosaveTick, 5000000u);
  AppOptions::RestoreDefaults();
}

// --- Remembered state ---------------------------------------------------------------------------------

class Remembered : public Options {};

// The fractional width of 200.7 is there to show that sizes are cut to whole numbers: the stored
// value is 200, where rounding would give 201.
BaseWidget* Frame(const char* name, float x, float y) {
  auto* w = new BaseWidget;
  w->Name = name;
  w->Rect.x = x;
  w->Rect.y = y;
  w->Rect.w = 200.7f;
  w->Rect.h = 100;
  return w;
}

TEST_F(Remembered, WindowStatesOfNamedFramesInTheTree) {
  BaseWidget root;  // no name: not recorded, its children are
  BaseWidget* a = Frame("LAYERS", 10.9f, -0.5f);
  a->Pinned = true;
  a->Resizable = true;
  a->FloatX = 33.9f;
  BaseWidget* inner = Frame("LAYERS", 70, 80);  // the same name, visited later: wins
  a->SubWidgets.Add(inner);
  root.SubWidgets.Add(a);
  root.SubWidgets.Add(Frame("", 1, 1));
  StoreWindowPos(&root);
  // Three frames hang below the root, but records are kept by name. The two called LAYERS share
  // one, and the frame with an empty name gets none.
  ASSERT_EQ(AppOptions::WPos.NValues, 1);
  WindowPos* p = FindWindowPos("LAYERS");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x, 70);
  EXPECT_EQ(p->y, 80);
  EXPECT_EQ(p->Width, 200);
  // Coordinates are cut toward zero: 10.9 becomes 10 and -0.5 becomes 0, where rounding down would
  // give -1. Reading the result through the pointer obtained earlier also shows that a second
  // store updates the existing record in place.
  inner->Rect.x = 10.9f;
  inner->Rect.y = -0.5f;
  StoreWindowPos(inner);
  EXPECT_EQ(p->x, 10);
  EXPECT_EQ(p->y, 0);
  EXPECT_EQ(FindWindowPos("layers"), nullptr) << "keys by case";
  EXPECT_EQ(FindWindowPos(nullptr), nullptr);
  // The widgets restore what was stored.
  SavedWindowPos saved;
  // This test never calls Load, so it installs the widget hooks itself before using one. The hook
  // reports no size to restore, although the record has a Width of 200.
  InstallWidgetShellHooks();
  ASSERT_TRUE(WidgetShell().FindWindowPos("LAYERS", &saved));
  EXPECT_EQ(saved.x, 10);
  EXPECT_FALSE(saved.hasSize);
}

TEST_F(Remembered, SliderStatesStartOpenExceptTwo) {
  // Keys are compared by case, so "focal_shift" is a separate slider that starts open while
  // "FOCAL_SHIFT" starts closed. The four lookups create four entries. The repeated ones for
  // PEN_RADIUS below return the same entry, which is why its changed State is seen again and the
  // count stays at four.
  const std::pair<const char*, bool> cases[] = {
      {"FOCAL_SHIFT", false}, {"SMOOTH_DEG", false}, {"PEN_RADIUS", true}, {"focal_shift", true}};
  for (const auto& [key, open] : cases) EXPECT_EQ(FindSliderState(key)->State, open) << key;
  FindSliderState("PEN_RADIUS")->State = false;
  EXPECT_FALSE(FindSliderState("PEN_RADIUS")->State);
  EXPECT_EQ(AppOptions::SlidersStates.NValues, 4);
}

TEST_F(Remembered, FoldersStartAtTheCallersDefault) {
  // Asking for an unknown key leaves the caller's default in the buffer but still adds an entry
  // for it. The buffer is filled again before each later call so that an old result cannot pass
  // for a new one. "TEXDIR" and "texdir" are different keys, which makes three entries in the end.
  char buffer[512] = "Samples\\";
  GetRememberedFolder("OPENOBJ", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Samples\\");
  ASSERT_EQ(AppOptions::FoldersStates.NValues, 1);
  SetRememberedFolder("OPENOBJ", "/data/meshes");
  std::strcpy(buffer, "Samples\\");
  GetRememberedFolder("OPENOBJ", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "/data/meshes");
  std::strcpy(buffer, "UserData\\");
  GetRememberedFolder("TEXDIR", buffer, sizeof buffer);
  std::strcpy(buffer, "x\\");
  GetRememberedFolder("texdir", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "x\\");
  EXPECT_EQ(AppOptions::FoldersStates.NValues, 3);
}

TEST_F(Remembered, AFolderLongerThanTheBufferIsCut) {
  WriteOptions("<FoldersStates><FolderState><ID>OPENOBJ</ID><Folder>" + std::string(2000, 'f') +
               "</Folder></FolderState></FoldersStates>\n");
  TheAppOptions().Load();
  // The buffer has 24 bytes but the call is told 16. The last 8 are guard bytes, so a write past
  // the stated size would show. The 2000-character folder comes back as 15 characters and a
  // terminator.
  char buffer[16 + 8];
  std::memset(buffer + 16, 'G', 8);
  std::strcpy(buffer, "Samples\\");
  GetRememberedFolder("OPENOBJ", buffer, 16);
  EXPECT_EQ(std::string(buffer), std::string(15, 'f'));
  EXPECT_EQ(std::string(buffer + 16, 8), std::string(8, 'G')) << "nothing written past the buffer";
}

// --- Options dialog ------------------------------------------------------------------------------------

class OptionsDialog : public Options {};

TEST_F(OptionsDialog, CancelPutsBackOkKeeps) {
  TheAppOptions().Load();
  // The callback plays the user: it receives the form and returns the button's number counted from
  // one, so 1 is Ok and 2 is Cancel. Most rows change the static options at once, so Cancel has to
  // restore earlier values. SmallInterface is edited in the form's own copy and reaches the
  // options after an Ok.
  shell.dialog = [](BaseClass* form) {
    AppOptions::ShowGrid = false;  // the rows write the options themselves
    AppOptions::AutosaveTime = 30;
    static_cast<OptForm*>(form)->SmallInterface = true;
    EXPECT_FALSE(AppOptions::SmallInterface) << "the layout changes only when the dialog closes";
    return 2;
  };
  ShowOptionsDialog();
  EXPECT_TRUE(AppOptions::ShowGrid);
  EXPECT_EQ(AppOptions::AutosaveTime, 15);
  EXPECT_FALSE(AppOptions::SmallInterface);
  // The interface is rebuilt after Cancel as well as after Ok. The count runs on, so the second
  // dialog brings it to 2.
  EXPECT_EQ(shell.rebuilds, 1);
  EXPECT_EQ(shell.dialogCaption, "OPTIONS");
  EXPECT_EQ(shell.dialogButtons, (std::vector<std::string>{"Ok", "Cancel"}));

  shell.dialog = [](BaseClass* form) {
    AppOptions::AutosaveTime = 30;
    static_cast<OptForm*>(form)->SmallInterface = true;
    return 1;
  };
  ShowOptionsDialog();
  EXPECT_EQ(AppOptions::AutosaveTime, 30);
  EXPECT_TRUE(AppOptions::SmallInterface);
  EXPECT_EQ(shell.rebuilds, 2);
  ASSERT_TRUE(TheAppOptions().Save());
  EXPECT_EQ(SavedValue("AutosaveTime"), "30");
}

TEST_F(OptionsDialog, RowsAndTheirRanges) {
  OptForm form;
  form.RegisterMembers();
  // These ranges match the limits Load applies, such as 5 to 60 minutes for autosave. The two
  // belong together: if a slider allowed more than Load accepts, a saved choice would come back
  // altered.
  struct Row {
    const char* key;
    float lower, upper;
  } sliders[] = {{"AppOptions::AutosaveTime", 5, 60},       {"AppOptions::BorderEdgesWidth", 5, 200},
                 {"AppOptions::PenSensivity", 0, 2},        {"AppOptions::MovementSensitivity", 0.25f, 4},
                 {"AppOptions::RollToVarySpecularSensitivity", 0.25f, 4}};
  for (const Row& r : sliders) {
    MemberDescriptor* m = form.GetMemberByName(r.key);
    ASSERT_NE(m, nullptr) << r.key;
    // Extra is an untyped link to the range, and the class name of the row's type tells which one
    // it is. Casting to the wrong one would read integer bits as a float or the reverse.
    if (std::strcmp(m->Type->GetClassName(), "CtrlISlider") == 0) {
      auto* range = static_cast<SliderRange<int32_t>*>(m->Extra);
      EXPECT_EQ(range->Lower, int32_t(r.lower)) << r.key;
      EXPECT_EQ(range->Upper, int32_t(r.upper)) << r.key;
    } else {
      auto* range = static_cast<SliderRange<float>*>(m->Extra);
      EXPECT_FLOAT_EQ(range->Lower, r.lower) << r.key;
      EXPECT_FLOAT_EQ(range->Upper, r.upper) << r.key;
    }
  }
  // The count covers all registered rows, so adding or removing one means changing this number
  // too.
  EXPECT_EQ(form.GetClassDescriptor()->Members.GetAmount(), 42);
}

}  // namespace
