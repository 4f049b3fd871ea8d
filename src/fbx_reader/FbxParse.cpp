#include "fbx_reader/FbxReader.h"

#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <array>
#include <assimp/Importer.hpp>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/fbx/FbxKit.h"
#include "platform/fbx/FbxStructure.h"

// The parsing library checks its own invariants while it reads, and by default ends the process when one fails,
// which hostile bytes can make happen. A failed check becomes an exception instead, which the library's reading
// catches and reports as a file it cannot read. (This replaces the library's own definition of the function,
// which it calls through the dynamic symbol table.)
namespace Assimp {
void aiAssertViolation(const char* expression, const char* file, int line) {
  throw std::runtime_error(std::string("the parser's check \"") + (expression ? expression : "") + "\" failed (" +
                           (file ? file : "") + ":" + std::to_string(line) + ")");
}
}  // namespace Assimp

// The parsing library leaks some of its own objects when it gives up on a file. Leak checking (in sanitizer
// builds) passes over those; leaks of ours are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

KFbxXMatrix ToRowMatrix(const aiMatrix4x4& a) {
  // assimp keeps column vectors (translation in the fourth column): the row form is its transpose.
  KFbxXMatrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[c][r] = double(a[r][c]);
  return m;
}

struct BitsHash {
  size_t operator()(const std::array<uint32_t, 3>& k) const {
    return size_t(k[0]) * 73856093u ^ size_t(k[1]) * 19349663u ^ size_t(k[2]) * 83492791u;
  }
};

std::array<uint32_t, 3> Bits(float x, float y, float z) {
  std::array<uint32_t, 3> k;
  std::memcpy(&k[0], &x, 4);
  std::memcpy(&k[1], &y, 4);
  std::memcpy(&k[2], &z, 4);
  return k;
}

struct SceneBuilder {
  KFbxSdkManager& manager;
  const aiScene& scene;
  std::vector<KFbxSurfaceMaterial*> materials;  // per scene material
  std::vector<KFbxTexture*> textures;           // per scene material: its diffuse texture or null
  std::string error;

