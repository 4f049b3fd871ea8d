// The item folders on temporary folders: scanning, the folder commands, moves, and the pens' images and
// parameter files as the folders handle them. The render system keeps textures in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ClassEngine/XmlNode.h"
#include "app_services/TexImage.h"
#include "pens/PenTestSupport.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenState.h"

namespace {

namespace fs = std::filesystem;
using pen_test::PenFixture;

// A _str whose buf is null reads as "", so the result can go into a std::string or a string
// comparison without a null check at the call.
const char* Text(const _str& s) { return s.buf ? s.buf : ""; }

// A 1 x 1 pen file whose single texel has the given height.
std::string PenFileBytes(float height) {
  // The file is 28 bytes: the four letters, then six 32-bit values, of which the first two are the
  // 1 x 1 size and the fourth is the texel's height.
  std::string s = "PLCM";
  auto u32 = [&s](uint32_t v) {
    // Pushes the low byte first, so the file does not depend on the byte order of the machine: the
    // value 1 becomes 01 00 00 00.
    for (int k = 0; k < 4; ++k) s.push_back(char(v >> (8 * k)));
  };
  u32(1);
  u32(1);
  u32(0xFFFFFFFFu);
  uint32_t bits;
  // Copies the float's bit pattern instead of converting its value: height 1 is 0x3F800000 and
  // lands in the file as 00 00 80 3F.
  std::memcpy(&bits, &height, 4);
  u32(bits);
  u32(0);
  u32(0);
  return s;
}

// The lists hold plain pointers, so the entries are deleted while the list can still be indexed,
// and the array itself is released last.
template <class T>
void DestroyList(DynArray<T*, 15>& list) {
  for (int i = 0; i < list.GetAmount(); ++i) delete list[i];
  list.Free();
}

// The materials' XML in the form the material files use: "Pattern%d" with "Texture" and "Enabled".
void ReadTestMaterial(MtlImages& material, const XmlNode& element) {
  for (int i = 0; i < 4; ++i) {
    const std::string tag = "Pattern" + std::to_string(i);
    const XmlNode* slot = element.FindSubNode(tag.c_str());
    // A slot without its tag keeps what the material held before, so a file may name any subset of
    // the four slots.
    if (!slot) continue;
    if (const XmlNode* texture = slot->FindSubNode("Texture")) material.imageNames[i] = texture->GetValue();
    const XmlNode* enabled = slot->FindSubNode("Enabled");
    // Only the exact text "true" switches a slot on. A slot that is present but has no Enabled tag
    // is switched off.
    material.enabled[i] = enabled && std::strcmp(enabled->GetValue(), "true") == 0;
  }
}

// Fixture that runs the three kinds of item folder inside a scratch directory made current,
// because the folders work with relative paths such as textures\patterns. The pen, strip and
// material lists and the current items are globals, so the fixture empties them after each test. A
// test first lays out files, then calls ScanFolders to fill the folder list and ScanFiles to fill
// the item list; indexes passed to later calls refer to those two lists.
class ItemFolders : public PenFixture {
 protected:
  testing_support::ScratchDir dir;
  // Declared after dir because it takes its path from it. Members are destroyed in reverse order,
  // so this one goes before the scratch directory does.
  testing_support::ChangeDir into{dir.path()};
  PensFolder pens;
  StripsFolder strips;
  MtlsFolder materials;

  // Drops message box answers left over from an earlier test, which would otherwise answer this
  // test's first question, installs the material reader and creates the three root folders that
  // the scans start from.
  ItemFolders() {
    platform::ClearMessageBoxAnswers();
    MaterialFromXml = &ReadTestMaterial;
    fs::create_directories(dir / "textures/patterns");
    fs::create_directories(dir / "textures/strips");
    fs::create_directories(dir / "patterns");
  }
  // Runs before the folder members and the PenFixture base are destroyed. CurrentMaterial points
  // into MaterialList, so it is cleared together with its index once the entries are deleted;
  // otherwise the next test would start with a dangling pointer. Queued answers and recorded boxes
  // are dropped for the same reason: they outlive the test.
  ~ItemFolders() override {
    MaterialFromXml = nullptr;
    DestroyList(PenList);
    DestroyList(StripList);
    DestroyList(MaterialList);
    ResetPenState();
    CurrentMaterial = nullptr;
    CurrentMaterialIndex = 0;
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
  }

  // Paths may name folders that do not exist yet, as in textures/patterns/Rocks/r.mclp; the tests
  // rely on Write to create them.
  void WritePen(const std::string& path, float height = 1) { dir.Write(path, PenFileBytes(height)); }
  bool Has(const std::string& path) { return fs::exists(dir / path); }
  // Entry 0 reads "default" and stands for the root; later entries are paths with backslashes,
  // relative to the current directory.
  std::vector<std::string> Folders(ItemsFolder& f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.FolderCount(); ++i) out.push_back(Text(*f.folders[i]));
    return out;
  }
  // The file names of the image pens of PenList, in list order.
  std::vector<std::string> PenFiles() {
    // The cast skips the radial pens at the head of the list, so position 0 of the result
    // corresponds to PenList[6].
    std::vector<std::string> out;
    for (int i = 0; i < PenList.GetAmount(); ++i)
      if (auto* pen = dynamic_cast<PatternPen*>(PenList[i])) out.push_back(Text(pen->Image.FileName));
    return out;
  }
  // Gives null for a radial pen. The index is not checked here, so tests assert the list's length
  // before they use it; image pens start at 6.
  PatternPen* Pen(int i) { return dynamic_cast<PatternPen*>(PenList[i]); }
};

