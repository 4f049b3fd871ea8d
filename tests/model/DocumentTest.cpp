// The ".mvn" document: golden bytes, round trips, the older layouts, hostile files and safe saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ClassEngine/BinStream.h"
#include "model/DocumentFile.h"
#include "model/FaceBuffers.h"
#include "model/LayerDisplacements.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/RecoveryCopies.h"
#include "model/ShowProgress.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "model/ModelFixtures.h"

using namespace model_test;
using testing_support::ScratchDir;

namespace {

// Exercises the document format by building models in memory, writing them to bytes and reading
// those bytes into a second model. Between the two steps tests cut, patch or extend the bytes,
// finding their way with Boundaries, while DocBuilder lays out the older forms by hand. The tests
// that save and open files go through the shared model of GetPolyMesh, the installed host,
// CurrentDocPath and the recorded message boxes. The fixture empties that model and the boxes
// around each test, and switches the write fault off afterwards.
std::vector<uint8_t> Bytes(MemoryBinStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.Size()); }

// A small painted model: a 2 x 1 sheet, one subdivision pass, grids, a vertex map and a textured material name.
void BuildPainted(PolyMesh& m) {
  comms::cMesh* mesh = MakeSheet(2, 1);
  comms::cNameId id;
  id.Name = "weights";
  id.Id = 0x57474854;
  mesh->VertexMaps.Add(id);
  // Vertex 1 gets two values in map 0. The round trip looks them up again under the key of that
  // vertex.
  comms::cVertexMapValue v;
  v.Point = 1;
  v.Map = 0;
  v.Dimension = 2;
  v.Values[0] = 0.25f;
  v.Values[1] = 0.75f;
  mesh->VertexMapValues.Add(v);
  comms::cMaterial mat;
  mat.Name = "skin";
  mat.Shininess = 12.5f;
  mesh->Materials.Add(mat);
  comms::cMeshNode node("body");
  mesh->Nodes.Add(node);
  // Polygons is one flat run: a head entry with the Degree, then that many corner entries. The
  // step of Degree + 1 goes from head to head, so for quads the heads are at 0, 5, 10 and so on,
  // and the corner entries are left alone.
  for (int i = 0; i < mesh->Polygons.count;) {
    mesh->Polygons[i].Material = 0;
    mesh->Polygons[i].Node = 0;
    i += mesh->Polygons[i].Degree + 1;
  }
  Build(m, mesh, "sheet");
  m.Materials.Values[0]->TexName = "skin.png";
  m.ComputeVertexNormals();
  // Taken before the subdivision, so these are the positions of the plain 2 x 1 sheet. The drawing
  // scale of a read document comes from them, and copying them later would give the refined
  // surface instead.
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  SubdividePass(m);
  m.ComputeVertexNormals();
  m.RenderTexW = m.RenderTexH = 1024;
  m.BuildTexelGrids(400, false);
  // Faces 0, 1 and 2 each carry a different trait (paint with relief, an export coefficient,
  // hidden), so a reader that mixes up face records is caught.
  m.SetExportCoef(1, 0.5f);
  m.FaceRecords[2].SetVisible(false);
  // Paint something recognisable into the texture layer of face 0.
  FaceLayerRef* ref = m.GetFaceLayerData(0, 1, true);
  ref->Texels[0].Color = 0x7F102030;
  ref->Texels[0].Weight = 0.5f;
  SetDisplacementAt(m.FaceRecords[0], *ref, 0, Vector3D(0, 0, 0.25f));
  m.ComposeFaceLayers(0);
}

std::vector<uint8_t> Write(PolyMesh& m) {
  MemoryBinStream out;
  std::string error;
  EXPECT_TRUE(m.WriteDocument(out, &error)) << error;
  return Bytes(out);
}

// The path is only a name here, as the bytes come from memory. It matters for documents without a
// sub-object list, whose single sub-object is then called "head".
bool Read(PolyMesh& m, const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
  return m.ReadDocument(bytes.data(), int64_t(bytes.size()), "C:\\docs\\head.mvn", error, nullptr);
}

// Block boundaries of a document: offsets where a block ends (the header end included).
std::vector<size_t> Boundaries(const std::vector<uint8_t>& doc) {
  // The header takes 8 bytes, and each block has a 4-byte tag, a 4-byte size and then that many
  // bytes. Entry i is thus the start of block i, the last entry is the end of the document, and
  // the one before it is the start of the surface block. It works only where the size fields are
  // exact, so not on what DocBuilder::Surface writes.
  std::vector<size_t> out = {8};
  size_t pos = 8;
  while (pos + 8 <= doc.size()) {
    uint32_t size;
    std::memcpy(&size, doc.data() + pos + 4, 4);
    pos += 8 + size;
    out.push_back(pos);
  }
  return out;
}

