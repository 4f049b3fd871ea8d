/*
 * Deforms bone-weighted meshes on the processor (Skin) or through shader constants (SkinGPU), and
 * converts the first kind into the second. Reading a Skin brings its base mesh into the layout the
 * blending kernels expect and prepares a separate drawn mesh. Bones are found by name below the
 * owning Model, and BuildPalette combines each bind matrix with its bone's world matrix. The
 * blended vertices are already in world space, so they are drawn with an identity world matrix.
 * Bind matrices, bone names, bone nodes and palette share one index, which every step here must
 * preserve.
 */
#include "scene/Skin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "math/DrawCall.h"
#include "math/IRenderSystem.h"
#include "math/Vector4D.h"
#include "math/VertexFormat.h"
#include "scene/Model.h"
#include "scene/Shader.h"
#include "scene/SkinningKernels.h"
#include "scene/TransformNode.h"

namespace {

// The shared buffers, looked up by name once per render system.
struct SkinBuffers {
  // The render system the ids below belong to; they mean nothing to another one.
  IRenderSystem* owner = nullptr;
  int32_t staticIB = -1;
  int32_t dynamicVB = -1;
  int32_t bumpVB = -1;
};

// When IRS has changed, all ids go back to -1 and the two shared buffers are looked up again. The
// bump buffer is left at -1 for DrawWithTangents to create.
SkinBuffers& Buffers() {
  static SkinBuffers b;
  if (b.owner != IRS) {
    b = SkinBuffers();
    b.owner = IRS;
    if (IRS) {
      b.staticIB = IRS->FindIB("SharedStatic");
      b.dynamicVB = IRS->FindVB("SharedDynamic");
    }
  }
  return b;
}

// Maps -1..1 to 1..255 with 0 at 128, dropping the fraction and clamping what lies outside.
uint8_t NormalByte(float c) {
  const float v = c * 127.0f + 128.0f;
  return v <= 0.0f ? 0 : v >= 255.0f ? 255 : uint8_t(v);
}

// The inverse of NormalByte: 128 gives 0 and 255 gives 1.
float ByteNormal(uint8_t b) { return (float(b) - 128.0f) / 127.0f; }

Vector3D Load3(const unsigned char* p) {
  Vector3D v;
  std::memcpy(&v, p, 12);
  return v;
}

// Field offsets of the kernels' weighted layouts (formats 16..19) for 1..4 influences.
struct WeightedLayout {
  // Byte offsets from the start of a vertex; position and normal fill the first 24 bytes in each
  // layout.
  int32_t indices, weights, uv;
};
// Indexed by the influence count; entry 0 only fills the place. n influences store n indices but n
// - 1 weights, so for n = 3 the weights start at 24 + 12 = 36 and u, v at 36 + 8 = 44.
constexpr WeightedLayout kWeighted[5] = {{0, 0, 0}, {24, 28, 28}, {24, 32, 36}, {24, 36, 44}, {24, 40, 52}};

constexpr uint32_t kBumpVBBytes = 0x380000;

}  // namespace

// The negated test also sends NaN to 0. The fraction is dropped, so 0.5 gives 127.
uint8_t WeightByte(float w) {
  const float v = w * 255.0f;
  return !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : uint8_t(v);
}

// ---- MorphedGeometry ----

void MorphedGeometry::Expose(PropertyMap* map) {
  if (!map) return;
  Geometry::Expose(map);
  map->SetClass("MorphedGeometry", this);
  map->AddBoolField("DisableMorphing", &DisableMorphing);
}

void MorphedGeometry::Render() {
  SNode::Render();
  Update();
  // Update has already run at this point, so it takes place even without a render system.
  if (!IRS) return;
  IRS->ResetWorldTM();
  DrawPrimBM(Mesh);
}

bool MorphedGeometry::Unserialize(InStream& s) {
  if (!Geometry::Unserialize(s)) return false;
  // Base keeps the mesh as it was read.
  Base.copy(Mesh);
  return true;
}

// ---- Skin: reading and preparing meshes ----

Skin::~Skin() { AlignedFree(Palette); }

// Returns 0 for a format without bone weights, which the callers take as a mesh that is not
// skinned.
int32_t Skin::InfluencesOf(VertexFormat format) {
  switch (format) {
    case VertexFormat::VertexW1:
    case VertexFormat::VertexB1:
      return 1;
    case VertexFormat::VertexW2:
    case VertexFormat::VertexB2:
      return 2;
    case VertexFormat::VertexW3:
    case VertexFormat::VertexB3:
      return 3;
    case VertexFormat::VertexW4:
    case VertexFormat::VertexB4:
      return 4;
    default:
      return 0;
  }
}

