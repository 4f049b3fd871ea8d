// TerrainRenderer: the engine's ground, reached through ActiveTerrain. One static instance is built before
// the entry point runs (world/TerrainInstaller.cpp) and publishes itself there.
//
// The terrain's square world rectangle is divided into a complete quadtree: a root, then 2 x 2, 4 x 4, ...
// grids down to TilesPerSide x TilesPerSide finest tiles (level 0 the finest; at most 16 levels, so
// TilesPerSide is a power of two up to 16384). Nodes are stored level by level, row by row. Each frame
// CollectVisible starts from the nodes of the level ForceLOD that lie around the frustum's footprint on
// z = 0, culls their boxes (grown by 64) against the frustum and descends until a node is far enough for its
// size (s^2 * LODTreshold < d^2 - s^2, d from the box centre to the camera); at most 16000 nodes a frame.
//
// The data source (ITerrainCore) builds a visible node's geometry into entries of a fixed pool of 2000
// primitives; an entry is reused round-robin once its owner was not served in the current frame. Entries
// are copied into one shared dynamic index buffer and one vertex buffer only when the render system says
// the data written under their stamps is gone, so an unchanged view uploads nothing; each patch becomes
// one queued draw call, flushed once per pass. When the source wants surfaces, a pool of 256 x 256 RGB565
// render targets ("Surface00" ...) is kept per node the same way.
//
// The render system calls only DeviceRestored on its clients: the renderer registers itself on its first
// pass and frees both caches there, so every node is rebuilt and uploaded again.
//
// Stage 1 of every ground draw is the shadow map with the shadow manager's texture matrix; with no map a
// black texel is bound (the ground multiplies by 1 - red, so black casts nothing).
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/kPropertyMap.h"
#include "scene/BasicNodes.h"
#include "math/IRenderSystem.h"
#include "math/AABoundBox.h"
#include "math/Frustum.h"
#include "math/Primitive.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "math/VertexFormat.h"

class ITerrainCore;

struct TerrainQuad {
  AABoundBox box = AABoundBox::null;
  uint16_t surface = 0xFFFF;
  uint16_t geometry[32] = {};
  int32_t geometryCount = 0;
  uint16_t level = 0;
  uint8_t invalid = 0;
  int32_t index = 0;
  int32_t lastFrame = 0;
  TerrainQuad* children[4] = {nullptr, nullptr, nullptr, nullptr};
  TerrainQuad* parent = nullptr;

  Rct GetRect() const { return Rct(box.minv.x, box.minv.y, box.maxv.x - box.minv.x, box.maxv.y - box.minv.y); }
};

struct TerrainLevel {
  int32_t first = 0;
  float cellWidth = 0.0f;
  float cellHeight = 0.0f;
  int32_t count = 0;
  int32_t perSide = 0;
};

struct SurfaceCacheEntry {
  int32_t texture = -1;
  int32_t owner = -1;
};

struct GeometryCacheEntry {
  Primitive patch;
  int32_t owner = -1;
  int32_t indexStamp = 0;
  int32_t vertexStamp = 0;
  int32_t firstIndex = 0;
  int32_t firstVertex = 0;
};

// Depth-first pre-order walk over the nodes whose rectangle overlaps a query rectangle.
class QuadIterator {
 public:
  QuadIterator(TerrainQuad* start, const Rct& query);
  bool Valid() const { return depth_ >= 0; }
  TerrainQuad* Current() const { return stack_[depth_]; }
  void Next();

 private:
  static constexpr int kMaxDepth = 16;
  Rct query_;
  TerrainQuad* stack_[kMaxDepth] = {};
  int counter_[kMaxDepth] = {};
  int depth_ = -1;
};

class TerrainRenderer : public IReflected, public ITerrain, public IDeviceClient {
 public:
  static constexpr int kMaxLevels = 16;
  static constexpr int kMaxVisible = 16000;
  static constexpr int kMaxTilesPerSide = 16384;
  static constexpr int kGeometryCacheSize = 2000;
  static constexpr int kSurfaceCacheSize = 96;
  // The node array's budget: 2048 tiles per side fit, 4096 and more are refused by Build.
  static constexpr size_t kMaxNodeBytes = size_t(2) << 30;

  TerrainRenderer();
  // ActiveTerrain is cleared when it is this renderer.
  ~TerrainRenderer() override;

