// The freeze tool: paints the freeze mask with the pen (freezing, unfreezing with Ctrl, smoothing with
// Shift) and over screen areas, runs the whole-model mask commands (menu entries, Enter and hot keys), and
// stores and restores the mask in "friz" files (FreezeMask.h holds the algorithms and the file).
//
// Undo: every freezing edit writes a freeze undo record ('FRIZ') before it changes a value: a stroke when
// it starts (the first frame of a press), an area application, and each whole-model command.
//
// `ShowFreeze` is the model view's shading flag (ModelView::ViewModeShading): on, the model is drawn with
// the view mode's shader; off, with the plain one. User-interface thread only.
#pragma once
#include <cstdint>

#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"

// The model view's shading flag, toggled by the tool.
bool& ShowFreeze();

// Says why a mask could not be saved (the localised text of the key). Null: logged only. The default shows
// a message box.
extern void (*FreezeToolMessage)(const char* key);

class FreezeTool : public BasicTool {
  TOOL_CLASS(FreezeTool)
 public:
  bool Active = false;
  static FreezeTool Instance;
  FreezeTool();

  bool IsReflected() override { return true; }
  void RegisterMembers() override;

  float GetOrder() override { return 10.0f; }
  const char* GetNameKey() override { return "FREEZE_TOOL"; }
  const char* GetHintKey() override { return "FREEZE_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "FREEZE_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }

  // Enter: freeze by the current condition.
  bool OnKey(int key) override;
  // Ctrl+D unfreeze all, Ctrl+Shift+I invert, Num Lock toggles ShowFreeze.
  bool OnHotKey(int key) override;
  void OnFrame() override;
  void BuildParamsPanel(BaseWidget* panel) override;
  void AddPenControls() override;

  int GetCommandCount() override { return 1; }
  void RunCommand(int index) override;
  const char* GetCommandNameKey(int) override { return "MENU_UNFREEZE_ALL"; }
  const char* GetCommandHintKey(int) override { return "UNFREEZE_ALL"; }

  bool UsesStrips() override { return false; }
  bool UsesPenChannel(int) override { return false; }

  void ApplyToArea(float x, float y, float w, float h) override;

  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;

  // The pending whole-model command (FreezeCommand 1..6), then FreezeCommand = 0.
  static void RunPendingCommand();
  // The FREEZE_DETAILS slider's value (its integer part goes to FREEZE_DETAILS every frame).
  static float DetailsSlider;
};
