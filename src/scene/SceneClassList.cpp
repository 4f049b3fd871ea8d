// The scene-class list of SceneClassList.h.
#include "scene/SceneClassList.h"

#include <strings.h>

namespace {

// The position of a name is both its place in the registration order and its slot in g_Offered, so
// moving a name changes the order in which classes are registered.
const char* const kNames[] = {
    "TransformNode",  "HudNode",         "AttachedEffect",  "LightSource",    "PointLight",
    "DirectionalLight", "SpotLight",     "GeometryRef",     "Geometry",       "Locator",
    "Group",          "SurfaceMaterial", "Texture",         "Shader",         "SetTextureFactor",
    "SetColorConst",  "Root",            "Background",      "Bone",           "Skin",
    "SkinGPU",        "MorphedGeometry", "ZBias",           "PRSAnimation",   "UVAnimation",
    "Controller",     "Animation",       "VectorField",     "Control",        "Dialog",
    "PushButton",     "CheckBoxButton",  "Chart",           "KeyframeChart",  "FloatTrackEdit",
    "QuatTrackEdit",  "ColorTrackEdit",  "ColorRampEdit",   "AlphaRampEdit",  "WeightEdit",
    "AnimationBlock", "ScreenSprite",    "WorldSprite",     "Fog",            "LensFlare",
    "LensFlareElement", "Transform2D",   "BumpMatrix",      "TextureMatrix",  "Switch",
    "RenderTarget",   "Model",           "Cursor",          "SystemCursor",   "TexturedCursor",
    "HardwareCursor", "FramerateCursor", "PhysicsEditor",   "StatManager",    "TransformTool",
    "MoveTool",       "RotateTool",      "ScaleTool",       "SelectionTool",  "TextureManager",
    "SurfaceCache",   "SurfaceCacheItem", "ReflectionMap",  "Overlay",        "FontManager",
    "FieldPatch",     "OrthoCamera",     "PerspCamera",
};
constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);
// Adding or removing a name stops the build until this number is changed as well.
static_assert(kCount == 73);

// Slot i holds the creator for kNames[i]; it stays null until a library offers one.
SClassCreator g_Offered[kCount] = {};

// A linear search that ignores letter case; -1 stands for a null or unlisted name.
int IndexOf(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kCount; ++i)
    if (strcasecmp(kNames[i], name) == 0) return i;
  return -1;
}

}  // namespace

const char* const* SceneClassNames(int* count) {
  if (count) *count = kCount;
  return kNames;
}

bool OfferSceneClass(const char* name, SClassCreator creator) {
  const int i = IndexOf(name);
  if (i < 0 || !creator) return false;
  g_Offered[i] = creator;
  return true;
}

SClassCreator OfferedSceneClass(const char* name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : g_Offered[i];
}

void RegisterSceneClassList() {
  // Classes are registered under the spelling of the list, not of the offer: a creator offered as
  // "geometry" is registered as "Geometry". An offer made after this loop has passed takes effect
  // only at the next run.
  for (int i = 0; i < kCount; ++i)
    if (g_Offered[i]) GetClassRegistry()->Register(kNames[i], g_Offered[i]);
}
