// Import and deletion of strips on a scratch data folder: pen files picked by the user are copied into the
// strip folder on view without replacing anything, failed copies are reported, and group deletion keeps to
// one converted set. Questions are answered through the message-box queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_shell/ShellServices.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "tool_framework/PenState.h"
#include "main_window/PenImport.h"

namespace {

namespace fs = std::filesystem;

// A 1 x 1 pen file whose texel colour tells the files apart.
void WritePenFile(const fs::path& path, uint32_t colour) {
  // Creating the parents here lets a test name a folder that does not exist yet.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  // The file is 28 bytes long: three header words, one texel and three floats. Only the texel
  // varies between files, so comparing bytes shows which file was copied.
  const uint32_t head[3] = {kMclpMagic, 1, 1};
  const float rest[3] = {0.5f, 0, 0};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  out.write(reinterpret_cast<const char*>(&colour), 4);
  out.write(reinterpret_cast<const char*>(rest), sizeof rest);
}

std::string Bytes(const fs::path& path) {
  // Binary mode keeps line-end translation out of the comparison. A file that cannot be opened
  // reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StripImport : public ::testing::Test {
 protected:
  // The order of these members matters: the folder must exist before the change into it, and
  // destruction runs backwards, so the change of folder is undone first. Relative paths in the
  // tests resolve under root.
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  fs::path root{dir.path()};
  bool (*savedAsk)(const char*, const char*) = ShellServices.MsgBoxYesNo;

  StripImport() {
    // With the hook cleared, questions go to the platform message box, where the tests queue their
    // answers. The old hook comes back in the destructor.
    ShellServices.MsgBoxYesNo = nullptr;
    // The strip folder has to be on disk before the scan that looks for it.
    fs::create_directories(root / "textures/strips");
    StripFolder.ScanFolders();
    StripFolder.current = 0;
    // After this the list holds just the no-strip entry at index 0, so strips added by a test
    // start at index 1 and the amounts below are one higher than the number of strips.
    StripFolder.ClearItems();
    // An answer or a shown box left by an earlier test would upset the questions and counts of
    // this one.
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
  }
  ~StripImport() override {
    // The pens are deleted before the list lets go of their pointers, and CurrentStrip is cleared
    // after, since it may point at one of them.
    for (int i = 0; i < StripList.GetAmount(); ++i) delete StripList[i];
    StripList.Free();
    CurrentStrip = nullptr;
    CurrentStripIndex = 0;
    StripFolder.folders.DeleteElements();
    ShellServices.MsgBoxYesNo = savedAsk;
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
  }
  std::vector<std::string> StripFiles() {
    std::vector<std::string> out;
    // Subfolders are neither listed nor entered. The iterator promises no order, so the names are
    // sorted before they are compared.
    for (const auto& e : fs::directory_iterator(root / "textures/strips"))
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  PatternPen* Strip(int i) { return dynamic_cast<PatternPen*>(StripList[i]); }
};

TEST_F(StripImport, ImportingANameThatIsTakenAddsAPenUnderAFreeNameAndKeepsTheOldFile) {
  WritePenFile(root / "textures/strips/rope.mclp", 0xFF0000FF);
  const std::string before = Bytes(root / "textures/strips/rope.mclp");
  const fs::path picked = root / "outside/rope.mclp";
  WritePenFile(picked, 0xFF00FF00);

  EXPECT_EQ(ImportItemFile(1, picked.string().c_str()), 1);
  // Importing the same file twice shows that the number moves on: rope is taken, the first copy
  // becomes rope_1 and the second rope_2.
  EXPECT_EQ(ImportItemFile(1, picked.string().c_str()), 1);

  EXPECT_EQ(Bytes(root / "textures/strips/rope.mclp"), before);
  EXPECT_EQ(StripFiles(), (std::vector<std::string>{"rope.mclp", "rope_1.mclp", "rope_2.mclp"}));
  // Three entries are the no-strip entry and the two imports. The old rope.mclp was written after
  // the scan and stays a file only.
  ASSERT_EQ(StripList.GetAmount(), 3);
  for (int i : {1, 2}) {
    ASSERT_NE(dynamic_cast<StripPen*>(StripList[i]), nullptr);
    EXPECT_TRUE(StripList[i]->DrawBySpots);
  }
  EXPECT_EQ(Bytes(root / "textures/strips/rope_2.mclp"), Bytes(picked));
  // The current strip does not change.
  EXPECT_EQ(CurrentStripIndex, 0);
}

TEST_F(StripImport, AFailedCopyIsReportedAndLoadsNothing) {
  // A file of the same name waits in the strip folder while the picked one was never written. The
  // import must fail rather than load the file already there.
  WritePenFile(root / "textures/strips/gone.mclp", 0xFF0000FF);
  EXPECT_EQ(ImportItemFile(1, (root / "outside/gone.mclp").string().c_str()), 0);
  EXPECT_EQ(StripList.GetAmount(), 1);
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
  EXPECT_EQ(StripFiles(), std::vector<std::string>{"gone.mclp"});
}

TEST_F(StripImport, UnusedNamesAvoidThePenAndParameterFilesOfTheStem) {
  struct Case {
    std::vector<std::string> existing;
    const char* ext;
    const char* expected;
  };
  // A name is free only if none of the stem's files exists, whatever the extension asked for. In
  // the last case dot.tga blocks dot and dot_1.mclp blocks dot_1, which leaves dot_2.
  const Case cases[] = {
      {{}, ".tga", "dot.tga"},
      {{"dot.tga"}, ".tga", "dot_1.tga"},
      {{"dot.mclp"}, ".tga", "dot_1.tga"},
      {{"dot.xml"}, ".bmp", "dot_1.bmp"},
      {{"dot.tga", "dot_1.mclp"}, ".tga", "dot_2.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const fs::path folder = root / "names";
    // Each case starts from an empty folder, or files of the case before would take names.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& f : c.existing) std::ofstream(folder / f) << "x";
    EXPECT_EQ(UnusedItemPath("names\\", "dot", c.ext), std::string("names\\") + c.expected);
  }
}

TEST_F(StripImport, AbrSetMembersAreStemUnderscoreAndThreeDigits) {
  struct Case {
    const char* name;
    bool member;
    const char* stem;
  };
  // Only the last underscore counts, so set_2_017 belongs to set_2. It needs a stem before it and
  // exactly three digits after it: _000 has no stem, and set_0001 has four digits.
  const Case cases[] = {
      {"AbrBrushes\\set_000.mclp", true, "set"},
      {"AbrBrushes\\set_2_017.tga", true, "set_2"},
      {"AbrBrushes\\_000.mclp", false, ""},
      {"AbrBrushes\\set_0001.mclp", false, ""},
      {"AbrBrushes\\set000.mclp", false, ""},
      {"a.tga", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stem;
    EXPECT_EQ(AbrSetStem(c.name, &stem), c.member);
    if (c.member) {
      EXPECT_EQ(stem, c.stem);
    }
  }
}

TEST_F(StripImport, GroupDeletionTakesOnlyTheChosenSet) {
  // The pens land at indices 1 to 6, so index 3 below is set_001. Its set is scattered through the
  // list, and settle_000 and set_01 are near misses: one has a longer stem, the other too few
  // digits.
  const char* names[] = {"set_000.mclp", "other_000.mclp", "set_001.mclp", "settle_000.mclp", "set_01.mclp",
                         "set_002.mclp"};
  for (const char* n : names) {
    WritePenFile(root / "textures/strips/AbrBrushes" / n, 0xFFFFFFFF);
    auto* pen = new StripPen;
    pen->Image.FileName = (std::string("textures\\strips\\AbrBrushes\\") + n).c_str();
    StripList.Add(pen);
  }
  // No: nothing goes.
  platform::QueueMessageBoxAnswer(IDNO);
  GetPenInterface()->DeleteStripGroupCallback(3);
  // Six pens and the no-strip entry are all still there.
  EXPECT_EQ(StripList.GetAmount(), 7);
  platform::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(GetPenInterface()->DeleteStripGroupCallback(3));
  std::vector<std::string> left;
  for (int i = 1; i < StripList.GetAmount(); ++i) left.push_back(Strip(i)->Image.FileName.c_str());
  EXPECT_EQ(left, (std::vector<std::string>{"textures\\strips\\AbrBrushes\\other_000.mclp",
                                            "textures\\strips\\AbrBrushes\\settle_000.mclp",
                                            "textures\\strips\\AbrBrushes\\set_01.mclp"}));
  // Deletion takes the files from disk along with the list entries, and leaves those of other
  // sets.
  EXPECT_FALSE(fs::exists(root / "textures/strips/AbrBrushes/set_001.mclp"));
  EXPECT_TRUE(fs::exists(root / "textures/strips/AbrBrushes/settle_000.mclp"));
}

TEST_F(StripImport, DeletingTheLastStripWhileCurrentMakesThePreviousOneCurrent) {
  for (int i = 0; i < 2; ++i) StripList.Add(new StripPen);
  // The index and the pointer describe the same strip and are set together. Deleting entry 2 must
  // move both to entry 1, or CurrentStrip would point at a deleted pen.
  CurrentStripIndex = 2;
  CurrentStrip = StripList[2];
  platform::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(GetPenInterface()->DeleteStripCallback(2));
  EXPECT_EQ(StripList.GetAmount(), 2);
  EXPECT_EQ(CurrentStripIndex, 1);
  EXPECT_EQ(CurrentStrip, StripList[1]);
  // The no-strip entry stays, even asked to go without a question.
  EXPECT_TRUE(GetPenInterface()->DeleteStripCallback(0));
  EXPECT_TRUE(GetPenInterface()->DeleteStripCallback(-0));
  EXPECT_EQ(StripList.GetAmount(), 2);
}

}  // namespace
