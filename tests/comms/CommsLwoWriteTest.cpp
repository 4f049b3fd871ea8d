// Writing LWO2 files: exact layout, what goes into which layer, surfaces, clips, node graphs, and refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comms/cFile.h"
#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMeshLwo.h"
#include "comms/cMessage.h"
#include "CommsLwoBytes.h"
#include "support/TestSupport.h"

using namespace comms;
using lwo_bytes::B;
using lwo_bytes::Bytes;
using lwo_bytes::BytesOf;
using lwo_bytes::Lwo2;

namespace {

using Chunk = std::pair<std::string, std::string>;

// Writes meshes with cMeshLwo and takes the resulting bytes apart again, to check the layout
// exactly, or reads them back and compares the meshes. Chunks splits a file into its top-level
// chunks, SurfaceSubChunks and SubChunks go one level deeper, and all three verify the padding
// through the offsets they reach. The round-trip tests depend on the reader undoing what the
// writer does to z, corner order and smoothing angle. Refusals are recognised by empty output
// together with a new message in the shared log, and the last test saves and loads through cIO.
uint32_t BE32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint32_t(uint8_t(s[at + 3]));
}
// The casts to uint8_t are needed where char is signed: a byte such as 0x90 would otherwise be
// extended to a negative number and corrupt the upper bits.
unsigned BE16(const std::string& s, size_t at) { return unsigned(uint8_t(s[at])) << 8 | uint8_t(s[at + 1]); }

// Top-level chunks of a whole file (checking that each starts at an even offset).
std::vector<Chunk> Chunks(const std::string& file) {
  std::vector<Chunk> out;
  EXPECT_EQ(file.substr(0, 4), "FORM");
  // The form's length leaves out its own id and the length field, which are 8 bytes.
  EXPECT_EQ(BE32(file, 4), file.size() - 8);
  EXPECT_EQ(file.substr(8, 4), "LWO2");
  size_t at = 12;
  // Eight bytes are the smallest possible chunk, an id and a length. Anything shorter ends the
  // walk and is caught by the final offset check.
  while (at + 8 <= file.size()) {
    EXPECT_EQ(at % 2, 0u);
    const uint32_t length = BE32(file, at + 4);
    out.push_back({file.substr(at, 4), file.substr(at + 8, length)});
    // The stored length does not include the pad byte. A chunk of 5 bytes therefore advances the
    // offset by 8 + 5 + 1 = 14.
    at += 8 + length + (length & 1);
  }
  // Fails both for stray bytes after the last chunk and for a last chunk whose length reaches
  // beyond the file, which substr alone would quietly cut short.
  EXPECT_EQ(at, file.size());
  return out;
}

// Reduces the chunks to their ids in file order, so one comparison checks presence, number and
// sequence.
std::vector<std::string> Ids(const std::vector<Chunk>& chunks) {
  std::vector<std::string> ids;
  for (const Chunk& c : chunks) ids.push_back(c.first);
  return ids;
}

// Keeps file order, so index n is the nth chunk with that id. Chunks that occur once per layer can
// therefore be addressed by layer, provided that no layer left one out.
std::vector<std::string> DataOf(const std::vector<Chunk>& chunks, const std::string& id) {
  std::vector<std::string> data;
  for (const Chunk& c : chunks)
    if (c.first == id) data.push_back(c.second);
  return data;
}

// Sub-chunks (u16 lengths, odd ones padded) from an offset of a chunk's data.
std::vector<Chunk> SubChunks(const std::string& data, size_t at) {
  std::vector<Chunk> out;
  while (at + 6 <= data.size()) {
    // Sub-chunk headers are 6 bytes, an id and a 16-bit length, against 8 bytes for a top-level
    // chunk.
    const unsigned length = BE16(data, at + 4);
    out.push_back({data.substr(at, 4), data.substr(at + 6, length)});
    at += 6 + length + (length & 1);
  }
  EXPECT_EQ(at, data.size());
  return out;
}

// The sub-chunks of a "SURF" chunk, after its name and source strings.
std::vector<Chunk> SurfaceSubChunks(const std::string& surf) {
  size_t at = 0;
  for (int s = 0; s < 2; ++s) {
    const size_t zero = surf.find('\0', at);
    // A string takes its characters and a zero byte, plus one more byte if that sum is odd. For
    // "First" with an empty source, the first string takes 6 bytes and the second 1 + 1, so the
    // sub-chunks begin at offset 8.
    at = zero + 1 + ((zero - at + 1) & 1);
  }
  return SubChunks(surf, at);
}