// Brings a weighted mesh into the kernels' layout in place and makes every bone index valid for
// boneCount bones. An unweighted mesh is left untouched and gives false.
bool Skin::PrepareWeightedMesh(Primitive& mesh, int32_t boneCount, const char* skinName) {
  const VertexFormat from = mesh.getVertexFormat();
  const int32_t n = InfluencesOf(from);
  if (n == 0) return false;
  const int32_t count = mesh.getNVert();
  // Relies on VertexB1 to VertexB4 having consecutive values: a VertexW3 mesh has n = 3 and
  // becomes VertexB1 + 2, which is VertexB3.
  const VertexFormat to = static_cast<VertexFormat>(int(VertexFormat::VertexB1) + n - 1);
  if (from != to) {
    // The older layouts keep the indices as four bytes and the weights before the normal; the kernels read
    // position, normal, indices as ints, weights, u, v.
    const int32_t pos = GetVertexComponentOffset(from, VertexComponent::Position);
    const int32_t nrm = GetVertexComponentOffset(from, VertexComponent::Normal);
    const int32_t idx = GetVertexComponentOffset(from, VertexComponent::BlendIndices);
    const int32_t uv = GetVertexComponentOffset(from, VertexComponent::Tex0);
    const int32_t w0 = GetVertexComponentOffset(from, VertexComponent::Weight0);
    const int32_t srcStride = ::GetVertexStride(from), dstStride = ::GetVertexStride(to);
    const WeightedLayout& l = kWeighted[n];
    // Built in a separate buffer, because the two layouts differ in stride and field order and
    // converting in place would overwrite fields not yet read.
    std::vector<unsigned char> out(size_t(count) * size_t(dstStride), 0);
    const unsigned char* src = static_cast<const unsigned char*>(mesh.getVertexData());
    for (int32_t v = 0; v < count && src; ++v) {
      const unsigned char* s = src + size_t(v) * size_t(srcStride);
      unsigned char* d = out.data() + size_t(v) * size_t(dstStride);
      std::memcpy(d, s + pos, 12);
      std::memcpy(d + 12, s + nrm, 12);
      for (int k = 0; k < n; ++k) {
        // Each index byte widens to an int of 0..255.
        const int32_t bone = s[idx + k];
        std::memcpy(d + l.indices + 4 * k, &bone, 4);
      }
      // With one influence there is no stored weight; otherwise the last weight is left out, being
      // 1 minus the others.
      if (n > 1) std::memcpy(d + l.weights, s + w0, size_t(4 * (n - 1)));
      std::memcpy(d + l.uv, s + uv, 8);
    }
    // The new layout is at most as wide as the old one, so the vertex array keeps its room.
    mesh.setVertexFormat(to);
    if (count > 0 && mesh.getVertexData()) std::memcpy(mesh.getVertexData(), out.data(), out.size());
  }
  // Bone indices beyond the bind matrices would read outside the palette.
  const WeightedLayout& l = kWeighted[n];
  // Fetched again after the conversion. The check below also covers meshes that were already in
  // the kernels' layout.
  unsigned char* data = static_cast<unsigned char*>(mesh.getVertexData());
  const int32_t stride = ::GetVertexStride(to);
  int32_t bad = 0;
  for (int32_t v = 0; v < count && data; ++v)
    for (int k = 0; k < n; ++k) {
      unsigned char* at = data + size_t(v) * size_t(stride) + l.indices + 4 * k;
      int32_t bone;
      std::memcpy(&bone, at, 4);
      if (bone >= 0 && bone < boneCount) continue;
      bone = 0;
      std::memcpy(at, &bone, 4);
      ++bad;
    }
  if (bad > 0)
    Logger::Warning("Skin %s: %d bone indices beyond its %d bones replaced by bone 0.", skinName ? skinName : "",
                    bad, boneCount);
  return true;
}

// Replaces the bind matrices together with the palette, which must always have one entry per
// matrix. The entries start as identity, and clearing Resolved makes the next BuildPalette look
// the bones up again. Palette can be null after this, so its users test it.
void Skin::SetBindMatrices(const std::vector<Matrix4D>& binds) {
  BindTM = binds;
  AlignedFree(Palette);
  Palette = AlignedAlloc(int32_t(BindTM.size()), 32);
  for (size_t i = 0; Palette && i < BindTM.size(); ++i) Palette[i] = Matrix4D::identity;
  Resolved = false;
}

// Creates the mesh that is blended into and drawn: the triangles of Base with plain 32-byte
// vertices. Base must already be in the kernels' layout, because the copy below uses its offsets.
void Skin::PrepareDrawnMesh() {
  const int32_t nv = Base.getNVert(), ni = Base.getNInd();
  Mesh.create(nv + 2, ni, VertexFormat::VertexN, PrimitiveType::TriangleList);
  Mesh.setNVert(nv);
  // When the index buffer came out too small, the error is logged and no indices are set.
  if (Mesh.getMaxInd() < ni)
    Logger::Error("Couldn't set indices: ib size %d, needed %d", Mesh.getMaxInd(), ni);
  else if (ni > 0 && Base.getIndices())
    Mesh.setIndices(Base.getIndices(), ni);
  // Until the first blend the drawn mesh shows the base pose.
  const int32_t n = InfluencesOf(Base.getVertexFormat());
  if (n > 0 && Base.getVertexData() && Mesh.getVertexData()) {
    const unsigned char* s = static_cast<const unsigned char*>(Base.getVertexData());
    unsigned char* d = static_cast<unsigned char*>(Mesh.getVertexData());
    const int32_t stride = Base.getVertexStride();
    for (int32_t v = 0; v < nv; ++v) {
      // Position and normal are the first 24 bytes in both layouts; only the place of u, v depends
      // on the influence count, for example byte 36 with two influences.
      std::memcpy(d + 32 * v, s + stride * v, 24);
      std::memcpy(d + 32 * v + 24, s + stride * v + kWeighted[n].uv, 8);
    }
  }
  // The box of the base pose; MeasureMesh gives the box of the current pose.
  AABB = Base.GetAABB();
}

