// Mesh files read through cIO::LoadMesh against golden dumps: every list of the exchange mesh (positions,
// texture coordinates, normals, polygon stream, materials, nodes, vertex maps), the comms messages, the
// message boxes and the log lines of the read, for a set of varied OBJ and LWO files. The dumps were made by
// the reader as it stood before its reading was made faster; any change to what it produces shows here.
//
// To write the dumps again after a deliberate change of results: MORVANE_WRITE_GOLDEN=1 test_comms
// --gtest_filter='CommsMeshGolden*'.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMeshObj.h"
#include "comms/cMessage.h"
#include "engine_base/kLog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "support/TestSupport.h"

using namespace comms;

namespace {

const std::string kFixtures = (std::filesystem::path(MORVANE_TESTS_DIR) / "data/mesh").string();
const std::string kGolden = kFixtures + "/golden";


// The fixture folder becomes "<fixtures>" and the tests folder (where images beside the fixtures are found)
// "<tests>", in either separator style, so the dumps hold no machine's paths.
std::string Portable(std::string text) {
  const std::pair<std::string, const char*> folders[] = {{kFixtures, "<fixtures>"}, {MORVANE_TESTS_DIR, "<tests>"}};
  for (const auto& [folder, name] : folders) {
    std::string back = folder;
    for (char& c : back)
      if (c == '/') c = '\\';
    for (const std::string& from : {folder, back})
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), name);
  }
  return text;
}

class Dump {
 public:
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out_ += buffer;
    out_ += '\n';
  }
  // A float by its bits and, for the reader of the dump, its value.
  static std::string F(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%08x(%.9g)", b, f);
    return buffer;
  }
  static std::string C(const cColor& c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }
  std::string Text() const { return out_; }

 private:
  std::string out_;
};

std::string DumpMesh(const cMesh& m) {
  Dump d;
  d.Line("name %s", Portable(m.Name.c_str()).c_str());
  d.Line("positions %d", m.Positions.count);
  for (const cVec3& p : m.Positions)
    d.Line("  %s %s %s", Dump::F(p.x).c_str(), Dump::F(p.y).c_str(), Dump::F(p.z).c_str());
  d.Line("texcoords %d", m.TexCoords.count);
  for (const cVec2& t : m.TexCoords) d.Line("  %s %s", Dump::F(t.x).c_str(), Dump::F(t.y).c_str());
  d.Line("normals %d", m.Normals.count);
  for (const cVec3& n : m.Normals)
    d.Line("  %s %s %s", Dump::F(n.x).c_str(), Dump::F(n.y).c_str(), Dump::F(n.z).c_str());
  d.Line("tangents %d", m.Tangents.count);
  for (const cTangentFrame& t : m.Tangents)
    d.Line("  %s %s %s / %s %s %s", Dump::F(t.Tangent.x).c_str(), Dump::F(t.Tangent.y).c_str(),
           Dump::F(t.Tangent.z).c_str(), Dump::F(t.Bitangent.x).c_str(), Dump::F(t.Bitangent.y).c_str(),
           Dump::F(t.Bitangent.z).c_str());
  // The stream record by record, so a malformed stream dumps as faithfully as a good one.
  d.Line("polygon records %d", m.Polygons.count);
  for (const cPolyRecord& r : m.Polygons) d.Line("  %d %d %d", r.Degree, r.Material, r.Node);
  d.Line("materials %d", m.Materials.count);
  for (const cMaterial& mat : m.Materials) {
    d.Line("  material %s", Portable(mat.Name.c_str()).c_str());
    d.Line("    color %s", Dump::C(mat.Color).c_str());
    d.Line("    ambient %s", Dump::C(mat.Ambient).c_str());
    d.Line("    diffuse %s", Dump::C(mat.Diffuse).c_str());
    d.Line("    specular %s", Dump::C(mat.Specular).c_str());
    d.Line("    gloss %s", Dump::C(mat.Gloss).c_str());
    d.Line("    floats %s %s %s %s %s %s %s", Dump::F(mat.Luminosity).c_str(), Dump::F(mat.Reflection).c_str(),
           Dump::F(mat.Reserved).c_str(), Dump::F(mat.Transparency).c_str(), Dump::F(mat.Translucency).c_str(),
           Dump::F(mat.Shininess).c_str(), Dump::F(mat.Bump).c_str());
    d.Line("    limit %d %s", mat.UseLimitAngle ? 1 : 0, Dump::F(mat.LimitAngle).c_str());
    for (int i = 0; i < cMaterial::kTextureSlots; ++i) {
      const cTextureSlot& t = mat.Textures[i];
      d.Line("    texture %d [%s] stage %d load %d id %d", i, Portable(t.Name.c_str()).c_str(), t.Stage,
             t.LoadFlag ? 1 : 0, t.TextureId);
    }
    for (const cMaterialChunk& c : mat.Chunks) {
      std::string hex;
      char b[4];
      for (int i = 0; i < c.Data.count; ++i) {
        std::snprintf(b, sizeof b, "%02x", c.Data.items[i]);
        hex += b;
      }
      d.Line("    chunk %08x %d %s", c.Tag, c.Data.count, hex.c_str());
    }
  }
  d.Line("nodes %d", m.Nodes.count);
  for (const cMeshNode& n : m.Nodes) {
    std::string matrix;
    for (int i = 0; i < 16; ++i) matrix += " " + Dump::F((&n.Matrix.m[0][0])[i]);
    d.Line("  node %s%s", n.Name.c_str(), matrix.c_str());
  }
  d.Line("vertex maps %d", m.VertexMaps.count);
  for (const cNameId& v : m.VertexMaps) d.Line("  %s %08x", v.Name.c_str(), uint32_t(v.Id));
  d.Line("vertex map values %d", m.VertexMapValues.count);
  for (const cVertexMapValue& v : m.VertexMapValues)
    d.Line("  %d %d %d %s %s %s %s", v.Point, v.Map, v.Dimension, Dump::F(v.Values[0]).c_str(),
           Dump::F(v.Values[1]).c_str(), Dump::F(v.Values[2]).c_str(), Dump::F(v.Values[3]).c_str());
  return d.Text();
}

