// Primitive: the engine's basic drawable mesh. One vertex array in one VertexFormat, an optional array of
// 16-bit indices, one PrimitiveType, the texture ids of three stages and a shader id, plus the place where
// the render system cached it.
//
// Invariants kept by the operations (not by the raw setters setNVert / setNInd / setNPri and their inc
// forms, whose callers keep them): vertNum <= maxVertNum; indNum <= maxIndNum except for quad lists (drawn
// through the render system's shared quad indices); every index in use is below vertNum; numPri follows the
// counting rule of priType whenever indices are set by setIndices, a builder or the stream reader.
//
// Ownership: the mesh owns both arrays (vertices from AllocVertices, released with AlignedFree; indices from
// the global allocation function) unless the caller installed foreign ones with setVertexPtr / setIndexPtr
// or created with `external`; the destructor, create, copy and operator+= release what they replace.
#pragma once
#include <cstdint>

#include "math/AABoundBox.h"
#include "math/Vector3D.h"
#include "math/VertexFormat.h"

class Matrix3D;
class Matrix4D;
class Line3D;
class Sphere;
class Cylinder;
class InStream;
class OutStream;

class Primitive {
 public:
  // Bits of the flag byte.
  enum : uint8_t {
    kTexCached = 0x1,
    kIBCached = 0x2,
    kVBCached = 0x4,
    kQuadList = 0x8,
    kStatic = 0x10,
  };

  Primitive();
  Primitive(const Primitive& other);
  Primitive& operator=(const Primitive& other);
  virtual ~Primitive();

  // --- Storage ---
  // Empties the mesh and gives it capacities, format and type. With the same capacities, format and type as
  // now the arrays stay for reuse. With external true nothing is released or allocated: the caller installs
  // arrays with setVertexPtr / setIndexPtr.
  void create(int maxVert, int maxInd, VertexFormat format, PrimitiveType type, bool external = false);
  // Becomes a copy of the data in use of `source`, with capacities exactly that large; devHandle not copied.
  void copy(const Primitive& source);
  // Exchanges every member except devHandle; no memory is copied.
  void Swap(Primitive& other);
  // Appends the other mesh (same format): its indices raised by this mesh's old vertex count, its vertices,
  // its counts; arrays grow to exactly the sums. Forgets the render-system caching.
  Primitive& operator+=(const Primitive& other);
  // Copies n vertices; logs "Couldn't set vertices: vb size %d, needed %d" and changes nothing when they
  // do not fit.
  void setVertices(const void* source, int n);
  // Copies n indices and sets numPri by the counting rule; logs "Couldn't set indices: ib size %d, needed
  // %d" and changes nothing when they do not fit.
  void setIndices(const uint16_t* source, int n);
  // Releases the vertex array and installs p.
  void replaceVertexPtr(void* p);
  // Install an array without releasing the old one.
  void setVertexPtr(void* p) { vertexData = static_cast<uint8_t*>(p); }
  void setIndexPtr(uint16_t* p) { indices = p; }

  // --- Counting ---
  // Primitives described by n indices / indices needed for p primitives of the type.
  static int calcNumPri(PrimitiveType type, int n);
  static int calcNumIdx(PrimitiveType type, int p);
  int numIdxToPri(int n) const { return calcNumPri(getPriType(), n); }
  int numPriToIdx(int p) const { return calcNumIdx(getPriType(), p); }

  // --- Accessors ---
  VertexFormat getVertexFormat() const { return static_cast<VertexFormat>(vertexFormat); }
  void setVertexFormat(VertexFormat f) { vertexFormat = static_cast<uint8_t>(f); }
  PrimitiveType getPriType() const { return static_cast<PrimitiveType>(priType); }
  void setPriType(PrimitiveType t) { priType = static_cast<uint8_t>(t); }

  int getNVert() const { return vertNum; }
  // Requires n <= maxVertNum (reported; the count is then left as it was).
  void setNVert(int n);
  void incNVert(int n = 1) { vertNum = static_cast<uint16_t>(vertNum + n); }
  int getMaxVert() const { return maxVertNum; }
  void setMaxVert(int n) { maxVertNum = static_cast<uint16_t>(n); }

  int getNInd() const { return indNum; }
  // Requires n <= maxIndNum unless the mesh is a quad list (reported; the count is then left as it was).
  void setNInd(int n);
  void incNInd(int n = 1) { indNum += n; }
  int getMaxInd() const { return maxIndNum; }
  void setMaxInd(int n) { maxIndNum = n; }

  int getNPri() const { return numPri; }
  void setNPri(int n) { numPri = static_cast<uint16_t>(n); }
  void incNPri(int n = 1) { numPri = static_cast<uint16_t>(numPri + n); }

  uint16_t* getIndices() { return indices; }
  const uint16_t* getIndices() const { return indices; }
  bool isIndexed() const { return indices != nullptr; }

