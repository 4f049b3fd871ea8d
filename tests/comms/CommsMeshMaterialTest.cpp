// The exchange mesh's storage and the material with its record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "comms/cFile.h"
#include "comms/cMesh.h"
#include "comms/cRender.h"

using namespace comms;

namespace {

// The whole data list is copied, whatever f.position is, so a comparison also sees bytes that lie
// behind the position.
std::vector<uint8_t> Bytes(const cFile& f) { return std::vector<uint8_t>(f.data.items, f.data.items + f.data.count); }

// The truncation test passes a temporary vector, which is gone before the file is read, so the
// file has to hold its own copy of the bytes. Reading must start at byte 0, since the callers go
// straight to Read without setting the position.
cFile FileOf(const std::vector<uint8_t>& bytes) {
  return cFile(cFile::CopyBlock{}, bytes.data(), static_cast<int>(bytes.size()), "record");
}

// Covers just the fields that the fixed part of the record stores. Name, texture slots and chunks
// are left to the caller. The floats are compared exactly because a round trip stores their bits
// and may not round them. A field added to the record needs a line here, or the round trip test
// will not notice its loss.
void ExpectSameSettings(const cMaterial& a, const cMaterial& b) {
  EXPECT_EQ(a.Color, b.Color);
  EXPECT_EQ(a.Ambient, b.Ambient);
  EXPECT_EQ(a.Diffuse, b.Diffuse);
  EXPECT_EQ(a.Specular, b.Specular);
  EXPECT_EQ(a.Gloss, b.Gloss);
  EXPECT_EQ(a.Luminosity, b.Luminosity);
  EXPECT_EQ(a.Reflection, b.Reflection);
  EXPECT_EQ(a.Reserved, b.Reserved);
  EXPECT_EQ(a.Transparency, b.Transparency);
  EXPECT_EQ(a.Translucency, b.Translucency);
  EXPECT_EQ(a.Shininess, b.Shininess);
  EXPECT_EQ(a.Bump, b.Bump);
  EXPECT_EQ(a.UseLimitAngle, b.UseLimitAngle);
  EXPECT_EQ(a.LimitAngle, b.LimitAngle);
}

// The record of a default material, as the bytes must read.
const std::vector<uint8_t> kDefaultRecord = {
    0x00, 0x00, 0x00, 0x00,                                                                          // no chunks
    0x01, 0x00, 0x00, 0x00,                                                                          // version 1
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,  // Color
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Ambient
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,  // Diffuse
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Specular
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,  // Gloss
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Luminosity, Reflection, Reserved
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Transparency, Translucency, Shininess
    0x00, 0x00, 0x80, 0x3F,                                                  // Bump 1.0
    0x00,                                                                    // UseLimitAngle
    0x8F, 0x09, 0x06, 0x3F,                                                  // LimitAngle 0.52358335
};

}  // namespace

// The 121 bytes are 4 for the chunk count, 4 for the version, 5 colours of 16 bytes (80), 7 floats
// (28), 1 flag byte and 4 for the angle.
TEST(CommsMaterialRecord, DefaultMaterialWritesThe121ByteRecord) {
  cMaterial m;
  cFile f("out");
  m.Write(f);
  EXPECT_EQ(Bytes(f), kDefaultRecord);
  // Write leaves the position just behind what it wrote, so records can be written one after
  // another.
  EXPECT_EQ(f.position, cMaterial::kRecordSizeWithoutChunks);
}

// The file starts as AA BB with the position between them. BB must end up behind the record, which
// an overwriting Write would destroy.
TEST(CommsMaterialRecord, WriteInsertsAtThePositionAndChunksGoFirst) {
  cMaterial m;
  cMaterialChunk c;
  c.Tag = cFourCC("NODS");
  const uint8_t data[3] = {7, 8, 9};
  c.Data.InsertBytes(0, data, 3);
  m.Chunks.Add(c);
  const uint8_t frame[2] = {0xAA, 0xBB};
  cFile f(cFile::CopyBlock{}, frame, 2, "out");
  f.position = 1;
  m.Write(f);
  // The tag is a number like every field: "NODS" = 0x4E4F4453 is stored low byte first.
  std::vector<uint8_t> want = {0xAA, 0x01, 0x00, 0x00, 0x00, 0x53, 0x44, 0x4F, 0x4E, 0x03, 0x00, 0x00, 0x00, 7, 8, 9};
  // The first 4 bytes of the default record are its zero chunk count. They are skipped because the
  // bytes above already give a count of 1 and the chunk itself.
  want.insert(want.end(), kDefaultRecord.begin() + 4, kDefaultRecord.end());
  want.push_back(0xBB);
  EXPECT_EQ(Bytes(f), want);
  // Start position 1, count 4, tag and length 8, chunk data 3, then the 117 bytes from the version
  // word on: 133, the index of BB.
  EXPECT_EQ(f.position, 1 + 4 + 8 + 3 + 117);
}

