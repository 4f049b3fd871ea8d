// The scene library's class registration. InstallSceneLibrary makes ForceLinkSceneClasses (run by the
// root when it builds its default scene) register the engine core's node classes and then this library's.
// A program or test calls InstallSceneLibrary once at start; the call is what links this library's
// classes out of its static archive.
#pragma once

// Installs RegisterSceneClasses as the scene library's force-link work, and the effects' light lookup
// (SetSceneLightLookup) over the node pool's light sources, through which the light parameters of every
// effect read the colours of the light node "GameLight".
void InstallSceneLibrary();
// Registers the engine core's node classes, then every class on offer to the scene-class list (this
// library's and those of the linked libraries above it, SceneClassList.h) in the list's order. A second run
// reports each class as already registered and changes nothing.
void RegisterSceneClasses();
