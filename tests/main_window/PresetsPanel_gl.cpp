// The presets window in the real 800 x 600 render window: rows built by the list's draw callback, a click
// that applies a preset, and the menu commands, each leaving "Presets.xml" (in the scratch home folder) in
// step with the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "app_options/Presets.h"
#include "main_window/MainWindowShared.h"
#include "render_dx9/d3dtexture.h"
#include "simple_widgets/WidgetShell.h"
#include "simple_widgets/WidgetsFolder.h"
#include "support/RenderTargetRead.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/MainLayout.h"
#include "main_window/PresetsPanel.h"
#include "widgets/FileDialog.h"

namespace {

// Runs the presets window against the global preset list and checks that the list, the rows on
// screen and the saved file agree. SetUp fills the list with three presets, builds the window in
// the main column and draws it, because the rows come into being only when the list is drawn.
// Tests then click rows or call the menu commands, and need another frame before they read the
// rows again. The file dialog and the rename prompt are replaced by functions that answer from
// static strings, where an empty string means Cancel. Two tests without a window check the texts
// and the icon places of a row.
std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  const auto& list = ThePresetsManager().Presets;
  for (int32_t i = 0; i < list.NValues; ++i) out.push_back(list.Values[i]->Name.c_str());
  return out;
}

// The preset names in file order.
std::vector<std::string> NamesInFile(const char* path) {
  std::vector<std::string> out;
  const std::string text = ReadText(path);
  size_t at = 0;
  while ((at = text.find("<Name>", at)) != std::string::npos) {
    // Stepping over the six characters of the opening tag puts the position on the name itself and
    // keeps the next search from finding the same tag again.
    at += 6;
    out.push_back(text.substr(at, text.find("</Name>", at) - at));
  }
  return out;
}

struct ChosenFile {
  // One answer serves both the store and the restore dialog. It is static and keeps its value from
  // one call to the next until a test changes it.
  static inline std::string answer;
  static bool Show(const FileDialogRequest&, std::string* chosen) {
    if (answer.empty()) return false;
    *chosen = answer;
    return true;
  }
};

struct RenameAnswer {
  static inline std::string typed;  // empty: Cancel
  static inline int size = 0;
  static bool Ask(int, int, char* text, int bufferSize) {
    // The size is recorded before the Cancel check, so a test can compare it with the buffer
    // length the command promises.
    size = bufferSize;
    if (typed.empty()) return false;
    // A name too long for the buffer is cut to fit and still ends in a zero.
    std::snprintf(text, size_t(bufferSize), "%s", typed.c_str());
    return true;
  }
};

class PresetsWindowTest : public DialogWindowTest {
 protected:
  BaseWidget* list = nullptr;
  bool (*savedAsk)(int, int, char*, int) = nullptr;

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    // A file left by an earlier test could otherwise pass for one written by this test.
    std::filesystem::remove("Presets.xml");
    ThePresetsManager().Presets.DeleteElements();
    for (const char* name : {"first", "second", "third"}) Add(name, 10, 0.5f);
    savedAsk = WidgetShell().InputTextDialog;
    WidgetShell().InputTextDialog = &RenameAnswer::Ask;
    SetFileDialogBackend(&ChosenFile::Show);
    BaseWidget* column = EnsureMainColumn();
    column->Rect = Rct(800 - 104, 0, 104, 600);
    BuildPresetsWindow();
    ASSERT_NE(PresetsWindow, nullptr);
    // The widths follow from this one: a window of 200 gives a list of 192, and the rows are 16
    // narrower again, 176.
    PresetsWindow->Rect.w = 200;
    // The list is found by its place as the last child of the window, so a widget added after it
    // would break these tests.
    list = PresetsWindow->SubWidgets.Values[PresetsWindow->SubWidgets.NValues - 1];
    Frame();
    Frame();
  }
  void TearDown() override {
    WidgetShell().InputTextDialog = savedAsk;
    SetFileDialogBackend(nullptr);
    ThePresetsManager().Presets.DeleteElements();
    DialogWindowTest::TearDown();
    // The global pointer is cleared last, so the next test does not start with the column of this
    // one.
    MainColumn = nullptr;
  }
  static OnePreset* Add(const char* name, float radius, float depth) {
    auto* p = new OnePreset;
    p->Name = name;
    p->Radius = radius;
    p->Depth = depth;
    p->SetParent(&ThePresetsManager().Presets);
    ThePresetsManager().Presets.Add(p);
    return p;
  }
  // The rows of the list (the list's content widget holds them).
  std::vector<BaseWidget*> Rows() {
    std::vector<BaseWidget*> out;
    for (int32_t i = 0; i < list->SubWidgets.NValues; ++i) {
      BaseWidget* content = list->SubWidgets.Values[i];
      // The class name is compared exactly, which a cast could not do: the menu frame among the
      // children is also a BaseWidget. Destroyed widgets can still sit in the array and have to be
      // passed over.
      if (content->Destroyed || content->GetClassName() != std::string("BaseWidget")) continue;
      for (int32_t j = 0; j < content->SubWidgets.NValues; ++j)
        if (!content->SubWidgets.Values[j]->Destroyed) out.push_back(content->SubWidgets.Values[j]);
    }
    return out;
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
};

