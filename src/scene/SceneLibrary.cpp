/*
 * Connects the scene library to the class registry. InstallSceneLibrary only hands over
 * RegisterSceneClasses as the callback for the scene library; the callback registers the engine
 * core's classes and then the scene's node types, each under its name.
 */
#include "scene/SceneLibrary.h"

#include "engine/Root.h"
#include "engine/kClassRegistry.h"
#include "scene/BumpMatrix.h"
#include "scene/Geometry.h"
#include "scene/LightSource.h"
#include "scene/Shader.h"
#include "scene/SurfaceMaterial.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"

// Nothing is registered by this function itself; that is left to the callback.
void InstallSceneLibrary() { InstallClassLibrary(ClassLibrary::Scene, &RegisterSceneClasses); }

void RegisterSceneClasses() {
  // The engine core's node classes come first: the scene classes and the default scene rely on them.
  RegisterEngineCoreNodeClasses();

  RegisterSClass<TransformNode>("TransformNode");
  RegisterSClass<Geometry>("Geometry");
  RegisterSClass<GeometryRef>("GeometryRef");
  RegisterSClass<SurfaceMaterial>("SurfaceMaterial");
  RegisterSClass<BumpMatrix>("BumpMatrix");
  RegisterSClass<Shader>("Shader");
  RegisterSClass<Texture>("Texture");
  RegisterSClass<RenderTarget>("RenderTarget");
  RegisterSClass<LightSource>("LightSource");
  RegisterSClass<DirectionalLight>("DirectionalLight");
  RegisterSClass<PointLight>("PointLight");
  RegisterSClass<SpotLight>("SpotLight");
}
