// The FBX reading kit on the hand-written text fixtures: format detection, the node tree with global matrices,
// and layer 0 of a mesh with its mapping modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fbx/FbxKit.h"
#include "platform/fbx/FbxStructure.h"
#include "support/TestSupport.h"

namespace {

// Two routes lead into the kit here. Fixture files go through Imported, which runs importer and
// scene under one manager and keeps them alive while a test looks at the nodes, meshes and layers.
// Byte strings made in memory go through Check straight to the structure check, with no manager or
// importer involved. For the binary form, Record, Encode and BinaryFile lay the bytes out by hand,
// which needs each record's absolute position because its header stores the offset of its end.
// Throughout, format 0 means binary and 1 means text.
const std::string kFixtures = (std::filesystem::path(MORVANE_TESTS_DIR) / "data/mesh").string();

// One manager with an imported scene; destroyed with the fixture.
struct Imported {
  // Members are initialised in the order they are declared, so the manager has to stay first: the
  // scene and the importer are both created from it.
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  KFbxScene* scene = manager->CreateScene("");
  KFbxImporter* importer = manager->CreateImporter("");
  bool ok = false;

  // The format is set before Initialize. If Initialize fails, Import is not called, so ok is true
  // only when both steps succeeded.
  explicit Imported(const std::string& path, int format = 1) {
    importer->SetFileFormat(format);
    ok = importer->Initialize(path.c_str()) && importer->Import(scene);
  }
  // Nothing but the manager is released by hand, so pointers taken from the scene must not be kept
  // past the fixture's block.
  ~Imported() { manager->Destroy(); }
  // Call this only once ok has been checked: after a failed import the root may be null, as the
  // missing-file test shows, and this line goes straight through it.
  KFbxNode* Child(int i) const { return scene->GetRootNode()->GetChild(i); }
};

// Lowest byte first, with bytes above the asked width dropped: Le(7400, 4) gives E8 1C 00 00. The
// width may be at most 8, since a shift by 64 or more is undefined.
std::string Le(uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  return s;
}

// One record of the binary form (version 7400: 32-bit offsets and counts).
struct Record {
  // Encode writes the name's length in one byte, so a name can hold at most 255 characters.
  std::string name;
  std::string properties;
  // How many properties the already encoded bytes above hold. Nothing derives it from them, so
  // whoever fills a record has to keep the two in step.
  uint32_t count = 0;
  std::vector<Record> children;
};

// The start is the record's offset in the whole file. The 13 header bytes are three 4-byte numbers
// and the name's length. A connection has a 1-byte name and 25 bytes of properties, so at offset
// 27 it ends at 27 + 13 + 1 + 25 = 66.
std::string Encode(const Record& r, size_t start) {
  std::string nested;
  const size_t childStart = start + 13 + r.name.size() + r.properties.size();
  // The bytes gathered so far move each child's start past its earlier siblings; without them the
  // second child's end offset would be too small.
  for (const Record& c : r.children) nested += Encode(c, childStart + nested.size());
  // A list of nested records closes with 13 zero bytes, the size of an empty header. They are
  // added before the end is worked out, so the parent's end offset covers them.
  if (!r.children.empty()) nested += std::string(13, '\0');
  const size_t end = childStart + nested.size();
  return Le(end, 4) + Le(r.count, 4) + Le(r.properties.size(), 4) + char(r.name.size()) + r.name + r.properties +
         nested;
}

std::string BinaryFile(const std::vector<Record>& top) {
  // The explicit length of 23 keeps the zero bytes inside the literal, which would otherwise end
  // the string early. With the 4-byte version after it, the first record starts at offset 27.
  std::string file = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + Le(7400, 4);
  for (const Record& r : top) file += Encode(r, file.size());
  return file + std::string(13, '\0');
}

Record Connection(int64_t child, int64_t parent) {
  // Three properties: the string "OO" with its length, then two 64-bit ids marked "L", the child
  // before the parent. The 3 must match that number.
  Record c{"C", "S" + Le(2, 4) + "OO" + "L" + Le(uint64_t(child), 8) + "L" + Le(uint64_t(parent), 8), 3, {}};
  return c;
}

bool Check(const std::string& bytes, bool binary, std::string& error) {
  return platform::fbx::CheckFbxStructure(bytes.data(), bytes.size(), binary, error);
}

}  // namespace

