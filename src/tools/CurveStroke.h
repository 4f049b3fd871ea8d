// The stroke along the curve and the curve previews (CurveTool's painting half).
//
// The stroke maps every texel of the faces near the curve onto the curve (CurveTool::MapPoint): its
// nearest curve point, the half width w and depth there (tapered at both ends by EndProfile), the along
// and across offsets in half widths (the pen's coordinates), the radius-weighted length u and the side
// offset v (the strip's coordinates) and the height above the curve in half widths. Texels with |height|
// >= 1 are never painted.
//
// The pen engine's parts that do the painting (the box region, the per-texel drawing callback, the common
// ending of region applications, the back-face setting) are reached through CurveStrokeHooks; with null
// entries the stroke maps the texels but paints nothing. A seam the stroke tests replace with recorders;
// InstallPaintingServices fills it.
#pragma once
#include <cstdint>
#include <vector>

#include "math/AABoundBox.h"
#include "math/Vector3D.h"

class CurveTool;
class BaseMesh;
struct StrokeContext;

// One texel of the stroke, as handed to the drawing callback.
struct CurveStrokeTexel {
  CurveTool* Tool = nullptr;
  int32_t Face = 0, GridX = 0, GridY = 0;
  int32_t Texel = 0;             // index in the face's grid (GridY x GridW + GridX)
  Vector3D Normal;               // the curve's normal there
  float PenU = 0, PenV = 0;      // along and across, in half widths
  float StripU = 0, StripV = 0;  // u / strip aspect, v
  float PenDepth = 0;            // depth0 x (1 - h^2/4) x depth / w
  float Scale = 1;               // ModelScale
  float Radius = 0;              // w / ModelScale (model units)
  float T = 0, Q = 0;            // curve parameter; across mapped to 0..1 (for CurveTool::ProfileAt)
  // The values of the stroke the pen reads at the texel (tool_framework/StrokeContext.h): taken from the pen
  // state once per stroke, with this texel's depth; null: the pen reads the pen state itself.
  const StrokeContext* Stroke = nullptr;
};

struct CurveStrokeAccess {
  // The region collection of a world box: the faces to visit, in order (the vertices of the region get
  // their touched flags set).
  void (*CollectBox)(const AABoundBox& box, std::vector<int32_t>& faces) = nullptr;
  // The pen's drawing callback on one texel (the tool's ProfileAt weighs it).
  void (*DrawTexel)(const CurveStrokeTexel& texel) = nullptr;
  // The common ending of a region application (cells, recomposition, normals, vertex weights).
  void (*FinishRegion)() = nullptr;
  // Sets the surface modifiers' back-face skipping; answers the previous value.
  bool (*SetSkipBackfaces)(bool skip) = nullptr;
  // The strip's aspect when a strip is laid (CurrentStripIndex > 0); null: 1.
  float (*StripAspect)() = nullptr;
};
extern CurveStrokeAccess CurveStrokeHooks;

// The pens' drawing of one texel of the curve stroke: the texel's stroke target, weighed by the tool's
// profile there (CurveTool::ProfileAt), handed to DrawingPenTexel. The painting services install it as
// CurveStrokeHooks.DrawTexel.
void DrawCurveTexel(const CurveStrokeTexel& texel);

// Rings of the tube preview for n points: 30 per span, at most 2048 (the primitive counts its triangles in
// 16 bits: 2047 x 32 fits).
int CurveTubeRings(int points);
// Fills the tube mesh of the curve (16 vertices a ring, VertexN); answers the ring count (0: no tube).
int BuildCurveTube(CurveTool& tool, BaseMesh& mesh);
// Fills the ribbon mesh (2 vertices a pair, Vertex2t); answers the pair count (0: no ribbon).
int BuildCurveRibbon(CurveTool& tool, BaseMesh& mesh, int textureWidth, int textureHeight, int width, int height,
                     uint32_t color);
