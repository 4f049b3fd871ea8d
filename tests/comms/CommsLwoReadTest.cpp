// Reading LWO2 files: layers, points, polygons, vertex maps, surfaces, clips, and files that must be refused.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comms/cFile.h"
#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMeshLwo.h"
#include "comms/cMessage.h"
#include "CommsLwoBytes.h"
#include "engine_base/kLog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "support/TestSupport.h"

using namespace comms;
using lwo_bytes::B;
using lwo_bytes::Bytes;
using lwo_bytes::Lwo2;

namespace {

// Builds LWO2 files in memory, decodes them with cMeshLwo and checks the mesh, the logged messages
// and the warning boxes that result. Small helpers produce chunk bodies, the byte builder wraps
// them into chunks, and Lwo2 turns the chunks into a file that Decode hands to the codec. The
// message log and the list of shown boxes outlive a single test, so Decode measures the log from a
// mark and the tests that count boxes empty the list first. The registry and fixture tests go
// through cIO::LoadMesh with files on disk instead.
const std::string kFixtures = (std::filesystem::path(MORVANE_TESTS_DIR) / "data/mesh").string();

// The body is the layer number, a zero u16, three zero floats and the name. An empty name is
// allowed and makes the reader invent one from the number.
Bytes Layer(int number, const char* name) { return B().u16(number).u16(0).f32(0).f32(0).f32(0).str(name); }

// Coordinates are written as given, in the file's own orientation. The reader flips z, so a test
// that passes z = 1 here must expect -1 in the mesh.
Bytes Points(std::initializer_list<std::array<float, 3>> points) {
  Bytes b;
  for (const auto& p : points) b.f32(p[0]).f32(p[1]).f32(p[2]);
  return b;
}

// Point indices count from the first point of the current layer, not of the whole mesh. A list of
// one or two points can be passed as well; such entries use up a polygon number in the file
// without becoming mesh polygons.
Bytes Faces(std::initializer_list<std::vector<int>> polygons) {
  Bytes b;
  b.id("FACE");
  for (const auto& p : polygons) {
    b.u16(unsigned(p.size()));
    for (int i : p) b.vx(uint32_t(i));
  }
  return b;
}

Bytes Tags(std::initializer_list<const char*> names) {
  Bytes b;
  for (const char* n : names) b.str(n);
  return b;
}

// The mesh is null when the codec refused the file; warnings then holds the reason.
struct Decoded {
  std::unique_ptr<cMesh> mesh;
  std::string warnings;
};

// The message log keeps growing across tests, so its length is taken before decoding and just the
// text added after that point is returned. Without the mark, a message from an earlier test could
// satisfy a search made by a later one.
Decoded Decode(const std::string& bytes, const char* name = "model.lwo") {
  const size_t mark = std::string(cGetMessageLog().c_str()).size();
  std::unique_ptr<cFile> file(lwo_bytes::FileOf(bytes, name));
  cMeshLwo codec;
  Decoded d;
  d.mesh.reset(codec.Decode(file.get()));
  const std::string log = cGetMessageLog().c_str();
  // The size check keeps substr from being called with a start beyond the end, should the log have
  // become shorter than the mark.
  d.warnings = log.size() > mark ? log.substr(mark) : "";
  return d;
}

// Copies the flat record stream into a std::vector, so that a whole mesh can be compared with an
// expected list in one step.
std::vector<cPolyRecord> Records(const cMesh& m) {
  return std::vector<cPolyRecord>(m.Polygons.begin(), m.Polygons.end());
}

// Reads the logger's file from disk, which is separate from the message log that Decode looks at.
// It returns the whole file, including lines from earlier tests, so a test should search it for
// names that no other test uses.
std::string LogText() {
  std::ifstream in(platform::ResolvePath(Logger::GetPath()), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Node indices follow the order of the layers, while the layer's own number serves just for the
// made-up name: number 3 is node 1 here and is called "Layer 3".
TEST(LwoRead, LayersAppendTheirPointsAndNumberTheirPolygons) {
  Bytes body;
  body.chunk("TAGS", Tags({"Skin"}))
      .chunk("LAYR", Layer(0, "Body"))
      .chunk("PNTS", Points({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}))
      .chunk("POLS", Faces({{0, 1, 2, 3}}))
      .chunk("LAYR", Layer(3, ""))
      .chunk("PNTS", Points({{5, 0, 0}, {6, 0, -2}, {5, 1, 0}}))
      .chunk("POLS", Faces({{0, 1, 2}}));
  Decoded d = Decode(Lwo2(body));
  ASSERT_TRUE(d.mesh);
  const cMesh& m = *d.mesh;
  ASSERT_EQ(m.Positions.count, 7);
  // The file has z = 1 for this point and the mesh must have -1; the other two axes are unchanged.
  EXPECT_EQ(m.Positions[0], cVec3(0, 0, -1));
  EXPECT_EQ(m.Positions[5], cVec3(6, 0, 2));
  ASSERT_EQ(m.Nodes.count, 2);
  EXPECT_STREQ(m.Nodes[0].Name.c_str(), "Body");
  // The first layer supplies four points, so the second layer's file indices 0, 1, 2 become 4, 5,
  // 6. A header record holds degree, material and node; a corner record holds position, texture
  // coordinate and -1. Turning the corner order round goes with the z flip, because mirroring one
  // axis would otherwise make the faces point the other way.
  EXPECT_STREQ(m.Nodes[1].Name.c_str(), "Layer 3");
  // Corners in the opposite order to the file; the second layer's points follow the first's.
  const std::vector<cPolyRecord> expected = {
      {4, 0, 0}, {3, -1, -1}, {2, -1, -1}, {1, -1, -1}, {0, -1, -1}, {3, 0, 1}, {6, -1, -1}, {5, -1, -1}, {4, -1, -1},
  };
  EXPECT_EQ(Records(m), expected);
  EXPECT_EQ(m.Normals.count, 0);
  EXPECT_TRUE(m.Name.IsEmpty());
}

// With no layer open there is nothing to attach points to. They are dropped without refusing the
// file, and they leave no gap: the first point of the layer still gets index 0.
TEST(LwoRead, PointsBeforeAnyLayerAreSkipped) {
  Bytes body;
  body.chunk("PNTS", Points({{1, 2, 3}})).chunk("LAYR", Layer(0, "L")).chunk("PNTS", Points({{4, 5, 6}}));
  Decoded d = Decode(Lwo2(body));
  ASSERT_TRUE(d.mesh);
  ASSERT_EQ(d.mesh->Positions.count, 1);
  EXPECT_EQ(d.mesh->Positions[0], cVec3(4, 5, -6));
}

// Coordinates are appended in reading order. The map "first" gives entry 0, the map "uv" gives
// entries 1 to 4, and the accepted corner value becomes entry 5. Point 3 occurs in both maps and
// keeps the later entry, 4.
TEST(LwoRead, TextureCoordinatesPerPointAndPerCorner) {
  Bytes body;
  body.chunk("LAYR", Layer(0, "L"))
      .chunk("PNTS", Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}))
      .chunk("VMAP", B().id("TXUV").u16(2).str("first").vx(3).f32(0.9f).f32(0.9f))
      .chunk(
          "VMAP",
          B().id("TXUV").u16(2).str("uv").vx(0).f32(0).f32(0).vx(1).f32(1).f32(0).vx(2).f32(0).f32(1).vx(3).f32(1).f32(
              1))
      .chunk("POLS", Faces({{0, 1, 2}, {1, 3, 2}}))
      // Only the map read last takes corner values; polygon 1's corner on point 1 gets its own entry.
      .chunk("VMAD", B().id("TXUV").u16(2).str("first").vx(1).vx(1).f32(0.5f).f32(0.5f))
      .chunk("VMAD", B().id("TXUV").u16(2).str("uv").vx(1).vx(1).f32(1).f32(0));
  Decoded d = Decode(Lwo2(body));
  ASSERT_TRUE(d.mesh);
  const cMesh& m = *d.mesh;
  ASSERT_EQ(m.TexCoords.count, 6);  // 1 + 4 from the maps, 1 from the corner map even though it repeats a value
  EXPECT_EQ(m.TexCoords[5], cVec2(1, 0));
  // Polygon 0 (2, 1, 0): points keep the later map's entries 1..4.
  EXPECT_EQ(m.Polygons[1].TexCoord, 3);
  // Corner records start at index 1, behind the header. File polygon (0, 1, 2) is stored as (2, 1,
  // 0), so its coordinates run 3, 2, 1.
  EXPECT_EQ(m.Polygons[2].TexCoord, 2);
  EXPECT_EQ(m.Polygons[3].TexCoord, 1);
  // Polygon 1 (2, 3, 1): its corner on point 1 takes the corner map's entry.
  EXPECT_EQ(m.Polygons[5].TexCoord, 3);
  // Polygon 0 fills records 0 to 3 and the header of polygon 1 is record 4, which puts its corners
  // at 5, 6 and 7.
  EXPECT_EQ(m.Polygons[6].TexCoord, 4);
  EXPECT_EQ(m.Polygons[7].TexCoord, 5);
}

// A map's values form one flat list in file order, and each value names its map and its position
// in the mesh. The five-component map "BIGG" leaves neither a map nor values behind, so two maps
// and three values remain.
TEST(LwoRead, OtherVertexMapsKeepTheirValuesPerPosition) {
  Bytes body;
  body.chunk("LAYR", Layer(0, "A"))
      .chunk("PNTS", Points({{0, 0, 0}, {1, 0, 0}}))
      .chunk("LAYR", Layer(1, "B"))
      .chunk("PNTS", Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}))
      .chunk("VMAP", B().id("WGHT").u16(1).str("weights").vx(2).f32(0.25f).vx(0).f32(1))
      .chunk("VMAP", B().id("PICK").u16(0).str("selected").vx(1))
      .chunk("VMAP", B().id("BIGG").u16(5).str("ignored").vx(0).f32(1).f32(2).f32(3).f32(4).f32(5));
  Decoded d = Decode(Lwo2(body));
  ASSERT_TRUE(d.mesh);
  const cMesh& m = *d.mesh;
  ASSERT_EQ(m.VertexMaps.count, 2);
  EXPECT_STREQ(m.VertexMaps[0].Name.c_str(), "weights");
  EXPECT_EQ(uint32_t(m.VertexMaps[0].Id), cFourCC("WGHT"));
  ASSERT_EQ(m.VertexMapValues.count, 3);
  EXPECT_EQ(m.VertexMapValues[0].Point, 4);  // point 2 of the second layer
  EXPECT_EQ(m.VertexMapValues[0].Dimension, 1);
  EXPECT_EQ(m.VertexMapValues[0].Values[0], 0.25f);
  // The components beyond the map's dimension must read as zero.
  EXPECT_EQ(m.VertexMapValues[0].Values[1], 0.0f);
  // Values stay in file order: point 2 came first in the chunk, then point 0, which is mesh
  // position 0 + 2 = 2.
  EXPECT_EQ(m.VertexMapValues[1].Point, 2);
  EXPECT_EQ(m.VertexMapValues[2].Map, 1);
  // A map of dimension 0 still records which points belong to it, though it has no numbers to
  // store.
  EXPECT_EQ(m.VertexMapValues[2].Dimension, 0);
}

