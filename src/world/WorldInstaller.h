// The world renderer's install step: the static shadow manager, sky renderer and water (built before main,
// so ActiveShadowManager and ActiveSkyRenderer are set for every user) are linked into the program through
// this call, and the root's "Frame" group gets its "ReflectionMap" (made by class name; IRMap points at it).
#pragma once

void InstallWorldRenderer();