// All names end in .fbx, so the extension cannot decide the answer. The header case also starts
// with two empty lines, which detection has to skip.
TEST(FbxKit, FormatsAreRecognisedByTheirFirstBytes) {
  testing_support::ScratchDir dir;
  dir.Write("binary.fbx", std::string("Kaydara FBX Binary  \0\x1a\0", 23) + std::string(100, '\0'));
  dir.Write("text.fbx", "; FBX 7.4.0 project file\n");
  dir.Write("header.fbx", "\n\nFBXHeaderExtension:  {\n}\n");
  dir.Write("other.fbx", "solid cube\n");
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  KFbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
  const struct {
    const char* name;
    bool known;
    int format;
  } cases[] = {{"binary.fbx", true, 0},
               {"text.fbx", true, 1},
               {"header.fbx", true, 1},
               {"other.fbx", false, -1},
               {"missing.fbx", false, -1}};
  for (const auto& c : cases) {
    // Reset for each file, so that an answer left from the file before cannot pass for this one's.
    int format = -1;
    EXPECT_EQ(registry->DetectReaderFileFormat((dir / c.name).c_str(), format), c.known) << c.name;
    EXPECT_EQ(format, c.format) << c.name;
  }
  // Descriptions map to the same numbers detection returns. The match is case-sensitive, as the
  // lower-case query below shows, and 2 is past the last format.
  EXPECT_EQ(registry->FindReaderIDByDescription("FBX binary (*.fbx)"), 0);
  EXPECT_EQ(registry->FindReaderIDByDescription("FBX ascii (*.fbx)"), 1);
  EXPECT_EQ(registry->FindReaderIDByDescription("fbx binary (*.fbx)"), -1);
  EXPECT_STREQ(registry->GetReaderFormatDescription(0), "FBX binary (*.fbx)");
  EXPECT_EQ(registry->GetReaderFormatDescription(2), nullptr);
  manager->Destroy();
}

TEST(FbxKit, TheImporterRefusesWhatItCannotRead) {
  {
    Imported missing(kFixtures + "/no-such-file.fbx");
    EXPECT_FALSE(missing.ok);
    EXPECT_STREQ(missing.importer->GetLastErrorString(), "the file cannot be opened");
    EXPECT_EQ(missing.scene->GetRootNode(), nullptr);
  }
  {
    // A text file announced as binary is refused with a reason of its own; the importer does not
    // fall back to the other format.
    Imported wrongFormat(kFixtures + "/fbx_cube_flat.fbx", 0);
    EXPECT_FALSE(wrongFormat.ok);
    EXPECT_STREQ(wrongFormat.importer->GetLastErrorString(), "the file is not a binary FBX file");
  }
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  KFbxImporter* importer = manager->CreateImporter("");
  // Import without a prior Initialize has no file to read and must return false.
  EXPECT_FALSE(importer->Import(manager->CreateScene("")));
  manager->Destroy();
}

