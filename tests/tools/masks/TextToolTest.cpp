// The text tool: its stored file (raw font record, bounded counts), the stroke's scale from the text's
// aspect, the profile read from the rendered text, and the rendered text itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "support/TestSupport.h"
#include "tools/MemberOrder.h"
#include "tools/CurveStroke.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tools/masks/TextTool.h"

namespace {

const Vector3D kUp(0, 0, 1);

CurvePointLists SampleLists() {
  CurvePointLists lists;
  lists.Positions = {Vector3D(1, 2, 3), Vector3D(4, 5, 6)};
  lists.Normals = {Vector3D(0, 0, 1), Vector3D(0, 1, 0)};
  lists.Radii = {7, 8};
  lists.Depths = {0.5f, 0.25f};
  return lists;
}

LOGFONTA OddFont() {
  LOGFONTA font;
  font.lfHeight = -40;
  font.lfEscapement = 123456;  // fields the tool never reads stay as stored
  font.lfWeight = 700;
  font.lfQuality = 2;
  font.lfPitchAndFamily = 0x31;
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  return font;
}

std::vector<uint8_t> Bytes(MemoryBinStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size()); }

bool Read(const std::vector<uint8_t>& bytes, CurvePointLists& lists, LOGFONTA& font, std::string& text) {
  MemoryBinStream in;
  in.Write(bytes.data(), int32_t(bytes.size()));
  in.SetReadPos(0);
  std::string error;
  return ReadTextFile(in, int32_t(bytes.size()), lists, font, text, &error);
}

TEST(TextFile, RoundTripKeepsTheRawFontRecordAndTheLayout) {
  MemoryBinStream out;
  const LOGFONTA font = OddFont();
  WriteTextFile(out, SampleLists(), font, "Hello, text");
  const std::vector<uint8_t> bytes = Bytes(out);
  ASSERT_EQ(bytes.size(), 8u + 2 * 32 + 60 + 4 + 11);
  // "TEXT" read most significant byte first, then n = 2 and the first position's x = 1.0f.
  const uint8_t head[] = {0x54, 0x58, 0x45, 0x54, 2, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(0, std::memcmp(bytes.data(), head, sizeof(head)));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 72, &font, 60));
  const uint8_t length[] = {11, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes.data() + 132, length, 4));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 136, "Hello, text", 11));

  CurvePointLists lists;
  LOGFONTA back;
  std::string text;
  ASSERT_TRUE(Read(bytes, lists, back, text));
  EXPECT_EQ(0, std::memcmp(&back, &font, 60));
  EXPECT_EQ(text, "Hello, text");
  ASSERT_EQ(lists.Positions.size(), 2u);
  EXPECT_EQ(lists.Positions[1].y, 5.0f);
  EXPECT_EQ(lists.Normals[1].y, 1.0f);
  EXPECT_EQ(lists.Radii[1], 8.0f);
  EXPECT_EQ(lists.Depths[0], 0.5f);
}

TEST(TextFile, BadFilesAreRefusedAndChangeNothing) {
  MemoryBinStream out;
  WriteTextFile(out, SampleLists(), OddFont(), "abc");
  const std::vector<uint8_t> good = Bytes(out);
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  std::vector<uint8_t> nan = good;
  const float bad = NAN;
  std::memcpy(nan.data() + 8, &bad, 4);
  const std::vector<std::vector<uint8_t>> cases = {
      patched(0, 0x43555256),                              // a curve file's tag
      patched(4, 3),                                       // one point more than the bytes hold
      patched(4, 0xFFFFFFFFu),                             // a count that wraps
      patched(132, 4),                                     // a text longer than the bytes
      patched(132, 0x80000000u),                           // a text length far out of range
      std::vector<uint8_t>(good.begin(), good.begin() + 100),  // cut inside the font record
      std::vector<uint8_t>(good.begin(), good.begin() + 6),    // cut inside the header
      nan,
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    CurvePointLists lists = SampleLists();
    lists.Radii[0] = 99;
    LOGFONTA font;
    font.lfHeight = 77;
    std::string text = "kept";
    EXPECT_FALSE(Read(cases[i], lists, font, text)) << "case " << i;
    EXPECT_EQ(lists.Radii[0], 99.0f) << "case " << i;
    EXPECT_EQ(font.lfHeight, 77) << "case " << i;
    EXPECT_EQ(text, "kept") << "case " << i;
  }
  // The longest text is kept whole; an empty one reads back empty.
  for (const std::string& t : {std::string(), std::string(kMaxStoredTextBytes, 'x')}) {
    MemoryBinStream s;
    WriteTextFile(s, SampleLists(), OddFont(), t);
    CurvePointLists lists;
    LOGFONTA font;
    std::string text = "old";
    ASSERT_TRUE(Read(Bytes(s), lists, font, text));
    EXPECT_EQ(text, t);
  }
}