// The log file's lines from byte `mark` on, without their time of day.
std::string LogLinesSince(size_t mark) {
  const std::string log = testing_support::ReadWholeFile(platform::ResolvePath(Logger::GetPath()));
  std::string out;
  std::istringstream lines(log.size() > mark ? log.substr(mark) : std::string());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t bar = line.find(" | ");
    out += "  " + (bar == 8 ? line.substr(11) : line) + "\n";
  }
  return out;
}

std::string Read(const std::string& name) {
  const std::string path = kFixtures + "/" + name;
  cIO::Init();  // its own messages come once per run, before whichever file is read first
  const size_t messageMark = std::string(cGetMessageLog().c_str()).size();
  const size_t logMark = testing_support::ReadWholeFile(platform::ResolvePath(Logger::GetPath())).size();
  platform::TakeShownMessageBoxes();
  cMesh* mesh = cIO::LoadMesh(path.c_str());
  std::string out = mesh ? DumpMesh(*mesh) : "no mesh\n";
  delete mesh;
  const std::string messages = cGetMessageLog().c_str();
  out += "messages\n" + (messages.size() > messageMark ? messages.substr(messageMark) : std::string());
  out += "message boxes\n";
  for (const platform::ShownMessageBox& b : platform::TakeShownMessageBoxes())
    out += "  [" + b.caption + "] " + b.text + "\n";
  out += "log\n" + LogLinesSince(logMark);
  return Portable(out);
}

class CommsMeshGolden : public testing::TestWithParam<const char*> {};

TEST_P(CommsMeshGolden, ReadsAsTheGoldenDumpSays) {
  const std::string name = GetParam();
  const std::string dump = Read(name);
  const std::string goldenPath = kGolden + "/" + name + ".dump";
  if (const char* write = std::getenv("MORVANE_WRITE_GOLDEN"); write && *write == '1') {
    std::filesystem::create_directories(kGolden);
    std::ofstream(goldenPath, std::ios::binary) << dump;
  }
  const std::string golden = testing_support::ReadWholeFile(goldenPath);
  ASSERT_FALSE(golden.empty()) << "no golden dump " << goldenPath;
  EXPECT_EQ(dump, golden) << name;
}

// The OBJ reader takes its text in blocks: lines, CR LF pairs and numbers cut by a block's end read the same.
class CommsObjGoldenInBlocks : public testing::TestWithParam<const char*> {};

TEST_P(CommsObjGoldenInBlocks, ReadsTheSameInSmallBlocks) {
  const std::string name = GetParam();
  const std::string golden = testing_support::ReadWholeFile(kGolden + "/" + name + ".dump");
  ASSERT_FALSE(golden.empty());
  const int saved = cMeshObj::ReadBlock;
  for (int block : {1, 2, 3, 5, 8, 13, 64, 4096}) {
    cMeshObj::ReadBlock = block;
    EXPECT_EQ(Read(name), golden) << name << " in blocks of " << block;
  }
  cMeshObj::ReadBlock = saved;
}

std::string TestName(const testing::TestParamInfo<const char*>& info) {
  std::string n = info.param;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CommsMeshGolden,
                         testing::Values("room.obj", "obj_varied.obj", "obj_numbers.obj", "obj_plain.obj",
                                         "obj_zero_index.obj", "obj_short_normal.obj",
                                         "lwo_layers_maps_surfaces.lwo", "lwo_old_format.lwo",
                                         "lwo_truncated.lwo"),
                         TestName);
INSTANTIATE_TEST_SUITE_P(Fixtures, CommsObjGoldenInBlocks,
                         testing::Values("room.obj", "obj_varied.obj", "obj_numbers.obj", "obj_plain.obj",
                                         "obj_zero_index.obj", "obj_short_normal.obj"),
                         TestName);

}  // namespace
