// The exchange mesh of the comms runtime (cMesh) with its named parts (cMeshNode) and its material
// (cMaterial). Every mesh codec fills one when it reads a file and reads one when it writes a file.
//
// The polygon stream. `Polygons` holds records of three ints read in two ways: each polygon is a header
// {Degree, Material, Node} followed directly by Degree corner records {Position, TexCoord, Normal}; the next
// header follows the last corner (header h, next header at h + Degree + 1). A negative TexCoord or Normal
// means the corner has none; Node -1 means no node. Normal also selects the tangent frame in `Tangents`.
// Readers keep polygons of any degree in file order; Triangulate converts to triangles where needed.
//
// Materials and nodes are held by value and copied when appended. A codec returns a heap cMesh that the
// caller deletes.
#pragma once
#include <cstdint>

#include "comms/cColor.h"
#include "comms/cList.h"
#include "comms/cMatrix.h"
#include "comms/cStr.h"
#include "comms/cVector.h"

namespace comms {

class cFile;

// One record of the polygon stream: a header or a corner (the two names of each field share its storage).
struct cPolyRecord {
  union {
    int32_t Degree;
    int32_t Position;
  };
  union {
    int32_t Material;
    int32_t TexCoord;
  };
  union {
    int32_t Node;
    int32_t Normal;
  };

  constexpr cPolyRecord() : Degree(0), Material(0), Node(0) {}
  constexpr cPolyRecord(int32_t a, int32_t b, int32_t c) : Degree(a), Material(b), Node(c) {}
  void Set(int32_t a, int32_t b, int32_t c) {
    Degree = a;
    Material = b;
    Node = c;
  }
  bool operator==(const cPolyRecord& o) const { return Degree == o.Degree && Material == o.Material && Node == o.Node; }
};

// Exchanges all three fields of two records.
inline void cSwapPolyRecords(cPolyRecord& a, cPolyRecord& b) {
  const cPolyRecord t = a;
  a = b;
  b = t;
}

struct cTangentFrame {
  cVec3 Tangent;
  cVec3 Bitangent;
  bool operator==(const cTangentFrame&) const = default;
};

// A name with a number. In cMesh::VertexMaps: a vertex map's name and its four-character type id as a
// big-endian number (first character in the highest byte).
struct cNameId {
  cStr Name;
  int32_t Id = 0;
};

// One value of a vertex map at one position; Values beyond Dimension (1..4) are 0.
struct cVertexMapValue {
  int32_t Point = 0;      // index into Positions
  int32_t Map = 0;        // index into VertexMaps
  int32_t Dimension = 0;  // meaningful values, 1..4
  float Values[4] = {0, 0, 0, 0};
};

// A node of a singly linked chain held in cMesh::Chains (heap nodes, freed by cMesh::FreeChains).
struct cChainNode {
  int32_t Value = 0;
  cChainNode* Next = nullptr;
};

// Four-character tags as big-endian numbers: cFourCC("NODS") == 0x4E4F4453.
constexpr uint32_t cFourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

class cMeshNode {
 public:
  cMeshNode() { Matrix.SetIdentity(); }
  explicit cMeshNode(const char* name) : Name(name) { Matrix.SetIdentity(); }

  cStr Name;
  cMat4 Matrix;  // row vectors, translation in the fourth row
};

// A raw sub-chunk of a surface, kept to be written back unchanged.
struct cMaterialChunk {
  uint32_t Tag = 0;  // four-character id, big-endian number
  cList<byte> Data{32};
};

// A texture of a material: slot 0 the colour (diffuse) map, slot 1 the specular map.
class cTextureSlot {
 public:
  // Asks the current comms renderer for the named texture; TextureId stays -1 when there is none, when
  // no renderer is installed or when it cannot load it. An empty name answers true.
  bool Load();

  cStr Name;               // texture file name; empty = no texture
  int32_t Stage = 0;       // the slot's own index in preset materials, else 0
  bool LoadFlag = true;    // handed to the renderer with the name
  int32_t TextureId = -1;  // -1 = not loaded
};

class cMaterial {
 public:
  static constexpr int kTextureSlots = 8;
  static constexpr float kDefaultLimitAngle = 0.52358335f;  // radians; not exactly pi / 6
  // The material record is 121 bytes without chunks.
  static constexpr int kRecordSizeWithoutChunks = 121;

