// The branch level's member table, defaults and seeds; the tree set, its files and its structure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/XmlNode.h"
#include "TreesGenerator/OneTreeBranch.h"
#include "TreesGenerator/TreeMeshBuilder.h"
#include "TreesGenerator/TreesGenInterface.h"
#include "TreesGenerator/WholeTree.h"
#include "math/Random.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// One expected row of the member table. The three numbers are compared for the two slider types
// alone and stay zero elsewhere. They are held as float for both kinds, and integer rows are cast
// back to int32_t, which is exact for values such as 32767 and 16384.
struct MemberRow {
  const char* name;
  const char* type;
  float lower, upper, third;
};

// The member table as it is to be: names, value types, order and slider ranges.
constexpr MemberRow kMembers[] = {
    {"Enabled", "_bool", 0, 0, 0},
    {"Sides", "CtrlISlider", 2, 16, 8},
    {"BarkTexture", "_TextureID", 0, 0, 0},
    {"CurvingThresholdForSimplification", "CtrlFSlider", 0, 15, 5},
    {"NoiseDegree", "CtrlFSlider", 0, 4, 0.5f},
    {"NoiseSharpness", "CtrlFSlider", 0, 1, 0.5f},
    {"NoiseFrequency", "CtrlFSlider", 0, 10, 2},
    {"ShapeSeed", "CtrlISlider", 0, 32767, 16384},
    {"D", "Delimiter", 0, 0, 0},
    {"RootCurvatureAmplitude", "CtrlFSlider", 0, 1, 0},
    {"RootCurvatureFrequency", "CtrlFSlider", 0, 10, 1},
    {"RootCurvatureSeed", "CtrlISlider", 0, 32767, 16384},
    {"D", "Delimiter", 0, 0, 0},
    {"MinProportion", "CtrlFSlider", 0, 50, 12},
    {"MaxProportion", "CtrlFSlider", 0, 50, 18},
    {"RelativeRootLength", "CtrlFSlider", 0, 1, 0.3f},
    {"BranchToRootRelativeSize", "CtrlFSlider", 0, 1, 0.6f},
    {"RootRadiusRelativeToParent", "CtrlFSlider", 0, 1, 1},
    {"ProportionSeed", "CtrlISlider", 0, 32767, 16384},
    {"D", "Delimiter", 0, 0, 0},
    {"GravityFactor", "CtrlFSlider", -1, 1, 0},
    {"StartAngleToParent", "CtrlFSlider", 0, 1, 0.3f},
    {"FinalangleToParent", "CtrlFSlider", 0, 1, 0.3f},
    {"InversedAlignmentToParent", "_bool", 0, 0, 0},
    {"AngleSeed", "CtrlISlider", 0, 32767, 16384},
    {"D", "Delimiter", 0, 0, 0},
    {"DividingStartPosition", "CtrlFSlider", 0, 1, 0.3f},
    {"DividingEndPosition", "CtrlFSlider", 0, 1, 0.9f},
    {"MinBranchesOnEachDivision", "CtrlISlider", 1, 10, 1},
    {"MaxBranchesOnEachDivision", "CtrlISlider", 1, 10, 1},
    {"MinDivisions", "CtrlISlider", 0, 10, 3},
    {"MaxDivisions", "CtrlISlider", 0, 10, 4},
    {"DividingSeed", "CtrlISlider", 0, 32767, 16384},
    {"D", "Delimiter", 0, 0, 0},
    {"EnableBillboards", "_bool", 0, 0, 0},
    {"DisableBranchGeometry", "_bool", 0, 0, 0},
    {"MinDistanceToExistingBillboards", "CtrlFSlider", 0, 10, 0},
    {"BillboardTextureID", "_TextureID", 0, 0, 0},
    {"NPictPerBillboardX", "CtrlISlider", 1, 8, 1},
    {"NPictPerBillboardY", "CtrlISlider", 1, 8, 1},
    {"BillboardColor", "_color", 0, 0, 0},
    {"BillboardMinSize", "CtrlFSlider", 0, 50, 10},
    {"BillboardMaxSize", "CtrlFSlider", 0, 50, 20},
    {"BillboardScale", "CtrlFSlider", 0, 10, 1},
    {"BillboardSeed", "CtrlISlider", 0, 32767, 16384},
    {"SubBranches", "ClassArray.OneTreeBranch", 0, 0, 0},
};

