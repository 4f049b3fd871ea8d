// Pattern files of the painting materials on a scratch data folder: the XML form, the round trip, and
// rewriting the folder from the material list.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "ClassEngine/XmlNode.h"
#include "engine_base/kResourceManager.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "main_window/PatternFiles.h"

namespace {

namespace fs = std::filesystem;

// Saves and loads material patterns in a scratch folder and compares the files with the shared
// material list. The constructor roots a resource manager there and reduces MaterialList to its
// empty first entry. Cases append entries with Material(), call SaveAllPatterns, then look at the
// folder and at each entry's fileName. IRM, MaterialsFolder and MaterialList are globals, so the
// destructor empties the lists and restores the manager.
class PatternFiles : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  // Member order matters: the scratch folder must be current before the manager below is built.
  // Destruction runs in reverse, so the folder is left before dir goes.
  testing_support::ChangeDir into{dir.path()};
  std::unique_ptr<ResourceManager> resources = std::make_unique<ResourceManager>();  // rooted at the scratch
  IResourceManager* previous = IRM;

  PatternFiles() {
    IRM = resources.get();
    platform::ClearMessageBoxAnswers();
    // Drops boxes left by earlier cases, so that a case counts only its own.
    platform::TakeShownMessageBoxes();
    fs::create_directories(dir / "patterns");
    MaterialsFolder.ScanFolders();
    MaterialsFolder.current = 0;
    MaterialsFolder.ClearItems();
  }
  ~PatternFiles() override {
    // Includes the empty entry at index 0. The list holds plain pointers, so they are deleted
    // before Free().
    for (int i = 0; i < MaterialList.GetAmount(); ++i) delete MaterialList[i];
    MaterialList.Free();
    CurrentMaterial = nullptr;
    CurrentMaterialIndex = 0;
    MaterialsFolder.current = 0;
    MaterialsFolder.folders.DeleteElements();
    // Done while resources is still alive, so IRM never points at a destroyed manager.
    IRM = previous;
    platform::TakeShownMessageBoxes();
  }

  // The list keeps the pointer and the destructor deletes it. The first material added gets index
  // 1.
  static MtlImages* Material(const char* slot0, const char* slot2 = "", bool on0 = true, bool on2 = false) {
    auto* m = new MtlImages;
    m->imageNames[0] = slot0;
    m->imageNames[2] = slot2;
    m->enabled[0] = on0;
    m->enabled[2] = on2;
    MaterialList.Add(m);
    return m;
  }
  std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir / folder))
      if (e.is_regular_file()) out.insert(e.path().filename().string());
    return out;
  }
  std::string Slot0Of(const std::string& path) {
    XmlNode xml;
    EXPECT_TRUE(xml.ReadFromFile(path.c_str())) << path;
    MtlImages m;
    PatternFromXml(m, xml);
    return m.imageNames[0].c_str();
  }
};

TEST_F(PatternFiles, OnlyNamedSlotsAreWrittenInSlotOrderWithTextureThenEnabled) {
  MtlImages m;
  m.imageNames[0] = "textures\\rock.tga";
  m.imageNames[2] = (dir.path() + "/UserData/moss.png").c_str();  // under the data root: made relative
  m.enabled[0] = true;
  m.enabled[2] = false;
  XmlNode root;
  PatternToXml(m, root);
  ASSERT_TRUE(root.WriteToFile("p.xml"));
  // Slots 1 and 3 have no name and are left out, but slot 2 keeps its number. The root element is
  // unnamed, hence the bare tags.
  EXPECT_EQ(dir.Read("p.xml"),
            "<>\n"
            " <Pattern0>\n"
            "  <Texture>textures\\rock.tga</Texture>\n"
            "  <Enabled>true</Enabled>\n"
            " </Pattern0>\n"
            " <Pattern2>\n"
            "  <Texture>UserData/moss.png</Texture>\n"
            "  <Enabled>false</Enabled>\n"
            " </Pattern2>\n"
            "</>\n");
}

TEST_F(PatternFiles, ARoundTripKeepsNamesAndFlagsAndLeavesMissingSlotsEmpty) {
  MtlImages m;
  m.imageNames[0] = "a.tga";
  m.imageNames[2] = "c.tga";
  m.enabled[0] = false;
  m.enabled[2] = true;
  XmlNode root;
  PatternToXml(m, root);
  ASSERT_TRUE(root.WriteToFile("m.xml"));
  XmlNode read;
  ASSERT_TRUE(read.ReadFromFile("m.xml"));
  MtlImages back;
  PatternFromXml(back, read);
  EXPECT_STREQ(back.imageNames[0].c_str(), "a.tga");
  EXPECT_STREQ(back.imageNames[1].c_str(), "");
  EXPECT_STREQ(back.imageNames[2].c_str(), "c.tga");
  EXPECT_STREQ(back.imageNames[3].c_str(), "");
  EXPECT_FALSE(back.enabled[0]);
  EXPECT_TRUE(back.enabled[2]);
  EXPECT_FALSE(back.enabled[1]);
}

