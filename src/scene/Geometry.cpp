/*
 * Draws, measures, edits and stores the meshes of scene nodes, and keeps separate meshes in device
 * buffers of their own. A geometry node copies its indices and vertices into two shared buffers
 * and remembers a stamp and a first element for each, so that a later draw copies again just the
 * part whose stamp has expired and then fills in a draw-call record. A StaticMesh instead goes
 * through create, lock, fill, set counts and unlock before it is drawn from the start of its
 * buffers. The subtree box and the grid scans need no device: they move box corners to world space
 * and carry test lines back into mesh space.
 */
#include "scene/Geometry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "math/DrawCall.h"
#include "math/IRenderSystem.h"
#include "math/Line3D.h"
#include "math/Random.h"
#include "math/rsDraw.h"
#include "platform/win/Path.h"
#include "scene/TransformNode.h"

const char* EnumTraits<PrimitiveType>::DisplayName() { return "Primitive Type"; }
void EnumTraits<PrimitiveType>::Fill(EnumValueTable& t) {
    t.Add(6, "TriangleFan");
    t.Add(5, "TriangleStrip");
    t.Add(4, "TriangleList");
    t.Add(3, "LineStrip");
    t.Add(2, "LineList");
    t.Add(1, "PointList");
    t.Add(0, "Unknown");
}

const char* EnumTraits<VertexFormat>::DisplayName() { return "VertexFormat"; }
void EnumTraits<VertexFormat>::Fill(EnumValueTable& t) {
    // The values 8 and 16 to 20 have no entry, so a mesh with one of them finds no name in this
    // table.
    static const struct {
      int32_t value;
      const char* name;
    } kNames[] = {{25, "VertexUV23C"}, {24, "VertexUV5C"}, {23, "Vertex5C"},   {22, "VertexUV3C"},
                  {21, "Vertex2F"},    {15, "VertexTS"},   {14, "VertexXYZW"}, {13, "VertexXYZD"},
                  {12, "VertexN2T"},   {11, "VertexW4"},   {10, "VertexW3"},   {9, "VertexW2"},
                  {7, "VertexW1"},     {6, "VertexMP1"},   {5, "VertexT"},     {4, "VertexTnL2"},
                  {3, "VertexN"},      {2, "Vertex2t"},    {1, "VertexTnL"},   {0, "Unknown"}};
    for (const auto& n : kNames) t.Add(n.value, n.name);
}