// Returns whatever was written, also after a refusal, so that a caller can check that nothing
// reached the file. The file name matters because refusal messages quote it.
std::string Encode(const cMesh& m, bool expectOk = true) {
  cMeshLwo codec;
  cFile out("model.lwo");
  EXPECT_EQ(codec.Encode(&m, &out), expectOk);
  return BytesOf(out);
}

// Reads from memory under a name without a folder, so relative texture names come back without a
// path in front.
std::unique_ptr<cMesh> Decode(const std::string& bytes) {
  std::unique_ptr<cFile> file(lwo_bytes::FileOf(bytes, "model.lwo"));
  cMeshLwo codec;
  return std::unique_ptr<cMesh>(codec.Decode(file.get()));
}

// Appends a header record with degree, material and node, followed by one record per corner. A
// corner pair is position and texture coordinate, with -1 for no coordinate. The -1 in the last
// field marks the record as a corner.
void AddPolygon(cMesh& m, int node, int material, std::initializer_list<std::pair<int, int>> corners) {
  m.Polygons.Add(cPolyRecord(int(corners.size()), material, node));
  for (const auto& c : corners) m.Polygons.Add(cPolyRecord(c.first, c.second, -1));
}

std::vector<cPolyRecord> Records(const cMesh& m) {
  return std::vector<cPolyRecord>(m.Polygons.begin(), m.Polygons.end());
}

}  // namespace

// The mesh refers to material 0 but has no materials. The tag list is then empty, while both
// "PTAG" chunks are still written with index 0.
TEST(LwoWrite, OneTriangleGoldenBytes) {
  cMesh m;
  m.Nodes.Add(cMeshNode("Tri"));
  m.Positions.Add(cVec3(0, 0, 1));
  m.Positions.Add(cVec3(1, 0, 1));
  m.Positions.Add(cVec3(0, 1, 1));
  AddPolygon(m, 0, 0, {{0, -1}, {1, -1}, {2, -1}});
  Bytes body;
  body.chunk("TAGS", B())
      .chunk("LAYR", B().u16(0).u16(0).f32(0).f32(0).f32(0).str("Tri"))
      .chunk("PNTS", B().f32(0).f32(0).f32(-1).f32(1).f32(0).f32(-1).f32(0).f32(1).f32(-1))
      .chunk("BBOX", B().f32(0).f32(0).f32(-1).f32(1).f32(1).f32(-1))
      .chunk("POLS", B().id("FACE").u16(3).u16(2).u16(1).u16(0))
      .chunk("PTAG", B().id("SURF").u16(0).u16(0))
      .chunk("PTAG", B().id("PART").u16(0).u16(0));
  const std::string file = Encode(m);
  // Compares the complete file, so a change in chunk order, padding or index width shows up here
  // first.
  EXPECT_EQ(file, Lwo2(body));
  // Read back: the corner order and the sign of z are restored.
  std::unique_ptr<cMesh> back = Decode(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(Records(*back), Records(m));
  EXPECT_EQ(back->Positions[0], cVec3(0, 0, 1));
}

// Two nodes, per-point and per-corner texture coordinates, a weight map, two materials with maps.
class LwoRoundTrip : public ::testing::Test {
 protected:
  // Positions 0 to 4 belong to node A and 5 to 7 to node B, so writing layer by layer keeps their
  // global order and the indices can be compared directly afterwards. Point 1 has coordinate 1 in
  // the first polygon and 4 in the second, while point 2 has the same one in both.
  void SetUp() override {
    m.Nodes.Add(cMeshNode("A"));
    m.Nodes.Add(cMeshNode("B"));
    const cVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    for (const cVec3& p : points) m.Positions.Add(p);
    const cVec2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.25f}, {0.75f, 0.5f}};
    for (const cVec2& t : uvs) m.TexCoords.Add(t);
    // The three polygons take 5 + 4 + 4 = 13 records, with headers at 0, 5 and 9.
    AddPolygon(m, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    AddPolygon(m, 0, 1, {{1, 4}, {4, 5}, {2, 2}});  // point 1 with another (u, v): per corner
    AddPolygon(m, 1, 1, {{5, -1}, {6, -1}, {7, -1}});
    cNameId weights;
    weights.Name = "weights";
    weights.Id = int32_t(cFourCC("WGHT"));
    m.VertexMaps.Add(weights);
    cVertexMapValue v;
    v.Map = 0;
    v.Dimension = 1;
    v.Point = 4;
    v.Values[0] = 0.5f;
    m.VertexMapValues.Add(v);
    // The same map gets a value in node B as well, which forces the writer to split it between two
    // layers.
    v.Point = 6;
    v.Values[0] = 0.25f;
    m.VertexMapValues.Add(v);
    cMaterial red;
    red.Name = "Red";
    red.Color = cColor(1, 0, 0, 1);
    red.UseLimitAngle = true;
    red.LimitAngle = 0.5f;
    red.Textures[0].Name = "red.tga";
    red.Textures[1].Name = "gloss.tga";
    m.Materials.Add(red);
    // No smoothing angle is set for this one, which brings out the writer's default.
    cMaterial blue;
    blue.Name = "Blue";
    blue.Diffuse = cColor(0.5f, 0.5f, 0.5f, 1);
    blue.Specular = cColor(0.25f, 0.25f, 0.25f, 1);
    blue.Luminosity = 0.125f;
    m.Materials.Add(blue);
  }
  cMesh m;
};

