// What the model-editor window asks of subsystems that lie elsewhere (the model cache it reaches through
// IMM): the painting application's per-frame routine, the particle effects, the sky, shadows and terrain of the world
// renderer. The program's wiring (program_wiring/ProgramWiring.cpp) installs each that is built; until then it is
// absent and the window does without it (nothing is drawn or advanced). The scene library's services (the
// skins turned into GPU skins, the transform edit count) are called directly: the window stands on it.
//
// User-interface thread only.
#pragma once
#include <cstdint>

class Matrix4D;
class SNode;

// Per-frame and command hooks; a null entry does nothing (a null AddShadowCaster adds none).
struct ModelEditorHooks {
  // The painting application's frame, run between the window's camera and grid and its model.
  void (*PaintAppFrame)() = nullptr;
  // Particle effects: the update (0 = the manager measures the step), the two passes, the frame's end.
  void (*AdvanceEffects)(float stepSeconds) = nullptr;
  void (*DrawEffectsPassA)() = nullptr;
  void (*DrawEffectsPassB)() = nullptr;
  void (*EndEffectsFrame)() = nullptr;
  // The backdrop: sky box, projected shadows (quality 0 = 1024 x 1024 maps), terrain.
  void (*RenderSky)() = nullptr;
  void (*SetShadowQuality)(int32_t level) = nullptr;
  bool (*AddShadowCaster)(int32_t modelId, const Matrix4D& world) = nullptr;
  void (*RenderShadows)() = nullptr;
  void (*RenderTerrain)() = nullptr;
};

// The installed hooks; owners fill their entries.
extern ModelEditorHooks ModelEditorServices;
