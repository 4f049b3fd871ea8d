// The terrain renderer's construction, caches, frame pass, debug views and reflected members (the
// quadtree is in TerrainQuadtree.cpp, patches and picking in TerrainPatches.cpp).
#include "world/TerrainRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/IShadowManager.h"
#include "math/DrawCall.h"
#include "math/Gizmo.h"
#include "math/ICamera.h"
#include "math/Plane.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "scene/SceneEnums.h"
#include "world/TerrainCore.h"
#include "world/WorldPasses.h"

namespace {

// Creation arguments of the surface textures: RGB565 (format 4), one level, the default pool, render target.
constexpr int kSurfaceFormat = 4;
// The shared dynamic buffers: 2 MB of 16-bit indices, 16 MB of vertices.
constexpr int kIndexBufferBytes = 0x200000;
constexpr int kVertexBufferBytes = 0x1000000;
// Indices a single ground draw may use.
constexpr int kMaxDrawIndices = 300000;

}  // namespace

TerrainRenderer::TerrainRenderer() {
  ActiveTerrain = this;
  SetCore(&TheDefaultTerrainCore());
  // The steps depend on each other: the tile count fixes the size of the square, which is centred
  // on the origin, and both Build and the core take that square.
  SetTilesPerSide(128);
  const float a = float(TilesPerSide) * OneTileSide;
  const Rct whole(-a / 2, -a / 2, a, a);
  Build(whole);
  core_->SetExtents(whole);
  core_->GetVertexDeclaration(declaration_);
}

TerrainRenderer::~TerrainRenderer() {
  // A renderer made later has taken over ActiveTerrain and must keep it.
  if (ActiveTerrain == this) ActiveTerrain = nullptr;
}

TerrainRenderer* GetTerrainRenderer() {
  // Made on the first call and never deleted, so it stays usable while other statics are destroyed
  // at exit.
  static TerrainRenderer* renderer = new TerrainRenderer;
  return renderer;
}

// ---- Data source ----

// The declaration is registered by the next pass, on a running device: the renderer is built before the
// render system registers its own formats in order, and registering first would shift their ids.
void TerrainRenderer::SetCore(ITerrainCore* core) {
  // core_ is used without a null test elsewhere, so null is refused here. Patches already cached
  // from the former core stay until they are invalidated.
  if (!core) return;
  core_ = core;
  core_->GetVertexDeclaration(declaration_);
  declarationId_ = -1;
}

Vector3D& TerrainRenderer::GetNormal(Vector3D& out, float x, float y) { return core_->GetNormal(out, x, y); }

Vector3D& TerrainRenderer::GetAverageNormal(Vector3D& out, float x, float y, float radius) {
  return core_->GetAverageNormal(out, x, y, radius);
}

float TerrainRenderer::GetHeight(float x, float y) { return core_->GetHeight(x, y); }

void TerrainRenderer::EditAt(int x, int y, float amount) { core_->EditAt(float(x), float(y), amount); }

// ---- Caches ----

void TerrainRenderer::InitCaches() {
  if (core_->HasSurfaces()) SetTextureCacheSize(kSurfaceCacheSize);
  SetGeometryCacheSize(kGeometryCacheSize);
  // Build leaves the boxes flat at z 0, too thin to cull hilly ground by.
  ResetBounds(nullptr);
}

void TerrainRenderer::SetTextureCacheSize(int n) {
  // Must come first: nodes hold positions in surfaces_, which would name other entries after the
  // list is refilled.
  InvalidateSurfaces(nullptr);
  surfaces_.clear();
  if (n < 0) n = 0;
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Surface%02d", i);
    const int id = IRS ? IRS->CreateTexture(name, surfaceSide_, surfaceSide_, kSurfaceFormat, 1, 2, true, 0, false) : -1;
    surfaces_.push_back(SurfaceCacheEntry{id, -1});
  }
  surfaceCursor_ = 0;
}

void TerrainRenderer::SetGeometryCacheSize(int n) {
  InvalidateGeometry(nullptr);
  geometry_.clear();
  if (n < 0) n = 0;
  geometry_.resize(size_t(n));
  geometryCursor_ = 0;
}

void TerrainRenderer::Reset() {
  InvalidateGeometry(nullptr);
  InvalidateSurfaces(nullptr);
}

int TerrainRenderer::FrameCount() const { return IRS ? IRS->GetFrameCount() : 0; }