TEST_F(LwoRoundTrip, WriterAndReaderAgree) {
  std::unique_ptr<cMesh> back = Decode(Encode(m));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Positions.count, m.Positions.count);
  for (int i = 0; i < m.Positions.count; ++i) EXPECT_EQ(back->Positions[i], m.Positions[i]) << i;
  ASSERT_EQ(back->Nodes.count, 2);
  EXPECT_STREQ(back->Nodes[1].Name.c_str(), "B");
  ASSERT_EQ(back->Polygons.count, m.Polygons.count);
  // The stream has no table of headers; the next one is found by stepping over the current header
  // and its corners.
  for (int h = 0; h < m.Polygons.count; h += m.Polygons[h].Degree + 1) {
    EXPECT_EQ(back->Polygons[h], m.Polygons[h]) << h;  // degree, material, node
    for (int c = 1; c <= m.Polygons[h].Degree; ++c) {
      const cPolyRecord& want = m.Polygons[h + c];
      const cPolyRecord& got = back->Polygons[h + c];
      EXPECT_EQ(got.Position, want.Position) << h << "/" << c;
      // Coordinates must be present or absent on both sides. This has to be an ASSERT, since the
      // next step uses the index to look up a value.
      ASSERT_EQ(got.TexCoord < 0, want.TexCoord < 0) << h << "/" << c;
      if (want.TexCoord >= 0) {
        // Values are compared instead of indices, because the reader builds its own list. Point
        // 2's coordinate is entry 2 in the original, but it is the second pair in the written map
        // and comes back as entry 1.
        EXPECT_EQ(back->TexCoords[got.TexCoord], m.TexCoords[want.TexCoord]) << h << "/" << c;
      }
    }
  }
  // Each layer's "VMAP" chunk is a map of its own.
  ASSERT_EQ(back->VertexMaps.count, 2);
  for (const cNameId& map : back->VertexMaps) {
    EXPECT_STREQ(map.Name.c_str(), "weights");
    EXPECT_EQ(uint32_t(map.Id), cFourCC("WGHT"));
  }
  // One value per layer, and each refers to the map that its own layer produced.
  ASSERT_EQ(back->VertexMapValues.count, 2);
  EXPECT_EQ(back->VertexMapValues[1].Map, 1);
  EXPECT_EQ(back->VertexMapValues[0].Point, 4);
  EXPECT_EQ(back->VertexMapValues[1].Point, 6);
  EXPECT_EQ(back->VertexMapValues[1].Values[0], 0.25f);

  ASSERT_EQ(back->Materials.count, 2);
  const cMaterial& red = back->Materials[0];
  EXPECT_STREQ(red.Name.c_str(), "Red");
  EXPECT_EQ(red.Color.r, 1.0f);
  EXPECT_EQ(red.Color.g, 0.0f);
  EXPECT_TRUE(red.UseLimitAngle);
  // The angle is subtracted from pi on writing and again on reading, so rounding may change the
  // last digits.
  EXPECT_NEAR(red.LimitAngle, 0.5f, 1e-6f);
  EXPECT_STREQ(red.Textures[0].Name.c_str(), "red.tga");
  EXPECT_STREQ(red.Textures[1].Name.c_str(), "gloss.tga");
  const cMaterial& blue = back->Materials[1];
  EXPECT_EQ(blue.Diffuse.r, 0.5f);
  EXPECT_EQ(blue.Specular.b, 0.25f);
  EXPECT_EQ(blue.Luminosity, 0.125f);
  EXPECT_TRUE(blue.UseLimitAngle);  // every written surface has a smoothing angle
  // The writer puts 1.0471976, a third of pi, into the file when the material has no angle of its
  // own, and the reader returns the supplement, about 2.094.
  EXPECT_NEAR(blue.LimitAngle, 3.1415926f - 1.0471976f, 1e-6f);
}