TEST(LwoRead, SurfacesResolveTheirTaggedPolygons) {
  // Most of these values differ from one another, so that a field read into the wrong member shows
  // up in the checks below.
  Bytes surfaceB;
  surfaceB.str("B")
      .str("")
      .sub("COLR", B().f32(0.5f).f32(0.25f).f32(0.125f).u16(0))
      .sub("DIFF", B().f32(0.75f).u16(0))
      .sub("SPEC", B().f32(0.5f).u16(0))
      .sub("GLOS", B().f32(0.25f).u16(0))
      .sub("REFL", B().f32(0.1f).u16(0))
      .sub("TRAN", B().f32(0.2f).u16(0))
      .sub("TRNL", B().f32(0.3f).u16(0))
      .sub("LUMI", B().f32(0.4f).u16(0))
      .sub("BUMP", B().f32(3.0f).u16(0))
      .sub("SMAN", B().f32(0.5f))
      .sub("NODS", B().node("NVER", B().u32(1)).node("NNDS", B()));
  Bytes body;
  // Tag numbers index this list: 0 is "A", 1 is "B", 2 is "Lonely". Polygons refer to a tag
  // number, and the surface of the same name that comes after them turns it into a material index.
  body.chunk("TAGS", Tags({"A", "B", "Lonely"}))
      .chunk("SURF", B().str("Early").str(""))  // before the polygons: resolves nothing
      .chunk("LAYR", Layer(0, "L"))
      .chunk("PNTS", Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}))
      .chunk("POLS", Faces({{0, 1}, {0, 1, 2}, {1, 3, 2}, {3}, {0, 3, 2}}))
      .chunk("PTAG", B().id("SURF").vx(1).u16(1).vx(2).u16(0).vx(4).u16(2).vx(0).u16(2).vx(3).u16(0))
      .chunk("PTAG", B().id("PART").vx(1).u16(7))
      .chunk("SURF", B().str("A").str(""))
      .chunk("SURF", surfaceB)
      .chunk("SURF", B().str("A").str(""));  // a second "A": used by nobody
  Decoded d = Decode(Lwo2(body));
  ASSERT_TRUE(d.mesh);
  const cMesh& m = *d.mesh;
  // Materials are numbered in the order of the surfaces in the file: Early 0, A 1, B 2 and the
  // second A 3.
  ASSERT_EQ(m.Materials.count, 4);
  EXPECT_STREQ(m.Materials[0].Name.c_str(), "Early");
  // Points and lines take polygon numbers without being polygons, and their tags reach nobody else.
  ASSERT_EQ(m.Polygons.count, 12);
  // File polygon 1 is the first real triangle, so its header is record 0. The "PART" chunk gave
  // the same polygon the value 7, which must not disturb the material.
  EXPECT_EQ(m.Polygons[0].Material, 2);  // tag 1 "B"
  EXPECT_EQ(m.Polygons[4].Material, 1);  // tag 0 "A": the first surface of that name
  // No surface bears the tag's name, so the material falls back to 0. That does not mean that the
  // polygon belongs to "Early".
  EXPECT_EQ(m.Polygons[8].Material, 0);  // tag 2 "Lonely" never resolved
  const cMaterial& b = m.Materials[2];
  EXPECT_EQ(b.Color.r, 0.5f);
  EXPECT_EQ(b.Color.b, 0.125f);
  // The file stores three colour components; alpha has to come out as 1.
  EXPECT_EQ(b.Color.a, 1.0f);
  EXPECT_EQ(b.Diffuse.g, 0.75f);
  EXPECT_EQ(b.Diffuse.a, 1.0f);
  EXPECT_EQ(b.Specular.r, 0.5f);
  EXPECT_EQ(b.Gloss.b, 0.25f);
  EXPECT_EQ(b.Reflection, 0.1f);
  EXPECT_EQ(b.Transparency, 0.2f);
  EXPECT_EQ(b.Translucency, 0.3f);
  EXPECT_EQ(b.Luminosity, 0.4f);
  // The file says 3.0, yet the material must show 1.0.
  EXPECT_EQ(b.Bump, 1.0f);  // not read
  EXPECT_TRUE(b.UseLimitAngle);
  // The file's angle is turned into its supplement: 0.5 in the file becomes pi - 0.5 in the
  // material. The writer applies the same step, which makes a round trip return the original
  // angle.
  EXPECT_FLOAT_EQ(b.LimitAngle, 3.1415926f - 0.5f);
  EXPECT_FALSE(m.Materials[1].UseLimitAngle);
  ASSERT_EQ(b.Chunks.count, 1);
  EXPECT_EQ(b.Chunks[0].Tag, cFourCC("NODS"));
  const std::string graph = B().node("NVER", B().u32(1)).node("NNDS", B()).s;
  // The node graph is kept as raw bytes without its sub-chunk header, so the writer can put it
  // back later without the reader having to understand it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Chunks[0].Data.items), size_t(b.Chunks[0].Data.count)), graph);
}