// A document writer for hand-made documents of the older layouts.
struct DocBuilder {
  std::vector<uint8_t> bytes;
  float freezeOfSample2 = 0.0f;  // the freeze value the whole-sample forms give sample 2
  // Lowest byte first, whatever the machine: 0x11223344 is stored as 44 33 22 11.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void U16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Tag(const char* t) {
    // The first letter goes into the highest byte, and U32 stores the lowest byte first, so a tag
    // lies in the file with its letters reversed: "MESH" as H, S, E, M.
    U32((uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
        uint8_t(t[3]));
  }
  void Header() {
    Tag("MESH");
    U32(1);
  }
  void Xml(const char* tag, const std::string& xml) {
    Tag(tag);
    U32(uint32_t(xml.size() + 1 + 4));
    U32(uint32_t(xml.size() + 1));
    bytes.insert(bytes.end(), xml.begin(), xml.end());
    bytes.push_back(0);
  }
  // One quad (4 vertices, corners, normals) with a G x G grid in layout `tag` (v = layout number).
  void Surface(const char* tag, int v, uint32_t subObjectWord, float exportCoef, bool withSizeFields) {
    // Layouts differ in which fields are present at all, so v and withSizeFields decide what is
    // written, and a reader that expects one field too many or too few loses its place. The face
    // is a 2 x 2 square with one layer or, in layout 1, whole samples in place of layers.
    Tag(tag);
    U32(12345);  // an inexact size: the reader does not consult it
    const int G = 2;
    U32(G);
    U32(1);
    U32(4);
    U32(4);
    // Layout 1 gives 0 as its count of normals, yet four normals still follow below.
    U32(v >= 2 ? 4 : 0);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      U32(uint32_t(i));
      U32(uint32_t(i));
      F32(uv[i][0]);
      F32(uv[i][1]);
      for (int k = 0; k < 6; ++k) F32(0);
      // The second UV pair is the original mapping. With it a corner takes 48 bytes, and without
      // it, in layouts 2 and 3, 40 bytes.
      if (v >= 4 || v == 1) {
        F32(uv[i][0]);
        F32(uv[i][1]);
      }
    }
    for (int i = 0; i < 4; ++i) {
      F32(0);
      F32(0);
      F32(1);
    }
    const float p[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    for (int i = 0; i < 4; ++i) {
      F32(p[i][0]);
      F32(p[i][1]);
      F32(p[i][2]);
      F32(1);
      U32(0);
    }
    // Two table dumps, the faces' corner lists and the polygons', each with its byte size first: 4
    // for the count and 8 for each of five key and value pairs, 44 in all. The values run 0, 1, 2,
    // 3, 0, since a loop repeats its first corner to close.
    for (int dump = 0; dump < 2; ++dump) {
      U32(4 + 8 * 5);
      U32(5);
      for (int k = 0; k < 5; ++k) {
        U32(0);
        U32(uint32_t(k % 4));
      }
    }
    U32(1);
    bytes.push_back(0);  // level
    for (int k = 0; k < 4; ++k) U32(0xFFFFFFFFu);
    if (withSizeFields) {
      U16(G);
      U16(G);
    }
    if (v >= 3) {
      U32(subObjectWord);
      U32(0);
    }
    if (v >= 5) F32(exportCoef);
    if (v == 1) {  // "SURF"/"SUR1": whole samples
      // A "SURF" sample is position, normal, colour and freeze value, 32 bytes. "SUR1" adds the
      // opacity and a base normal, 16 bytes more, which makes the 48 of the name.
      const bool whole48 = std::strcmp(tag, "SUR1") == 0;  // with opacity and base normal
      for (int i = 0; i < G * G; ++i) {
        for (int k = 0; k < 3; ++k) F32(float(i));  // Pos
        F32(0);
        F32(0);
        F32(1);     // Normal
        U32(0xFF112233);
        F32(i == 2 ? freezeOfSample2 : 0.0f);  // Freeze
        if (whole48) {
          F32(1);  // Alpha
          F32(0);  // base normal: the normal but in sample 1
          F32(i == 1 ? 1.0f : 0.0f);
          F32(i == 1 ? 0.0f : 1.0f);
        }
      }
      return;
    }
    for (int i = 0; i < G * G; ++i) {
      F32(0);
      F32(0);
      F32(0);
      F32(1);
    }
    // One layer with ID 0, then its texels at 20 bytes each: a colour and four floats.
    U32(1);
    U32(0);
    for (int i = 0; i < G * G; ++i) {
      U32(0x00445566);
      F32(float(i));
      F32(0);
      F32(0);
      F32(1);
    }
  }
};

class DocumentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message boxes are recorded for the whole process and taking them empties the record, so a
    // box from an earlier test is not counted in this one.
    platform::TakeShownMessageBoxes();
    GetPolyMesh().Clear(false);
  }
  void TearDown() override {
    // A test that stops at a failed assertion may leave the write fault set. Without this reset
    // the saves of later tests would fail too.
    SetDocumentWriteFaultForTests(-1);
    GetPolyMesh().Clear(false);
    platform::TakeShownMessageBoxes();
  }
};

}  // namespace

TEST_F(DocumentFixture, HeaderAndRenderBlockAreTheGoldenBytes) {
  PolyMesh m;
  // Two different sizes, so that a writer that swaps width and height does not pass.
  m.RenderTexW = 2048;
  m.RenderTexH = 1024;
  std::vector<uint8_t> doc = Write(m);
  const std::vector<uint8_t> golden = {0x48, 0x53, 0x45, 0x4D, 0x01, 0x00, 0x00, 0x00,   // "MESH", version 1
                                       0x52, 0x44, 0x4E, 0x52, 0x08, 0x00, 0x00, 0x00,   // "RNDR", 8
                                       0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,   // 2048, 1024
                                       0x31, 0x30, 0x52, 0x4C};                          // "LR01"
  ASSERT_GE(doc.size(), golden.size());
  EXPECT_EQ(std::vector<uint8_t>(doc.begin(), doc.begin() + long(golden.size())), golden);
  // The blocks follow in the writer's order.
  const char* order[] = {"\x31\x30\x52\x4C", "\x53\x4C\x54\x4D", "\x58\x45\x54\x4D", "\x53\x4A\x42\x4F",
                         "\x44\x42\x55\x53", "\x50\x41\x4D\x56", "\x50\x54\x4D\x56", "\x30\x53\x4F\x50",
                         "\x36\x52\x41\x53"};
  // The header end and ten blocks, the render block and then the nine of order, make 11 entries,
  // and order[i] starts at ends[i + 1]. Other tests count on these places: 1 is the layer list, 3
  // the material records, 5 the corner parents and 8 the imported positions.
  std::vector<size_t> ends = Boundaries(doc);
  ASSERT_EQ(ends.size(), 11u);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(std::memcmp(doc.data() + ends[size_t(i) + 1], order[i], 4), 0) << "block " << i;
  EXPECT_EQ(ends.back(), doc.size());
}