namespace {

// The shared static buffers, looked up once per render system (again while they are not there yet).
struct SharedStaticBuffers {
  IRenderSystem* owner = nullptr;
  int32_t vb = -1;
  int32_t ib = -1;
};

// Needs a render system, which Render checks before calling. A changed IRS throws away both
// handles, because they mean nothing to another render system; a handle that is still -1 is looked
// up again on each call, so the buffers may be created after the first draw.
SharedStaticBuffers& SharedStatic() {
  static SharedStaticBuffers buffers;
  if (buffers.owner != IRS) buffers = SharedStaticBuffers{IRS, -1, -1};
  if (buffers.ib == -1) buffers.ib = IRS->FindIB("SharedStatic");
  if (buffers.vb == -1) buffers.vb = IRS->FindVB("SharedStatic");
  return buffers;
}

// The wire shader of the gizmo overlay, looked up once per render system.
int32_t WireShader() {
  static IRenderSystem* owner = nullptr;
  static int32_t id = -1;
  if (owner != IRS) {
    owner = IRS;
    id = IRS->GetShaderID("wire");
  }
  return id;
}

// The eight corners of the box carried by m, as a box.
AABoundBox TransformBox(const AABoundBox& box, const Matrix4D& m) {
  AABoundBox out;
  for (int k = 0; k < 8; ++k) {
    // Bits 0, 1 and 2 of k choose the maximum of x, y and z: k = 5 (binary 101) gives max x, min
    // y, max z. All eight corners are needed because a rotation can make any of them the extreme
    // one.
    Vector3D p((k & 1) ? box.maxv.x : box.minv.x, (k & 2) ? box.maxv.y : box.minv.y,
               (k & 4) ? box.maxv.z : box.minv.z);
    m.transformPt(p);
    // The first corner replaces the box instead of extending it, so the result never depends on
    // what a default box holds.
    if (k == 0)
      out = AABoundBox(p);
    else
      out.Extend(p);
  }
  return out;
}

// A zero or negative step would keep the loops of ScanGrid from reaching their end, and the
// division by the cell size needs a finite, non-zero value.
bool UsableCell(float w, float h) { return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Geometry

void Geometry::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("Geometry", this);
  // Properties that follow from the mesh data get a getter alone. Static is written through
  // SetStatic, not straight into the mesh, so that a change also drops the uploaded copies.
  map->Add(new Property<Geometry, int32_t>("Polygons", "int", [](Geometry& g) { return g.Mesh.getNPri(); }));
  map->Add(new Property<Geometry, int32_t>("Vertices", "int", [](Geometry& g) { return g.Mesh.getNVert(); }));
  map->Add(new Property<Geometry, uint32_t>(
      "Diffuse", "color", [](Geometry& g) { return g.GetDiffuse(); },
      [](Geometry& g, uint32_t c) { g.SetDiffuse(c); }));
  map->Add(new Property<Geometry, bool>(
      "Static", "bool", [](Geometry& g) { return g.Mesh.isStatic(); }, [](Geometry& g, bool on) { g.SetStatic(on); }));
  map->Add(new Property<Geometry, PrimitiveType>("PrimitiveType", nullptr,
                                                 [](Geometry& g) { return g.Mesh.getPriType(); }));
  map->Add(new Property<Geometry, VertexFormat>("VertexFormat", nullptr,
                                                [](Geometry& g) { return g.Mesh.getVertexFormat(); }));
  map->Add(new Field<Vector3D>("AABB xyz", "direction", this, &AABB.minv, true));
  map->Add(new Field<Vector3D>("AABB XYZ", "direction", this, &AABB.maxv, true));
  map->AddBoolField("ShowMeshNormals", &ShowMeshNormals);
  map->AddFloatField("MeshNormalLen", &MeshNormalLen);
  map->AddMethod<Geometry>("CalculateNormals", &Geometry::CalculateNormals);
  map->AddMethod<Geometry>("FlipNormals", &Geometry::FlipNormals);
  map->AddMethod<Geometry>("DumpToCPP", &Geometry::DumpToCPP);
  map->AddMethod<Geometry>("AttachEffect", &Geometry::AttachEffect);
}

// Uploads what the shared buffers no longer hold, then describes the draw in a record. The
// children run first, so the shader and textures recorded below are the ones in force after them.
void Geometry::Render() {
  SNode::Render();
  if (!IRS) return;
  const Matrix4D world = WorldTMStack.Top();
  IRS->SetWorldTM(world);
  SharedStaticBuffers& shared = SharedStatic();
  const int32_t format = int32_t(Mesh.getVertexFormat());
  IRS->SetVB(shared.vb, format, 0, 1);

  // The count is cut to the index capacity so that the copy below stays inside the mesh's array.
  // With 36 indices stated and a capacity of 0 the result is 0, and the mesh is drawn without an
  // index buffer.
  const int32_t nIndices = Mesh.getNInd() <= Mesh.getMaxInd() ? Mesh.getNInd() : Mesh.getMaxInd();
  const int32_t nVertices = Mesh.getNVert();
  // Indices and vertices carry separate stamps, so losing one copy does not force the other to be
  // uploaded again. AppendIB writes the new position and stamp into the node, where they serve
  // later draws until the stamp expires.
  if (nIndices > 0 && Mesh.getIndices() && !IRS->IsIBStampValid(shared.ib, IBStamp)) {
    void* to = IRS->AppendIB(shared.ib, nIndices, &IBFirst, &IBStamp);
    if (!to) return;
    // Indices are 16 bits wide, hence two bytes each.
    std::memcpy(to, Mesh.getIndices(), size_t(nIndices) * 2);
    IRS->UnlockIB(shared.ib);
  }
  if (nVertices > 0 && !IRS->IsVBStampValid(shared.vb, VBStamp)) {
    void* to = IRS->AppendVB(shared.vb, nVertices, &VBFirst, &VBStamp);
    if (!to) return;
    // The byte count uses the mesh's own stride, so the shared buffer receives the vertices in
    // exactly the layout that format names.
    std::memcpy(to, Mesh.getVertexData(), size_t(nVertices) * size_t(Mesh.getVertexStride()));
    IRS->UnlockVB(shared.vb);
  }

  if (DrawCall* dc = IRS->AllocDrawCall()) {
    dc->shader = IRS->GetCurrentShader();
    dc->textures[0] = IRS->GetBoundTexture(0);
    dc->textures[1] = IRS->GetBoundTexture(1);
    dc->textures[2] = -1;
    dc->vertexFormat = format;
    dc->vertexCount = nVertices;
    dc->indexCount = nIndices > 0 ? nIndices : 0;
    dc->primitiveType = int32_t(Mesh.getPriType());
    dc->vertexBuffer = shared.vb;
    // VBFirst and IBFirst come from the latest upload, which may have happened in an earlier draw;
    // they are right as long as the stamps tested above hold.
    dc->firstVertex = VBFirst;
    // -1 marks a draw without indices and goes together with the index count of 0 above.
    dc->indexBuffer = nIndices > 0 ? shared.ib : -1;
    dc->startIndex = IBFirst;
    dc->label = name.c_str();
    dc->hasWorld = true;
    dc->world = world;
    dc->callerFlag = true;
  }

  IRS->ResetWorldTM();
  DrawHelpers();
}

void Geometry::DrawHelpers() {
  if (!IRS) return;
  const int32_t nVertices = Mesh.getNVert();
  if (ShowMeshNormals && nVertices > 0) {
    VertexDeclReader reader;
    reader.Init(Mesh);
    // Both offsets are negative when the format lacks the component, so a mesh without normals
    // draws no lines here.
    if (reader.position >= 0 && reader.normal >= 0) {
      for (int32_t i = 0; i < nVertices; ++i) {
        const Vector3D& p = *reader.GetElement(i, reader.position);
        rsLine(p, p + *reader.GetNormal(i) * MeshNormalLen, 0xFFFF0000, 0xFFFF0000);
      }
      rsFlushLines3D(true);
    }
  }
  if (GetFlag(NODE_DRAW_GIZMO)) {
    IRS->SetShader(WireShader(), 0);
    DrawPrimBM(Mesh);
    IRS->FlushDrawCalls();
  }
}

void Geometry::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Mesh;
}

