// The debugger panel: a HUD dialog node that hosts the engine's diagnostic views (the sub-debuggers) as its
// seven children and draws exactly one of them, the child at the index held in CurDebugger. The index is a
// position, not a name: the DebuggerType names do not line up with the children ("Animation", 3, shows the
// child "Math"), and the values 7 to 10, the default "Gui" among them, select nothing, so the panel that
// start-up puts under the root as "Debug" draws nothing and hands no input on until a view is chosen.
//
// Children, in order: "Current" (CurDebugger), "LOD" (LODDebugger), "Animation" (AnimDebugger), "Math"
// (MathDebugger: a red 500 x 500 outline at the screen's top left), "ReflectionDebugger"
// (ReflectionDebugger), "Lodder" (VIPMDebugger, the progressive-mesh view) and "Gui" (GuiDebugger).
// No member of the family draws the dialog's frame or header. The mouse operations of every sub-debugger
// but GuiDebugger answer false; the panel forwards each to its active child. User-interface thread only.
#pragma once
#include <cstdint>

#include "hud/HudNode.h"

enum class DebuggerType : int32_t {
  Current = 0, Lodder, Impostor, Animation, Math, LightSource, Reflection, VIPM, Skin, SkinCache, Gui,
};

// Type name "enum_DebuggerType": eleven values in value order.
template <>
struct EnumTraits<DebuggerType> {
  static const char* DisplayName() { return "DebuggerType"; }
  static void Fill(EnumValueTable& table);
};

// The base of the sub-debuggers: draws nothing, and its mouse operations (and the family's own input
// operation) answer false.
class SubDebugger : public Dialog {
 public:
  void Expose(PropertyMap* map) override { map->SetClass(GetClassName(), this); }
  void Render() override {}
  bool OnLButtonDown(int, int) override { return false; }
  bool OnMouseMove(int, int, int) override { return false; }
  bool OnLButtonUp(int, int) override { return false; }
  virtual bool OnDebugInput(int, int) { return false; }
};

class CurDebugger : public SubDebugger {
 public:
  const char* GetClassName() const override { return "CurDebugger"; }
  uint32_t GetClassID() const override { return MakeClassTag("CDBG"); }
};
class LODDebugger : public SubDebugger {
 public:
  const char* GetClassName() const override { return "LODDebugger"; }
  uint32_t GetClassID() const override { return MakeClassTag("LIPD"); }
};
class AnimDebugger : public SubDebugger {
 public:
  const char* GetClassName() const override { return "AnimDebugger"; }
  uint32_t GetClassID() const override { return MakeClassTag("ADBG"); }
};
class MathDebugger : public SubDebugger {
 public:
  const char* GetClassName() const override { return "MathDebugger"; }
  uint32_t GetClassID() const override { return MakeClassTag("MDBG"); }
  void Render() override;
};
class ReflectionDebugger : public SubDebugger {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ReflectionDebugger"; }
  uint32_t GetClassID() const override { return MakeClassTag("RDBG"); }
  // Stored and shown; nothing reads it.
  bool DrawScene = true;
};
// Keeps the dialog's own mouse handling.
class GuiDebugger : public Dialog {
 public:
  void Expose(PropertyMap* map) override { map->SetClass("GuiDebugger", this); }
  const char* GetClassName() const override { return "GuiDebugger"; }
  uint32_t GetClassID() const override { return MakeClassTag("GUBG"); }
  void Render() override {}
};

class Debugger : public Dialog {
 public:
  Debugger();

  // The one member "CurDebugger".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Debugger"; }
  uint32_t GetClassID() const override { return MakeClassTag("TDBG"); }
  // Renders the active child only.
  void Render() override;
  // Forwarded to the active child; false without one.
  bool OnLButtonDown(int x, int y) override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonUp(int x, int y) override;
  // The family's input operation: the active child's mouse_rb_up.
  bool OnDebugInput(int x, int y);

  // The child at index CurDebugger; null out of range.
  SNode* ActiveChild() const;

  DebuggerType CurDebugger = DebuggerType::Gui;
};

// Enters the sub-debugger classes and "Debugger" into the scene-node class registry (those not there yet).
// MathDebugger stays out: it exists only as a child of a panel.
void RegisterDebuggerClass();