// A clip's path is resolved against the model's path, with the disk consulted for files that
// exist. Clips are found by number through "IMAG", and the channel selects the texture slot:
// "COLR" goes to slot 0 and "SPEC" to slot 1.
TEST(LwoRead, ImageBlocksFindTheirPictures) {
  testing_support::ScratchDir dir;
  // This write makes the directory that the test then enters. Working from there keeps the model's
  // folder from being the current one, so a correct result must come from the model's path.
  dir.Write("cwd/keep", "");
  dir.Write("project/Objects/Found/wood.tga", "x");
  dir.Write("absolute.tga", "x");
  testing_support::ChangeDir cd(dir / "cwd");
  // The model itself is not written to disk here. Its bytes come from memory, and the path serves
  // as the starting point for the search.
  const std::string model = dir / "project/Objects/model.lwo";
  // Just the first relative picture exists on disk. The two image folder names have no file behind
  // them, yet they lead to the "Images" folder one level above "Objects", joined with a backslash.
  // "Other/wood.tga" matches neither rule and ends up beside the model.
  const struct {
    const char* clip;
    std::string expected;
  } cases[] = {
      {"Found/wood.tga", dir / "project/Objects/Found/wood.tga"},  // beside the model
      {"Images/wood.tga", dir / "project/Images\\wood.tga"},       // the project's image folder
      {"images\\wood.tga", dir / "project/Images\\wood.tga"},
      {"Other/wood.tga", dir / "project/Objects/Other/wood.tga"},
  };
  for (const auto& c : cases) {
    Bytes block;
    block.sub("IMAP", B().str("\x80").sub("CHAN", B().id("COLR"))).sub("IMAG", B().vx(1)).sub("PROJ", B().u16(5));
    Bytes specular;
    specular.sub("IMAP", B().str("\x81").sub("CHAN", B().id("SPEC"))).sub("IMAG", B().vx(2));
    Bytes body;
    body.chunk("CLIP", B().u32(1).sub("STIL", B().str(c.clip)))
        .chunk("CLIP", B().u32(2).sub("STIL", B().str(dir / "absolute.tga")))
        .chunk("SURF", B().str("S").str("").sub("BLOK", block).sub("BLOK", specular));
    Decoded d = Decode(Lwo2(body), model.c_str());
    ASSERT_TRUE(d.mesh) << c.clip;
    EXPECT_EQ(std::string(d.mesh->Materials[0].Textures[0].Name.c_str()), c.expected) << c.clip;
    // A full path to an existing file comes through unchanged, whichever relative name the first
    // block uses.
    EXPECT_EQ(std::string(d.mesh->Materials[0].Textures[1].Name.c_str()), dir / "absolute.tga");
  }
}