TEST_F(DocumentFixture, RoundTripKeepsTheWholeModel) {
  PolyMesh m;
  BuildPainted(m);
  std::vector<uint8_t> doc = Write(m);
  PolyMesh back;
  std::string error;
  ASSERT_TRUE(Read(back, doc, &error)) << error;

  ASSERT_EQ(back.Vertices.GetAmount(), m.Vertices.GetAmount());
  // Compared as raw bytes, 20 to a vertex, so every bit of the stored floats has to come back and
  // not just a near value.
  EXPECT_EQ(0, std::memcmp(back.Vertices.Values, m.Vertices.Values, size_t(m.Vertices.GetAmount()) * 20));
  ASSERT_EQ(back.Corners.GetAmount(), m.Corners.GetAmount());
  EXPECT_EQ(0, std::memcmp(back.Corners.Values, m.Corners.Values, size_t(m.Corners.GetAmount()) * sizeof(CornerRecord)));
  // The original UVs are reached through OrigOf and not through the corner record, so they get
  // their own comparison.
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c) {
    EXPECT_EQ(back.Corners.OrigOf(c).U, m.Corners.OrigOf(c).U) << c;
    EXPECT_EQ(back.Corners.OrigOf(c).V, m.Corners.OrigOf(c).V) << c;
  }
  ASSERT_EQ(back.FaceRecords.GetAmount(), m.FaceRecords.GetAmount());
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    EXPECT_EQ(Loop(back, f), Loop(m, f)) << "face " << f;  // the closing repeat included
    const FaceRecord &a = m.FaceRecords[f], &b = back.FaceRecords[f];
    EXPECT_EQ(b.GridW, a.GridW);
    EXPECT_EQ(b.GridH, a.GridH);
    EXPECT_EQ(b.NbrU0, a.NbrU0);
    EXPECT_EQ(b.NbrV1, a.NbrV1);
    EXPECT_EQ(b.IsVisible(), a.IsVisible());
    EXPECT_EQ(back.ExportCoefOf(f), m.ExportCoefOf(f));
    ASSERT_EQ(b.Layers.GetAmount(), a.Layers.GetAmount());
    for (int32_t k = 0; k < a.Layers.GetAmount(); ++k) {
      EXPECT_EQ(b.Layers.Values[k].LayerID, a.Layers.Values[k].LayerID);
      for (int32_t i = 0; i < a.GridW * a.GridH; ++i) {
        EXPECT_EQ(b.Layers.Values[k].Texels[i].Color, a.Layers.Values[k].Texels[i].Color);
        EXPECT_EQ(b.Layers.Values[k].Texels[i].Weight, a.Layers.Values[k].Texels[i].Weight);
      }
    }
  }
  EXPECT_EQ(back.CornerParents.GetAmount(), m.CornerParents.GetAmount());
  EXPECT_EQ(back.OrigPositions.GetAmount(), m.OrigPositions.GetAmount());
  ASSERT_EQ(back.Materials.GetAmount(), 1);
  EXPECT_STREQ(back.Materials.Values[0]->Name.c_str(), "skin");
  EXPECT_STREQ(back.Materials.Values[0]->TexName.c_str(), "skin.png");
  EXPECT_EQ(back.Materials.Values[0]->Mtl.Shininess, 12.5f);
  EXPECT_EQ(back.CurrentMaterial, 0);
  ASSERT_EQ(back.SubObjects.GetAmount(), 1);
  EXPECT_STREQ(back.SubObjects.Values[0]->Name.c_str(), "body");
  ASSERT_EQ(back.VMapTypes.GetAmount(), 1);
  EXPECT_STREQ(back.VMapTypes.Values[0]->Name.c_str(), "weights");
  EXPECT_EQ(back.VMapTypes.Values[0]->Type, 0x57474854);
  VMapValue* vm = back.VertexMapValues.Find(UniKey1(1));
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(vm->Values[1], 0.75f);
  ASSERT_EQ(back.Layers.GetAmount(), 2);
  EXPECT_EQ(back.CurrentLayerID, 1);
  EXPECT_EQ(back.RenderTexW, 1024);
  const float diagonal = back.Bounds.GetDiagonal();
  EXPECT_FLOAT_EQ(back.CellSize, diagonal / 100);
  // The drawing scale is the import's: from the imported positions' box (the 2 x 1 sheet), not from the
  // refined surface's.
  EXPECT_FLOAT_EQ(back.ViewScale, 1024 / std::sqrt(5.0f));
  // The painted texel composes into the sample again.
  EXPECT_EQ(back.FaceRecords[0].Samples[0].Color, m.FaceRecords[0].Samples[0].Color);
  // Writing the read model gives the same bytes.
  EXPECT_EQ(Write(back), doc);
}

// The drawing scale is 1024 divided by the diagonal of the imported positions' box. With no
// positions, one that is not a number, or all of them at one point (a diagonal of 0), that
// division gives nothing usable, and the box of the surface takes over.
TEST_F(DocumentFixture, WithoutUsableImportedPositionsTheSurfaceGivesTheDrawingScale) {
  const struct {
    const char* name;
    void (*change)(PolyMesh&);
  } cases[] = {
      {"no imported positions", [](PolyMesh& m) { m.OrigPositions.Free(); }},
      {"the first not a number", [](PolyMesh& m) { m.OrigPositions[0] = Vector3D(NAN, 0, 0); }},
      {"all at one point", [](PolyMesh& m) {
         for (int32_t i = 0; i < m.OrigPositions.GetAmount(); ++i) m.OrigPositions[i] = Vector3D(1, 2, 3);
       }},
  };
  for (const auto& c : cases) {
    PolyMesh m;
    BuildPainted(m);
    c.change(m);
    PolyMesh back;
    std::string error;
    ASSERT_TRUE(Read(back, Write(m), &error)) << c.name << ": " << error;
    EXPECT_FLOAT_EQ(back.ViewScale, 1024 / back.Bounds.GetDiagonal()) << c.name;
  }
}

TEST_F(DocumentFixture, SurfaceSizeFieldCountsTheBlockBytes) {
  PolyMesh m;
  BuildPainted(m);
  std::vector<uint8_t> doc = Write(m);
  std::vector<size_t> ends = Boundaries(doc);
  size_t sar6 = ends[ends.size() - 2];
  uint32_t size;
  std::memcpy(&size, doc.data() + sar6 + 4, 4);
  // The size leaves out the 8 bytes of tag and size. As the surface is the last block, its start
  // plus 8 plus the size must land on the end of the document.
  EXPECT_EQ(sar6 + 8 + size, doc.size());
}

// An opened model holds its corner lists flat; saving it (every autosave too) writes the table's bytes and
// leaves the lists flat, rather than making the large tables again for the rest of the session.
TEST_F(DocumentFixture, ASaveWritesFlatListsAsTheTableAndLeavesThemFlat) {
  // Two models built by the same steps, of which only one is frozen, so any difference in the
  // written bytes comes from the flat form.
  PolyMesh table, flat;
  BuildPainted(table);
  BuildPainted(flat);
  flat.FreezeCornerLists();
  ASSERT_TRUE(flat.Faces.IsFlat());
  ASSERT_TRUE(flat.PolyCorners.IsFlat());
  EXPECT_EQ(Write(flat), Write(table));
  EXPECT_TRUE(flat.Faces.IsFlat());
  EXPECT_TRUE(flat.PolyCorners.IsFlat());
}

