// ScreenSprite: one frame of a sprite package drawn at a screen position like a HUD element (PosX, PosY,
// PosZ), tinted by Color, through the sprite manager (ISM). The package is found by name on first use; its
// extents are the frame's rectangle (the HudNode width and height are not used). Children are not rendered.
//
// Record after the HudNode part: i32 FrameIndex, GPName (u32 length and bytes), u32 Color. Loading resets
// the handle, so the next use looks the name up again.
#pragma once
#include <cstdint>
#include <string>

#include "hud/HudNode.h"

class ScreenSprite : public HudNode {
 public:
  // The HudNode members, then "GPName" ("file"), "FrameIndex", "Color", "Handle" (read-only),
  // "FrameWidth", "FrameHeight" (read-only).
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ScreenSprite"; }
  uint32_t GetClassID() const override { return MakeClassTag("GPFR"); }
  uint32_t GetColor() const override { return Color; }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  Rct GetExtents() const override;

  // Cut at its last '.' (through a 260-byte buffer) and the handle reset; a null text changes nothing.
  void SetGPName(const char* text);
  // Looks the package up and loads it when the handle is -1 and the name is not empty.
  void Resolve();

  int32_t FrameIndex = 0;
  std::string GPName;
  uint32_t Color = 0xFFFFFFFF;
  int32_t Handle = -1;
};
