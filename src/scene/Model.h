// Model: the root of a model file's subtree ("MDEL"), its bounding box, its coarse occupancy boxes and its
// reload as a resource; FixupLoadedModel, the pass every freshly read model tree goes through; and
// ModelInstance, the per-placement record of the model cache (the world matrices of a model's transform
// nodes for one place, its animation with pose blending, its drawing and skeleton view).
//
// All placements of a model share one node tree; they differ only by the matrices an instance writes into
// the transform nodes before drawing (ComposeWorldTM off).
//
// Model record after the SNode part: u32 Word, BoundingBox min x, y, z, max x, y, z (f32) — 28 bytes.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/SNode.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kTimer.h"
#include "math/AABoundBox.h"
#include "math/Matrix4D.h"

class Skin;
class TransformNode;

class Model : public SNode, public IResource {
 public:
  Model() = default;
  const char* GetClassName() const override { return "Model"; }
  uint32_t GetClassID() const override { return MakeClassTag("MDEL"); }
  void Serialize(OutStream& s) override;
  // False when the 28 bytes are not all there.
  bool Unserialize(InStream& s) override;

  // Loads the file once: when Loaded is false, sets it and reloads. True when it was loaded already.
  virtual bool EnsureLoaded();
  // Reads FileName through the resource manager and takes the fixed-up tree's nodes as children. False when
  // the file is not found or yields no node (the model then keeps its children).
  bool Reload() override;
  // Releases the children and clears Loaded (so EnsureLoaded loads again); false for a childless node.
  bool Unload() override;
  // Up to 18 occupancy boxes over a 3 x 2 x 3 grid of BoundingBox; none for a skinned model.
  void BuildCellBoxes();

  std::string FileName;
  AABoundBox BoundingBox{0, 0, 0, 0, 0, 0};
  uint32_t Word = 0;
  bool Loaded = false;
  std::vector<AABoundBox> CellBoxes;
};

// The pass over a freshly read tree (root, the file's path): a Switch is returned untouched; otherwise the
// editor groups "textures", "cameras", "lights" and "devicestates" are dropped, skin bones become bone
// names, shared nodes get copies of their own, "#billboard" meshes are merged into "Billboards%d" impostor
// meshes (a new mesh whenever one would pass 65535 vertices), and a root that is not a Model, an Animation
// or a particle emitter is wrapped in a new Model and the file saved again in that form (the old file kept
// as "<name>_old.<ext>"; the new one written to a temporary file first, so a failed write keeps the
// original). Returns the root to use.
SNode* FixupLoadedModel(SNode* root, const char* path);
// The backup name of a re-saved file: "_old" before the extension.
std::string ModelBackupPath(const char* path);

// What the skeleton view asks of the editors: the node selected in the editor shell's node tree (null when
// none). Installed by the model editor's registration; without it no bone is highlighted. Returns the
// previous query.
using SelectedNodeQuery = IReflected* (*)();
SelectedNodeQuery SetSelectedNodeQuery(SelectedNodeQuery query);

class ModelInstance {
 public:
  // Empties the lists and records the transform nodes (with world matrices for `instance`) and skins of the
  // subtree; a Model root is loaded first.
  void Build(SNode* root, const Matrix4D& instance);
  // Poses the instance with the animation (null: the rest pose) under matrix m, blending from the previous
  // pose over `blendTime` seconds when the animation changes.
  void Animate(SNode* animation, const Matrix4D& m, float blendTime);
  // Writes the matrices into the nodes and renders the model with them (and the skeleton when ShowBones).
  void Draw();
  // LocalTM x parent's world of the entry of the node's name; identity for null, no name or not found.
  Matrix4D GetNodeTM(const SNode* node) const;

  SNode* ModelRoot = nullptr;
  std::vector<std::pair<TransformNode*, Matrix4D>> Nodes;
  std::vector<std::pair<Skin*, std::vector<int32_t>>> Skins;
  SNode* CurrentAnimation = nullptr;
  Timer BlendTimer;
  float BlendTime = 0.0f;
  bool Blending = false;
  bool FirstAnimation = true;
  Matrix4D InstanceTM = Matrix4D::identity;

 private:
  // Step 1 of the pose: every entry's world matrix from the nodes' local matrices.
  void ComputeMatrices(const Matrix4D& m, std::vector<Matrix4D>* out);
};

// A node of a class of another library, created by name, named and linked here (null while the class is
// not registered): the physics library's "JointCluster" and the world library's "ReflectionMap".
SNode* AddJointCluster(SNode* parent, const char* name);
SNode* AddReflectionMapChild(SNode* parent, const char* name);