TEST(TextFile, ToolSavesAndLoadsCurveFontAndText) {
  testing_support::ScratchDir dir;
  const std::string path = dir.path() + "/one.text";
  TextTool tool;
  const LOGFONTA savedFont = TextTool::TextFont;
  const _str savedText = TextTool::TypeTextThere;
  tool.SetLists(SampleLists());
  TextTool::TextFont = OddFont();
  TextTool::TypeTextThere = "Stored";
  tool.SaveData(path.c_str());

  tool.ClearPoints();
  TextTool::TextFont = LOGFONTA();
  TextTool::TypeTextThere = "other";
  ASSERT_TRUE(tool.LoadData(path.c_str()));
  EXPECT_EQ(tool.Count(), 2);
  EXPECT_EQ(std::string(TextTool::TypeTextThere.c_str()), "Stored");
  const LOGFONTA odd = OddFont();
  EXPECT_EQ(0, std::memcmp(&TextTool::TextFont, &odd, 60));

  // A file of the curve tool is refused: the text tool's curve stays.
  {
    FileWriteBinStream curve((dir.path() + "/c.text").c_str());
    WriteCurveFile(curve, CurvePointLists{});
    ASSERT_TRUE(curve.Close());
  }
  EXPECT_FALSE(tool.LoadData((dir.path() + "/c.text").c_str()));
  EXPECT_EQ(tool.Count(), 2);
  TextTool::TextFont = savedFont;
  TextTool::TypeTextThere = savedText;
}

TEST(TextTool, DefaultsNamesAndRadiusFactor) {
  EXPECT_EQ(TextTool::TextFont.lfHeight, -32);
  EXPECT_STREQ(TextTool::TextFont.lfFaceName, "Times New Roman");
  EXPECT_STREQ(TextTool::TypeTextThere.c_str(), "Some text");
  TextTool tool;
  EXPECT_STREQ(tool.GetWorkHintKey(), "TEXT_TOOL_HINT_ADD_POINT");
  tool.AppendPoint(Vector3D(0, 0, 0), kUp, 1, 1);
  EXPECT_STREQ(tool.GetWorkHintKey(), "TEXT_TOOL_HINT_WORKHINT");
  _str name, ext;
  tool.GetDataNames(name, ext);
  EXPECT_STREQ(name.c_str(), "Text");
  EXPECT_STREQ(ext.c_str(), "text");

  // 100 x 20 pixels over a curve 10 radii long: factor 1; twice as long, 2.
  EXPECT_FLOAT_EQ(TextRadiusFactor(100, 20, 10), 1.0f);
  EXPECT_FLOAT_EQ(TextRadiusFactor(100, 20, 20), 2.0f);
  EXPECT_EQ(TextRadiusFactor(0, 20, 10), 0.0f);
  for (auto [v, side] : {std::pair{0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {128, 128}})
    EXPECT_EQ(TextTextureSide(v), side) << v;
}

TEST(TextTool, LengthInRadiiOfAStraightCurve) {
  TextTool tool;
  tool.AppendPoint(Vector3D(0, 0, 0), kUp, 2, 1);
  tool.AppendPoint(Vector3D(20, 0, 0), kUp, 2, 1);
  tool.RebuildPath();
  EXPECT_NEAR(tool.LengthInRadii(), 10.0f, 0.05f);
  TextTool one;
  one.AppendPoint(Vector3D(0, 0, 0), kUp, 2, 1);
  EXPECT_EQ(one.LengthInRadii(), 0.0f);
}

TEST(TextTool, ProfileIsZeroOnTheEdgesAndReadsTheTextInside) {
  TextTool tool;
  tool.Image.Width = 4;
  tool.Image.Height = 4;
  tool.Image.Pixels = new uint32_t[16];
  for (int i = 0; i < 16; ++i) tool.Image.Pixels[i] = 0xFFFFFFFFu;
  tool.Fu = tool.Fv = 1;
  StrokeTarget target;
  for (auto [u, v] : {std::pair{0.0f, 0.5f}, {1.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.1f, 0.5f}, {0.5f, 1.5f}})
    EXPECT_EQ(tool.ProfileAt(&target, u, v), 0.0f) << u << " " << v;
  target.PenU = target.PenV = 0.7f;
  EXPECT_NEAR(tool.ProfileAt(&target, 0.5f, 0.5f), 1.0f, 1e-5f);
  EXPECT_EQ(target.PenU, 0.0f);
  EXPECT_EQ(target.PenV, 0.0f);
  tool.Image.Free();
}

class TextSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPenState();
    CurveStrokeHooks = CurveStrokeAccess{};
    PolyMesh& model = GetPolyMesh();
    model_test::BuildPaintedSheet(model, 2, 2, 4096);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
    saved = TextTexture;
    Seen.clear();
    Weighed.clear();
  }
  void TearDown() override {
    CurveStrokeHooks = CurveStrokeAccess{};
    TextTexture = saved;
    CurveTool::CurveDepthModulator = CurveTool::CurveRadiusModulator = CurveTool::CurveOpacityModulator = 1.0f;
    GetPolyMesh().ClearBackups();
    GetPolyMesh().Clear(false);
    ResetPenState();
  }
  TextTextureState saved;
  static inline std::vector<std::pair<float, float>> Seen;  // depth and radius modulators during the stroke
  static inline std::vector<std::pair<Vector3D, float>> Weighed;  // texels reached and the text's weight there
};