void Skin::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // The base mesh is stored, not the blended one, so the current pose does not enter the record.
  s << Base;
  s << uint32_t(BindTM.size());
  for (const Matrix4D& m : BindTM) WriteMatrix4D(s, m);
  s << uint32_t(BoneNames.size());
  for (const std::string& n : BoneNames) s << n.c_str();
}

namespace {

// Bind matrices and bone names after the mesh record; false when the record ends first. The lists grow
// with what the record holds, never by a stored count alone, so a hostile count cannot make a huge
// allocation.
bool ReadBones(InStream& s, std::vector<Matrix4D>& binds, std::vector<std::string>& names) {
  uint32_t count = 0;
  if (s.Read(&count, 4) != 4) return false;
  binds.clear();
  for (uint32_t i = 0; i < count; ++i) {
    Matrix4D m = Matrix4D::identity;
    if (!ReadMatrix4D(s, m)) return false;
    binds.push_back(m);
  }
  uint32_t nameCount = 0;
  if (s.Read(&nameCount, 4) != 4) return false;
  names.clear();
  for (uint32_t i = 0; i < nameCount; ++i) {
    std::string n;
    if (!ReadString(s, n)) return false;
    names.push_back(std::move(n));
  }
  return true;
}

}  // namespace

// The order of steps matters: the bind matrices are set before PrepareWeightedMesh, which checks
// indices against their number, and the drawn mesh is made last, from the converted Base.
bool Skin::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  s >> Base;
  std::vector<Matrix4D> binds;
  if (!ReadBones(s, binds, BoneNames)) return false;
  SetBindMatrices(binds);
  if (!PrepareWeightedMesh(Base, int32_t(BindTM.size()), name.c_str())) {
    // An unweighted base mesh is drawn as it is.
  }
  // Without bind matrices there is no palette entry to blend with, so even a weighted mesh counts
  // as having no influences.
  Influences = BindTM.empty() ? 0 : InfluencesOf(Base.getVertexFormat());
  PrepareDrawnMesh();
  Resolved = false;
  BoneNodes.clear();
  return true;
}

void Skin::Expose(PropertyMap* map) {
  if (!map) return;
  MorphedGeometry::Expose(map);
  map->SetClass(GetClassName(), this);
  // Only a getter is given. It counts the bone names, not the bind matrices.
  map->Add(new Property<Skin, int32_t>("NumBones", "int", [](Skin& k) { return int32_t(k.BoneNames.size()); }));
}

// Works on Base, since the next blend writes the drawn vertices anew from it.
void Skin::CalculateNormals() { Base.calcNormals(); }

void Skin::FlipNormals() {
  const int32_t offset = GetVertexComponentOffset(Base.getVertexFormat(), VertexComponent::Normal);
  // A format without a normal has a negative offset and is left alone.
  if (offset < 0 || !Base.getVertexData()) return;
  const int32_t stride = Base.getVertexStride();
  unsigned char* data = static_cast<unsigned char*>(Base.getVertexData());
  for (int32_t v = 0; v < Base.getNVert(); ++v) {
    float n[3];
    std::memcpy(n, data + size_t(v) * size_t(stride) + offset, 12);
    for (float& c : n) c = -c;
    std::memcpy(data + size_t(v) * size_t(stride) + offset, n, 12);
  }
}

// ---- Skin: bones and palette ----

Matrix4D Skin::GetBoneTM(int32_t i) const {
  // Falls back in two steps: a bone without a node takes the top of the world matrix stack, and
  // identity when the stack is empty.
  if (i >= 0 && i < int32_t(BoneNodes.size()) && BoneNodes[size_t(i)]) return BoneNodes[size_t(i)]->WorldTM;
  if (WorldTMStack.GetCount() > 0) return WorldTMStack.Top();
  return Matrix4D::identity;
}

