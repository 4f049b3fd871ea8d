// Geometry: the scene node that owns one mesh and draws it under the top of WorldTMStack through the render
// system's shared static buffers ("SharedStatic"), uploading its indices and vertices again only when the
// render system reports that the ring buffer has overwritten its copy. Also here: GeometryRef (a node that
// names another node by record index), StaticMesh (one mesh kept in vertex and index buffers of its own),
// the subtree bounding box, the height-field scans and the random mesh point of the particle placers.
//
// Record payload after the SNode part: the mesh's stored form (vertex count u32, index count u32,
// primitive count u32, flag byte, vertex format u32, primitive type u32, the vertices, the 16-bit indices).
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/SNode.h"
#include "math/VertexDeclReader.h"
#include "math/AABoundBox.h"
#include "math/Matrix4D.h"
#include "math/Primitive.h"

class InStream;
class OutStream;

// The value names shown for a mesh's primitive type and vertex format, in the order the inspector steps
// through them.
template <>
struct EnumTraits<PrimitiveType> {
  static const char* DisplayName();
  static void Fill(EnumValueTable& table);
};
template <>
struct EnumTraits<VertexFormat> {
  static const char* DisplayName();
  static void Fill(EnumValueTable& table);
};

// What the model cache hands out of a geometry node.
class IGeometry {
 public:
  virtual void RenderGeometry() = 0;
  virtual int32_t GetVertexStride() = 0;
  // Always 2.
  virtual int32_t GetGeometryKind() = 0;
  virtual int32_t GetNVertices() = 0;
  virtual int32_t GetNIndices() = 0;
  virtual const uint16_t* GetIndices() = 0;
  virtual Vector3D GetCentroid() = 0;
  // A reader over the mesh's vertices, valid while the mesh keeps its arrays.
  virtual VertexDeclReader GetVertexIterator() = 0;
  // Always -1.
  virtual int32_t QueryGeometry(int32_t a, int32_t b, int32_t c) = 0;

 protected:
  ~IGeometry() = default;
};

class Geometry : public SNode, public IGeometry {
 public:
  Geometry() = default;

  // "Polygons", "Vertices", "Diffuse", "Static", "PrimitiveType", "VertexFormat", "AABB xyz", "AABB XYZ",
  // "ShowMeshNormals", "MeshNormalLen" and the methods "CalculateNormals", "FlipNormals", "DumpToCPP",
  // "AttachEffect", after the SNode members.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Geometry"; }
  uint32_t GetClassID() const override { return MakeClassTag("GEOM"); }
  // Children first, then the mesh under the top of WorldTMStack, then the normals and gizmo overlays.
  void Render() override;
  void Serialize(OutStream& s) override;
  // The mesh is read back and AABB becomes its model-space box.
  bool Unserialize(InStream& s) override;

  virtual void CalculateNormals();
  // Negates every vertex normal.
  virtual void FlipNormals();
  // Sets or clears the static flag and forgets the uploaded copies, so the next draw uploads again.
  virtual void SetStatic(bool on);
  // The overlays of a drawn mesh: its normal lines (ShowMeshNormals) and its wire frame (DrawGizmo flag).
  void DrawHelpers();
  // The box of the mesh the node shows, in its own space, found without drawing: the mesh's box (a zero box
  // at the origin for an empty mesh). Skins pose theirs first.
  virtual AABoundBox MeasureMesh();

  // IGeometry.
  void RenderGeometry() override { Render(); }
  int32_t GetVertexStride() override { return Mesh.getVertexStride(); }
  int32_t GetGeometryKind() override { return 2; }
  int32_t GetNVertices() override { return Mesh.getNVert(); }
  int32_t GetNIndices() override { return Mesh.getNInd(); }
  const uint16_t* GetIndices() override { return Mesh.getIndices(); }
  Vector3D GetCentroid() override;
  VertexDeclReader GetVertexIterator() override;
  int32_t QueryGeometry(int32_t, int32_t, int32_t) override { return -1; }

  // Empties the mesh and gives it capacities, format and type (not static).
  void Create(int32_t nVertices, int32_t nIndices, VertexFormat format, PrimitiveType type);
  // Per-channel average of the vertices' diffuse colours; 0 for an empty mesh or a format without one.
  uint32_t GetDiffuse() const;
  void SetDiffuse(uint32_t color) { Mesh.setDiffuseColor(color); }
  // Writes the mesh as C arrays to "c:\dumps\geomdump.cpp"; nothing when the file cannot be opened.
  void DumpToCPP();
  // Links a new attached-effect node named "Effect" (nothing while that class is not registered).
  void AttachEffect();

