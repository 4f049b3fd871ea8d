// The scene's light lookup: what the effects' light parameters need of the scene, the handle of a node by
// name (-1 when there is none) and the packed 0xAARRGGBB colours of a light node (false when the handle
// names no light node). InstallSceneLibrary installs the lookup over the node pool's light sources; tests
// install their own. The render system, above the scene library, reads it through GetSceneLightLookup.
#pragma once
#include <cstdint>

class ISceneLightLookup {
 public:
  virtual int32_t FindNode(const char* name) = 0;
  virtual bool GetLightColors(int32_t handle, uint32_t* ambient, uint32_t* diffuse, uint32_t* specular) = 0;

 protected:
  ~ISceneLightLookup() = default;
};

// Returns the previous lookup; null removes it.
ISceneLightLookup* SetSceneLightLookup(ISceneLightLookup* lookup);
ISceneLightLookup* GetSceneLightLookup();