TEST(PresetRowTexts, RadiusIsTruncatedAndDepthShownInPercent) {
  struct Case {
    float radius, depth;
    bool storeRadius, storeDepth;
    const char* r;
    const char* d;
  };
  // The radius loses its fraction, 12.9 giving 12. As a float 0.29 is slightly below 0.29, yet it
  // must show as 29%, not 28%. A value the preset does not store shows as a question mark.
  const Case cases[] = {
      {12.9f, 0.5f, true, true, "12", "50%"},
      {0.4f, 0.29f, true, true, "0", "29%"},
      {100, 1.0f, true, true, "100", "100%"},
      {12.9f, 0.5f, false, true, "?", "50%"},
      {12.9f, 0.5f, true, false, "12", "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PresetRadiusText(c.radius, c.storeRadius), c.r);
    EXPECT_EQ(PresetDepthText(c.depth, c.storeDepth), c.d);
  }
}

TEST(PresetRowLayoutTest, IconsAndTextPlaces) {
  struct Case {
    const char* what;
    int w;
    bool pen;
    int randomPens;
    bool strip, material;
    std::vector<int> pens;
    int stripX, materialX, textX;
    bool right;
  };
  const int x = 100;
  // Icons stand 32 apart from x = 100, and the text starts 3 after the last one: five icons end at
  // 260, so the text is at 263. The first square is kept even without a pen shape, which gives 135
  // for no icons and puts a lone strip at 132. At a width of 90 or less the text moves to 100 + 3
  // and the icons do not shift it. A place of -1 means no icon.
  const Case cases[] = {
      {"three random pens, a strip and a material: five icons", 300, true, 3, true, true,
       {100, 132, 164}, 196, 228, 263, true},
      {"no pen shape, strip or material stored: no icon", 300, false, 0, false, false, {}, -1, -1, 135, true},
      {"the pen shape alone", 91, true, 0, false, false, {100}, -1, -1, 135, true},
      {"90 pixels: texts at the left", 90, true, 0, true, false, {100}, 132, -1, 103, false},
      {"a strip without the pen shape skips one square", 300, false, 0, true, false, {}, 132, -1, 167, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PresetRowLayout l = GetPresetRowLayout(x, c.w, c.pen, c.randomPens, c.strip, c.material);
    EXPECT_EQ(l.pens, c.pens);
    EXPECT_EQ(l.strip, c.stripX);
    EXPECT_EQ(l.material, c.materialX);
    EXPECT_EQ(l.textX, c.textX);
    EXPECT_EQ(l.textsRight, c.right);
  }
}

TEST_F(PresetsWindowTest, RowsFollowTheListAndAClickAppliesThePreset) {
  std::vector<BaseWidget*> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  // Rows are 32 high, so the third starts at 64.
  EXPECT_EQ(rows[2]->Rect.y, 64);
  EXPECT_EQ(rows[0]->Rect.w, list->Rect.w - 16);
  EXPECT_EQ(list->Rect.w, 192);
  // The radius changes after the rows were built. Getting 37 rather than the 10 given in SetUp
  // shows that the click reads the preset as it is now.
  ThePresetsManager().Presets.Values[1]->Radius = 37;
  ThePresetsManager().Presets.Values[1]->Sets.StoreRadius = true;
  Click(OnScreen(rows[1]));
  Frame();
  EXPECT_EQ(GetOptionsShell().GetPenValue(OptionsShell::Radius), 37);

  // Adding the live state puts a new first preset and writes the file.
  ASSERT_TRUE(GetPenInterface()->AddCurrentPreset());
  Frame();
  EXPECT_EQ(Rows().size(), 4u);
  // The test does not know what name the new preset gets, so it compares the file with the list
  // instead of with fixed names.
  EXPECT_EQ(NamesInFile("Presets.xml"), Names());
}

TEST_F(PresetsWindowTest, RowsDrawTheirIconsTintedByTheStoredColour) {
  // White icons take on the tint unchanged, so the pixel read back is the tint itself.
  const int white = render_test::SolidTexture("preset_icon_white", 0xFFFFFFFF);
  ASSERT_GE(white, 0);
  auto& presets = ThePresetsManager().Presets;
  OnePreset* full = presets.Values[0];
  for (int k = 0; k < 3; ++k) {
    auto* pen = new OneRandomPen;
    pen->PenPreview = white;
    pen->SetParent(&full->RPens);
    full->RPens.Add(pen);
  }
  full->StripPreview = full->MaterialPreview = white;
  full->Sets.StoreColors = true;
  // The colour is opaque red with alpha in the top byte. The cast is there because the value does
  // not fit a signed 32-bit integer.
  full->Color = int32_t(0xFFFF0000u);
  OnePreset* bare = presets.Values[1];
  // This preset does have a preview texture. Its icon must stay away because the pen shape is not
  // among the stored parts.
  bare->ShapePreview = white;
  bare->Sets.StorePenShape = false;
  PresetsWindow->Rect.w = 240;
  Frame();
  Frame();
  const std::vector<uint32_t> pixels = DrawAndRead();
  ASSERT_FALSE(pixels.empty());
  const size_t w = 800;
  const std::vector<BaseWidget*> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  auto at = [&](BaseWidget* row, int square) {
    // The sample is the middle of a 32 x 32 square, away from the edges where neighbours meet.
    return pixels[size_t(row->AbsY + 16) * w + size_t(row->AbsX + 32 * square + 16)];
  };
  // Three random pens tinted red, then the strip and the material untinted: five squares.
  for (int k = 0; k < 5; ++k) {
    const uint32_t expected = k < 3 ? 0xFFFF0000 : 0xFFFFFFFF;
    EXPECT_TRUE(render_test::Near(at(rows[0], k), expected, 8)) << k << " " << std::hex << at(rows[0], k);
  }
  // The pen shape not stored and nothing else: no icon at all.
  EXPECT_FALSE(render_test::Near(at(rows[1], 0), 0xFFFFFFFF, 40)) << std::hex << at(rows[1], 0);
}

TEST_F(PresetsWindowTest, RenameAndMoveAreSavedToThePresetsFile) {
  RenameAnswer::typed = "renamed";
  EXPECT_TRUE(GetPenInterface()->RenamePreset(2));
  // The prompt must be told the real size of the buffer, since it writes up to that many
  // characters.
  EXPECT_EQ(RenameAnswer::size, kPresetNameBuffer);
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "renamed"}));
  EXPECT_EQ(NamesInFile("Presets.xml"), Names());
  RenameAnswer::typed.clear();  // Cancel
  GetPenInterface()->RenamePreset(0);
  EXPECT_EQ(Names()[0], "first");
  GetPenInterface()->RenamePreset(3);  // past the list: nothing

  // The pointer is taken before the move so that the same widget can be looked at after the
  // redraw. A destroyed row can still be read for that one frame, and the rows are fetched afresh
  // after the next.
  BaseWidget* row = Rows()[0];
  // The preset at index 2 goes to the front and the other two keep their order behind it.
  EXPECT_FALSE(GetPenInterface()->MovePresetToTop(2));
  EXPECT_EQ(Names(), (std::vector<std::string>{"renamed", "first", "second"}));
  EXPECT_EQ(NamesInFile("Presets.xml"), Names());
  Frame();
  EXPECT_TRUE(row->Destroyed);  // rebuilt for the new order
  // Moving the first one to the top rebuilds the rows and keeps the order.
  Frame();
  row = Rows()[0];
  // The order does not change here, so comparing names would show nothing; only the destroyed row
  // proves the rebuild.
  GetPenInterface()->MovePresetToTop(0);
  Frame();
  EXPECT_TRUE(row->Destroyed);
  EXPECT_EQ(Names(), (std::vector<std::string>{"renamed", "first", "second"}));
}