  // --- IReflected ---
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "TerrainRenderer"; }
  // Stores TilesPerSide, rounded down to a power of two in 1 .. 16384; takes effect at the next Build.
  void SetTilesPerSide(int n) override;

  // --- ITerrain ---
  void Render() override;
  void InvalidateSurfaces(const Rct* rect) override;
  void InvalidateGeometry(const Rct* rect) override;
  void ResetBounds(const Rct* rect) override;
  void AddChangeCallback(TerrainChangeCallback callback) override;
  void SetForceLOD(int level) override { ForceLOD = level; }
  void SetCore(ITerrainCore* core) override;
  // A node array beyond the budget or that cannot be allocated keeps the old tree (logged).
  void Build(const Rct& rect) override;
  void SetLODTreshold(float t) override { LODTreshold = t; }
  Vector3D& GetNormal(Vector3D& out, float x, float y) override;
  Vector3D& GetAverageNormal(Vector3D& out, float x, float y, float radius) override;
  float GetHeight(float x, float y) override;
  void EditAt(int x, int y, float amount) override;
  void InitCaches() override;
  void SetDrawCulling(bool on) override { DrawCulling = on; }
  void SetDrawGeomCache(bool on) override { DrawGeomCache = on; }
  void SetDrawTexCache(bool on) override { DrawTexCache = on; }
  void ClearVisible() override { visibleCount_ = 0; }
  Primitive* AllocGeometry() override;
  void SetShowNormals(bool on) override { ShowNormals = on; }
  Rct& GetExtents(Rct& out) override {
    out = rect_;
    return out;
  }
  void DrawPatch(float x, float y, float sizeX, float sizeY, float angle, const float* uvRect, float pivotX,
                 float pivotY, int texture, uint32_t colour, bool additive) override;
  void FlushPatches() override;
  void SetShader(int shader) override { shaderOverride_ = shader; }
  bool PickScreen(int x, int y, Vector3D& out) override;
  bool PickRay(const Vector3D& origin, const Vector3D& dir, Vector3D& out) override;

  // --- IDeviceClient: both free every cache entry (the device buffers' contents are gone) ---
  void DeviceRestored() override;
  void DeviceLost() override;

  // The "Reset" method: every node rebuilds its geometry and surface when next seen.
  void Reset();
  void SetTextureCacheSize(int n);
  void SetGeometryCacheSize(int n);
  int GetTextureCacheSize() const { return int(surfaces_.size()); }
  int GetGeometryCacheSize() const { return int(geometry_.size()); }

  // --- Read access for the inspector, the tests and the bench ---
  int QuadsDrawn() const { return visibleCount_; }
  int LevelCount() const { return levelCount_; }
  int NodeCount() const { return int(nodes_.size()); }
  TerrainQuad* Node(int i) { return i >= 0 && i < int(nodes_.size()) ? &nodes_[size_t(i)] : nullptr; }
  const TerrainLevel& Level(int r) const { return levels_[r]; }
  TerrainQuad* const* Visible() const { return visible_; }
  const GeometryCacheEntry& GeometryEntry(int i) const { return geometry_[size_t(i)]; }
  const SurfaceCacheEntry& SurfaceEntry(int i) const { return surfaces_[size_t(i)]; }
  // The node of level entry r (0 the root's) containing the point; null outside.
  TerrainQuad* FindNode(int r, float px, float py);
  // Selection alone (the start of every Render).
  void CollectVisible();
  // Drops the buffers and the registration with the render system, for a render system that is replaced.
  void ForgetRenderSystem();
  // The batch of ground patches not drawn yet.
  static const Primitive& PatchBatch();

  // Reflected members.
  int32_t TexturesCreated = 0;
  int32_t GeomCreated = 0;
  int32_t ForceLOD = 0;
  bool ShowNormals = false;
  bool DrawCulling = false;
  bool DrawGeomCache = false;
  bool DrawTexCache = false;
  bool DrawAABBs = false;
  float NormalLen = 10.0f;
  int32_t TilesPerSide = 128;
  float OneTileSide = 512.0f;
  int32_t SegmentsPerTile = 8;
  float GroundHeight = 0.0f;
  float LODTreshold = 3.0f;
  float TopBand = 128.0f;
  float BottomBand = 256.0f;
  float LeftBand = 64.0f;
  float RightBand = 128.0f;
  float CullBand = 512.0f;

 private:
  void AddVisible(TerrainQuad* node);
  bool IsFarEnough(const TerrainQuad& node) const;
  // Calls fn on every node of every level overlapping the rectangle (null: every node).
  template <class Fn>
  void ForEachNodeIn(const Rct* rect, Fn fn);
  bool BuildQuadGeometry(TerrainQuad& node);
  int FindFreeGeometry();
  int FindFreeSurface();
  bool AssignSurface(TerrainQuad& node);
  void FreeNodeGeometry(TerrainQuad& node);
  int FrameCount() const;
  // Stage-1 texture of the pass: the shadow map, or the black texel.
  int ShadowStageTexture();
  void EnsureBuffers();
  void QueueDraws(int stage1);
  void DrawDebugViews();

  std::vector<TerrainQuad> nodes_;
  TerrainLevel levels_[kMaxLevels];
  int levelCount_ = 0;
  Rct rect_;
  TerrainQuad* visible_[kMaxVisible] = {};
  int visibleCount_ = 0;
  std::vector<TerrainChangeCallback> callbacks_;
  int32_t shaderOverride_ = -1;
  int32_t buildingNode_ = -1;
  int32_t indexBuffer_ = -1;
  int32_t vertexBuffer_ = -1;
  Vector3D cameraPos_{0.0f, 0.0f, 0.0f};
  Frustum frustum_;
  std::vector<SurfaceCacheEntry> surfaces_;
  std::vector<GeometryCacheEntry> geometry_;
  VertexDeclaration declaration_;
  int32_t declarationId_ = -1;
  ITerrainCore* core_ = nullptr;
  int32_t surfaceSide_ = 256;
  int32_t geometryCursor_ = 0;
  int32_t surfaceCursor_ = 0;
  // The render system the buffers, the black texel and the client registration belong to.
  IRenderSystem* renderSystem_ = nullptr;
  int32_t blackTexel_ = -1;
};

// The static renderer (null before it is built); ActiveTerrain points at it.
TerrainRenderer* GetTerrainRenderer();
