// The colour-change and height-change tools: two pens that change what is already painted on the current
// layer instead of adding paint. Both run the ordinary stroke machinery (pen region, region application,
// mirror copies) with a per-texel callback of their own, in a held stroke and over a finished area.
//
// ChangeColorPenTexel recolours a texel with the colour operation `ActiveColorOperation` of ColorShaderList
// (layers/ColorOperations.h), blended in by the pen's opacity; ChangeHeightPenTexel scales the texel's relief
// by 1 + d ("MAGNIFY") or 1 / (1 + d) ("MINIFY"), d = the pen's weight x `ModDegree`. Both start from the
// texel as saved for the stroke, so passing over a texel again gives the strongest single pass, never an
// accumulation. Frozen texels (freeze value 1) are left as they are by both.
//
// The colour-change tool is a standard pen (StandardPenSettings.h): the class engine sees it as
// "StdPenTool" and it shares the pen's panel and cursor answers. Its instance is defined after the pen's
// (StandardPenSettings.cpp), because its constructor registers the pen's instance first.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "tool_framework/BasicTool.h"
#include "tools/StandardPenSettings.h"

struct StrokeTarget;

class ChangeColorTool : public StdPenTool {
 public:
  bool ColorActive = false;
  // The entry of the operation combo: the operation applied is ColorShaderList[ColorOperation + 1].
  int32_t ColorOperation = 0;

  static ChangeColorTool Instance;
  ChangeColorTool();

  float GetOrder() override { return 2.0f; }
  const char* GetNameKey() override { return "PENOP_CHANGECOLOR"; }
  const char* GetHintKey() override { return "PENOP_CHANGECOLOR"; }
  const char* GetWorkHintKey() override { return "CHANGECOLOR_WORKHINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return ColorActive; }
  void Activate() override { ColorActive = true; }
  void Deactivate() override { ColorActive = false; }
  bool UsesPenChannel(int group) override { return group == 1; }
  void AddPenControls() override;
  void OnFrame() override;
  void ApplyToArea(float x, float y, float w, float h) override;
};

class ChangeHeightTool : public BasicTool {
 public:
  bool HeightActive = false;

  static ChangeHeightTool Instance;
  ChangeHeightTool();

  float GetOrder() override { return 3.0f; }
  const char* GetNameKey() override { return "PENOP_CHANGEHEIGHT"; }
  const char* GetHintKey() override { return "PENOP_CHANGEHEIGHT"; }
  const char* GetWorkHintKey() override { return "CHANGEHEIGHT_WORKHINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return HeightActive; }
  void Activate() override { HeightActive = true; }
  void Deactivate() override { HeightActive = false; }
  bool UsesPenChannel(int group) override { return group == 0; }
  void AddPenControls() override;
  void OnFrame() override;
  void ApplyToArea(float x, float y, float w, float h) override;
};

// The height tool's settings: 0 "MAGNIFY", 1 "MINIFY" (0); the strength 0..1 (0.5). While Ctrl is held the
// tool's two operations use the other choice and restore HeightOperation before they return.
extern int32_t HeightOperation;
extern float ModDegree;

// Per-texel callbacks (the signature of PenTexelCallback, tool_framework/RegionApplication.h).
float ChangeColorPenTexel(float scale, StrokeTarget* target, float radius, float falloff);
float ChangeHeightPenTexel(float scale, StrokeTarget* target, float radius, float falloff);

// HeightOperation and ModDegree back to their start values (tests, new session).
void ResetHeightToolSettings();
