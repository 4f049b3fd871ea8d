// Scene-node gizmos: nodes of the scene graph that their owner draws and feeds with its own mouse input (x, y
// viewport pixels; buttons bit 1 the left button; every operation answers false). Their IInputDispatcher
// part keeps its do-nothing defaults, so no widget dispatch reaches them.
//
// SelectionTool keeps a list of selected nodes and draws them a second time through the "selection" shader
// tinted by SelectionColor (the texture factor). A pick selects the owners hit along the ray: the owner of a
// geometry node is its nearest transform ancestor (below the scene group); picking a selected owner
// deselects it and ends the pick, an unselected one is selected and the pick goes on along the ray. A node
// destroyed elsewhere leaves the selection.
//
// MoveTool draws "Models\arrow.c2m" along the three world axes of its target and moves the target along the
// world axis the cursor points to on screen. RotateTool draws axis lines with box handles and moves its
// target along the picked axis (its position, not its orientation). The shared rules are WidgetGizmos.h's.
#pragma once
#include <vector>

#include "render_dx9/IInputDispatcher.h"
#include "scene/TransformNode.h"
#include "widgets/WidgetGizmos.h"

// True only while SelectionTool draws the selected nodes again; animation controllers skip their update.
extern bool SelectionPass;

class SelectionTool : public SNode, public IInputDispatcher {
 public:
  SelectionTool();
  ~SelectionTool() override;
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SelectionTool"; }
  uint32_t GetClassID() const override { return MakeClassTag("SELT"); }
  void Render() override;
  virtual bool OnMouseMove(int, int, int) { return false; }
  virtual bool OnButtonDown(int, int) { return false; }
  virtual bool Pick(int x, int y);

  bool IsSelected(const SNode* node) const;
  void Select(SNode* node);
  // Removes every entry of the node.
  void Deselect(const SNode* node);
  int GetNSelected() const { return static_cast<int>(Selected.size()); }
  SNode* GetSelected(int i) const;

  SNode* HighlightShader = nullptr;
  SNode* HighlightBias = nullptr;
  SNode* SelectionGroup = nullptr;
  SNode* Scene = nullptr;
  uint32_t SelectionColor = 0xFFFF0080;
  std::vector<SNode*> Selected;
};

class TransformTool : public TransformNode, public IInputDispatcher {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "TransformTool"; }
  uint32_t GetClassID() const override { return MakeClassTag("TRAT"); }
  void SetTarget(TransformNode* target) { Target = target; }

  float Size = 0.005f;
  TransformNode* Target = nullptr;
};

class MoveTool : public TransformTool {
 public:
  uint32_t GetClassID() const override { return MakeClassTag("MOVT"); }
  void Render() override;
  virtual bool OnMouseMove(int x, int y, int buttons);
  virtual bool OnButtonDown(int x, int y);
  virtual bool OnButtonUp(int x, int y);

  SNode* ArrowModel = nullptr;
  SNode* ArrowShader = nullptr;
  int32_t ActiveAxis = 0;
  bool Dragging = false;
  int32_t LastX = 0, LastY = 0;
};

class RotateTool : public SNode, public IInputDispatcher {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "RotateTool"; }
  uint32_t GetClassID() const override { return MakeClassTag("ROTL"); }
  void Render() override;
  virtual bool OnButtonDown(int x, int y);
  virtual bool OnMouseMove(int x, int y, int buttons);
  virtual bool OnButtonUp(int x, int y);
  // The gizmo takes the target's world position.
  void SetTarget(TransformNode* target);

  int32_t Mode = DM_NONE;
  uint32_t XColor = 0xFFFF0000, YColor = 0xFF00FF00, ZColor = 0xFF0000FF, SColor = 0xAA00FFFF;
  uint32_t ActiveColor = 0xFFFFFF00;
  float ArrowLen = 0.1f, MinSelDist = 0.5f, HeadLen = 0.2f;
  Vector3D Start{0, 0, 0};
  int32_t PressX = 0, PressY = 0;
  Vector3D Position{0, 0, 0};
  TransformNode* Target = nullptr;
};

void RegisterNodeGizmoClasses();
