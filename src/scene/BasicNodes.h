// The engine core's small node classes, used by the scene graph, the model files and the editors:
//   Group      "GRUP"  a plain grouping node
//   Locator    "LCTR"  a transform node without data of its own (its matrix applies to its subtree)
//   Bone       "BONE"  a transform node whose matrix is not applied while rendering
//   Switch     "SWIT"  renders one child at a time, whatever that child's Invisible flag
//   ZBias      "ZBIA"  renders its subtree with the current camera's depth bias
//   FieldPatch "FPAT"  a field of patches laid on the terrain
//   Background "VPRT"  sets the viewport and clears the frame (no children rendered)
//
// Record payloads after the SNode part (little-endian): Switch i32 activeChild; ZBias f32 bias; FieldPatch
// i32 patchesW, i32 patchesH, f32 width, f32 height, f32 age; Background f32 x, y, width, height, u32
// clearFlags, u32 backColor. Locator and Bone store what a transform node stores; Group nothing more.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/SNode.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "scene/TransformNode.h"

class Group : public SNode {
 public:
  // Members: the SNode ones, then the method "AttachEffect".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Group"; }
  uint32_t GetClassID() const override { return MakeClassTag("GRUP"); }
  // Links a new attached-effect node named "Effect" (nothing while that class is not registered).
  void AttachEffect();
};

class Locator : public TransformNode {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Locator"; }
  uint32_t GetClassID() const override { return MakeClassTag("LCTR"); }
};

class Bone : public TransformNode {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Bone"; }
  uint32_t GetClassID() const override { return MakeClassTag("BONE"); }
  // The children as SNode renders them: the bone's own matrix is not applied.
  void Render() override;
};

class Switch : public SNode {
 public:
  // Members: the SNode ones, then the property "ActiveChild" ("int").
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Switch"; }
  uint32_t GetClassID() const override { return MakeClassTag("SWIT"); }
  // Renders only the active child, when there is one at that index, even when it is flagged invisible.
  void Render() override;
  void Serialize(OutStream& s) override;
  // Stores activeChild as read; the children keep the flags of their own records.
  bool Unserialize(InStream& s) override;

  // Nothing happens for the current index, an index below -1 or not below the child count, or while the
  // current index is itself not below the child count. Otherwise the previous active child is flagged
  // invisible, the new one (unless -1) loses the flag and gets OnActivate.
  void SetActiveChild(int32_t a);
  int32_t GetActiveChild() const { return activeChild; }

  int32_t activeChild = -1;
};

class ZBias : public SNode {
 public:
  // Members: the SNode ones, then the field "Bias" ("float").
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ZBias"; }
  uint32_t GetClassID() const override { return MakeClassTag("ZBIA"); }
  // Without a current camera nothing is rendered. Otherwise the camera's projection, after its depth-bias
  // shift, is set as the render system's projection around the children, and restored after them.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  float bias = 5.0e-7f;
};

// The batch that FieldPatch fills: the world renderer supplies it (its vertex layout, texture and shader).
class IFieldPatchMesh {
 public:
  virtual ~IFieldPatchMesh() = default;
  // Corners in order; false when the mesh has no room for another patch.
  virtual bool AddPatch(const Vector3D corners[4], float age, float scale) = 0;
  // Draws what was added and empties the mesh.
  virtual void Flush() = 0;
};
using FieldPatchMeshFactory = IFieldPatchMesh* (*)();
// Installed by the world renderer; each FieldPatch made afterwards owns one mesh from it (none before).
void SetFieldPatchMeshFactory(FieldPatchMeshFactory factory);
// The terrain height at a ground point; installed by the terrain renderer, 0 while none is installed.
using TerrainHeightQuery = float (*)(float x, float y);
void SetTerrainHeightQuery(TerrainHeightQuery query);
// The installed query, null while there is no terrain.
TerrainHeightQuery GetTerrainHeightQuery();

class ITerrainCore;
class Primitive;

// Called with the rectangle of a finest ground tile whose geometry was invalidated.
using TerrainChangeCallback = void (*)(const Rct* rect);

