// SceneEditor: the shell's window for outdoor scenes. Through the current camera it draws the sky and the
// ground and, on the ground under the mouse, a translucent textured square (the cursor patch); a camera
// controller covering the window moves the view, a sprite palette (placed by the widget script
// "scene_editor_spritepal") floats over it, and a model palette is kept hidden and empty.
//
// Keys (never consumed): T shows or hides the ground (the cursor patch is still queued); Ctrl+Q reloads
// changed resources. The mouse position is stored and passed on to the children.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "editors/SpritePalette.h"
#include "widgets/ListWidget.h"
#include "widgets/RTSController.h"

// A list the scene editor keeps for models; draggable, nothing of its own.
class ModelPalette : public ListWidget {
 public:
  ModelPalette();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ModelPalette"; }
};

class SceneEditor : public Widget {
 public:
  // Children: the model palette (hidden, 100 x 600 at the top left), the sprite palette, the camera
  // controller (covering the editor).
  SceneEditor();
  // "DrawTerrain" and "DrawSkybox" only.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SceneEditor"; }
  // Loads the sprite palette's script (a failure leaves it empty).
  void Init() override;
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnKeyDown(int key, int flags) override;

  ModelPalette Models;
  SpritePalette Sprites;
  RTSController Controller;
  bool DrawTerrain = true;
  bool DrawSkybox = true;
  int32_t CursorX = 0;
  int32_t CursorY = 0;
  float PatchSize = 1000.0f;
  uint32_t PatchColor = 0x550000FF;
};

// The texture drawn as the cursor patch.
inline constexpr const char* kSceneEditorPatchTexture = "Models\\kestrune\\brush.tga";
