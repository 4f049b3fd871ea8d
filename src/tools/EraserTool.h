// The eraser: takes paint off the current layer under the pen (colour opacity, specular and depth, each as
// far as its pen channel is on), relative to the layer as it was when the stroke began, so holding the pen
// on one spot erases no further than the strongest pass reached and erasing never adds paint. The standard
// pen's stroke hands a frame to the eraser when Ctrl is held with the depth channel off.
//
// ERASE_DEGREE (0..1) is the erase strength. Frozen samples (mask value 1) are never erased, and the depth
// of the first layer (layer ID 0) is never touched. User-interface thread only.
#pragma once

#include "tool_framework/BasicTool.h"

struct StrokeTarget;

// The erase strength, the eraser's pen-panel slider (1).
extern float ERASE_DEGREE;

class EraserTool : public BasicTool {
 public:
  bool Active = false;

  static EraserTool Instance;
  EraserTool();

  float GetOrder() override { return 8.0f; }
  const char* GetNameKey() override { return "ERASER_TOOL"; }
  const char* GetHintKey() override { return "ERASER_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "ERASER_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }
  bool OnHotKey(int /*key*/) override { return false; }
  bool CursorShowsMaterial() override { return true; }
  bool CursorShowsPenPreview() override { return true; }
  bool CursorShowsDepthProfile() override { return true; }
  bool CursorShowsGenericProfile() override { return false; }
  // The erase stroke on the pen region the frame routine collected and on each mirror copy's region.
  void OnFrame() override;
  // Erases within a screen area (pixels) and its mirror copies.
  void ApplyToArea(float x, float y, float w, float h) override;
  // Radius and focal-shift sliders, the depth, colour and specular toggles, and the ERASE_DEGREE slider.
  void AddPenControls() override;
};

// The per-texel erase function (a PenTexelCallback); answers the footprint weight g.
float EraserTexel(float scale, StrokeTarget* target, float radius, float falloff);
