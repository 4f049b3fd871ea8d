// The exchange mesh's storage, the material with its record, and the stock materials.
//
// The material record (little-endian, IEEE single floats, no padding, no length prefix):
//   int N chunks; N x {u32 tag, int L, L bytes}; int version (1); Color, Ambient, Diffuse, Specular, Gloss
//   (4 floats each, R G B A); Luminosity, Reflection, Reserved, Transparency, Translucency, Shininess, Bump;
//   one byte UseLimitAngle; float LimitAngle. 121 bytes without chunks.
#include "comms/cMesh.h"

#include <cstring>
#include <initializer_list>

#include "comms/cFile.h"
#include "comms/cRender.h"

namespace comms {

cRender* cCurrentRender = nullptr;

// ---- cTextureSlot ----

bool cTextureSlot::Load() {
  // Resetting first means that every early return and every failed load leaves -1 rather than the
  // id of an earlier texture.
  TextureId = -1;
  // An unused slot counts as loaded, so a material that uses two of its eight slots can still
  // answer true from LoadTextures.
  if (Name.IsEmpty()) return true;
  if (!cCurrentRender) return false;
  TextureId = cCurrentRender->LoadTexture(Name.c_str(), LoadFlag);
  return TextureId != -1;
}

// ---- cMaterial ----

cMaterial::cMaterial(const char* name, const cColor& ambient, const cColor& diffuse, const cColor& specular,
                     float shininess)
    : Name(name), Ambient(ambient), Diffuse(diffuse), Specular(specular), Gloss{0, 0, 0, 1}, Shininess(shininess) {
  for (int i = 0; i < kTextureSlots; ++i) Textures[i].Stage = i;
}

namespace {

// operator= and CopyTo share this list, so a new plain field of cMaterial has to be added here or
// both will drop it. Chunks and Textures are left out because the two callers treat them
// differently.
void CopySettings(const cMaterial& from, cMaterial& to) {
  to.Name = from.Name;
  to.Color = from.Color;
  to.Ambient = from.Ambient;
  to.Diffuse = from.Diffuse;
  to.Specular = from.Specular;
  to.Gloss = from.Gloss;
  to.Luminosity = from.Luminosity;
  to.Reflection = from.Reflection;
  to.Reserved = from.Reserved;
  to.Transparency = from.Transparency;
  to.Translucency = from.Translucency;
  to.Shininess = from.Shininess;
  to.Bump = from.Bump;
  to.UseLimitAngle = from.UseLimitAngle;
  to.LimitAngle = from.LimitAngle;
}

// Little-endian field writers into a byte list, and readers from a file's position.
void PutU32(cList<byte>& out, uint32_t v) {
  const byte b[4] = {byte(v), byte(v >> 8), byte(v >> 16), byte(v >> 24)};
  out.InsertBytes(out.count, b, 4);
}
void PutFloat(cList<byte>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

// Bytes from the position to the end, never negative: a negative position counts as 0, and one
// past the end leaves 0.
int Remaining(const cFile& f) {
  const int at = f.position < 0 ? 0 : f.position;
  return f.data.count > at ? f.data.count - at : 0;
}
// The next four bytes, or false (position unchanged) when fewer remain.
bool TakeU32(cFile& f, uint32_t& v) {
  if (Remaining(f) < 4) return false;
  if (f.position < 0) f.position = 0;
  const byte* p = f.data.items + f.position;
  v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  f.position += 4;
  return true;
}
// Missing bytes read as -1, which Read takes as no chunks, an empty chunk or an unknown version,
// depending on the field.
int32_t TakeInt(cFile& f) {
  uint32_t v;
  return TakeU32(f, v) ? static_cast<int32_t>(v) : -1;
}
// Missing bytes read as 0, so in a cut record the remaining floats are overwritten with 0 and
// don't keep their earlier values.
float TakeFloat(cFile& f) {
  uint32_t v;
  if (!TakeU32(f, v)) return 0.0f;
  float x;
  std::memcpy(&x, &v, 4);
  return x;
}

}  // namespace

void cWriteColor(const cColor& c, cFile& file) {
  cList<byte> out(16);
  PutFloat(out, c.r);
  PutFloat(out, c.g);
  PutFloat(out, c.b);
  PutFloat(out, c.a);
  file.Write(out.items, out.count);
}

void cReadColor(cColor& c, cFile& file) {
  c.r = TakeFloat(file);
  c.g = TakeFloat(file);
  c.b = TakeFloat(file);
  c.a = TakeFloat(file);
}

// The copy constructor also runs through here after the in-class defaults are set, so a member
// missed here would come out as its default in every copy.
cMaterial& cMaterial::operator=(const cMaterial& other) {
  if (&other == this) return *this;
  CopySettings(other, *this);
  Chunks = other.Chunks;
  for (int i = 0; i < kTextureSlots; ++i) Textures[i] = other.Textures[i];
  return *this;
}

void cMaterial::CopyTo(cMaterial& target) const {
  // Without this the loop below would append to the very list it is walking.
  if (&target == this) return;
  CopySettings(*this, target);
  for (const cMaterialChunk& c : Chunks) target.Chunks.Add(c);
}

// Name and the texture slots are not part of the record. The fixed part adds up to 4 (count) + 4
// (version) + 80 (five colours) + 28 (seven floats) + 1 (flag) + 4 (limit angle) = 121 bytes, and
// Read must take the fields in the same order.
void cMaterial::Write(cFile& file) const {
  cList<byte> out(32);
  PutU32(out, static_cast<uint32_t>(Chunks.count));
  for (const cMaterialChunk& c : Chunks) {
    PutU32(out, c.Tag);
    PutU32(out, static_cast<uint32_t>(c.Data.count));
    out.InsertBytes(out.count, c.Data.items, c.Data.count);
  }
  PutU32(out, 1);
  file.Write(out.items, out.count);
  for (const cColor* c : {&Color, &Ambient, &Diffuse, &Specular, &Gloss}) cWriteColor(*c, file);
  // The list is reused, so it must be emptied or the chunks and version would be written a second
  // time.
  out.Clear();
  for (float f : {Luminosity, Reflection, Reserved, Transparency, Translucency, Shininess, Bump}) PutFloat(out, f);
  const byte flag = UseLimitAngle ? 1 : 0;
  out.InsertBytes(out.count, &flag, 1);
  PutFloat(out, LimitAngle);
  file.Write(out.items, out.count);
}

// Chunks are appended to the ones the material already holds, and Name and Textures keep their
// values.
void cMaterial::Read(cFile& file) {
  const int32_t n = TakeInt(file);
  // The chunk count comes from the file: the chunks end where the record's bytes do, and a chunk holds at
  // most the bytes that remain.
  for (int32_t i = 0; i < n; ++i) {
    uint32_t tag;
    if (!TakeU32(file, tag)) break;
    cMaterialChunk chunk;
    chunk.Tag = tag;
    int32_t length = TakeInt(file);
    // A length of 100 with 40 bytes left becomes 40, and the next tag read then ends the loop. A
    // negative or missing length gives an empty chunk that is still added.
    if (length > Remaining(file)) length = Remaining(file);
    if (length > 0) {
      chunk.Data.InsertBytes(0, file.data.items + file.position, length);
      file.position += length;
    }
    Chunks.Add(chunk);
  }
  // Any other version, or none, leaves the colours and settings untouched, though the chunks read
  // so far stay added.
  if (TakeInt(file) != 1) return;
  cReadColor(Color, file);
  cReadColor(Ambient, file);
  cReadColor(Diffuse, file);
  cReadColor(Specular, file);
  cReadColor(Gloss, file);
  Luminosity = TakeFloat(file);
  Reflection = TakeFloat(file);
  Reserved = TakeFloat(file);
  Transparency = TakeFloat(file);
  Translucency = TakeFloat(file);
  Shininess = TakeFloat(file);
  Bump = TakeFloat(file);
  // A record cut before the flag byte means the flag is off.
  if (Remaining(file) >= 1) {
    UseLimitAngle = file.data.items[file.position] != 0;
    ++file.position;
  } else {
    UseLimitAngle = false;
  }
  LimitAngle = TakeFloat(file);
}

bool cMaterial::LoadTextures() {
  bool all = true;
  // Load stands left of && so that each slot is tried even after one has failed.
  for (cTextureSlot& t : Textures) all = t.Load() && all;
  return all;
}

// ---- Stock materials ----

namespace {
cMaterial Preset(const char* name, float ar, float ag, float ab, float dr, float dg, float db, float sr, float sg,
                 float sb, float shininess, float alpha) {
  return cMaterial(name, cColor(ar, ag, ab, alpha), cColor(dr, dg, db, alpha), cColor(sr, sg, sb, alpha), shininess);
}
}  // namespace

// Each row gives name, ambient, diffuse and specular RGB, shininess and alpha: Emerald has
// shininess 76.8 and alpha 0.55. A row too few would still compile and leave a default material
// with an empty name at the end. The table is filled during static initialisation, so initialisers
// in other source files can't count on it.
cMaterial cMaterialPresets[kMaterialPresetCount] = {
    Preset("Brass", 0.329412f, 0.223529f, 0.027451f, 0.780392f, 0.568627f, 0.113725f, 0.992157f, 0.941176f, 0.807843f,
           27.8974f, 1),
    Preset("Bronze", 0.2125f, 0.1275f, 0.054f, 0.714f, 0.4284f, 0.18144f, 0.393548f, 0.271906f, 0.166721f, 25.6f, 1),
    Preset("Polished Bronze", 0.25f, 0.148f, 0.06475f, 0.4f, 0.2368f, 0.1036f, 0.774597f, 0.458561f, 0.200621f, 76.8f,
           1),
    Preset("Chrome", 0.25f, 0.25f, 0.25f, 0.4f, 0.4f, 0.4f, 0.774597f, 0.774597f, 0.774597f, 76.8f, 1),
    Preset("Copper", 0.19125f, 0.0735f, 0.0225f, 0.7038f, 0.27048f, 0.0828f, 0.256777f, 0.137622f, 0.086014f, 12.8f, 1),
    Preset("Polished Copper", 0.2295f, 0.08825f, 0.0275f, 0.5508f, 0.2118f, 0.066f, 0.580594f, 0.223257f, 0.0695701f,
           51.2f, 1),
    Preset("Gold", 0.24725f, 0.1995f, 0.0745f, 0.75164f, 0.60648f, 0.22648f, 0.628281f, 0.555802f, 0.366065f, 51.2f, 1),
    Preset("Polished Gold", 0.24725f, 0.2245f, 0.0645f, 0.34615f, 0.3143f, 0.0903f, 0.797357f, 0.723991f, 0.208006f,
           83.2f, 1),
    Preset("Pewter", 0.105882f, 0.058824f, 0.113725f, 0.427451f, 0.470588f, 0.541176f, 0.333333f, 0.333333f, 0.521569f,
           9.84615f, 1),
    Preset("Silver", 0.19225f, 0.19225f, 0.19225f, 0.50754f, 0.50754f, 0.50754f, 0.508273f, 0.508273f, 0.508273f, 51.2f,
           1),
    Preset("Polished Silver", 0.23125f, 0.23125f, 0.23125f, 0.2775f, 0.2775f, 0.2775f, 0.773911f, 0.773911f, 0.773911f,
           89.6f, 1),
    Preset("Emerald", 0.0215f, 0.1745f, 0.0215f, 0.07568f, 0.61424f, 0.07568f, 0.633f, 0.727811f, 0.633f, 76.8f, 0.55f),
    Preset("Jade", 0.135f, 0.2225f, 0.1575f, 0.54f, 0.89f, 0.63f, 0.316228f, 0.316228f, 0.316228f, 12.8f, 0.95f),
    Preset("Obsidian", 0.05375f, 0.05f, 0.06625f, 0.18275f, 0.17f, 0.22525f, 0.332741f, 0.328634f, 0.346435f, 38.4f,
           0.82f),
    Preset("Pearl", 0.25f, 0.20725f, 0.20725f, 1, 0.829f, 0.829f, 0.296648f, 0.296648f, 0.296648f, 11.264f, 0.922f),
    Preset("Ruby", 0.1745f, 0.01175f, 0.01175f, 0.61424f, 0.04136f, 0.04136f, 0.727811f, 0.626959f, 0.626959f, 76.8f,
           0.55f),
    Preset("Turquoise", 0.1f, 0.18725f, 0.1745f, 0.396f, 0.74151f, 0.69102f, 0.297254f, 0.30829f, 0.306678f, 12.8f,
           0.8f),
    Preset("Black Plastic", 0, 0, 0, 0.01f, 0.01f, 0.01f, 0.5f, 0.5f, 0.5f, 32, 1),
    Preset("Black Rubber", 0.02f, 0.02f, 0.02f, 0.01f, 0.01f, 0.01f, 0.4f, 0.4f, 0.4f, 10, 1),
};

// The comparison is case-sensitive, and the result points into the shared table, so the caller
// must not delete it.
const cMaterial* cFindMaterialPreset(const char* name) {
  if (!name) return nullptr;
  for (const cMaterial& m : cMaterialPresets)
    if (std::strcmp(m.Name.c_str(), name) == 0) return &m;
  return nullptr;
}

// ---- cMesh ----

void cMesh::Free() {
  VertexMaps.Free();
  VertexMapValues.Free();
  Nodes.Free();
  Materials.Free();
  Polygons.Free();
  Tangents.Free();
  Normals.Free();
  TexCoords.Free();
  Positions.Free();
  Name.Free();
  // Chains holds raw pointers, so its nodes have to be freed one by one before the list goes.
  FreeChains();
}

}  // namespace comms
