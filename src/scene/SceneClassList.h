// The fixed list of the engine's scene-node classes that the scene library registers, in one order, when
// the root builds its default scene. The classes live in several libraries: each library that is linked
// into the program offers the creators of its classes with OfferSceneClass (the scene library offers its
// own in InstallSceneLibrary, the HUD library in InstallHudLibrary), and RegisterSceneClassList registers
// every listed name that has a creator on offer, in the list's order. A listed class nobody offered is
// skipped (its library is not in the program, or registers it itself). A second run reports each
// offered class as already registered and changes nothing.
#pragma once
#include "engine/kClassRegistry.h"

// The listed names, in registration order; `count` receives their number.
const char* const* SceneClassNames(int* count);
// Keeps the creator for a listed name (letter case ignored); false for a name not in the list or a null
// creator. A later offer for the same name replaces the earlier one.
bool OfferSceneClass(const char* name, SClassCreator creator);
// The creator on offer for a name; null when none.
SClassCreator OfferedSceneClass(const char* name);
// SClassRegistry::Register for every listed name with a creator on offer, in list order.
void RegisterSceneClassList();
