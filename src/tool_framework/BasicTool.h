// BasicTool: the base of every painting tool, and the ordered tool list.
//
// Each tool class has exactly one process-wide instance, built by the static initialisers and never
// destroyed while the program runs. Its constructor registers that instance (not the object being
// constructed) with RegisterTool under the tool's name:
//
//   class MyTool : public BasicTool {
//     CLASS_ENGINE_CLASS(MyTool)
//     bool Active = false;  // the first own member: each concrete tool keeps its own active flag
//     static MyTool Instance;
//     MyTool() { RegisterTool(&Instance, "MyTool"); }
//     bool IsActive() override { return Active; }
//     void Activate() override { Active = true; }
//     void Deactivate() override { Active = false; }
//     ...
//   };
//
// so further objects of the class (the class factory's) leave the list unchanged, and the base constructor
// of a derived tool registers the base class's instance, which must already be built: a tool derived from
// another is defined in the same source file, after its base's instance.
//
// ToolList keeps the instances sorted by GetOrder, ascending; equal orders keep registration order. The
// current tool is the first one that reports itself active, else a plain BasicTool (DefaultTool) that
// consumes no input and draws the model the default way.
//
// The shell's input callbacks reach the tools through ToolInput (app_shell/ToolInput.h), which BasicTool
// implements: the current tool's key-down goes to OnKey with the key's low 8 bits.
//
// Keys returned by the *Key operations are text-table keys ("" for none). User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/DynArray.h"
#include "ClassEngine/ValueTypes.h"
#include "app_shell/ToolInput.h"

class BaseWidget;
class ComboBox;

// A tool's icon: a 64 x 64 cell of an icon sheet, cells numbered row by row.
struct ToolIcon {
  const char* Atlas;  // "icons\baseicons.dds"
  int32_t Columns;    // sheet width / 64
  int32_t Rows;       // sheet height / 64
  int32_t Index;

  // The base icon sheet with its size read from the render system (4 x 16 cells while it has no such
  // texture), index 0.
  ToolIcon();
};

class BasicTool : public BaseClass, public ToolInput {
  CLASS_ENGINE_CLASS(BasicTool)

  BasicTool() = default;

  // The name the tool was registered under ("StdPen", "Airbrush" ...).
  _str Name;
  // For the member lists of derived tools.
  Delimiter Separator;

  // Position in ToolList.
  virtual float GetOrder() { return 100000.0f; }

  // Input (the mouse operations come from ToolInput, each true when consumed). OnKey is asked of the
  // current tool only, OnHotKey of every tool; key is an 8-bit virtual-key code.
  bool OnKeyDown(int key) override { return OnKey(key & 0xFF); }
  virtual bool OnKey(int /*key*/) { return false; }

  // Current-tool state. The base tool is never active.
  virtual bool IsActive() { return false; }
  virtual void Activate() {}
  virtual void Deactivate() {}

  // Per-frame work of the current tool (the stroke) and its drawing after the model.
  virtual void OnFrame() {}
  virtual void Draw() {}
  // The painted model was emptied.
  virtual void ResetModelData() {}

  virtual const char* GetHintKey() { return ""; }
  virtual const char* GetWorkHintKey() { return ""; }
  virtual const char* GetNameKey() { return ""; }
  virtual ToolIcon GetIcon() { return ToolIcon(); }
  // 0: tool selector and "COMMANDS" menu; 2: file menu.
  virtual int GetGroup() { return 0; }

  // Fills the tool-parameter panel.
  virtual void BuildParamsPanel(BaseWidget* /*panel*/) {}
  // Adds the tool's pen controls to PenControlsPanel: the base adds the pressure-dependence combo and the
  // radius, depth, mask and specular sliders.
  virtual void AddPenControls();

