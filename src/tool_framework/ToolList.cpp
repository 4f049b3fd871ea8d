// The tool list: registration in order, the current tool, selection by name and by selector index, the
// panels the current tool fills, and the tool list's answers to the shell and to the painted model.
//
// The list is sorted once, as the tools register (before the main routine); it never changes afterwards.
// Tools of equal order keep their registration order: a new tool goes before the first tool whose order
// is strictly greater.
#include "tool_framework/BasicTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app_shell/ShellServices.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextMenu.h"

DynArray<BasicTool*> ToolList;
int32_t SelectedToolIndex = 0;
BaseWidget* ToolParamsPanel = nullptr;
BaseWidget* PenControlsPanel = nullptr;
const bool kPenControlsTracked = TrackWidgetPointer(PenControlsPanel);
bool CtrlHeld = false;
bool AltHeld = false;
bool CursorOnModel = false;
bool PenPressed = false;
ToolPanelHooks ToolPanelServices;

namespace {

// Built on the first call of GetCurrentTool that finds no active tool; destroyed at exit.
std::unique_ptr<BasicTool> DefaultTool;

// The pen controls bar is one standard row high per row of controls; its spare width is what is left
// beside the controls and eight more rows' worth of square buttons (the navigation bar of the first row).
constexpr int kStandardRowHeight = 24;
constexpr int kSpareWidthLimit = 380;
constexpr int kMaxStretch = 100;

bool IsShown(const BaseWidget* w) { return w && w->Visible && !w->Destroyed; }

bool IsStretchable(BaseWidget* w) {
  return IsShown(w) && (dynamic_cast<ComboBox*>(w) || dynamic_cast<SimpleSlider*>(w));
}

bool IsGroupStart(const BaseWidget* w) { return w && std::strcmp(w->Name.c_str(), kBarGroupStart) == 0; }

// Places the controls left to right in rows `room` pixels wide, each kept at its place within its row; a
// group goes to the next row whole when it does not fit in what is left of the row. The number of rows.
int WrapIntoRows(ClassArray<BaseWidget>& items, int room) {
  int row = 0;
  float x = 0;
  auto place = [&](BaseWidget* w) {
    if (IsShown(w) && x > 0 && x + w->Rect.w > float(room)) ++row, x = 0;
    w->Rect.x = x;
    w->Rect.y = std::fmod(w->Rect.y, float(kStandardRowHeight)) + float(row * kStandardRowHeight);
    if (IsShown(w)) x += w->Rect.w;
  };
  for (int32_t i = 0; i < items.NValues;) {
    int32_t end = i + 1;
    float group = IsShown(items.Values[i]) ? items.Values[i]->Rect.w : 0;
    for (; end < items.NValues && !IsGroupStart(items.Values[end]); ++end)
      if (IsShown(items.Values[end])) group += items.Values[end]->Rect.w;
    if (x > 0 && x + group > float(room)) ++row, x = 0;
    for (; i < end; ++i)
      if (items.Values[i]) place(items.Values[i]);
  }
  return row + 1;
}

bool SameName(BasicTool* tool, const char* name) {
  return tool && name && std::strcmp(tool->Name.c_str(), name) == 0;
}

}  // namespace

void RegisterTool(BasicTool* tool, const char* name) {
  if (!tool) return;
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (ToolList[i] == tool) return;
  tool->Name = name ? name : "";
  const float order = tool->GetOrder();
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i) {
    if (ToolList[i]->GetOrder() > order) {
      ToolList.Insert(i, tool);
      return;
    }
  }
  ToolList.Add(tool);
}

BasicTool* GetCurrentTool() {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (ToolList[i]->IsActive()) return ToolList[i];
  if (!DefaultTool) DefaultTool = std::make_unique<BasicTool>();
  return DefaultTool.get();
}

bool IsAnyToolActive() {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (ToolList[i]->IsActive()) return true;
  return false;
}

void DeactivateActiveTools() {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (ToolList[i]->IsActive()) ToolList[i]->Deactivate();
}