// Climbs to the nearest Model above the skin and searches its tree once for each bone name,
// ignoring letter case; the first transform node with the name wins. Returns false when there is
// no Model or a bone is missing.
bool Skin::ResolveBones() {
  SNode* model = parent;
  // The step limit ends the climb even if the parent links form a loop.
  for (int32_t steps = 0; model && !dynamic_cast<Model*>(model) && steps < NodePool::kNumSlots; ++steps)
    model = model->parent;
  if (!dynamic_cast<Model*>(model)) {
    Logger::Error("Found unhosted skin.");
    // Resolved stays false here, so the next BuildPalette tries again, for instance once the skin
    // has been placed under a model.
    return false;
  }
  bool all = true;
  BoneNodes.clear();
  for (const std::string& bone : BoneNames) {
    TransformNode* found = nullptr;
    SNodeIterator walk;
    walk.Start(model);
    for (IReflected* o = walk.Current(); o && !found; o = walk.Next()) {
      SNode* n = dynamic_cast<SNode*>(o);
      if (n && n->isTransformNode && EqualsIgnoreCase(n->name.c_str(), bone.c_str()))
        found = dynamic_cast<TransformNode*>(n);
    }
    if (!found) all = false;
    // A missing bone is stored as null, not skipped, so that BoneNodes[i] still belongs to
    // BindTM[i].
    BoneNodes.push_back(found);
  }
  // Set even when bones are missing, so the search is not repeated until something clears the
  // flag.
  Resolved = true;
  return all;
}

void Skin::BuildPalette() {
  // The result is not needed: missing bones are covered by the fallback below.
  if (!Resolved) ResolveBones();
  if (!Palette) return;
  // Every bind matrix gets an entry: a bone that was not found takes GetBoneTM's fallback.
  for (size_t i = 0; i < BindTM.size(); ++i) Palette[i].mul(BindTM[i], GetBoneTM(int32_t(i)));
}

// Blends Base into Mesh with the current palette. The palette is brought up to date even if the
// mesh turns out to be empty.
void Skin::UpdateMesh() {
  BuildPalette();
  if (Mesh.getNVert() == 0 || Mesh.getNInd() == 0) return;
  const SkinningKernel kernel = GetSkinningKernel(Influences);
  if (!kernel || !Palette || !Base.getVertexData() || !Mesh.getVertexData()) return;
  // The smaller count keeps the kernel inside both vertex arrays.
  const int32_t count = std::min(Mesh.getNVert(), Base.getNVert());
  if (count > 0) kernel(Base.getVertexData(), Mesh.getVertexData(), count, Palette);
}

// Measures the current pose by blending into a scratch array, so the drawn mesh stays as it is.
// Without anything to blend it falls back to Geometry's measurement.
AABoundBox Skin::MeasureMesh() {
  if (!Resolved) ResolveBones();
  const SkinningKernel kernel = GetSkinningKernel(Influences);
  const int32_t count = std::min(Mesh.getNVert(), Base.getNVert());
  if (DisableMorphing || !kernel || !Palette || !Base.getVertexData() || count <= 0 || Mesh.getNInd() == 0)
    return Geometry::MeasureMesh();
  for (size_t i = 0; i < BindTM.size(); ++i) {
    const TransformNode* bone = i < BoneNodes.size() ? BoneNodes[i] : nullptr;
    // Asks each bone for its matrix through GetWorldTM instead of reading the stored WorldTM, and
    // uses identity for a missing bone, not the matrix stack. The palette is overwritten;
    // BuildPalette fills it again before the next blend.
    Palette[i].mul(BindTM[i], bone ? bone->GetWorldTM() : Matrix4D::identity);
  }
  // Drawn vertices are 32 bytes, the position first; 16-byte aligned as the kernels want them.
  std::vector<Vector4D> posed(size_t(count) * 2);
  kernel(Base.getVertexData(), posed.data(), count, Palette);
  auto position = [&posed](int32_t v) {
    // Each vertex takes two Vector4D, so vertex 3 starts at element 6.
    const Vector4D& p = posed[size_t(v) * 2];
    return Vector3D(p.x, p.y, p.z);
  };
  // Starts at the first vertex, which exists because count is above 0 here; starting from an empty
  // box at the origin would stretch the result to include it.
  AABoundBox box(position(0));
  for (int32_t v = 1; v < count; ++v) box.Extend(position(v));
  return box;
}

// ---- Skin: drawing ----

bool Skin::UploadIndices(int32_t ib) {
  // Puts the indices into the shared index buffer and leaves their place in IBFirst. They do not
  // change with the pose, so they are written again only when the stamp is no longer valid. A mesh
  // without indices counts as success.
  if (ib < 0) return false;
  const int32_t ni = Base.getNInd();
  if (ni > 0 && Base.getIndices() && !IRS->IsIBStampValid(ib, IBStamp)) {
    void* to = IRS->AppendIB(ib, ni, &IBFirst, &IBStamp);
    if (!to) return false;
    std::memcpy(to, Base.getIndices(), size_t(ni) * 2);
    IRS->UnlockIB(ib);
  }
  return true;
}

