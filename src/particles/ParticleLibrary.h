// The particle library's place in the program: its class registrations and the one installer that links
// the effect manager into the engine, the model cache and the model-editor window.
//
// InstallParticleEffects (once, from start-up, before the root builds its default scene):
//   - makes the effect manager and publishes it through IEM;
//   - installs RegisterParticleClasses as the particle class library (the root's default scene runs it)
//     and offers "Overlay" to the scene-class list;
//   - links the manager's node into the root's "Frame" group (SetFrameEffectManagerHook);
//   - fills the model cache's effect hooks (IsEmitter, PlaceEmitter, LoadRendererTextures);
//   - fills ModelEditorServices' AdvanceEffects, DrawEffectsPassA / B, EndEffectsFrame with Update (0),
//     RenderNullLayer, Render and EndFrame.
// The shell's effects flag is SetEffectsHighlight (the start-up installs it in ShellServices.SetEffectsFlag).
// User-interface thread only.
#pragma once

// Registers the particle classes in their fixed order (a second run registers nothing new).
void RegisterParticleClasses();
void InstallParticleEffects();
// The manager's highlight of selected emitters.
void SetEffectsHighlight(bool on);
