// The materials panel in the real 800 x 600 window: the grid built by the popup's own draw callback from
// MaterialList, cells clicked through the desktop queue, the cells' pictures read back, and the material
// commands with the pattern files they leave in "patterns\".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_services/TexImage.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextMenu.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"
#include "ui/PenChannels.h"
#include "main_window/MaterialWindowFixture.h"
#include "main_window/PanelWindowInput.h"

namespace {

using panel_input::OnScreen;

// Drives the materials popup through a live window: the grid exists only once a frame has run the
// draw callback, so the tests change the material list first, call Frame(), and then collect the
// cells. The helpers search the popup's children anew on each call, because a rebuild replaces the
// widgets and older pointers then show destroyed ones. Cell 0 stands for "no material", cell i for
// list entry i, and the last cell adds a material, so there is one cell more than there are
// entries. Questions and file dialogs are answered from queues filled before the action.
class MaterialsPanelWindow : public MaterialWindowTest {
 protected:
  FrameWidget* popup = nullptr;

  void SetUp() override {
    MaterialWindowTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be tested here before
    // any widget is made.
    if (IsSkipped()) return;
    SolidTga("patterns/red.tga", 8, 8, 255, 0, 0);
    SolidTga("patterns/blue.tga", 8, 8, 0, 0, 255);
    auto* owner = new BaseWidget;
    owner->Rect = Rct(700, 60, 100, 500);
    AddActiveWidget(owner);
    popup = new FrameWidget;
    owner->AddSubWidget(popup);
    // Nothing is built at this point; the callback fills the popup when it is drawn, and decides
    // then whether the grid has to be rebuilt.
    popup->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::BuildMaterialsPanel));
  }
  // The grid's cells in index order (the pin button and the combos left out).
  std::vector<DrawTexRect*> Cells() {
    std::vector<DrawTexRect*> out;
    // Destroyed widgets can still be among the children after a rebuild, so they are passed over.
    // The limit of 18 drops whatever lies in the folder row; the first row of cells starts at y
    // 22.
    for (int32_t i = 0; i < popup->SubWidgets.NValues; ++i)
      if (auto* c = dynamic_cast<DrawTexRect*>(popup->SubWidgets.Values[i]); c && !c->Destroyed && c->Rect.y >= 18)
        out.push_back(c);
    return out;
  }
  std::vector<ComboBox*> Combos() {
    std::vector<ComboBox*> out;
    for (int32_t i = 0; i < popup->SubWidgets.NValues; ++i)
      if (auto* c = dynamic_cast<ComboBox*>(popup->SubWidgets.Values[i]); c && !c->Destroyed) out.push_back(c);
    return out;
  }
  // A null list gives an empty result, and children without text are not counted, so the sizes
  // compared in the tests are numbers of labelled entries.
  static std::vector<std::string> Texts(BaseWidget* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < list->SubWidgets.NValues; ++i)
      if (auto* t = dynamic_cast<TextWidget*>(list->SubWidgets.Values[i]); t && t->Text.c_str()) out.push_back(t->Text.c_str());
    return out;
  }
  // Draws one frame and reads the back buffer before it is presented.
  std::vector<uint32_t> DrawAndRead() {
    // The first frame lets the popup build its cells and settle their places; the widgets are then
    // drawn again by hand so that the pixels can be read between drawing and EndFrame.
    Frame();
    EXPECT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w, &h);
    IRS->EndFrame();
    // At() indexes rows with a fixed stride of 800, so another width would make it read the wrong
    // pixels.
    EXPECT_EQ(w, 800u);
    return pixels;
  }
  static uint32_t At(const std::vector<uint32_t>& p, const BaseWidget* w) {
    // Takes the pixel at the widget's centre and masks off alpha, leaving 0xRRGGBB.
    return p[size_t(w->AbsY + w->Rect.h / 2) * 800 + size_t(w->AbsX + w->Rect.w / 2)] & 0xFFFFFF;
  }
};

