// The hide-faces tool: hides the faces under the pen (shows them with Ctrl), hides or shows whole
// connected parts with a double click, grows and shrinks the hidden area by a ring (numeric-pad plus and
// minus), inverts the hidden set and shows every face again (menu, Ctrl+X), applies itself to screen
// areas, and stores and restores the hidden set in "hide" files (HiddenFaces.h).
//
// A face counts as under the pen by its centre alone (FaceCentre). The tool's pen and cursor pick reach
// hidden faces, so a Ctrl stroke can show them again; only the double click's second pick skips them.
// Hiding writes no undo record. User-interface thread only.
#pragma once
#include <cstdint>

#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"

class CutFace : public BasicTool {
  TOOL_CLASS(CutFace)
 public:
  bool Active = false;
  static CutFace Instance;
  CutFace();

  bool IsReflected() override { return true; }
  void RegisterMembers() override;

  float GetOrder() override { return 9.0f; }
  const char* GetNameKey() override { return "CUTFACE_TOOL"; }
  const char* GetHintKey() override { return "CUTFACE_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "CUTFACE_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }

  // Hides (or with Ctrl shows) every face connected to the pen region; false when the cursor misses.
  bool OnLButtonDblClk() override;
  // Numeric-pad plus grows the hidden area by a ring, minus shrinks it; never consumes the key.
  bool OnKey(int key) override;
  // Ctrl+X shows every face of a visible sub-object; never consumes the key.
  bool OnHotKey(int key) override;
  void OnFrame() override;
  void BuildParamsPanel(BaseWidget* panel) override;
  void AddPenControls() override;
  bool IncludesHiddenFaces() override { return ReachHidden; }

  int GetCommandCount() override { return 2; }
  void RunCommand(int index) override;
  const char* GetCommandNameKey(int index) override { return index == 0 ? "UNHIDE_ALL" : "INVERT_HIDDEN"; }
  const char* GetCommandHintKey(int index) override {
    return index == 0 ? "UNHIDE_ALL_HINT" : "INVERT_HIDDEN_HINT";
  }

  bool UsesStrips() override { return false; }
  bool UsesMaterials() override { return false; }
  bool UsesPenChannel(int) override { return false; }

  void ApplyToArea(float x, float y, float w, float h) override;

  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;

  // Hides (Ctrl: shows) the faces of the region collected last whose centres lie under the pen or, while
  // an area selection runs, inside the area; then invalidates the cells of the region's points.
  static void HideStep();

  // The cursor pick and the pen region reach hidden faces (cleared only for the double click's re-pick).
  static bool ReachHidden;
};
