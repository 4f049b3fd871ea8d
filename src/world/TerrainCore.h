// ITerrainCore: the data source of the terrain renderer. The renderer owns the quadtree and the caches; the
// core answers heights and normals, the vertex layout of its patches and the geometry of one quadtree node,
// and optionally renders a surface texture per node.
//
// DefaultTerrainCore: flat ground at height 0. Each node is one 10 x 10 grid patch (Vertex2t) over the node's
// rectangle grown by an eighth of its width on every side, whose outer ring is lowered by that eighth (a
// skirt that hides cracks between neighbouring levels); vertex colours 0xEEEEEE lit from (1, 1, 1); texture
// set 0 repeats "defground.bmp" once per finest tile at every level; shader "terra_shadowed_hq". Heights
// and normals reach it back through ActiveTerrain, so a renderer with this core answers for it.
//
// User-interface thread only.
#pragma once
#include "math/AABoundBox.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "math/VertexFormat.h"

class ITerrainCore {
 public:
  // Draws the ground of the rectangle into the render-target texture.
  virtual bool RenderSurface(int /*texture*/, const Rct&) { return false; }
  // Whether the renderer keeps a surface texture per node.
  virtual bool HasSurfaces() { return false; }
  // Builds the geometry of one node (level 0 the finest) into entries of ITerrain::AllocGeometry.
  virtual bool CreateGeometry(const Rct&, int /*level*/) { return false; }
  virtual bool GetHeightRange(const Rct&, AABoundBox&) { return false; }
  virtual void EditAt(float, float, float) {}
  virtual Vector3D& GetNormal(Vector3D& out, float x, float y) = 0;
  virtual Vector3D& GetAverageNormal(Vector3D& out, float x, float y, float radius) = 0;
  virtual float GetHeight(float x, float y) = 0;
  virtual VertexDeclaration& GetVertexDeclaration(VertexDeclaration& out) = 0;
  virtual void SetExtents(const Rct&) {}

 protected:
  ~ITerrainCore() = default;
};

class DefaultTerrainCore : public ITerrainCore {
 public:
  bool RenderSurface(int texture, const Rct& rect) override;
  bool HasSurfaces() override { return false; }
  bool CreateGeometry(const Rct& rect, int level) override;
  // The box of the rectangle with the z range of 9 x 9 height samples (an empty z range for a rectangle
  // without positive width and height).
  bool GetHeightRange(const Rct& rect, AABoundBox& out) override;
  Vector3D& GetNormal(Vector3D& out, float x, float y) override;
  Vector3D& GetAverageNormal(Vector3D& out, float x, float y, float radius) override;
  float GetHeight(float, float) override { return 0.0f; }
  VertexDeclaration& GetVertexDeclaration(VertexDeclaration& out) override;
};

// The one process-wide default core.
DefaultTerrainCore& TheDefaultTerrainCore();