Primitive* TerrainRenderer::AllocGeometry() {
  // buildingNode_ is set while BuildQuadGeometry runs the core's CreateGeometry, so a call at
  // another time gets null.
  if (buildingNode_ < 0 || buildingNode_ >= int(nodes_.size())) return nullptr;
  TerrainQuad& node = nodes_[size_t(buildingNode_)];
  // Stamped before the search, or FindFreeGeometry could take back the patches this same node
  // received a moment ago.
  node.lastFrame = FrameCount();
  const int g = FindFreeGeometry();
  if (g < 0 || g >= int(geometry_.size())) return nullptr;
  GeometryCacheEntry& e = geometry_[size_t(g)];
  // The stamps belong to the former owner's data; kept, they could make QueueDraws draw its old
  // copy from the shared buffers.
  e.indexStamp = e.vertexStamp = 0;
  e.owner = buildingNode_;
  if (node.geometryCount < 32) node.geometry[node.geometryCount++] = uint16_t(g);
  return &e.patch;
}

// Goes round the cache from the last position and takes the first entry that is unowned or whose
// owner was not used this frame. The owner then loses its whole set, since geometryCount 0 is what
// makes Render rebuild it. The answer is -1 when all entries are in use this frame; an empty cache
// skips the loop and its modulo.
int TerrainRenderer::FindFreeGeometry() {
  const int n = int(geometry_.size());
  const int frame = FrameCount();
  for (int tries = 0; tries < n; ++tries) {
    geometryCursor_ = (geometryCursor_ + 1) % n;
    GeometryCacheEntry& e = geometry_[size_t(geometryCursor_)];
    if (e.owner < 0) return geometryCursor_;
    TerrainQuad& owner = nodes_[size_t(e.owner)];
    if (owner.lastFrame != frame) {
      FreeNodeGeometry(owner);
      return geometryCursor_;
    }
  }
  return -1;
}

int TerrainRenderer::FindFreeSurface() {
  const int n = int(surfaces_.size());
  const int frame = FrameCount();
  for (int tries = 0; tries < n; ++tries) {
    surfaceCursor_ = (surfaceCursor_ + 1) % n;
    SurfaceCacheEntry& e = surfaces_[size_t(surfaceCursor_)];
    if (e.owner < 0) return surfaceCursor_;
    TerrainQuad& owner = nodes_[size_t(e.owner)];
    if (owner.lastFrame != frame) {
      // Without this the former owner would go on drawing with a texture that now shows another
      // place.
      owner.surface = 0xFFFF;
      e.owner = -1;
      return surfaceCursor_;
    }
  }
  return -1;
}

bool TerrainRenderer::AssignSurface(TerrainQuad& node) {
  const int s = FindFreeSurface();
  bool ok = false;
  if (s >= 0 && s < int(surfaces_.size())) {
    ++TexturesCreated;
    surfaces_[size_t(s)].owner = node.index;
    ok = core_->RenderSurface(surfaces_[size_t(s)].texture, node.GetRect());
    if (!ok) surfaces_[size_t(s)].owner = -1;
  }
  if (!ok) {
    // QueueDraws skips the node for this frame; AddVisible clears the mark at the next selection
    // and, the surface still being 0xFFFF, Render tries again.
    node.invalid = 1;
    return false;
  }
  node.surface = uint16_t(s);
  node.lastFrame = FrameCount();
  return true;
}

bool TerrainRenderer::BuildQuadGeometry(TerrainQuad& node) {
  buildingNode_ = node.index;
  const Rct r = node.GetRect();
  const bool ok = core_->CreateGeometry(r, node.level);
  buildingNode_ = -1;
  if (!ok || node.geometryCount == 0) return false;
  bool any = false;
  float z0 = 0.0f, z1 = 0.0f;
  for (int k = 0; k < node.geometryCount; ++k) {
    const Primitive& patch = geometry_[node.geometry[k]].patch;
    if (patch.getNVert() == 0) continue;
    const AABoundBox b = patch.GetAABB();
    // The first patch with vertices sets the range and later ones widen it: 10..40 and -5..20 give
    // -5..40. Without such a patch the box stays as it was, and x and y keep the node's rectangle
    // throughout.
    z0 = any ? std::min(z0, b.minv.z) : b.minv.z;
    z1 = any ? std::max(z1, b.maxv.z) : b.maxv.z;
    any = true;
  }
  if (any) node.box = AABoundBox(r, z0, z1);
  return true;
}

// ---- Device ----

void TerrainRenderer::DeviceRestored() {
  InvalidateGeometry(nullptr);
  // The surfaces are render targets in the default pool, whose content does not survive a device
  // reset, so they have to be rendered again.
  InvalidateSurfaces(nullptr);
}