// Every number differs from the others, so two fields swapped in Write or in Read alone would show
// up. Values above 1 also show that colours are stored without clamping.
TEST(CommsMaterialRecord, RoundTripRestoresEveryFieldAndChunk) {
  cMaterial m;
  m.Color = {0.1f, 0.2f, 0.3f, 0.4f};
  m.Ambient = {0.5f, 0.6f, 0.7f, 0.8f};
  m.Diffuse = {0.9f, 1.0f, 1.1f, 1.2f};
  m.Specular = {1.3f, 1.4f, 1.5f, 1.6f};
  m.Gloss = {1.7f, 1.8f, 1.9f, 2.0f};
  m.Luminosity = 3;
  m.Reflection = 4;
  m.Reserved = 5;
  m.Transparency = 6;
  m.Translucency = 7;
  m.Shininess = 8;
  m.Bump = 9;
  m.UseLimitAngle = true;
  m.LimitAngle = 1.25f;
  cMaterialChunk a, b;
  a.Tag = cFourCC("NODS");
  b.Tag = cFourCC("VMAP");
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  a.Data.InsertBytes(0, bytes, 5);
  m.Chunks.Add(a);
  m.Chunks.Add(b);  // an empty chunk
  cFile f("out");
  m.Write(f);
  // Write left the position at the end of the record, so it must be put back before Read can find
  // anything.
  f.position = 0;
  cMaterial r;
  r.Read(f);
  ExpectSameSettings(r, m);
  // Read has to consume exactly what Write produced. A byte too few or too many would shift
  // whatever follows the record in a larger file.
  EXPECT_EQ(f.position, f.Size());
  ASSERT_EQ(r.Chunks.count, 2);
  EXPECT_EQ(r.Chunks[0].Tag, cFourCC("NODS"));
  EXPECT_EQ(std::vector<uint8_t>(r.Chunks[0].Data.begin(), r.Chunks[0].Data.end()),
            (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(r.Chunks[1].Tag, cFourCC("VMAP"));
  EXPECT_EQ(r.Chunks[1].Data.count, 0);

  // Reading appends to the chunks a material has already.
  f.position = 0;
  // The same record is read into the same material again: 2 chunks are there, 2 more come, 4
  // remain. A caller that wants only the file's chunks must start from an empty list.
  r.Read(f);
  EXPECT_EQ(r.Chunks.count, 4);
}

// A record cut short: whatever is missing reads as -1 for ints, 0 for floats and "off" for the flag.
TEST(CommsMaterialRecord, TruncatedRecordKeepsDefaultsAndTheFlagOff) {
  // One cut of the record and what Read must leave behind. The other fields hold the expected
  // values after reading the first `length` bytes.
  struct Case {
    int length;
    bool colorsRead;  // the version word was complete
    float bump;
    bool flag;
    float angle;
  };
  const Case cases[] = {
      {0, false, 1.0f, false, cMaterial::kDefaultLimitAngle},  // nothing at all
      {4, false, 1.0f, false, cMaterial::kDefaultLimitAngle},  // cut after the chunks
      {7, false, 1.0f, false, cMaterial::kDefaultLimitAngle},  // cut inside the version word
      {112, true, 0.0f, false, 0.0f},                          // cut inside Bump
      {116, true, 1.0f, false, 0.0f},                          // cut before the flag byte
      {117, true, 1.0f, true, 0.0f},                           // cut before the angle
      {121, true, 1.0f, true, cMaterial::kDefaultLimitAngle},  // whole
  };
  std::vector<uint8_t> record = kDefaultRecord;
  // Offset 116 is 8 bytes of count and version, 80 of colours and 28 of floats.
  record[116] = 1;  // the stored flag is on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    cFile f = FileOf(std::vector<uint8_t>(record.begin(), record.begin() + c.length));
    cMaterial m;
    // Half grey is neither the constructor's colour nor the white in the record, so the check
    // below can tell "left alone" from "read".
    m.Color = {0.5f, 0.5f, 0.5f, 0.5f};
    m.UseLimitAngle = true;  // shows whether the flag was read
    m.Read(f);
    EXPECT_EQ(m.Color, c.colorsRead ? cColor(1, 1, 1, 1) : cColor(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(m.Bump, c.bump);
    // With no complete version word the missing int reads as -1, which is not version 1, so Read
    // stops and the preset true survives. Once the version is accepted the flag is always
    // assigned: at length 116 its byte is missing and true turns into false.
    EXPECT_EQ(m.UseLimitAngle, c.colorsRead ? c.flag : true);
    EXPECT_EQ(m.LimitAngle, c.angle);
    // At length 0 the chunk count itself reads as -1, which must give no chunks.
    EXPECT_EQ(m.Chunks.count, 0);
  }
}

TEST(CommsMaterialRecord, OtherVersionIsConsumedOnlyUpToTheVersionWord) {
  std::vector<uint8_t> record = kDefaultRecord;
  // Byte 4 is the low byte of the version word, so the record now claims version 2.
  record[4] = 2;
  cFile f = FileOf(record);
  cMaterial m;
  m.Color = {0.25f, 0.25f, 0.25f, 1};
  m.Read(f);
  // 4 bytes of chunk count plus 4 of version. The remaining 113 bytes are neither read nor
  // skipped, so a caller cannot expect to stand at the record's end.
  EXPECT_EQ(f.position, 8);
  EXPECT_EQ(m.Color, cColor(0.25f, 0.25f, 0.25f, 1));
}

// Counts and lengths come from the file: a hostile record cannot make the reader loop or allocate
// beyond the bytes that are there.
TEST(CommsMaterialRecord, HostileCountsAndLengthsAreBoundedByTheFile) {
  {
    const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F};  // 2^31 - 1 chunks, none present
    cFile f = FileOf(huge);
    cMaterial m;
    m.Read(f);
    // The chunk loop must stop when the bytes run out and must not add empty chunks for the ones
    // it cannot find.
    EXPECT_EQ(m.Chunks.count, 0);
    // The version word is missing too, so the settings stay as constructed.
    EXPECT_EQ(m.Color, cColor(1, 1, 1, 1));
  }
  {
    // One chunk whose length claims 2^31 - 1 bytes while 2 follow. The tag is stored low byte
    // first, hence D C B A for "ABCD".
    const std::vector<uint8_t> longChunk = {0x01, 0, 0, 0, 'D', 'C', 'B', 'A', 0xFF, 0xFF, 0xFF, 0x7F, 9, 8};
    cFile f = FileOf(longChunk);
    cMaterial m;
    m.Read(f);
    ASSERT_EQ(m.Chunks.count, 1);
    EXPECT_EQ(m.Chunks[0].Tag, cFourCC("ABCD"));
    // The data is cut to the 2 bytes present, and the chunk is kept.
    EXPECT_EQ(m.Chunks[0].Data.count, 2);
    EXPECT_EQ(f.position, f.Size());
  }
  {
    // The length FE FF FF FF is -2 as a signed int. It counts as no data, but the chunk still
    // arrives with its tag.
    const std::vector<uint8_t> negative = {0x01, 0, 0, 0, 'D', 'C', 'B', 'A', 0xFE, 0xFF, 0xFF, 0xFF};
    cFile f = FileOf(negative);
    cMaterial m;
    m.Read(f);
    ASSERT_EQ(m.Chunks.count, 1);
    EXPECT_EQ(m.Chunks[0].Data.count, 0);
  }
}

TEST(CommsMaterial, CopyToLeavesTextureSlotsWhileAssignmentCopiesThem) {
  cMaterial src;
  src.Name = "skin";
  src.Shininess = 12;
  src.Textures[0].Name = "skin.png";
  src.Textures[1].Name = "skin_spec.png";
  cMaterialChunk c;
  c.Tag = 42;
  src.Chunks.Add(c);

  // The target already has one chunk, so the 2 expected after CopyTo shows appending. Its slots
  // start empty and must remain so, although the source names two images.
  cMaterial taken;
  taken.Chunks.Add(c);
  src.CopyTo(taken);
  EXPECT_STREQ(taken.Name.c_str(), "skin");
  EXPECT_EQ(taken.Shininess, 12);
  EXPECT_EQ(taken.Chunks.count, 2);  // appended
  for (const cTextureSlot& t : taken.Textures) EXPECT_TRUE(t.Name.IsEmpty());

  cMaterial assigned;
  // Three chunks against the source's one: a result of 1 can only come from replacing the list,
  // not from adding to it.
  assigned.Chunks.Add(c);
  assigned.Chunks.Add(c);
  assigned.Chunks.Add(c);
  assigned = src;
  EXPECT_EQ(assigned.Chunks.count, 1);  // replaced
  EXPECT_STREQ(assigned.Textures[0].Name.c_str(), "skin.png");
  EXPECT_STREQ(assigned.Textures[1].Name.c_str(), "skin_spec.png");
}

// Lookup goes by the full name: the prefix "Emer" finds nothing and gives null. The first and last
// entries pin both ends of the table, so an entry added there needs a change here.
TEST(CommsMaterial, PresetsCarryTheirTableValues) {
  const cMaterial* emerald = cFindMaterialPreset("Emerald");
  ASSERT_NE(emerald, nullptr);
  EXPECT_EQ(emerald->Ambient, cColor(0.0215f, 0.1745f, 0.0215f, 0.55f));
  EXPECT_EQ(emerald->Specular, cColor(0.633f, 0.727811f, 0.633f, 0.55f));
  EXPECT_EQ(emerald->Shininess, 76.8f);
  EXPECT_EQ(emerald->Gloss, cColor(0, 0, 0, 1));
  EXPECT_EQ(emerald->Color, cColor(1, 1, 1, 1));
  EXPECT_FALSE(emerald->UseLimitAngle);
  for (int i = 0; i < cMaterial::kTextureSlots; ++i) EXPECT_EQ(emerald->Textures[i].Stage, i);
  EXPECT_STREQ(cMaterialPresets[0].Name.c_str(), "Brass");
  EXPECT_STREQ(cMaterialPresets[kMaterialPresetCount - 1].Name.c_str(), "Black Rubber");
  EXPECT_EQ(cFindMaterialPreset("Emer"), nullptr);
  // A plain material's slots all have stage 0.
  cMaterial plain;
  for (const cTextureSlot& t : plain.Textures) EXPECT_EQ(t.Stage, 0);
}

namespace {
// Stands in for a renderer: "ok.dds" gets id 7 and every other name, even an empty one, gets -1.
// Drawing does nothing, as only texture loading is tested.
struct FakeRender : cRender {
  int LoadTexture(const char* name, bool) override { return std::strcmp(name, "ok.dds") == 0 ? 7 : -1; }
  void DrawPrimitive(int, const cVertexLayout&, const void*, int, const int32_t*, int, int) override {}
  void DrawLine(const cVec3&, const cVec3&, const cColor&, float) override {}
};
}  // namespace

TEST(CommsMaterial, TextureSlotsLoadThroughTheCurrentRenderer) {
  cMaterial m;
  m.Textures[0].Name = "ok.dds";
  m.Textures[1].Name = "missing.dds";
  // Relies on cCurrentRender being null on entry, which is why the test puts it back to null at
  // its end.
  EXPECT_FALSE(m.LoadTextures());  // no renderer installed
  EXPECT_EQ(m.Textures[0].TextureId, -1);

  FakeRender render;
  cCurrentRender = &render;
  // One failing slot makes the whole call false, yet slot 0 keeps the id it was given.
  EXPECT_FALSE(m.LoadTextures());
  EXPECT_EQ(m.Textures[0].TextureId, 7);
  EXPECT_EQ(m.Textures[1].TextureId, -1);
  // The fake would answer -1 for an empty name, so success here means the slot does not take the
  // renderer's answer for it.
  EXPECT_TRUE(m.Textures[2].Load());  // an empty name is no failure
  m.Textures[1].Name = "";
  EXPECT_TRUE(m.LoadTextures());
  // `render` is a local, so the global pointer would dangle after this test if it were left set.
  cCurrentRender = nullptr;
}

TEST(CommsMesh, FreedMeshCanBeFilledAgainAndNodesStartAsIdentity) {
  cMesh mesh;
  mesh.Name = "a";
  mesh.Positions.Add(cVec3(1, 2, 3), 3);
  mesh.Polygons.Add(cPolyRecord(3, 0, -1));
  cMaterial m;
  m.Name = "m";
  // Add returns the index of the last element it added: two materials into an empty list give 1.
  EXPECT_EQ(mesh.Materials.Add(m, 2), 1);
  EXPECT_EQ(mesh.Nodes.Add(cMeshNode("n")), 0);
  EXPECT_EQ(mesh.Nodes[0].Matrix, cMat4Identity);
  // Both links are allocated here and handed over through the list. The test never deletes them
  // itself.
  cChainNode* chain = new cChainNode{1, new cChainNode{2, nullptr}};
  mesh.Chains.Add(chain);
  mesh.Free();
  EXPECT_TRUE(mesh.Name.IsEmpty());
  // Free gives the storage back as well as the elements, unlike Clear, which keeps the capacity.
  EXPECT_EQ(mesh.Positions.capacity, 0);
  EXPECT_EQ(mesh.Materials.count, 0);
  EXPECT_EQ(mesh.Chains.count, 0);
  EXPECT_EQ(mesh.Positions.Add(cVec3(4, 5, 6)), 0);
  // The two names of each record field share storage.
  cPolyRecord r(3, 1, 2);
  EXPECT_EQ(r.Position, 3);
  EXPECT_EQ(r.TexCoord, 1);
  EXPECT_EQ(r.Normal, 2);
}
