// The distortion list: the enumerator, the switch between entries, the pattern files and the deletion of
// a pattern. Each test runs in a scratch folder of its own, which holds "FillPatterns\".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ClassEngine/Enumerator.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "tools/fill/FillCustomPattern.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillSettings.h"

namespace {

namespace fs = std::filesystem;

// DistortionType 0 means none, and a type t above it stands for prototype t - 1. With 16 classes
// the first custom pattern is therefore type 17, prototype 16 and file 0016.xml. The list, the
// settings and the enumerator are global, so Clean runs before and after each test.
class FillPatternListTest : public ::testing::Test {
 protected:
  // The scratch folder has to be declared before the folder change: members are destroyed in
  // reverse order, so the change is undone while the scratch folder still exists.
  testing_support::ScratchDir dir;
  testing_support::ChangeDir here{dir.path()};

  void SetUp() override {
    Clean();
    platform::ClearMessageBoxAnswers();
  }
  void TearDown() override {
    Clean();
    platform::TakeShownMessageBoxes();
  }
  static void Clean() {
    ResetDistortionList();
    ResetFillSettings();
    TheFillModificator.Bind(nullptr);
    EnumeratorTable::Get("DISTORTION_TYPE")->Clear();
  }
  static void Build() {
    BuildDistortionPrototypes();
    RebuildDistortionEnum();
  }
  static Enumerator* List() { return EnumeratorTable::Get("DISTORTION_TYPE"); }
  bool HasFile(const char* name) const { return fs::exists(fs::path(dir.path()) / "FillPatterns" / name); }
  static CustomPattern* Pattern(int32_t k) { return dynamic_cast<CustomPattern*>(DistortionPrototypes[k]); }
};

TEST_F(FillPatternListTest, WithoutFilesTheListHoldsTheSixteenClasses) {
  Build();
  Enumerator* e = List();
  // NO_DISTORTION, the 16 classes and CUSTOM_DISTORTION at the end: 1 + 16 + 1.
  ASSERT_EQ(e->GetAmount(), 18);
  EXPECT_STREQ(e->GetStr(0), "NO_DISTORTION");
  EXPECT_STREQ(e->GetStr(1), "SimpleNoise");
  EXPECT_STREQ(e->GetStr(16), "FractalWood3");
  EXPECT_EQ(e->GetValueByStr("CUSTOM_DISTORTION"), 17);
  BuildDistortionPrototypes();  // once only
  EXPECT_EQ(DistortionPrototypes.GetAmount(), 16);
}

TEST_F(FillPatternListTest, ChoosingCustomAddsAPatternAndItsFile) {
  Build();
  // With 16 prototypes, 17 is CUSTOM_DISTORTION. The switch adds a pattern that takes over this
  // value, so the type stays the same while CUSTOM_DISTORTION moves on to 18.
  DistortionType = 17;
  EXPECT_TRUE(SwitchDistortion());
  EXPECT_EQ(DistortionType, 17);
  ASSERT_EQ(DistortionPrototypes.GetAmount(), 17);
  EXPECT_EQ(List()->GetValueByStr("#Custom #1"), 17);
  EXPECT_EQ(List()->GetValueByStr("CUSTOM_DISTORTION"), 18);
  ASSERT_NE(CurrentDistortion(), nullptr);
  EXPECT_STREQ(CurrentDistortion()->GetClassName(), "CustomPattern");
  EXPECT_TRUE(HasFile("0016.xml"));
  EXPECT_FALSE(SwitchDistortion()) << "nothing more to do in the next frame";

  // Read back at the next start.
  ResetDistortionList();
  Build();
  EXPECT_EQ(DistortionPrototypes.GetAmount(), 17);
  EXPECT_NE(Pattern(16), nullptr);
}

TEST_F(FillPatternListTest, UnnamedPatternsAreNumberedNamedOnesShowTheirName) {
  Build();
  for (const char* name : {"", "Bark", ""}) {
    // The amount plus 1 is the CUSTOM_DISTORTION entry of the moment: 17, 18 and 19 over the three
    // rounds.
    DistortionType = DistortionPrototypes.GetAmount() + 1;
    SwitchDistortion();
    static_cast<CustomPattern*>(CurrentDistortion())->Name = name;
    DistortionType = 1;
    SwitchDistortion();  // copies the name back into the prototype
  }
  // Only unnamed patterns are counted, so the one after Bark is #2 although it is the third
  // pattern.
  EXPECT_EQ(CustomPatternListName(16), "#Custom #1");
  EXPECT_EQ(CustomPatternListName(17), "#Custom: Bark");
  EXPECT_EQ(CustomPatternListName(18), "#Custom #2");
  EXPECT_EQ(List()->GetValueByStr("#Custom: Bark"), 18);
  EXPECT_TRUE(HasFile("0016.xml") && HasFile("0017.xml") && HasFile("0018.xml"));
}

TEST_F(FillPatternListTest, SwitchingAwayAndBackKeepsAPatternsEdits) {
  Build();
  DistortionType = 17;
  SwitchDistortion();
  // Edits go into the current object and reach the prototype only through a switch, which is why
  // the pattern is fetched anew after switching back.
  auto* current = static_cast<CustomPattern*>(CurrentDistortion());
  current->EdgeContrast = 0.3f;
  DistortionType = 4;  // StepsShape, from its defaults
  // The static field is moved off its default before the switch, so the 0.5 below shows that the
  // switch resets it.
  StepsShape::RelativeWidth = 0.9f;
  SwitchDistortion();
  EXPECT_STREQ(CurrentDistortion()->GetClassName(), "StepsShape");
  EXPECT_FLOAT_EQ(StepsShape::RelativeWidth, 0.5f);
  DistortionType = 17;
  SwitchDistortion();
  EXPECT_FLOAT_EQ(static_cast<CustomPattern*>(CurrentDistortion())->EdgeContrast, 0.3f);
  // To no distortion and back: the settings of the last switch away; edits since then are dropped.
  static_cast<CustomPattern*>(CurrentDistortion())->EdgeContrast = 0.6f;
  // The 0.3 was copied back when the type went from 17 to 4. The switch to 0 copies nothing back,
  // so the 0.6 is lost and 0.3 returns.
  DistortionType = 0;
  EXPECT_TRUE(SwitchDistortion());
  EXPECT_EQ(CurrentDistortion(), nullptr);
  DistortionType = 17;
  SwitchDistortion();
  EXPECT_FLOAT_EQ(static_cast<CustomPattern*>(CurrentDistortion())->EdgeContrast, 0.3f);
}

TEST_F(FillPatternListTest, DeletingTheOnlyPatternSelectsTheLastClass) {
  Build();
  DistortionType = 17;
  SwitchDistortion();
  ASSERT_TRUE(HasFile("0016.xml"));
  // The answer has to be queued before the command runs, because the command asks during the call.
  platform::QueueMessageBoxAnswer(IDNO);
  DeletePatternCommand(nullptr);
  EXPECT_EQ(DistortionPrototypes.GetAmount(), 17) << "answered No";
  platform::QueueMessageBoxAnswer(IDYES);
  DeletePatternCommand(nullptr);
  EXPECT_EQ(DistortionPrototypes.GetAmount(), 16);
  // Type 16 is prototype 15, FractalWood3. The command only picks the number; the switch after it
  // makes that class current, hence its true result.
  EXPECT_EQ(DistortionType, 16);
  EXPECT_TRUE(SwitchDistortion());
  EXPECT_STREQ(CurrentDistortion()->GetClassName(), "FractalWood3");
  EXPECT_FALSE(HasFile("0016.xml"));
  EXPECT_EQ(List()->GetValueByStr("CUSTOM_DISTORTION"), 17);
}

TEST_F(FillPatternListTest, SavingKeepsWhatItCannotReplaceAndSaysSo) {
  Build();
  for (int i = 0; i < 2; ++i) {
    DistortionType = DistortionPrototypes.GetAmount() + 1;
    SwitchDistortion();
  }
  // A file of a pattern that no longer exists, and a folder standing where pattern 17's file goes.
  dir.Write("FillPatterns/0040.xml", "<CustomPattern/>");
  fs::remove(fs::path(dir.path()) / "FillPatterns" / "0017.xml");
  // The folder has something inside, so neither writing a file of that name nor a plain remove can
  // succeed.
  fs::create_directories(fs::path(dir.path()) / "FillPatterns" / "0017.xml" / "inside");
  std::string failures;
  EXPECT_FALSE(SaveFillPatterns(&failures));
  EXPECT_NE(failures.find("0017.xml"), std::string::npos) << failures;
  EXPECT_TRUE(HasFile("0016.xml")) << "the other patterns are written all the same";
  EXPECT_FALSE(HasFile("0040.xml")) << "unlisted files go";
  fs::remove_all(fs::path(dir.path()) / "FillPatterns" / "0017.xml");
  failures.clear();
  EXPECT_TRUE(SaveFillPatterns(&failures)) << failures;
  EXPECT_TRUE(HasFile("0017.xml"));
}

TEST_F(FillPatternListTest, AFileThatCannotBeReadStillGivesAPattern) {
  dir.Write("FillPatterns/0016.xml", "<CustomPattern><Name>Good</Name></CustomPattern>");
  dir.Write("FillPatterns/0017.xml", "<CustomPattern><Name>cut sh");
  Build();
  // 16 classes plus both files: the cut-off one still takes its place in the list.
  ASSERT_EQ(DistortionPrototypes.GetAmount(), 18);
  EXPECT_STREQ(Pattern(16)->Name.buf, "Good");
  EXPECT_NE(Pattern(17), nullptr);
}

TEST_F(FillPatternListTest, ALoadedTypeBeyondTheListIsClamped) {
  Build();
  // Unclamped, 17 would be the CUSTOM_DISTORTION entry and the switch would add a 17th prototype;
  // 40 and -3 lie beyond either end of the list.
  for (int32_t loaded : {17, 40, -3}) {
    DistortionType = loaded;
    ClampDistortionType();
    SwitchDistortion();
    SwitchDistortion();
    EXPECT_EQ(DistortionPrototypes.GetAmount(), 16) << loaded;
    EXPECT_GE(DistortionType, 0);
    EXPECT_LE(DistortionType, 16);
  }
}

}  // namespace
