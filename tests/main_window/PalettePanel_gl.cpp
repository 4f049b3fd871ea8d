// The palette window in the real 800 x 600 render window: the swatch grid built by its own draw callback,
// swatches picked with injected presses, the edits written to "default.aco" (the scratch folder is the home
// folder), palette files loaded from the list and the dialogs, hostile files refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main_window/MainWindowShared.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/ColorChooser.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextMenu.h"
#include "ui/AcoPalette.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/MainLayout.h"
#include "main_window/PalettePanel.h"
#include "widgets/FileDialog.h"
#include "support/SdlMouse.h"

namespace {

// Copies the global palette by value, so a test can compare it with a plain vector and later edits
// to the palette leave the copy alone.
std::vector<uint32_t> Colors() {
  return std::vector<uint32_t>(PaletteColors.Values, PaletteColors.Values + PaletteColors.NValues);
}
// Changes the palette in memory only. A test that also needs "default.aco" or another file to
// match calls WriteAcoPalette afterwards, which takes its colours from this same global.
void SetColors(const std::vector<uint32_t>& colors) {
  PaletteColors.Free();
  for (uint32_t c : colors) PaletteColors.Add(c);
}
// Binary mode keeps the bytes exact for comparison. A file that can't be opened gives an empty
// string, the same result as an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The colours a swatch file holds (what the program would read back).
std::vector<uint32_t> FileColors(const std::string& path) {
  // A parse failure is recorded with the path but does not stop the test; the caller then compares
  // whatever was parsed up to that point.
  const std::string bytes = ReadBytes(path);
  DynArray<uint32_t> out;
  EXPECT_TRUE(ParseAcoPalette(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out)) << path;
  return std::vector<uint32_t>(out.Values, out.Values + out.NValues);
}
// Alpha is not stored in the file: what the file should hold for a palette.
std::vector<uint32_t> Opaque(std::vector<uint32_t> colors) {
  // Sets the top byte and leaves red, green and blue alone: 0x80AA5500 becomes 0xFFAA5500.
  for (uint32_t& c : colors) c |= 0xFF000000u;
  return colors;
}

// Answers the file dialogs without showing one. The backend is installed as a plain function
// pointer with no object behind it, so the answer and the recorded requests are static and SetUp
// has to clear them for each case.
struct ChosenFile {
  static inline std::string answer;  // empty: Cancel
  static inline std::vector<FileDialogRequest> requests;
  static bool Show(const FileDialogRequest& request, std::string* chosen) {
    // Recorded before the answer is looked at, so a cancelled dialog counts as a request too.
    requests.push_back(request);
    if (answer.empty()) return false;
    *chosen = answer;
    return true;
  }
};

// Runs the palette window against real files in the working folder. SetUp clears the files and
// global state, Open builds the window from a written "default.aco", and the tests then act
// through clicks, keys or direct PenInterface calls and compare memory, file and grid.
class PaletteWindowTest : public DialogWindowTest {
 protected:
  // Null until Open has built the window; not owned here.
  BaseWidget* grid = nullptr;
  // The two paint colours are reached through global pointers and outlive a case, so their values
  // are kept here and put back in TearDown.
  Vector4D savedColors[2];

