// Wavefront OBJ reading and writing, with the MTL diffuse maps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comms/cFile.h"
#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMeshObj.h"
#include "comms/CommsLog.h"
#include "comms/cMessage.h"
#include "comms/cText.h"
#include "support/TestSupport.h"

using namespace comms;

namespace {

using comms_test::LogMark;
using comms_test::LogSince;

const std::string kFixtures = (std::filesystem::path(MORVANE_TESTS_DIR) / "data/mesh").string();


cMesh* Decode(const std::string& text, const char* name = "mem.obj") {
  cFile file(cFile::CopyBlock{}, text.data(), static_cast<int>(text.size()), name);
  cMeshObj codec;
  return codec.Decode(&file);
}

struct Corner {
  int p, t, n;
  bool operator==(const Corner&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Corner& c) {
  return o << "{" << c.p << "," << c.t << "," << c.n << "}";
}

// Polygons as (degree, material, node) and their corners.
struct Poly {
  int degree, material, node;
  std::vector<Corner> corners;
};
std::vector<Poly> Polys(const cMesh& m) {
  std::vector<Poly> out;
  for (int h = 0; h < m.Polygons.count;) {
    const cPolyRecord& r = m.Polygons[h];
    Poly p{r.Degree, r.Material, r.Node, {}};
    for (int i = 1; i <= r.Degree; ++i) {
      const cPolyRecord& c = m.Polygons[h + i];
      p.corners.push_back({c.Position, c.TexCoord, c.Normal});
    }
    out.push_back(p);
    h += r.Degree + 1;
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  cFolder plain("");
  cFile* f = plain.Open(path.c_str());
  if (!f) return "<missing>";
  std::string s(reinterpret_cast<const char*>(f->data.items), static_cast<size_t>(f->data.count));
  delete f;
  return s;
}

}  // namespace

TEST(CommsObjRead, PositionsMergeOnlyWithinOneGroup) {
  cMesh* one = Decode("v 1 2 3\nv 1 2 3\nv 4 5 6\nf 1 2 3\n");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Positions.count, 2);
  EXPECT_EQ(Polys(*one)[0].corners, (std::vector<Corner>{{0, -1, -1}, {0, -1, -1}, {1, -1, -1}}));
  delete one;

  cMesh* two = Decode("g a\nv 1 2 3\ng b\nv 1 2 3\nv 4 5 6\nf 1 2 3\n");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Positions.count, 3);
  EXPECT_EQ(Polys(*two)[0].corners, (std::vector<Corner>{{0, -1, -1}, {1, -1, -1}, {2, -1, -1}}));
  delete two;

  // Equal floats merge only inside one bucket of the bit-pattern sum: one sign of zero flipped lands in
  // another bucket, two flipped signs wrap round into the same one. Overflowing values merge as infinity.
  cMesh* zeros = Decode("v 0 0 1\nv -0 0 1\nv -0 -0 1\nv 1e99 0 0\nv 1e99 0 0\n");
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(zeros->Positions.count, 3);
  delete zeros;
}

// Numbers keep the bits cStrToFloat gives their text: fractions of every length up to ten digits, with and
// without trailing zeros, signs and integer parts, the last one at the very end of the text without a line
// break, read whole and in blocks that cut the numbers anywhere.
TEST(CommsObjRead, NumbersKeepTheBitsOfTheTextReader) {
  std::vector<std::string> numbers;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int digits = 1; digits <= 10; ++digits)
    for (int i = 0; i < 300; ++i) {
      std::string n = (next() >> 9) % 4 == 0 ? "-" : "";
      n += std::to_string((next() >> 8) % (i % 3 == 0 ? 1000 : 10));
      n += '.';
      const int zeros = static_cast<int>((next() >> 8) % (digits + 1));
      for (int d = 0; d < digits - zeros; ++d) n += static_cast<char>('0' + (next() >> 12) % 10);
      n.append(static_cast<size_t>(zeros), '0');
      numbers.push_back(n);
    }
  numbers.push_back("7.");
  numbers.push_back("0.000000001");
  std::string text;
  for (size_t i = 0; i + 1 < numbers.size(); i += 2) text += "vt " + numbers[i] + " " + numbers[i + 1] + "\n";
  text += "vt 0.5 0.12345678";
  const int saved = cMeshObj::ReadBlock;
  for (const int block : {1 << 20, 7, 3}) {
    SCOPED_TRACE(block);
    cMeshObj::ReadBlock = block;
    cMesh* m = Decode(text);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->TexCoords.count, static_cast<int>(numbers.size() / 2) + 1);
    for (size_t i = 0; i < numbers.size(); ++i) {
      const cVec2& t = m->TexCoords[static_cast<int>(i / 2)];
      const float got = i % 2 ? t.y : t.x;
      const float want = cStrToFloat(numbers[i].c_str());
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << numbers[i];
    }
    EXPECT_EQ(m->TexCoords[m->TexCoords.count - 1].y, cStrToFloat("0.12345678"));
    delete m;
  }
  cMeshObj::ReadBlock = saved;
}

