/*
 * Turns a polygon mesh into a scene file in stages. Triangles are sorted into one builder per
 * material, where equal corners share a vertex; summed tangent frames are then normalised and
 * packed, a node is built for each builder in use, and the tree is written through a replacement
 * file. A builder's position in the list is its material's index in the mesh, and later stages
 * rely on that to find the name. The vertex limit is checked before anything is written.
 */
#include "app_options/MeshConvert.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "comms/cIO.h"
#include "comms/cMatrix.h"
#include "comms/cMesh.h"
#include "comms/cVector.h"
#include "ClassEngine/DString.h"
#include "scene/BasicNodes.h"
#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "math/Vector3D.h"
#include "scene/Geometry.h"
#include "scene/Texture.h"
#include "platform/win/ReplacementFile.h"

using namespace comms;

namespace {

// The geometry receives these bytes as they stand, so the order and size of the fields must agree
// with VertexUV3C: 12 bytes of position, 12 of packed vectors and 8 of texture coordinates.
struct OutVertex {
  float x, y, z;
  uint32_t normal, tangent, binormal;
  float u, v;
};
static_assert(sizeof(OutVertex) == 32);

// Compares the file's indices, not the values behind them: a position used with two texture
// coordinates gives two vertices. The hash works on unsigned numbers, so negative indices and
// overflow wrap in a defined way.
struct Key {
  int32_t position, texCoord, normal;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    return size_t(uint32_t(k.position) * 73856093u ^ uint32_t(k.texCoord) * 19349663u ^ uint32_t(k.normal) * 83492791u);
  }
};

// The vertices, tangents, binormals and normals run in parallel, entry i of each belonging to
// vertex i, so they must grow together. `indices` holds three entries per complete triangle.
struct MaterialMeshBuilder {
  std::vector<OutVertex> vertices;
  std::vector<Vector3D> tangents, binormals, normals;
  std::unordered_map<Key, int32_t, KeyHash> index;
  std::vector<int32_t> indices;
};

// A component of 0 becomes 128, so (0, 0, 1) packs to 0xFF8080. The limits keep rounding or an
// overlong vector from spilling into the next byte.
uint32_t PackUnit(const Vector3D& v) {
  auto b = [](float c) {
    long q = std::lround(127.0f * c + 128.0f);
    return uint32_t(q < 1 ? 1 : (q > 255 ? 255 : q));
  };
  return b(v.x) | b(v.y) << 8 | b(v.z) << 16;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The map_Kd value of the material's own block ("newmtl <name>" on a line of its own); empty when none.
std::string FindDiffuseMap(const std::string& mtl, const std::string& name) {
  bool inside = false;
  size_t at = 0;
  while (at < mtl.size()) {
    // Either line-end character ends a line, so a CR LF pair yields one extra empty line, which
    // matches nothing below.
    size_t end = mtl.find_first_of("\r\n", at);
    if (end == std::string::npos) end = mtl.size();
    const std::string line = Trim(mtl.substr(at, end - at));
    at = end + 1;
    // The character after the keyword must be a blank, or a longer word with the same beginning
    // would open a block.
    if (line.rfind("newmtl", 0) == 0 && (line.size() == 6 || line[6] == ' ' || line[6] == '\t')) {
      if (inside) return std::string();  // the block ended without a diffuse map
      inside = Trim(line.substr(6)) == name;
    } else if (inside && line.rfind("map_Kd ", 0) == 0) {
      // The whole rest of the line is taken, so file names containing spaces stay in one piece.
      return Trim(line.substr(7));
    }
  }
  return std::string();
}

}  // namespace

