// The device-object hooks of the effect, buffer, vertex-format and font tables.
//
// Also here: the directional light, whose colours and direction are read through the scene library's light
// interface; without it only the caller's light index is settled and no light reaches the device.
#include "engine/render_dx9/d3drender.h"

// ---- Device-object hooks of the effect, buffer, vertex-format and font tables ----

// Each hook handles the tables in the order effects, vertex and index buffers (d3drender_buffers.cpp),
// fonts.
void RenderSystemDX9::RestoreEffectsBuffersFonts() {
  RestoreShaders();
  RestoreBuffers();
  RestoreFonts();
}
void RenderSystemDX9::InvalidateEffectsBuffersFonts() {
  InvalidateShaders();
  InvalidateBuffers();
  InvalidateFonts();
}
void RenderSystemDX9::DeleteEffectsBuffersFonts() {
  DeleteShaders();
  DeleteBuffers();
  ReleaseFonts();
}
void RenderSystemDX9::DestroyEffectsBuffersFonts() {
  DestroyShaders();
  DestroyBuffers();
  DestroyFonts();
}

// ---- Lights ----

void RenderSystemDX9::AddDirectionalLight(LightSource* light, int* lightIndex) {
  if (!light || !lightIndex) return;
  if (*lightIndex == -1) *lightIndex = 0;
}