TEST(LwoRead, ImagesWithoutAColourOrSpecularChannelAreNotAssigned) {
  // Here the image comes before the "IMAP" entry that names its channel. The entries are handled
  // in order, so when the image is read no channel is known and no slot can be chosen.
  Bytes early;
  early.sub("IMAG", B().vx(1)).sub("IMAP", B().str("\x80").sub("CHAN", B().id("COLR")));
  // The order is right in this block, but "BUMP" is neither of the two channels that have a slot.
  Bytes bump;
  bump.sub("IMAP", B().str("\x80").sub("CHAN", B().id("BUMP"))).sub("IMAG", B().vx(1));
  Bytes body;
  body.chunk("CLIP", B().u32(1).sub("STIL", B().str("a.tga")))
      .chunk("SURF", B().str("S").str("").sub("BLOK", early).sub("BLOK", bump));
  Decoded d = Decode(Lwo2(body));
  ASSERT_TRUE(d.mesh);
  for (const cTextureSlot& slot : d.mesh->Materials[0].Textures) EXPECT_TRUE(slot.Name.IsEmpty());
}

// The lengths in the trace can be worked out: "traced.tga" has 10 characters, with its zero byte
// 11, padded to 12. The clip adds 4 bytes of number and 6 of sub-chunk header, so 4 + 6 + 12 = 22.
TEST(LwoRead, StructureIsTracedInTheLog) {
  Bytes body;
  body.chunk("CLIP", B().u32(4).sub("STIL", B().str("traced.tga"))).chunk("SURF", B().str("Traced").str("Src"));
  Decoded d = Decode(Lwo2(body), "traced.lwo");
  ASSERT_TRUE(d.mesh);
  const std::string log = LogText();
  for (const char* line : {"Eeading traced.lwo", "CLIP : 22", "    STIL : 12", "texture = traced.tga ID=4",
                           "Surface name: Traced", "Source: Src"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// 65535 is the largest length that 16 bits can hold, and it is odd. Rounded up it is 65536, which
// in 16-bit arithmetic would wrap to 0 and make the reader look for the next sub-chunk inside the
// filler. Finding "COLR" behind it shows that the sum is formed in a wider type.
TEST(LwoRead, ALongSubChunkLengthIsRoundedUpToEven) {
  Bytes body;
  body.chunk(
      "SURF",
      B().str("S").str("").sub("XXXX", B().raw(std::string(65535, 'z'))).sub("COLR", B().f32(0.5f).f32(0).f32(0)));
  Decoded d = Decode(Lwo2(body));
  ASSERT_TRUE(d.mesh);
  EXPECT_EQ(d.mesh->Materials[0].Color.r, 0.5f);
}

TEST(LwoRead, AMissingPadByteAtTheVeryEndIsAccepted) {
  std::string file = Lwo2(B().chunk("TAGS", Tags({"abc"})).chunk("LAYR", Layer(0, "L")));
  // These nine bytes are added after Lwo2 has built the file, by hand rather than with chunk(), so
  // that the pad byte can be left out. The node count then shows that the content before them was
  // kept.
  Bytes odd;
  odd.id("XTRA").u32(1).u8('x');
  file += odd.s;  // odd data, no pad byte
  Decoded d = Decode(file);
  ASSERT_TRUE(d.mesh);
  EXPECT_EQ(d.mesh->Nodes.count, 1);
}

TEST(LwoRead, OtherFormsAreRefused) {
  // Empties the list of boxes, so that the count below covers this test alone.
  platform::TakeShownMessageBoxes();
  Bytes lwob;
  lwob.id("FORM").u32(4).id("LWOB");
  Decoded old = Decode(lwob.s);
  EXPECT_FALSE(old.mesh);
  // Taking the boxes also clears them, which lets the check after the loop start from an empty
  // list.
  const auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kLwoOldFormatText);
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[0].type, MB_OK);

  // The explicit lengths matter: a plain literal would end at its first zero byte, and the cases
  // would shrink to "FORM" and "MROF". The list covers another form type, a wrong leading id, a
  // file that stops after the id, and plain text.
  for (const std::string& bytes : {std::string("FORM\0\0\0\4LWO3", 12), std::string("MROF\0\0\0\4LWO2", 12),
                                   std::string("FORM", 4), std::string("v 0 0 0\n")}) {
    Decoded d = Decode(bytes, "notlwo.lwo");
    EXPECT_FALSE(d.mesh);
    EXPECT_NE(d.warnings.find("cMeshLwo::Decode(): File \"notlwo.lwo\" is not an LWO2 file."), std::string::npos);
  }
  // The box is reserved for the older form; these other files leave a warning in the log instead.
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());

  // A form of no chunks is an empty mesh.
  Decoded empty = Decode(Lwo2(B()));
  ASSERT_TRUE(empty.mesh);
  EXPECT_EQ(empty.mesh->Positions.count, 0);
}

