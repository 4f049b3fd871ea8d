// The bake settings: member mask, the preset file round trip and the refusal of a damaged preset.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ClassEngine/XmlNode.h"
#include "app_options/AppOptions.h"
#include "tools/BakeParams.h"

namespace {

// Checks how the bake settings choose their visible rows, what values they start with, and how
// they travel through an XML preset. A preset test fills or damages a file in a scratch directory
// and loads it into a fresh BakeParams, so whatever appears there came from the file. The normal
// map convention is part of the preset but lives in the global AppOptions::NMAP_EXPORT_TYPE. The
// fixture therefore saves it before each test and puts it back afterwards.
class BakeParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's files. Tests
    // within one process reuse the path, which TearDown empties.
    dir = std::filesystem::temp_directory_path() / ("bake_params_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    keptConvention = AppOptions::NMAP_EXPORT_TYPE;
  }
  void TearDown() override {
    AppOptions::NMAP_EXPORT_TYPE = keptConvention;
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, so cleaning up cannot
    // fail a test.
    std::filesystem::remove_all(dir, ec);
  }
  std::string File(const char* name) { return (dir / name).string(); }
  // A file that cannot be opened gives an empty string, so a search for a tag in it fails visibly.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir;
  int32_t keptConvention = 0;
};

TEST_F(BakeParamsTest, MaskFollowsTheMeshSourceAndSmoothing) {
  const struct {
    bool current, smooth;
    uint32_t mask;
  } cases[] = {{false, false, 6}, {false, true, 5}, {true, false, 10}, {true, true, 9}};
  for (auto c : cases) {
    BakeParams p;
    p.UseCurrentLoPolyMesh = c.current;
    p.SmoothMesh = c.smooth;
    EXPECT_EQ(p.GetMemberMask(), c.mask) << c.current << c.smooth;
  }
  // Which rows the mask shows: MeshName (4), UseOriginalPositions (8), the smoothing rows (1), the notice (2).
  BakeParams p;
  p.RegisterMembers();
  ClassDescriptor* descriptor = p.GetClassDescriptor();
  ASSERT_NE(descriptor, nullptr);
  auto find = [&](const char* name) -> MemberDescriptor* {
    for (int32_t i = 0; i < descriptor->Members.GetAmount(); ++i)
      if (std::strcmp(descriptor->Members.Values[i]->Name, name) == 0) return descriptor->Members.Values[i];
    return nullptr;
  };
  // ColorMap has all bits set and so shares one with each of the four masks above.
  const struct {
    const char* member;
    uint32_t group;
  } rows[] = {{"MeshName", 4},
              {"UseOriginalPositions", 8},
              {"PreservePositionsWhileSmoothing", 1},
              {"DisplcementMap", 1},
              {"DISP_UNAVAILABLE", 2},
              {"ColorMap", 0xFFFFFFFF}};
  for (auto r : rows) {
    MemberDescriptor* d = find(r.member);
    // ASSERT, not EXPECT: a member that was not found is null and must not reach the next line.
    ASSERT_NE(d, nullptr) << r.member;
    EXPECT_EQ(d->Mask, r.group) << r.member;
  }
}

TEST_F(BakeParamsTest, DefaultsAreTheStaticStartValues) {
  BakeParams p;
  EXPECT_EQ(p.TexSizeX, 1);
  EXPECT_EQ(p.TexSizeY, 1);
  // The size members hold a step, not pixels: 0 stands for 512, 1 for 1024 and 3 for 4096.
  EXPECT_EQ(p.Width(), 1024);
  EXPECT_FLOAT_EQ(p.InScanDepth, 12.0f);
  EXPECT_FLOAT_EQ(p.OutScanDepth, 12.0f);
  EXPECT_TRUE(p.CreatePadding);
  EXPECT_FALSE(p.UseCurrentLoPolyMesh);
  EXPECT_FALSE(p.SmoothMesh);
}