bool Geometry::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  s >> Mesh;
  // After loading, AABB is in model space; CalcSubtreeAABB later overwrites it with a world-space
  // box. Code that reads AABB has to know which of the two ran last.
  AABB = Mesh.getNVert() > 0 ? Mesh.GetAABB() : AABoundBox(0, 0, 0, 0, 0, 0);
  return true;
}

void Geometry::CalculateNormals() { Mesh.calcNormals(); }

void Geometry::FlipNormals() {
  // The offset is the byte position of the normal inside one vertex and is negative for a format
  // that has none, in which case the mesh stays as it is.
  const int32_t offset = GetVertexComponentOffset(Mesh.getVertexFormat(), VertexComponent::Normal);
  if (offset < 0) return;
  for (int32_t i = 0; i < Mesh.getNVert(); ++i) {
    auto* n = reinterpret_cast<Vector3D*>(static_cast<uint8_t*>(Mesh.getVertexData(i)) + offset);
    n->reverse();
  }
}

void Geometry::SetStatic(bool on) {
  Mesh.setIsStatic(on);
  // A zero stamp and a forgotten device copy: the next draw uploads the mesh again.
  Mesh.OnResetDevice();
  IBStamp = 0;
  VBStamp = 0;
}

Vector3D Geometry::GetCentroid() {
  Vector3D c;
  if (Mesh.getNVert() > 0) Mesh.GetCentroid(c);
  return c;
}

VertexDeclReader Geometry::GetVertexIterator() {
  VertexDeclReader reader;
  reader.Init(Mesh);
  return reader;
}

void Geometry::Create(int32_t nVertices, int32_t nIndices, VertexFormat format, PrimitiveType type) {
  Mesh.create(nVertices, nIndices, format, type);
}

// Averages each 8-bit channel by itself, so that no channel carries into its neighbour. Two
// vertices 0xFF000000 and 0xFF0000FF give 255 / 2 = 127 in the lowest channel and 0xFF00007F as
// the result.
uint32_t Geometry::GetDiffuse() const {
  const int32_t n = Mesh.getNVert();
  const int32_t offset = GetVertexComponentOffset(Mesh.getVertexFormat(), VertexComponent::Diffuse);
  if (n <= 0 || offset < 0) return 0;
  // 64-bit sums cannot overflow here; 32 bits would be exceeded beyond 16,843,009 vertices of
  // value 255.
  uint64_t sum[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    uint32_t c;
    // Copied bytewise because the colour lies at an arbitrary offset in raw vertex memory.
    std::memcpy(&c, static_cast<const uint8_t*>(Mesh.getVertexData(i)) + offset, 4);
    for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
  }
  uint32_t result = 0;
  for (int k = 0; k < 4; ++k) result |= uint32_t(sum[k] / uint64_t(n)) << (8 * k);
  return result;
}