  void SetUp() override {
    DialogWindowTest::SetUp();
    // A skip in the base SetUp returns only from that function, so this one has to stop by itself
    // before it touches window state.
    if (IsSkipped()) return;
    savedColors[0] = *PenColorSlots[0], savedColors[1] = *PenColorSlots[1];
    platform::SetExternalDialogsAllowed(false);
    platform::ClearMessageBoxAnswers();
    // The returned list is dropped on purpose: boxes shown by an earlier case must not count in
    // the test that expects exactly one.
    platform::TakeShownMessageBoxes();
    ChosenFile::answer.clear();
    ChosenFile::requests.clear();
    SetFileDialogBackend(&ChosenFile::Show);
    // The paths are relative to the working folder. Each case starts with no default file and an
    // empty palette folder, so files left by another case can't show up in the list.
    std::filesystem::remove("default.aco");
    std::filesystem::remove_all("Palette");
    std::filesystem::create_directories("Palette");
    BaseWidget* column = EnsureMainColumn();
    // A column 104 pixels wide at the right edge, from x = 696, which leaves the left of the
    // window free for presses away from the palette.
    column->Rect = Rct(800 - 104, 0, 104, 600);
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    platform::SetExternalDialogsAllowed(true);
    *PenColorSlots[0] = savedColors[0], *PenColorSlots[1] = savedColors[1];
    PaletteColors.Free();
    DialogWindowTest::TearDown();
    // Comes after the base teardown, so no later case finds this case's column in the global.
    MainColumn = nullptr;
  }
  // Builds the window with the palette of a "default.aco" holding these colours, as the program starts.
  void Open(const std::vector<uint32_t>& colors) {
    // The palette is freed between writing and reading, so the colours the grid shows have really
    // passed through the file. With no colours the read is left out, because the freed palette is
    // already the empty one wanted.
    SetColors(colors);
    ASSERT_TRUE(WriteAcoPalette("default.aco"));
    PaletteColors.Free();
    if (!colors.empty()) {
      ASSERT_TRUE(ReadAcoPalette("default.aco"));
    }
    BuildPaletteWindow();
    ASSERT_NE(PaletteWindow, nullptr);
    // The grid is found by position, as the last child of the window; the palette list is looked
    // up the same way, one before it. A widget added after the grid would break both lookups.
    grid = PaletteWindow->SubWidgets.Values[PaletteWindow->SubWidgets.NValues - 1];
    // The cells are made by the grid's draw callback, so there are none to look at before a frame
    // has run.
    Frame();
  }
  // A rebuild flags the old cells as destroyed while they still stand in the child list, so
  // counting without this filter would mix old and new. The result is in palette order with the
  // add cell last.
  std::vector<BaseWidget*> Cells() {
    std::vector<BaseWidget*> out;
    for (int32_t i = 0; i < grid->SubWidgets.NValues; ++i)
      if (!grid->SubWidgets.Values[i]->Destroyed) out.push_back(grid->SubWidgets.Values[i]);
    return out;
  }
  // Rect.x and Rect.y are relative to the parent, so the absolute position is combined with the
  // cell's own size to get a place to click.
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  void PushButton(Uint32 type, Uint8 button, int x, int y) {
    ASSERT_TRUE(test_support::PushMouseEvent(SDL_GetWindowID(window), type, button, x, y));
  }
  void Move(int x, int y) { Push(SDL_MOUSEMOTION, x, y); }
};

TEST_F(PaletteWindowTest, GridFromTheDefaultFileHasSixteenColumnsOfTwelveAndThirteenPixels) {
  std::vector<uint32_t> colors;
  // The steps are small enough that no channel carries into the next: the last colour, i = 19, has
  // 190, 209 and 228. All twenty therefore differ and show a cell out of order.
  for (uint32_t i = 0; i < 20; ++i) colors.push_back(0xFF000000u | (i * 0x0A0B0Cu));
  Open(colors);
  EXPECT_EQ(std::string(PaletteWindow->Name.c_str()), "PALETTE_WINDOW");
  EXPECT_TRUE(PaletteWindow->Pinned);
  EXPECT_EQ(grid->Rect.w, 200);
  const std::vector<BaseWidget*> cells = Cells();
  ASSERT_EQ(cells.size(), 21u);  // every colour and the add cell
  // Column c starts at c * 200 / 16 in whole numbers: 12.5 rounds down to 12, 37.5 to 37. Widths
  // are the gaps between starts, so they alternate between 12 and 13 and the sixteenth column ends
  // exactly at 200.
  const int x0[] = {0, 12, 25, 37, 50};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(cells[c]->Rect.x, x0[c]) << c;
    EXPECT_EQ(cells[c]->Rect.y, 0) << c;
  }
  EXPECT_EQ(cells[1]->Rect.w, 13);
  EXPECT_EQ(cells[2]->Rect.w, 12);
  EXPECT_EQ(cells[15]->Rect.x + cells[15]->Rect.w, 200);
  EXPECT_EQ(cells[16]->Rect.x, 0);  // the second row
  EXPECT_EQ(cells[16]->Rect.y, 12);
  for (size_t i = 0; i < colors.size(); ++i) EXPECT_EQ(cells[i]->Color, colors[i]) << i;
  EXPECT_NE(dynamic_cast<DrawTexRect*>(cells[20]), nullptr);
  // Index 20 is column 4 of the second row, so x = 50.
  EXPECT_EQ(cells[20]->Rect.x, 4 * 200 / 16);
  // Two rows of 12 and 4 pixels more, 28 in all.
  EXPECT_EQ(grid->Rect.h, 2 * 12 + 4);

  // The swatches are drawn in their colours.
  const std::vector<uint32_t> pixels = DrawAndRead();
  ASSERT_FALSE(pixels.empty());
  // One swatch from each row, sampled 5 pixels inside its corner to stay off the edges.
  for (int i : {3, 17}) {
    const size_t at = size_t(cells[size_t(i)]->AbsY + 5) * 800 + size_t(cells[size_t(i)]->AbsX + 5);
    EXPECT_TRUE(render_test::Near(pixels[at], colors[size_t(i)], 3)) << i;
  }
}