// Rows of four 56-pixel cells under the 18-pixel folder row, each row filled from the right; the add cell
// ends the grid.
TEST_F(MaterialsPanelWindow, TheGridFollowsTheNumberOfMaterials) {
  struct Case {
    int materials;  // entry 0 included
    int height, addX, addY;
  };
  // Seven materials give 8 cells with the add cell, thus 2 rows and a height of 26 + 2 * 56 = 138;
  // the add cell has index 7, column 3 of row 1, so x = 172 - 3 * 56 = 4 and y = 22 + 56 = 78. The
  // counts must ascend, since the loop below only adds to the list left by the case before.
  for (const Case& c : {Case{1, 82, 116, 22}, Case{7, 138, 4, 78}, Case{8, 194, 172, 134}}) {
    SCOPED_TRACE(c.materials);
    while (MaterialList.GetAmount() < c.materials) AddMaterial("", "patterns\\red.tga", "");
    Frame();
    EXPECT_EQ(popup->Rect.x, -232);
    EXPECT_EQ(popup->Rect.w, 232);
    EXPECT_EQ(popup->Rect.h, c.height);
    EXPECT_EQ(std::string(popup->Name.c_str()), "SELECT_MTL2");
    const std::vector<DrawTexRect*> cells = Cells();
    ASSERT_EQ(int(cells.size()), c.materials + 1);
    EXPECT_EQ(cells[0]->Rect.x, 172);
    EXPECT_EQ(cells[0]->Rect.y, 22);
    EXPECT_EQ(cells.back()->Rect.x, c.addX);
    EXPECT_EQ(cells.back()->Rect.y, c.addY);
    EXPECT_EQ(std::string(cells.back()->Hint.c_str()), "ADD_NEW_MTL_HINT");
  }
}

TEST_F(MaterialsPanelWindow, OnlyANewCountRebuildsTheGrid) {
  AddMaterial("", "patterns\\red.tga", "");
  Frame();
  // Serves as a probe: a rebuild marks the old cells destroyed, so the flag of this one tells
  // whether the grid was replaced.
  DrawTexRect* first = Cells()[0];
  PenInterface* pen = GetPenInterface();
  pen->SelectMaterial(1);
  Frame();
  EXPECT_FALSE(first->Destroyed) << "the same count: the cells stay";
  AddMaterial("", "patterns\\blue.tga", "");
  Frame();
  EXPECT_TRUE(first->Destroyed);
  EXPECT_EQ(Cells().size(), 4u);
  first = Cells()[0];
  // No list has -1 entries, so the stored value differs from the count and the next frame rebuilds
  // although the list is unchanged. This is how a switch between folders with equally many
  // materials still gets new cells.
  ItemPanelSignature[2] = -1;  // what the folder commands store
  Frame();
  EXPECT_TRUE(first->Destroyed);
}

TEST_F(MaterialsPanelWindow, AClickMakesTheMaterialCurrentAndMovesItsImagesIn) {
  MtlImages* red = AddMaterial("", "patterns\\red.tga", "");
  MtlImages* blue = AddMaterial("", "patterns\\blue.tga", "");
  Frame();
  Frame();
  Click(OnScreen(Cells()[1]));
  Frame();
  EXPECT_EQ(CurrentMaterialIndex, 1);
  EXPECT_EQ(CurrentMaterial, red);
  ASSERT_NE(red->images[1], nullptr);
  EXPECT_GE(PenPatterns.SlotTexture(1), 0);
  Click(OnScreen(Cells()[2]));
  Frame();
  EXPECT_EQ(CurrentMaterial, blue);
  EXPECT_EQ(red->images[1], nullptr) << "the old current material's images are freed";
  EXPECT_NE(blue->images[1], nullptr);
  // Blue was added with an image for slot 1 only, so slot 0 must be left without flag or texture.
  EXPECT_TRUE(PenPatterns.SlotFlag(1));
  EXPECT_FALSE(PenPatterns.SlotFlag(0));
  EXPECT_EQ(PenPatterns.SlotTexture(0), -1);
}

