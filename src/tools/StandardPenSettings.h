// The standard pen tool and the airbrush (the same pen, additive): their flags, their one reflected
// member ("UseFillParams", bound to the fill tool's process-wide flag), their panel and their answers to
// BasicTool. The stroke itself and the area fill are StandardPenStroke.h's. Both present themselves to the
// class engine as "StdPenTool".
#pragma once
#include <cstdint>

#include "tool_framework/BasicTool.h"
#include "tools/fill/FillSettings.h"

class StdPenTool : public BasicTool {
  CLASS_ENGINE_CLASS(StdPenTool)
  bool Active = false;
  // The stroke applies the additive surface modifier instead of the drawing one (Shift still smooths).
  bool IsAdditive = false;
  // The stroke does nothing in a frame whose cursor position equals the previous painted frame's.
  bool PaintsOnlyWhenMoved = false;

  static StdPenTool Instance;
  StdPenTool();

  bool IsReflected() override { return true; }
  void RegisterMembers() override;

  float GetOrder() override { return 0.0f; }
  const char* GetNameKey() override { return "PENOP_DRAW"; }
  const char* GetHintKey() override { return "PENOP_DRAW"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }
  void BuildParamsPanel(BaseWidget* panel) override;
  bool CursorShowsMaterial() override { return true; }
  bool CursorShowsPenPreview() override { return true; }
  bool CursorShowsDepthProfile() override { return true; }
  bool CursorShowsGenericProfile() override { return false; }
  bool UsesPenChannel(int group) override;
  void OnFrame() override;
  void ApplyToArea(float x, float y, float w, float h) override;
};

class AirbrushTool : public StdPenTool {
 public:
  bool AirbrushActive = false;

  static AirbrushTool Instance;
  AirbrushTool();

  float GetOrder() override { return 1.0f; }
  const char* GetNameKey() override { return "PENOP_ADD"; }
  const char* GetHintKey() override { return "PENOP_ADD"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return AirbrushActive; }
  void Activate() override { AirbrushActive = true; }
  void Deactivate() override { AirbrushActive = false; }
};

// The fill tool's flag that its procedural parameters apply to the other pens as well, UseInOtherTools,
// is a fill setting (tools/fill/FillSettings.h).
// The entry of ColorShaderList that the colour-change tool applies: its chosen operation + 1 while it
// works (inside its frame and area operations), else 0.
extern int32_t ActiveColorOperation;

// ---- hooks filled by their owners; null: nothing happens ----
// Opens the tool-parameter panel titled by the key, listing the object's reflected members.
extern void (*CreateToolPanel)(const char* titleKey, BaseClass* object);