void TerrainRenderer::DeviceLost() { DeviceRestored(); }

void TerrainRenderer::ForgetRenderSystem() {
  renderSystem_ = nullptr;
  // Nothing is released: the ids belong to the render system being dropped. To EnsureBuffers and
  // ShadowStageTexture, -1 means not yet created.
  indexBuffer_ = vertexBuffer_ = -1;
  declarationId_ = -1;
  blackTexel_ = -1;
}

void TerrainRenderer::EnsureBuffers() {
  if (renderSystem_ != IRS) {
    // A render system seen for the first time: register for its restored devices, drop ids of another.
    ForgetRenderSystem();
    renderSystem_ = IRS;
    IRS->AddDeviceClient(this);
  }
  if (indexBuffer_ < 0) indexBuffer_ = IRS->CreateIB("TerrainRenderer", kIndexBufferBytes, 0, true);
  if (declarationId_ < 0) declarationId_ = IRS->RegisterVertexFormat(declaration_);
  // The vertex buffer needs the declaration id, so it comes after the registration.
  if (vertexBuffer_ < 0) vertexBuffer_ = IRS->CreateVB("TerrainRenderer", kVertexBufferBytes, declarationId_, true);
}

int TerrainRenderer::ShadowStageTexture() {
  IShadowManager* shadows = ActiveShadowManager;
  const int map = shadows ? shadows->GetShadowMap() : -1;
  if (map >= 0) {
    if (const Matrix4D* tm = shadows->GetShadowTextureTM()) IRS->SetTextureTM(*tm, 1);
    return map;
  }
  // No map: a black texel, which the ground reads as "not darkened".
  if (blackTexel_ < 0) blackTexel_ = OneTexelTexture("TerrainNoShadow", 0xFF000000u);
  return blackTexel_;
}

// ---- Frame pass ----

void TerrainRenderer::Render() {
  // Covers a first pass that comes before InitCaches.
  if (surfaces_.empty() && core_->HasSurfaces()) SetTextureCacheSize(kSurfaceCacheSize);
  if (geometry_.empty()) {
    SetGeometryCacheSize(kGeometryCacheSize);
    ResetBounds(nullptr);
  }
  TexturesCreated = 0;
  GeomCreated = 0;
  CollectVisible();
  if (!IRS) return;
  EnsureBuffers();

  // Kept because rendering surfaces may change the viewport; it is put back before the ground is
  // drawn.
  const Rct viewport = IRS->GetViewport();
  const int frame = IRS->GetFrameCount();
  for (int i = 0; i < visibleCount_; ++i) {
    TerrainQuad& node = *visible_[i];
    // Nodes are stamped one by one, so building one may take patches from a visible node further
    // on. That node then has geometryCount 0 at its turn and is built again.
    if (node.geometryCount == 0) {
      if (!BuildQuadGeometry(node)) node.invalid = 1;
      ++GeomCreated;
    }
    node.lastFrame = frame;
  }
  // Runs after the loop above has stamped all visible nodes, so FindFreeSurface cannot take a
  // surface away from a node drawn in this frame.
  if (core_->HasSurfaces())
    for (int i = 0; i < visibleCount_; ++i)
      if (visible_[i]->surface == 0xFFFF) AssignSurface(*visible_[i]);
  IRS->SetViewport(&viewport, 0.0f, 1.0f, false);

  QueueDraws(ShadowStageTexture());
  IRS->FlushDrawCalls();
  DrawDebugViews();
}