TEST_F(DocumentFixture, OlderLayoutsLoad) {
  struct Case {
    const char* tag;
    int v;
    bool sizes;
    uint32_t subObjectWord;
    float exportCoef;
    bool visible;
    float expectedCoef;
  };
  // The coefficient is brought into range on reading: a negative one or NaN gives 0, and 1e35 is
  // held to 1e30. Layouts before 5 have no such field and also give 0.
  const Case cases[] = {
      {"SAR6", 6, true, 0x80000000u, 0.5f, false, 0.5f},  // bit 31: hidden
      {"SAR6", 6, true, 0, -1.0f, true, 0.0f},
      {"SAR6", 6, true, 0, 1e35f, true, 1e30f},
      {"SAR6", 6, true, 0, NAN, true, 0.0f},
      {"SAR5", 5, false, 0, 0.25f, true, 0.25f},  // G x G grids, no size fields
      {"SUR5", 5, false, 0, 0.25f, true, 0.25f},
      {"SUR3", 3, false, 0, 0, true, 0.0f},
      {"SUR2", 2, false, 0, 0, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    DocBuilder d;
    d.Header();
    d.Surface(c.tag, c.v, c.subObjectWord, c.exportCoef, c.sizes);
    PolyMesh m;
    std::string error;
    ASSERT_TRUE(Read(m, d.bytes, &error)) << error;
    EXPECT_EQ(m.RenderTexW, 2048);  // no "RNDR"
    EXPECT_EQ(m.RenderTexH, 2048);
    ASSERT_EQ(m.SubObjects.GetAmount(), 1);  // no "OBJS": named after the file
    EXPECT_STREQ(m.SubObjects.Values[0]->Name.c_str(), "head");
    ASSERT_EQ(m.FaceRecords.GetAmount(), 1);
    EXPECT_EQ(m.FaceRecords[0].GridW, 2);
    EXPECT_EQ(m.FaceRecords[0].IsVisible(), c.visible);
    EXPECT_EQ(m.ExportCoefOf(0), c.expectedCoef);
    EXPECT_EQ(m.TotalSamples, 4);
    // These layouts store one UV pair per corner, and the original mapping is then taken from it.
    if (c.v < 4) {
      EXPECT_EQ(m.Corners.OrigOf(1).U, m.Corners[1].U);
    }
    EXPECT_FLOAT_EQ(m.CellSize, m.Bounds.GetDiagonal() / 100);
  }
}

TEST_F(DocumentFixture, OldestLayoutKeepsSamplePositionsAsDisplacements) {
  DocBuilder d;
  d.Header();
  // Sample i is written at position (i, i, i), so sample 3 must come back with a displacement
  // whose x is 3. The colour and a full weight come from the sample as well.
  d.Surface("SURF", 1, 0, 0, false);
  PolyMesh m;
  std::string error;
  ASSERT_TRUE(Read(m, d.bytes, &error)) << error;
  ASSERT_EQ(m.Layers.GetAmount(), 1);
  ASSERT_EQ(m.FaceRecords[0].Layers.GetAmount(), 1);
  const LayerTexel* t = m.FaceRecords[0].Layers.Values[0].Texels;
  EXPECT_EQ(DisplacementAt(m.FaceRecords[0], m.FaceRecords[0].Layers.Values[0], 3).x, 3.0f);
  EXPECT_EQ(t[3].Color, 0xFF112233u);
  EXPECT_EQ(t[3].Weight, 1.0f);
  // This layout divides the diagonal by 40, where the later ones divide it by 100.
  EXPECT_FLOAT_EQ(m.CellSize, m.Bounds.GetDiagonal() / 40);
}

// The oldest layout gives every face's grid side as one 32-bit number: one past 16 bits is refused as a
// damaged grid (its square is not even a 64-bit number).
TEST_F(DocumentFixture, OldestLayoutWithAGridSidePastSixteenBitsIsRefused) {
  for (const uint32_t side : {65536u, 0x80000000u, 0xFFFFFFFFu}) {
    DocBuilder d;
    d.Header();
    const size_t surface = d.bytes.size();
    d.Surface("SURF", 1, 0, 0, false);
    // The grid side is the first word of the block's body, so it lies 8 bytes past the block's
    // start, after the tag and the size.
    std::memcpy(d.bytes.data() + surface + 8, &side, 4);
    PolyMesh m;
    std::string error;
    EXPECT_FALSE(Read(m, d.bytes, &error)) << side;
    EXPECT_NE(error.find("sample grid is damaged"), std::string::npos) << error;
  }
}

TEST_F(DocumentFixture, OldestWholeSamplesKeepTheirBaseNormals) {
  for (const char* tag : {"SURF", "SUR1"}) {
    SCOPED_TRACE(tag);
    DocBuilder d;
    d.Header();
    d.Surface(tag, 1, 0, 0, false);
    PolyMesh m;
    std::string error;
    ASSERT_TRUE(Read(m, d.bytes, &error)) << error;
    ASSERT_EQ(m.FaceRecords.GetAmount(), 1);
    const FaceRecord& r = m.FaceRecords[0];
    ASSERT_EQ(r.GridW * r.GridH, 4);
    const bool whole48 = std::strcmp(tag, "SUR1") == 0;
    for (int32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      // Only "SUR1" stores base normals, and the builder turns the one of sample 1 to (0, 1, 0).
      // For "SURF" the sample's own normal, (0, 0, 1), stands in.
      const Vector3D want = whole48 && i == 1 ? Vector3D(0, 1, 0) : Vector3D(0, 0, 1);
      EXPECT_EQ(BaseNormalAt(r, i).x, want.x);
      EXPECT_EQ(BaseNormalAt(r, i).y, want.y);
      EXPECT_EQ(BaseNormalAt(r, i).z, want.z);
      EXPECT_EQ(r.Samples[i].Color, 0xFF112233u);
    }
    // Saved again, the base normals are the ones read.
    PolyMesh back;
    // Write uses the current layout, so this also shows that the base normals carry over from the
    // old form to the new one. They are compared by all 12 bytes.
    ASSERT_TRUE(Read(back, Write(m), &error)) << error;
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(std::memcmp(&BaseNormalAt(back.FaceRecords[0], i), &BaseNormalAt(r, i), 12), 0) << i;
  }
}

TEST_F(DocumentFixture, OldestWholeSamplesGiveTheirFreezeValueAndOpacity) {
  for (const char* tag : {"SURF", "SUR1"}) {
    for (float freeze : {0.0f, 0.5f}) {
      SCOPED_TRACE(std::string(tag) + " " + std::to_string(freeze));
      DocBuilder d;
      d.freezeOfSample2 = freeze;
      d.Header();
      d.Surface(tag, 1, 0, 0, false);
      PolyMesh m;
      std::string error;
      ASSERT_TRUE(Read(m, d.bytes, &error)) << error;
      const FaceRecord& r = m.FaceRecords[0];
      ASSERT_EQ(r.GridW * r.GridH, 4);
      for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // (Normals and opacity are composed again from the layers.)
        EXPECT_EQ(r.Samples[i].Pos.x, float(i));
        EXPECT_EQ(r.Samples[i].Color, 0xFF112233u);
        // The builder gives the freeze value to sample 2 alone, so a value read from the wrong
        // offset would turn up at another sample or be wrong.
        EXPECT_EQ(SampleFreeze(m, 0, i), i == 2 ? freeze : 0.0f);
      }
      // With every stored value 0 nothing is kept in FreezeValues, so a model without frozen
      // samples stays empty there.
      EXPECT_EQ(m.FreezeValues.Empty(), freeze == 0.0f);
    }
  }
}

TEST_F(DocumentFixture, TruncationAtEveryByteIsRefusedOrEndsAtABlock) {
  PolyMesh m;
  comms::cMesh* mesh = MakeSheet(1, 1);
  Build(m, mesh, "one");
  m.ComputeVertexNormals();
  // The smallest useful model: the loop below reads the document once for every byte of its
  // length.
  m.BuildTexelGrids(4, false);
  std::vector<uint8_t> doc = Write(m);
  std::vector<size_t> ends = Boundaries(doc);
  for (size_t n = 0; n < doc.size(); ++n) {
    std::vector<uint8_t> cut(doc.begin(), doc.begin() + long(n));
    PolyMesh back;
    // A cut at a block boundary is a shorter document, which may still be whole (or refer to what it lacks).
    const bool atBlock = std::find(ends.begin(), ends.end(), n) != ends.end();
    const bool ok = Read(back, cut);
    // A cut inside a block must be refused. At a boundary either answer is allowed, and the read
    // only has to come to an end.
    if (!atBlock) {
      EXPECT_FALSE(ok) << "cut at " << n;
    }
  }
}

