/*
 * Builds and walks a tree of meshes whose nodes are joined by named links. Transform hands world
 * matrices down to the meshes, while drawing and texture loading first flatten the tree with
 * CollectMeshes. Draw passes no matrix, so Transform has to run again after a link's placement
 * changes.
 */
#include "comms/cSceneNode.h"

#include "comms/cRenderMesh.h"
#include "comms/cText.h"

namespace comms {

cSceneNode::cSceneNode(cRenderMesh* mesh) : Mesh(mesh) {}

// Deleting a link's node runs this destructor for its subtree, so the tree is freed recursively; a
// null mesh or node is harmless.
cSceneNode::~cSceneNode() {
  delete Mesh;
  for (cSceneLink* link : Children) {
    delete link->Node;
    delete link;
  }
  Children.Free();
}

void cSceneNode::SetMesh(cRenderMesh* mesh) {
  // Without this test, setting the same mesh again would delete it and keep the dangling pointer.
  if (mesh == Mesh) return;
  delete Mesh;
  Mesh = mesh;
}

bool cSceneNode::AddChild(const char* name, cRenderMesh* mesh, const cVec3& scale, const cQuat& rotation,
                          const cVec3& translation) {
  return AddLink(name, new cSceneNode(mesh), scale, rotation, translation);
}

bool cSceneNode::AddLink(const char* name, cSceneNode* node, const cVec3& scale, const cQuat& rotation,
                         const cVec3& translation) {
  auto* link = new cSceneLink;
  link->Node = node;
  link->Name = name;
  link->Scale = scale;
  link->Rotation = rotation;
  link->Translation = translation;
  return Attach(link);
}

bool cSceneNode::Attach(cSceneLink* link) {
  Children.Add(link);
  return true;
}

cSceneLink* cSceneNode::Find(const char* name) const {
  // A link here beats a link of the same name deeper down, even one under an earlier child.
  for (cSceneLink* link : Children)
    if (cStrCompare(link->Name.c_str(), name) == 0) return link;
  for (cSceneLink* link : Children)
    if (link->Node)
      if (cSceneLink* found = link->Node->Find(name)) return found;
  return nullptr;
}

void cSceneNode::CollectMeshes(cList<cRenderMesh*>& meshes) const {
  if (Mesh) meshes.Add(Mesh);
  for (cSceneLink* link : Children)
    if (link->Node) link->Node->CollectMeshes(meshes);
}

void cSceneNode::Transform(const cMat4& world) {
  if (Mesh) Mesh->Transform(world);
  for (cSceneLink* link : Children) {
    if (!link->Node) continue;
    // Scale comes first, so it acts along the child's own axes before the rotation.
    const cMat4 scale = cMat4::FromMat3(cMat3Diagonal(link->Scale), cVec3Zero);
    const cMat4 local = cMat4Mul(cMat4Mul(scale, link->Rotation.ToMat4()), cMat4Translation(link->Translation));
    link->Node->Transform(cMat4Mul(world, local));
  }
}

void cSceneNode::LoadTextures() {
  cList<cRenderMesh*> meshes;
  CollectMeshes(meshes);
  for (cRenderMesh* mesh : meshes) mesh->Material.LoadTextures();
}

void cSceneNode::Draw() const {
  cList<cRenderMesh*> meshes;
  CollectMeshes(meshes);
  for (cRenderMesh* mesh : meshes) mesh->Draw();
}

void cSceneNode::DrawEdges(const cColor& colour, float width) const {
  cList<cRenderMesh*> meshes;
  CollectMeshes(meshes);
  for (cRenderMesh* mesh : meshes) mesh->DrawEdges(colour, width);
}

}  // namespace comms