void Skin::Render() {
  Update();
  if (!IRS) return;
  const char* shaderName = IRS->GetShaderName(IRS->GetCurrentShader());
  // The bump case needs tangents, which the 32-byte vertices lack, so it goes through its own
  // vertex format.
  if (IRS->GetShaderFlag102() && IRS->GetShaderVariant() < 1 && shaderName && std::strstr(shaderName, "bump")) {
    DrawWithTangents();
    return;
  }
  const int32_t nv = Mesh.getNVert(), ni = Mesh.getNInd();
  if (nv == 0 || ni == 0) return;
  SkinBuffers& b = Buffers();
  // The vertex buffer is bound before the indices are written, as every shared-buffer drawer does.
  IRS->SetVB(b.dynamicVB, int32_t(VertexFormat::VertexN), 0, 1);
  if (!UploadIndices(b.staticIB)) return;
  // Unlike the indices, the vertices are appended on every call, since the pose may have changed.
  void* to = IRS->AppendVB(b.dynamicVB, nv, &VBFirst, &VBStamp);
  if (!to) {
    Logger::Error("Could not lock skinning vertex buffer.");
    return;
  }
  std::memcpy(to, Mesh.getVertexData(), size_t(nv) * 32);
  IRS->UnlockVB(b.dynamicVB);
  // Without a free draw call the mesh is not queued, but the helpers are still drawn.
  if (DrawCall* dc = IRS->AllocDrawCall()) {
    dc->shader = IRS->GetCurrentShader();
    dc->textures[0] = IRS->GetBoundTexture(0);
    dc->textures[1] = IRS->GetBoundTexture(1);
    dc->textures[2] = -1;
    dc->vertexFormat = int32_t(VertexFormat::VertexN);
    dc->vertexCount = nv;
    dc->indexCount = ni;
    dc->primitiveType = int32_t(PrimitiveType::TriangleList);
    dc->vertexBuffer = b.dynamicVB;
    dc->firstVertex = VBFirst;
    dc->indexBuffer = b.staticIB;
    dc->startIndex = IBFirst;
    dc->label = name.c_str();
    // The skinned vertices are already in world space.
    dc->hasWorld = true;
    dc->world = Matrix4D::identity;
  }
  DrawHelpers();
}

void Skin::DrawWithTangents() {
  SkinBuffers& b = Buffers();
  // Created at first use and kept in the shared record, so all skins append to the same buffer.
  if (b.bumpVB < 0) b.bumpVB = IRS->CreateVB("BumpVertexBuffer", int32_t(kBumpVBBytes), 20, false);
  const int32_t nv = Mesh.getNVert(), ni = Mesh.getNInd();
  if (nv == 0 || ni == 0 || b.bumpVB < 0) return;
  IRS->SetVB(b.bumpVB, 20, 0, 1);
  if (!UploadIndices(b.staticIB)) return;
  void* to = IRS->AppendVB(b.bumpVB, nv, &VBFirst, &VBStamp);
  if (!to) {
    Logger::Error("Could not lock skinning vertex buffer.");
    return;
  }
  // The first 32 bytes match the drawn vertex exactly, so one copy fills position, normal, u and
  // v. The order of the fields must not change.
  struct Bump {
    Vector3D p, n;
    float u, v;
    Vector3D b, t;
  };
  static_assert(sizeof(Bump) == 56);
  std::vector<Bump> out(static_cast<size_t>(nv));
  const unsigned char* src = static_cast<const unsigned char*>(Mesh.getVertexData());
  for (int32_t i = 0; i < nv; ++i) {
    std::memcpy(&out[size_t(i)], src + 32 * i, 32);
    out[size_t(i)].b = Vector3D(0, 0, 0);
    out[size_t(i)].t = Vector3D(0, 0, 0);
  }
  const uint16_t* idx = Mesh.getIndices();
  for (int32_t t = 0; idx && t + 2 < ni; t += 3) {
    // Triangles with an index past the vertices are skipped, as they would write outside the
    // array.
    const uint16_t c[3] = {idx[t], idx[t + 1], idx[t + 2]};
    if (c[0] >= nv || c[1] >= nv || c[2] >= nv) continue;
    // Each corner adds its edge to the next corner, scaled by the change of u into t and of v into
    // b. An edge (2, 0, 0) along which u grows by 0.5 and v stays the same adds (1, 0, 0) to t and
    // nothing to b. The sums are not normalised.
    for (int k = 0; k < 3; ++k) {
      Bump& a = out[c[k]];
      const Bump& next = out[c[(k + 1) % 3]];
      const Vector3D d = next.p - a.p;
      a.t += d * (next.u - a.u);
      a.b += d * (next.v - a.v);
    }
  }
  // Everything is summed up in the local array first and reaches the locked buffer in a single
  // copy.
  std::memcpy(to, out.data(), out.size() * sizeof(Bump));
  IRS->UnlockVB(b.bumpVB);
  if (DrawCall* dc = IRS->AllocDrawCall()) {
    dc->shader = IRS->GetCurrentShader();
    dc->textures[0] = IRS->GetBoundTexture(0);
    dc->textures[1] = IRS->GetBoundTexture(1);
    dc->textures[2] = -1;
    dc->vertexFormat = 20;
    dc->vertexCount = nv;
    dc->indexCount = ni;
    dc->primitiveType = int32_t(PrimitiveType::TriangleList);
    dc->vertexBuffer = b.bumpVB;
    dc->firstVertex = VBFirst;
    dc->indexBuffer = b.staticIB;
    dc->startIndex = IBFirst;
    dc->label = "";
    dc->hasWorld = true;
    dc->world = Matrix4D::identity;
  }
  IRS->FlushDrawCalls();
}

