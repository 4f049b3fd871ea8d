// Cursor nodes: HUD nodes that stand for the mouse cursor. The owner of a cursor tells it the mouse
// position (OnMouseMove) and switches it on (OnActivate, the node's activation hook). Their fourteen input
// dispatcher operations all answer false.
//
// SystemCursor shows a Windows cursor file (loaded on its first activation; a file that cannot be read
// falls back to the standard arrow, shown from the next activation). HardwareCursor hands a texture
// rectangle to the device cursor (the render system may refuse it). FramerateCursor draws the texture
// rectangle as a screen quad of the same size in pixels every frame, its hot spot on the mouse position;
// its texture coordinates are the rectangle over the texture's width (across) and height (down), and every
// node draws with its own texture.
//
// Records after the HudNode part: Cursor i32 HotSpotX, HotSpotY; SystemCursor adds FileName (u32 length
// and bytes); the textured cursors add TexName (u32 length and bytes) and f32 Left, Top, Width, Height.
// The mouse position, the cursor handle, the texture id and the texture coordinates are not stored.
#pragma once
#include <cstdint>
#include <string>

#include "render_dx9/IInputDispatcher.h"
#include "math/Rct.h"
#include "platform/win/Window.h"
#include "hud/HudNode.h"

class Cursor : public HudNode, public IInputDispatcher {
 public:
  // The HudNode members, then "HotSpotX", "HotSpotY".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Cursor"; }
  uint32_t GetClassID() const override { return MakeClassTag("CURS"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  virtual void Draw(int, int) {}
  // Unless the node is invisible: stores the position and calls Draw. Always false.
  virtual bool OnMouseMove(int x, int y);

  int32_t MouseX = 0, MouseY = 0;
  int32_t HotSpotX = 0, HotSpotY = 0;
};

class SystemCursor : public Cursor {
 public:
  ~SystemCursor() override;
  // The Cursor members, the method "Activate", "FileName" ("file").
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SystemCursor"; }
  uint32_t GetClassID() const override { return MakeClassTag("SCUR"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void OnActivate() override;
  void Activate() { OnActivate(); }

  // FileName := text; the node's name becomes the file name without folder and extension.
  void SetFileName(const char* text);

  HCURSOR Handle = nullptr;
  std::string FileName;

 private:
  bool fromFile_ = false;
};

class TexturedCursor : public Cursor {
 public:
  // The Cursor members, "TexName" ("#texture"), "Left", "Top", "Width", "Height"; the derived classes list
  // themselves under this name too.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "TexturedCursor"; }
  uint32_t GetClassID() const override { return MakeClassTag("TCUR"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // Looks the texture up while the id is -1; false while it stays -1 (a name the render system does not
  // know is looked up again at the next activation). The render system numbers its textures from 0, so -1
  // marks a texture not looked up yet.
  bool ResolveTexture();

  std::string TexName;
  Rct TexRect{0, 0, 0, 0};
  int32_t TexID = -1;
};

class HardwareCursor : public TexturedCursor {
 public:
  const char* GetClassName() const override { return "HardwareCursor"; }
  uint32_t GetClassID() const override { return MakeClassTag("HCUR"); }
  void OnActivate() override;
  void Draw(int x, int y) override;
};

class FramerateCursor : public TexturedCursor {
 public:
  const char* GetClassName() const override { return "FramerateCursor"; }
  uint32_t GetClassID() const override { return MakeClassTag("FCUR"); }
  // The children, then the quad.
  void Render() override;
  void OnActivate() override;
  void Draw(int x, int y) override {
    MouseX = x;
    MouseY = y;
  }

  float U = 0, V = 0, UWidth = 0, VHeight = 0;
};