// The cells' pictures: the preview, the dimmed "no material" icon, nothing for a material without a preview.
TEST_F(MaterialsPanelWindow, CellsShowThePreviewsThroughTheSmoothShader) {
  AddMaterial("", "patterns\\red.tga", "");
  AddMaterial("", "patterns\\blue.tga", "");
  // Becomes entry 3 and brings the grid to five cells: no material, red, blue, this one and the
  // add cell.
  MaterialList.Add(new MtlImages);  // no image: no preview
  Frame();
  const std::vector<uint32_t> pixels = DrawAndRead();
  const std::vector<DrawTexRect*> cells = Cells();
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_TRUE(render_test::Near(At(pixels, cells[1]), 0xFF0000, 8)) << std::hex << At(pixels, cells[1]);
  EXPECT_TRUE(render_test::Near(At(pixels, cells[2]), 0x0000FF, 8)) << std::hex << At(pixels, cells[2]);
  // A zero colour is fully transparent, so the centre pixel keeps the black of the clear.
  EXPECT_EQ(cells[3]->Color, 0u);
  EXPECT_EQ(At(pixels, cells[3]), 0u) << "no preview: the cell stays empty";
  EXPECT_EQ(cells[0]->Color, 0x60FFFFFFu);
  EXPECT_EQ(cells[1]->Shader, IRS->GetShaderID("hud_smooth"));
  // The selector's picture (index -1) follows the current material.
  DrawTexRect selector;
  // The index and the pointer are set together by hand, as they must always name the same entry;
  // no images are loaded this way, and the cell needs just the preview.
  CurrentMaterialIndex = 2;
  CurrentMaterial = MaterialList[2];
  GetPenInterface()->DrawMaterialCell(-1, CallbackArg(&selector));
  EXPECT_EQ(selector.Textures[0], MaterialList[2]->preview);
  // The list has four entries, so 9 lies past its end and must fall back to the icon instead of
  // reading an entry.
  GetPenInterface()->DrawMaterialCell(9, CallbackArg(&selector));
  EXPECT_EQ(selector.uv.y, 1.0f / 16) << "no entry: icon 4 of the sheet (second row)";
}

// The right-button menus: none for material 0; delete and one move item per other sub-folder.
TEST_F(MaterialsPanelWindow, CellMenusAndFolderListsFollowTheFolders) {
  std::filesystem::create_directories("patterns/Rocks");
  std::filesystem::create_directories("patterns/Wood");
  // The folders were made after the fixture's set-up, so they have to be scanned before the menus
  // can list them.
  Rescan();
  AddMaterial("", "patterns\\red.tga", "");
  Frame();
  const std::vector<DrawTexRect*> cells = Cells();
  ASSERT_EQ(cells.size(), 3u);
  ASSERT_GE(cells[0]->SubWidgets.NValues, 1);
  EXPECT_EQ(cells[0]->SubWidgets.Values[0]->SubWidgets.NValues, 0);
  EXPECT_EQ(std::string(cells[0]->Hint.c_str()), "SELECT_NO_MTL");
  const std::vector<std::string> menu = Texts(cells[1]->SubWidgets.Values[0]);
  // One delete item and two moves; the root gets no move item because the material is already
  // there.
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[1], "--> Rocks");
  EXPECT_EQ(menu[2], "--> Wood");
  const std::vector<ComboBox*> combos = Combos();
  ASSERT_EQ(combos.size(), 2u);
  EXPECT_EQ(Texts(combos[0]->DropList), (std::vector<std::string>{"default", "Rocks", "Wood"}));
  EXPECT_EQ(Texts(combos[1]->DropList).size(), 2u) << "the root on view: no rename, no delete";
  // Into "Rocks": its (empty) list replaces the root's and the grid is rebuilt at once.
  GetPenInterface()->SelectItemsSubfolder(2, 1);
  Frame();
  EXPECT_EQ(MaterialList.GetAmount(), 1);
  EXPECT_EQ(Cells().size(), 2u);
  EXPECT_EQ(Combos()[0]->Selected, 1);
  EXPECT_EQ(Texts(Combos()[1]->DropList).size(), 4u);
}

