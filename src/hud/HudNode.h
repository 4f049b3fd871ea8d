// HUD nodes: scene nodes in screen space, a rectangle in pixels (x right, y down) with a depth, drawn with
// the immediate 2D drawing during the scene pass. HudNode is the plain node; Control adds a bevelled
// background and the input interface (all its input operations answer false); Dialog adds a border, an
// optional header bar with a box at its right end, and dragging by the header (OnLButtonDown, OnMouseMove,
// OnLButtonUp) or by the body (OnBodyPress, OnBodyRelease); PushButton is a small control drawn one pixel
// lower while pressed. "Inside" tests include all four edges.
//
// Records after the SNode part (little-endian): HudNode PosX, PosY, PosZ, Width, Height, Scale (6 f32);
// Control adds u32 BgTop, BgMdl, MgBottom and one byte Draggable. Foreground, the Dialog fields and the
// button's caption and state are not saved. A record cut short is refused and leaves the node unchanged.
#pragma once
#include <cstdint>
#include <string>

#include "engine/SNode.h"
#include "render_dx9/IInputDispatcher.h"
#include "math/Rct.h"

class HudNode : public SNode {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "HudNode"; }
  uint32_t GetClassID() const override { return MakeClassTag("HUDL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  virtual Rct GetExtents() const { return Rct{PosX, PosY, Width, Height}; }

  float PosX = 0, PosY = 0, PosZ = 0, Width = 0, Height = 0, Scale = 1.0f;
};

class Control : public HudNode, public IInputDispatcher {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Control"; }
  uint32_t GetClassID() const override { return MakeClassTag("CTRL"); }
  // The background, then the children.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  virtual void DrawBackground();
  virtual void OnNotify(int32_t, int32_t, int32_t, int32_t) {}
  virtual Rct GetClientRect() const { return GetExtents(); }

  // Starts a drag at (x, y) when Draggable.
  void BeginDrag(float x, float y);
  // Moves the node by the mouse movement while dragging.
  void DragTo(float x, float y);
  void EndDrag(float x, float y);

  uint32_t BgTop = 0xFFFFFFFF, BgMdl = 0xFFD6D3CE, MgBottom = 0xFF848284, Foreground = 0xFF000000;
  float DragX = 0, DragY = 0;
  bool Dragging = false;
  bool Draggable = true;
};

class Dialog : public Control {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Dialog"; }
  uint32_t GetClassID() const override { return MakeClassTag("DLOG"); }
  void DrawBackground() override;
  // Inside the borders and below the header.
  Rct GetClientRect() const override;
  // A press in the header band starts a drag (answers true even when the dialog is not draggable).
  virtual bool OnLButtonDown(int x, int y);
  virtual bool OnMouseMove(int x, int y, int state);
  // Ends a drag; otherwise offers the release to every Control below whose extents hold the point.
  virtual bool OnLButtonUp(int x, int y);
  // A press inside the body without Ctrl, Shift or Alt starts a drag.
  virtual bool OnBodyPress(int x, int y);
  virtual bool OnBodyRelease(int x, int y);

  int32_t HeaderHeight = 0;
  uint32_t HeaderColor = 0xFF000055;
  float BorderWidth = 1.0f, BorderHeight = 1.0f;
};

class PushButton : public Control {
 public:
  const char* GetClassName() const override { return "PushButton"; }
  uint32_t GetClassID() const override { return MakeClassTag("BUTN"); }
  void Render() override;
  void SetRect(const Rct& r);
  bool Press(int, int) { State = 2; return false; }
  bool Release(int, int) { State = 1; return false; }

  std::string Caption;
  int32_t State = 1;
};

class CheckBoxButton : public Control {
 public:
  const char* GetClassName() const override { return "CheckBoxButton"; }
  uint32_t GetClassID() const override { return MakeClassTag("CHBX"); }
};

// Offers this library's classes (the HUD nodes, the screen sprite and the cursors) to the scene-class list,
// which registers them in its order when the root builds its default scene.
void InstallHudLibrary();
// InstallHudLibrary, then registers every class of this library that is not registered yet (the widget
// library calls it at its registration).
void RegisterHudClasses();