// Gives each test a scratch directory as its current directory. The order of the two members
// matters: dir must exist before into can enter it, and because members are destroyed in reverse
// order, into goes first and dir after it.
class TreeParameters : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  // GoogleTest builds a new fixture object for each test, so the registration runs many times in
  // one process and has to bear repetition.
  TreeParameters() { RegisterTreeClasses(); }

  // A tree whose every seed is fixed, so that files compare byte for byte.
  static void FixSeeds(OneTreeBranch* level, int32_t& next) {
    // Numbers the levels depth first: a level takes the next six values, then its sub levels
    // follow in list order. The counter is passed by reference, so no two seeds are equal.
    // Starting at 100, the top level gets 100 to 105 and its first sub level 106 to 111.
    for (int i = 0; i < 6; ++i) *level->Seeds(i) = next++;
    for (int32_t i = 0; i < level->SubBranches.GetAmount(); ++i) FixSeeds(level->SubBranches[i], next);
  }
};

TEST_F(TreeParameters, MemberTableHoldsTheFortySixRowsInOrder) {
  OneTreeBranch level;
  ClassDescriptor* d = level.GetClassDescriptor();
  ASSERT_NE(d, nullptr);
  // The count has to stop the test when it is wrong, because the loop below indexes both tables up
  // to row 45.
  ASSERT_EQ(d->Members.GetAmount(), 46);
  BaseClass* delimiter = nullptr;
  for (int i = 0; i < 46; ++i) {
    const MemberRow& row = kMembers[i];
    MemberDescriptor* m = d->Members[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(m->Name, row.name);
    EXPECT_EQ(m->Mask, 0xFFFFFFFFu);
    const std::string type = m->Type->GetClassName();
    EXPECT_EQ(type, row.type);
    // SubBranches is the one row that must be hidden; the comparison is between two truth values,
    // so a second hidden row fails just as a visible SubBranches does.
    EXPECT_EQ(m->Hidden != 0, std::strcmp(row.name, "SubBranches") == 0);
    // The two names containing "Texture" are BarkTexture and BillboardTextureID. Their values
    // belong to the class and not to a level, so their descriptors must say static and the others
    // must not.
    EXPECT_EQ(m->IsStatic != 0, std::strstr(row.name, "Texture") != nullptr);
    if (type == "CtrlFSlider") {
      // Extra carries no type of its own, so the descriptor's type name decides the cast: float
      // ranges here, int32_t ranges in the branch below. Reading one as the other would compare
      // meaningless numbers.
      auto* r = static_cast<SliderRange<float>*>(m->Extra);
      EXPECT_FLOAT_EQ(r->Lower, row.lower);
      EXPECT_FLOAT_EQ(r->Upper, row.upper);
      EXPECT_FLOAT_EQ(r->Middle, row.third);
    } else if (type == "CtrlISlider") {
      auto* r = static_cast<SliderRange<int32_t>*>(m->Extra);
      EXPECT_EQ(r->Lower, int32_t(row.lower));
      EXPECT_EQ(r->Upper, int32_t(row.upper));
      EXPECT_EQ(r->Middle, int32_t(row.third));
    }
    if (type == "Delimiter") {
      // The five separator rows are one object, the level's own.
      EXPECT_EQ(m->AddressIn(&level), static_cast<void*>(&level.D));
      if (delimiter) EXPECT_EQ(m->AddressIn(&level), static_cast<void*>(delimiter));
      delimiter = &level.D;
    }
  }
}

TEST_F(TreeParameters, NewLevelHasTheDefaultsAndSixDrawnSeeds) {
  // Seeding before the level is constructed lets the test replay the constructor's draws later
  // from the same start.
  SetRandomSeed(5);
  OneTreeBranch level;
  EXPECT_TRUE(level.Enabled);
  EXPECT_EQ(level.Sides, 8);
  // The defaults are separate from the third number of a slider row: NoiseDegree starts at 0.8
  // while its row holds 0.5, and MaxDivisions starts at 5 against 4.
  EXPECT_FLOAT_EQ(level.NoiseDegree, 0.8f);
  EXPECT_FLOAT_EQ(level.DividingEndPosition, 0.995f);
  EXPECT_EQ(level.MaxDivisions, 5);
  EXPECT_EQ(level.BillboardColor, 0x80808080u);
  EXPECT_EQ(level.SubBranches.GetAmount(), 0);
  // Rewinds to the state before construction. The loop then matches only if the constructor drew
  // its six seeds first in the sequence, in the order in which Seeds(i) numbers them.
  SetRandomSeed(5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(*level.Seeds(i), RandomInt()) << i;  // in the order of the reset
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(*level.Seeds(i), 0);
    EXPECT_LE(*level.Seeds(i), 32767);
  }
}

// Resetting a level restores its own values, here Sides from 13 to 8, but leaves its list of sub
// levels standing. Resetting a whole tree differs: it empties the list of branches.
TEST_F(TreeParameters, ResetKeepsSubLevelsAndDrawsNewSeeds) {
  OneTreeBranch level;
  level.SubBranches.SetParent(&level);
  AppendLevel(level.SubBranches);
  level.Sides = 13;
  const int32_t shape = level.ShapeSeed;
  SetRandomSeed(shape + 1);  // a sequence that does not give the old seed first
  level.Reset(AsData(&level));
  EXPECT_EQ(level.Sides, 8);
  EXPECT_EQ(level.SubBranches.GetAmount(), 1);
  SetRandomSeed(shape + 1);
  // ShapeSeed must hold the first draw after the reset, so a change in the order of the draws
  // fails here.
  EXPECT_EQ(level.ShapeSeed, RandomInt());
}

// The stored forms leave out what a fresh level holds: a seed equal to the next draw must still be stored.
TEST_F(TreeParameters, BinaryFormKeepsASeedEqualToTheNextDraw) {
  WholeTree tree;
  BuildDefaultTree(tree);
  // Seeds, looks at the next draw, then seeds again so that the same number is about to come.
  // Storing that number in ShapeSeed, the first seed a new level draws, makes it look like a fresh
  // level's value.
  SetRandomSeed(1234);
  const int32_t next = RandomInt();
  SetRandomSeed(1234);
  tree.Branches[0]->ShapeSeed = next;
  const std::string a = TreeParameterBytes(tree);
  // Taking the form twice matters: were the result to depend on where the random sequence stands,
  // the second string could differ from the first, and an unchanged tree would look edited.
  const std::string b = TreeParameterBytes(tree);
  EXPECT_EQ(a, b);  // the form of an unchanged tree never changes
  tree.Branches[0]->ShapeSeed = next + 1;
  EXPECT_NE(TreeParameterBytes(tree), a);
  // Compensating edits change the bytes although a sum of words may not.
  tree.Branches[0]->ShapeSeed = next;
  tree.Branches[0]->AngleSeed += 1;
  tree.Branches[0]->ProportionSeed -= 1;
  EXPECT_NE(TreeParameterBytes(tree), a);
}

TEST_F(TreeParameters, FileRoundTripKeepsEveryValueAndASeedEqualToTheNextDraw) {
  WholeTree tree;
  BuildDefaultTree(tree);
  // The third level is added before the seeds are fixed, so that it gets fixed seeds too. With the
  // two sub levels of the default tree this makes four levels and the seeds 100 to 123.
  AppendLevel(tree.Branches[0]->SubBranches[0]->SubBranches);
  int32_t seed = 100;
  FixSeeds(tree.Branches[0], seed);
  tree.LOD = 1;
  // A quarter is exact in binary, so this negative value can survive the way through text without
  // rounding.
  tree.Branches[0]->GravityFactor = -0.25f;
  tree.Branches[0]->SubBranches[0]->EnableBillboards = true;
  SetRandomSeed(999);
  const int32_t next = RandomInt();
  // The rewind leaves the sequence about to yield the very number given to BillboardSeed, the case
  // in which a writer that skips fresh values could lose it.
  SetRandomSeed(999);
  tree.Branches[0]->BillboardSeed = next;
  const std::string path = (dir / "round.tree.xml");
  ASSERT_TRUE(tree.WriteToFile(path.c_str()));
  WholeTree read;
  std::string error;
  ASSERT_TRUE(ReadTreeFile(path.c_str(), read, &error)) << error;
  // Comparing the byte forms covers the parameters of all levels at once; the checks after it name
  // a few values so that a failure is easier to place.
  EXPECT_EQ(TreeParameterBytes(read), TreeParameterBytes(tree));
  EXPECT_EQ(read.Branches[0]->BillboardSeed, next);
  EXPECT_EQ(read.Branches[0]->SubBranches[0]->SubBranches.GetAmount(), 1);
  EXPECT_FALSE(read.Branches[0]->SubBranches[1]->Enabled);
  // Written again, the file is the same bytes.
  const std::string again = (dir / "again.tree.xml");
  ASSERT_TRUE(read.WriteToFile(again.c_str()));
  EXPECT_EQ(testing_support::ReadWholeFile(again), testing_support::ReadWholeFile(path));
}

TEST_F(TreeParameters, FileHoldsTheMembersInTableOrder) {
  WholeTree tree;
  AppendLevel(tree.Branches);
  // Numbering from 1 gives ShapeSeed the value 1, as it is the first of the six seeds. The check
  // on sub node 7 relies on this.
  int32_t seed = 1;
  FixSeeds(tree.Branches[0], seed);
  const std::string path = (dir / "order.tree.xml");
  ASSERT_TRUE(tree.WriteToFile(path.c_str()));
  // The file is read as plain XML and not through ReadTreeFile, which would complete the tree and
  // hide what was really written.
  XmlNode root;
  ASSERT_TRUE(root.ReadFromFile(path.c_str()));
  EXPECT_STREQ(root.GetTag(), "WholeTree");
  // The first six entries have no value but still take their places in the file, so LOD is sub
  // node 6 and Branches sub node 7.
  const char* const top[] = {"SaveParametersToXML", "LoadParametersFromXML", "AutoSaveToC2M", "AutoSaveToObj",
                             "ReCreateTree", "GenerateRandom", "LOD", "Branches"};
  ASSERT_EQ(root.GetNSubNodes(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(root.GetSubNode(i)->GetTag(), top[i]);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(root.GetSubNode(i)->GetValue(), "");
  XmlNode* level = root.GetSubNode(7)->GetSubNode(0);
  ASSERT_NE(level, nullptr);
  EXPECT_STREQ(level->GetTag(), "OneTreeBranch");
  // Nothing is left out of the XML form: separators have their nodes, and so do members still at
  // their default, such as Sides with its 8.
  ASSERT_EQ(level->GetNSubNodes(), 46);
  for (int i = 0; i < 46; ++i) EXPECT_STREQ(level->GetSubNode(i)->GetTag(), kMembers[i].name);
  EXPECT_STREQ(level->GetSubNode(7)->GetValue(), "1");   // ShapeSeed
  EXPECT_STREQ(level->GetSubNode(1)->GetValue(), "8");   // Sides
  // Row 40 of the table is BillboardColor. Its default 0x80808080 is written as bare hexadecimal
  // digits, without a prefix.
  EXPECT_STREQ(level->GetSubNode(40)->GetValue(), "80808080");
}

// One unreadable file: text is its whole content, and name becomes the last part of the test's
// name.
struct BadFile {
  const char* name;
  const char* text;
};

// Joins the scratch directory and class registration of TreeParameters with a parameter, so each
// bad file runs as a test of its own.
class DamagedTreeFiles : public TreeParameters, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DamagedTreeFiles, AreRefusedWithTheirName) {
  const std::string path = (dir / "bad.tree.xml");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the reader opens the file.
  std::ofstream(path) << GetParam().text;
  WholeTree read;
  std::string error;
  EXPECT_FALSE(ReadTreeFile(path.c_str(), read, &error));
  // The message must contain the file's name, so that a user can tell which file was refused.
  EXPECT_NE(error.find("bad.tree.xml"), std::string::npos) << error;
}

// Four different failures: text cut off inside an element, well-formed XML with a foreign root, a
// number that does not parse, and no content at all. The names use letters alone because
// GoogleTest does not accept spaces or punctuation in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTreeFiles,
    ::testing::Values(BadFile{"Truncated", "<WholeTree><LOD>0</LOD><Branches><OneTreeBranch><Sides>4"},
                      BadFile{"OtherRoot", "<AppOptions><ShowGrid>false</ShowGrid></AppOptions>"},
                      BadFile{"BadNumber", "<WholeTree><LOD>zero</LOD></WholeTree>"},
                      BadFile{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeParameters, MissingFileIsRefused) {
  WholeTree read;
  std::string error;
  // The path is a temporary string that lives until the call returns. Only the refusal is checked
  // here, not the wording of the error.
  EXPECT_FALSE(ReadTreeFile((dir / "none.tree.xml").c_str(), read, &error));
}

TEST_F(TreeParameters, FileWithoutLevelsIsCompletedToTheTreeStructure) {
  struct Case {
    const char* text;
    int subLevels;
  };
  // The cases lack more or less of the structure: no main level, a main level without sub levels,
  // and a main level with one of its two. Each must end with two sub levels.
  const Case cases[] = {
      {"<WholeTree><LOD>0</LOD></WholeTree>", 2},
      {"<WholeTree><Branches><OneTreeBranch><Sides>5</Sides></OneTreeBranch></Branches></WholeTree>", 2},
      {"<WholeTree><Branches><OneTreeBranch><SubBranches><OneTreeBranch></OneTreeBranch></SubBranches></OneTreeBranch>"
       "</Branches></WholeTree>",
       2},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "part.tree.xml");
    std::ofstream(path) << c.text;
    WholeTree read;
    std::string error;
    ASSERT_TRUE(ReadTreeFile(path.c_str(), read, &error)) << error;
    ASSERT_EQ(read.Branches.GetAmount(), 1);
    ASSERT_EQ(read.Branches[0]->SubBranches.GetAmount(), c.subLevels);
    EXPECT_TRUE(read.Branches[0]->SubBranches[0]->Enabled);
    // In the third case the file gave the first sub level, so the added one must take the second
    // place and be disabled.
    EXPECT_FALSE(read.Branches[0]->SubBranches[1]->Enabled);
    // Seeds the file did not give are real draws, and the levels are ordinary ones.
    for (int i = 0; i < 6; ++i) {
      EXPECT_GE(*read.Branches[0]->Seeds(i), 0);
      EXPECT_LE(*read.Branches[0]->Seeds(i), 32767);
    }
    EXPECT_FALSE(read.Branches[0]->ComparisonLevel);
    const char* items[6];
    // Four tabs mean the main branch, the roots, level 1 and the entry for a new level. The array
    // has room for six, the longest list.
    EXPECT_EQ(TabItems(read, items), 4);
  }
}

// "nan" and "inf" read as numbers; a tree built from them has no place in space (it vanished from the view,
// and its files held "nan" again). Such a value takes the parameter's default, every other one stays as read.
TEST_F(TreeParameters, NumbersThatAreNotFiniteTakeTheirDefaults) {
  const std::string path = (dir / "nan.tree.xml");
  std::ofstream(path) << "<WholeTree><Branches><OneTreeBranch><Sides>5</Sides><NoiseDegree>nan</NoiseDegree>"
                         "<NoiseSharpness>0.7</NoiseSharpness><GravityFactor>-inf</GravityFactor>"
                         "<SubBranches><OneTreeBranch><RelativeRootLength>-nan</RelativeRootLength>"
                         "<BillboardScale>infinity</BillboardScale><EnableBillboards>true</EnableBillboards>"
                         "</OneTreeBranch></SubBranches></OneTreeBranch></Branches></WholeTree>";
  WholeTree read;
  std::string error;
  ASSERT_TRUE(ReadTreeFile(path.c_str(), read, &error)) << error;
  OneTreeBranch* main = read.Branches[0];
  OneTreeBranch* level = main->SubBranches[0];
  EXPECT_EQ(main->Sides, 5);
  // Compared exactly, not approximately: a finite number standing beside a bad one must not be
  // altered at all.
  EXPECT_EQ(main->NoiseSharpness, 0.7f);
  // The default 0.8 differs from the 0.5 in the slider's row, so this also shows which of the two
  // is taken.
  EXPECT_EQ(main->NoiseDegree, 0.8f);
  EXPECT_EQ(main->GravityFactor, 0.0f);
  EXPECT_EQ(level->RelativeRootLength, 0.3f);
  EXPECT_EQ(level->BillboardScale, 1.0f);
  EXPECT_TRUE(level->EnableBillboards);
  TreeMeshes meshes;
  BuildTreeMeshes(read, meshes, 30);
  // Both counts must be above zero, otherwise the loops below would have nothing to look at and
  // the test would pass without checking a vertex.
  ASSERT_GT(meshes.BranchVertices(), 0);
  ASSERT_GT(meshes.BillboardVertices(), 0);
  for (const MeshPieces* pieces : {&meshes.Branches, &meshes.Billboards})
    for (const auto& mesh : *pieces)
      for (int v = 0; v < mesh->getNVert(); ++v) {
        const float* p = static_cast<const float*>(mesh->getVertexData(v));  // the position leads each vertex
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << "vertex " << v;
      }
}

TEST_F(TreeParameters, DefaultTreeHasLevelOneAndDisabledRoots) {
  WholeTree tree;
  BuildDefaultTree(tree);
  ASSERT_EQ(tree.Branches.GetAmount(), 1);
  ASSERT_EQ(tree.Branches[0]->SubBranches.GetAmount(), 2);
  EXPECT_TRUE(tree.Branches[0]->SubBranches[0]->Enabled);
  EXPECT_FALSE(tree.Branches[0]->SubBranches[1]->Enabled);
  // A level's parent is the list that holds it, not the level above.
  EXPECT_EQ(tree.Branches[0]->SubBranches[0]->GetParent(), &tree.Branches[0]->SubBranches);
  tree.Reset(AsData(&tree));
  EXPECT_EQ(tree.Branches.GetAmount(), 0);
  EXPECT_EQ(tree.LOD, 0);
}

TEST_F(TreeParameters, GenerateRandomChangesOnlyTheSeeds) {
  WholeTree tree;
  BuildDefaultTree(tree);
  AppendLevel(tree.Branches[0]->SubBranches[0]->SubBranches);
  int32_t seed = 40000;  // outside the draws, so every seed changes
  // Four levels get 40000 to 40023, while draws lie between 0 and 32767, so no new seed can happen
  // to equal an old one.
  FixSeeds(tree.Branches[0], seed);
  const std::string path = (dir / "before.tree.xml");
  ASSERT_TRUE(tree.WriteToFile(path.c_str()));
  tree.GenerateRandom();
  // The file serves as a snapshot: reading it back gives a second tree with the old values to set
  // against the changed one.
  WholeTree before;
  std::string error;
  ASSERT_TRUE(ReadTreeFile(path.c_str(), before, &error)) << error;
  // The pairs have to name every level of the tree. One left out would keep its old seeds in the
  // snapshot, and the final comparison would fail.
  std::vector<std::pair<OneTreeBranch*, OneTreeBranch*>> pairs = {
      {before.Branches[0], tree.Branches[0]},
      {before.Branches[0]->SubBranches[0], tree.Branches[0]->SubBranches[0]},
      {before.Branches[0]->SubBranches[1], tree.Branches[0]->SubBranches[1]},
      {before.Branches[0]->SubBranches[0]->SubBranches[0], tree.Branches[0]->SubBranches[0]->SubBranches[0]}};
  for (auto [a, b] : pairs) {
    for (int i = 0; i < 6; ++i) {
      // After each seed is seen to differ, the new one is copied into the snapshot. Once that is
      // done, the byte forms can agree only if nothing but seeds was changed.
      EXPECT_NE(*a->Seeds(i), *b->Seeds(i));
      *a->Seeds(i) = *b->Seeds(i);
    }
  }
  EXPECT_EQ(TreeParameterBytes(before), TreeParameterBytes(tree));
}

TEST_F(TreeParameters, TextureIdsAreSharedByEveryLevel) {
  OneTreeBranch a, b;
  // The value belongs to the class and outlives the test, so it is put back at the end. The check
  // between uses EXPECT, which lets the restoring line run even on failure.
  const int32_t kept = OneTreeBranch::BarkTexture;
  a.BarkTexture = 7;
  EXPECT_EQ(b.BarkTexture, 7);
  OneTreeBranch::BarkTexture = kept;
}

TEST_F(TreeParameters, ClearingAListWithNullSlotsDeletesTheRest) {
  ClonesArray<OneTreeBranch> list;
  AppendLevel(list);
  // The empty slot lies between two real levels, so clearing must step over it and still reach the
  // last one.
  list.Add(nullptr);
  AppendLevel(list);
  list.Reset(AsData(&list));
  EXPECT_EQ(list.GetAmount(), 0);
  // Clearing also gives up the storage itself, not just the count.
  EXPECT_EQ(list.Values, nullptr);
  EXPECT_STREQ(list.GetClassName(), "ClassArray.OneTreeBranch");
  ClassArray<OneTreeBranch> other;
  EXPECT_STREQ(other.GetClassName(), "ClassArray.OneTreeBranch");
  // The two array classes share one class name, the one in the member table, and are told apart by
  // their kind alone.
  EXPECT_EQ(list.GetArrayKind(), 1);
  EXPECT_EQ(other.GetArrayKind(), 2);
}

}  // namespace