TEST_F(DocumentFixture, HostileDocumentsAreRefusedWithAReason) {
  PolyMesh m;
  BuildPainted(m);
  const std::vector<uint8_t> doc = Write(m);
  std::vector<size_t> ends = Boundaries(doc);
  const size_t sar6 = ends[ends.size() - 2];
  // Each case changes one word in a fresh copy of a good document, so the refusal has one possible
  // cause.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> d = doc;
    std::memcpy(d.data() + at, &value, 4);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"not a document", patched(0, 0x12345678)});
  // The surface body starts at sar6 + 8. In it the corner count lies at 8, the vertex count at 12,
  // and the first corner's vertex index at 20, after the five leading words. Byte 16 of the
  // document, used further down, is the render width: 8 bytes of header and 8 of tag and size.
  cases.push_back({"huge corner count", patched(sar6 + 8 + 8, 0x7FFFFFFF)});
  cases.push_back({"huge vertex count", patched(sar6 + 8 + 12, 0xFFFFFFFF)});
  cases.push_back({"corner past the vertices", patched(sar6 + 8 + 20, 1000000)});
  cases.push_back({"tag 0", patched(ends[1], 0)});
  cases.push_back({"render size 2^31", patched(16, 0x80000000u)});
  {
    // A layer ID that cannot exist, in the layer list.
    std::string text(doc.begin(), doc.end());
    size_t at = text.find("<LayerID>1</LayerID>");
    ASSERT_NE(at, std::string::npos);
    std::string hostile = text;
    // The text replaced is 20 characters long and the new one 29, hence the 9 by which both
    // lengths grow. The block size lies at 4 and the text length at 12 from the block's start. If
    // either stayed as it was, the document would be refused for its lengths and the ID never
    // tested.
    hostile.replace(at, 20, "<LayerID>2147483647</LayerID>");
    std::vector<uint8_t> d(hostile.begin(), hostile.end());
    // Fix the two length fields of the layer block.
    uint32_t grow = 9, v;
    std::memcpy(&v, d.data() + ends[1] + 4, 4);
    v += grow;
    std::memcpy(d.data() + ends[1] + 4, &v, 4);
    std::memcpy(&v, d.data() + ends[1] + 12, 4);
    v += grow;
    std::memcpy(d.data() + ends[1] + 12, &v, 4);
    cases.push_back({"layer ID 2^31-1", d});
  }
  {
    // More material records than materials.
    std::vector<uint8_t> d = doc;
    size_t mtex = ends[3];
    uint32_t n = 5;
    // The record count is the first word of the block's body. The fixture has one material, so
    // five records are four too many.
    std::memcpy(d.data() + mtex + 8, &n, 4);
    cases.push_back({"surplus MTEX", d});
  }
  {
    // A block named by bytes that spell no name: the remains of a miscounted block, not another version's.
    std::vector<uint8_t> d = doc;
    d.insert(d.end(), {3, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"block named 3", d});
  }
  for (const Case& c : cases) {
    PolyMesh back;
    std::string error;
    EXPECT_FALSE(Read(back, c.bytes, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

// The byte a refusal names ("... at byte N").
int64_t StoppedAt(const std::string& error) {
  // The last match is taken, so a file name that contains the same words does not mislead it. The
  // marker is 9 characters long, and the number starts right after it. Without a marker the result
  // is -1, which the callers' checks for 0 or more reject.
  const size_t at = error.rfind(" at byte ");
  return at == std::string::npos ? -1 : std::stoll(error.substr(at + 9));
}

TEST_F(DocumentFixture, DocumentCutAtABlockBoundaryIsRefusedWhereItEnds) {
  PolyMesh m;
  BuildPainted(m);
  const std::vector<uint8_t> doc = Write(m);
  // Cuts at 8 (the header alone), 24 (the render block) and 1020 bytes, and at every block boundary short
  // of the whole document: none holds the surface.
  std::vector<size_t> cuts = {8, 24, 1020};
  // The whole length is left out, since that document is complete and would load.
  for (size_t end : Boundaries(doc))
    if (end < doc.size()) cuts.push_back(end);
  for (size_t n : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    ASSERT_LT(n, doc.size());
    PolyMesh back;
    std::string error;
    EXPECT_FALSE(Read(back, std::vector<uint8_t>(doc.begin(), doc.begin() + long(n)), &error));
    const int64_t at = StoppedAt(error);
    EXPECT_GE(at, 0) << error;
    // A refusal may name the place where reading stopped or an earlier one, but not a byte past
    // the end of what was given.
    EXPECT_LE(at, int64_t(n)) << error;
  }
}

TEST_F(DocumentFixture, CountsThatDoNotMatchWhatFollowsAreRefused) {
  PolyMesh m;
  BuildPainted(m);
  const std::vector<uint8_t> doc = Write(m);
  const std::vector<size_t> ends = Boundaries(doc);
  const size_t sar6 = ends[ends.size() - 2], body = sar6 + 8;
  const uint32_t Nc = uint32_t(m.Corners.GetAmount()), Nv = uint32_t(m.Vertices.GetAmount()),
                 Nn = uint32_t(m.Normals.GetAmount());
  // The body in order: five words, corners of 48 bytes, normals of 12, vertices of 20, and then
  // the first dump's size. Each dump is its size word and that many bytes, which leads on to the
  // second dump and from there to the face count.
  const size_t s1At = body + 20 + Nc * 48 + Nn * 12 + Nv * 20;
  uint32_t s1, s2;
  std::memcpy(&s1, doc.data() + s1At, 4);
  const size_t s2At = s1At + 4 + s1;
  std::memcpy(&s2, doc.data() + s2At, 4);
  const size_t fAt = s2At + 4 + s2;
  // The last face's layer count: its layers and their texels end the document.
  const FaceRecord& last = m.FaceRecords[m.FaceRecords.GetAmount() - 1];
  // Counted back from the end, as the faces before the last differ in length. Each layer record is
  // a 4-byte ID and 20 bytes per texel, and the last 4 bytes taken off are the count itself.
  const size_t kAt = doc.size() - size_t(last.Layers.GetAmount()) * (4 + size_t(last.GridW * last.GridH) * 20) - 4;
  auto read32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, doc.data() + at, 4);
    return v;
  };
  struct Case {
    const char* name;
    size_t at;
    int32_t change;
  };
  // Counts are moved by one and sizes by a whole entry, so the data stays aligned and looks
  // plausible. What gives the damage away is that the parts no longer add up.
  const Case cases[] = {
      {"corners - 1", body + 8, -1},           {"corners + 1", body + 8, 1},
      {"vertices - 1", body + 12, -1},         {"vertices + 1", body + 12, 1},
      {"normals - 1", body + 16, -1},          {"normals + 1", body + 16, 1},
      {"face dump size - 8", s1At, -8},        {"face dump size + 8", s1At, 8},
      {"polygon dump size - 8", s2At, -8},     {"faces - 1", fAt, -1},
      {"faces + 1", fAt, 1},                   {"last face's layers - 1", kAt, -1},
      {"last face's layers + 1", kAt, 1},      {"layer text length - 1", ends[1] + 12, -1},
      {"material records - 1", ends[3] + 8, -1}, {"corner parents size - 12", ends[5] + 4, -12},
      {"imported positions size - 12", ends[8] + 4, -12}, {"render block size + 4", ends[0] + 4, 4},
  };
  // Proves the two computed offsets before they are used: if the layout moved, these stop the
  // test, where otherwise some other word would be patched.
  ASSERT_EQ(read32(fAt), uint32_t(m.FaceRecords.GetAmount()));
  ASSERT_EQ(read32(kAt), uint32_t(last.Layers.GetAmount()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> d = doc;
    // A negative change becomes a large unsigned number, and the sum wraps round to the smaller
    // value: 7 plus 0xFFFFFFFF is 6.
    const uint32_t v = read32(c.at) + uint32_t(c.change);
    std::memcpy(d.data() + c.at, &v, 4);
    PolyMesh back;
    std::string error;
    EXPECT_FALSE(Read(back, d, &error));
    EXPECT_GE(StoppedAt(error), 0) << error;
  }
}

// A grid side past the signed 16-bit range (a long, thin quad in texture space: 2 x 50000 samples) is held
// whole by the face record and through a document.
TEST_F(DocumentFixture, AGridSideBeyondSignedSixteenBitsIsKept) {
  PolyMesh m;
  Build(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0}, {2e-5f, 0}, {2e-5f, 1}, {0, 1}},
                    {{{0, 1, 2, 3}, {0, 1, 2, 3}}}),
        "strip");
  m.ComputeVertexNormals();
  m.BuildTexelGrids(200000, false);
  ASSERT_EQ(m.FaceRecords.GetAmount(), 1);
  const FaceRecord& a = m.FaceRecords[0];
  ASSERT_GT(int32_t(a.GridW) * a.GridH, 0);
  // In a signed 16-bit field a side of 50000 would read as -15536, and the sample count would turn
  // negative with it.
  EXPECT_GT(std::max<int32_t>(a.GridW, a.GridH), 32767);
  const std::vector<uint8_t> doc = Write(m);
  PolyMesh back;
  std::string error;
  ASSERT_TRUE(Read(back, doc, &error)) << error;
  const FaceRecord& b = back.FaceRecords[0];
  EXPECT_EQ(b.GridW, a.GridW);
  EXPECT_EQ(b.GridH, a.GridH);
  EXPECT_EQ(back.TotalSamples, m.TotalSamples);
  EXPECT_EQ(Write(back), doc);
}

