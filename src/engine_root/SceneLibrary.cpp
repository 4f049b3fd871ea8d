#include "engine_root/SceneLibrary.h"

#include "engine/NodePool.h"
#include "engine_root/Root.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"
#include "engine/RenderStartHook.h"
#include "scene/Animation.h"
#include "scene/AttachedEffect.h"
#include "scene/Model.h"
#include "scene/Skin.h"
#include "scene/SkinningKernels.h"
#include "scene/BumpMatrix.h"
#include "scene/Fog.h"
#include "scene/Geometry.h"
#include "scene/LensFlare.h"
#include "scene/LightSource.h"
#include "scene/RenderStateNodes.h"
#include "scene/SceneClassList.h"
#include "scene/SceneLightLookup.h"
#include "scene/Shader.h"
#include "scene/SurfaceCache.h"
#include "scene/SurfaceMaterial.h"
#include "scene/Texture.h"
#include "scene/TextureMatrix.h"
#include "scene/TransformNode.h"
#include "scene/WorldSprite.h"

namespace {

// The effects' light lookup over the node pool: FindNode answers the first light source of that name, and
// GetLightColors reads its colours through ILight. The lookup keeps the pool handle of the node it found
// last and hands out that handle without its top bit: pool handles carry their serial in the high half, so
// half of them are negative as int32 and would read as "no node". A node that has left the pool, or any
// other answer than the last one, gets false, and the caller looks the name up again.
class NodePoolLightLookup final : public ISceneLightLookup {
 public:
  int32_t FindNode(const char* name) override {
    found_ = NodePool::kInvalidHandle;
    if (!name) return -1;
    // Nodes of that name that are not lights are passed over.
    for (SNode* node = FindNodeInPool(name, 0); node; node = FindNodeInPool(name, int32_t(node->id & 0xFFFF) + 1)) {
      if (dynamic_cast<LightSource*>(node)) {
        found_ = node->id;
        return Answer(found_);
      }
    }
    return -1;
  }

  bool GetLightColors(int32_t handle, uint32_t* ambient, uint32_t* diffuse, uint32_t* specular) override {
    if (handle < 0 || found_ == NodePool::kInvalidHandle || handle != Answer(found_)) return false;
    ILight* light = dynamic_cast<LightSource*>(GetNodePool()->Get(found_));
    if (!light) return false;
    if (ambient) *ambient = light->GetAmbient();
    if (diffuse) *diffuse = light->GetDiffuse();
    if (specular) *specular = light->GetSpecular();
    return true;
  }

 private:
  static int32_t Answer(uint32_t handle) { return int32_t(handle & 0x7FFFFFFFu); }

  uint32_t found_ = NodePool::kInvalidHandle;
};

ISceneLightLookup* g_lightLookup = nullptr;

}  // namespace

ISceneLightLookup* SetSceneLightLookup(ISceneLightLookup* lookup) {
  ISceneLightLookup* old = g_lightLookup;
  g_lightLookup = lookup;
  return old;
}

ISceneLightLookup* GetSceneLightLookup() { return g_lightLookup; }

namespace {

template <class T>
void Offer(const char* name) {
  OfferSceneClass(name, &CreateSClass<T>);
}

// This library's classes offered to the scene-class list, which registers them in its order (the older
// classes below register themselves after the list).
void OfferSceneLibraryClasses() {
  Offer<Transform2D>("Transform2D");
  Offer<SetTextureFactor>("SetTextureFactor");
  Offer<SetColorConst>("SetColorConst");
  Offer<TextureMatrix>("TextureMatrix");
  Offer<LensFlare>("LensFlare");
  Offer<LensFlareElement>("LensFlareElement");
  Offer<Fog>("Fog");
  Offer<WorldSprite>("WorldSprite");
  Offer<SurfaceCache>("SurfaceCache");
  Offer<SurfaceCacheItem>("SurfaceCacheItem");
  Offer<StatManager>("StatManager");
  Offer<MorphedGeometry>("MorphedGeometry");
  Offer<Skin>("Skin");
  Offer<SkinGPU>("SkinGPU");
  Offer<Model>("Model");
  Offer<Controller>("Controller");
  Offer<Animation>("Animation");
  Offer<PRSAnimation>("PRSAnimation");
  Offer<UVAnimation>("UVAnimation");
  Offer<AnimationBlock>("AnimationBlock");
  Offer<VectorField>("VectorField");
  Offer<AttachedEffect>("AttachedEffect");
}

}  // namespace

void InstallSceneLibrary() {
  OfferSceneLibraryClasses();
  InstallClassLibrary(ClassLibrary::Scene, &RegisterSceneClasses);
  static NodePoolLightLookup lights;
  SetSceneLightLookup(&lights);
  // The skinning kernels are chosen when the render system starts (at once when it already has).
  SetRenderStartHook(&SelectSkinningKernels);
}

void RegisterSceneClasses() {
  // The engine core's node classes come first: the scene classes and the default scene rely on them.
  RegisterEngineCoreNodeClasses();
  // Every class on offer (this library's and those of the libraries above it that are linked in), in the
  // list's order.
  OfferSceneLibraryClasses();
  RegisterSceneClassList();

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