  bool ShowMeshNormals = false;
  float MeshNormalLen = 20.0f;
  BaseMesh Mesh;
  AABoundBox AABB{0, 0, 0, 0, 0, 0};
  int32_t IBStamp = 0;
  int32_t VBStamp = 0;
  int32_t VBFirst = 0;
  int32_t IBFirst = 0;
};

// A node that refers to another node. Payload after the SNode part: four u32 words, then the record index
// of Target (-1 when there is none or it is not stored); the index is read and dropped.
class GeometryRef : public SNode {
 public:
  GeometryRef() = default;

  const char* GetClassName() const override { return "GeometryRef"; }
  uint32_t GetClassID() const override { return MakeClassTag("GREF"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  virtual void Update() {}

  SNode* Target = nullptr;
  uint32_t Words[4] = {0, 0, 0, 0};
};

// One mesh in a vertex buffer and an index buffer of its own ("StaticMeshVB%02d" / "StaticMeshIB%02d",
// numbered by one process-wide counter that advances twice per creation), filled with one lock each.
class StaticMesh {
 public:
  StaticMesh() = default;
  ~StaticMesh() { Release(); }
  StaticMesh(const StaticMesh&) = delete;
  StaticMesh& operator=(const StaticMesh&) = delete;

  // Creates both buffers (does not release buffers it already has); counts 0, nothing locked.
  void Create(int32_t vertexCapacity, int32_t indexCapacity, VertexFormat format);
  // The whole buffer locked once; the same pointer until Unlock. Null without a render system or buffer.
  void* LockVertices();
  uint16_t* LockIndices();
  void Unlock();
  // Unlock, then delete both buffers.
  void Release();
  // Stage 0..3; other stages are ignored.
  void SetTexture(int32_t id, int32_t stage);
  void SetNPri(int32_t n) { NumPrimitives = n; }
  void SetNInd(int32_t n) { NumIndices = n; }
  void SetNVert(int32_t n) { NumVertices = n; }
  // Release, Create with the mesh's counts and format, copy its vertices and indices, unlock.
  void FromPrimitive(const Primitive& mesh);
  // The stored vertices and indices back into a triangle-list mesh.
  void ToPrimitive(Primitive& mesh);
  // One draw-call record with the current shader and this mesh's textures and buffers; the world matrix
  // current at the flush applies.
  void Draw();

  // The counter the buffer names are numbered by (0 at start).
  static int32_t s_Counter;

  VertexFormat Format = VertexFormat::Unknown;
  int32_t Stride = 0;
  int32_t VB = -1;
  int32_t IB = -1;
  int32_t Decl = -1;
  int32_t VertexCapacity = 0;
  int32_t IndexCapacity = 0;
  int32_t NumIndices = 0;
  int32_t NumVertices = 0;
  int32_t NumPrimitives = 0;
  void* LockedVertices = nullptr;
  uint16_t* LockedIndices = nullptr;
  int32_t Shader = -1;
  int32_t Textures[4] = {-1, -1, -1, -1};
};

// The union of the world-space boxes of every geometry node in the subtree (each node's AABB receives its own
// world box: MeasureMesh moved by the node's GetWorldTM). Nothing is drawn, so a model measured while it
// loads never shows in the frame. A zero box at the origin for null or a subtree without geometry.
AABoundBox CalcSubtreeAABB(SNode* node);
// Cells of a grid (cell width w, height h) over the mesh placed by m, with the height where a vertical line
// hits it: the mesh's world box enlarged by its own width and depth on every side. Nothing for a singular m
// or a cell size that is not positive.
void ScanHeightmap(const Primitive& mesh, const Matrix4D& m, float w, float h,
                   const std::function<void(int, int, float)>& cell);
// The same over the world box itself, reporting every cell whose upward line from the mesh's lowest z hits.
void ScanHeightmap(const Primitive& mesh, const Matrix4D& m, float w, float h,
                   const std::function<void(int, int)>& cell);
// Mode 1: the position of a random vertex other than the last (vertex 0 for a one-vertex mesh); any other
// mode or an empty mesh: (0, 0, 0).
Vector3D RandomMeshPoint(const Primitive& mesh, int32_t mode);