TEST_F(PaletteWindowTest, AnEmptyPaletteShowsOnlyTheAddCell) {
  Open({});
  const std::vector<BaseWidget*> cells = Cells();
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0]->Rect.x, 0);
  EXPECT_EQ(cells[0]->Rect.y, 0);
  // The add cell alone still takes a full row: 12 + 4.
  EXPECT_EQ(grid->Rect.h, 16);
  // The add cell appends the paint colour: pure red packs to 0xFFFF0000, its red word in the file 0xFFFF.
  *PenColorSlots[0] = Vector4D(0, 0, 1, 1);
  Click(OnScreen(cells[0]));
  Frame();
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xFFFF0000u}));
  // Big-endian 16-bit words: version 1, one colour, colour space 0, then red, green, blue and an
  // unused fourth word. The length is passed explicitly below because the data contains zero
  // bytes.
  const char golden[] = {0, 1, 0, 1, 0, 0, '\xFF', '\xFF', 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ReadBytes("default.aco"), std::string(golden, sizeof golden));
  Frame();
  EXPECT_EQ(Cells().size(), 2u);  // rebuilt for the new count
}

TEST_F(PaletteWindowTest, EveryEditLeavesTheDefaultFileEqualToThePalette) {
  // M is half transparent on purpose: memory must keep its 0x80 while the file reads back as 0xFF.
  const uint32_t A = 0xFF101010, B = 0xFF202020, C = 0xFF303030, M = 0x80AA5500;
  struct Case {
    const char* what;
    bool (PenInterface::*edit)(CallbackArg);
    CallbackArg index;
    std::vector<uint32_t> after;
  };
  // With three colours, inserting accepts 0 to 3 and deleting 0 to 2. The value -1 is ignored by
  // insert but empties the palette in delete.
  const Case cases[] = {
      {"insert before the first", &PenInterface::InsertPaletteElement, 0, {M, A, B, C}},
      {"insert in the middle", &PenInterface::InsertPaletteElement, 2, {A, B, M, C}},
      {"insert at the count appends", &PenInterface::InsertPaletteElement, 3, {A, B, C, M}},
      {"insert past the count does nothing", &PenInterface::InsertPaletteElement, 4, {A, B, C}},
      {"insert at -1 does nothing", &PenInterface::InsertPaletteElement, -1, {A, B, C}},
      {"delete the middle one", &PenInterface::DeletePaletteElement, 1, {A, C}},
      {"delete the last one", &PenInterface::DeletePaletteElement, 2, {A, B}},
      {"delete at the count does nothing", &PenInterface::DeletePaletteElement, 3, {A, B, C}},
      {"delete -1 empties the palette", &PenInterface::DeletePaletteElement, -1, {}},
  };
  Open({A, B, C});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetColors({A, B, C});
    // The file is rewritten for each case, so an edit that does nothing is compared with A, B, C
    // and not with what the previous case left.
    ASSERT_TRUE(WriteAcoPalette("default.aco"));
    // The paint colour (x blue, y green, z red, w alpha) packs with its alpha.
    *PenColorSlots[0] = Vector4D(0, 0x55 / 255.0f, 0xAA / 255.0f, 0x80 / 255.0f);
    (GetPenInterface()->*c.edit)(c.index);
    EXPECT_EQ(Colors(), c.after);
    EXPECT_EQ(FileColors("default.aco"), Opaque(c.after));
    Frame();
    // The frame above also has to shrink the grid: after the append case there are five cells, and
    // the next case expects four.
    EXPECT_EQ(Cells().size(), c.after.size() + 1);
  }
}

