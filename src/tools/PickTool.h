// The pick tool: takes the pen colour, the specular value and the colour-dependence reference from the
// painted surface under the pen, as the footprint-weighted mean of the current layer's texels as they were
// when the stroke began. The left button sets colour slot 0, the right button slot 1.
//
// Two quick pickers work in every tool: while V is held the frame routine calls PickTool::PickColor, while
// H is held PickTool::PickLayer, which makes the layer whose paint is strongest under the pen current
// (ServiceQuickPickKeys does both for the frame routine).
//
// Colours are Vector4D on the 0..1 scale in the system's component order (x blue, y green, z red, w the
// fourth value); the sums are kept on the 0..255 scale of ColorToVector4D. User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector4D.h"
#include "tool_framework/BasicTool.h"

struct StrokeTarget;

// The pick sums, cleared by every pick: footprint-weighted sum of texel colours (0..255 per component)
// and the sum of the weights.
extern Vector4D PickColorSum;
extern float PickWeightSum;
// The layer pick: the strongest weight x opacity seen and the layer it belongs to (-1 none).
extern float PickBestLayerWeight;
extern int32_t PickedLayerID;

// Installed by the main window: shows a centred message in the main view for a number of milliseconds.
// Null: the message is only logged.
extern void (*ShowHudMessageHook)(const char* text, int32_t milliseconds);

class PickTool : public BasicTool {
 public:
  bool Active = false;

  static PickTool Instance;
  PickTool();

  float GetOrder() override { return 12.0f; }
  const char* GetNameKey() override { return "PICK_TOOL"; }
  const char* GetHintKey() override { return "PICK_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "PICK_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }
  bool OnHotKey(int /*key*/) override { return false; }
  bool UsesPenChannel(int group) override { return group != 0; }
  bool UsesStrips() override { return false; }
  bool UsesMaterials() override { return false; }

  // Left or right button over the model (Alt not held): picks into slot 0 or 1; the left button also
  // sets the pen's specular value.
  void OnFrame() override;
  // Picks the mean of a screen area into the primary colour, the specular value and the reference level.
  void ApplyToArea(float x, float y, float w, float h) override;
  // Radius and focal-shift sliders, the mask slider and the specular slider.
  void AddPenControls() override;

  // The V-key colour pick (reads the live mouse buttons).
  static void PickColor();
  // The H-key layer pick.
  static void PickLayer();
};

// The frame routine's quick pickers, while the pen is over the model: PickColor while V is held and
// PickLayer while H is held, each clearing the pen-pressed flag after it.
void ServiceQuickPickKeys();

// Per-texel functions of the picks (PenTexelCallback); both answer 0.
float PickColorTexel(float scale, StrokeTarget* target, float radius, float falloff);
float PickLayerTexel(float scale, StrokeTarget* target, float radius, float falloff);