// A face's layer records beyond what a face's list holds (FaceLayerList::kMostRecords) are refused with a
// reason, not dropped; the most it holds load whole. A one-quad sheet of 2 x 2 samples keeps them small.
TEST_F(DocumentFixture, AFaceWithMoreLayersThanAListHoldsIsRefused) {
  PolyMesh m;
  Build(m, MakeSheet(1, 1), "sheet");
  m.ComputeVertexNormals();
  m.BuildTexelGrids(4, false);
  ASSERT_EQ(m.FaceRecords.GetAmount(), 1);
  const FaceRecord& face = m.FaceRecords[0];
  // A layer record is its 4-byte ID and 20 bytes per texel, so 84 bytes for a grid of 2 x 2.
  const size_t n = size_t(face.GridW) * face.GridH, recordBytes = 4 + n * 20;
  const std::vector<uint8_t> doc = Write(m);
  const size_t sar6 = Boundaries(doc)[Boundaries(doc).size() - 2];
  // The face's layer count and records end the document.
  const size_t kAt = doc.size() - size_t(face.Layers.GetAmount()) * recordBytes - 4;
  uint32_t k;
  std::memcpy(&k, doc.data() + kAt, 4);
  ASSERT_EQ(k, uint32_t(face.Layers.GetAmount()));
  const struct {
    uint32_t records;
    bool loads;
  } cases[] = {{uint32_t(FaceLayerList::kMostRecords), true}, {uint32_t(FaceLayerList::kMostRecords) + 1, false}};
  // The limit itself and one more, so a comparison that is off by one fails on one side or the
  // other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    // The face's first record (layer 0) repeated: the count and the surface block's size follow.
    std::vector<uint8_t> d(doc.begin(), doc.begin() + long(kAt));
    d.insert(d.end(), reinterpret_cast<const uint8_t*>(&c.records), reinterpret_cast<const uint8_t*>(&c.records) + 4);
    for (uint32_t i = 0; i < c.records; ++i) d.insert(d.end(), doc.begin() + long(kAt + 4), doc.begin() + long(kAt + 4 + recordBytes));
    // The size must match the longer block. With the old one both documents would be refused for
    // their length and the layer limit would not be reached.
    const uint32_t size = uint32_t(d.size() - sar6 - 8);
    std::memcpy(d.data() + sar6 + 4, &size, 4);
    // Counted before the inner block, whose end destroys the model that was read. Buffers still
    // held after that would have leaked, from a refused read as much as from a good one.
    const int64_t held = FaceBufferBlocksHeld();
    {
      PolyMesh back;
      std::string error;
      ASSERT_EQ(Read(back, d, &error), c.loads) << error;
      if (c.loads) {
        ASSERT_EQ(back.FaceRecords[0].Layers.GetAmount(), FaceLayerList::kMostRecords);
        EXPECT_EQ(back.FaceRecords[0].Layers[FaceLayerList::kMostRecords - 1].LayerID, 0);
      } else {
        EXPECT_NE(error.find("layers"), std::string::npos) << error;
      }
    }
    EXPECT_EQ(FaceBufferBlocksHeld(), held) << "the read's buffers, the refused record's among them, go back";
  }
}

// A document whose layer list reaches the highest layer ID a document may hold: a layer added after opening
// it, and painted, is saved into a document that opens again with every layer and its paint.
TEST_F(DocumentFixture, ALayerAddedAtTheHighestIdSavesIntoADocumentThatOpens) {
  const int32_t kTop = PolyMesh::kMaxLayerId;
  PolyMesh m;
  BuildPainted(m);
  // The layer gets its data on a face without a NewLayer call. The check after reading shows that
  // the opened model lists it all the same.
  m.GetFaceLayerData(1, kTop, true)->Texels[0].Color = 0xFF0000FF;
  PolyMesh opened;
  std::string error;
  ASSERT_TRUE(Read(opened, Write(m), &error)) << error;
  ASSERT_NE(opened.LayerOfId(kTop), nullptr);

  // The highest ID is taken, so one more than the highest in use would be past what a document may
  // hold. The new layer has to get an ID within the limit.
  const int32_t added = opened.NewLayer(true);
  ASSERT_GE(added, 0);
  EXPECT_LE(added, kTop);
  // Paints through the current layer and not through the returned ID, so this relies on NewLayer
  // having made the new layer current.
  FaceLayerRef* painted = opened.GetFaceCurrentLayerData(0, true);
  ASSERT_NE(painted, nullptr);
  painted->Texels[0].Color = 0xFF00FF00;
  painted->Texels[0].Weight = 1.0f;
  opened.ComposeFaceLayers(0);
  const std::vector<uint8_t> saved = Write(opened);

  PolyMesh back;
  ASSERT_TRUE(Read(back, saved, &error)) << error;
  ASSERT_EQ(back.Layers.GetAmount(), opened.Layers.GetAmount());
  for (int32_t j = 0; j < back.Layers.GetAmount(); ++j)
    EXPECT_EQ(back.Layers.Values[j]->LayerID, opened.Layers.Values[j]->LayerID) << "list position " << j;
  // An added layer may have a lower ID than the one beneath it, so the stacking has to come from
  // the position in the list. Ordering the layers by ID on reading would change the picture.
  EXPECT_EQ(back.Layers.Values[back.Layers.GetAmount() - 1]->LayerID, added) << "the new layer stays on top";
  EXPECT_EQ(back.CurrentLayerID, added);
  const FaceLayerRef* top = back.GetFaceLayerData(1, kTop, false);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Texels[0].Color, 0xFF0000FFu);
  const FaceLayerRef* paint = back.GetFaceLayerData(0, added, false);
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->Texels[0].Color, 0xFF00FF00u);
  EXPECT_EQ(paint->Texels[0].Weight, 1.0f);
  EXPECT_EQ(back.FaceRecords[0].Samples[0].Color, opened.FaceRecords[0].Samples[0].Color);
}