// Writes one row of position and texture coordinates per vertex, then one row of three indices per
// primitive. An earlier dump is overwritten.
void Geometry::DumpToCPP() {
  FILE* f = std::fopen(platform::ResolvePath("c:\\dumps\\geomdump.cpp").c_str(), "w");
  if (!f) return;
  const int32_t n = Mesh.getNVert();
  const int32_t uv = GetVertexComponentOffset(Mesh.getVertexFormat(), VertexComponent::Tex0);
  std::fprintf(f, "const float c_%sV[%d][5] = {\n", name.c_str(), n);
  for (int32_t i = 0; i < n; ++i) {
    const Vector3D& p = Mesh.getVertexXYZ(i);
    float t[2] = {0, 0};
    // A format without a first texture coordinate leaves t at zero, so the rows keep five columns.
    if (uv >= 0) std::memcpy(t, static_cast<const uint8_t*>(Mesh.getVertexData(i)) + uv, sizeof t);
    std::fprintf(f, "\t{%.5f, %.5f, %.5f, %.5f, %.5f},\n", p.x, p.y, p.z, t[0], t[1]);
  }
  std::fprintf(f, "};\n\n");
  const int32_t nPri = Mesh.getNPri();
  std::fprintf(f, "const WORD c_%sI[%d][3] = {\n", name.c_str(), nPri);
  const uint16_t* idx = Mesh.getIndices();
  const int32_t available = Mesh.getNInd() <= Mesh.getMaxInd() ? Mesh.getNInd() : Mesh.getMaxInd();
  // Row p needs indices 3p to 3p + 2. With 7 available, p = 1 reads 3 to 5 and p = 2 would need 8,
  // so the loop stops. The array is still declared with nPri rows, and C fills the unwritten ones
  // with zeros.
  for (int32_t p = 0; p < nPri && idx && 3 * p + 2 < available; ++p)
    std::fprintf(f, "\t{%d, %d, %d},\n", idx[3 * p], idx[3 * p + 1], idx[3 * p + 2]);
  std::fprintf(f, "};\n\n");
  std::fclose(f);
}

void Geometry::AttachEffect() { AddNodeOfClass("AttachedEffect", "Effect"); }

// ---------------------------------------------------------------------------------------------------------
// GeometryRef

void GeometryRef::Serialize(OutStream& s) {
  SNode::Serialize(s);
  for (uint32_t w : Words) s << w;
  s << (Target ? NodeStreamIndexOf(Target) : int32_t(-1));
}

bool GeometryRef::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  uint32_t words[4];
  int32_t index = -1;
  // Everything is read into locals first, so a short record fails without touching Words. The
  // index has to be consumed although it is not used, or the stream would stand four bytes too
  // early for whatever is read next.
  if (s.Read(words, sizeof words) != sizeof words || s.Read(&index, 4) != 4) return false;
  std::memcpy(Words, words, sizeof words);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// StaticMesh

int32_t StaticMesh::s_Counter = 0;

void StaticMesh::Create(int32_t vertexCapacity, int32_t indexCapacity, VertexFormat format) {
  Format = format;
  VertexCapacity = vertexCapacity;
  IndexCapacity = indexCapacity;
  VertexDeclaration decl;
  // The call fills decl and also yields the stride, which the buffer size below depends on.
  Stride = int32_t(VertexDeclFor(decl, format).stride);
  char name[32];
  // Both buffers of one mesh share a number because the second increment comes after the index
  // buffer's name is made: the first mesh gets VB01 and IB01, the next VB03 and IB03.
  ++s_Counter;
  std::snprintf(name, sizeof name, "StaticMeshVB%02d", s_Counter);
  if (IRS) {
    Decl = IRS->RegisterVertexFormat(decl);
    VB = IRS->CreateVB(name, vertexCapacity * Stride, Decl, false);
  }
  std::snprintf(name, sizeof name, "StaticMeshIB%02d", s_Counter);
  ++s_Counter;
  if (IRS) IB = IRS->CreateIB(name, indexCapacity * 2, 0, false);
  NumIndices = NumVertices = NumPrimitives = 0;
  LockedVertices = nullptr;
  LockedIndices = nullptr;
}

