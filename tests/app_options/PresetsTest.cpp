// Presets: the file form (golden text and round trip), capturing the live pen state, applying a preset to
// it, pen and strip references, and reading preset files with replace and append.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ClassEngine/XmlNode.h"
#include "FakeShell.h"
#include "app_services/PictureProjection.h"
#include "app_options/AppOptions.h"
#include "app_options/Presets.h"
#include "support/TestSupport.h"
#include "platform/win/ReplacementFile.h"

namespace {

// Settings of a fill tool, as the fill tool's reflected object would carry them.
class FakeFill : public BaseClass {
  CLASS_ENGINE_CLASS(FakeFill)
  int32_t Mode = 0;
  float Tolerance = 0.5f;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    // The registered names become the element names in a preset's Filler text, so "Mode" here has
    // to match the fragments used in the tests below.
    RegisterValueMember<_int>(this, &Mode, "Mode");
    RegisterValueMember<_float>(this, &Tolerance, "Tolerance");
  }
};

// Tests the preset list against a fake shell that holds the live pen, strip, material and colour
// state. The manager, the name counter and the picture mapping are shared by the whole process, so
// SetUp and TearDown clear them between them. Capturing copies live state into a new preset and
// saves the list. Applying goes the other way, governed by the preset's flags.
class Presets : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  FakeShell shell;
  FakeFill fill;
  PresetsManager& store = ThePresetsManager();

  void SetUp() override {
    AppOptions::RestoreDefaults();
    store.Presets.DeleteElements();
    // New presets are named from this counter, so it starts at 1 to make "Preset #1" predictable.
    PresetCounter = 1;
    // Pens 0..7: 2 and 6 are image pens named "stone", the rest procedural.
    for (int i = 0; i < 8; ++i) shell.pens.push_back(FakePen{i == 2 || i == 6, "stone", 100 + i});
    shell.strips = {FakePen{false, "", -1}, FakePen{true, "rope", 200}, FakePen{false, "", 201}};
    shell.materials = {300, 301};
    shell.fill = &fill;
  }
  void TearDown() override {
    store.Presets.DeleteElements();
    PictureMatrix = Matrix4D();
    PictureMappingType = 0;
  }
  OnePreset* Add(const char* name) {
    auto* p = new OnePreset;
    p->Name = name;
    p->SetParent(&store.Presets);
    store.Presets.Add(p);
    return p;
  }
};