// Deleting: material 0 never; a No changes nothing on disk; the current number is kept, or clamped.
TEST_F(MaterialsPanelWindow, DeletingFollowsTheCurrentMaterialAndRewritesTheFolder) {
  struct Case {
    const char* what;
    int current, remove;
    // yes is the answer to the question; ofCurrent picks DeleteCurrentMaterial, which takes no
    // index, over DeleteMaterial(remove).
    bool yes, ofCurrent;
    int currentAfter, countAfter;
  };
  // Each case starts with entries 0 to 3. Deleting 3 while it is current leaves 0 to 2, so the
  // index is clamped to 2; deleting 1 while 2 is current keeps the index, which now names the
  // former entry 3. Refused deletions keep all four entries, and the call still returns true.
  const Case cases[] = {
      {"the last one while current", 3, 3, true, false, 2, 3},
      {"an earlier one", 2, 1, true, false, 2, 3},
      {"material 0", 1, 0, true, false, 1, 4},
      {"answered No", 3, 2, false, false, 3, 4},
      {"past the list", 1, 7, true, false, 1, 4},
      {"the current last one by the command", 3, 3, true, true, 0, 3},
  };
  const char* const names[4] = {"", "patterns\\a.tga", "patterns\\b.tga", "patterns\\c.tga"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 1; i < 4; ++i) SolidTga(std::string("patterns/") + "abc"[i - 1] + ".tga", 4, 4, 200, 50, 10);
    // Entry 0 is made current first, so that the current pointer does not refer to an entry freed
    // in the loop.
    GetPenInterface()->SelectMaterial(0);
    // Runs from the end so that removals do not shift the entries still to be visited, and stops
    // before entry 0, which stays.
    for (int i = MaterialList.GetAmount() - 1; i >= 1; --i) {
      delete MaterialList[i];
      MaterialList.Del(i, 1);
    }
    for (int i = 1; i < 4; ++i) AddMaterial("", names[i], "");
    ASSERT_TRUE(SaveAllPatterns());
    const std::string before = testing_support::ReadWholeFile("patterns/0002.xml");
    GetPenInterface()->SelectMaterial(c.current);
    // Assigned anew for each case, so an answer left over from a refused deletion cannot reach the
    // next one.
    answers = {c.yes};
    // Fetched before the deletion, which shifts the indices; null when no entry follows the
    // removed one.
    MtlImages* next = c.remove + 1 < MaterialList.GetAmount() ? MaterialList[c.remove + 1] : nullptr;
    if (c.ofCurrent)
      EXPECT_TRUE(GetPenInterface()->DeleteCurrentMaterial());
    else
      EXPECT_TRUE(GetPenInterface()->DeleteMaterial(c.remove));
    EXPECT_EQ(CurrentMaterialIndex, c.currentAfter);
    EXPECT_EQ(MaterialList.GetAmount(), c.countAfter);
    ASSERT_EQ(CurrentMaterial, MaterialList[CurrentMaterialIndex]);
    if (CurrentMaterialIndex > 0) EXPECT_NE(CurrentMaterial->images[1], nullptr) << "the new current one is loaded";
    // Entry 0 has no file, hence one file fewer than entries.
    EXPECT_EQ(int(XmlFiles().size()), c.countAfter - 1);
    // Four entries left means nothing was deleted, and the file must be unchanged byte for byte.
    // Otherwise, with entry 1 removed, the names of b.tga move from 0002.xml to 0001.xml.
    if (c.countAfter == 4) {
      EXPECT_EQ(testing_support::ReadWholeFile("patterns/0002.xml"), before);
    } else {
      // The files are renumbered: the next material now has the deleted one's file.
      if (next)
        EXPECT_EQ(NamesInFile("patterns/" + std::string("000") + char('0' + c.remove) + ".xml")[1],
                  next->imageNames[1].c_str());
    }
  }
}