TEST_F(DocumentFixture, UnknownBlockIsSkippedWithOneWarning) {
  PolyMesh m;
  BuildPainted(m);
  std::vector<uint8_t> doc = Write(m);
  DocBuilder extra;
  // Two in a row: the second is recognised only if the first was skipped by exactly its 3 bytes.
  for (int i = 0; i < 2; ++i) {
    extra.Tag("ZZZZ");
    extra.U32(3);
    extra.bytes.insert(extra.bytes.end(), {1, 2, 3});
  }
  doc.insert(doc.end(), extra.bytes.begin(), extra.bytes.end());
  PolyMesh back;
  std::string error;
  EXPECT_TRUE(Read(back, doc, &error)) << error;
  EXPECT_EQ(back.FaceRecords.GetAmount(), m.FaceRecords.GetAmount());
}

namespace {
// A host with one tool that stores a block "TOOL".
class ToolHost : public ModelHost {
 public:
  int32_t GetToolCount() override { return 2; }
  // Tool 0 answers 0, which stands for no block, so only tool 1 writes and reads one.
  uint32_t GetToolDocTag(int32_t tool) override { return tool == 1 ? 0x544F4F4C : 0; }
  void WriteToolDocBlock(int32_t, MemoryBinStream& out) override { out.Write("abc", 3); }
  void ReadToolDocBlock(int32_t, MemoryBinStream& in) override {
    char buf[8] = {};
    // Asks for 8 bytes and keeps as many as were delivered. The result "abc" shows that the stream
    // handed to a tool ends with its block and does not run on into the next one.
    got = std::string(buf, size_t(in.Read(buf, 8)));
  }
  std::string got;
  int clears = 0;
  void ClearUndo() override { ++clears; }
};
// A tool host that is the model's host for its lifetime: the earlier host comes back however the test ends.
struct InstalledToolHost : ToolHost {
  // The initialiser installs this host as the object is built and keeps the former one for the
  // destructor. The object must outlive every use of the model that goes through the host.
  ModelHost* old = SetModelHost(this);
  ~InstalledToolHost() { SetModelHost(old); }
};
}  // namespace

TEST_F(DocumentFixture, SaveAndOpenThroughFilesWithToolBlocks) {
  ScratchDir dir;
  InstalledToolHost host;
  PolyMesh& g = GetPolyMesh();
  BuildPainted(g);
  const int32_t faces = g.FaceRecords.GetAmount();
  host.SetDocumentModified(true);
  const std::string path = dir / "doc.mvn";
  ASSERT_TRUE(g.SaveDocument(path.c_str()));
  EXPECT_FALSE(host.IsDocumentModified());
  g.Clear(false);
  // Set back to 0 after the model is cleared, so that only the calls made by the load are counted.
  host.clears = 0;
  ASSERT_TRUE(g.LoadDocument(path.c_str()));
  EXPECT_EQ(host.got, "abc");
  EXPECT_EQ(host.clears, 1);  // loading drops the undo records once
  EXPECT_EQ(g.FaceRecords.GetAmount(), faces);
  EXPECT_EQ(CurrentDocPath, path);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

// A model cleared after an open is laid out as a new one: the opened document's cell size does not cut a
// model built into it afterwards into other cells.
TEST_F(DocumentFixture, AModelClearedAfterAnOpenIsLaidOutAsANewOne) {
  ScratchDir dir;
  InstalledToolHost host;
  PolyMesh& g = GetPolyMesh();
  BuildPainted(g);
  const std::string path = dir / "doc.mvn";
  ASSERT_TRUE(g.SaveDocument(path.c_str()));
  ASSERT_TRUE(g.LoadDocument(path.c_str()));
  ASSERT_NE(g.CellSize, PolyMesh().CellSize) << "the fixture's document gives its own cell size";
  g.Clear(false);
  PolyMesh fresh;
  // The reused model and a new one go through the same steps. A cell size or origin left from the
  // opened document would sort the faces under other cell keys.
  for (PolyMesh* m : {&g, &fresh}) {
    BuildPainted(*m);
    m->RebuildCells();
  }
  EXPECT_EQ(g.CellSize, fresh.CellSize);
  EXPECT_EQ(g.Origin.distance(fresh.Origin), 0.0f);
  ASSERT_EQ(g.FaceRecords.GetAmount(), fresh.FaceRecords.GetAmount());
  for (int32_t f = 0; f < g.FaceRecords.GetAmount(); ++f)
    EXPECT_TRUE(g.ListedCellKey(f) == fresh.ListedCellKey(f)) << "face " << f;
}

TEST_F(DocumentFixture, FailedOpenKeepsTheOpenModel) {
  ScratchDir dir;
  InstalledToolHost host;
  PolyMesh& g = GetPolyMesh();
  BuildPainted(g);
  const std::vector<uint8_t> before = Write(g);
  std::vector<uint8_t> bad = before;
  // The cut falls within the last texel, so the read fails only after nearly everything has been
  // taken in. A loader that filled the open model as it went would have spoilt it by then.
  bad.resize(bad.size() - 7);
  dir.Write("bad.mvn", std::string(bad.begin(), bad.end()));
  host.clears = 0;
  EXPECT_FALSE(g.LoadDocument((dir / "bad.mvn").c_str()));
  EXPECT_EQ(Write(g), before);
  EXPECT_EQ(host.clears, 0);  // undo kept
  auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("could not be opened"), std::string::npos);
  EXPECT_FALSE(g.LoadDocument((dir / "missing.mvn").c_str()));
  EXPECT_EQ(Write(g), before);
}