// --- Scanning ---

TEST_F(ItemFolders, FreshInstallListsDefaultAndTheSixRadialPensFirst) {
  // Written before a.tga and listed after it, so the order checked below cannot come from the
  // order of creation.
  WritePen("textures/patterns/b.mclp");
  dir.Write("textures/patterns/a.tga", "not read by the scan");
  dir.Write("textures/patterns/notes.txt", "");
  dir.Write("textures/patterns/.hidden.mclp", "");
  dir.Write("textures/patterns/%skip.tga", "");
  fs::create_directories(dir / "textures/patterns/.svn");
  pens.ScanFolders();
  EXPECT_EQ(Folders(pens), std::vector<std::string>{"default"});
  pens.ScanFiles(0);
  // Six radial pens plus a.tga and b.mclp. The text file, the name starting with a dot and the one
  // starting with % add nothing.
  ASSERT_EQ(PenList.GetAmount(), 8);
  EXPECT_NE(dynamic_cast<SimplePen*>(PenList[0]), nullptr);
  EXPECT_NE(dynamic_cast<ConePen*>(PenList[1]), nullptr);
  EXPECT_NE(dynamic_cast<SharpPen*>(PenList[2]), nullptr);
  EXPECT_NE(dynamic_cast<SpherePen*>(PenList[3]), nullptr);
  EXPECT_NE(dynamic_cast<VolcanoPen*>(PenList[4]), nullptr);
  EXPECT_NE(dynamic_cast<PlanePen*>(PenList[5]), nullptr);
  // tga files before mclp files; images are not loaded by the scan.
  EXPECT_EQ(PenFiles(), (std::vector<std::string>{"textures\\patterns\\a.tga", "textures\\patterns\\b.mclp"}));
  EXPECT_EQ(Pen(6)->Image.Texels, nullptr);
  EXPECT_EQ(Pen(7)->Image.Texels, nullptr);
  EXPECT_EQ(CurrentPen, PenList[0]);
  EXPECT_EQ(CurrentPenIndex, 0);
  EXPECT_EQ(pens.CurrentFolderPath(), "textures\\patterns\\");
}

TEST_F(ItemFolders, ImageAndPenFileOfOneNameGiveOnePen) {
  // The two names differ in letter case as well as extension, so the match has to ignore case.
  // Three files give two image pens, and the tga is the one that represents the pair.
  dir.Write("textures/patterns/ROCK.TGA", "");
  WritePen("textures/patterns/rock.mclp");
  WritePen("textures/patterns/other.mclp");
  pens.ScanFolders();
  pens.ScanFiles(0);
  EXPECT_EQ(PenFiles(), (std::vector<std::string>{"textures\\patterns\\ROCK.TGA", "textures\\patterns\\other.mclp"}));
}

TEST_F(ItemFolders, StripsAndMaterialsHaveTheirFixedFirstEntry) {
  WritePen("textures/strips/band.mclp");
  strips.ScanFolders();
  strips.ScanFiles(0);
  ASSERT_EQ(StripList.GetAmount(), 2);
  EXPECT_EQ(dynamic_cast<PatternPen*>(StripList[0]), nullptr);
  EXPECT_NE(dynamic_cast<StripPen*>(StripList[1]), nullptr);
  EXPECT_EQ(CurrentStrip, StripList[0]);
  EXPECT_EQ(StripListEntry(1), StripList[1]);
  // One past the end answers null instead of reading beyond the list.
  EXPECT_EQ(StripListEntry(2), nullptr);

  materials.ScanFolders();
  materials.ScanFiles(0);
  ASSERT_EQ(MaterialList.GetAmount(), 1);
  EXPECT_EQ(CurrentMaterial, MaterialList[0]);
  // Entry 0 is the empty material, which has no file behind it: its path is empty and there is
  // nothing to move, whatever folder is given.
  EXPECT_STREQ(materials.ItemPath(0), "");
  EXPECT_FALSE(materials.MoveItem(0, 0));
  EXPECT_EQ(MaterialList.GetAmount(), 1);
}

// --- Adding and renaming folders ---

TEST_F(ItemFolders, FolderNamesAreFoundIgnoringLetterCase) {
  pens.ScanFolders();
  const int rocks = pens.AddFolder("Rocks");
  ASSERT_EQ(rocks, 1);
  EXPECT_EQ(Folders(pens), (std::vector<std::string>{"default", "textures\\patterns\\Rocks"}));
  // Adding a name that is already listed answers the existing entry's index and creates nothing.
  EXPECT_EQ(pens.AddFolder("rocks"), rocks);
  EXPECT_EQ(pens.FolderCount(), 2);
  // The sorted insert pushes Rocks from index 1 to 2, so an index obtained before an AddFolder,
  // like rocks here, may name another folder afterwards.
  EXPECT_EQ(pens.AddFolder("Alpha"), 1);  // sorted: Alpha before Rocks
  EXPECT_EQ(pens.FolderName(2), "Rocks");
  EXPECT_EQ(pens.FolderName(0), "default");
  EXPECT_EQ(pens.FolderPath(2), "textures\\patterns\\Rocks\\");
  EXPECT_TRUE(fs::is_directory(dir / "textures/patterns/Rocks"));
  EXPECT_FALSE(fs::exists(dir / "textures/patterns/rocks"));
}

