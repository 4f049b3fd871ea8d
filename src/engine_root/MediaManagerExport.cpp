// The model cache's writers: OBJ text of one primitive or of a whole model, and small node streams
// wrapping primitives with their shader and texture names.
//
// OBJ axes: the engine's world is z up; OBJ files are y up. Positions and normals are written as (y, z, x),
// a rotation, so the model is not mirrored; face corners go first, third, second, which turns the engine's
// clockwise front faces into the counter-clockwise ones OBJ readers expect, so closed meshes face out.
//
// Sharing: positions (and, for the single-primitive writer, normals) are shared between vertices of one
// object when their coordinates truncate to the same hundredths; objects never share. Texture coordinates
// and, for the model writer, normals are written once per vertex.
//
// Every writer writes a temporary file beside the target and moves it over the target only when all was
// written: a failure is logged, returns false and leaves the target as it was. Text is written with LF.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_root/MediaManager.h"
#include "engine/NodePool.h"
#include "math/VertexDeclReader.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/Primitive.h"
#include "platform/win/File.h"
#include "platform/win/ReplacementFile.h"
#include "scene/Geometry.h"
#include "scene/RenderStateNodes.h"
#include "scene/TransformNode.h"
#include "ClassEngine/unihash.h"

namespace {

struct PointKey {
  int32_t x = 0, y = 0, z = 0, object = 0;
  PointKey() = default;
  PointKey(const Vector3D& p, int32_t obj)
      : x(int32_t(p.x * 100.0f)), y(int32_t(p.y * 100.0f)), z(int32_t(p.z * 100.0f)), object(obj) {}
  uint32_t KeyValue() const {
    return uint32_t(x) + uint32_t(object) + uint32_t(y) * 1234u + uint32_t(z) * 17862u;
  }
  bool operator==(const PointKey& o) const { return x == o.x && y == o.y && z == o.z && object == o.object; }
};

// A table of points by quantised key; entry values are the order of addition, `points` the points as first
// added.
class PointTable {
 public:
  int32_t Add(const Vector3D& p, int32_t object) {
    const PointKey key(p, object);
    if (const int32_t* found = hash_.Find(key)) return *found;
    const int32_t index = int32_t(points.size());
    hash_.Add(key, index);
    points.push_back(p);
    objects.push_back(object);
    return index;
  }
  std::vector<Vector3D> points;
  std::vector<int32_t> objects;

 private:
  UniHash<PointKey, int32_t, 3517, 64> hash_;
};

struct VertexRecord {
  int32_t object, position, normalIndex;
  Vector3D normal;
  float u, v;
};

struct FaceRecord {
  int32_t corner[3];
  int32_t object;
};

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) text.append(line, size_t(n < int(sizeof line) ? n : int(sizeof line) - 1));
}

// The engine's z-up axes as OBJ's y-up ones.
Vector3D ObjAxes(const Vector3D& p) { return Vector3D(p.y, p.z, p.x); }

// Writes the bytes to a temporary file beside the target, then moves it over the target.
bool WriteFileSafely(const char* target, const std::string& bytes) {
  return platform::ReplaceFileContents(target, bytes.data(), bytes.size());
}

// The primitive's triangles whose three indices name vertices it has.
template <class F>
void ForEachTriangle(const Primitive& mesh, F&& f) {
  const uint16_t* idx = mesh.getIndices();
  if (!idx) return;
  const int32_t tris = std::min(mesh.getNPri(), mesh.getNInd() / 3);
  for (int32_t t = 0; t < tris; ++t) {
    const int32_t a = idx[3 * t], b = idx[3 * t + 1], c = idx[3 * t + 2];
    if (a < mesh.getNVert() && b < mesh.getNVert() && c < mesh.getNVert()) f(a, b, c);
  }
}