// A point goes into "VMAP" if all its corners agree on one coordinate. If they differ, it is left
// out there and each corner gets an entry in "VMAD".
TEST_F(LwoRoundTrip, PointsWithOneCoordinateGoToTheMapAndOthersToTheCornerMap) {
  const std::vector<Chunk> chunks = Chunks(Encode(m));
  // The corner map names polygons, so it comes after "POLS". Layer B has no texture coordinates
  // and therefore has one "VMAP", for its weight, and no "VMAD". Clips and surfaces belong to the
  // file as a whole and follow the last layer.
  EXPECT_EQ(Ids(chunks), (std::vector<std::string>{"TAGS", "LAYR", "PNTS", "BBOX", "VMAP", "VMAP", "POLS",
                                                   "PTAG", "PTAG", "VMAD", "LAYR", "PNTS", "BBOX", "VMAP",
                                                   "POLS", "PTAG", "PTAG", "CLIP", "CLIP", "SURF", "SURF"}));
  const std::vector<std::string> maps = DataOf(chunks, "VMAP");
  // Points 0, 2, 3, 4 of layer A carry one (u, v) each; point 1 carries two.
  EXPECT_EQ(maps[0], B().id("TXUV")
                         .u16(2)
                         .str("uv-set")
                         .u16(0)
                         .f32(0)
                         .f32(0)
                         .u16(2)
                         .f32(1)
                         .f32(1)
                         .u16(3)
                         .f32(0)
                         .f32(1)
                         .u16(4)
                         .f32(0.75f)
                         .f32(0.5f)
                         .s);
  // Layer A starts at position 0, so point 4 keeps its number.
  EXPECT_EQ(maps[1], B().id("WGHT").u16(1).str("weights").u16(4).f32(0.5f).s);
  EXPECT_EQ(maps[2], B().id("WGHT").u16(1).str("weights").u16(1).f32(0.25f).s);  // point 6 is point 1 of layer B
  // An entry is point, polygon, u, v. Point 1 has (1, 0) in polygon 0 and (0.5, 0.25) in polygon
  // 1.
  EXPECT_EQ(DataOf(chunks, "VMAD")[0],
            B().id("TXUV").u16(2).str("uv-set").u16(1).u16(0).f32(1).f32(0).u16(1).u16(1).f32(0.5f).f32(0.25f).s);
  // Both tag chunks give each polygon its material index, which is its tag index.
  const std::vector<std::string> tags = DataOf(chunks, "PTAG");
  EXPECT_EQ(tags[0], B().id("SURF").u16(0).u16(0).u16(1).u16(1).s);
  EXPECT_EQ(tags[1], B().id("PART").u16(0).u16(0).u16(1).u16(1).s);
  EXPECT_EQ(DataOf(chunks, "TAGS")[0], B().str("Red").str("Blue").s);
}

// Negation swaps the ends of the z range: 1 to 3 becomes -3 to -1. Negating the two corners
// without exchanging them would put the larger value into the minimum.
TEST(LwoWrite, BoundingBoxNegatesZ) {
  cMesh m;
  m.Nodes.Add(cMeshNode("L"));
  m.Positions.Add(cVec3(0, 5, 1));
  m.Positions.Add(cVec3(2, 0, 3));
  m.Positions.Add(cVec3(1, 1, 2));
  AddPolygon(m, 0, 0, {{0, -1}, {1, -1}, {2, -1}});
  EXPECT_EQ(DataOf(Chunks(Encode(m)), "BBOX")[0], B().f32(0).f32(0).f32(-3).f32(2).f32(5).f32(-1).s);
}

