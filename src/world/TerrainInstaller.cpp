/*
 * Creates the terrain renderer during static initialisation and connects field patches to it: they
 * get a height query that follows whichever terrain is active and a factory for their meshes.
 */
#include "world/TerrainInstaller.h"

#include "scene/BasicNodes.h"
#include "engine_base/kLog.h"
#include "world/FieldMesh.h"
#include "world/TerrainRenderer.h"

namespace {

// Built before the entry point so that ActiveTerrain is set for every user.
const bool g_TerrainBuilt = GetTerrainRenderer() != nullptr;

float ActiveGroundHeight(float x, float y) { return ActiveTerrain ? ActiveTerrain->GetHeight(x, y) : 0.0f; }

}  // namespace

void InstallFieldPatchMeshes() {
  SetTerrainHeightQuery(&ActiveGroundHeight);
  // Each call makes a new mesh on the heap and keeps no pointer to it here.
  SetFieldPatchMeshFactory([]() -> IFieldPatchMesh* { return new FieldMesh; });
}

void InstallTerrain() {
  (void)g_TerrainBuilt;
  InstallFieldPatchMeshes();
  const TerrainRenderer* terrain = GetTerrainRenderer();
  Logger::Info("Terrain renderer installed: %d x %d tiles, %d quadtree nodes", int(terrain->TilesPerSide),
               int(terrain->TilesPerSide), terrain->NodeCount());
}