TEST(CommsObjRead, CornerIndexForms) {
  struct Case {
    const char* text;
    std::vector<Corner> corners;
  };
  const Case cases[] = {
      // No texture coordinates or normals: the corners have none.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {{0, -1, -1}, {1, -1, -1}, {2, -1, -1}}},
      // An absent field refers to the last one read so far.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\nf 1 2 3\n", {{0, 1, -1}, {1, 1, -1}, {2, 1, -1}}},
      // An empty field reads as 0.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\nvn 0 1 0\nf 3/2/2 1/1/1 2/2/1\n",
       {{2, 1, 1}, {0, 0, 0}, {1, 1, 0}}},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nf 1/-1 2/-2 3/1\n", {{0, 1, -1}, {1, 0, -1}, {2, 0, -1}}},
      // Negative positions count OBJ vertices, also those that were merged.
      {"v 0 0 0\nv 1 0 0\nv 0 0 0\nv 2 0 0\nv 0 1 0\nf -3 -2 -1\n", {{0, -1, -1}, {2, -1, -1}, {3, -1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cMesh* m = Decode(c.text);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Polys(*m).size(), 1u);
    EXPECT_EQ(Polys(*m)[0].corners, c.corners);
    delete m;
  }
}

TEST(CommsObjRead, BadLinesStopTheReadWithAWarningQuotingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "cMeshObj: Zero indices not allowed: \"f 0 1 2\"."},
      {"v 1 2\n", "cMeshObj::DecodeObj(): Too few position coordinates: \"v 1 2\"."},
      {"vt 0.5\n", "cMeshObj::DecodeObj(): Too few texture coordinates: \"vt 0.5\"."},
      {"vn 0 1 # short\n", "cMeshObj::DecodeObj(): Too few normal coordinates: \"vn 0 1 # short\"."},
      {"v 0 0 0\nv 1 0 0\nf 1 2\n", "cMeshObj::DecodeObj(): Too few face indices: \"f 1 2\"."},
      // Indices beyond what has been read (a forward or a wrong reference).
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "cMeshObj: Index out of range: \"f 1 2 4\"."},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 -2 -1\n", "cMeshObj: Index out of range: \"f -4 -2 -1\"."},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/2 2/1 3/1\n", "cMeshObj: Index out of range: \"f 1/2 2/1 3/1\"."},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//-2 2 3\n", "cMeshObj: Index out of range: \"f 1//-2 2 3\"."},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999\n", "cMeshObj: Index out of range: \"f 1 2 99999999999\"."},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -99999999999\n", "cMeshObj: Index out of range: \"f 1 2 -99999999999\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t mark = LogMark();
    EXPECT_EQ(Decode(c.text), nullptr);
    EXPECT_EQ(LogSince(mark), std::string(c.message) + "\r\n");
  }
}

TEST(CommsObjRead, PolygonsKeepAllTheirCornersAndDefaultsAreAdded) {
  cMesh* m = Decode(
      "# only a comment\n\n   \t\nv 0 0 0 # trailing comment\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\n"
      "o thing\ns off\nf 1 2 3 4\nf 1 2 3 5 4\nl 1 2\n");
  ASSERT_NE(m, nullptr);
  const std::vector<Poly> p = Polys(*m);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].degree, 4);
  EXPECT_EQ(p[1].degree, 5);
  EXPECT_EQ(m->GetPolygonCount(), 2);
  // No group and no material: both faces use the "default" node and the "default" material.
  ASSERT_EQ(m->Nodes.count, 1);
  EXPECT_STREQ(m->Nodes[0].Name.c_str(), "default");
  ASSERT_EQ(m->Materials.count, 1);
  EXPECT_STREQ(m->Materials[0].Name.c_str(), "default");
  EXPECT_EQ(p[1].material, 0);
  EXPECT_EQ(p[1].node, 0);
  EXPECT_EQ(m->Positions[0], cVec3(0, 0, 0));
  EXPECT_STREQ(m->Name.c_str(), "mem.obj");
  delete m;
}