TEST(FbxKit, NodesCarryTheirGlobalMatrices) {
  // A Windows-style path is resolved like every other file name.
  std::string path = kFixtures + "/fbx_grandchild.fbx";
  for (char& c : path)
    if (c == '/') c = '\\';
  Imported f(path);
  ASSERT_TRUE(f.ok) << f.importer->GetLastErrorString();
  KFbxNode* root = f.scene->GetRootNode();
  EXPECT_EQ(root->GetChildCount(), 1);
  // With true the count takes in all descendants but not the root itself: Group and the node below
  // it make 2.
  EXPECT_EQ(root->GetChildCount(true), 2);
  KFbxNode* group = f.Child(0);
  EXPECT_STREQ(group->GetName(), "Group");
  EXPECT_EQ(group->GetMesh(), nullptr);
  EXPECT_EQ(group->GetParent(), root);
  KFbxNode* deep = group->GetChild(0);
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(deep->GetMesh(), nullptr);
  // Row vectors: the translation is row 3, the parent's (1, 0, 0) added to the node's own (0, 2, 0).
  const KFbxXMatrix& m = deep->GetGlobalFromDefaultTake();
  EXPECT_EQ(m.Get(3, 0), 1.0);
  EXPECT_EQ(m.Get(3, 1), 2.0);
  EXPECT_EQ(m.Get(3, 2), 0.0);
  EXPECT_EQ(m.Get(0, 0), 1.0);
  // Tells the layout from its transpose: with column vectors the translation's 1 would stand here
  // and not at (3, 0).
  EXPECT_EQ(m.Get(0, 3), 0.0);
  // A mesh the file gives no material has no material element.
  EXPECT_EQ(deep->GetMesh()->GetLayer(0)->GetMaterials(), nullptr);
  EXPECT_EQ(deep->GetMesh()->GetLayer(1), nullptr);
}

TEST(FbxKit, MeshLayerGivesMaterialsAndTexturesPerPolygon) {
  Imported f(kFixtures + "/fbx_per_polygon.fbx");
  ASSERT_TRUE(f.ok) << f.importer->GetLastErrorString();
  KFbxMesh* mesh = f.Child(0)->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetControlPointsCount(), 6);
  ASSERT_EQ(mesh->GetPolygonCount(), 3);
  // Polygons come grouped by material: the painted quad and triangle, then the plain quad.
  EXPECT_EQ(mesh->GetPolygonSize(0), 4);
  EXPECT_EQ(mesh->GetPolygonSize(1), 3);
  EXPECT_EQ(mesh->GetPolygonSize(2), 4);
  // Queries out of range answer -1. Polygon 3 is past the last one, and polygon 2 has four
  // corners, so its corner 4 does not exist.
  EXPECT_EQ(mesh->GetPolygonSize(3), -1);
  EXPECT_EQ(mesh->GetPolygonVertex(2, 4), -1);
  KFbxVector4* points = mesh->GetControlPoints();
  // Sizes alone cannot tell the two quads apart, so a coordinate confirms that the last polygon is
  // the plain one.
  EXPECT_EQ(points[mesh->GetPolygonVertex(2, 1)][0], 2.0);

  KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
  ASSERT_NE(materials, nullptr);
  EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::eBY_POLYGON);
  ASSERT_EQ(materials->GetDirectArray().GetCount(), 2);
  EXPECT_STREQ(materials->GetDirectArray().GetAt(0)->GetName(), "Painted");
  EXPECT_STREQ(materials->GetDirectArray().GetAt(1)->GetName(), "Plain");
  EXPECT_NE(dynamic_cast<KFbxSurfacePhong*>(materials->GetDirectArray().GetAt(0)), nullptr);
  // One index per polygon into the direct array: the first two polygons use "Painted", the third
  // "Plain".
  EXPECT_EQ(materials->GetIndexArray().items, (std::vector<int>{0, 0, 1}));

  KFbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDIFFUSE_TEXTURES);
  ASSERT_NE(textures, nullptr);
  EXPECT_EQ(textures->GetMappingMode(), KFbxLayerElement::eBY_POLYGON);
  ASSERT_EQ(textures->GetDirectArray().GetCount(), 1);
  EXPECT_STREQ(textures->GetDirectArray().GetAt(0)->GetFileName(), "paint.png");
  // An index of -1 marks a polygon without a texture, here the plain quad.
  EXPECT_EQ(textures->GetIndexArray().items, (std::vector<int>{0, 0, -1}));

  KFbxVector2* uvs = nullptr;
  ASSERT_EQ(mesh->GetTextureUV(&uvs), 4);
  for (int p = 0; p < 3; ++p)
    for (int c = 0; c < mesh->GetPolygonSize(p); ++c) {
      // Untextured polygons are included: each corner of the plain quad must also name one of the
      // four coordinates.
      const int i = mesh->GetTextureUVIndex(p, c);
      ASSERT_GE(i, 0);
      ASSERT_LT(i, 4);
    }
  EXPECT_EQ(mesh->GetLayer(0)->GetNormals(), nullptr);
  KFbxVector4 n;
  // With no normal element the query reports failure by its return value, so callers must test
  // that before they use n.
  EXPECT_FALSE(mesh->GetPolygonVertexNormal(0, 0, n));
}