TEST_F(BakeParamsTest, PresetRoundTripsUnderTheRegisteredNames) {
  BakeParams p;
  p.MeshName = "low.obj";
  // With smoothing on and a mesh file as source the mask is 5, which covers the MeshName and
  // DisplcementMap rows looked for in the file below.
  p.SmoothMesh = true;
  p.TexSizeX = 3;
  p.TexSizeY = 0;
  p.InScanDepth = 4.5f;
  p.OutScanDepth = 0.25f;
  p.CreatePadding = false;
  p.ColorMap = "out\\c.tga";
  p.TangentNormalMap = "out\\n.png";
  p.StoreSpecularToTSNM = true;
  p.DisplcementMap = "out\\d.tif";
  AppOptions::NMAP_EXPORT_TYPE = 1;
  const std::string path = File("BakeTexture.xml");
  ASSERT_TRUE(p.WriteToFile(path.c_str()));
  const std::string text = Read(path);
  // The file holds readable values: step 3 is written as 4096 and convention 1 as NM_MAYA. The "<"
  // that ends each string makes the whole value match, not just its beginning.
  for (const char* tag : {"<UseCurrentLoPolyMesh>false<", "<MeshName>low.obj<", "<DisplcementMap>out\\d.tif<", "<TexSizeX>4096<",
                          "<NMAP_EXPORT_TYPE>NM_MAYA<", "<CreatePadding>false<"})
    EXPECT_NE(text.find(tag), std::string::npos) << tag << "\n" << text;

  // Set away from the written value, so that the 1 expected after loading can come from the file
  // alone.
  AppOptions::NMAP_EXPORT_TYPE = 0;
  BakeParams q;
  std::string error;
  ASSERT_TRUE(q.LoadPreset(path.c_str(), &error)) << error;
  EXPECT_FALSE(q.UseCurrentLoPolyMesh);
  EXPECT_STREQ(q.MeshName.c_str(), "low.obj");
  EXPECT_TRUE(q.SmoothMesh);
  EXPECT_EQ(q.TexSizeX, 3);
  EXPECT_EQ(q.TexSizeY, 0);
  EXPECT_FLOAT_EQ(q.InScanDepth, 4.5f);
  EXPECT_FLOAT_EQ(q.OutScanDepth, 0.25f);
  EXPECT_FALSE(q.CreatePadding);
  EXPECT_STREQ(q.ColorMap.c_str(), "out\\c.tga");
  EXPECT_STREQ(q.TangentNormalMap.c_str(), "out\\n.png");
  EXPECT_TRUE(q.StoreSpecularToTSNM);
  EXPECT_STREQ(q.DisplcementMap.c_str(), "out\\d.tif");
  EXPECT_EQ(AppOptions::NMAP_EXPORT_TYPE, 1);

  // Onto the painted model's polygons: the file holds the rows the dialog shows then.
  BakeParams r;
  // This source gives mask 10, whose bit 8 covers UseOriginalPositions.
  r.UseCurrentLoPolyMesh = true;
  r.UseOriginalPositions = true;
  ASSERT_TRUE(r.WriteToFile(path.c_str()));
  EXPECT_NE(Read(path).find("<UseOriginalPositions>true<"), std::string::npos);
  BakeParams s;
  ASSERT_TRUE(s.LoadPreset(path.c_str(), &error)) << error;
  EXPECT_TRUE(s.UseCurrentLoPolyMesh);
  EXPECT_TRUE(s.UseOriginalPositions);
}

TEST_F(BakeParamsTest, AMissingPresetChangesNothingAndIsNoError) {
  BakeParams p;
  // Differs from the start value of 12, so a load that reset the settings to their defaults would
  // show.
  p.InScanDepth = 3;
  std::string error;
  EXPECT_TRUE(p.LoadPreset(File("none.xml").c_str(), &error));
  EXPECT_FLOAT_EQ(p.InScanDepth, 3.0f);
  EXPECT_TRUE(error.empty());
}

TEST_F(BakeParamsTest, AWrongValueIsReportedAndTheSettingsAreKept) {
  const struct {
    const char* body;
    const char* mentions;
  } cases[] = {
      {"<InScanDepth>deep</InScanDepth>", ""},
      {"<TexSizeX>3000</TexSizeX>", "TexSizeX"},
      {"<NMAP_EXPORT_TYPE>NM_OTHER</NMAP_EXPORT_TYPE>", "NMAP_EXPORT_TYPE"},
      {"<OutScanDepth>-2</OutScanDepth>", "depth"},
      {"<Unknown>1</Unknown>", ""},
      {"<CreatePadding>false", ""},  // cut short
  };
  for (auto c : cases) {
    const std::string path = File("bad.xml");
    {
      // The inner block closes the stream, which puts the text on disk before LoadPreset opens the
      // file.
      std::ofstream out(path);
      // Three good elements stand before the bad one, each with a value unlike the start state. A
      // loader that applied elements as it read them would leave SmoothMesh true, TexSizeY at 2 or
      // the convention at 1.
      out << "<BakeParams><SmoothMesh>true</SmoothMesh><NMAP_EXPORT_TYPE>NM_MAYA</NMAP_EXPORT_TYPE>"
          << "<TexSizeY>2048</TexSizeY>" << c.body << "</BakeParams>";
    }
    // The convention is global and outlives each round's BakeParams, so it is reset for every
    // case.
    AppOptions::NMAP_EXPORT_TYPE = 0;
    BakeParams p;
    std::string error;
    EXPECT_FALSE(p.LoadPreset(path.c_str(), &error)) << c.body;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    // Nothing of the file was taken, the good elements before the bad one neither.
    EXPECT_FALSE(p.SmoothMesh) << c.body;
    EXPECT_EQ(p.TexSizeY, 1) << c.body;
    EXPECT_FLOAT_EQ(p.InScanDepth, 12.0f);
    EXPECT_FLOAT_EQ(p.OutScanDepth, 12.0f);
    EXPECT_EQ(AppOptions::NMAP_EXPORT_TYPE, 0) << c.body;
  }
}

}  // namespace