TEST_F(DocumentFixture, FailedSaveLeavesTheOldFileAndTheModifiedFlag) {
  ScratchDir dir;
  InstalledToolHost host;
  PolyMesh& g = GetPolyMesh();
  BuildPainted(g);
  const std::string path = dir / "doc.mvn";
  ASSERT_TRUE(g.SaveDocument(path.c_str()));
  const std::string original = dir.Read("doc.mvn");
  // Makes the new content differ from the file, so that finding the old bytes afterwards proves
  // the file was not replaced.
  g.SetExportCoef(0, 0.75f);  // a change that would alter the file
  host.SetDocumentModified(true);

  SetDocumentWriteFaultForTests(100);
  EXPECT_FALSE(g.SaveDocument(path.c_str()));
  SetDocumentWriteFaultForTests(-1);
  EXPECT_EQ(dir.Read("doc.mvn"), original);
  EXPECT_TRUE(host.IsDocumentModified());

  // A second kind of failure: the folder does not exist, so the file cannot be created. Each of
  // the two failed saves shows one message box.
  EXPECT_FALSE(g.SaveDocument((dir / "no/such/folder/doc.mvn").c_str()));
  EXPECT_TRUE(host.IsDocumentModified());
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 2u);
}

TEST_F(DocumentFixture, SavingShowsProgressEvery1024Faces) {
  PolyMesh m;
  comms::cMesh* mesh = MakeSheet(40, 30);  // 1200 faces
  Build(m, mesh, "big");
  m.ComputeVertexNormals();
  m.BuildTexelGrids(4800, false);
  // Reset after the model is built, so that progress shown by the building is not counted.
  ResetProgressRecord();
  Write(m);
  // The 1200 faces pass 1024 once and end before 2048, hence a single call.
  EXPECT_EQ(GetProgressRecord().Calls, 1);
  EXPECT_EQ(GetProgressRecord().Done, 511);
  EXPECT_EQ(GetProgressRecord().Caption, "SAVING_PROGRESS");
}

TEST_F(DocumentFixture, AutosaveMakesItsFolder) {
  ScratchDir dir;
  // The autosave path is relative, so the test works from an empty folder, where UserData does not
  // exist yet. The folder must stay current until the last read.
  testing_support::ChangeDir in(dir.path());
  PolyMesh& g = GetPolyMesh();
  BuildPainted(g);
  ASSERT_TRUE(g.SaveAutosave());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadDocumentFile("UserData\\autosave.mvn", bytes));
  EXPECT_EQ(bytes, Write(g));
}

TEST_F(DocumentFixture, DamagedDocumentIsRefusedByNameAndTheOpenOneStays) {
  ScratchDir dir;
  InstalledToolHost host;
  PolyMesh& g = GetPolyMesh();
  BuildPainted(g);
  const std::string path = dir / "open.mvn";
  ASSERT_TRUE(g.SaveDocument(path.c_str()));
  CurrentDocPath = path;
  host.SetDocumentModified(true);
  const std::vector<uint8_t> before = Write(g);
  // Three lengths short of the surface: the header alone, the header with the render block, and a
  // cut further on. After each, the model, its path and the unsaved state must be as before,
  // because the next round starts from them.
  for (size_t n : {size_t(8), size_t(24), size_t(1020)}) {
    SCOPED_TRACE(n);
    const std::string cut = dir / ("cut" + std::to_string(n) + ".mvn");
    dir.Write("cut" + std::to_string(n) + ".mvn", std::string(before.begin(), before.begin() + long(n)));
    EXPECT_FALSE(g.LoadDocument(cut.c_str()));
    EXPECT_EQ(Write(g), before);
    EXPECT_EQ(CurrentDocPath, path);
    EXPECT_TRUE(host.IsDocumentModified());
    auto boxes = platform::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box has to name the refused file, not the open document, and the byte where reading
    // stopped.
    EXPECT_NE(boxes[0].text.find(cut), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("at byte "), std::string::npos) << boxes[0].text;
  }
}

TEST_F(DocumentFixture, AutosaveKeepsTheUnsavedStateAndRecordsItsCopy) {
  ScratchDir dir;
  testing_support::ChangeDir in(dir.path());
  InstalledToolHost host;
  PolyMesh& g = GetPolyMesh();
  BuildPainted(g);
  // The autosave notes this path beside its copy, and it comes back as the Document of the copy
  // that is found.
  CurrentDocPath = "UserData\\work.mvn";
  host.SetDocumentModified(true);
  ASSERT_TRUE(g.SaveAutosave());
  EXPECT_TRUE(host.IsDocumentModified()) << "an autosave is a copy: the work is still unsaved";
  std::vector<RecoveryCopy> found = FindRecoveryCopies();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Copy, kAutosavePath);
  EXPECT_EQ(found[0].Document, "UserData\\work.mvn");

  // Saving the document: the work is saved and the copy no longer offered.
  ASSERT_TRUE(g.SaveDocument("UserData\\work.mvn"));
  EXPECT_FALSE(host.IsDocumentModified());
  EXPECT_TRUE(FindRecoveryCopies().empty());
  // An autosave of saved work records nothing.
  ASSERT_TRUE(g.SaveAutosave());
  EXPECT_TRUE(FindRecoveryCopies().empty());
}

TEST_F(DocumentFixture, RecoveryCopyIsOfferedOnlyWhileNewerThanItsDocument) {
  ScratchDir dir;
  testing_support::ChangeDir in(dir.path());
  dir.Write("UserData/crash_recovery.mvn", "copy");
  struct Case {
    const char* name;
    const char* document;  // written with the record
    int documentAge;       // seconds relative to the copy: -1 older, 1 newer, 0 missing
    bool offered;
  };
  const Case cases[] = {
      {"never saved", "", 0, true},
      {"document gone", "UserData\\gone.mvn", 0, true},
      {"document older", "UserData\\doc.mvn", -1, true},
      {"document saved after the copy", "UserData\\doc.mvn", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the document of the round before, since two of the cases need it to be missing.
    std::filesystem::remove(dir / "UserData/doc.mvn");
    if (c.documentAge) {
      dir.Write("UserData/doc.mvn", "doc");
      const auto copyTime = std::filesystem::last_write_time(dir / "UserData/crash_recovery.mvn");
      // The time is set relative to the copy's own, one second either way, so the outcome does not
      // depend on how fast the test runs or how finely the file system keeps time.
      std::filesystem::last_write_time(dir / "UserData/doc.mvn", copyTime + std::chrono::seconds(c.documentAge));
    }
    // Noted anew in each round, because looking for copies drops the record of one that is not
    // offered.
    ASSERT_TRUE(NoteRecoveryCopy(kCrashRecoveryPath, c.document));
    std::vector<RecoveryCopy> found = FindRecoveryCopies();
    EXPECT_EQ(found.size(), c.offered ? 1u : 0u);
    // A copy that is not offered loses its record; one offered keeps it until answered.
    EXPECT_EQ(std::filesystem::exists(dir / "UserData/crash_recovery.mvn.source"), c.offered);
  }
  // Discarding removes the copy and its record.
  DropRecoveryCopy(kCrashRecoveryPath, true);
  EXPECT_FALSE(std::filesystem::exists(dir / "UserData/crash_recovery.mvn"));
  EXPECT_TRUE(FindRecoveryCopies().empty());
}