TEST_F(TextSheetTest, EnterScalesTheStrokeAndRestoresTheModulators) {
  CurveStrokeHooks.CollectBox = [](const AABoundBox&, std::vector<int32_t>& faces) {
    for (int32_t f = 0; f < GetPolyMesh().FaceRecords.GetAmount(); ++f) faces.push_back(f);
  };
  CurveStrokeHooks.DrawTexel = [](const CurveStrokeTexel&) {
    Seen.emplace_back(CurveTool::CurveDepthModulator, CurveTool::CurveRadiusModulator);
  };
  TextTool tool;
  tool.AppendPoint(Vector3D(500, 1000, 0), kUp, 100, 10);
  tool.AppendPoint(Vector3D(1500, 1000, 0), kUp, 100, 10);
  tool.RebuildPath();
  const float L = tool.LengthInRadii();
  ASSERT_NEAR(L, 10.0f, 0.1f);
  TextTexture.Width = 100;
  TextTexture.Height = 20;
  CurveTool::CurveDepthModulator = 0.8f;
  CurveTool::CurveRadiusModulator = 1.5f;
  CurveTool::CurveOpacityModulator = 0.7f;
  tool.Image.Width = 128;
  tool.Image.Height = 32;
  tool.Image.Pixels = new uint32_t[128 * 32]();
  EXPECT_TRUE(tool.ApplyCopiedText());
  ASSERT_FALSE(Seen.empty());
  EXPECT_FLOAT_EQ(Seen[0].first, 0.8f * 0.25f);
  EXPECT_NEAR(Seen[0].second, 1.5f * TextRadiusFactor(100, 20, L), 1e-5f);
  EXPECT_FLOAT_EQ(tool.Fu, 100.0f / 128);
  EXPECT_FLOAT_EQ(tool.Fv, 20.0f / 32);
  EXPECT_EQ(CurveTool::CurveDepthModulator, 0.8f);
  EXPECT_EQ(CurveTool::CurveRadiusModulator, 1.5f);
  EXPECT_EQ(CurveTool::CurveOpacityModulator, 0.7f);
  EXPECT_EQ(tool.Image.Pixels, nullptr);

  // An empty text (no pixels) applies nothing; Enter is still taken.
  Seen.clear();
  TextTexture.Width = 0;
  tool.Image.Width = tool.Image.Height = 4;
  tool.Image.Pixels = new uint32_t[16]();
  EXPECT_TRUE(tool.ApplyCopiedText());
  EXPECT_TRUE(Seen.empty());
}