// Each case has one defect, and the warning must name the file and the chunk where it was met. The
// whole mesh is refused, even when the chunks before the bad one were sound.
TEST(LwoRead, DamagedFilesAreRefusedWithTheChunkNamed) {
  // Gives the cases a layer of three points, so 3 is the lowest point index out of range.
  const Bytes layer = B().chunk("LAYR", Layer(0, "L")).chunk("PNTS", Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  // Adds a single polygon, so 1 is the lowest polygon number out of range for the corner map and
  // tag cases.
  const Bytes tri = B().raw(layer.s).chunk("POLS", Faces({{0, 1, 2}}));
  // Declares 100 bytes but supplies three floats, 12 bytes.
  Bytes past;
  past.id("PNTS").u32(100).f32(1).f32(2).f32(3);
  Bytes huge;
  // A length with the top bit set turns negative in a signed 32-bit integer, and a plain "greater
  // than what is left" test would then let it through.
  huge.id("TAGS").u32(0x80000000u).str("x");
  const struct {
    const char* what;
    std::string file;
    // Text that must occur in the warning. For defects inside a surface or clip it is the outer
    // chunk's id, not that of the sub-chunk.
    const char* chunk;
  } cases[] = {
      {"chunk past the end", Lwo2(B().raw(layer.s).raw(past.s)), "\"PNTS\" runs past the end"},
      {"length of 2^31", Lwo2(B().raw(huge.s)), "\"TAGS\" runs past the end"},
      {"polygon point out of range", Lwo2(B().raw(layer.s).chunk("POLS", Faces({{0, 1, 3}}))), "\"POLS\""},
      {"polygon corners cut short", Lwo2(B().raw(layer.s).chunk("POLS", B().id("FACE").u16(3).vx(0).vx(1))),
       "\"POLS\""},
      {"corner map polygon out of range",
       Lwo2(B().raw(tri.s)
                .chunk("VMAP", B().id("TXUV").u16(2).str("uv").vx(0).f32(0).f32(0))
                .chunk("VMAD", B().id("TXUV").u16(2).str("uv").vx(0).vx(1).f32(0).f32(0))),
       "\"VMAD\""},
      {"corner map point out of range",
       Lwo2(B().raw(tri.s)
                .chunk("VMAP", B().id("TXUV").u16(2).str("uv"))
                .chunk("VMAD", B().id("TXUV").u16(2).str("uv").vx(9).vx(0).f32(0).f32(0))),
       "\"VMAD\""},
      {"tag polygon out of range", Lwo2(B().raw(tri.s).chunk("PTAG", B().id("SURF").vx(5).u16(0))), "\"PTAG\""},
      {"map point out of range",
       Lwo2(B().raw(tri.s).chunk("VMAP", B().id("TXUV").u16(2).str("uv").vx(3).f32(0).f32(0))), "\"VMAP\""},
      {"weight point out of range", Lwo2(B().raw(tri.s).chunk("VMAP", B().id("WGHT").u16(1).str("w").vx(7).f32(0))),
       "\"VMAP\""},
      {"polygons before any layer", Lwo2(B().chunk("POLS", Faces({{0, 1, 2}}))), "\"POLS\""},
      {"unterminated tag", Lwo2(B().chunk("TAGS", B().raw("abcd"))), "\"TAGS\""},
      {"layer cut short", Lwo2(B().chunk("LAYR", B().u16(0).u16(0))), "\"LAYR\""},
      {"surface field past its sub-chunk", Lwo2(B().chunk("SURF", B().str("S").str("").sub("COLR", B().f32(1)))),
       "\"SURF\""},
      {"surface sub-chunk past the surface", Lwo2(B().chunk("SURF", B().str("S").str("").id("COLR").u16(40).f32(1))),
       "\"SURF\""},
      {"block entry past the block",
       Lwo2(B().chunk("SURF", B().str("S").str("").sub("BLOK", B().id("IMAG").u16(30).vx(1)))), "\"SURF\""},
      {"clip name unterminated", Lwo2(B().chunk("CLIP", B().u32(1).sub("STIL", B().raw("ab")))), "\"CLIP\""},
  };
  for (const auto& c : cases) {
    Decoded d = Decode(c.file, "bad.lwo");
    EXPECT_FALSE(d.mesh) << c.what;
    EXPECT_NE(d.warnings.find("cMeshLwo::Decode(): File \"bad.lwo\" is damaged: chunk "), std::string::npos) << c.what;
    EXPECT_NE(d.warnings.find(c.chunk), std::string::npos) << c.what << ": " << d.warnings;
  }
}

// The extension is in capitals here, so this also shows that the registry finds the codec
// regardless of case.
TEST(LwoRead, LoadsThroughTheRegistryByExtension) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  Bytes body;
  body.chunk("LAYR", Layer(0, "L"))
      .chunk("PNTS", Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}))
      .chunk("POLS", Faces({{0, 1, 2}}));
  dir.Write("tri.LWO", Lwo2(body));
  std::unique_ptr<cMesh> m(cIO::LoadMesh("tri.LWO"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Positions.count, 3);
  // Counts polygons, not records; the same triangle takes four records in the stream.
  EXPECT_EQ(m->GetPolygonCount(), 1);
}