  // Answers for the pen cursor.
  virtual bool CursorShowsMaterial() { return false; }
  virtual bool CursorShowsPenPreview() { return false; }
  virtual bool CursorShowsDepthProfile() { return false; }
  virtual bool CursorShowsGenericProfile() { return false; }
  // The cursor pick and the pen region also take hidden faces.
  virtual bool IncludesHiddenFaces() { return false; }
  // Shown in the tool selector.
  virtual bool IsAvailable() { return true; }

  // Menu commands.
  virtual int GetCommandCount() { return 0; }
  using BaseClass::RunCommand;
  virtual void RunCommand(int /*index*/) {}
  virtual const char* GetCommandNameKey(int /*index*/) { return ""; }
  virtual const char* GetCommandHintKey(int /*index*/) { return ""; }
  // The command's hot key (shown as "CTRL+", "ALT+", "SHIFT+" and the key); false: none.
  virtual bool GetCommandHotKey(int /*index*/, int& /*key*/, bool& /*shift*/, bool& /*ctrl*/, bool& /*alt*/) {
    return false;
  }

  // Which pen-panel groups stay enabled: strips, materials, channel groups 0 depth, 1 colour, 3 specular.
  virtual bool UsesStrips() { return true; }
  virtual bool UsesMaterials() { return true; }
  virtual bool UsesPenChannel(int /*group*/) { return true; }

  // Area selections: accepted at all, and applying the tool to a finished one.
  virtual bool SupportsAreaMode() { return true; }
  // The area selection's input hooks (AreaSelection.cpp), the same for every tool: the shell calls them on
  // the current tool before its own handlers; they never consume the message.
  bool AreaLButtonUp() final;
  bool AreaRButtonUp() final;
  bool AreaMouseMove() final;
  bool AreaLButtonDblClk() final;
  bool AreaKey(int key) final;
  virtual void ApplyToArea(float /*x*/, float /*y*/, float /*w*/, float /*h*/) {}
  // The segment between two pen points may bend into a curve.
  virtual bool AllowsCurvedStroke() { return true; }
  // The pen region is collected every frame.
  virtual bool CollectsPenRegion() { return true; }

  // Stored data (files under "UserData\StoreData\"): its name and file extension (both empty: none), and
  // writing and reading one file. LoadData answers true when it read the file.
  virtual void GetDataNames(_str& /*name*/, _str& /*extension*/) {}
  virtual void SaveData(const char* /*path*/) {}
  virtual bool LoadData(const char* /*path*/) { return false; }

  // The tool edits vertex positions (vertex undo records apply only then).
  virtual bool EditsVertices() { return false; }
  // The document is about to be saved.
  virtual void BeforeSave() {}
  // The document was saved, or its save failed: what BeforeSave put into the model for the file may be
  // taken back.
  virtual void AfterSave() {}
  // Draws the painted model: the low-poly display while the view's low-poly mode is on, else the cells.
  virtual void DrawModel();

  // The tool's document block: its tag (0: none), writing and reading its bytes.
  virtual void WriteDocBlock(MemoryBinStream& /*out*/) {}
  virtual uint32_t GetDocBlockTag() { return 0; }
  virtual void ReadDocBlock(MemoryBinStream& /*in*/) {}
  // Notification from the painted model.
  virtual void OnModelChanged() {}

  // The stored-data commands: choose a file in the tool's stored-data folder with the common dialog, then
  // SaveData / LoadData it and remember it (StoredToolData.h).
  void StoreData();
  void RestoreData();
};

// ---------------------------------------------------------------------------------------------------------
// Process-wide tool state.

// The tools, sorted by GetOrder; not owning.
extern DynArray<BasicTool*> ToolList;
// Index of the selected tool among the available tools of group 0, in list order (the tool selector's
// value). The frame makes that tool current (ApplySelectedTool).
extern int32_t SelectedToolIndex;
// The two panels the current tool fills, made by the main user interface; null before it exists.
extern BaseWidget* ToolParamsPanel;
extern BaseWidget* PenControlsPanel;
// Input flags the tools read, refreshed by the frame routine: Ctrl held, Alt held, the cursor ray hits
// the model in this frame.
extern bool CtrlHeld;
extern bool AltHeld;
extern bool CursorOnModel;
// The left button was pressed over the view and is held (the pen is pressed); cleared by the frame routine
// when it is released or a pick consumed the press.
extern bool PenPressed;