// ---- SkinGPU ----

void SkinGPU::Expose(PropertyMap* map) { Skin::Expose(map); }

// Leaves the blending to the shader: the palette goes out as constants, while the packed vertices
// stay as they are.
void SkinGPU::Render() {
  BuildPalette();
  if (!IRS) return;
  const int32_t shader = IRS->GetCurrentShader();
  // Looked up once and kept; while the value is -1, each call asks again for the current shader.
  if (BonesArray == -1) BonesArray = IRS->FindShaderParam(shader, "BonesArray");
  if (BonesArray >= 0 && Palette) {
    const int32_t bones = std::min<int32_t>(int32_t(BindTM.size()), kMaxGPUBones);
    std::vector<Vector4D> constants(size_t(bones) * 3);
    for (int32_t i = 0; i < bones; ++i)
      for (int c = 0; c < 3; ++c) {
        const Matrix4D& m = Palette[i];
        // Each bone takes three constants, the first three columns of its matrix, with the fourth
        // row's element in w. Bone i therefore starts at constant 3 * i, which is why the packed
        // vertices hold their indices times three.
        constants[size_t(i) * 3 + size_t(c)] = Vector4D(m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]);
      }
    if (bones > 0) IRS->SetShaderVectorArray(shader, BonesArray, constants.data(), bones * 3);
  }
  Packed.SetTexture(IRS->GetBoundTexture(0), 0);
  // The bone matrices carry the vertices to world space.
  IRS->ResetWorldTM();
  Packed.Draw();
  IRS->FlushDrawCalls();
}

void SkinGPU::Serialize(OutStream& s) {
  SNode::Serialize(s);
  Primitive mesh;
  // Turned back into a Primitive, so the record has the same sequence as a Skin's.
  Packed.ToPrimitive(mesh);
  s << mesh;
  s << uint32_t(BindTM.size());
  for (const Matrix4D& m : BindTM) WriteMatrix4D(s, m);
  s << uint32_t(BoneNames.size());
  for (const std::string& n : BoneNames) s << n.c_str();
}

bool SkinGPU::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  Primitive mesh;
  s >> mesh;
  std::vector<Matrix4D> binds;
  if (!ReadBones(s, binds, BoneNames)) return false;
  // Bone indices three times over in bytes 0..2 of the index word: beyond the bones they would read other
  // constants.
  if (mesh.getVertexFormat() == VertexFormat::VertexUV3C && mesh.getVertexData()) {
    unsigned char* data = static_cast<unsigned char*>(mesh.getVertexData());
    const int32_t limit = std::min<int32_t>(int32_t(binds.size()), kMaxGPUBones);
    for (int32_t v = 0; v < mesh.getNVert(); ++v)
      for (int k = 0; k < 3; ++k) {
        unsigned char& b = data[size_t(v) * 32 + 20 + size_t(k)];
        // A valid byte is a multiple of 3 below three times the limit. With 10 bones 27 stays,
        // while 28 and 30 become 0.
        if (b % 3 != 0 || b / 3 >= limit) b = 0;
      }
  }
  Packed.FromPrimitive(mesh);
  BonesArray = IRS ? IRS->FindShaderParam(mesh.getShader(), "BonesArray") : -1;
  AABB = mesh.GetAABB();
  SetBindMatrices(binds);
  // The packed layout has room for three influences.
  Influences = 3;
  // SetBindMatrices has cleared Resolved, so the first BuildPalette fills this list again.
  BoneNodes.clear();
  return true;
}

// ---- Packing and conversion ----

