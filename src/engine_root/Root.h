// Root: the single node at the top of the engine's scene graph, and its default scene.
//
// The main loop renders the root once per frame: the render system's lights and world matrix are reset and
// the visible scene is rendered. The first time the scene is needed the root builds its default scene: the
// class libraries register their classes, then the groups are linked in this order:
//   "Services"  (invisible) the texture manager
//   "GameSetup" (invisible, only while a render system exists) the background "GameViewport", the material
//               "GameMaterial" and the directional light "GameLight"; found by name by their users
//   "Frame"     the per-frame services: the sprite manager (when installed, see SetFrameSpriteManagerHook),
//               the world's "ReflectionMap" when that class is registered (its targets created, IRMap
//               set to it), the effect manager's node (SetFrameEffectManagerHook), the physics world when a class
//               "Physics" is registered
//   "Editors"   the background "EditorsViewPort"
// A service whose class or library is not in the program is left out, without a log line.
//
// The root and the texture manager live until exit: the root holds a reference to itself and is flagged
// persistent, so no release reaches it.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/SNode.h"

// The base of the engine's one-of-a-kind nodes; it carries nothing.
template <class T>
class PSingleton {
 public:
  virtual ~PSingleton() = default;
};

class Root : public SNode, public PSingleton<Root> {
 public:
  // Named "Root", persistent, one reference to itself. The registry's creator makes further, separate roots;
  // the scene's own one is GetRoot's.
  Root();
  const char* GetClassName() const override { return "Root"; }
  uint32_t GetClassID() const override { return MakeClassTag("ROOT"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("Root", this); }

  // Builds the default scene when the root has no children, resets the render system's lights and world
  // matrix and renders the children.
  void Render() override;
  // Runs the class libraries' registrations (scene, particles, widgets) and links the default groups.
  // A second run registers nothing new and adds a second set of groups.
  void CreateDefaultScene();
};

class TextureManager : public SNode, public PSingleton<TextureManager> {
 public:
  // Named "TextureManager".
  TextureManager();
  const char* GetClassName() const override { return "TextureManager"; }
  uint32_t GetClassID() const override { return MakeClassTag("TMGR"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TextureManager", this); }
};

// The scene's root, constructed on first use; the default scene is not built by this call.
Root* GetRoot();
// The scene's texture manager, constructed on first use and kept until exit.
TextureManager* GetTextureManager();

bool RegisterRootClass();

// The sprite manager of the world library, which the engine core cannot name: `node` answers the manager's
// node (linked first into "Frame", then `initialise` runs its device initialisation). Installed by the world
// library; while none is installed "Frame" has no sprite manager.
void SetFrameSpriteManagerHook(SNode* (*node)(), void (*initialise)());
// The particle library's effect manager, linked into "Frame" after the sprite manager: `node` answers the
// manager's node, or null while there is no manager (IEM null).
void SetFrameEffectManagerHook(SNode* (*node)());
bool RegisterTextureManagerClass();

// Registers every node class of the engine core: the basic nodes (Group, Locator, Bone, Switch, ZBias,
// FieldPatch, Background), Root, TextureManager and the cameras. The scene library's force-link work runs it
// first; a second run reports each class as already registered and changes nothing.
void RegisterEngineCoreNodeClasses();