TEST_F(ItemFolders, NamesWithSeparatorsOrDotsAreRefused) {
  pens.ScanFolders();
  ASSERT_EQ(pens.AddFolder("Rocks"), 1);
  // A refused AddFolder answers 0, the root's index, and a refused RenameFolder answers the index
  // it was given. Taken from textures/patterns, "..\..\escape" would end up at escape and
  // "../escape" at textures/escape, which are the two places checked at the end.
  for (const char* name : {"", ".", "..", "a\\b", "a/b", "..\\..\\escape", "../escape"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pens.AddFolder(name), 0);
    EXPECT_EQ(pens.RenameFolder(1, name), 1);
  }
  EXPECT_EQ(pens.FolderCount(), 2);
  EXPECT_TRUE(fs::is_directory(dir / "textures/patterns/Rocks"));
  EXPECT_FALSE(fs::exists(dir / "escape"));
  EXPECT_FALSE(fs::exists(dir / "textures/escape"));
}

TEST_F(ItemFolders, RenamingEntryZeroChangesNothing) {
  WritePen("textures/patterns/a.mclp");
  pens.ScanFolders();
  // Entry 0 is the root textures/patterns, shown as "default". Renaming it would move the whole
  // root to textures/Other, so both that place and a subfolder of the new name are checked.
  EXPECT_EQ(pens.RenameFolder(0, "Other"), 0);
  EXPECT_TRUE(Has("textures/patterns/a.mclp"));
  EXPECT_FALSE(Has("textures/Other"));
  EXPECT_FALSE(Has("textures/patterns/Other"));
}

TEST_F(ItemFolders, RenameKeepsTheFilesAndAnswersTheNewIndex) {
  WritePen("textures/patterns/Rocks/r.mclp");
  fs::create_directories(dir / "textures/patterns/Moss");
  pens.ScanFolders();
  // Sorted, the entries are default 0, Moss 1 and Rocks 2. After the rename they are default 0,
  // Gravel 1 and Moss 2, so a caller has to go on with the returned index and not with the one it
  // passed.
  ASSERT_EQ(Folders(pens)[2], "textures\\patterns\\Rocks");
  EXPECT_EQ(pens.RenameFolder(2, "Gravel"), 1);  // Gravel sorts before Moss
  EXPECT_TRUE(Has("textures/patterns/Gravel/r.mclp"));
  EXPECT_FALSE(Has("textures/patterns/Rocks"));
  // Letter case alone.
  EXPECT_EQ(pens.RenameFolder(1, "gravel"), 1);
  // The test for an existing target must not count the folder itself, or a change of letter case
  // alone would be refused just like the rename onto Moss below.
  EXPECT_EQ(Folders(pens)[1], "textures\\patterns\\gravel");
  EXPECT_TRUE(Has("textures/patterns/gravel/r.mclp"));
  // Onto an existing folder: refused, both stay.
  EXPECT_EQ(pens.RenameFolder(1, "Moss"), 1);
  EXPECT_TRUE(Has("textures/patterns/gravel/r.mclp"));
  EXPECT_TRUE(fs::is_directory(dir / "textures/patterns/Moss"));
}

TEST_F(ItemFolders, RenamingTheFolderOnViewKeepsItsPensAndTheirSettings) {
  WritePen("textures/patterns/Rocks/r.mclp");
  pens.ScanFolders();
  pens.ScanFiles(1);
  ASSERT_EQ(PenList.GetAmount(), 7);
  // Not yet in any parameter file, so a rename that simply rescanned the folder from disk would
  // lose it.
  Pen(6)->Jitter = 0.75f;  // changed in memory only
  const int index = pens.RenameFolder(1, "Stones");
  EXPECT_EQ(pens.current, index);
  ASSERT_EQ(PenList.GetAmount(), 7);
  // The pens stay in the list and have their stored file names rewritten. The image is loaded
  // later from that name, so a stale path would show up in LoadImage below.
  EXPECT_STREQ(Text(Pen(6)->Image.FileName), "textures\\patterns\\Stones\\r.mclp");
  EXPECT_FLOAT_EQ(Pen(6)->Jitter, 0.75f);
  Pen(6)->LoadImage();
  EXPECT_NE(Pen(6)->Image.Texels, nullptr);
}

// --- Deleting folders ---

TEST_F(ItemFolders, DeletingAsksAndNoKeepsEverything) {
  WritePen("textures/patterns/Rocks/r.mclp");
  pens.ScanFolders();
  // The answer has to be queued before the call, since DeleteFolder asks while it runs.
  platform::QueueMessageBoxAnswer(IDNO);
  EXPECT_FALSE(pens.DeleteFolder(1));
  // Taking the boxes also empties the record, so the later check sees only what DeleteFolder(0)
  // might have shown.
  auto shown = platform::TakeShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(Has("textures/patterns/Rocks/r.mclp"));
  // Entry 0 is the root itself: refused without a question.
  EXPECT_FALSE(pens.DeleteFolder(0));
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
  EXPECT_FALSE(pens.DeleteFolder(7));
}

