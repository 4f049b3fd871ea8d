// Geometry nodes that deform a mesh before drawing it.
//
// MorphedGeometry ("MGEO"): a Geometry with a second mesh, the base mesh, from which UpdateMesh derives the
// drawn mesh (Geometry::Mesh) every frame; its own UpdateMesh does nothing. Record: the Geometry record; the
// base mesh becomes a copy of the mesh read.
//
// Skin ("SKIN"): blends every base vertex from one to four bone matrices on the processor (the kernels of
// SkinningKernels.h). The bones are the transform nodes of the enclosing Model whose names the skin lists;
// palette[i] = bind[i] x the bone's world matrix of its last render. Record after the SNode part: the base
// mesh as a mesh record, u32 bone count and 12 floats per bind matrix, u32 name count and the names (u32
// length, bytes). Base meshes in the older weighted formats (VertexW1..W4) are converted to the kernels'
// layouts (formats 16..19) when read, and bone indices beyond the bind matrices are replaced by bone 0.
//
// SkinGPU ("SGPU"): leaves the blend to the current effect, which reads three constants per bone from
// "BonesArray" (256 constants, so at most 85 bones); its mesh lives in a StaticMesh in the packed layout of
// format 22: position; tangent word (tangent z, y, x as bytes, weight 0 in byte 3); normal word (normal z,
// y, x, byte 3 0xFF for a right-handed frame); index word (three times bone indices 0..2, weight 1 in byte
// 3); u, v. Record: as Skin, with the StaticMesh as the mesh record.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "math/Matrix4D.h"
#include "scene/Geometry.h"

class TransformNode;

class MorphedGeometry : public Geometry {
 public:
  // The Geometry members under this class's name, then "DisableMorphing".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "MorphedGeometry"; }
  uint32_t GetClassID() const override { return MakeClassTag("MGEO"); }
  // Children, Update, then the drawn mesh with the current shader and textures.
  void Render() override;
  bool Unserialize(InStream& s) override;

  void Update() {
    if (!DisableMorphing) UpdateMesh();
  }
  virtual void UpdateMesh() {}

  BaseMesh Base;
  bool DisableMorphing = false;
};

class Skin : public MorphedGeometry {
 public:
  Skin() = default;
  // Frees the palette; the bone nodes are not owned.
  ~Skin() override;

  // The MorphedGeometry members under this class's name, then "NumBones" (read only).
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Skin"; }
  uint32_t GetClassID() const override { return MakeClassTag("SKIN"); }
  // Skins the drawn mesh and queues it in world space (children are not rendered).
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // On the base mesh.
  void CalculateNormals() override;
  void FlipNormals() override;
  void SetStatic(bool) override {}
  void UpdateMesh() override;
  // The drawn mesh's box as the next blend poses it, found without drawing: the base mesh blended by the
  // palette of the bones' world matrices computed from their local matrices (the identity for a missing
  // bone), into a scratch copy; the drawn mesh is left as it is. The drawn mesh's box while morphing is off
  // or when there is nothing to blend.
  AABoundBox MeasureMesh() override;

  void AddBoneName(const char* boneName) { BoneNames.push_back(boneName ? boneName : ""); }
  // The last rendered world matrix of bone node i; the top of WorldTMStack for a bone that is missing or
  // out of range (the identity when the stack is empty).
  Matrix4D GetBoneTM(int32_t i) const;
  // Looks the bone names up in the enclosing Model ("Found unhosted skin." and false without one). True
  // when every name was found.
  bool ResolveBones();
  // Resolves when needed, then fills the palette for every bind matrix.
  void BuildPalette();
  // Sets the bind matrices (and reallocates the palette for them).
  void SetBindMatrices(const std::vector<Matrix4D>& binds);
  // The influences that the base mesh's format gives (0 for unweighted formats).
  static int32_t InfluencesOf(VertexFormat format);
  // Converts VertexW1..W4 vertices to formats 16..19 in place, and checks the bone indices of a weighted
  // mesh against `boneCount` (an index out of range becomes 0). False when the mesh is not weighted.
  static bool PrepareWeightedMesh(Primitive& mesh, int32_t boneCount, const char* skinName);

  Matrix4D* Palette = nullptr;
  std::vector<Matrix4D> BindTM;
  std::vector<std::string> BoneNames;
  std::vector<TransformNode*> BoneNodes;
  bool Resolved = false;
  int32_t Influences = 0;

 protected:
  // The drawn mesh for the base mesh: format 3, room for two more vertices, the base's indices.
  void PrepareDrawnMesh();
  void DrawWithTangents();
  // Appends the base mesh's indices to the shared static index buffer when its copy there is gone; false
  // without a buffer.
  bool UploadIndices(int32_t ib);
};

class SkinGPU : public Skin {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SkinGPU"; }
  uint32_t GetClassID() const override { return MakeClassTag("SGPU"); }
  // Uploads the palette to "BonesArray" and draws the static mesh with the current shader.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  int32_t BonesArray = -1;
  StaticMesh Packed;
};

// Most bones whose constants fit "BonesArray".
constexpr int32_t kMaxGPUBones = 85;

// Replaces every Skin of the subtree (not the SkinGPUs, not skins with more than kMaxGPUBones bones) by a
// SkinGPU; `changed` is set when one was replaced. Returns the node that takes the given node's place.
SNode* ConvertSkinsToGPU(SNode* node, bool& changed);
// Fills a new SkinGPU from a skin (its children are not carried over).
void BuildSkinGPU(Skin* skin, SkinGPU* gpu);
// The packed format-22 mesh of a weighted base mesh (formats 16..19): positions, packed weights and bone
// indices, tangent frames, the base's indices. Other formats give positions only.
void PackSkinMesh(const Primitive& base, int32_t influences, Primitive& packed);
// The byte of a weight: weight x 255 truncated, held to 0..255.
uint8_t WeightByte(float w);