  void* getVertexData() { return vertexData; }
  const void* getVertexData() const { return vertexData; }
  // Address of vertex i (i times the stride).
  void* getVertexData(int i) { return vertexData + i * getVertexStride(); }
  const void* getVertexData(int i) const { return vertexData + i * getVertexStride(); }
  void* vertPos(int i) { return getVertexData(i); }
  const void* vertPos(int i) const { return getVertexData(i); }
  // The address 12 bytes into vertex i: the normal of the formats whose normal follows a Position.
  Vector3D* getVNormalData(int i) { return reinterpret_cast<Vector3D*>(vertexData + i * getVertexStride() + 12); }
  // The first three floats of vertex i (x, y, z of Position or PositionW).
  Vector3D& getVertexXYZ(int i) { return *reinterpret_cast<Vector3D*>(vertexData + i * getVertexStride()); }
  const Vector3D& getVertexXYZ(int i) const {
    return *reinterpret_cast<const Vector3D*>(vertexData + i * getVertexStride());
  }
  int getVertexStride() const { return GetVertexStride(getVertexFormat()); }
  int getVBufSizeBytes() const { return vertNum * getVertexStride(); }

  // Stage 0 .. 2 (a stage outside is reported; -1 is answered and nothing is set).
  int getTexture(int stage = 0) const;
  void setTexture(int id, int stage = 0);
  int getShader() const { return shader; }
  void setShader(int id) { shader = id; }

  int getVBPos() const { return vbPos; }
  void setVBPos(int pos) { vbPos = pos; }
  int getIBPos() const { return ibPos; }
  void setIBPos(int pos) { ibPos = pos; }
  void* getDevHandle() const { return devHandle; }
  void setDevHandle(void* h) { devHandle = h; }

  bool isTexCached() const { return (flags & kTexCached) != 0; }
  bool isIBCached() const { return (flags & kIBCached) != 0; }
  bool isVBCached() const { return (flags & kVBCached) != 0; }
  bool isQuadList() const { return (flags & kQuadList) != 0; }
  bool isStatic() const { return (flags & kStatic) != 0; }
  void setTexCached(bool on = true) { setFlag(kTexCached, on); }
  void setIBCached(bool on = true) { setFlag(kIBCached, on); }
  void setVBCached(bool on = true) { setFlag(kVBCached, on); }
  void setIsQuadList(bool on = true) { setFlag(kQuadList, on); }
  void setIsStatic(bool on = true) { setFlag(kStatic, on); }
  uint8_t GetFlagsByte() const { return flags; }
  void SetFlagsByte(uint8_t f) { flags = f; }

  // --- Maintenance ---
  // Forgets the render-system caching (device lost or reset).
  void OnResetDevice();
  // Memory estimate: the object, 2 bytes per index of capacity, the vertices in use.
  int getSizeBytes() const;
  // False when an index in use is not below vertNum, or a count exceeds its capacity.
  bool CheckSanity() const;
  // Logs "numPri %d, indNum %d, vertNum %d, texID %d", then one line per index in use.
  void dump() const;

  // --- Geometry (whole-mesh operations) ---
  // "Leading floats" below are the first three floats of a vertex (Position or PositionW); "declared"
  // data is found through the format's declaration (a shared zero vector when the format lacks it).
  // Bounds of the leading floats of the vertices in use; AABoundBox::null when there are none.
  AABoundBox GetAABB() const;
  // Mean of the leading floats of the vertices in use (zero for an empty mesh).
  void GetCentroid(Vector3D& out) const;
  // Centre = centroid, radius = largest distance from it to a declared position.
  void GetBoundSphere(Sphere& out) const;
  // The cylinder around the line through the centroid along `axis` that holds every vertex in use: its core
  // runs between the extreme projections, its radius is the largest distance from the line.
  void GetBoundCylinder(const Vector3D& axis, Cylinder& out) const;
  // Vertex normals: the unit normals of the triangles (the index array read as a triangle list), summed
  // per vertex with equal weight and normalised. Always true.
  bool calcNormals();
  // Vertex2t -> VertexN (in place, normals recomputed) and VertexN -> VertexN2T (new array of the same
  // capacity); other pairs change nothing. Always true.
  bool convertVF(VertexFormat target);
  // Rotation about an axis by an angle (radians), applied to the leading floats of the vertices in use.
  void rotate(const Vector3D& axis, float angle);
  void transform(const Matrix3D& m);
  // Vertices first .. first + count - 1 only.
  void transform(const Matrix4D& m, int first, int count);
  void transform(const Matrix4D& m);
  // Writes the colour into the declared diffuse colour of every vertex in use.
  void setDiffuseColor(uint32_t color);
  // Nearest triangle of a TriangleList hit by the ray, from either side, ahead of the ray's origin. Returns
  // the ray parameter (in units of the direction's length; -1 for no hit) and the index position of the
  // triangle's first index in `triangle` (-1 for no hit); of equally near hits the first stays. Other
  // primitive types return -1 at once and leave `triangle` as it was.
  float PickPoly(const Line3D& ray, int& triangle) const;
  // The declared positions of the vertices named by indices 3t, 3t+1, 3t+2.
  void GetTriangle(int t, Vector3D& a, Vector3D& b, Vector3D& c) const;

