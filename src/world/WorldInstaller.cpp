#include "world/WorldInstaller.h"

#include "engine_base/kLog.h"
#include "world/ReflectionMap.h"
#include "world/ShadowManager.h"
#include "world/SkyRenderer.h"
#include "world/TerrainInstaller.h"
#include "world/Waterscape.h"

void InstallWorldRenderer() {
  // The ground first: the shadow fit, the water and the reflection pass ask it for heights and extents.
  InstallTerrain();
  // Referencing the statics keeps their files in the program.
  TheShadowManager();
  TheSkyRenderer();
  TheWaterscape();
  OfferReflectionMapClass();
  Logger::Info("World renderer installed: shadow manager, reflection map, water and sky");
}