TEST(CommsObjRead, FacesBeforeTheFirstMaterialTakeMaterialZero) {
  cMesh* m = Decode(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nusemtl red\nf 1 2 3\nusemtl blue\nf 1 2 3\nusemtl red\n"
      "f 3 2 1\nusemtl\nmtllib\ng\nf 1 2 3\n");
  ASSERT_NE(m, nullptr);
  const std::vector<Poly> p = Polys(*m);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].material, 0);
  EXPECT_EQ(p[1].material, 0);
  EXPECT_EQ(p[2].material, 1);
  EXPECT_EQ(p[3].material, 0);
  EXPECT_EQ(p[4].material, 0);  // "usemtl", "mtllib" and "g" without a name change nothing
  ASSERT_EQ(m->Materials.count, 2);
  EXPECT_STREQ(m->Materials[0].Name.c_str(), "red");
  EXPECT_TRUE(m->Materials[0].Textures[0].Name.IsEmpty());  // no library
  delete m;
}

// A hand-written file as modelling packages write them: CR LF line ends, a library name with a blank,
// groups that come back, a pentagon with negative indices and no texture-coordinate fields.
TEST(CommsObjRead, RoomFixtureWithGroupsMaterialsAndNegativeIndices) {
  const std::string path = kFixtures + "/room.obj";
  ASSERT_NE(ReadAll(path).find("\r\n"), std::string::npos);
  cMesh* m = cIO::LoadMesh(path.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Positions.count, 9);  // the roof's first vertex repeats a floor vertex in another group
  EXPECT_EQ(m->TexCoords.count, 4);
  EXPECT_EQ(m->Normals.count, 1);
  ASSERT_EQ(m->Nodes.count, 2);
  EXPECT_STREQ(m->Nodes[0].Name.c_str(), "floor");
  EXPECT_STREQ(m->Nodes[1].Name.c_str(), "roof");
  ASSERT_EQ(m->Materials.count, 2);
  EXPECT_STREQ(m->Materials[0].Name.c_str(), "wood");
  EXPECT_STREQ(m->Materials[1].Name.c_str(), "tiles");
  // The exact material's map (not that of "woodwork"), the path with its blank; "tiles" has no map of
  // its own and does not take the next material's.
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  EXPECT_EQ(std::string(m->Materials[0].Textures[0].Name.c_str()), folder + "textures/wood grain.png");
  EXPECT_TRUE(m->Materials[1].Textures[0].Name.IsEmpty());

  const std::vector<Poly> p = Polys(*m);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ((std::vector<int>{p[0].degree, p[0].material, p[0].node}), (std::vector<int>{4, 0, 0}));
  EXPECT_EQ(p[0].corners, (std::vector<Corner>{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}));
  EXPECT_EQ((std::vector<int>{p[1].degree, p[1].material, p[1].node}), (std::vector<int>{5, 1, 1}));
  EXPECT_EQ(p[1].corners, (std::vector<Corner>{{4, 3, 0}, {5, 3, 0}, {6, 3, 0}, {7, 3, 0}, {8, 3, 0}}));
  EXPECT_EQ((std::vector<int>{p[2].degree, p[2].material, p[2].node}), (std::vector<int>{3, 0, 0}));
  EXPECT_EQ(p[2].corners, (std::vector<Corner>{{0, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
  EXPECT_TRUE(m->Validate(false));
  delete m;
}

TEST(CommsObjRead, MtlLookupMatchesWholeNamesInsideTheirBlock) {
  testing_support::ScratchDir dir;
  dir.Write("lib.mtl",
            "newmtl redish\nmap_Kd wrong.png\nnewmtl red\nKd 1 0 0\nmap_Kd tex/red.png\r\n"
            "newmtl plain\nnewmtl later\nmap_Kd  -s 2 2 later.png\n");
  cStr out;
  EXPECT_TRUE(cMeshObj::DecodeMtl((dir / "a.obj").c_str(), "lib.mtl", "red", out, true));
  EXPECT_EQ(std::string(out.c_str()), dir.path() + "/tex/red.png");
  EXPECT_TRUE(cMeshObj::DecodeMtl((dir / "a.obj").c_str(), "lib.mtl", "red", out, false));
  EXPECT_STREQ(out.c_str(), "tex/red.png");
  EXPECT_FALSE(cMeshObj::DecodeMtl((dir / "a.obj").c_str(), "lib.mtl", "re", out, false));
  EXPECT_FALSE(cMeshObj::DecodeMtl((dir / "a.obj").c_str(), "lib.mtl", "plain", out, false));
  // The value is the rest of the line after one blank, options included.
  EXPECT_TRUE(cMeshObj::DecodeMtl((dir / "a.obj").c_str(), "lib.mtl", "later", out, false));
  EXPECT_STREQ(out.c_str(), " -s 2 2 later.png");
  EXPECT_FALSE(cMeshObj::DecodeMtl((dir / "a.obj").c_str(), "missing.mtl", "red", out, false));
  // A long library name is no fixed-size buffer's problem.
  const std::string longName(600, 'x');
  EXPECT_FALSE(cMeshObj::DecodeMtl((dir / "a.obj").c_str(), longName.c_str(), "red", out, false));
}

namespace {

// Four positions, two texture coordinates, two materials, one node; faces grouped by material.
void FillSample(cMesh& m, bool uv, bool normals) {
  m.Name = "sample";
  m.Positions.Add(cVec3(0, 0, 0));
  m.Positions.Add(cVec3(1, 0, 0));
  m.Positions.Add(cVec3(1, 1, 0));
  m.Positions.Add(cVec3(0, 1.5f, -2));
  if (uv) {
    m.TexCoords.Add(cVec2(0, 0));
    m.TexCoords.Add(cVec2(1, 0.25f));
  }
  if (normals) m.Normals.Add(cVec3(0, 0, 1));
  cMaterial red, blue;
  red.Name = "red";
  red.Textures[0].Name = "red.png";
  blue.Name = "blue";
  m.Materials.Add(red);
  m.Materials.Add(blue);
  m.Nodes.Add(cMeshNode("body"));
  m.Polygons.Add(cPolyRecord(3, 0, 0));
  m.Polygons.Add(cPolyRecord(0, 0, 0));
  m.Polygons.Add(cPolyRecord(1, 1, 0));
  m.Polygons.Add(cPolyRecord(2, 1, 0));
  m.Polygons.Add(cPolyRecord(4, 1, 0));
  for (int i = 0; i < 4; ++i) m.Polygons.Add(cPolyRecord(i, i % 2, 0));
}

}  // namespace

TEST(CommsObjWrite, GoldenObjAndMtlText) {
  testing_support::ScratchDir dir;
  cMesh m;
  FillSample(m, true, false);
  ASSERT_TRUE(cIO::SaveMesh(&m, (dir / "out.obj").c_str()));
  EXPECT_EQ(ReadAll(dir / "out.obj"),
            "# Wavefront Obj file\n# sample\n# verts: 4 uv-s: 2\nmtllib out.mtl\n"
            "\r\nv 0.000000 0.000000 0.000000\r\nv 1.000000 0.000000 0.000000\r\nv 1.000000 1.000000 0.000000"
            "\r\nv 0.000000 1.500000 -2.000000\r\n# 4 positions\r\n"
            "\r\nvt 0.000000 0.000000\r\nvt 1.000000 0.250000\r\n# 2 texture coordinates\r\n"
            "\r\n# 0 normals\r\n"
            "\nusemtl red\n\ng body\nf 1/1 2/2 3/2\n"
            "\nusemtl blue\nf 1/1 2/2 3/1 4/2\n"
            "\r\n# 2 faces\r\n");
  EXPECT_EQ(ReadAll(dir / "out.mtl"),
            "newmtl red\r\nNs 100.000\r\nd 1.00000\r\nillum 2\r\nKd 1.00000 1.00000 1.00000\r\n"
            "Ka 0.00000 0.00000 0.00000\r\nKs 1.00000 1.00000 1.00000\r\nKe 0.00000e+0 0.00000e+0 0.00000e+0\r\n"
            "map_Kd red.png\r\n\r\n"
            "newmtl blue\r\nNs 100.000\r\nd 1.00000\r\nillum 2\r\nKd 1.00000 1.00000 1.00000\r\n"
            "Ka 0.00000 0.00000 0.00000\r\nKs 1.00000 1.00000 1.00000\r\nKe 0.00000e+0 0.00000e+0 0.00000e+0\r\n"
            "map_Kd \r\n\r\n");
}

TEST(CommsObjWrite, CornerFormFollowsWhatTheMeshHas) {
  struct Case {
    bool uv, normals;
    const char* firstFace;
  };
  const Case cases[] = {
      {false, false, "f 1 2 3\n"},
      {false, true, "f 1//1 2//1 3//1\n"},
      {true, false, "f 1/1 2/2 3/2\n"},
      {true, true, "f 1/1/1 2/2/1 3/2/1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstFace);
    cMesh m;
    FillSample(m, c.uv, c.normals);
    cFile f("nowhere/x.obj");  // the companion cannot be written there: the OBJ text is still produced
    cMeshObj codec;
    ASSERT_TRUE(codec.Encode(&m, &f));
    const std::string text(reinterpret_cast<const char*>(f.data.items), static_cast<size_t>(f.data.count));
    EXPECT_NE(text.find(std::string("\ng body\n") + c.firstFace), std::string::npos) << text;
  }
}

TEST(CommsObjWrite, WrittenFileReadsBackTheSameMesh) {
  testing_support::ScratchDir dir;
  cMesh m;
  FillSample(m, true, true);
  m.Nodes.Add(cMeshNode("head"));
  m.Polygons.Add(cPolyRecord(3, 0, 1));
  for (int i = 1; i < 4; ++i) m.Polygons.Add(cPolyRecord(i, 0, 0));
  ASSERT_TRUE(cIO::SaveMesh(&m, (dir / "round.obj").c_str()));
  cMesh* r = cIO::LoadMesh((dir / "round.obj").c_str());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Positions.count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->Positions[i], m.Positions[i]);
  ASSERT_EQ(r->TexCoords.count, 2);
  EXPECT_EQ(r->TexCoords[1], m.TexCoords[1]);
  ASSERT_EQ(r->Polygons.count, m.Polygons.count);
  for (int i = 0; i < m.Polygons.count; ++i) EXPECT_EQ(r->Polygons[i], m.Polygons[i]) << i;
  ASSERT_EQ(r->Materials.count, 2);
  EXPECT_EQ(std::string(r->Materials[0].Textures[0].Name.c_str()), dir.path() + "/red.png");
  EXPECT_TRUE(r->Materials[1].Textures[0].Name.IsEmpty());  // "map_Kd" alone names no map
  ASSERT_EQ(r->Nodes.count, 2);
  EXPECT_STREQ(r->Nodes[1].Name.c_str(), "head");
  delete r;
}

// The model export names its colour maps by full path: reading the file back must find them there, not
// below the OBJ's folder a second time. Relative names stay below the OBJ's folder.
TEST(CommsObjRead, AbsoluteMapPathIsTakenAsWritten) {
  struct Case {
    const char* map;
    bool besideObj;
  };
  const Case cases[] = {
      {"red.png", true},
      {"tex\\red.png", true},
      {"/maps/model_default_color.tga", false},
      {"\\maps\\red.png", false},
      {"C:\\out\\head_skin_color.tga", false},
      {"d:/out/red.png", false},
  };
  testing_support::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    dir.Write("a.mtl", std::string("newmtl red\r\nmap_Kd ") + c.map + "\r\n");
    dir.Write("a.obj", "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl red\nf 1 2 3\n");
    const std::string expected = (c.besideObj ? dir.path() + "/" : std::string()) + c.map;
    cMesh* r = cIO::LoadMesh((dir / "a.obj").c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Materials.count, 1);
    EXPECT_EQ(std::string(r->Materials[0].Textures[0].Name.c_str()), expected);
    delete r;
    cStr out;
    ASSERT_TRUE(cMeshObj::DecodeMtl((dir / "a.obj").c_str(), "a.mtl", "red", out, true));
    EXPECT_EQ(std::string(out.c_str()), expected);
  }
}