// Each position is written to one layer at most. Position 2 is shared by both polygons and goes to
// B, the later one, so the triangle in A lacks a corner there and is left out.
TEST(LwoWrite, APositionBelongsToTheLayerOfItsLastPolygon) {
  cMesh m;
  m.Nodes.Add(cMeshNode("A"));
  m.Nodes.Add(cMeshNode("B"));
  for (int i = 0; i < 6; ++i) m.Positions.Add(cVec3(float(i), 0, 0));  // position 5 is used by nobody
  AddPolygon(m, 0, 0, {{0, -1}, {1, -1}, {2, -1}});
  AddPolygon(m, 1, 0, {{2, -1}, {3, -1}, {4, -1}});
  const std::vector<Chunk> chunks = Chunks(Encode(m));
  // Layer A still gets its "POLS" chunk, but with no polygon in it there is nothing to tag and
  // both "PTAG" chunks are absent.
  EXPECT_EQ(Ids(chunks), (std::vector<std::string>{"TAGS", "LAYR", "PNTS", "BBOX", "POLS", "LAYR", "PNTS", "BBOX",
                                                   "POLS", "PTAG", "PTAG"}));
  const std::vector<std::string> points = DataOf(chunks, "PNTS");
  // The expected z is -0.0f because the writer negates 0. The two zeros compare equal as floats
  // but differ in their bytes, and bytes are what is compared here.
  EXPECT_EQ(points[0], B().f32(0).f32(0).f32(-0.0f).f32(1).f32(0).f32(-0.0f).s);
  // Three points of 12 bytes; the unused position 5 is in neither layer.
  EXPECT_EQ(points[1].size(), 36u);
  const std::vector<std::string> polygons = DataOf(chunks, "POLS");
  EXPECT_EQ(polygons[0], "FACE");  // layer A's triangle is not complete
  // Global positions 2, 3, 4 are numbered 0, 1, 2 within the layer and then written in reverse.
  EXPECT_EQ(polygons[1], B().id("FACE").u16(3).u16(2).u16(1).u16(0).s);

  // Without nodes there is no layer, so the lone position is not written, but materials and their
  // clips still are.
  cMesh bare;
  bare.Positions.Add(cVec3(1, 2, 3));
  cMaterial mat;
  mat.Name = "M";
  mat.Textures[2].Name = "only-a-clip.tga";
  bare.Materials.Add(mat);
  EXPECT_EQ(Ids(Chunks(Encode(bare))), (std::vector<std::string>{"TAGS", "CLIP", "SURF"}));
}