TEST_F(PatternFiles, AnElementWithoutTextureKeepsTheSlotName) {
  // Slot 1 has an element without a texture, and slot 3 has no element at all.
  dir.Write("x.xml", "<>\n <Pattern1>\n  <Enabled>true</Enabled>\n </Pattern1>\n</>\n");
  XmlNode xml;
  ASSERT_TRUE(xml.ReadFromFile("x.xml"));
  MtlImages m;
  m.imageNames[1] = "kept.tga";
  m.imageNames[3] = "also kept.tga";
  m.enabled[3] = true;
  PatternFromXml(m, xml);
  EXPECT_STREQ(m.imageNames[1].c_str(), "kept.tga");
  // The flag is still read although the name was kept.
  EXPECT_TRUE(m.enabled[1]);
  EXPECT_STREQ(m.imageNames[3].c_str(), "also kept.tga");
  EXPECT_TRUE(m.enabled[3]);
}

TEST_F(PatternFiles, SavingNumbersTheFilesAndTheEmptyMaterialHasNone) {
  Material("a.tga");
  Material("b.tga");
  Material("c.tga");
  ASSERT_TRUE(SaveAllPatterns());
  EXPECT_EQ(FilesIn("patterns"), (std::set<std::string>{"0001.xml", "0002.xml", "0003.xml"}));
  EXPECT_EQ(Slot0Of("patterns/0003.xml"), "c.tga");
  // The file number equals the list index, and the stored name uses a backslash.
  EXPECT_STREQ(MaterialList[3]->fileName.c_str(), "patterns\\0003.xml");
  EXPECT_STREQ(MaterialList[0]->fileName.c_str(), "");
}

TEST_F(PatternFiles, AfterDeletingTheSecondOfThreeTheFolderHoldsExactlyTwoFiles) {
  Material("a.tga");
  Material("b.tga");
  Material("c.tga");
  ASSERT_TRUE(SaveAllPatterns());
  // Removes "b.tga", so "c.tga" moves from index 3 to 2 and must now be saved as 0002.xml.
  MaterialsFolder.RemoveItem(2);
  dir.Write("patterns/0007.xml", "<>\n</>\n");  // a leftover of an earlier list
  ASSERT_TRUE(SaveAllPatterns());
  EXPECT_EQ(FilesIn("patterns"), (std::set<std::string>{"0001.xml", "0002.xml"}));
  EXPECT_EQ(Slot0Of("patterns/0001.xml"), "a.tga");
  EXPECT_EQ(Slot0Of("patterns/0002.xml"), "c.tga");
  EXPECT_STREQ(MaterialList[2]->fileName.c_str(), "patterns\\0002.xml");
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(PatternFiles, AListReadFromASubFolderIsWrittenBackThere) {
  fs::create_directories(dir / "patterns/Stone");
  dir.Write("patterns/0001.xml", "<>\n</>\n");
  MaterialsFolder.ScanFolders();
  // The root counts as folder 0, which makes Stone folder 1.
  ASSERT_EQ(MaterialsFolder.FolderCount(), 2);
  MaterialsFolder.current = 1;
  Material("granite.tga");
  ASSERT_TRUE(SaveAllPatterns());
  EXPECT_EQ(FilesIn("patterns/Stone"), (std::set<std::string>{"0001.xml"}));
  EXPECT_EQ(Slot0Of("patterns/Stone/0001.xml"), "granite.tga");
  EXPECT_EQ(dir.Read("patterns/0001.xml"), "<>\n</>\n");  // the root's file is not touched
}

TEST_F(PatternFiles, AFailedWriteKeepsEveryOldFileAndIsReported) {
  Material("a.tga");
  Material("b.tga");
  Material("c.tga");
  ASSERT_TRUE(SaveAllPatterns());
  const std::string third = dir.Read("patterns/0003.xml");
  // 0002.xml cannot be replaced: a folder stands in its place.
  fs::remove(dir / "patterns/0002.xml");
  // The inner folder keeps 0002.xml from being empty, so a plain remove cannot clear it away.
  fs::create_directories(dir / "patterns/0002.xml/inside");
  // The third material is now entry 2, so its save is aimed at the blocked name.
  MaterialsFolder.RemoveItem(2);
  EXPECT_FALSE(SaveAllPatterns());
  // The third material's file was not written under its new number: its old file stays.
  EXPECT_EQ(dir.Read("patterns/0003.xml"), third);
  // The entry goes on naming the file that really holds its data.
  EXPECT_STREQ(MaterialList[2]->fileName.c_str(), "patterns\\0003.xml");
  const auto shown = platform::TakeShownMessageBoxes();
  // One failed save gives one message box.
  ASSERT_EQ(shown.size(), 1u);
}

}  // namespace