TEST(FbxKit, NormalsPerControlPointWhenTheCornersAgree) {
  // The flat cube needs a normal for each corner, 6 faces times 4 corners = 24, because the faces
  // meeting at a point disagree. The smooth one needs one for each of its 8 points.
  const struct {
    const char* file;
    KFbxLayerElement::EMappingMode mode;
    int count;
    bool phong;
  } cases[] = {{"fbx_cube_flat.fbx", KFbxLayerElement::eBY_POLYGON_VERTEX, 24, true},
               {"fbx_cube_smooth.fbx", KFbxLayerElement::eBY_CONTROL_POINT, 8, false}};
  for (const auto& c : cases) {
    Imported f(kFixtures + "/" + c.file);
    ASSERT_TRUE(f.ok) << c.file;
    KFbxMesh* mesh = f.Child(0)->GetMesh();
    EXPECT_EQ(mesh->GetControlPointsCount(), 8) << c.file;
    KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    ASSERT_NE(normals, nullptr) << c.file;
    EXPECT_EQ(normals->GetMappingMode(), c.mode) << c.file;
    EXPECT_EQ(normals->GetReferenceMode(), KFbxLayerElement::eDIRECT) << c.file;
    EXPECT_EQ(normals->GetDirectArray().GetCount(), c.count) << c.file;
    // Whatever the mapping, a corner's normal points away from the cube's centre.
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
      for (int k = 0; k < mesh->GetPolygonSize(p); ++k) {
        KFbxVector4 n;
        ASSERT_TRUE(mesh->GetPolygonVertexNormal(p, k, n));
        const KFbxVector4& q = mesh->GetControlPoints()[mesh->GetPolygonVertex(p, k)];
        // The point itself serves as the direction from the centre, which holds while the fixture
        // cube is centred on the origin. A positive dot product then means the normal points
        // outwards.
        EXPECT_GT(n[0] * q[0] + n[1] * q[1] + n[2] * q[2], 0.0) << c.file;
      }
    KFbxSurfaceMaterial* material = mesh->GetLayer(0)->GetMaterials()->GetDirectArray().GetAt(0);
    EXPECT_EQ(dynamic_cast<KFbxSurfacePhong*>(material) != nullptr, c.phong) << c.file;
    // The Phong type derives from the Lambert type, so this cast succeeds for both cubes and only
    // the Phong cast above tells them apart.
    EXPECT_NE(dynamic_cast<KFbxSurfaceLambert*>(material), nullptr) << c.file;
  }
}