// The main window's panel rows that the tools' panels use. The main window installs them
// (InstallMainWindowServices, called by the program's wiring); a null entry adds nothing.
struct ToolPanelHooks {
  void (*AddPressureDependsCombo)() = nullptr;
  void (*AddRadiusSliders)() = nullptr;
  void (*AddDepthSliders)() = nullptr;
  void (*AddMaskSlider)() = nullptr;
  void (*AddSpecSlider)() = nullptr;
  // The view controls that start the pen controls bar.
  void (*AddViewRow)() = nullptr;
  // Rebuilds the navigation bar after the pen controls are arranged.
  void (*BuildNavigationPanel)() = nullptr;
  // One channel on/off toggle of the pen panel: 0 depth, 1 colour, 2 specular.
  void (*AddPenToggleButton)(int channel) = nullptr;
  // A collapsible header row titled by the key.
  void (*AddSliderHeader)(const char* key) = nullptr;
  // A slider row: label and hint keys, width in pixels, the bound value and its range.
  void (*AddPanelSlider)(const char* label, const char* hint, int width, float* value, float minimum,
                         float maximum) = nullptr;
  // A label (text and hint keys), a spacer of a width, and a combo box whose bound int and items the caller
  // sets (null when the bar has none), for tools with rows of their own.
  void (*AddPanelLabel)(const char* textKey, const char* hintKey) = nullptr;
  void (*AddPanelSpacer)(int width) = nullptr;
  ComboBox* (*AddPanelCombo)(const char* hintKey, int width) = nullptr;
};
extern ToolPanelHooks ToolPanelServices;

// ---------------------------------------------------------------------------------------------------------
// The tool list.

// Adds the instance under the name, before the first tool of strictly greater order; nothing (and the
// name kept) when it is already listed.
void RegisterTool(BasicTool* tool, const char* name);
// The first active tool, else the default tool. Never null.
BasicTool* GetCurrentTool();
bool IsAnyToolActive();
void DeactivateActiveTools();
// Deactivates the active tools, activates the tool of that name (exact, case-sensitive), sets
// SelectedToolIndex to its place among the available tools of group 0 and rebuilds the panels when the
// parameter panel exists.
void SelectToolByName(const char* name);
BasicTool* FindToolByName(const char* name);
// The tool at a place of the list; null outside it.
BasicTool* GetToolAt(int32_t index);
int32_t CountToolsInGroup(int group);
BasicTool* GetToolInGroup(int group, int32_t n);
// The n-th tool of the group that reports available; null when none.
BasicTool* GetAvailableToolInGroup(int group, int32_t n);
// Empties ToolParamsPanel and lets the current tool fill it again.
void RebuildToolPanel();
// Widens the sliders and combo boxes of PenControlsPanel into the screen's spare width, then rebuilds the
// navigation bar. Controls that do not fit beside the navigation bar at their own widths are never
// shrunk (their texts would be cut): the bar takes as many rows as they need, each a standard row high,
// and its height grows to match. A group of controls (from one widget named kBarGroupStart to the next)
// moves to the next row whole when it fits in one.
void ArrangeToolPanel();
// The name that marks the first widget of a group of bar controls (a slider group's header, a separator).
constexpr const char* kBarGroupStart = "BarGroupStart";
// OnModelChanged on every tool.
void NotifyToolsModelChanged();
// The panels rebuilt for the current tool as on a tool change: the parameter panel, then the pen controls
// bar (view row, the tool's pen controls, arrangement).
void RebuildToolPanels();
// The frame's tool change: the available group-0 tool at SelectedToolIndex becomes current (the current
// tool deactivated, the panels rebuilt) when it is not current already.
void ApplySelectedTool();