void TerrainRenderer::QueueDraws(int stage1) {
  IRS->SetIB(indexBuffer_);
  IRS->SetVB(vertexBuffer_, declarationId_, 0, 1);
  IRS->SetShader(-1, 0);
  const int stride = int(declaration_.stride);
  for (int i = 0; i < visibleCount_; ++i) {
    TerrainQuad& node = *visible_[i];
    if (node.invalid) continue;
    int stage0 = -1;
    const bool hasSurface = node.surface != 0xFFFF && node.surface < surfaces_.size();
    if (hasSurface) stage0 = surfaces_[node.surface].texture;
    for (int k = 0; k < node.geometryCount; ++k) {
      GeometryCacheEntry& e = geometry_[node.geometry[k]];
      Primitive& patch = e.patch;
      // Without a surface of its own, the node draws each patch with that patch's texture.
      if (!hasSurface) stage0 = patch.getTexture(0);
      const int nInd = patch.getNInd(), nVert = patch.getNVert();
      if (nVert == 0) continue;
      // A patch is copied into the shared buffers only when its stamp has expired; otherwise the
      // range from an earlier frame is drawn again.
      if (!IRS->IsIBStampValid(indexBuffer_, e.indexStamp)) {
        if (void* p = IRS->AppendIB(indexBuffer_, nInd, &e.firstIndex, &e.indexStamp)) {
          std::memcpy(p, patch.getIndices(), size_t(nInd) * 2);
          IRS->UnlockIB(indexBuffer_);
        }
      }
      if (!IRS->IsVBStampValid(vertexBuffer_, e.vertexStamp)) {
        if (void* p = IRS->AppendVB(vertexBuffer_, nVert, &e.firstVertex, &e.vertexStamp)) {
          // The byte count uses the declaration's stride, so the core's patches must have vertices
          // of exactly that size.
          std::memcpy(p, patch.getVertexData(), size_t(nVert) * size_t(stride));
          IRS->UnlockVB(vertexBuffer_);
        }
      }
      DrawCall* dc = IRS->AllocDrawCall();
      if (!dc) continue;
      dc->shader = shaderOverride_ != -1 ? shaderOverride_ : patch.getShader();
      dc->textures[0] = stage0;
      dc->textures[1] = stage1;
      dc->textures[2] = patch.getTexture(2);
      dc->vertexBuffer = vertexBuffer_;
      // The indices are copied unchanged and count from the patch's first vertex, so the draw must
      // add this offset. This is what lets 16-bit indices reach across a 16 MB buffer.
      dc->firstVertex = e.firstVertex;
      dc->vertexCount = nVert;
      dc->indexBuffer = indexBuffer_;
      dc->startIndex = e.firstIndex;
      dc->indexCount = std::min(nInd, kMaxDrawIndices);
      dc->vertexFormat = declarationId_;
      dc->label = "Terrain";
      // Patches are in world coordinates, whatever world transform the scene left current.
      dc->hasWorld = true;
      dc->world = Matrix4D::identity;
    }
  }
}

// ---- Debug views ----

namespace {

// The world rectangle r scaled into the 256 x 256 map at (0, 256) of the screen.
Rct MapRect(const Rct& world, const Rct& r) {
  // One scale serves both axes. For a world 2000 wide starting at x -1000, the scale is 0.128 and
  // x 0 lands at 128.
  const float s = 256.0f / world.w;
  return Rct(0.0f + (r.x - world.x) * s, 256.0f + (r.y - world.y) * s, r.w * s, r.h * s);
}

}  // namespace

void TerrainRenderer::DrawDebugViews() {
  if (nodes_.empty()) return;
  const Rct world = nodes_[0].GetRect();
  const Rct map(0.0f, 256.0f, 256.0f, 256.0f);
  if (DrawAABBs) {
    for (int i = 0; i < visibleCount_; ++i) DrawAABB(visible_[i]->box, 0x220000FF, 0);
    IRS->ResetWorldTM();
    rsFlushLines3D(true);
  }
  // Both caches have an owner in their entries, so one generic lambda paints either. A node with
  // several patches is painted once for each.
  auto cacheMap = [&](auto& cache, uint32_t fill, uint32_t frame, float grow) {
    rsRect(map, 0.0f, 0x220000FF);
    for (auto& e : cache) {
      if (e.owner < 0 || e.owner >= int(nodes_.size())) continue;
      Rct r = MapRect(world, nodes_[size_t(e.owner)].GetRect());
      r.Inflate(grow);
      rsRect(r, 0.0f, fill);
      rsFrame(r, 0.0f, frame);
    }
    rsFlushPoly2D(true);
    rsFlushLines2D(true);
  };
  if (DrawGeomCache) cacheMap(geometry_, 0x33FFFFFF, 0x99FFFFFF, 0.0f);
  if (DrawTexCache) cacheMap(surfaces_, 0x33FFFF00, 0x99FFFF00, 1.0f);
  if (DrawCulling) {
    const Rct saved = IRS->GetViewport();
    IRS->SetViewport(&map, 0.0f, 1.0f, false);
    rsRect(map, 0.0f, 0x220000FF);
    for (int i = 0; i < visibleCount_; ++i) {
      const Rct r = MapRect(world, visible_[i]->GetRect());
      rsRect(r, 0.0f, 0x33FF5555);
      rsFrame(r, 0.0f, 0x99FF5555);
    }
    if (ICamera* camera = GetCurrentCamera()) {
      Vector3D points[12];
      const int n = camera->GetFrustum().Intersection(Plane::xOy, points);
      for (int i = 0; i < n; ++i) {
        const Rct a = MapRect(world, Rct(points[i].x, points[i].y, 0.0f, 0.0f));
        // The modulo joins the last point to the first and closes the outline; with no points the
        // loop does not run.
        const Rct b = MapRect(world, Rct(points[(i + 1) % n].x, points[(i + 1) % n].y, 0.0f, 0.0f));
        rsLine(a.x, a.y, b.x, b.y, 0.0f, 0xFF00FF00);
      }
    }
    rsFlushPoly2D(true);
    rsFlushLines2D(true);
    // Comes after the flushes, since the queued shapes have to be drawn with the map's viewport.
    IRS->SetViewport(&saved, 0.0f, 1.0f, false);
    DrawTextA(5, 520, 0xFFFFFF00, "Quads: %d(%d)", visibleCount_, kSurfaceCacheSize);
    FlushText();
  }
  if (ShowNormals) {
    for (int i = 0; i < visibleCount_; ++i) {
      const TerrainQuad& node = *visible_[i];
      for (int k = 0; k < node.geometryCount; ++k) {
        const Primitive& patch = geometry_[node.geometry[k]].patch;
        const int normal = GetVertexComponentOffset(patch.getVertexFormat(), VertexComponent::Normal);
        for (int v = 0; v < patch.getNVert(); ++v) {
          const Vector3D& p = patch.getVertexXYZ(v);
          Vector3D n(0.0f, 0.0f, 0.0f);
          // A layout without normals leaves n at zero, which gives a line of no length.
          if (normal >= 0) std::memcpy(&n, static_cast<const uint8_t*>(patch.getVertexData(v)) + normal, sizeof n);
          rsLine(p, p + n * 100.0f, 0xFFFF0000);
        }
      }
    }
    rsFlushLines3D(true);
  }
}