  // --- Builders (each except createLine and createQuadArray calls create with a fixed capacity, format and
  // type first, so a mesh that already has them keeps its arrays; vertex data a builder does not mention
  // keeps what the array held) ---
  // Leading floats of vertices 0 and 1, indices {0, 1}, vertNum 2; nothing when capacity is short.
  void createLine(const Vector3D& a, const Vector3D& b);
  // Index pattern {4q, 4q+1, 4q+2, 4q+2, 4q+1, 4q+3} for n quads; no count changes.
  void createQuadArray(int n);
  void createTriangle();
  void createQuad(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const Vector3D& p3);
  // Screen-space rectangle (VertexTnL, pixels).
  void createPrQuad(float x, float y, float w, float h, float z);
  void createFrame(float x, float y, float z, float w, float h);
  void createEnclosingFrame(float cx, float cy, float z, float hw, float hh);
  // Grid of lines in the quadrilateral p0 p1 p3 p2 (p0-p1 and p2-p3 opposite edges).
  void createGrid(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const Vector3D& p3, int nx,
                  int ny);
  // Screen-space grid.
  void createGrid(float x, float y, float w, float h, int nx, int ny);
  // Tessellated parallelogram from c (u 0, v 0) to a (u 0, v 1) and b (u 1, v 1).
  void createPatch(int nx, int ny, const Vector3D& a, const Vector3D& b, const Vector3D& c);
  void createUnitCube(float size);
  // Outline of the box: 8 corners, 12 lines.
  void createAABB(const AABoundBox& box);

  // --- Stored form ---
  friend OutStream& operator<<(OutStream& out, const Primitive& mesh);
  friend InStream& operator>>(InStream& in, Primitive& mesh);

 protected:
  void setFlag(uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }
  void releaseArrays();
  // Indices the array can supply: indNum, but no more than the capacity (a quad list may count more
  // indices than its array holds) and none without an array.
  int availableIndices() const;

  uint16_t numPri = 0;             // primitives described by the indices in use
  uint8_t* vertexData = nullptr;   // maxVertNum vertices of the format's stride, 32-byte aligned
  uint16_t vertNum = 0;            // vertices in use
  uint16_t maxVertNum = 0;         // vertex capacity
  uint16_t* indices = nullptr;     // maxIndNum entries; null when the capacity is 0
  int32_t indNum = 0;              // indices in use
  int32_t maxIndNum = 0;           // index capacity
  uint8_t flags = 0;               // kTexCached ... kStatic
  int32_t vbPos = -1;              // position in a render-system vertex buffer; -1 = not cached
  int32_t ibPos = -1;              // position in a render-system index buffer; -1 = not cached
  void* devHandle = nullptr;       // render-system handle
  int32_t texID[3] = {-1, -1, -1};  // texture ids of stages 0, 1, 2
  int32_t shader = 0;              // shader id used when drawing
  uint8_t vertexFormat = 0;        // VertexFormat
  uint8_t priType = 0;             // PrimitiveType
};

// A Primitive as the drawing functions and the edge-tear builder take it.
class BaseMesh : public Primitive {
 public:
  BaseMesh() = default;
  BaseMesh(const BaseMesh&) = default;
  BaseMesh& operator=(const BaseMesh&) = default;
  ~BaseMesh() override = default;
};

// The engine-wide meshes of the frame-rate cursor and the lens flare, alive from start-up to exit.
extern BaseMesh g_FrameRateCursorMesh;
extern BaseMesh g_LensFlareMesh;

// The stored form (little-endian, no gaps): vertex count u32, index count i32, primitive count u32, flag
// byte, VertexFormat u32, PrimitiveType u32 (21 bytes), then the vertices in use as they lie in memory
// (when the vertex count is not 0) and the 16-bit indices in use (when the index count is above 0).
// Texture ids, shader, capacities and cache members are not stored.
OutStream& operator<<(OutStream& out, const Primitive& mesh);
// Reads the stored form into a mesh with room for two more vertices than it holds. A record that cannot
// be held (vertex count above 65533, negative index count, primitive count beyond 16 bits, format above 25,
// type above 6, vertices but a format with no stride, an index beyond the vertices and the two spare ones) or
// whose data is cut short is logged and leaves the mesh empty; the stream then stands after what was read.
InStream& operator>>(InStream& in, Primitive& mesh);

// Drawing through the render system (IRS) and its shared dynamic buffers "SharedDynamic".
// With the mesh's shader (pass 0), its stage-0 and stage-1 textures, the shader parameters committed.
void DrawBM(BaseMesh& mesh);
// With whatever shader and textures are current. A quad-list mesh is drawn with draw type 7.
void DrawPrimBM(BaseMesh& mesh);
// As DrawPrimBM, once for every pass of the current shader.
void DrawPrimBM_Multipass(BaseMesh& mesh);
// The drawing functions look the shared buffers up once per render system; this forgets them (for a render
// system that is shut down and brought up again).
void ForgetSharedMeshBuffers();

// A LineList of Vertex2t vertices, two per open edge of the source's triangles (an edge used by exactly one
// triangle), each line in the orientation of its triangle, all in `color`; no indices.
void CreateEdgeTearMesh(const BaseMesh& source, BaseMesh& result, uint32_t color);