// Clips are numbered from 1 through all materials, in slot order and skipping empty slots. Slots 0
// and 1 become image blocks, slot 3 goes into the node graph, and slot 2 gets a clip with nothing
// in the surface that points to it.
TEST(LwoWrite, SurfacesCarryTheirValuesBlocksAndNormalMap) {
  cMesh m;
  cMaterial first;
  first.Name = "First";
  first.Textures[0].Name = "colour.tga";
  first.Textures[2].Name = "extra.tga";
  first.Textures[3].Name = "normal.tga";
  m.Materials.Add(first);
  cMaterial second;
  second.Name = "Second";
  second.UseLimitAngle = true;
  second.LimitAngle = 0.5f;
  second.Textures[1].Name = "shine.tga";
  m.Materials.Add(second);
  const std::vector<Chunk> chunks = Chunks(Encode(m));
  const std::vector<std::string> clips = DataOf(chunks, "CLIP");
  ASSERT_EQ(clips.size(), 4u);
  EXPECT_EQ(clips[0], B().u32(1).sub("STIL", B().str("colour.tga")).s);
  EXPECT_EQ(clips[1], B().u32(2).sub("STIL", B().str("extra.tga")).s);
  EXPECT_EQ(clips[2], B().u32(3).sub("STIL", B().str("normal.tga")).s);
  EXPECT_EQ(clips[3], B().u32(4).sub("STIL", B().str("shine.tga")).s);

  const std::vector<std::string> surfaces = DataOf(chunks, "SURF");
  const std::vector<Chunk> a = SurfaceSubChunks(surfaces[0]);
  // Five letters and a zero byte make 6, and the empty source string padded to two bytes completes
  // the 8.
  EXPECT_EQ(surfaces[0].substr(0, 8), std::string("First\0\0\0", 8));
  std::vector<std::string> ids;
  for (const Chunk& c : a) ids.push_back(c.first);
  EXPECT_EQ(ids, (std::vector<std::string>{"SMAN", "COLR", "DIFF", "SPEC", "LUMI", "REFL", "TRAN", "TRNL", "GLOS",
                                           "BUMP", "BLOK", "NODS"}));
  // No angle was set for this material, so the default goes into the file as it is.
  EXPECT_EQ(a[0].second, B().f32(1.0471976f).s);
  EXPECT_EQ(a[1].second, B().f32(1).f32(1).f32(1).u16(0).s);
  EXPECT_EQ(a[2].second, B().f32(1).u16(0).s);
  EXPECT_EQ(a[9].second, B().f32(1).u16(0).s);
  // Six blocks in the file (three per material): ordinals step by 16; clip 1 gives 0x90.
  EXPECT_EQ(a[10].second, B().sub("IMAP", B().raw(std::string("\x90\0", 2)).sub("CHAN", B().id("COLR")))
                              .sub("IMAG", B().u16(1))
                              .sub("PROJ", B().u16(5))
                              .sub("VMAP", B().str("uv-set"))
                              .s);
  // The node graph names the normal map by its file name, unlike the colour block, which gives a
  // clip number. The binary values are passed with explicit lengths because a plain literal would
  // stop at its first zero byte.
  Bytes graph;
  graph
      .node("NROT", B().node("NLOC", B().raw(std::string(8, '\0')))
                        .node("NZOM", B().raw(std::string("\x3F\x80\x00\x00", 4)))
                        .node("NSTA", B().raw(std::string("\x00\x01", 2))))
      .node("NVER", B().raw(std::string("\x00\x00\x00\x01", 4)))
      .node("NNDS",
            B().node("NSRV", B().str("Surface"))
                .node("NTAG", B().node("NRNM", B().str("Surface")).node("NNME", B().str("First")))
                .node("NSRV", B().str("NormalMap"))
                .node("NTAG",
                      B().node("NRNM", B().str("NormalMap"))
                          .node("NNME", B().str("NormalMap (MRV)"))
                          .node("NDTA", B().node("IINY", B().raw(std::string("\0\0\0\1", 4)))
                                            .node("IIMG", B().node("CLIP", B().node("STIL", B().str("normal.tga"))))
                                            .node("IMAP", B().raw(std::string("\0\0\0\5", 4)))
                                            .node("IUVI", B().str("uv-set")))))
      .node("NCON", B().node("INME", B().str("First"))
                        .node("IINM", B().str("Normal"))
                        .node("IINN", B().str("NormalMap (MRV)"))
                        .node("IONM", B().str("Normal")));
  EXPECT_EQ(a[11].second, graph.s);

  const std::vector<Chunk> b = SurfaceSubChunks(surfaces[1]);
  // An angle that was set is written as its supplement, pi - 0.5.
  EXPECT_EQ(b[0].second, B().f32(3.1415926f - 0.5f).s);
  EXPECT_EQ(b[10].first, "BLOK");
  // The specular picture is clip 4, so with a step of 16 its ordinal is 0x80 + 4 * 16 = 0xC0.
  EXPECT_EQ(SubChunks(b[10].second, 0)[0].second, B().raw(std::string("\xC0\0", 2)).sub("CHAN", B().id("SPEC")).s);
  // The graph is written even though this material has no normal map.
  EXPECT_EQ(b[11].first, "NODS");
}