TEST_F(PaletteWindowTest, OnePressPicksOnceAndTheRightButtonFillsTheSecondColour) {
  Open({0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  const std::vector<BaseWidget*> cells = Cells();
  *PenColorSlots[0] = Vector4D(0.5f, 0.5f, 0.5f, 1);
  Click(OnScreen(cells[1]));
  Frame();
  EXPECT_EQ(PackPaletteColor(*PenColorSlots[0]), 0xFF00FF00u);
  // Moving over another swatch after the press picks nothing more.
  const Rct r = OnScreen(cells[2]);
  Move(int(r.x + 3), int(r.y + 3));
  Frame();
  EXPECT_EQ(PackPaletteColor(*PenColorSlots[0]), 0xFF00FF00u);

  // With the right button held (pressed away from the palette), the first move over a swatch takes it into
  // the second colour, once.
  const Rct first = OnScreen(cells[0]);
  *PenColorSlots[1] = Vector4D(0, 0, 0, 1);
  // The press lands at x = 10, far left of the column, so the swatch can only see a button that is
  // already down.
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 300);
  Move(int(first.x + 3), int(first.y + 3));
  Frame();
  EXPECT_EQ(PackPaletteColor(*PenColorSlots[1]), 0xFFFF0000u);
  // The button is still held here, so a second swatch under the pointer must not replace the
  // colour already taken.
  Move(int(r.x + 4), int(r.y + 4));
  Frame();
  EXPECT_EQ(PackPaletteColor(*PenColorSlots[1]), 0xFFFF0000u);
  EXPECT_EQ(PackPaletteColor(*PenColorSlots[0]), 0xFF00FF00u);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 300);
  Frame();
}

TEST_F(PaletteWindowTest, ChangingASwatchTakesTheChosenOpaqueColour) {
  Open({0x40112233, 0xFF445566});
  // The answer is queued first because the dialog opens and finishes inside the call. "#102030" is
  // red, green, blue and comes back with alpha 0xFF.
  platform::QueueDialogAnswer(IDOK, {{platform::kColorFieldId, "#102030"}});
  EXPECT_FALSE(GetPenInterface()->ChangePaletteElement(0));
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xFF102030, 0xFF445566}));
  EXPECT_EQ(FileColors("default.aco"), Colors());
  // Cancel changes nothing, not even the file.
  const std::string before = ReadBytes("default.aco");
  platform::QueueDialogAnswer(IDCANCEL);
  GetPenInterface()->ChangePaletteElement(1);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xFF102030, 0xFF445566}));
  EXPECT_EQ(ReadBytes("default.aco"), before);
}

TEST_F(PaletteWindowTest, ListedAndDialogFilesReplaceThePaletteAndTheDefaultFile) {
  SetColors({0xFF0000AA, 0xFF00AA00});
  // WriteAcoPalette saves the current palette, hence a SetColors before each file. The files exist
  // before Open builds the window and its list; the upper-case ".ACO" checks that the extension's
  // case doesn't matter.
  ASSERT_TRUE(WriteAcoPalette("Palette/Two.aco"));
  SetColors({0xFFABCDEF});
  ASSERT_TRUE(WriteAcoPalette("Palette/one.ACO"));
  std::filesystem::create_directories("Palette/sub.aco");
  std::ofstream("Palette/.hidden.aco") << "x";
  std::ofstream("Palette/%skip.aco") << "x";
  Open({0xFF111111});
  auto* list = dynamic_cast<ComboBox*>(PaletteWindow->SubWidgets.Values[PaletteWindow->SubWidgets.NValues - 2]);
  ASSERT_NE(list, nullptr);
  // Folders and names starting with '%' or '.' are not listed; a palette shows by its name.
  std::vector<std::string> items;
  for (int32_t i = 0; i < list->DropList->SubWidgets.NValues; ++i)
    if (auto* t = dynamic_cast<TextWidget*>(list->DropList->SubWidgets.Values[i])) items.push_back(t->Text.c_str());
  // Sorting removes any dependence on folder order; upper case sorts first, so "Two" comes before
  // "one".
  std::sort(items.begin(), items.end());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], "Two");
  EXPECT_EQ(items[1], "one");

  // Select takes a position in the list, and since the order is not assumed, the entry is searched
  // for by its text.
  int two = -1;
  for (int32_t i = 0; i < list->DropList->SubWidgets.NValues; ++i)
    if (auto* t = dynamic_cast<TextWidget*>(list->DropList->SubWidgets.Values[i]);
        t && std::string(t->Text.c_str()) == "Two")
      two = i;
  list->Select(two);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xFF0000AA, 0xFF00AA00}));
  EXPECT_EQ(FileColors("default.aco"), Colors());

  // The load dialog starts in the palette folder and replaces the palette; the default file follows.
  ChosenFile::answer = (std::filesystem::current_path() / "Palette" / "one.ACO").string();
  GetPenInterface()->LoadPaletteDialog();
  // One request in all: the earlier choice from the list opened no dialog.
  ASSERT_EQ(ChosenFile::requests.size(), 1u);
  EXPECT_FALSE(ChosenFile::requests[0].save);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xFFABCDEF}));
  EXPECT_EQ(FileColors("default.aco"), Colors());

  // Saving writes a file that reads back equal; Cancel writes nothing.
  SetColors({0xFF010203, 0xFFFEFDFC, 0xFF808080});
  ChosenFile::answer = (std::filesystem::current_path() / "Palette" / "saved.aco").string();
  GetPenInterface()->SavePaletteDialog();
  EXPECT_TRUE(ChosenFile::requests.back().save);
  EXPECT_EQ(FileColors("Palette/saved.aco"), Colors());
  ChosenFile::answer.clear();
  GetPenInterface()->SavePaletteDialog();
  EXPECT_FALSE(std::filesystem::exists("Palette/cancelled.aco"));
}

