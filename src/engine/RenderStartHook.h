// Work that must run once the render system has started (its Init made the device): the libraries above the
// engine core install it here, since the render system cannot name them. The scene library installs the
// choice of its skinning kernels. Installed after the start, the hook runs at once.
//
// Header-only, so every library can install or run it whatever the link order. User-interface thread only.
#pragma once

using RenderStartHook = void (*)();

inline RenderStartHook InstalledRenderStartHook = nullptr;
// Set by the render system's Init once the device exists.
inline bool RenderSystemStarted = false;

// Installs the hook (null removes it) and runs it at once when the render system has already started.
inline void SetRenderStartHook(RenderStartHook hook) {
  InstalledRenderStartHook = hook;
  if (hook && RenderSystemStarted) hook();
}

// Called by the render system's Init.
inline void RunRenderStartHook() {
  RenderSystemStarted = true;
  if (InstalledRenderStartHook) InstalledRenderStartHook();
}