// The add cell: a new empty material, current, then one question per slot; each Yes opens the image dialog.
TEST_F(MaterialsPanelWindow, TheAddCellMakesAMaterialFromTheChosenImages) {
  SolidTga("UserData_depth.tga", 4, 4, 90, 90, 90);
  AddMaterial("", "patterns\\red.tga", "");
  Frame();
  Frame();
  // Switched off beforehand so that the check below can see the chosen image switch it on.
  AppOptions::EnableChannels[3] = 0;
  // Only a Yes takes a file from the queue, so the first file goes to slot 0 and the second to
  // slot 3, while slot 1 stays empty. Slot 2 has no question.
  answers = {true, false, true};
  files = {"UserData_depth.tga", "patterns/blue.tga"};
  Click(OnScreen(Cells().back()));
  Frame();
  EXPECT_EQ(asked, (std::vector<std::string>{"QUEST_SELECT_BUMP_TEXTURE", "QUEST_SELECT_DIFFUSE_TEXTURE",
                                             "QUEST_SELECT_SPECULAR_TEXTURE"}));
  ASSERT_EQ(MaterialList.GetAmount(), 3);
  EXPECT_EQ(CurrentMaterialIndex, 2);
  MtlImages* made = MaterialList[2];
  EXPECT_NE(std::string(made->imageNames[0].c_str()).find("UserData_depth.tga"), std::string::npos);
  EXPECT_STREQ(made->imageNames[1].c_str(), "");
  EXPECT_NE(std::string(made->imageNames[3].c_str()).find("blue.tga"), std::string::npos);
  EXPECT_EQ(AppOptions::EnableChannels[3], 1) << "a chosen image switches its channel on";
  // A preview is made even though slot 1 has no image.
  EXPECT_NE(made->preview, -1);
  const std::vector<std::string> onDisk = NamesInFile("patterns/0002.xml");
  ASSERT_EQ(onDisk.size(), 4u);
  EXPECT_NE(onDisk[0].find("UserData_depth.tga"), std::string::npos);
  EXPECT_EQ(onDisk[1], "");
  Frame();
  EXPECT_EQ(Cells().size(), 4u) << "the new count rebuilds the grid";
}

TEST_F(MaterialsPanelWindow, AllQuestionsAnsweredNoLeaveAnEmptyMaterialWrittenWithoutImages) {
  AddMaterial("", "patterns\\red.tga", "");
  ASSERT_TRUE(SaveAllPatterns());
  const std::string first = testing_support::ReadWholeFile("patterns/0001.xml");
  files = {"patterns/blue.tga"};  // never asked for
  // False reports that no image was chosen, yet the new entry stays in the list and is written to
  // disk.
  EXPECT_FALSE(GetPenInterface()->AddNewMaterial());
  EXPECT_EQ(asked.size(), 3u);
  ASSERT_EQ(MaterialList.GetAmount(), 3);
  // The queued file is still there, so no image dialog was opened.
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(testing_support::ReadWholeFile("patterns/0001.xml"), first);
  EXPECT_EQ(NamesInFile("patterns/0002.xml"), (std::vector<std::string>{"", "", "", ""}));
}

TEST(MaterialsPanelGeometry, RowsAndHeightPerCellCount) {
  struct Case {
    int cells, rows, height;
  };
  // Rows are the cell count divided by four, rounded up: 5 cells need 2 rows, and 4 still fit in
  // one.
  for (const Case& c : {Case{1, 1, 82}, Case{4, 1, 82}, Case{5, 2, 138}, Case{9, 3, 194}}) {
    SCOPED_TRACE(c.cells);
    const MaterialsPanelGeometry g = GetMaterialsPanelGeometry(c.cells);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.width, 232);
    EXPECT_EQ(g.height, c.height);
  }
  // Cell 5 is column 1 of row 1, counted from the right: x = 172 - 56 = 116, y = 22 + 56 = 78.
  EXPECT_EQ(MaterialCellRect(5).x, 116);
  EXPECT_EQ(MaterialCellRect(5).y, 78);
}

}  // namespace