// The text reads upright seen from the side its curve's normal points to: its top rows lie left of the
// curve's run. A curve along +x on the sheet, its normal +z, seen from above: the top towards +y; along -x,
// towards -y. (The stroke painted the text mirrored: upside down, or back to front the other way.)
TEST_F(TextSheetTest, TheTextsTopLiesLeftOfTheCurveSeenFromItsNormal) {
  CurveStrokeHooks.CollectBox = [](const AABoundBox&, std::vector<int32_t>& faces) {
    for (int32_t f = 0; f < GetPolyMesh().FaceRecords.GetAmount(); ++f) faces.push_back(f);
  };
  CurveStrokeHooks.DrawTexel = [](const CurveStrokeTexel& c) {
    const FaceRecord& record = GetPolyMesh().FaceRecords[c.Face];
    Weighed.emplace_back(record.Samples[c.Texel].Pos * c.Scale, c.Tool->ProfileAt(nullptr, c.T, c.Q));
  };
  for (const float run : {1.0f, -1.0f}) {
    SCOPED_TRACE(run > 0 ? "towards +x" : "towards -x");
    Weighed.clear();
    TextTool tool;
    tool.AppendPoint(Vector3D(1000 - 500 * run, 1000, 0), kUp, 100, 10);
    tool.AppendPoint(Vector3D(1000 + 500 * run, 1000, 0), kUp, 100, 10);
    tool.RebuildPath();
    // An 8 x 8 text: ink in the top half of its rows, and in its first half of columns only.
    tool.Image.Width = tool.Image.Height = 8;
    tool.Image.Pixels = new uint32_t[64]();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) tool.Image.Pixels[y * 8 + x] = 0xFFFFFFFFu;
    TextTexture.Width = TextTexture.Height = 8;
    EXPECT_TRUE(tool.ApplyCopiedText());
    // Ink by quarter around the curve's middle (1000, 1000), read facing along the run (towards -x the
    // reader is turned round): all of it in the text's top left quarter.
    float quarters[2][2] = {};  // [on the reader's top side][on the side the text starts]
    for (const auto& [p, weight] : Weighed) quarters[(p.y - 1000) * run > 0][(p.x - 1000) * run < 0] += weight;
    EXPECT_GT(quarters[1][1], 10.0f);
    EXPECT_LT(quarters[1][0] + quarters[0][1] + quarters[0][0], quarters[1][1] / 4);
  }
}

TEST(TextRendering, RenderedTextHasTheMeasuredSize) {
  LOGFONTA font;
  font.lfHeight = -32;
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  std::vector<uint8_t> grey;
  int cx = 0, cy = 0;
  ASSERT_TRUE(RenderTextGrey(font, "Some text", grey, cx, cy));
  HDC dc = platform::CreateCompatibleDC(nullptr);
  HFONT h = platform::CreateFontIndirectA(&font);
  platform::SelectObject(dc, h);
  SIZE size;
  ASSERT_TRUE(platform::GetTextExtentPoint32A(dc, "Some text", 9, &size));
  platform::DeleteObject(h);
  platform::DeleteDC(dc);
  EXPECT_EQ(cx, size.cx);
  EXPECT_EQ(cy, size.cy);
  EXPECT_GE(cy, 32);
  EXPECT_GT(cx, 4 * 32);
  ASSERT_EQ(grey.size(), size_t(cx) * size_t(cy));
  int lit = 0, full = 0;
  for (uint8_t g : grey) lit += g > 0, full += g > 200;
  EXPECT_GT(full, 50);
  EXPECT_LT(lit, int(grey.size()) / 2);

  EXPECT_FALSE(RenderTextGrey(font, "", grey, cx, cy));
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cy, 0);
}

}  // namespace

namespace {

TEST(TextTool, MembersAreTheTextsAndTheCurvesInPanelOrder) {
  TextTool tool;
  tool.RegisterMembers();
  tool_test::ExpectStaticMembersInOrder(
      tool, {"TextFont", "TypeTextThere", "IgnoreBackFaces", "CurveDepthModulator", "CurveRadiusModulator",
      "CurveOpacityModulator", "SetCircle", "SetLine", "Subdiv", "Equdist", "STORE_TEXT", "RESTORE_TEXT"});
  EXPECT_EQ(tool.GetMemberByName("CURVE_PROFILE"), nullptr);
  EXPECT_STREQ(tool.GetMemberByName("TextFont")->Type->GetClassName(), "_WinFont");
  // The font type accepts LOGFONT records only.
  BaseClass* font = GetPrototype<_WinFont>();
  EXPECT_TRUE(font->CheckType("LOGFONTA", 60));
  EXPECT_FALSE(font->CheckType("int", 4));
  // A command member runs the curve tool's command on the text tool.
  for (float x : {0.0f, 10.0f, 20.0f}) tool.AppendPoint(Vector3D(x, 0, 0), kUp, 2, 1);
  MemberDescriptor* subdiv = tool.GetMemberByName("Subdiv");
  ASSERT_TRUE(subdiv->Type->IsCommand());
  subdiv->Type->RunCommand(&tool, nullptr);
  EXPECT_EQ(tool.Count(), 5);
}

}  // namespace