// Node streams: a temporary tree written beside the target, then freed node by node.
void AddMeshNodes(SNode* parent, const Primitive& mesh) {
  std::string shader = IRS ? IRS->GetShaderName(mesh.getShader()) : "";
  std::string texture = IRS ? IRS->GetTextureName(mesh.getTexture(0)) : "";
  if (IRM) {
    IRM->MakeRelativeString(shader);
    IRM->MakeRelativeString(texture);
  }
  parent->AddShader(shader.c_str());
  parent->AddTexture(texture.c_str());
  if (auto* g = dynamic_cast<Geometry*>(parent->AddGeometry("geom"))) g->Mesh.copy(mesh);
}

void DestroyTree(SNode* root) {
  std::vector<SNode*> nodes;
  SNodeIterator walk;
  walk.Start(root);
  for (IReflected* o = walk.Current(); o; o = walk.Next())
    if (SNode* n = dynamic_cast<SNode*>(o)) nodes.push_back(n);
  for (SNode* n : nodes) n->children.clear();
  for (SNode* n : nodes) {
    GetNodePool()->Forget(n);
    delete n;
  }
}

bool WriteTreeSafely(SNode* root, const char* target) {
  if (IRM && IRM->CheckOut(target) == CHECKOUT_FAILED) return false;
  platform::ReplacementFile file(target);
  if (!file.IsOpen()) return false;
  bool ok = false;
  {
    FOutStream out;
    if (out.OpenFile(file.TempPath().c_str())) {
      CountStream count;
      ok = root->WriteNodeStream(count);
      ok = ok && root->WriteNodeStream(out) && out.GetTotalBytesWritten() == count.GetNBytes();
      ok = out.CloseFile() && ok;
    }
  }
  if (!ok) file.Abandon();
  return ok && file.Commit();
}

}  // namespace

bool MediaManager::ExportModelOBJ(const Primitive& mesh, const char* fileName) {
  if (!fileName || !*fileName) {
    Logger::Error("Could not export OBJ: no file name");
    return false;
  }
  PointTable positions, normals;
  std::vector<VertexRecord> vertices;
  std::vector<FaceRecord> faces;
  VertexDeclReader reader;
  reader.Init(mesh);
  for (int32_t i = 0; i < mesh.getNVert(); ++i) {
    const Vector3D p = *reader.GetElement(i, reader.position);
    const Vector3D n = *reader.GetElement(i, reader.normal);
    const Vector3D* uv = reader.GetElement(i, reader.tex[0]);
    vertices.push_back({0, positions.Add(p, 0), normals.Add(n, 0), n, uv->x, uv->y});
  }
  ForEachTriangle(mesh, [&](int32_t a, int32_t b, int32_t c) { faces.push_back({{a + 1, b + 1, c + 1}, 0}); });

  std::string text = "#exported from c2m\n";
  for (const Vector3D& p : positions.points) {
    const Vector3D o = ObjAxes(p);
    Append(text, "v %f %f %f\n", o.x, o.y, o.z);
  }
  for (const VertexRecord& v : vertices) Append(text, "vt %f %f\n", v.u, 1.0f - v.v);
  for (const Vector3D& n : normals.points) {
    const Vector3D o = ObjAxes(n);
    Append(text, "vn %f %f %f\n", o.x, o.y, o.z);
  }
  for (const FaceRecord& f : faces) {
    const VertexRecord& a = vertices[size_t(f.corner[0] - 1)];
    const VertexRecord& b = vertices[size_t(f.corner[2] - 1)];
    const VertexRecord& c = vertices[size_t(f.corner[1] - 1)];
    if (a.position == b.position && b.position == c.position) continue;
    Append(text, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a.position + 1, f.corner[0], a.normalIndex + 1,
           b.position + 1, f.corner[2], b.normalIndex + 1, c.position + 1, f.corner[1], c.normalIndex + 1);
  }
  if (!WriteFileSafely(fileName, text)) {
    Logger::Error("Could not export OBJ <%s>", fileName);
    return false;
  }
  return true;
}