namespace {

// Tangent frames of a packed mesh: the first word holds the normal (x, y, z in bytes 0..2) on entry; on exit
// it is the tangent word (byte 3 kept) and the normal word is written.
void ComputePackedTangents(Primitive& packed) {
  const int32_t nv = packed.getNVert(), ni = packed.getNInd();
  unsigned char* data = static_cast<unsigned char*>(packed.getVertexData());
  if (!data) return;
  // Sums per vertex over all triangles that share it, so the frames come out smooth across edges.
  std::vector<Vector3D> tan(size_t(nv), Vector3D(0, 0, 0)), bin(size_t(nv), Vector3D(0, 0, 0));
  auto pos = [&](int32_t i) { return Load3(data + size_t(i) * 32); };
  auto uv = [&](int32_t i, float& u, float& v) {
    std::memcpy(&u, data + size_t(i) * 32 + 24, 4);
    std::memcpy(&v, data + size_t(i) * 32 + 28, 4);
  };
  const uint16_t* idx = packed.getIndices();
  for (int32_t t = 0; idx && t + 2 < ni; t += 3) {
    const int32_t i0 = idx[t], i1 = idx[t + 1], i2 = idx[t + 2];
    if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
    const Vector3D e1 = pos(i1) - pos(i0), e2 = pos(i2) - pos(i0);
    float u0, v0, u1, v1, u2, v2;
    uv(i0, u0, v0);
    uv(i1, u1, v1);
    uv(i2, u2, v2);
    const float du1 = u1 - u0, dv1 = v1 - v0, du2 = u2 - u0, dv2 = v2 - v0;
    // Twice the signed area of the triangle in texture space; it scales the solution for the
    // directions of growing u and v. With e1 = (2, 0, 0) for a step of 1 in u and e2 = (0, 3, 0)
    // for a step of 1 in v, det is 1, T is (2, 0, 0) and B is (0, 3, 0).
    const float det = du1 * dv2 - du2 * dv1;
    // A triangle without texture area has no tangent direction.
    if (det == 0.0f || !std::isfinite(det)) continue;
    const float r = 1.0f / det;
    Vector3D T = (e1 * dv2 - e2 * dv1) * r;
    Vector3D B = (e2 * du1 - e1 * du2) * r;
    // T must point the way u grows. Of the two edges the one with the stronger evidence decides,
    // and T is turned round if it disagrees; B is treated the same way for v.
    const float ta = du1 * T.dot(e1), tb = du2 * T.dot(e2);
    if ((std::fabs(ta) >= std::fabs(tb) ? ta : tb) < 0.0f) T = T * -1.0f;
    const float ba = dv1 * B.dot(e1), bb = dv2 * B.dot(e2);
    if ((std::fabs(ba) >= std::fabs(bb) ? ba : bb) < 0.0f) B = B * -1.0f;
    for (int32_t i : {i0, i1, i2}) {
      tan[size_t(i)] += T;
      bin[size_t(i)] += B;
    }
  }
  for (int32_t i = 0; i < nv; ++i) {
    unsigned char* v = data + size_t(i) * 32;
    // The normal has to be read before the tangent is written over the same bytes.
    Vector3D n(ByteNormal(v[12]), ByteNormal(v[13]), ByteNormal(v[14]));
    n.normalize();
    // Removes the part along the normal, so the tangent lies in the surface.
    Vector3D t = tan[size_t(i)] - n * tan[size_t(i)].dot(n);
    t.normalize();
    Vector3D b = bin[size_t(i)] - n * bin[size_t(i)].dot(n);
    b.normalize();
    Vector3D c;
    c.cross(n, b);
    c.normalize();
    // The cross product restores the tangent axis from n and b; the sign of its agreement with t
    // tells whether the frame is mirrored, and byte 19 keeps the answer.
    const bool rightHanded = t.dot(c) > 0.0f;
    // Tangent and normal are stored z first, the reverse of the order on entry. Byte 15 is skipped
    // because it holds the first weight.
    v[12] = NormalByte(t.z);
    v[13] = NormalByte(t.y);
    v[14] = NormalByte(t.x);
    v[16] = NormalByte(n.z);
    v[17] = NormalByte(n.y);
    v[18] = NormalByte(n.x);
    v[19] = rightHanded ? 0xFF : 0;
  }
}

}  // namespace