TEST_F(ItemFolders, DeleteTable) {
  struct Case {
    const char* name;
    int onView;
    int deleted;
    int currentAfter;
    const char* loadedAfter;  // the folder whose pen is listed afterwards
  };
  // The folders are default 0, A 1, B 2, C 3 and D 4. Deleting D while it is on view leaves index
  // 4 past the end, so it drops to 3, C. Deleting A while C is on view leaves default, B, C, D,
  // and index 3 now names D. Deleting B on view puts C at 2. In the last two cases the index is
  // unchanged but its folder is not, so the pens must be read again.
  const Case cases[] = {
      {"last folder on view: the previous one becomes current", 4, 4, 3, "C"},
      {"an earlier folder: the index stays and names the next folder", 3, 1, 3, "D"},
      {"the folder on view in the middle: the next takes its index", 2, 2, 2, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, since it deleted one of the four folders.
    fs::remove_all(dir / "textures/patterns");
    for (const char* f : {"A", "B", "C", "D"}) WritePen(std::string("textures/patterns/") + f + "/" + f + ".mclp");
    pens.ScanFolders();
    pens.ScanFiles(c.onView);
    platform::QueueMessageBoxAnswer(IDYES);
    EXPECT_TRUE(pens.DeleteFolder(c.deleted));
    EXPECT_EQ(pens.FolderCount(), 4);
    EXPECT_EQ(pens.current, c.currentAfter);
    const std::string expected = std::string("textures\\patterns\\") + c.loadedAfter + "\\" + c.loadedAfter + ".mclp";
    EXPECT_EQ(PenFiles(), std::vector<std::string>{expected});
  }
}

TEST_F(ItemFolders, AFolderHoldingFoldersLosesItsFilesButStays) {
  WritePen("textures/patterns/Rocks/r.mclp");
  WritePen("textures/patterns/Rocks/deeper/d.mclp");
  pens.ScanFolders();
  platform::QueueMessageBoxAnswer(IDYES);
  // False means that the folder is still there, not that nothing happened: the user said Yes and
  // the files directly in it are gone. Folders inside it are not entered.
  EXPECT_FALSE(pens.DeleteFolder(1));
  EXPECT_FALSE(Has("textures/patterns/Rocks/r.mclp"));
  EXPECT_TRUE(Has("textures/patterns/Rocks/deeper/d.mclp"));
  // The root and Rocks. The nested folder is not an entry of its own.
  EXPECT_EQ(pens.FolderCount(), 2);
}

// --- Moving items ---

TEST_F(ItemFolders, MoveThereAndBackLeavesTheFilesByteIdentical) {
  WritePen("textures/patterns/rock.mclp", 0.625f);
  fs::create_directories(dir / "textures/patterns/Rocks");
  pens.ScanFolders();
  pens.ScanFiles(0);
  ASSERT_EQ(PenList.GetAmount(), 7);
  pens.ScanFiles(0);  // the first rescan writes the pen's parameter file
  ASSERT_TRUE(Has("textures/patterns/rock.xml"));
  const std::string penBytes = dir.Read("textures/patterns/rock.mclp");
  const std::string xmlBytes = dir.Read("textures/patterns/rock.xml");

  // The first argument is the pen's index in PenList, the second the target's index in the folder
  // list. The parameter file has to travel with the image, or the pen would come back with default
  // settings.
  ASSERT_TRUE(pens.MoveItem(6, 1));
  EXPECT_EQ(PenList.GetAmount(), 6);
  EXPECT_FALSE(Has("textures/patterns/rock.mclp"));
  EXPECT_FALSE(Has("textures/patterns/rock.xml"));
  EXPECT_EQ(dir.Read("textures/patterns/Rocks/rock.mclp"), penBytes);
  EXPECT_EQ(dir.Read("textures/patterns/Rocks/rock.xml"), xmlBytes);

  // MoveItem acts on the folder on view, so Rocks must be scanned before its pen can be moved back
  // to entry 0.
  pens.ScanFiles(1);
  ASSERT_EQ(PenList.GetAmount(), 7);
  ASSERT_TRUE(pens.MoveItem(6, 0));
  EXPECT_EQ(dir.Read("textures/patterns/rock.mclp"), penBytes);
  EXPECT_EQ(dir.Read("textures/patterns/rock.xml"), xmlBytes);
  EXPECT_FALSE(Has("textures/patterns/Rocks/rock.mclp"));
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(ItemFolders, MovesThatWouldLoseAFileAreRefused) {
  WritePen("textures/patterns/rock.mclp", 0.5f);
  WritePen("textures/patterns/Rocks/rock.mclp", 0.25f);
  // Gone sorts before Rocks, so the targets below are Gone 1 and Rocks 2, and rock.mclp of the
  // root is pen 6.
  fs::create_directories(dir / "textures/patterns/Gone");
  pens.ScanFolders();
  pens.ScanFiles(0);
  const std::string penBytes = dir.Read("textures/patterns/rock.mclp");
  // A radial pen has no file.
  EXPECT_FALSE(pens.MoveItem(2, 1));
  // Into its own folder.
  EXPECT_FALSE(pens.MoveItem(6, 0));
  // Copying a file onto itself and then deleting the source would destroy it, which is why a move
  // into the folder on view is refused.
  EXPECT_EQ(dir.Read("textures/patterns/rock.mclp"), penBytes);
  // A target that exists: the user says No.
  platform::QueueMessageBoxAnswer(IDNO);
  EXPECT_FALSE(pens.MoveItem(6, 2));
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
  EXPECT_EQ(dir.Read("textures/patterns/Rocks/rock.mclp"), PenFileBytes(0.25f));
  // A copy that fails (the folder vanished after the scan): the source stays, and so does the pen.
  fs::remove_all(dir / "textures/patterns/Gone");
  // The source may be deleted only after the copy has succeeded. With the opposite order, a
  // vanished target folder would cost the user the file.
  EXPECT_FALSE(pens.MoveItem(6, 1));
  EXPECT_EQ(dir.Read("textures/patterns/rock.mclp"), penBytes);
  EXPECT_EQ(PenList.GetAmount(), 7);
  // Beyond the lists.
  EXPECT_FALSE(pens.MoveItem(6, 9));
  EXPECT_FALSE(pens.MoveItem(60, 2));
  // Yes replaces the target.
  platform::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(pens.MoveItem(6, 2));
  // The heights 0.5 and 0.25 make the two files differ, so this shows that the target was really
  // replaced.
  EXPECT_EQ(dir.Read("textures/patterns/Rocks/rock.mclp"), penBytes);
  EXPECT_FALSE(Has("textures/patterns/rock.mclp"));
}

TEST_F(ItemFolders, RemovingPensKeepsTheCurrentPenAndTheRandomSetRight) {
  for (const char* n : {"a", "b", "c", "d"}) WritePen(std::string("textures/patterns/") + n + ".mclp");
  fs::create_directories(dir / "textures/patterns/Other");
  pens.ScanFolders();
  pens.ScanFiles(0);
  ASSERT_EQ(PenList.GetAmount(), 10);
  // The pens are a 6, b 7, c 8 and d 9. Passing true adds to the random set, which becomes 7 and
  // 9.
  EnsurePenImageLoaded(7, true);
  EnsurePenImageLoaded(9, true);
  CurrentPenIndex = 9;
  CurrentPen = PenList[9];
  BasicPenShape* d = PenList[9];
  // Removing a at 6 shifts the later pens down by one: b becomes 6 and d 8. CurrentPenIndex and
  // the random set hold list indexes and must shift with them, while the pointer CurrentPen stays
  // valid because the remaining pens are not rebuilt.
  ASSERT_TRUE(pens.MoveItem(6, 1));
  EXPECT_EQ(CurrentPen, d);
  EXPECT_EQ(CurrentPenIndex, 8);
  EXPECT_EQ(RandomPenSet, (std::vector<int32_t>{6, 8}));
  // Moving the current pen makes the SimplePen current.
  ASSERT_TRUE(pens.MoveItem(8, 1));
  EXPECT_EQ(CurrentPenIndex, 0);
  EXPECT_EQ(CurrentPen, PenList[0]);
  // d left the set together with the list; b at 6 lies before the removed entry and keeps its
  // index.
  EXPECT_EQ(RandomPenSet, (std::vector<int32_t>{6}));
}

// --- Pen parameter files ---

TEST_F(ItemFolders, PenParametersSurviveARescanAndAStripScan) {
  WritePen("textures/patterns/rock.mclp");
  pens.ScanFolders();
  pens.ScanFiles(0);
  Pen(6)->Jitter = 0.25f;
  pens.ScanFiles(0);  // writes rock.xml with Jitter 0.25
  ASSERT_TRUE(Has("textures/patterns/rock.xml"));
  ASSERT_FLOAT_EQ(Pen(6)->Jitter, 0.25f);
  // These values differ from the 0.25 now in rock.xml, so a reload that did not save first would
  // show as a wrong Jitter.
  Pen(6)->Jitter = 0.5f;
  Pen(6)->RandomFlipX = true;
  Pen(6)->Spacing = 3;
  // A strip scan reads the pens' parameter files again: what was only in memory must not be lost.
  strips.ScanFolders();
  strips.ScanFiles(0);
  EXPECT_FLOAT_EQ(Pen(6)->Jitter, 0.5f);
  // The folder rescan saves the pens and loads them back.
  pens.ScanFiles(0);
  ASSERT_EQ(PenList.GetAmount(), 7);
  EXPECT_FLOAT_EQ(Pen(6)->Jitter, 0.5f);
  EXPECT_TRUE(Pen(6)->RandomFlipX);
  EXPECT_FLOAT_EQ(Pen(6)->Spacing, 3);
  EXPECT_TRUE(Has("textures/patterns/rock.xml"));
}

TEST_F(ItemFolders, HostileParameterFileLeavesThePenItsDefaults) {
  WritePen("textures/patterns/rock.mclp");
  // Cut off inside a closing tag, after a complete Jitter value, so the reader meets usable data
  // before it fails.
  dir.Write("textures/patterns/rock.xml", "<BasicPenShape><Jitter>0.5</Jitt");
  // Queued in case the failed read reports itself in a message box; the record is emptied at the
  // end without a check on it.
  platform::QueueMessageBoxAnswer(IDOK);
  pens.ScanFolders();
  pens.ScanFiles(0);
  ASSERT_EQ(PenList.GetAmount(), 7);
  EXPECT_EQ(Pen(6)->Spacing, 1);
  platform::TakeShownMessageBoxes();
}

// --- Pen images ---

TEST_F(ItemFolders, ImagesLoadOnDemandAndAPlainClickFreesTheOthers) {
  for (const char* n : {"a", "b", "c", "d"}) WritePen(std::string("textures/patterns/") + n + ".mclp");
  pens.ScanFolders();
  pens.ScanFiles(0);
  ASSERT_EQ(PenList.GetAmount(), 10);
  for (int i = 6; i < 10; ++i) EXPECT_EQ(Pen(i)->Image.Texels, nullptr);
  // Ctrl-clicks on 6 and 8.
  EnsurePenImageLoaded(6, true);
  EnsurePenImageLoaded(8, true);
  EXPECT_EQ(RandomPenSet, (std::vector<int32_t>{6, 8}));
  EXPECT_NE(Pen(6)->Image.Texels, nullptr);
  EXPECT_EQ(Pen(7)->Image.Texels, nullptr);
  EXPECT_NE(Pen(8)->Image.Texels, nullptr);
  // A plain click on 9.
  EnsurePenImageLoaded(9, false);
  // With false the set is replaced by this one pen, and the images of the pens that dropped out
  // are freed.
  EXPECT_EQ(RandomPenSet, (std::vector<int32_t>{9}));
  EXPECT_EQ(Pen(6)->Image.Texels, nullptr);
  EXPECT_EQ(Pen(8)->Image.Texels, nullptr);
  EXPECT_NE(Pen(9)->Image.Texels, nullptr);
  // Beyond the list: nothing.
  EnsurePenImageLoaded(10, false);
  EnsurePenImageLoaded(-1, false);
  // The range check comes before the set is replaced, so a bad index with false does not clear it.
  EXPECT_EQ(RandomPenSet, (std::vector<int32_t>{9}));
  FreeAllPenImages();
  EXPECT_EQ(Pen(9)->Image.Texels, nullptr);
}

TEST_F(ItemFolders, HostilePenFilesGiveEmptyPens) {
  // Five bytes: the file ends inside its first size value.
  dir.Write("textures/patterns/short.mclp", "PLCM\x02");
  // Both sizes are 0x7FFFFFFF. Their product does not fit in 32 or even 61 bits, and no texels
  // follow the 12 bytes, so the sizes must be checked before memory is reserved from them.
  dir.Write("textures/patterns/huge.mclp", std::string("PLCM\xff\xff\xff\x7f\xff\xff\xff\x7f", 12));
  // Longer than the 28 bytes of a valid 1 x 1 file, so it is the missing PLCM at the start that
  // makes it unusable and not its length.
  dir.Write("textures/patterns/wrong.mclp", std::string(40, 'x'));
  pens.ScanFolders();
  pens.ScanFiles(0);
  ASSERT_EQ(PenList.GetAmount(), 9);
  for (int i = 6; i < 9; ++i) {
    EnsurePenImageLoaded(i, false);
    EXPECT_EQ(Pen(i)->Image.Texels, nullptr);
    // A pen without texels must still answer a height, here 0, because painting code may ask for
    // one after a failed load.
    EXPECT_EQ(Pen(i)->GetHeight(0, 0), 0);
  }
  // Nothing was written over them.
  EXPECT_EQ(dir.Read("textures/patterns/wrong.mclp"), std::string(40, 'x'));
}

// --- The options' view of the lists ---

TEST_F(ItemFolders, OptionsSeeTheListsByIndex) {
  WritePen("textures/patterns/rock.mclp");
  WritePen("textures/strips/band.mclp");
  pens.ScanFolders();
  pens.ScanFiles(0);
  strips.ScanFolders();
  strips.ScanFiles(0);
  PaintingOptionsShell& shell = ThePaintingOptionsShell();
  EXPECT_EQ(shell.PenCount(), 7);
  EXPECT_FALSE(shell.PenIsPattern(0));
  EXPECT_TRUE(shell.PenIsPattern(6));
  // Index 7 is one past the end and answers false, like a radial pen.
  EXPECT_FALSE(shell.PenIsPattern(7));
  EXPECT_EQ(shell.PenName(6), "textures\\patterns\\rock.mclp");
  EXPECT_EQ(shell.StripCount(), 2);
  EXPECT_TRUE(shell.StripIsPattern(1));
  EXPECT_EQ(shell.StripName(1), "textures\\strips\\band.mclp");
  shell.LoadPenImage(6);
  EXPECT_NE(Pen(6)->Image.Texels, nullptr);
  shell.FreePenImage(6);
  EXPECT_EQ(Pen(6)->Image.Texels, nullptr);
  // A preview of an image pen loads its image for the drawing only.
  EXPECT_NE(shell.PenPreview(6), -1);
  EXPECT_EQ(Pen(6)->Image.Texels, nullptr);
  // -1 stands for no preview, here because the index lies beyond the list.
  EXPECT_EQ(shell.PenPreview(60), -1);
  shell.SetCurrentStrip(1);
  EXPECT_EQ(CurrentStrip, StripList[1]);
}

// --- Materials ---

class MaterialFolder : public ItemFolders {
 protected:
  // Registers the image with the test's render system: 2 x 2 texels of four bytes make the 16
  // bytes. No file is written.
  int AddImage(const char* name) {
    return renderSystem.AddImage(name, 2, 2, 3, 4, std::vector<uint8_t>(16, 0x80));
  }
  // Writes the slots in the form ReadTestMaterial reads, with each one switched on. Slot 0 is
  // depth, 1 colour and 3 specular; an empty list leaves just the nameless root element.
  void WriteMaterial(const std::string& file, std::initializer_list<std::pair<int, const char*>> slots) {
    std::string xml = "<>\n";
    for (const auto& [slot, name] : slots)
      xml += " <Pattern" + std::to_string(slot) + ">\n  <Texture>" + name + "</Texture>\n  <Enabled>true</Enabled>\n </Pattern" +
             std::to_string(slot) + ">\n";
    xml += "</>\n";
    dir.Write(file, xml);
  }
  // The cache names asked of the render system, in order.
  std::vector<std::string> CacheRequests() {
    std::vector<std::string> out;
    // Requests for the source images are recorded here too, so only names with the preview ending
    // are kept.
    for (const std::string& n : renderSystem.TextureRequests)
      if (n.find("_preview.tga") != std::string::npos) out.push_back(n);
    return out;
  }
};

TEST_F(MaterialFolder, PreviewComesFromColourThenDepthThenSpecular) {
  AddImage("patterns\\spec.tga");
  AddImage("patterns\\colour.tga");
  AddImage("patterns\\depth.tga");
  WriteMaterial("patterns/0001.xml", {{3, "patterns\\spec.tga"}});
  // Depth has the lower slot number and is written first, yet colour must win, so the choice
  // cannot simply be the first slot found.
  WriteMaterial("patterns/0002.xml", {{0, "patterns\\depth.tga"}, {1, "patterns\\colour.tga"}});
  materials.ScanFolders();
  materials.ScanFiles(0);
  ASSERT_EQ(MaterialList.GetAmount(), 3);
  EXPECT_EQ(CacheRequests(),
            (std::vector<std::string>{"patterns\\spec_preview.tga", "patterns\\colour_preview.tga"}));
  EXPECT_NE(MaterialList[1]->preview, -1);
  EXPECT_NE(MaterialList[2]->preview, -1);
  EXPECT_TRUE(MaterialList[2]->enabled[0]);
  EXPECT_FALSE(MaterialList[2]->enabled[3]);
  // One creation for each of the two materials, since neither preview existed yet.
  EXPECT_EQ(renderSystem.Creations, 2);
  EXPECT_STREQ(materials.ItemPath(1), "patterns\\0001.xml");
}

TEST_F(MaterialFolder, MaterialsWithoutAPreviewOrReadableFileAreNotListed) {
  AddImage("patterns\\ok.tga");
  // Both images are unknown to the render system, so there is nothing to make a preview from. The
  // next three files fail differently: no slots, XML cut off although its image exists, and an
  // empty file. Only 0005 is listed, after the empty material.
  WriteMaterial("patterns/0001.xml", {{1, "patterns\\missing.tga"}, {3, "patterns\\gone.tga"}});
  WriteMaterial("patterns/0002.xml", {});
  dir.Write("patterns/0003.xml", "<><Pattern1><Texture>patterns\\ok.tga</Texture></Pattern1");
  dir.Write("patterns/0004.xml", "");
  WriteMaterial("patterns/0005.xml", {{1, "patterns\\ok.tga"}});
  platform::QueueMessageBoxAnswer(IDOK);
  materials.ScanFolders();
  materials.ScanFiles(0);
  platform::TakeShownMessageBoxes();
  ASSERT_EQ(MaterialList.GetAmount(), 2);
  EXPECT_STREQ(Text(MaterialList[1]->fileName), "patterns\\0005.xml");
  // Without the owner's XML reader no material has images, so none is listed.
  MaterialFromXml = nullptr;
  materials.ScanFiles(0);
  // The rescan empties the list first; the empty material remains because it does not come from a
  // file.
  EXPECT_EQ(MaterialList.GetAmount(), 1);
}

TEST_F(MaterialFolder, ImagesLoadWhenChosenAndAreFreedWhenAnotherIs) {
  AddImage("patterns\\a.tga");
  AddImage("patterns\\b.tga");
  // b.tga is the depth image here and the colour image of the second material, so one name has to
  // load as 8-bit in one slot and 32-bit in another.
  WriteMaterial("patterns/0001.xml", {{1, "patterns\\a.tga"}, {0, "patterns\\b.tga"}});
  WriteMaterial("patterns/0002.xml", {{1, "patterns\\b.tga"}});
  materials.ScanFolders();
  materials.ScanFiles(0);
  ASSERT_EQ(MaterialList.GetAmount(), 3);
  // The scan makes previews but leaves the full images unloaded; they wait for SelectMaterial.
  for (int i = 0; i < 3; ++i)
    for (TexImage* image : MaterialList[i]->images) EXPECT_EQ(image, nullptr);
  PaintingOptionsShell& shell = ThePaintingOptionsShell();
  shell.SelectMaterial(1);
  EXPECT_EQ(shell.CurrentMaterial(), 1);
  ASSERT_NE(MaterialList[1]->images[1], nullptr);
  ASSERT_NE(MaterialList[1]->images[0], nullptr);
  EXPECT_EQ(MaterialList[1]->images[2], nullptr);  // no name: no image
  EXPECT_EQ(MaterialList[1]->images[1]->Width, 2);
  EXPECT_EQ(MaterialList[1]->images[1]->GetPixels8(), nullptr);  // colour: 32-bit
  EXPECT_NE(MaterialList[1]->images[0]->GetPixels8(), nullptr);  // depth: 8-bit
  shell.SelectMaterial(2);
  // Freed slots go back to null, so they read as not loaded and a later selection can load them
  // again.
  EXPECT_EQ(MaterialList[1]->images[1], nullptr);
  EXPECT_NE(MaterialList[2]->images[1], nullptr);
  EXPECT_EQ(shell.MaterialPreview(2), MaterialList[2]->preview);
  EXPECT_EQ(shell.MaterialPreview(3), -1);
}

TEST_F(MaterialFolder, MovingTheCurrentMaterialMakesTheEmptyOneCurrent) {
  AddImage("patterns\\a.tga");
  WriteMaterial("patterns/0001.xml", {{1, "patterns\\a.tga"}});
  fs::create_directories(dir / "patterns/Stone");
  materials.ScanFolders();
  materials.ScanFiles(0);
  ThePaintingOptionsShell().SelectMaterial(1);
  const std::string bytes = dir.Read("patterns/0001.xml");
  // Item 1 goes to folder 1, Stone. The moved material is removed from the list, so
  // CurrentMaterial has to fall back to entry 0 or it would point at a deleted object.
  ASSERT_TRUE(materials.MoveItem(1, 1));
  EXPECT_EQ(CurrentMaterialIndex, 0);
  EXPECT_EQ(CurrentMaterial, MaterialList[0]);
  EXPECT_EQ(MaterialList.GetAmount(), 1);
  EXPECT_EQ(dir.Read("patterns/Stone/0001.xml"), bytes);
}

}  // namespace

namespace {

// The starter library shipped in data/, scanned from a copy (scans write the pens' parameter files).
TEST_F(ItemFolders, StarterLibraryScans) {
  const fs::path shipped = fs::path(MORVANE_SOURCE_DIR) / "data";
  // The shipped folder is spelled Textures while the scan asks for textures. The fixture's
  // lower-case folders are removed first so that one spelling exists and the lookup has to find it
  // ignoring letter case.
  fs::remove_all(dir / "textures");
  fs::remove_all(dir / "patterns");
  fs::create_directories(dir / "Textures");
  fs::copy(shipped / "Textures" / "patterns", fs::path(dir / "Textures") / "patterns", fs::copy_options::recursive);
  fs::copy(shipped / "Textures" / "strips", fs::path(dir / "Textures") / "strips", fs::copy_options::recursive);
  fs::copy(shipped / "patterns", dir / "patterns", fs::copy_options::recursive);

  pens.ScanFolders();
  ASSERT_EQ(Folders(pens), (std::vector<std::string>{"default", "textures\\patterns\\Rocks"}));
  for (int folder = 0; folder < 2; ++folder) {
    pens.ScanFiles(folder);
    // More than the six radial pens, so the loop below has at least one image pen to load in each
    // folder.
    ASSERT_GT(PenList.GetAmount(), 6);
    for (int i = 6; i < PenList.GetAmount(); ++i) {
      // Passing false frees the previous pen's image, so the library is loaded one image at a
      // time.
      EnsurePenImageLoaded(i, false);
      ASSERT_NE(Pen(i)->Image.Texels, nullptr) << Text(Pen(i)->Image.FileName);
      EXPECT_GT(Pen(i)->Image.Width, 0);
    }
  }
  strips.ScanFolders();
  strips.ScanFiles(0);
  ASSERT_EQ(StripList.GetAmount(), 2);
  StripList[1]->LoadImage();
  EXPECT_GT(StripList[1]->GetAspect(), 1);

  XmlNode xml;
  ASSERT_TRUE(xml.ReadFromFile("patterns\\0001.xml"));
  MtlImages material;
  // Read directly instead of through a scan, which would list the material only if the render
  // system could supply a preview image.
  ReadTestMaterial(material, xml);
  EXPECT_STREQ(Text(material.imageNames[0]), "patterns\\stone_bump.tga");
  EXPECT_STREQ(Text(material.imageNames[1]), "patterns\\stone.tga");
  EXPECT_TRUE(material.enabled[0] && material.enabled[1]);
  EXPECT_TRUE(Has("patterns/stone.tga"));
  EXPECT_TRUE(Has("patterns/stone_bump.tga"));
}

}  // namespace

namespace {

// The pen texels paint with exactly the switched-on images of the current material, and with none while
// no material is chosen.
TEST(MaterialImages, PenTexelsSeeOnlyTheCurrentMaterialsSwitchedOnSlots) {
  // This test does not use the fixture, so it installs the services itself.
  InstallPaintingServices();
  MtlImages material;
  material.images[1] = new TexImage;
  material.images[3] = new TexImage;
  material.enabled[1] = true;
  // CurrentMaterial is a global and is about to point at a local, so the old values are kept for
  // the end of the test.
  MtlImages* const before = CurrentMaterial;
  const int32_t beforeIndex = CurrentMaterialIndex;
  CurrentMaterial = &material;
  // Index 0 means that no material is chosen, even though the pointer is set and slot 1 is loaded
  // and switched on.
  CurrentMaterialIndex = 0;
  EXPECT_EQ(MaterialImageInUse(1), nullptr);  // no material chosen
  CurrentMaterialIndex = 1;
  EXPECT_EQ(MaterialImageInUse(1), material.images[1]);
  EXPECT_EQ(MaterialImageInUse(3), nullptr);  // loaded but switched off
  EXPECT_EQ(MaterialImageInUse(0), nullptr);  // not loaded
  // The slots are 0 to 3, so 4 is out of range and answers null.
  EXPECT_EQ(MaterialImageInUse(4), nullptr);
  // Must happen before material goes out of scope. The checks above are EXPECTs, which do not
  // leave the function on failure, so this is reached either way.
  CurrentMaterial = before;
  CurrentMaterialIndex = beforeIndex;
}

}  // namespace