TEST_F(Presets, FileFormGolden) {
  OnePreset* p = Add("stone & <mud>");
  p->Sets.StoreColors = true;
  p->ShapeName = "#3";
  p->Radius = 12.5f;
  // Colours in presets are signed integers and are written in decimal, unlike the hex colours of
  // the options file. 0xFF000000 becomes -16777216, and 0x00332211 becomes 3351057.
  p->Color = int32_t(0xFF000000u);
  p->Color2 = 0x00332211;
  p->MtlIndex = 1;
  // The matrix is stored row by row, so index 9 = 2 * 4 + 1 is row 2, column 1, and appears in the
  // file as M21.
  p->M[9] = 2.0f;
  p->Filler = "<FakeFill>\n <Mode>2</Mode>\n</FakeFill>\n";
  ASSERT_TRUE(SaveToXmlFile(&store, "one.preset"));
  const std::string text = dir.Read("one.preset");
  // The text is compared exactly, including the one-space indent per level and the escapes, which
  // end without a semicolon. Start, end and two places between are checked separately, so the rest
  // of the matrix need not be spelled out.
  const std::string expectedStart =
      "<PresetsManager>\n"
      " <Presets>\n"
      "  <OnePreset>\n"
      "   <Name>stone &amp &ltmud&gt</Name>\n"
      "   <RPens></RPens>\n"
      "   <Sets>\n"
      "    <StorePenShape>true</StorePenShape>\n"
      "    <StoreStrip>true</StoreStrip>\n"
      "    <StoreRadius>true</StoreRadius>\n"
      "    <StoreDepth>true</StoreDepth>\n"
      "    <StoreFocal>true</StoreFocal>\n"
      "    <StoreSmooth>true</StoreSmooth>\n"
      "    <StoreColors>true</StoreColors>\n"
      "    <StoreOpacity>true</StoreOpacity>\n"
      "    <StoreSpecular>true</StoreSpecular>\n"
      "    <StoreSpeclOpacity>true</StoreSpeclOpacity>\n"
      "    <StoreMaterial>true</StoreMaterial>\n"
      "    <StoreFillPattern>false</StoreFillPattern>\n"
      "   </Sets>\n"
      "   <ShapeName>#3</ShapeName>\n"
      "   <StripName></StripName>\n"
      "   <Radius>12.500000</Radius>\n"
      "   <Depth>0.000000</Depth>\n"
      "   <Focal>0.000000</Focal>\n"
      "   <Smooth>0.000000</Smooth>\n"
      "   <Color>-16777216</Color>\n"
      "   <Color2>3351057</Color2>\n";
  EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
  EXPECT_NE(text.find("   <M20>0.000000</M20>\n   <M21>2.000000</M21>\n"), std::string::npos);
  EXPECT_NE(text.find("   <EnableFillPattern>false</EnableFillPattern>\n   <Filler>&ltFakeFill&gt"),
            std::string::npos);
  const std::string end =
      "   <Filler>&ltFakeFill&gt\n &ltMode&gt2&lt/Mode&gt\n&lt/FakeFill&gt\n</Filler>\n"
      "  </OnePreset>\n </Presets>\n</PresetsManager>\n";
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST_F(Presets, RoundTrip) {
  OnePreset* a = Add("A");
  a->Color = int32_t(0xFF000000u);
  a->M[9] = 2.0f;
  a->M[3] = -1.5f;
  a->Filler = "<FakeFill>\n <Mode>2</Mode>\n</FakeFill>\n";
  a->Sets.StoreFillPattern = true;
  a->EnableFillPattern = true;
  OnePreset* b = Add("B");
  for (const char* ref : {"#3", "stone"}) {
    auto* r = new OneRandomPen;
    r->Name = ref;
    b->RPens.Add(r);
  }
  b->StripName = "rope";
  ASSERT_TRUE(SaveToXmlFile(&store, "Presets.xml"));
  // This deletes the presets that a and b point to. Both are assigned again from the loaded list
  // before they are next used.
  store.Presets.DeleteElements();
  ASSERT_TRUE(store.LoadFile("Presets.xml", true));
  ASSERT_EQ(store.Presets.NValues, 2);
  a = store.Presets[0];
  b = store.Presets[1];
  EXPECT_EQ(uint32_t(a->Color), 0xFF000000u);
  EXPECT_FLOAT_EQ(a->M[9], 2.0f);
  EXPECT_FLOAT_EQ(a->M[3], -1.5f);
  // The text saved above ended in a line break after its closing tag. The parser drops that one
  // and keeps the inner ones.
  EXPECT_STREQ(a->Filler.c_str(), "<FakeFill>\n <Mode>2</Mode>\n</FakeFill>") << "restored by the parser";
  EXPECT_TRUE(a->Sets.StoreFillPattern);
  EXPECT_TRUE(a->EnableFillPattern);
  EXPECT_EQ(a->RPens.NValues, 0);
  ASSERT_EQ(b->RPens.NValues, 2);
  EXPECT_STREQ(b->RPens[1]->Name.c_str(), "stone");
  // Previews resolved at load: "#3" is pen 3, "stone" the last image pen of that name.
  EXPECT_EQ(b->RPens[0]->PenPreview, 103);
  EXPECT_EQ(b->RPens[1]->PenPreview, 106);
  EXPECT_EQ(b->StripPreview, 200);
  // The material index was never set, so it is 0, and the preview is that of the first material.
  EXPECT_EQ(b->MaterialPreview, 300);
}

TEST_F(Presets, MissingFlagKeepsItsValue) {
  dir.Write("old.preset",
            "<PresetsManager><Presets><OnePreset><Name>old</Name><Sets><StoreColors>true</StoreColors></Sets>"
            "</OnePreset></Presets></PresetsManager>");
  // The file gives just one flag. The others keep what the constructor set, which is false for
  // StoreFillPattern but true for StoreMaterial, so a missing flag must not be read as false.
  ASSERT_TRUE(store.LoadFile("old.preset", true));
  ASSERT_EQ(store.Presets.NValues, 1);
  EXPECT_TRUE(store.Presets[0]->Sets.StoreColors);
  EXPECT_FALSE(store.Presets[0]->Sets.StoreFillPattern) << "as constructed";
  EXPECT_TRUE(store.Presets[0]->Sets.StoreMaterial);
}

TEST_F(Presets, CaptureNamesNewestFirstAndSaves) {
  // Pen 6 is an image pen and is recorded by name. Pen 4, used for the second preset, has no image
  // and is recorded by number as "#4".
  shell.SetCurrentPen(6);
  shell.SetCurrentStrip(1);
  shell.SetPenValue(OptionsShell::Radius, 20);
  const float green[4] = {0, 1, 0, 1};
  shell.SetLiveColor(0, green);
  shell.SelectMaterial(1);
  PictureMatrix = Matrix4D();
  PictureMatrix.m[2][1] = 4.0f;
  PictureMappingType = 1;
  fill.Mode = 3;
  ASSERT_TRUE(store.AddCurrent());
  shell.SetCurrentPen(4);
  // There are eight pens, so 99 refers to none and is left out. The other two keep their order.
  shell.RandomPens() = {4, 99, 1};
  ASSERT_TRUE(store.AddCurrent());
  ASSERT_EQ(store.Presets.NValues, 2);
  OnePreset* second = store.Presets[0];
  OnePreset* first = store.Presets[1];
  EXPECT_STREQ(first->Name.c_str(), "Preset #1");
  EXPECT_STREQ(second->Name.c_str(), "Preset #2");
  EXPECT_STREQ(first->ShapeName.c_str(), "stone");
  EXPECT_STREQ(second->ShapeName.c_str(), "#4");
  EXPECT_STREQ(first->StripName.c_str(), "rope");
  EXPECT_EQ(first->StripPreview, 200);
  EXPECT_FLOAT_EQ(first->Radius, 20);
  EXPECT_EQ(uint32_t(first->Color), 0xFF00FF00u);
  EXPECT_EQ(first->MtlIndex, 1);
  EXPECT_EQ(first->MaterialPreview, 301);
  EXPECT_EQ(first->MappingType, 1);
  EXPECT_FLOAT_EQ(first->M[9], 4.0f);
  // The colour was captured above although this flag is off. The flags decide what Apply uses, so
  // switching it on later brings the colour into play.
  EXPECT_FALSE(first->Sets.StoreColors);
  EXPECT_NE(std::string(first->Filler.c_str()).find("<Mode>3</Mode>"), std::string::npos);
  ASSERT_EQ(second->RPens.NValues, 2) << "an index outside the pen list is skipped";
  EXPECT_STREQ(second->RPens[0]->Name.c_str(), "#4");
  EXPECT_STREQ(second->RPens[1]->Name.c_str(), "#1");
  // The file holds the newest first.
  const std::string text = dir.Read("Presets.xml");
  EXPECT_LT(text.find("Preset #2"), text.find("Preset #1"));
}

TEST_F(Presets, ApplyFollowsTheFlags) {
  OnePreset* p = Add("P");
  p->Radius = 9;
  p->Depth = 0.25f;
  p->Smooth = 3;
  p->Color = int32_t(0xFF0000FFu);  // blue in the low byte
  p->MtlIndex = 1;
  p->M[9] = 7.0f;
  p->MappingType = 2;
  p->Filler = "<FakeFill>\n <Mode>5</Mode>\n</FakeFill>\n";
  p->Sets.StoreSmooth = false;  // not consulted: depth carries the smoothing
  store.Apply(0);
  EXPECT_FLOAT_EQ(shell.GetPenValue(OptionsShell::Radius), 9);
  EXPECT_FLOAT_EQ(shell.GetPenValue(OptionsShell::Smooth), 3);
  float c[4];
  shell.GetLiveColor(0, c);
  // 0.25 is the blue the live colour held before Apply. The preset's blue would have made it 1.
  EXPECT_FLOAT_EQ(c[0], 0.25f) << "StoreColors false leaves the colour";
  EXPECT_EQ(shell.CurrentMaterial(), 1);
  EXPECT_FLOAT_EQ(PictureMatrix.m[2][1], 7.0f);
  EXPECT_EQ(PictureMappingType, 2);
  EXPECT_EQ(fill.Mode, 5);
  // The rebuild comes last so that the tool panel is built from the values just applied.
  EXPECT_EQ(shell.calls.back(), "rebuild tool panel");

  p->Sets.StoreColors = true;
  // This one flag governs the material, the picture matrix and the fill settings. M[9] and the
  // filler get new values first, so finding the old 7 and 5 afterwards proves that they were not
  // applied.
  p->Sets.StoreMaterial = false;
  p->M[9] = 1.0f;
  p->Filler = "<FakeFill>\n <Mode>6</Mode>\n</FakeFill>\n";
  store.Apply(0);
  shell.GetLiveColor(0, c);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(PictureMatrix.m[2][1], 7.0f) << "the material, matrix and fill tool stay";
  EXPECT_EQ(fill.Mode, 5);

  // With one preset in the list, 1 is the first index past its end.
  store.Apply(1);  // outside the list: nothing
  store.Apply(-1);
}

TEST_F(Presets, AnEmptyOrBrokenFillerLeavesTheFillTool) {
  // The second text breaks off after Mode was given as 2, yet Mode has to stay 4, so a partly read
  // filler is not applied. Tolerance is set to 0.9, away from its constructed 0.5, to reveal a
  // reset to defaults as well.
  for (const char* filler : {"", "<FakeFill><Mode>2</Mo"}) {
    store.Presets.DeleteElements();
    OnePreset* p = Add("P");
    p->Filler = filler;
    fill.Mode = 4;
    fill.Tolerance = 0.9f;
    store.Apply(0);
    EXPECT_EQ(fill.Mode, 4) << filler;
    EXPECT_FLOAT_EQ(fill.Tolerance, 0.9f) << filler;
  }
}

TEST_F(Presets, RandomPensFromReferences) {
  // Applying replaces the old random list {1, 2} and makes the last reference, pen 5, current. The
  // pen that was current beforehand is left out of the new list: starting from 7 gives {3, 5},
  // starting from 3 gives {5}.
  struct Case {
    int current;
    std::vector<int32_t> random;
    int after;
  } cases[] = {{7, {3, 5}, 5}, {3, {5}, 5}};
  for (const Case& c : cases) {
    store.Presets.DeleteElements();
    OnePreset* p = Add("R");
    for (const char* ref : {"#3", "#5"}) {
      auto* r = new OneRandomPen;
      r->Name = ref;
      p->RPens.Add(r);
    }
    shell.SetCurrentPen(c.current);
    shell.RandomPens() = {1, 2};
    store.Apply(0);
    EXPECT_EQ(shell.RandomPens(), c.random) << c.current;
    EXPECT_EQ(shell.CurrentPen(), c.after);
  }
}

TEST_F(Presets, References) {
  // After "#" the leading digits are read and the rest is ignored, so "#3x" is 3 and a bare "#" is
  // 0. Numbers outside pens 0 to 7 give -1, even one too large for an int. Names match by case,
  // and the last matching image pen wins.
  const std::pair<const char*, int> pens[] = {{"#3", 3}, {"#", 0},      {"#3x", 3},      {"#8", -1},
                                              {"#99999999999999", -1}, {"stone", 6}, {"Stone", -1}, {"", -1}};
  for (const auto& [ref, index] : pens) EXPECT_EQ(ResolvePenRef(ref), index) << ref;
  EXPECT_EQ(ResolveStripRef("rope"), 1);
  EXPECT_EQ(ResolveStripRef("#1"), -1) << "strips are named only";
  _str name;
  GetPenRefName(2, &name, false);
  EXPECT_STREQ(name.c_str(), "stone");
  // With false as the last argument, a pen without an image yields an empty name rather than a
  // numbered reference.
  GetPenRefName(3, &name, false);
  EXPECT_STREQ(name.c_str(), "");
  // A strip that names nothing selects strip 0.
  shell.SetCurrentStrip(1);
  SelectStripByRef("gone");
  EXPECT_EQ(shell.CurrentStrip(), 0);
  SelectStripByRef("rope");
  EXPECT_EQ(shell.CurrentStrip(), 1);
}

TEST_F(Presets, AppendPutsTheFilesPresetsFirst) {
  Add("file 1");
  Add("file 2");
  ASSERT_TRUE(SaveToXmlFile(&store, "set.preset"));
  store.Presets.DeleteElements();
  Add("mine");
  // False means append: the loaded presets go in front of those already in the list, and "mine"
  // moves from index 0 to 2.
  ASSERT_TRUE(store.LoadFile("set.preset", false));
  ASSERT_EQ(store.Presets.NValues, 3);
  EXPECT_STREQ(store.Presets[0]->Name.c_str(), "file 1");
  EXPECT_STREQ(store.Presets[2]->Name.c_str(), "mine");
  EXPECT_FALSE(store.LoadFile("missing.preset", false));
  EXPECT_EQ(store.Presets.NValues, 3) << "append of an unreadable file changes nothing";
  dir.Write("broken.preset", "<PresetsManager><Presets><OnePreset><Name>x</Na");
  EXPECT_FALSE(store.LoadFile("broken.preset", false));
  EXPECT_EQ(store.Presets.NValues, 3);
}

TEST_F(Presets, AFailedWriteKeepsTheOldFileAndSaysSo) {
  Add("kept");
  ASSERT_TRUE(SaveToXmlFile(&store, "Presets.xml"));
  const std::string before = dir.Read("Presets.xml");
  platform::FailReplacementsForTests("Presets.xml");
  // AddCurrent changes the list before it saves, so its result reports on the file alone. False
  // here means that the preset exists in memory but is not on disk.
  EXPECT_FALSE(store.AddCurrent());
  // The forced failure would otherwise carry over to later tests that save under this name.
  platform::FailReplacementsForTests(nullptr);
  EXPECT_EQ(dir.Read("Presets.xml"), before);
  EXPECT_EQ(store.Presets.NValues, 2) << "the new preset stays in the list";
}

}  // namespace