TEST_F(PresetsWindowTest, DeletingTheLastPresetLeavesTheListMenu) {
  // The key is queued before the call because the command asks its question and has its answer by
  // the time it returns.
  Enter();  // Yes
  GetPenInterface()->DeletePreset(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(NamesInFile("Presets.xml"), Names());
  Enter();
  GetPenInterface()->ClearPresets();
  EXPECT_TRUE(Names().empty());
  // Clearing the list also rewrites the file; otherwise the names first and third would still be
  // in it.
  EXPECT_TRUE(NamesInFile("Presets.xml").empty());
  Frame();
  Frame();
  EXPECT_TRUE(Rows().empty());
  // The list area keeps its own menu: clear, store and restore.
  int menus = 0;
  // The menu is recognised as a frame with exactly three children, one for each command, and there
  // must be exactly one such frame directly under the list.
  for (int32_t i = 0; i < list->SubWidgets.NValues; ++i)
    if (auto* f = dynamic_cast<FrameWidget*>(list->SubWidgets.Values[i]); f && f->SubWidgets.NValues == 3) ++menus;
  EXPECT_EQ(menus, 1);
}

TEST_F(PresetsWindowTest, StoredPresetsAreRestoredFromTheirFile) {
  std::filesystem::create_directories("UserData");
  ChosenFile::answer = (std::filesystem::current_path() / "UserData" / "mine.preset").string();
  GetPenInterface()->StorePresetsDialog();
  ASSERT_TRUE(std::filesystem::exists("UserData/mine.preset"));
  // The list is emptied and given a different preset, so the three names can come only from the
  // file. That other is gone afterwards shows that restoring replaces the list and does not add to
  // it.
  ThePresetsManager().Presets.DeleteElements();
  Add("other", 1, 1);
  GetPenInterface()->RestorePresetsDialog();
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "third"}));
  Frame();
  EXPECT_EQ(Rows().size(), 3u);
  // Cancel restores nothing.
  ChosenFile::answer.clear();
  Add("kept", 1, 1);
  GetPenInterface()->RestorePresetsDialog();
  // The three restored presets and the one just added are untouched by the cancelled dialog.
  EXPECT_EQ(Names().size(), 4u);
}

TEST_F(PresetsWindowTest, TheOptionsFolderOpensAndPushesTheListDown) {
  WidgetsFolder* folder = nullptr;
  // The folder is looked up by type, so its place among the window's children does not matter.
  for (int32_t i = 0; i < PresetsWindow->SubWidgets.NValues; ++i)
    if (auto* f = dynamic_cast<WidgetsFolder*>(PresetsWindow->SubWidgets.Values[i])) folder = f;
  ASSERT_NE(folder, nullptr);
  EXPECT_FALSE(folder->Open);
  // The top is noted before the click, since opening the folder moves the list.
  const float top = list->Rect.y;
  Click(OnScreen(folder));
  Frame();
  EXPECT_TRUE(folder->Open);
  EXPECT_GT(list->Rect.y, top + 100);  // a check row per store flag
}

}  // namespace