TEST(FbxKit, LoopsAndRunawayNestingAreRefusedBeforeParsing) {
  std::string error;
  // The Connections block is left open on purpose: each case appends its own links and the closing
  // brace. The link already there puts 2000 under 0.
  const std::string text = "; FBX 7.4.0 project file\nObjects:  {\n}\nConnections:  {\n\tC: \"OO\",2000,0\n";
  // The chain 1000 to 2000 to 0 comes to an end, so it is accepted.
  EXPECT_TRUE(Check(text + "\tC: \"OO\",1000,2000\n}\n", false, error));
  const struct {
    const char* what;
    std::string bytes;
  } refusedText[] = {
      {"an object its own parent", text + "\tC: \"OO\",2000,2000\n}\n"},
      {"two objects each other's parent", text + "\tC: \"OO\",3000,2001\n\tC: \"OO\",2001,3000\n}\n"},
      {"names in the older form",
       "Connections:  {\n  Connect: \"OO\", \"Model::A\", \"Model::B\"\n"
       "  Connect: \"OO\", \"Model::B\", \"Model::A\"\n}\n"},
  };
  for (const auto& c : refusedText) {
    error.clear();
    EXPECT_FALSE(Check(c.bytes, false, error)) << c.what;
    EXPECT_EQ(error, "the file's object connections form a loop") << c.what;
  }
  // Property links ("OP") and quoted or commented braces are not what the parser recurses along.
  EXPECT_TRUE(Check(text + "\tC: \"OP\",2000,2000, \"X\"\n}\n", false, error));
  EXPECT_TRUE(
      Check(std::string(100, '}') + "\"" + std::string(100, '{') + "\"\n;" + std::string(100, '{'), false, error));
  // Exactly 64 open blocks pass and the 65th is refused. Blocks that are never closed are no
  // reason for refusal here.
  EXPECT_TRUE(Check(std::string(64, '{'), false, error));
  EXPECT_FALSE(Check(std::string(65, '{'), false, error));
  EXPECT_EQ(error, "the file nests its blocks too deeply");

  // The binary form: connections under "Connections", records nested inside records.
  Record connections{"Connections", "", 0, {Connection(2000, 0), Connection(1000, 2000)}};
  EXPECT_TRUE(Check(BinaryFile({Record{"Objects", "", 0, {}}, connections}), true, error));
  // Adds the way back, so 2000 and 1000 are now each other's parent. The record keeps this loop
  // for the damaged-offset case below.
  connections.children.push_back(Connection(2000, 1000));
  error.clear();
  EXPECT_FALSE(Check(BinaryFile({connections}), true, error));
  EXPECT_EQ(error, "the file's object connections form a loop");
  // A "C" record elsewhere is no connection.
  EXPECT_TRUE(Check(BinaryFile({Record{"Objects", "", 0, {Connection(5, 5)}}}), true, error));

  // The leaf holds a property but no records, so it adds nothing to the depth: 64 wrappers around
  // it pass and one more is too many.
  Record deep{"Leaf", "I" + Le(1, 4), 1, {}};
  for (int i = 0; i < 64; ++i) deep = Record{"N", "", 0, {deep}};  // 64 levels of records that hold records
  EXPECT_TRUE(Check(BinaryFile({deep}), true, error));
  deep = Record{"N", "", 0, {deep}};
  error.clear();
  EXPECT_FALSE(Check(BinaryFile({deep}), true, error));
  EXPECT_EQ(error, "the file nests its records too deeply");
  // Damaged offsets are left to the parser, which refuses them itself.
  std::string broken = BinaryFile({connections});
  // Byte 27 is the lowest byte of the first record's end offset. It turns 181 into 255, past the
  // file's 194 bytes, and although the loop is still inside, the check returns true.
  broken[27] = char(0xFF);
  EXPECT_TRUE(Check(broken, true, error));
}

TEST(FbxKit, FilesFoundByFuzzingAreRefused) {
  {
    // A model connected to itself ran the parser out of stack.
    Imported f(kFixtures + "/fuzz_fbx_connection_loop.fbx");
    EXPECT_FALSE(f.ok);
    EXPECT_STREQ(f.importer->GetLastErrorString(), "the file's object connections form a loop");
  }
  {
    // A binary block that fails one of the parser's own checks ended the process.
    Imported f(kFixtures + "/fuzz_fbx_tokenizer_check.fbx", 0);
    EXPECT_FALSE(f.ok);
    // Searching backwards from position 0 makes this a prefix test, so the wording of the failed
    // check itself is left open.
    EXPECT_EQ(std::string(f.importer->GetLastErrorString()).rfind("the parser's check \"", 0), 0u)
        << f.importer->GetLastErrorString();
  }
}