// The pointer doubles as the lock state: while it is set, further calls return it without locking
// again. The stamp is required by LockVB but not kept, since this buffer belongs to one mesh.
void* StaticMesh::LockVertices() {
  if (!LockedVertices && IRS && VB != -1) {
    int stamp = 0;
    LockedVertices = IRS->LockVB(VB, 0, VertexCapacity, &stamp);
  }
  return LockedVertices;
}

uint16_t* StaticMesh::LockIndices() {
  if (!LockedIndices && IRS && IB != -1) {
    int stamp = 0;
    LockedIndices = static_cast<uint16_t*>(IRS->LockIB(IB, 0, IndexCapacity, &stamp));
  }
  return LockedIndices;
}

// Unlocks just the buffers whose pointer is set, so it may be called with both, one or neither
// locked.
void StaticMesh::Unlock() {
  if (IRS) {
    if (LockedVertices) IRS->UnlockVB(VB);
    if (LockedIndices) IRS->UnlockIB(IB);
  }
  LockedVertices = nullptr;
  LockedIndices = nullptr;
}

// Locks are ended before the buffers go. Resetting the handles to -1 lets a second call, such as
// the one from the destructor, pass without deleting twice.
void StaticMesh::Release() {
  Unlock();
  if (IRS) {
    if (VB != -1) IRS->DeleteVB(VB);
    if (IB != -1) IRS->DeleteIB(IB);
  }
  VB = -1;
  IB = -1;
}

void StaticMesh::SetTexture(int32_t id, int32_t stage) {
  if (stage >= 0 && stage < 4) Textures[stage] = id;
}

void StaticMesh::FromPrimitive(const Primitive& mesh) {
  // Must come before Create, which overwrites the handles without deleting the buffers behind
  // them.
  Release();
  const int32_t nIndices = mesh.getNInd() <= mesh.getMaxInd() ? mesh.getNInd() : mesh.getMaxInd();
  Create(mesh.getNVert(), nIndices, mesh.getVertexFormat());
  if (void* v = LockVertices()) std::memcpy(v, mesh.getVertexData(), size_t(mesh.getNVert()) * size_t(Stride));
  if (uint16_t* i = LockIndices(); i && mesh.getIndices()) std::memcpy(i, mesh.getIndices(), size_t(nIndices) * 2);
  // The counts are set after Create because Create resets them to zero.
  NumIndices = nIndices;
  NumVertices = mesh.getNVert();
  NumPrimitives = mesh.getNPri();
  Unlock();
}

void StaticMesh::ToPrimitive(Primitive& mesh) {
  // The target gets its capacity before the copies, sized by the counts in use and not by the
  // buffer capacities. The primitive count is set last, from the stored value.
  mesh.create(NumVertices, NumIndices, Format, PrimitiveType::TriangleList);
  const void* v = LockVertices();
  const uint16_t* i = LockIndices();
  if (v && NumVertices > 0) mesh.setVertices(v, NumVertices);
  if (i && NumIndices > 0) mesh.setIndices(i, NumIndices);
  mesh.setNPri(NumPrimitives);
  Unlock();
}

void StaticMesh::Draw() {
  if (!IRS) return;
  DrawCall* dc = IRS->AllocDrawCall();
  if (!dc) return;
  dc->hasWorld = false;
  dc->shader = IRS->GetCurrentShader();
  for (int k = 0; k < 4; ++k) dc->textures[k] = Textures[k];
  // The mesh keeps four textures; the remaining stages of the record are explicitly left empty.
  for (int k = 4; k < DrawCall::kStages; ++k) dc->textures[k] = -1;
  dc->vertexBuffer = VB;
  dc->firstVertex = 0;
  dc->vertexCount = NumVertices;
  dc->indexBuffer = IB;
  dc->startIndex = 0;
  dc->indexCount = NumIndices;
  dc->vertexFormat = Decl;
  dc->primitiveType = int32_t(PrimitiveType::TriangleList);
  dc->label = "StaticMesh";
}

// ---------------------------------------------------------------------------------------------------------
// Whole-subtree and mesh scans

AABoundBox Geometry::MeasureMesh() { return Mesh.getNVert() > 0 ? Mesh.GetAABB() : AABoundBox(0, 0, 0, 0, 0, 0); }