// The ground of the world as the terrain renderer answers it (height is z). The world renderer sets
// ActiveTerrain; it is null while there is none, and its users then treat the world as having no ground.
// Operations in slot order. GetHeight and GetNormal are required; the others answer their neutral value
// (nothing, false, null) unless the implementation replaces them, so test doubles override only what
// they model.
class ITerrain {
 public:
  // The frame pass: selects, builds, uploads and draws the visible ground.
  virtual void Render() {}
  // Free the surfaces / the geometry of every node overlapping the rectangle (null: every node).
  virtual void InvalidateSurfaces(const Rct*) {}
  virtual void InvalidateGeometry(const Rct*) {}
  // Node boxes overlapping the rectangle (null: all) get the z range -1000..3000.
  virtual void ResetBounds(const Rct*) {}
  virtual void AddChangeCallback(TerrainChangeCallback) {}
  virtual void SetForceLOD(int) {}
  // The data source of heights, normals and node geometry.
  virtual void SetCore(ITerrainCore*) {}
  // Rebuilds the quadtree over the rectangle.
  virtual void Build(const Rct&) {}
  virtual void SetTilesPerSide(int) {}
  virtual void SetLODTreshold(float) {}
  // The ground's unit normal at a world position, written to `out`; answers `out`.
  virtual Vector3D& GetNormal(Vector3D& out, float x, float y) = 0;
  // The mean normal over the square from (x, y) to (x + 2 radius, y + 2 radius).
  virtual Vector3D& GetAverageNormal(Vector3D& out, float x, float y, float) { return GetNormal(out, x, y); }
  // The ground's height at a world position.
  virtual float GetHeight(float x, float y) = 0;
  virtual void EditAt(int, int, float) {}
  virtual void InitCaches() {}
  virtual void SetDrawCulling(bool) {}
  virtual void SetDrawGeomCache(bool) {}
  virtual void SetDrawTexCache(bool) {}
  virtual void ClearVisible() {}
  // A free geometry entry for the node being built (the data source calls it); null when none.
  virtual Primitive* AllocGeometry() { return nullptr; }
  virtual void SetShowNormals(bool) {}
  // The terrain's world rectangle, written to `out`; answers `out`.
  virtual Rct& GetExtents(Rct& out) { return out; }
  // Appends a textured, tinted ground patch to the batch: centre (x, y), size, turn in degrees, texture
  // rectangle {uMin, vMin, uSize, vSize}, pivot fractions, texture, colour, additive or multiplicative.
  virtual void DrawPatch(float, float, float, float, float, const float*, float, float, int, uint32_t, bool) {}
  virtual void FlushPatches() {}
  // Shader drawn in place of every patch's own (-1: none).
  virtual void SetShader(int) {}
  // The ground point under a screen point of the current camera / along a ray; false when none.
  virtual bool PickScreen(int, int, Vector3D&) { return false; }
  virtual bool PickRay(const Vector3D&, const Vector3D&, Vector3D&) { return false; }

 protected:
  ~ITerrain() = default;
};
inline ITerrain* ActiveTerrain = nullptr;

class FieldPatch : public SNode {
 public:
  FieldPatch();
  // Destroys the patch mesh.
  ~FieldPatch() override;
  // Members: the SNode ones, then "PatchesW", "PatchesH" ("int"), "Width", "Height", "Age" ("float").
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "FieldPatch"; }
  uint32_t GetClassID() const override { return MakeClassTag("FPAT"); }
  // Lays patchesW x patchesH patches, turned by 45 degrees, around the translation of the current world
  // matrix, each corner on the terrain, and draws them.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  IFieldPatchMesh* mesh = nullptr;
  int32_t patchesW = 8;
  int32_t patchesH = 8;
  float width = 500.0f;
  float height = 500.0f;
  float age = 1.0f;
};

// Bits of Background::clearFlags.
enum : uint32_t {
  BACKGROUND_CLEAR_COLOR = 0x1,
  BACKGROUND_CLEAR_DEPTH = 0x2,
  BACKGROUND_CLEAR_STENCIL = 0x4,
  // The rectangle is given for a 1024 x 768 screen and scales with the current viewport.
  BACKGROUND_SCALED = 0x8,
};

class Background : public SNode {
 public:
  // Members: the SNode ones, then "Left", "Top", "Width", "Height" ("float"), "Back Color" ("color") and the
  // properties "Clear Color", "Clear Depth", "Clear Stencil" ("bool").
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Background"; }
  uint32_t GetClassID() const override { return MakeClassTag("VPRT"); }
  // Sets the viewport to the (possibly scaled) rectangle and clears what the flags ask for. No children.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  Rct rect{0.0f, 0.0f, 1024.0f, 768.0f};
  uint32_t clearFlags = BACKGROUND_SCALED;
  uint32_t backColor = 0;
};

bool RegisterGroupClass();
bool RegisterLocatorClass();
bool RegisterBoneClass();
bool RegisterSwitchClass();
bool RegisterZBiasClass();
bool RegisterFieldPatchClass();
bool RegisterBackgroundClass();