// A graph read from a file is kept and written again. The writer must replace its own nodes in it,
// or each save would add another normal map node and connection.
TEST(LwoWrite, SavingAgainDoesNotStackNormalMapNodes) {
  cMesh m;
  cMaterial mat;
  mat.Name = "Skin";
  mat.Textures[3].Name = "first.tga";
  m.Materials.Add(mat);
  // Relies on the node graph being the last sub-chunk of a surface.
  auto graphOf = [](const std::string& file) {
    return SurfaceSubChunks(DataOf(Chunks(file), "SURF")[0]).back().second;
  };
  const std::string once = Encode(m);
  std::unique_ptr<cMesh> back = Decode(once);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Materials[0].Chunks.count, 1);
  // Fills the slot by hand, so that the second save has a kept graph and a normal map at once.
  back->Materials[0].Textures[3].Name = "first.tga";
  EXPECT_EQ(graphOf(Encode(*back)), graphOf(once));
  // A new normal map replaces the old one in the kept graph.
  back->Materials[0].Textures[3].Name = "second.tga";
  const std::string graph = graphOf(Encode(*back));
  EXPECT_EQ(graph.find("first.tga"), std::string::npos);
  EXPECT_NE(graph.find("second.tga"), std::string::npos);
  // First and last occurrence coincide, so there is a single normal map node, and by the same test
  // below a single connection.
  EXPECT_EQ(graph.find("NDTA"), graph.rfind("NDTA"));
  EXPECT_EQ(graph.find("INME"), graph.rfind("INME"));
}

TEST(LwoWrite, AnOddKeptGraphIsPaddedAndReadsBack) {
  cMesh m;
  cMaterial mat;
  mat.Name = "Odd";
  cMaterialChunk kept;
  kept.Tag = cFourCC("NODS");
  // Nodes are not padded inside the graph: 6 bytes for the empty one and 6 + 3 for the other give
  // 15, an odd total.
  const std::string payload = B().node("NNDS", B()).node("ODD3", B().raw("abc")).s;
  kept.Data.Assign(reinterpret_cast<const byte*>(payload.data()), int(payload.size()));
  mat.Chunks.Add(kept);
  m.Materials.Add(mat);
  m.Materials.Add(mat);  // a second surface follows the odd one
  const std::string file = Encode(m);
  const std::vector<Chunk> chunks = Chunks(file);  // every chunk at an even offset
  const std::string surf = DataOf(chunks, "SURF")[0];
  const std::string written = SurfaceSubChunks(surf).back().second;  // sub-chunks walked with their pad bytes
  // The length in the file must be the odd one. The pad byte comes after the data and is not
  // counted, or it would become part of the graph with the next save.
  EXPECT_EQ(written.size() % 2, 1u);
  // The tail is an id of 4 bytes, a 16-bit length of 3 and the three data bytes, 9 in total.
  EXPECT_EQ(written.substr(written.size() - 9), std::string("ODD3\0\3abc", 9));
  std::unique_ptr<cMesh> back = Decode(file);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Materials.count, 2);
  // The second surface comes back intact as well, which it could not if the first one's pad byte
  // were missing or counted twice.
  for (const cMaterial& read : back->Materials) {
    ASSERT_EQ(read.Chunks.count, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.Chunks[0].Data.items), size_t(read.Chunks[0].Data.count)),
              written);
  }
}

