// cMeshFbx: the FBX mesh codec ("Fbx" in the codec registry); it reads and cannot write.
//
// The meshes attached directly below the scene's root node become one cMesh: one cMeshNode per mesh node (name
// only: the node's global matrix is applied to its positions and normals), positions merged only when exactly
// equal within one node, texture coordinates appended as the file gives them, one normal per distinct
// (position, normal) pair of a node, materials by name (a default material per distinct name; no setting of
// the file's materials is taken over), and a material's colour map from the diffuse texture of its first
// textured polygon. Deeper nodes and layers other than layer 0 are ignored. A file that cannot be read is
// refused with a warning.
#pragma once
#include <vector>

#include "comms/cIO.h"
#include "comms/cMatrix.h"
#include "platform/fbx/FbxKit.h"

namespace comms {

class cMesh;

class cMeshFbx : public cMeshCodec {
 public:
  // A new mesh, or null after a warning when the file cannot be read as FBX. Only the file's name is used: the
  // kit reads the file itself.
  cMesh* Decode(cFile* file) override;
  // Writing FBX is not supported: false, nothing written.
  bool Encode(const cMesh* mesh, cFile* file) override;
  bool CanEncode() override { return false; }
  bool CanDecode() override { return true; }

  // The meshes below the root node into the mesh (appended); the core of Decode.
  static void ConvertScene(KFbxNode* root, cMesh& mesh);
};

// A mesh node below the root: its global matrix, its mesh and the node.
struct FbxMeshNode {
  KFbxXMatrix Matrix;
  KFbxMesh* Mesh = nullptr;
  KFbxNode* Node = nullptr;
};

// Appends the direct children of the root that carry a mesh, in order.
void FbxCollectMeshNodes(KFbxNode* root, std::vector<FbxMeshNode>& list);
// Element (row i, column j) becomes float i * 4 + j, i.e. m.m[i][j].
void FbxMatrixToFloats(const KFbxXMatrix& matrix, cMat4& out);

}  // namespace comms
