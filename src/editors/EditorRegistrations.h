// The registrations of the editors' scene-node classes with the class registry, and the "Physics" group of
// the physics editor. Each registration answers the registry's answer: false when the name or the class
// tag is taken already (the registry logs why).
#pragma once

class SNode;

bool RegisterGluerClass();
bool RegisterUtilitiesClass();
bool RegisterTerrainEditorClass();

// A new group node named "Physics", linked nowhere (count 0).
SNode* CreatePhysicsGroup();
