#include "world/WorldInstaller.h"

#include "engine/kLog.h"
#include "world/ReflectionMap.h"
#include "world/ShadowManager.h"
#include "world/SkyRenderer.h"
#include "world/Waterscape.h"

void InstallWorldRenderer() {
  // Referencing the statics keeps their files in the program.
  TheShadowManager();
  TheSkyRenderer();
  TheWaterscape();
  OfferReflectionMapClass();
  Logger::Info("World renderer installed: shadow manager, reflection map, water and sky");
}