TEST(LwoRead, FixtureWithLayersMapsSurfacesAndClips) {
  const std::string path = kFixtures + "/lwo_layers_maps_surfaces.lwo";
  std::unique_ptr<cMesh> m(cIO::LoadMesh(path.c_str()));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Positions.count, 7);
  ASSERT_EQ(m->Nodes.count, 2);
  EXPECT_STREQ(m->Nodes[0].Name.c_str(), "Body");
  EXPECT_STREQ(m->Nodes[1].Name.c_str(), "Layer 1");
  // Two triangles in the first layer (its two-point line is no polygon), one in the second.
  const std::vector<cPolyRecord> headers = {m->Polygons[0], m->Polygons[4], m->Polygons[8]};
  EXPECT_EQ(headers, (std::vector<cPolyRecord>{{3, 0, 0}, {3, 1, 0}, {3, 0, 1}}));
  EXPECT_EQ(m->Polygons.count, 12);
  // Polygon 1 (0, 2, 3) is stored as (3, 2, 0); its corner on point 3 has the corner map's coordinate.
  ASSERT_EQ(m->TexCoords.count, 4);
  EXPECT_EQ(m->Polygons[5].TexCoord, 3);
  EXPECT_EQ(m->TexCoords[3], cVec2(0, 1));
  EXPECT_EQ(m->Polygons[6].TexCoord, 2);
  ASSERT_EQ(m->VertexMaps.count, 1);
  EXPECT_STREQ(m->VertexMaps[0].Name.c_str(), "w");
  ASSERT_EQ(m->Materials.count, 2);
  const cMaterial& skin = m->Materials[0];
  EXPECT_STREQ(skin.Name.c_str(), "Skin");
  EXPECT_TRUE(skin.UseLimitAngle);
  // The stored angle is the supplement of the file's, here pi - 1.
  EXPECT_FLOAT_EQ(skin.LimitAngle, 3.1415926f - 1.0f);
  EXPECT_EQ(skin.Chunks.count, 1);
  // The clip "Images/wood.tga" is looked for in the project folder above the model's.
  const std::string texture = skin.Textures[0].Name.c_str();
  // The expected ending has 16 characters. The part before it depends on where the tests are
  // installed, so it is left out of the comparison.
  EXPECT_EQ(texture.substr(texture.size() - 16), "/Images\\wood.tga") << texture;
  EXPECT_EQ(m->Materials[1].Diffuse.g, 0.5f);
}

TEST(LwoRead, FixtureOfTheOlderFormIsRefused) {
  // Boxes left by earlier tests would spoil the count of one below.
  platform::TakeShownMessageBoxes();
  const std::string path = kFixtures + "/lwo_old_format.lwo";
  std::unique_ptr<cMesh> m(cIO::LoadMesh(path.c_str()));
  EXPECT_FALSE(m);
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
}
