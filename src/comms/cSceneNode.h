// A scene tree of render meshes: a cSceneNode owns its mesh (may be null) and its links; a cSceneLink owns
// the node it leads to and places it with scale, rotation and translation relative to its parent.
// Destroying the root destroys the whole tree, so a node must be linked only once.
//
// A child's world matrix is cMat4Mul(parent world, local), with local = scale · rotation · translation
// (row vectors).
#pragma once
#include "comms/cColor.h"
#include "comms/cList.h"
#include "comms/cMatrix.h"
#include "comms/cQuat.h"
#include "comms/cStr.h"

namespace comms {

class cRenderMesh;
class cSceneNode;

struct cSceneLink {
  cSceneNode* Node = nullptr;  // owned
  cStr Name;
  cVec3 Scale{1, 1, 1};
  cQuat Rotation{0, 0, 0, 1};
  cVec3 Translation;
};

class cSceneNode {
 public:
  explicit cSceneNode(cRenderMesh* mesh);
  ~cSceneNode();
  cSceneNode(const cSceneNode&) = delete;
  cSceneNode& operator=(const cSceneNode&) = delete;

  // Destroys the current mesh, if any, and adopts the new one.
  void SetMesh(cRenderMesh* mesh);
  // A new link to a new node that adopts the mesh; true.
  bool AddChild(const char* name, cRenderMesh* mesh, const cVec3& scale, const cQuat& rotation,
                const cVec3& translation);
  // A new link that adopts an existing node; true.
  bool AddLink(const char* name, cSceneNode* node, const cVec3& scale, const cQuat& rotation,
               const cVec3& translation);
  // Appends a ready link (adopted); true.
  bool Attach(cSceneLink* link);
  // This node's links in order first, then each link's node in order, recursively; null when none matches.
  cSceneLink* Find(const char* name) const;
  // This node's mesh (when there is one), then the links' trees in order.
  void CollectMeshes(cList<cRenderMesh*>& meshes) const;
  void Transform(const cMat4& world);
  void LoadTextures();
  // Every mesh of the tree, own mesh first.
  void Draw() const;
  void DrawEdges(const cColor& colour, float width) const;

  cRenderMesh* Mesh = nullptr;
  cList<cSceneLink*> Children{32};
};

}  // namespace comms