bool MediaManager::ExportModelOBJ2(int32_t id, const char* fileName) {
  if (!fileName || !*fileName) {
    Logger::Error("Could not export OBJ: no file name");
    return false;
  }
  SNode* root = GetModelRoot(id);
  if (!root) {
    Logger::Error("Could not export OBJ <%s>: no model", fileName);
    return false;
  }
  PointTable positions;
  std::vector<VertexRecord> vertices;
  std::vector<FaceRecord> faces;
  std::string text = "#exported from c2m\n";
  int32_t object = 0;
  SNodeIterator walk;
  walk.Start(root);
  for (IReflected* o = walk.Current(); o; o = walk.Next()) {
    Geometry* g = dynamic_cast<Geometry*>(o);
    if (!g) continue;
    const Matrix4D world = GetWorldTM(g);
    // Normals go through the inverse transpose, so they stay perpendicular under scaling and shearing.
    Matrix4D inverse, normalTM;
    inverse.inverse(world);
    normalTM.transpose(inverse);
    const int32_t first = int32_t(vertices.size());
    const int32_t firstPosition = int32_t(positions.points.size());
    VertexDeclReader reader;
    reader.Init(g->Mesh);
    for (int32_t i = 0; i < g->Mesh.getNVert(); ++i) {
      Vector3D p = *reader.GetElement(i, reader.position);
      world.transformPt(p);
      Vector3D n = *reader.GetElement(i, reader.normal);
      normalTM.transformVec(n);
      if (n.norm() > 1e-11f) n = n * (1.0f / n.norm());
      const Vector3D* uv = reader.GetElement(i, reader.tex[0]);
      vertices.push_back({object, positions.Add(p, object), -1, n, uv->x, uv->y});
    }
    // Each geometry's lines are written as one block, so indices stay right even for a geometry that has
    // no triangle.
    for (size_t k = size_t(firstPosition); k < positions.points.size(); ++k) {
      const Vector3D q = ObjAxes(positions.points[k]);
      Append(text, "v %f %f %f\n", q.x, q.y, q.z);
    }
    for (size_t k = size_t(first); k < vertices.size(); ++k) {
      const Vector3D n = ObjAxes(vertices[k].normal);
      Append(text, "vn %f %f %f\nvt %f %f\n", n.x, n.y, n.z, vertices[k].u, 1.0f - vertices[k].v);
    }
    ForEachTriangle(g->Mesh, [&](int32_t a, int32_t b, int32_t c) {
      const int32_t k[3] = {a + 1 + first, c + 1 + first, b + 1 + first};
      const VertexRecord* r[3] = {&vertices[size_t(k[0] - 1)], &vertices[size_t(k[1] - 1)],
                                  &vertices[size_t(k[2] - 1)]};
      Append(text, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", r[0]->position + 1, k[0], k[0], r[1]->position + 1, k[1],
             k[1], r[2]->position + 1, k[2], k[2]);
    });
    ++object;
  }
  if (!WriteFileSafely(fileName, text)) {
    Logger::Error("Could not export OBJ <%s>", fileName);
    return false;
  }
  return true;
}

bool MediaManager::SaveMeshC2M(const char* fileName, const Primitive& mesh) {
  if (!fileName || !*fileName) {
    Logger::Error("Could not save mesh: no file name");
    return false;
  }
  auto* root = new Group;
  AddMeshNodes(root, mesh);
  const bool ok = WriteTreeSafely(root, fileName);
  DestroyTree(root);
  if (!ok) Logger::Error("Could not save mesh <%s>", fileName);
  return ok;
}

bool MediaManager::SaveMeshesC2M(const char* fileName, const Primitive* const* meshes, int32_t count) {
  if (!fileName || !*fileName || count < 0 || (count > 0 && !meshes)) {
    Logger::Error("Could not save meshes <%s>", fileName ? fileName : "");
    return false;
  }
  auto* root = new Group;
  SNode* color = root->AddSetColorConst("ColorConst");
  if (color && IRS) {
    if (auto* c = dynamic_cast<SetColorConst*>(color)) c->Color = uint32_t(IRS->GetColorConst());
  }
  for (int32_t i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "node%d", i);
    SNode* group = root->AddGroup(name);
    if (group && meshes[i - 1]) AddMeshNodes(group, *meshes[i - 1]);
  }
  const bool ok = WriteTreeSafely(root, fileName);
  DestroyTree(root);
  if (!ok) Logger::Error("Could not save meshes <%s>", fileName);
  return ok;
}
