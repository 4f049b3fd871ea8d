/*
 * Draws an outdoor scene from the global camera, sky renderer and terrain, any of which may be
 * absent, and marks the ground under the mouse. Mouse moves only store the cursor position; the
 * next Render turns it into a ground point and draws the patch there. Key presses flip the flag
 * that Render reads or reload resources, and both input handlers return false.
 */
#include "editors/SceneEditor.h"

#include "scene/BasicNodes.h"
#include "engine/ISkyRenderer.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"

namespace {

constexpr int kKeyT = 84;
constexpr int kKeyQ = 81;

// The patch texture's id, looked up on the first draw with a render system and kept for the run.
bool patchTextureKnown = false;
int patchTexture = -1;

// The separate flag is needed because -1 is also the answer for a missing file; testing the id
// alone would repeat that lookup on every draw. Without a render system the flag stays false, so a
// later draw tries again.
int PatchTexture() {
  if (!patchTextureKnown && IRS) {
    patchTexture = IRS->GetTextureID(kSceneEditorPatchTexture);
    patchTextureKnown = true;
  }
  return patchTexture;
}

}  // namespace

ModelPalette::ModelPalette() { SetFlag(WF_DRAGGABLE, true); }

// Nothing listed: the palette has no members a user edits.
void ModelPalette::Expose(PropertyMap* map) {
  if (map) map->SetClass("ModelPalette", this);
}

SceneEditor::SceneEditor() {
  AlignToParent(true);
  AppendChild(&Models);
  Models.SetExt(0, 0, 100, 600);
  Models.SetFlag(WF_VISIBLE, false);
  AppendChild(&Sprites);
  DrawTerrain = true;
  DrawSkybox = true;
  AppendChild(&Controller);
  Controller.AlignToParent(true);
  SetName("SceneEditor");
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
  PatchSize = 1000.0f;
  PatchColor = 0x550000FF;
}

void SceneEditor::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("SceneEditor", this);
  map->AddBoolField("DrawTerrain", &DrawTerrain);
  map->AddBoolField("DrawSkybox", &DrawSkybox);
}

void SceneEditor::Init() { Sprites.LoadScript("scene_editor_spritepal"); }

void SceneEditor::Render() {
  ICamera* camera = GetCurrentCamera();
  if (camera) camera->Render();
  if (DrawSkybox) {
    if (ActiveSkyRenderer) ActiveSkyRenderer->Render();
    // Flushed here so that queued sky draws go out before the ground instead of over it.
    if (IRS) IRS->FlushDrawCalls();
  }
  if (DrawTerrain && ActiveTerrain) ActiveTerrain->Render();
  // DrawTerrain is not tested here: the patch needs a camera and a terrain, but not a visible
  // ground.
  if (!camera || !ActiveTerrain) return;
  Vector3D point(0.0f, 0.0f, 0.0f);
  ActiveTerrain->PickScreen(CursorX, CursorY, point);
  // A missing file gives -1, which the ground takes as "no texture".
  const int texture = PatchTexture();
  const Rct& uv = Rct::unit;
  const float rect[4] = {uv.x, uv.y, uv.w, uv.h};
  ActiveTerrain->DrawPatch(point.x, point.y, PatchSize, PatchSize, 0.0f, rect, 0.5f, 0.5f, texture, PatchColor,
                           true);
  ActiveTerrain->FlushPatches();
}

bool SceneEditor::OnMouseMove(int x, int y, int /*state*/) {
  CursorX = x;
  CursorY = y;
  return false;
}

bool SceneEditor::OnKeyDown(int key, int /*flags*/) {
  if (key == kKeyT) DrawTerrain = !DrawTerrain;
  if (key == kKeyQ && platform::GetKeyState(VK_CONTROL) < 0 && IRM) IRM->ReloadChanged();
  return false;
}