// Writes 32-byte vertices: position at 0, the normal in bytes 12..14 for ComputePackedTangents to
// replace, the first weight in 15, three bone bytes in 20..22, the second weight in 23, and u, v
// at 24.
void PackSkinMesh(const Primitive& base, int32_t influences, Primitive& packed) {
  const int32_t nv = base.getNVert(), ni = base.getNInd();
  packed.create(nv, ni, VertexFormat::VertexUV3C, PrimitiveType::TriangleList);
  packed.setNVert(nv);
  unsigned char* out = static_cast<unsigned char*>(packed.getVertexData());
  const unsigned char* in = static_cast<const unsigned char*>(base.getVertexData());
  const int32_t stride = base.getVertexStride();
  // Only the kernels' layouts match kWeighted. For other formats n is 0, and just the positions
  // are copied while the rest stays zero.
  const int32_t n = base.getVertexFormat() >= VertexFormat::VertexB1 && base.getVertexFormat() <= VertexFormat::VertexB4
                        ? influences
                        : 0;
  if (out) std::memset(out, 0, size_t(nv) * 32);
  for (int32_t i = 0; out && in && i < nv; ++i) {
    const unsigned char* s = in + size_t(i) * size_t(stride);
    unsigned char* d = out + size_t(i) * 32;
    std::memcpy(d, s, 12);
    if (n < 1 || n > 4) continue;
    const WeightedLayout& l = kWeighted[n];
    const Vector3D normal = Load3(s + 12);
    d[12] = NormalByte(normal.x);
    d[13] = NormalByte(normal.y);
    d[14] = NormalByte(normal.z);
    int32_t bone[4] = {0, 0, 0, 0};
    float w[4] = {1, 0, 0, 0};
    std::memcpy(bone, s + l.indices, size_t(4 * n));
    float sum = 0.0f;
    for (int k = 0; k < n - 1; ++k) {
      std::memcpy(&w[k], s + l.weights + 4 * k, 4);
      sum += w[k];
    }
    // The last weight is not stored: 0.5 and 0.3 leave 0.2 for the third bone.
    w[n - 1] = 1.0f - sum;
    if (n == 4) {
      // The three largest influences, renormalised; the smallest is dropped.
      int order[4] = {0, 1, 2, 3};
      // Sorts positions, not weights, so each bone can follow its weight; equal weights keep their
      // order. Weights 0.4, 0.1, 0.3, 0.2 give the order 0, 2, 3, 1, and the kept three, divided
      // by their sum 0.9, become about 0.44, 0.33 and 0.22.
      std::stable_sort(order, order + 4, [&](int a, int b) { return w[a] > w[b]; });
      float sw[3], s3 = 0.0f;
      int32_t sb[3];
      // Collected in separate arrays, because writing into w and bone directly would destroy
      // entries still to be read.
      for (int k = 0; k < 3; ++k) {
        sw[k] = w[order[k]];
        sb[k] = bone[order[k]];
        s3 += sw[k];
      }
      for (int k = 0; k < 3; ++k) {
        if (s3 > 0.0f) sw[k] /= s3;
        sw[k] = std::clamp(sw[k], 0.0f, 1.0f);
        w[k] = sw[k];
        bone[k] = sb[k];
      }
    }
    // Times three, since each bone takes three shader constants: bone 5 is stored as 15. The clamp
    // keeps the index within the bones that fit.
    auto boneByte = [](int32_t b) { return uint8_t(std::clamp(b, 0, kMaxGPUBones - 1) * 3); };
    if (n == 1) {
      d[15] = 0xFF;
      d[20] = boneByte(bone[0]);
      d[23] = 0;
    } else if (n == 2) {
      d[15] = WeightByte(w[0]);
      d[20] = boneByte(bone[0]);
      d[21] = boneByte(bone[1]);
      d[22] = 0;
      d[23] = WeightByte(1.0f - w[0]);
    } else {
      // The third weight has no byte of its own; it is what the first two leave over from 1.
      d[15] = WeightByte(w[0]);
      d[20] = boneByte(bone[0]);
      d[21] = boneByte(bone[1]);
      d[22] = boneByte(bone[2]);
      d[23] = WeightByte(w[1]);
    }
    std::memcpy(d + 24, s + l.uv, 8);
  }
  // The vertices keep their order, so the indices can be taken over unchanged.
  if (ni > 0 && base.getIndices()) packed.setIndices(base.getIndices(), ni);
  // Must come last, as it needs the indices, the texture coordinates and the normals already in
  // place.
  if (n >= 1) ComputePackedTangents(packed);
}

// Fills gpu from skin and leaves skin unchanged. The bone nodes are not copied: they are looked up
// again once the new node hangs below a Model.
void BuildSkinGPU(Skin* skin, SkinGPU* gpu) {
  if (!skin || !gpu) return;
  gpu->SetName(skin->name.c_str());
  Primitive packed;
  PackSkinMesh(skin->Base, skin->Influences, packed);
  gpu->Packed.FromPrimitive(packed);
  gpu->AABB = skin->Base.GetAABB();
  gpu->BoneNames = skin->BoneNames;
  gpu->SetBindMatrices(skin->BindTM);
  gpu->Influences = 3;
  gpu->BoneNodes.clear();
}

// Returns the node that should stand in the place of the given one: a new SkinGPU for a
// convertible skin, otherwise the same node with its subtree converted. Linking the result is up
// to the caller, as the loop below does for children.
SNode* ConvertSkinsToGPU(SNode* node, bool& changed) {
  if (!node) return node;
  Skin* skin = dynamic_cast<Skin*>(node);
  // A SkinGPU is itself a Skin, so it has to be excluded or it would be converted again.
  if (skin && !dynamic_cast<SkinGPU*>(node) && int32_t(skin->BindTM.size()) <= kMaxGPUBones) {
    // More bones than the constants hold stay a processor skin.
    SkinGPU* gpu = new SkinGPU;
    BuildSkinGPU(skin, gpu);
    changed = true;
    return gpu;
  }
  bool replaced = false;
  for (size_t i = 0; i < node->children.size(); ++i) {
    SNode* child = node->children[i];
    SNode* result = ConvertSkinsToGPU(child, changed);
    if (result == child) continue;
    // The new child gets its parent link and its reference by hand. The old one loses its parent
    // link only if that pointed here, and is released last, after its final use.
    node->SetChild(int32_t(i), result);
    result->parent = node;
    ++result->refCount;
    if (child->parent == node) child->parent = nullptr;
    child->Release();
    replaced = true;
  }
  if (replaced && IRS) {
    // Shaders beside a replaced skin must be able to take the bone constants. One that loads but
    // has no BonesArray parameter is therefore renamed to a default one.
    for (SNode* child : node->children) {
      Shader* shader = dynamic_cast<Shader*>(child);
      if (!shader) continue;
      const int32_t id = IRS->GetShaderID(shader->name.c_str());
      if (id >= 0 && IRS->FindShaderParam(id, "BonesArray") < 0) shader->name = "bump_default";
    }
  }
  return node;
}