// Each case takes a valid triangle and breaks one thing. The writer must notice it before any
// output, because a file that is half written could not be told from a good one by its first
// bytes.
TEST(LwoWrite, MeshesTheFormatCannotHoldAreRefused) {
  // Builds a new mesh for each call, so that one case's damage does not carry over to the next.
  // The stream is a header at record 0 and corners at 1 to 3.
  auto triangle = [] {
    auto m = std::make_unique<cMesh>();
    m->Nodes.Add(cMeshNode("L"));
    for (int i = 0; i < 3; ++i) m->Positions.Add(cVec3(float(i), 0, 0));
    m->TexCoords.Add(cVec2(0, 0));
    cMaterial mat;
    mat.Name = "M";
    m->Materials.Add(mat);
    AddPolygon(*m, 0, 0, {{0, 0}, {1, -1}, {2, -1}});
    return m;
  };
  const struct {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. With a degree of 4 the
    // polygon would need records 1 to 4 but the stream ends at 3, so the message names record 0.
    // An added polygon starts at record 4.
    void (*change)(cMesh&);
    const char* message;
  } cases[] = {
      {"1024 corners",
       [](cMesh& m) {
         m.Polygons.Add(cPolyRecord(1024, 0, 0));
         for (int i = 0; i < 1024; ++i) m.Polygons.Add(cPolyRecord(i % 3, -1, -1));
       },
       "a polygon has 1024 corners"},
      {"position out of range", [](cMesh& m) { m.Polygons[2].Position = 3; }, "names position 3 of 3"},
      {"negative position", [](cMesh& m) { m.Polygons[2].Position = -1; }, "names position -1"},
      {"node out of range", [](cMesh& m) { m.Polygons[0].Node = 1; }, "names node 1 of 1"},
      {"texture coordinate out of range", [](cMesh& m) { m.Polygons[1].TexCoord = 1; }, "texture coordinate 1 of 1"},
      {"negative material", [](cMesh& m) { m.Polygons[0].Material = -2; }, "names material -2"},
      {"stream cut short", [](cMesh& m) { m.Polygons[0].Degree = 4; }, "stream is broken at record 0"},
      {"zero corners", [](cMesh& m) { m.Polygons.Add(cPolyRecord(0, 0, 0)); }, "stream is broken at record 4"},
      {"texture name above 65535 bytes", [](cMesh& m) { m.Materials[0].Textures[0].Name = cStr(70000, 'n'); },
       "texture name of material 0, slot 0"},
      {"vertex-map value off the mesh",
       [](cMesh& m) {
         m.VertexMaps.Add(cNameId());
         cVertexMapValue v;
         v.Point = 9;
         m.VertexMapValues.Add(v);
       },
       "names position 9 of map 0"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<cMesh> m = triangle();
    c.change(*m);
    // The log is shared by all cases, so the search has to begin where this case starts. Otherwise
    // the common prefix would be found in an older message.
    const size_t mark = std::string(cGetMessageLog().c_str()).size();
    EXPECT_EQ(Encode(*m, false), "") << c.what;
    const std::string log = std::string(cGetMessageLog().c_str()).substr(mark);
    EXPECT_NE(log.find("cMeshLwo::Encode(): Can't write \"model.lwo\": "), std::string::npos) << c.what;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
  }
  // The unchanged triangle writes.
  EXPECT_NE(Encode(*triangle()), "");
}

// The ordinal is 0x80 plus clip number times a step, cut to one byte. The step gets smaller as the
// count grows: 16 for 3 and 8, then 8 for 9, 4 for 17, 2 for 33 and 1 for 65 and 300. With 33 and
// clip 3 that gives 0x80 + 6 = 0x86, and with 3 and clip 8 the sum is 256, which wraps to 0.
TEST(LwoWrite, OrdinalsDependOnTheBlockCount) {
  const struct {
    int n, clip;
    unsigned char byte;
  } cases[] = {{3, 1, 0x90},  {3, 2, 0xA0},  {8, 1, 0x90},  {9, 1, 0x88},
               {17, 1, 0x84}, {33, 3, 0x86}, {65, 1, 0x81}, {300, 200, (200 + 128) & 0xFF},
               {3, 8, 0x00}};
  for (const auto& c : cases) {
    cFile out("o");
    LwoOrdinal(c.n, c.clip, out);
    // The braces build a string of exactly two characters, so the closing zero byte takes part in
    // the comparison.
    EXPECT_EQ(BytesOf(out), std::string({char(c.byte), '\0'})) << c.n << " " << c.clip;
  }
}

TEST(LwoWrite, SavesAndLoadsThroughTheRegistry) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  cMesh m;
  m.Nodes.Add(cMeshNode("L"));
  // The low bit gives x and the next one y, so the points are (0,0), (1,0), (0,1) and (1,1). The
  // corner order 0, 1, 3, 2 then runs round the square without crossing itself.
  for (int i = 0; i < 4; ++i) m.Positions.Add(cVec3(float(i & 1), float(i >> 1), 0));
  AddPolygon(m, 0, 0, {{0, -1}, {1, -1}, {3, -1}, {2, -1}});
  ASSERT_TRUE(cIO::SaveMesh(&m, "saved.lwo"));
  std::unique_ptr<cMesh> back(cIO::LoadMesh("saved.lwo"));
  ASSERT_TRUE(back);
  // The records match exactly because the one layer keeps the position numbers and there are no
  // texture coordinates to be renumbered.
  EXPECT_EQ(Records(*back), Records(m));
}
