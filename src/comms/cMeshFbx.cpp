/*
 * Reads an FBX file through the FBX SDK and turns its scene into one exchange mesh; writing is
 * refused with a warning. Decode imports the scene, ConvertScene lists the mesh nodes under the
 * root, and ConvertNode appends each of them to the same cMesh. Since the nodes share the mesh's
 * lists, ConvertNode notes the list sizes before it adds to them and offsets its indices
 * accordingly, while materials are shared between nodes by name. Points and normals are welded in
 * local coordinates and moved by the node's matrix only at the end.
 */
#include "comms/cMeshFbx.h"

#include <cstring>
#include <unordered_map>

#include "comms/cFile.h"
#include "comms/cMesh.h"
#include "comms/cMessage.h"
#include "ClassEngine/unihash.h"

namespace comms {

// Takes the direct children of root that carry a mesh and goes no deeper. The pointers stored
// belong to the scene, so the list must not outlive the SDK manager.
void FbxCollectMeshNodes(KFbxNode* root, std::vector<FbxMeshNode>& list) {
  if (!root) return;
  const int n = root->GetChildCount(false);
  for (int i = 0; i < n; ++i) {
    KFbxNode* child = root->GetChild(i);
    if (!child || !child->GetMesh()) continue;
    list.push_back({child->GetGlobalFromDefaultTake(KFbxNode::eSOURCE_SET), child->GetMesh(), child});
  }
}

// Elements keep their places without a transpose, because both matrices hold the translation in
// the fourth row; doubles narrow to float.
void FbxMatrixToFloats(const KFbxXMatrix& matrix, cMat4& out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = float(matrix.Get(i, j));
}

namespace {

// Corner normals of one node: a normal is shared by corners of the same position whose normals lie within
// 0.001 of each other (squared distance below 1e-6); chains are searched from the oldest entry.
struct CornerKey {
  float x = 0, y = 0, z = 0;
  int32_t position = 0;
  // Only the position is hashed: normals that are nearly equal must meet in the same chain for
  // operator== to compare them.
  uint32_t KeyValue() const { return uint32_t(position); }
  bool operator==(const CornerKey& o) const {
    const float dx = x - o.x, dy = y - o.y, dz = z - o.z;
    // (0, 0, 1) and (0.0005, 0, 1) have a squared distance of 2.5e-7 and match; a difference of
    // 0.002 gives 4e-6 and doesn't. Such closeness isn't transitive, so the normal kept depends on
    // corner order.
    return position == o.position && dx * dx + dy * dy + dz * dz < 1e-6f;
  }
};
using CornerWeld = UniHash<CornerKey, int32_t, 3517>;

struct PositionBits {
  uint32_t b[3];
  bool operator==(const PositionBits& o) const { return b[0] == o.b[0] && b[1] == o.b[1] && b[2] == o.b[2]; }
};
struct PositionBitsHash {
  size_t operator()(const PositionBits& k) const {
    return size_t(k.b[0]) * 73856093u ^ size_t(k.b[1]) * 19349663u ^ size_t(k.b[2]) * 83492791u;
  }
};
// Exactly equal positions give equal keys (0 and -0 alike).
PositionBits BitsOf(const cVec3& p) {
  PositionBits k;
  // -0.0 compares equal to 0 but has its sign bit set, so it is replaced before the bits are
  // copied.
  const float v[3] = {p.x == 0 ? 0.0f : p.x, p.y == 0 ? 0.0f : p.y, p.z == 0 ? 0.0f : p.z};
  std::memcpy(k.b, v, sizeof v);
  return k;
}

void ConvertNode(const FbxMeshNode& item, cMesh& mesh) {
  KFbxMesh* fbx = item.Mesh;
  KFbxLayer* layer = fbx->GetLayer(0);
  const int polygons = fbx->GetPolygonCount();
  const int points = fbx->GetControlPointsCount();

  // Normals by control point, taken only when the element really maps one normal to each control point.
  std::vector<KFbxVector4> pointNormals;
  KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
  if (normals && normals->GetReferenceMode() == KFbxLayerElement::eDIRECT &&
      normals->GetMappingMode() == KFbxLayerElement::eBY_CONTROL_POINT)
    pointNormals = normals->GetDirectArray().items;
  // A count that differs from the control points falls back to asking the SDK for each corner's
  // normal.
  const bool byPoint = normals && int(pointNormals.size()) == points && points > 0;

  // Materials of the node's material element, found or added by name.
  std::vector<int32_t> materialMap;
  std::vector<int> layerMaterial;  // per polygon
  KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
  if (materials && materials->GetDirectArray().GetCount() > 0) {
    for (int k = 0; k < materials->GetDirectArray().GetCount(); ++k) {
      KFbxSurfaceMaterial* m = materials->GetDirectArray().GetAt(k);
      const char* name = m ? m->GetName() : "";
      int found = -1;
      for (int i = 0; i < mesh.Materials.count && found < 0; ++i)
        if (cStrEqual(mesh.Materials.items[i].Name.c_str(), name)) found = i;
      if (found < 0) {
        cMaterial fresh;
        fresh.Name = name;
        found = mesh.Materials.Add(fresh);
      }
      // Pushed for duplicates as well, so that the map stays parallel to the element's own list:
      // names A, B, A in an empty mesh give 0, 1, 0.
      materialMap.push_back(found);
    }
    const KFbxLayerElementArrayTemplate<int>& index = materials->GetIndexArray();
    if (materials->GetMappingMode() == KFbxLayerElement::eBY_POLYGON)
      for (int p = 0; p < polygons; ++p) layerMaterial.push_back(index.GetAt(p));
    else if (materials->GetMappingMode() == KFbxLayerElement::eALL_SAME)
      layerMaterial.assign(size_t(polygons), index.GetAt(0));
  }
  // Goes from polygon to layer index to mesh material; an absent or out-of-range index yields 0.
  // With a map of {2, 3}, layer index 1 gives 3 and layer index 5 gives 0.
  auto materialOf = [&](int p) -> int32_t {
    const int lm = p < int(layerMaterial.size()) ? layerMaterial[size_t(p)] : 0;
    return lm >= 0 && lm < int(materialMap.size()) ? materialMap[size_t(lm)] : 0;
  };

  // Colour maps: a material without one takes the texture of its first textured polygon.
  KFbxLayerElementTexture* textures = layer ? layer->GetTextures(KFbxLayerElement::eDIFFUSE_TEXTURES) : nullptr;
  if (materials && textures && textures->GetDirectArray().GetCount() > 0 && mesh.Materials.count > 0) {
    std::vector<cStr> files;
    for (int t = 0; t < textures->GetDirectArray().GetCount(); ++t) {
      KFbxTexture* texture = textures->GetDirectArray().GetAt(t);
      // A null texture still takes an entry, so the indices used below keep matching.
      files.emplace_back(texture ? texture->GetFileName() : "");
    }
    const KFbxLayerElement::EMappingMode mode = textures->GetMappingMode();
    if (mode == KFbxLayerElement::eBY_POLYGON || mode == KFbxLayerElement::eALL_SAME) {
      const KFbxLayerElementArrayTemplate<int>& index = textures->GetIndexArray();
      for (int p = 0; p < polygons; ++p) {
        const int t = index.GetAt(mode == KFbxLayerElement::eBY_POLYGON ? p : 0);
        const int32_t m = materialOf(p);
        if (t < 0 || t >= int(files.size()) || m < 0 || m >= mesh.Materials.count) continue;
        cTextureSlot& slot = mesh.Materials.items[m].Textures[0];
        if (slot.Name.IsEmpty()) slot.Name = files[size_t(t)];
      }
    }
  }

  const int node = mesh.Nodes.Add(cMeshNode(item.Node ? item.Node->GetName() : ""));

  const int uvOffset = mesh.TexCoords.count;
  KFbxVector2* uvs = nullptr;
  const int uvCount = fbx->GetTextureUV(&uvs, KFbxLayerElement::eDIFFUSE_TEXTURES);
  mesh.TexCoords.Reserve(uvOffset + uvCount);
  for (int i = 0; i < uvCount && uvs; ++i) mesh.TexCoords.Add(cVec2(float(uvs[i][0]), float(uvs[i][1])));

  const int firstPosition = mesh.Positions.count;
  std::vector<int32_t> pointMap(size_t(points > 0 ? points : 0));
  {
    // Welding is limited to one node, since coordinates are still local and equal values in two
    // nodes can end up in different places.
    std::unordered_map<PositionBits, int32_t, PositionBitsHash> weld;
    KFbxVector4* cp = fbx->GetControlPoints();
    for (int i = 0; i < points; ++i) {
      const cVec3 p{static_cast<float>(cp[i][0]), static_cast<float>(cp[i][1]), static_cast<float>(cp[i][2])};
      // The value stored is the index that the next Add will fill: with 10 positions present,
      // points A, B, A map to 10, 11, 10.
      auto [it, fresh] = weld.try_emplace(BitsOf(p), mesh.Positions.count);
      if (fresh) mesh.Positions.Add(p);
      pointMap[size_t(i)] = it->second;
    }
  }

  const int firstNormal = mesh.Normals.count;
  CornerWeld cornerWeld;
  for (int p = 0; p < polygons; ++p) {
    const int size = fbx->GetPolygonSize(p);
    // All corners are checked before the header goes in, because a header must be followed by
    // exactly Degree corner records.
    bool valid = size >= 3;
    for (int k = 0; k < size && valid; ++k) {
      const int v = fbx->GetPolygonVertex(p, k);
      valid = v >= 0 && v < points;
    }
    if (!valid) continue;  // only polygons of three or more corners on existing control points
    mesh.Polygons.Add(cPolyRecord(size, materialOf(p), node));
    for (int k = 0; k < size; ++k) {
      const int v = fbx->GetPolygonVertex(p, k);
      const int32_t position = pointMap[size_t(v)];
      const int uv = fbx->GetTextureUVIndex(p, k, KFbxLayerElement::eDIFFUSE_TEXTURES);
      // Indices are shifted past the earlier nodes' coordinates, so index 7 with an offset of 100
      // becomes 107.
      const int32_t texCoord = uv >= 0 && uv < uvCount ? uvOffset + uv : -1;
      int32_t normal = -1;
      KFbxVector4 n;
      bool has = true;
      if (byPoint)
        n = pointNormals[size_t(v)];
      else
        has = fbx->GetPolygonVertexNormal(p, k, n);
      if (has) {
        CornerKey key{float(n[0]), float(n[1]), float(n[2]), position};
        if (int32_t* found = cornerWeld.Find(key)) {
          normal = *found;
        } else {
          normal = mesh.Normals.Add(cVec3(key.x, key.y, key.z));
          cornerWeld.Add(key, normal);
        }
      }
      mesh.Polygons.Add(cPolyRecord(position, texCoord, normal));
    }
  }

  cMat4 matrix;
  FbxMatrixToFloats(item.Matrix, matrix);
  // Only this node's entries are transformed, from the sizes noted above; starting at 0 would move
  // the earlier nodes' points again.
  for (int i = firstPosition; i < mesh.Positions.count; ++i) mesh.Positions.items[i].TransformCoord(matrix);
  for (int i = firstNormal; i < mesh.Normals.count; ++i) mesh.Normals.items[i].TransformNormal(matrix);
}

}  // namespace

void cMeshFbx::ConvertScene(KFbxNode* root, cMesh& mesh) {
  std::vector<FbxMeshNode> nodes;
  FbxCollectMeshNodes(root, nodes);
  for (const FbxMeshNode& node : nodes) ConvertNode(node, mesh);
}

// The importer opens the file by its name; the bytes held in the cFile are not used.
cMesh* cMeshFbx::Decode(cFile* file) {
  if (!file) return nullptr;
  const char* name = file->name.c_str();
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  KFbxImporter* importer = manager->CreateImporter("");
  if (!importer) {
    manager->Destroy();
    cWarning("cMeshFbx::Decode(): Can't read file \"%s\": no importer.", name);
    return nullptr;
  }
  KFbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
  int format = -1;
  // If the format can't be detected, the binary FBX reader is tried.
  if (!registry->DetectReaderFileFormat(name, format))
    format = registry->FindReaderIDByDescription("FBX binary (*.fbx)");
  importer->SetFileFormat(format);
  KFbxScene* scene = manager->CreateScene("");
  KFbxNode* root = nullptr;
  if (importer->Initialize(name) && importer->Import(scene)) root = scene->GetRootNode();
  if (!root) {
    // Copied before Destroy, since the error text belongs to the importer, which goes with the
    // manager.
    const cStr why = *importer->GetLastErrorString() ? importer->GetLastErrorString() : "the scene has no root node";
    manager->Destroy();
    cWarning("cMeshFbx::Decode(): Can't read file \"%s\": %s.", name, why.c_str());
    return nullptr;
  }
  cMesh* mesh = new cMesh;
  ConvertScene(root, *mesh);
  // Polygons without a usable material refer to index 0, so the list must not stay empty.
  if (mesh->Materials.count == 0) mesh->Materials.Add(cMaterial());
  // The scene goes with its manager, so this has to wait until ConvertScene has copied everything.
  manager->Destroy();
  return mesh;
}

bool cMeshFbx::Encode(const cMesh*, cFile*) {
  cWarning("cMeshFbx::Encode(): FBX files can't be written.");
  return false;
}

}  // namespace comms