AABoundBox CalcSubtreeAABB(SNode* node) {
  AABoundBox result(0, 0, 0, 0, 0, 0);
  if (!node) return result;
  bool first = true;
  SNodeIterator it;
  for (it.Start(node); it.Current(); it.Next()) {
    auto* g = dynamic_cast<Geometry*>(it.Current());
    if (!g) continue;
    // A node without vertices still takes part: its zero box becomes a single point at the node's
    // world origin and can widen the union.
    g->AABB = TransformBox(g->MeasureMesh(), GetWorldTM(g));
    // The first box replaces the zero box. Extending it instead would pull the origin in: a lone
    // mesh spanning x 10 to 12 would be reported as 0 to 12.
    if (first)
      result = g->AABB;
    else
      result.Extend(g->AABB);
    first = false;
  }
  return result;
}

namespace {

template <class Hit>
void ScanGrid(const Primitive& mesh, const Matrix4D& m, float w, float h, bool enlarge, Hit hit) {
  if (!UsableCell(w, h) || mesh.getNVert() <= 0) return;
  Matrix4D inverse = Matrix4D::identity;
  // The call stores the inverse and returns the value tested here; near zero means m cannot be
  // inverted, and the lines could not be carried into mesh space.
  if (std::fabs(inverse.inverse(m)) < 1e-11f) return;
  const AABoundBox local = mesh.GetAABB();
  AABoundBox box = TransformBox(local, m);
  if (enlarge) {
    // Both sizes are taken before any side moves, so each side grows by the original amount: x
    // from 10 to 20 becomes 0 to 30.
    const float dx = box.GetDX(), dy = box.GetDY();
    box.minv.x -= dx;
    box.maxv.x += dx;
    box.minv.y -= dy;
    box.maxv.y += dy;
  }
  // Cells are counted from the world origin, not from the box. Rounding down matters for negative
  // coordinates: with w = 2 and a box starting at -2.5 the first cell is -2, at x = -4, whereas
  // truncation would start at -2 and miss the edge.
  const int i0 = int(std::floor(box.minv.x / w));
  const int j0 = int(std::floor(box.minv.y / h));
  int j = j0;
  for (float y = h * float(j0); y <= box.maxv.y; y += h, ++j) {
    int i = i0;
    // The callback gets the low corner of the cell, and i and j advance in step with x and y.
    for (float x = w * float(i0); x <= box.maxv.x; x += w, ++i) hit(i, j, x, y, inverse, local);
  }
}

}  // namespace

void ScanHeightmap(const Primitive& mesh, const Matrix4D& m, float w, float h,
                   const std::function<void(int, int, float)>& cell) {
  ScanGrid(mesh, m, w, h, true,
           [&](int i, int j, float x, float y, const Matrix4D& inverse, const AABoundBox&) {
             // The line starts at world height 0, so the value handed on is measured from that
             // plane. The origin and the direction are converted by different calls because a
             // direction must not pick up the translation.
             Vector3D o(x, y, 0);
             Vector3D d(0, 0, 0.998f);
             inverse.transformPt(o);
             inverse.transformVec(d);
             int triangle = -1;
             const float t = mesh.PickPoly(Line3D(o, d), triangle);
             if (triangle != -1 && cell) cell(i, j, t);
           });
}

void ScanHeightmap(const Primitive& mesh, const Matrix4D& m, float w, float h,
                   const std::function<void(int, int)>& cell) {
  ScanGrid(mesh, m, w, h, false,
           [&](int i, int j, float x, float y, const Matrix4D& inverse, const AABoundBox& local) {
             Vector3D o(x, y, local.minv.z);
             Vector3D d(0, 0, 1);
             inverse.transformPt(o);
             inverse.transformVec(d);
             int triangle = -1;
             mesh.PickPoly(Line3D(o, d), triangle);
             if (triangle != -1 && cell) cell(i, j);
           });
}

Vector3D RandomMeshPoint(const Primitive& mesh, int32_t mode) {
  const int32_t n = mesh.getNVert();
  if (mode != 1 || n <= 0) return Vector3D();
  // One vertex needs its own case, as the divisor would be zero. With five vertices the remainder
  // by 4 picks from 0 to 3.
  const int32_t i = n == 1 ? 0 : RandomInt() % (n - 1);
  return mesh.getVertexXYZ(i);
}