void SelectToolByName(const char* name) {
  DeactivateActiveTools();
  // The selector lists the available tools of group 0; the index counts those, so that the frame's tool
  // change (GetAvailableToolInGroup(0, index)) finds the same tool again.
  int32_t available = 0;
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i) {
    BasicTool* tool = ToolList[i];
    if (SameName(tool, name)) {
      tool->Activate();
      SelectedToolIndex = available;
      if (ToolParamsPanel) RebuildToolPanels();
    }
    if (tool->GetGroup() == 0 && tool->IsAvailable()) ++available;
  }
}

BasicTool* FindToolByName(const char* name) {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (SameName(ToolList[i], name)) return ToolList[i];
  return nullptr;
}

BasicTool* GetToolAt(int32_t index) {
  return index >= 0 && index < ToolList.GetAmount() ? ToolList[index] : nullptr;
}

int32_t CountToolsInGroup(int group) {
  int32_t n = 0;
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (ToolList[i]->GetGroup() == group) ++n;
  return n;
}

BasicTool* GetToolInGroup(int group, int32_t n) {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (ToolList[i]->GetGroup() == group && n-- == 0) return ToolList[i];
  return nullptr;
}

BasicTool* GetAvailableToolInGroup(int group, int32_t n) {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (ToolList[i]->GetGroup() == group && ToolList[i]->IsAvailable() && n-- == 0) return ToolList[i];
  return nullptr;
}

void RebuildToolPanel() {
  if (!ToolParamsPanel) return;
  ToolParamsPanel->DestroySubWidgets();
  GetCurrentTool()->BuildParamsPanel(ToolParamsPanel);
}

void ArrangeToolPanel() {
  if (BaseWidget* bar = PenControlsPanel) {
    ClassArray<BaseWidget>& items = bar->SubWidgets;
    int used = 0, stretchable = 0;
    for (int32_t i = 0; i < items.NValues; ++i) {
      BaseWidget* w = items.Values[i];
      if (!IsShown(w)) continue;
      used = int(float(used) + w->Rect.w);  // summed as an int, truncated after each control
      if (IsStretchable(w)) ++stretchable;
    }
    const int room = int(WidgetViewport().w) - 8 * kStandardRowHeight;
    const int spare = room - used;
    int rows = 1;
    if (spare < 0) {
      rows = WrapIntoRows(items, room);
    } else if (spare < kSpareWidthLimit && stretchable > 0) {
      const int step = std::min(int(std::floor(double(spare) / stretchable)), kMaxStretch);
      int shift = 0;
      for (int32_t i = 0; i < items.NValues; ++i) {
        BaseWidget* w = items.Values[i];
        if (!w) continue;
        w->Rect.x += float(shift);
        if (IsStretchable(w)) {
          w->Rect.w += float(step);
          shift += step;
        }
      }
    }
    bar->Rect.h = float(rows * kStandardRowHeight);
  }
  if (ToolPanelServices.BuildNavigationPanel) ToolPanelServices.BuildNavigationPanel();
}

void NotifyToolsModelChanged() {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i) ToolList[i]->OnModelChanged();
}

void RebuildToolPanels() {
  BasicTool* tool = GetCurrentTool();
  if (ToolParamsPanel) {
    ToolParamsPanel->DestroySubWidgets();
    tool->BuildParamsPanel(ToolParamsPanel);
  }
  if (PenControlsPanel) {
    PenControlsPanel->DestroySubWidgets();
    if (ToolPanelServices.AddViewRow) ToolPanelServices.AddViewRow();
    tool->AddPenControls();
    ArrangeToolPanel();
  }
}

void ApplySelectedTool() {
  BasicTool* selected = GetAvailableToolInGroup(0, SelectedToolIndex);
  BasicTool* current = GetCurrentTool();
  // An index past the available tools selects nothing; the current tool stays.
  if (!selected || selected == current) return;
  current->Deactivate();
  selected->Activate();
  RebuildToolPanels();
}