  cMaterial() = default;
  // A stock material: colours and shininess as given, Gloss (0, 0, 0, 1), slot i with Stage i.
  cMaterial(const char* name, const cColor& ambient, const cColor& diffuse, const cColor& specular, float shininess);
  cMaterial(const cMaterial& other) { *this = other; }
  // Full copy: every field, the chunks (the target's own freed first) and the eight texture slots.
  cMaterial& operator=(const cMaterial& other);

  // Copies name, colours, floats and the smoothing settings and appends copies of every chunk to the
  // target's chunks; the target's texture slots stay as they are.
  void CopyTo(cMaterial& target) const;

  // The material record at the file's position (little-endian); writing inserts and leaves the position
  // after the record. Reading never fails: missing bytes leave defaults.
  void Write(cFile& file) const;
  void Read(cFile& file);

  // cTextureSlot::Load on the eight slots; true when every one succeeded.
  bool LoadTextures();

  cStr Name;
  cColor Color{1, 1, 1, 1};
  cColor Ambient{0, 0, 0, 0};
  cColor Diffuse{1, 1, 1, 1};
  cColor Specular{0, 0, 0, 0};
  cColor Gloss{1, 1, 1, 1};
  float Luminosity = 0;
  float Reflection = 0;
  float Reserved = 0;  // set by nothing; carried in the material record
  float Transparency = 0;
  float Translucency = 0;
  float Shininess = 0;  // specular exponent
  float Bump = 1.0f;
  bool UseLimitAngle = false;             // smoothing limited by LimitAngle
  float LimitAngle = kDefaultLimitAngle;  // radians
  cList<cMaterialChunk> Chunks{32};
  cTextureSlot Textures[kTextureSlots];
};

// A colour as four little-endian floats R, G, B, A inserted at the file's position; read back from it
// (missing floats read as 0).
void cWriteColor(const cColor& c, cFile& file);
void cReadColor(cColor& c, cFile& file);

// The 19 stock materials, built at start-up ("Brass" ... "Black Rubber").
constexpr int kMaterialPresetCount = 19;
extern cMaterial cMaterialPresets[kMaterialPresetCount];
// The stock material with that exact name, or null.
const cMaterial* cFindMaterialPreset(const char* name);

class cMesh {
 public:
  cMesh() = default;
  ~cMesh() { Free(); }
  cMesh(const cMesh&) = delete;
  cMesh& operator=(const cMesh&) = delete;

  // Releases every list and empties the name; the mesh can be filled again.
  void Free();

  // ---- Polygon stream utilities ----
  // Checks every value and index; false at the first problem, reported as a comms warning when verbose.
  bool Validate(bool verbose) const;
  int GetPolygonCount() const;
  // Every polygon has three corners (true for an empty stream).
  bool IsTriangulated() const;
  // Writes a triangle fan of every polygon of three or more corners into `out` (emptied first); each
  // triangle keeps its polygon's material and node.
  void TriangulatePolygons(cList<cPolyRecord>& out) const;
  void Triangulate();
  // Reverses the corner order of every polygon.
  void FlipPolygons();
  // One normal per position from the face normals around it; every corner's Normal := its Position.
  cMesh& CalcNormals();
  // Empties positions, texture coordinates, normals, tangents and polygons and the name; capacities stay.
  cMesh& Clear();
  // Frees every node of every chain in Chains, then releases that list.
  void FreeChains();

  cStr Name;
  cList<cVec3> Positions{32};
  cList<cVec2> TexCoords{32};
  cList<cVec3> Normals{32};
  cList<cTangentFrame> Tangents{32};
  cList<cPolyRecord> Polygons{32};
  cList<cMaterial> Materials{32};
  cList<cMeshNode> Nodes{32};
  cList<cVertexMapValue> VertexMapValues{32};
  cList<cNameId> VertexMaps{32};
  cList<cChainNode*> Chains{32};  // filled by no codec
};

}  // namespace comms