TEST_F(PaletteWindowTest, AHostileFileIsReportedAndKeepsThePaletteAndTheDefaultFile) {
  // A version of 7, five colours announced but the first cut off, no bytes at all, and a version 2
  // name length of 0xFFFF with no name after it. Lengths are given because the strings contain
  // zeros.
  const std::string files[][2] = {
      {"version.aco", std::string("\x00\x07\x00\x01", 4)},
      {"short.aco", std::string("\x00\x01\x00\x05\x00\x00\xFF\xFF", 8)},
      {"empty.aco", std::string()},
      {"name.aco", std::string("\x00\x02\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF", 18)},
  };
  for (const auto& f : files) std::ofstream("Palette/" + f[0], std::ios::binary) << f[1];
  Open({0xFF123456, 0xFF654321});
  const std::string saved = ReadBytes("default.aco");
  for (const auto& f : files) {
    SCOPED_TRACE(f[0]);
    // Queued before the load, since the refusal is reported in a message box that needs an answer.
    platform::QueueMessageBoxAnswer(IDOK);
    ChosenFile::answer = (std::filesystem::current_path() / "Palette" / f[0]).string();
    GetPenInterface()->LoadPaletteDialog();
    EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xFF123456, 0xFF654321}));
    EXPECT_EQ(ReadBytes("default.aco"), saved);
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(f[0]), std::string::npos) << shown[0].text;
  }
}

TEST_F(PaletteWindowTest, TheWindowIsBuiltOnceAndAUserResizeRebuildsTheGrid) {
  Open({0xFF000000, 0xFFFFFFFF});
  FrameWidget* first = PaletteWindow;
  BuildPaletteWindow();
  EXPECT_EQ(PaletteWindow, first);
  int windows = 0;
  for (int32_t i = 0; i < MainColumn->SubWidgets.NValues; ++i)
    windows += std::string(MainColumn->SubWidgets.Values[i]->Name.c_str()) == "PALETTE_WINDOW";
  EXPECT_EQ(windows, 1);
  // Kept across frames to tell a rebuild from a grid left alone. Its flag can be read after the
  // frame that flags it, but not after the following one, which deletes the cell.
  BaseWidget* cell = Cells()[0];
  Frame();
  EXPECT_FALSE(cell->Destroyed);  // unchanged: not rebuilt
  PaletteWindow->Rect.w = 100;
  // Setting the width alone is not a user resize; running the callbacks is what reports it to the
  // window.
  PaletteWindow->RunCallbacks(kWidgetResized);
  Frame();
  EXPECT_TRUE(cell->Destroyed);  // flagged now, deleted by the next frame
  Frame();
  // The window's 100 pixels less 8 leave 92 for the grid.
  EXPECT_EQ(grid->Rect.w, 92);
  const std::vector<BaseWidget*> cells = Cells();
  EXPECT_EQ(cells[1]->Rect.x, 92 / 7);  // seven columns of 92 / 7
}

TEST_F(PaletteWindowTest, TheFKeyPopsTheWindowUpAtTheCursorAndAPickClosesIt) {
  Open({0xFF0000FF, 0xFF00FF00});
  // The pointer is placed before the key is tapped because the window centres itself on it
  // horizontally.
  Move(300, 400);
  Frame();
  ASSERT_TRUE(test_support::PushKeyTap(SDL_GetWindowID(window), SDL_SCANCODE_F, SDLK_f));
  Frame();
  ASSERT_TRUE(PaletteWindow->Floating);
  EXPECT_EQ(PaletteWindow->FloatX, 300 - PaletteWindow->Rect.w / 2);
  // Another frame runs with the window floating before the cell's absolute position is read for
  // the click.
  Frame();
  // A swatch picked from the popped-up window closes it.
  Click(OnScreen(Cells()[1]));
  Frame();
  EXPECT_EQ(PackPaletteColor(*PenColorSlots[0]), 0xFF00FF00u);
  EXPECT_FALSE(PaletteWindow->Floating);
}

}  // namespace