// ---- Reflected members ----

void TerrainRenderer::Expose(PropertyMap* map) {
  // The plain fields are handed over by address, so the renderer has to outlive the map's use of
  // them.
  map->SetClass("TerrainRenderer", this);
  map->AddBoolField("ShowNormals", &ShowNormals, "bool");
  map->AddFloatField("NormalLen", &NormalLen, "float");
  // Goes through the setter so a written value is clamped and rounded to a power of two; the tree
  // follows at the next Build.
  map->Add(new Property<TerrainRenderer, PowerOfTwo>(
      "TilesPerSide", nullptr, [](TerrainRenderer& t) { return PowerOfTwo(t.TilesPerSide); },
      [](TerrainRenderer& t, PowerOfTwo v) { t.SetTilesPerSide(int(v)); }));
  map->AddFloatField("OneTileSide", &OneTileSide, "float");
  map->AddIntField("SegmentsPerTile", &SegmentsPerTile, "int");
  map->AddFloatField("GroundHeight", &GroundHeight, "float");
  map->AddMethod("Reset", &TerrainRenderer::Reset);
  map->AddFloatField("LODTreshold", &LODTreshold, "float");
  map->AddIntField("ForceLOD", &ForceLOD, "int");
  map->AddBoolField("DrawCulling", &DrawCulling, "bool");
  map->AddBoolField("DrawGeomCache", &DrawGeomCache, "bool");
  map->AddBoolField("DrawTexCache", &DrawTexCache, "bool");
  map->AddBoolField("DrawAABB", &DrawAABBs, "bool");
  map->Add(new Property<TerrainRenderer, int32_t>("QuadsDrawn", "int",
                                                  [](TerrainRenderer& t) { return int32_t(t.QuadsDrawn()); }));
  map->AddIntField("TexturesCreated", &TexturesCreated, "int");
  map->AddIntField("GeomCreated", &GeomCreated, "int");
  // Writing this recreates the surface textures, so nodes have their surfaces rendered anew when
  // next visible.
  map->Add(new Property<TerrainRenderer, int32_t>(
      "TextureCacheSize", "int", [](TerrainRenderer& t) { return int32_t(t.GetTextureCacheSize()); },
      [](TerrainRenderer& t, int32_t n) { t.SetTextureCacheSize(n); }));
  map->AddFloatField("LeftBand", &LeftBand, "float");
  map->AddFloatField("TopBand", &TopBand, "float");
  map->AddFloatField("RightBand", &RightBand, "float");
  map->AddFloatField("BottomBand", &BottomBand, "float");
  map->AddFloatField("CullBand", &CullBand, "float");
}
