/*
 * Binds three editor node classes to the registry under fixed names, handing back its answer, and
 * builds a bare named group that the caller must link or release.
 */
#include "editors/EditorRegistrations.h"

#include "editors/Gluer.h"
#include "editors/TerrainEditor.h"
#include "editors/Utilities.h"
#include "scene/BasicNodes.h"
#include "engine/kClassRegistry.h"

bool RegisterGluerClass() { return RegisterSClass<Gluer>("Gluer"); }

bool RegisterUtilitiesClass() { return RegisterSClass<Utilities>("Utilities"); }

bool RegisterTerrainEditorClass() { return RegisterSClass<TerrainEditor>("TerrainEditor"); }

SNode* CreatePhysicsGroup() {
  auto* group = new Group;
  group->SetName("Physics");
  return group;
}
