#include "engine_root/Root.h"

#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "engine/IReflectionMap.h"
#include "engine/kClassRegistry.h"
#include "math/IRenderSystem.h"
#include "math/Vector3D.h"
#include "scene/Animation.h"
#include "scene/TransformNode.h"

namespace {

SNode* (*g_SpriteManagerNode)() = nullptr;
void (*g_SpriteManagerInit)() = nullptr;
SNode* (*g_EffectManagerNode)() = nullptr;

Group* MakeGroup(const char* name, bool invisible) {
  Group* group = new Group;
  group->SetName(name);
  group->SetFlag(NODE_INVISIBLE, invisible);
  return group;
}

Background* MakeBackground(const char* name) {
  Background* background = new Background;
  background->SetName(name);
  background->rect = Rct(0.0f, 0.0f, 1024.0f, 768.0f);
  background->backColor = 0;
  return background;
}


SNode* MakeGameMaterial() {
  SNode* material = MakeRegisteredNode("SurfaceMaterial", "GameMaterial");
  if (!material) return nullptr;
  SetRegisteredMember(material, "SurfaceMaterial", "Ambient", "FF454545");
  SetRegisteredMember(material, "SurfaceMaterial", "Diffuse", "FFFFFFFF");
  SetRegisteredMember(material, "SurfaceMaterial", "Specular", "FFE5E5E5");
  SetRegisteredMember(material, "SurfaceMaterial", "Shininess", "70.0");
  return material;
}

SNode* MakeGameLight() {
  SNode* light = MakeRegisteredNode("DirectionalLight", "GameLight");
  if (!light) return nullptr;
  SetRegisteredMember(light, "DirectionalLight", "Ambient", "FFFFFFFF");
  SetRegisteredMember(light, "DirectionalLight", "Diffuse", "FFFFFFFF");
  SetRegisteredMember(light, "DirectionalLight", "Specular", "FFFFFFFF");
  if (TransformNode* t = dynamic_cast<TransformNode*>(light)) {
    // The direction is the third axis row, completed to an orthonormal basis; the position the translation.
    Vector3D dir(-10.0f, -5.0f, -5.0f), a, b;
    dir.CreateBasis(a, b);
    Matrix4D& m = t->LocalTM;
    const Vector3D rows[3] = {a, b, dir};
    for (int r = 0; r < 3; ++r) {
      m.m[r][0] = rows[r].x;
      m.m[r][1] = rows[r].y;
      m.m[r][2] = rows[r].z;
    }
    m.m[3][0] = -170.0f;
    m.m[3][1] = 95.0f;
    m.m[3][2] = 120.0f;
  }
  return light;
}

void LinkIfMade(SNode* parent, SNode* child) {
  if (child) parent->LinkChild(child);
}

}  // namespace

// ---- Root ----

Root::Root() {
  refCount = 1;
  SetFlag(NODE_PERSISTENT, true);
  SetName("Root");
}

void Root::Render() {
  if (GetNChildren() == 0) CreateDefaultScene();
  if (IRS) {
    IRS->ResetLights();
    IRS->ResetWorldTM();
  }
  UpdateFrameClock();
  SNode::Render();
}

void Root::CreateDefaultScene() {
  ForceLinkSceneClasses();
  ForceLinkParticleClasses();
  ForceLinkWidgetClasses();

  Group* services = MakeGroup("Services", true);
  services->LinkChild(GetTextureManager());
  LinkChild(services);

  if (IRS) {
    Group* gameSetup = MakeGroup("GameSetup", true);
    gameSetup->LinkChild(MakeBackground("GameViewport"));
    LinkIfMade(gameSetup, MakeGameMaterial());
    LinkIfMade(gameSetup, MakeGameLight());
    LinkChild(gameSetup);
  }

  Group* frame = MakeGroup("Frame", false);
  if (g_SpriteManagerNode) {
    if (SNode* sprites = g_SpriteManagerNode()) {
      frame->LinkChild(sprites);
      if (g_SpriteManagerInit) g_SpriteManagerInit();
    }
  }
  // The world renderer's reflection map, made by class name (absent when the world library is not in the
  // program): its targets are created at once and IRMap points at it.
  if (SNode* reflection = MakeRegisteredNode("ReflectionMap", "ReflectionMap")) {
    frame->LinkChild(reflection);
    RunRegisteredMethod(reflection, "ReflectionMap", "ChangeStructure");
    if (IReflectionMap* map = dynamic_cast<IReflectionMap*>(reflection)) IRMap = map;
  }
  if (g_EffectManagerNode) LinkIfMade(frame, g_EffectManagerNode());
  LinkIfMade(frame, MakeRegisteredNode("Physics", "Physics"));
  LinkChild(frame);

  Group* editors = MakeGroup("Editors", false);
  editors->LinkChild(MakeBackground("EditorsViewPort"));
  LinkChild(editors);
}

Root* GetRoot() {
  static Root* root = new Root;
  return root;
}

// ---- TextureManager ----

TextureManager::TextureManager() { SetName("TextureManager"); }

TextureManager* GetTextureManager() {
  static TextureManager* manager = [] {
    TextureManager* m = new TextureManager;
    // Shared by every default scene: one reference of its own keeps it alive whatever group releases it.
    m->refCount = 1;
    return m;
  }();
  return manager;
}

void SetFrameSpriteManagerHook(SNode* (*node)(), void (*initialise)()) {
  g_SpriteManagerNode = node;
  g_SpriteManagerInit = initialise;
}

void SetFrameEffectManagerHook(SNode* (*node)()) { g_EffectManagerNode = node; }

// ---- Registration ----

namespace {

// A root read from a file or made by name is an ordinary node of whatever holds it: without the scene root's
// self-reference and persistent flag, so that releasing its holder frees it (a model file naming the class
// would otherwise leave a node behind on every load).
IReflected* CreateSeparateRoot() {
  Root* root = new Root;
  root->refCount = 0;
  root->SetFlag(NODE_PERSISTENT, false);
  return root;
}

}  // namespace

bool RegisterRootClass() { return GetClassRegistry()->Register("Root", &CreateSeparateRoot); }
bool RegisterTextureManagerClass() { return RegisterSClass<TextureManager>("TextureManager"); }

void RegisterEngineCoreNodeClasses() {
  RegisterLocatorClass();
  RegisterGroupClass();
  RegisterRootClass();
  RegisterBackgroundClass();
  RegisterBoneClass();
  RegisterZBiasClass();
  RegisterSwitchClass();
  RegisterFieldPatchClass();
  RegisterTextureManagerClass();
  RegisterOrthoCameraClass();
  RegisterPerspCameraClass();
}
