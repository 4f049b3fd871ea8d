// The sprite packages the widgets draw from (the button's sprite, the ratchet, the combo's drop button),
// reached through one small interface that the sprite library installs at start-up: the widget GUI sits
// below it and never includes it. While none is installed every package id is -1 and nothing is drawn.
#pragma once
#include <cstdint>

class WidgetSpriteSource {
 public:
  virtual ~WidgetSpriteSource() = default;
  // The package's id, -1 when it cannot be had.
  virtual int GetPackageID(const char* name) = 0;
  virtual int GetFrameCount(int package) = 0;
  // Frame sizes in pixels; 0 for an unknown package or frame.
  virtual int GetFrameWidth(int package, int frame) = 0;
  virtual int GetFrameHeight(int package, int frame) = 0;
  // The colour the next frames are drawn with (0xAARRGGBB).
  virtual void SetColor(uint32_t argb) = 0;
  // Queues the frame with its top-left corner at (x, y), depth z.
  virtual void DrawFrameAt(int package, int frame, int x, int y, float z, bool mirrored) = 0;
  virtual void Flush(bool withState) = 0;
};

// Null until the sprite library installs its adapter.
extern WidgetSpriteSource* WidgetSprites;
