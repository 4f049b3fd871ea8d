// Fuzz target of the importer's reader of the FBX reader process's reply (platform/fbx/FbxReply.h): the reply
// comes from a process that ran a third-party parser on hostile bytes, so any bytes may arrive. They must:
//   - decode without crashing, without an assertion report, without leaking and without allocating for items
//     the bytes do not hold;
//   - when they decode, give a scene the codec converts to a mesh whose indexes all lie inside its lists, and
//     that written again as a reply decodes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "comms/cMesh.h"
#include "comms/cMeshFbx.h"
#include "FuzzSupport.h"
#include "platform/fbx/FbxKit.h"
#include "platform/fbx/FbxReply.h"

namespace {

void CheckIndexes(const comms::cMesh& m) {
  using fuzz_support::Check;
  const auto& p = m.Polygons;
  for (int h = 0; h < p.count; h += p.items[h].Degree + 1) {
    const comms::cPolyRecord& header = p.items[h];
    Check(header.Degree >= 3 && int64_t(h) + header.Degree < p.count, "polygon stream well formed");
    Check(header.Node >= 0 && header.Node < m.Nodes.count, "node index");
    Check(header.Material >= 0 && (m.Materials.count == 0 || header.Material < m.Materials.count), "material index");
    for (int c = 1; c <= header.Degree; ++c) {
      const comms::cPolyRecord& corner = p.items[h + c];
      Check(corner.Position >= 0 && corner.Position < m.Positions.count, "position index");
      Check(corner.TexCoord >= -1 && corner.TexCoord < m.TexCoords.count, "texture coordinate index");
      Check(corner.Normal >= -1 && corner.Normal < m.Normals.count, "normal index");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  std::string error;
  KFbxNode* root = platform::fbx::DecodeReply(reinterpret_cast<const char*>(data), size, *manager, error);
  fuzz_support::Check(root || !error.empty(), "a refused reply says why");
  if (root) {
    comms::cMesh mesh;
    comms::cMeshFbx::ConvertScene(root, mesh);
    CheckIndexes(mesh);
    const std::string again = platform::fbx::EncodeSceneReply(root);
    KFbxSdkManager* second = KFbxSdkManager::Create();
    fuzz_support::Check(platform::fbx::DecodeReply(again.data(), again.size(), *second, error) != nullptr,
                        "a decoded scene written again decodes");
    second->Destroy();
  }
  manager->Destroy();
  return 0;
}