bool ConvertMeshToEngineModel(const char* path) {
  if (!path || !*path) return false;
  std::unique_ptr<cMesh> mesh(cIO::LoadMesh(path));
  if (!mesh) return false;
  cList<cPolyRecord> triangles;
  mesh->TriangulatePolygons(triangles);
  const int materialCount = mesh->Materials.Count();
  std::vector<MaterialMeshBuilder> builders(size_t(materialCount > 0 ? materialCount : 0));

  const int nRecords = triangles.Count();
  // Each triangle takes four records: the first gives the material, the next three the corners. An
  // incomplete group at the end is ignored.
  for (int t = 0; t + 3 < nRecords; t += 4) {
    const int material = triangles[t].Material;
    if (material < 0 || material >= materialCount) continue;
    MaterialMeshBuilder& b = builders[size_t(material)];
    Vector3D p[3];
    float s[3], tc[3];
    int32_t first = -1;
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      // Swapping y and z mirrors the mesh and so turns the winding round; taking the corners
      // backwards restores it.
      const cPolyRecord& c = triangles[t + 3 - k];  // third, second, first corner
      if (c.Position < 0 || c.Position >= mesh->Positions.Count()) {
        valid = false;
        break;
      }
      const Key key{c.Position, c.TexCoord, c.Normal};
      int32_t number;
      auto found = b.index.find(key);
      const cVec3& pos = mesh->Positions[c.Position];
      cVec2 uv{0, 0};
      // A missing or out-of-range texture coordinate leaves (0, 0), and a missing normal likewise
      // stays zero.
      if (c.TexCoord >= 0 && c.TexCoord < mesh->TexCoords.Count()) uv = mesh->TexCoords[c.TexCoord];
      if (found != b.index.end()) {
        number = found->second;
      } else {
        number = int32_t(b.vertices.size());
        b.index.emplace(key, number);
        // The three packed fields stay 0 until all triangles have added their share.
        b.vertices.push_back(OutVertex{100 * pos.x, 100 * pos.z, 100 * pos.y, 0, 0, 0, uv.x, uv.y});
        b.tangents.emplace_back(0, 0, 0);
        b.binormals.emplace_back(0, 0, 0);
        Vector3D n(0, 0, 0);
        if (c.Normal >= 0 && c.Normal < mesh->Normals.Count()) {
          const cVec3& m = mesh->Normals[c.Normal];
          n = Vector3D(m.x, m.z, m.y);
        }
        b.normals.push_back(n);
      }
      b.indices.push_back(number);
      if (k == 0) first = number;
      // Left without the factor 100: it would scale every tangent alike, and normalising removes
      // lengths anyway.
      p[k] = Vector3D(pos.x, pos.z, pos.y);
      s[k] = uv.x;
      tc[k] = uv.y;
    }
    if (!valid) continue;
    const cVec3 e1{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    const cVec3 e2{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    cVec3 n;
    cVec3Cross(n, e1, e2);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle without area has a zero normal, which must not be divided by its length.
    if (len > 0) n = cVec3{n.x / len, n.y / len, n.z / len};
    // The tangent is the change of u along both edges, with 0 along the normal, multiplied by the
    // inverse of this matrix; the binormal uses v. With edges (1, 0, 0) and (0, 1, 0) the matrix
    // is the identity, and u changes of 1 and 0 give the tangent (1, 0, 0). A triangle skipped
    // below keeps its indices.
    const cMat3 edges(e1.x, e2.x, n.x, e1.y, e2.y, n.y, e1.z, e2.z, n.z);
    cMat3 inverse;
    // A degenerate triangle has no tangent frame: it adds nothing rather than garbage.
    if (!cMat3Invert(edges, inverse)) continue;
    const cVec3 tangent = cVec3MulMat3(cVec3{s[1] - s[0], s[2] - s[0], 0}, inverse);
    const cVec3 binormal = cVec3MulMat3(cVec3{tc[1] - tc[0], tc[2] - tc[0], 0}, inverse);
    b.tangents[size_t(first)] = b.tangents[size_t(first)] + Vector3D(tangent.x, tangent.y, tangent.z);
    b.binormals[size_t(first)] = b.binormals[size_t(first)] + Vector3D(binormal.x, binormal.y, binormal.z);
  }

  for (size_t m = 0; m < builders.size(); ++m) {
    // 65535 vertices use the indices 0 to 65534, so the narrowing to 16 bits further down loses
    // nothing.
    if (builders[m].vertices.size() > 65535) {
      Logger::Warning("%s: material \"%s\" has %d vertices, more than a model geometry holds (65535); not converted",
                      path, mesh->Materials[int(m)].Name.c_str(), int(builders[m].vertices.size()));
      return false;
    }
  }
  for (MaterialMeshBuilder& b : builders) {
    for (size_t i = 0; i < b.vertices.size(); ++i) {
      Vector3D t = b.tangents[i], bn = b.binormals[i], n = b.normals[i];
      t.normalize();
      bn.normalize();
      n.normalize();
      b.vertices[i].normal = PackUnit(n);
      b.vertices[i].tangent = PackUnit(t);
      b.vertices[i].binormal = PackUnit(bn);
    }
  }

  const PathParts parts = SplitPath(path);
  const std::string stem = parts.drive + parts.dir + parts.name;
  DString mtlText;
  mtlText.ReadFromFile((stem + ".mtl").c_str());
  // Without a material file the text is empty, no diffuse map is found, and the material names are
  // used instead.
  const std::string mtl = mtlText.buf ? std::string(mtlText.buf, size_t(mtlText.len)) : std::string();

  Group root;
  for (size_t m = 0; m < builders.size(); ++m) {
    const MaterialMeshBuilder& b = builders[m];
    if (b.indices.empty()) continue;
    const std::string name = mesh->Materials[int(m)].Name.c_str();
    std::string diffuse = FindDiffuseMap(mtl, name);
    std::string bump;
    if (diffuse.empty()) {
      diffuse = name;
      bump = name + "_bump.dds";
    } else {
      // A name without a dot is kept whole, since substr then takes everything.
      bump = diffuse.substr(0, diffuse.find('.')) + "_bump.dds";
    }
    SNode* node = root.AddTransformNode(name.c_str());
    if (!node) {
      Logger::Warning("%s: the scene classes are not registered; not converted", path);
      return false;
    }
    node->AddShader("building");
    node->AddTexture(diffuse.c_str());
    if (auto* bumpTexture = dynamic_cast<Texture*>(node->AddTexture(bump.c_str()))) bumpTexture->Stage = 1;
    auto* geometry = dynamic_cast<Geometry*>(node->AddGeometry("Geom"));
    if (!geometry) continue;
    const int nv = int(b.vertices.size()), ni = int(b.indices.size());
    geometry->Create(nv, ni, VertexFormat::VertexUV3C, PrimitiveType::TriangleList);
    std::vector<uint16_t> indices(b.indices.begin(), b.indices.end());
    geometry->Mesh.setIndices(indices.data(), ni);
    geometry->Mesh.setVertices(b.vertices.data(), nv);
    geometry->Mesh.setNInd(ni);
    geometry->Mesh.setNPri(ni / 3);
    geometry->Mesh.setNVert(nv);
  }
  platform::ReplacementFile file((stem + ".c2m").c_str());
  bool written = false;
  if (file.IsOpen()) {
    FOutStream out(file.TempPath().c_str());
    // The stream writes to the temporary path and is closed before Commit puts the result in
    // place. CloseFile stands on the left below so that it runs after a failed write too; the
    // other way round, && would skip it.
    written = !out.NoFile() && root.WriteNodeStream(out);
    written = out.CloseFile() && written;
  }
  if (!written || !file.Commit()) {
    Logger::Warning("%s: the engine model could not be written", path);
    return false;
  }
  return true;
}