  bool BuildMaterials() {
    materials.assign(scene.mNumMaterials, nullptr);
    textures.assign(scene.mNumMaterials, nullptr);
    std::unordered_map<std::string, KFbxTexture*> byPath;
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
      const aiMaterial* m = scene.mMaterials[i];
      if (!m) continue;
      aiString name;
      m->Get(AI_MATKEY_NAME, name);
      // The stand-in material assimp gives meshes that have none is no material of the file.
      if (std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0) continue;
      int shading = 0;
      m->Get(AI_MATKEY_SHADING_MODEL, shading);
      const bool phong = shading == aiShadingMode_Phong || shading == aiShadingMode_Blinn;
      materials[i] = manager.CreateMaterial(name.C_Str(), phong);
      aiString path;
      // Embedded pictures ("*n") have no file to name.
      if (m->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS && path.length > 0 && path.C_Str()[0] != '*') {
        KFbxTexture*& t = byPath[path.C_Str()];
        if (!t) t = manager.CreateTexture(path.C_Str(), path.C_Str());
        textures[i] = t;
      }
    }
    return true;
  }

  // The meshes of one node as one FBX mesh with layer 0.
  bool BuildMesh(const aiNode& node, KFbxNode& target) {
    std::vector<const aiMesh*> meshes;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      if (node.mMeshes[i] >= scene.mNumMeshes || !scene.mMeshes[node.mMeshes[i]]) {
        error = "a node names a mesh that is not in the scene";
        return false;
      }
      meshes.push_back(scene.mMeshes[node.mMeshes[i]]);
    }
    KFbxMesh* mesh = manager.CreateMesh(node.mName.C_Str());
    KFbxLayer* layer = mesh->CreateLayer();
    bool allNormals = true;
    for (const aiMesh* m : meshes) allNormals = allNormals && m->mNormals;

    std::unordered_map<std::array<uint32_t, 3>, int, BitsHash> pointOf;
    std::unordered_map<uint64_t, int> uvOf;
    std::vector<KFbxVector4> cornerNormals;
    std::vector<int> cornerPoints;
    std::vector<KFbxSurfaceMaterial*> usedMaterials;
    std::vector<int> polygonMaterial;
    for (const aiMesh* m : meshes) {
      if (m->mMaterialIndex >= materials.size()) {
        error = "a mesh names a material that is not in the scene";
        return false;
      }
      KFbxSurfaceMaterial* material = materials[m->mMaterialIndex];
      int materialSlot = -1;
      for (size_t k = 0; k < usedMaterials.size(); ++k)
        if (usedMaterials[k] == material) materialSlot = int(k);
      if (materialSlot < 0 && material) {
        materialSlot = int(usedMaterials.size());
        usedMaterials.push_back(material);
      }
      const aiVector3D* uv = m->mTextureCoords[0];
      for (unsigned f = 0; f < m->mNumFaces; ++f) {
        const aiFace& face = m->mFaces[f];
        if (face.mNumIndices < 3 || !face.mIndices) continue;
        mesh->BeginPolygon();
        polygonMaterial.push_back(materialSlot);
        for (unsigned c = 0; c < face.mNumIndices; ++c) {
          const unsigned v = face.mIndices[c];
          if (v >= m->mNumVertices) {
            error = "a face names a vertex that is not in its mesh";
            return false;
          }
          const aiVector3D& p = m->mVertices[v];
          auto [it, fresh] = pointOf.try_emplace(Bits(p.x, p.y, p.z), mesh->GetControlPointsCount());
          if (fresh) {
            KFbxVector4 q;
            q[0] = p.x;
            q[1] = p.y;
            q[2] = p.z;
            mesh->AddControlPoint(q);
          }
          int uvIndex = -1;
          if (uv) {
            float uvf[2] = {uv[v].x, uv[v].y};
            uint64_t key;
            std::memcpy(&key, uvf, 8);
            auto [u, added] = uvOf.try_emplace(key, int(uvOf.size()));
            if (added) {
              KFbxVector2 t;
              t[0] = uvf[0];
              t[1] = uvf[1];
              mesh->AddTextureUV(t);
            }
            uvIndex = u->second;
          }
          mesh->AddPolygonCorner(it->second, uvIndex);
          cornerPoints.push_back(it->second);
          if (allNormals) {
            KFbxVector4 n;
            n[0] = m->mNormals[v].x;
            n[1] = m->mNormals[v].y;
            n[2] = m->mNormals[v].z;
            n[3] = 0;
            cornerNormals.push_back(n);
          }
        }
      }
    }

    if (allNormals && !cornerNormals.empty()) {
      // One normal per control point when every corner of a point agrees, else one per corner.
      const int points = mesh->GetControlPointsCount();
      std::vector<KFbxVector4> perPoint(static_cast<size_t>(points));
      std::vector<char> seen(static_cast<size_t>(points), 0);
      bool uniform = true;
      for (size_t i = 0; i < cornerPoints.size() && uniform; ++i) {
        const size_t p = size_t(cornerPoints[i]);
        if (!seen[p]) {
          seen[p] = 1;
          perPoint[p] = cornerNormals[i];
        } else {
          for (int k = 0; k < 3; ++k) uniform = uniform && perPoint[p][k] == cornerNormals[i][k];
        }
      }
      KFbxLayerElementNormal* normals = layer->CreateNormals();
      normals->SetReferenceMode(KFbxLayerElement::eDIRECT);
      normals->SetMappingMode(uniform ? KFbxLayerElement::eBY_CONTROL_POINT : KFbxLayerElement::eBY_POLYGON_VERTEX);
      normals->GetDirectArray().items = uniform ? perPoint : cornerNormals;
    }

    if (!usedMaterials.empty()) {
      KFbxLayerElementMaterial* element = layer->CreateMaterials();
      element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
      element->GetDirectArray().items = usedMaterials;
      if (usedMaterials.size() == 1) {
        element->SetMappingMode(KFbxLayerElement::eALL_SAME);
        element->GetIndexArray().Add(0);
      } else {
        element->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
        element->GetIndexArray().items = polygonMaterial;
      }
      // The diffuse texture of each polygon's material.
      std::vector<KFbxTexture*> used;
      std::vector<int> slotTexture(usedMaterials.size(), -1);  // per used material: its texture's index
      for (size_t k = 0; k < usedMaterials.size(); ++k) {
        KFbxTexture* t = nullptr;
        for (size_t i = 0; i < materials.size(); ++i)
          if (materials[i] == usedMaterials[k]) t = textures[i];
        if (!t) continue;
        for (size_t u = 0; u < used.size(); ++u)
          if (used[u] == t) slotTexture[k] = int(u);
        if (slotTexture[k] < 0) {
          slotTexture[k] = int(used.size());
          used.push_back(t);
        }
      }
      std::vector<int> polygonTexture;
      polygonTexture.reserve(polygonMaterial.size());
      for (int slot : polygonMaterial) polygonTexture.push_back(slot >= 0 ? slotTexture[size_t(slot)] : -1);
      if (!used.empty()) {
        KFbxLayerElementTexture* element = layer->CreateTextures(KFbxLayerElement::eDIFFUSE_TEXTURES);
        element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
        element->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
        element->GetDirectArray().items = used;
        element->GetIndexArray().items = polygonTexture;
      }
    }
    target.SetMesh(mesh);
    return true;
  }

  // The node tree below the scene's root, walked without recursion.
  KFbxNode* Build() {
    if (!scene.mRootNode) {
      error = "the scene has no root node";
      return nullptr;
    }
    if (!BuildMaterials()) return nullptr;
    struct Item {
      const aiNode* from;
      KFbxNode* parent;
    };
    KFbxNode* root = nullptr;
    std::vector<Item> stack{{scene.mRootNode, nullptr}};
    while (!stack.empty()) {
      const Item item = stack.back();
      stack.pop_back();
      KFbxNode* node = manager.CreateNode(item.from->mName.C_Str());
      const KFbxXMatrix local = ToRowMatrix(item.from->mTransformation);
      node->SetGlobal(item.parent ? local * item.parent->GetGlobalFromDefaultTake() : local);
      if (item.parent)
        item.parent->AddChild(node);
      else
        root = node;
      if (item.from->mNumMeshes && !BuildMesh(*item.from, *node)) return nullptr;
      // Pushed in reverse so that children are made (and attached) in their order.
      for (unsigned i = item.from->mNumChildren; i-- > 0;)
        if (item.from->mChildren && item.from->mChildren[i]) stack.push_back({item.from->mChildren[i], node});
    }
    return root;
  }
};

}  // namespace

namespace platform::fbx {

KFbxNode* ParseFbx(const char* data, size_t size, int format, KFbxSdkManager& manager, std::string& error) {
  error.clear();
  if (format != 0 && format != 1) {
    error = "unknown file format";
    return nullptr;
  }
  if (!HoldsFbxFormat(data, size, format)) {
    error = format == 0 ? "the file is not a binary FBX file" : "the file is not a text FBX file";
    return nullptr;
  }
  if (!CheckFbxStructure(data, size, format == 0, error)) return nullptr;
  Assimp::Importer reader;
  // Pivots folded into each node's own transform, so a model's node is a direct child of the root.
  reader.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  reader.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
  const aiScene* read = reader.ReadFileFromMemory(data, size, 0, "fbx");
  if (!read) {
    error = reader.GetErrorString();
    if (error.empty()) error = "the file cannot be parsed";
    return nullptr;
  }
  SceneBuilder builder{manager, *read, {}, {}, {}};
  KFbxNode* root = builder.Build();
  if (!root) error = builder.error;
  return root;
}

}  // namespace platform::fbx
