// The plane tool: flattens the relief of the current layer toward a plane fitted to the surface under the
// pen. The plane's normal is the footprint-weighted mean of the sample normals, its offset the weighted
// mean height along that normal (over a screen area: the highest point); each sample is moved toward the
// plane by adding to the current layer's displacement, both ways (MAKE_PLANAR), only down (CUT_OFF) or only
// up (MOVE_TO). Shift turns a stroke into depth smoothing.
//
// A plane is the set of points X with X . N = c (model units). Whether a plane exists is its own flag, so
// a plane through the origin (c = 0) is applied like any other. With START_POS the plane of each position
// (the pen's own and every mirror copy's) is taken at the first frame of a stroke and kept until the pen
// is released; with CURR_POS it is fitted anew every frame. User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"

struct StrokeTarget;

// One fitted plane: X . Normal = Offset, valid once a fit found samples.
struct FittedPlane {
  Vector3D Normal;
  float Offset = 0;
  bool Valid = false;
};

// ---- settings and state, process-wide ----
extern int32_t NORM_SOURCE;      // 0 START_POS, 1 CURR_POS (0)
extern int32_t PLANE_MODE;       // 0 MAKE_PLANAR, 1 CUT_OFF, 2 MOVE_TO (0)
extern float PLANE_DEGREE_SL;    // strength of the move per application, 0..1 (1)
extern FittedPlane CurrentPlane; // the plane the per-texel functions use (the pen's own between copies)
extern float PlaneWeightSum;     // scratch sum of the offset fit
extern bool PlaneOneSided;       // set per frame / area: PLANE_MODE != 0 or Ctrl held
extern bool PlaneAreaFit;        // an area application: the offset is the highest point, not the mean
extern FittedPlane MirrorPlanes[8];  // per mirror copy index 1..7

class PlaneTool : public BasicTool {
  TOOL_CLASS(PlaneTool)
  bool Active = false;

  static PlaneTool Instance;
  PlaneTool();

  bool IsReflected() override { return true; }
  void RegisterMembers() override;

  float GetOrder() override { return 13.0f; }
  const char* GetNameKey() override { return "PLANE_TOOL"; }
  const char* GetHintKey() override { return "PLANE_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "PLANE_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }
  bool OnHotKey(int /*key*/) override { return false; }
  bool CursorShowsPenPreview() override { return true; }
  bool UsesPenChannel(int group) override { return group == 0; }
  bool UsesStrips() override { return false; }
  bool UsesMaterials() override { return true; }
  bool AllowsCurvedStroke() override { return false; }

  void OnFrame() override;
  void ApplyToArea(float x, float y, float w, float h) override;
  // Radius and focal-shift sliders, the "PLANE_DEGREE_SL" header and slider.
  void AddPenControls() override;
  // Fills the two enumerators when empty and opens the panel "PLANE_TOOL".
  void BuildParamsPanel(BaseWidget* panel) override;
};

// Fits CurrentPlane on the pen region collected last (normal sum, then the mean offset); invalid when the
// footprint holds no sample.
void FitPenPlane();

// Per-texel functions (PenTexelCallback); each answers the footprint weight g (0 outside the unit disc).
float PlaneNormalSum(float scale, StrokeTarget* target, float radius, float falloff);
float PlaneOffsetSum(float scale, StrokeTarget* target, float radius, float falloff);
float PlaneApply(float scale, StrokeTarget* target, float radius, float falloff);
