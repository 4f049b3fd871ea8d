// The clone tool: paints the surface with a copy of another part of the same surface as the view shows it.
// Every texel under the pen takes relief, colour, specular and coverage from the screen point that a 2D
// mapping of the screen gives for the texel's own screen position:
//   0 "CLONE_TRANSLATE"  (x + Dx, y + Dy);
//   1 "CLONE_MIRROR"     the reflection about the line through C = (SymmCx, SymmCy) along CloneMirrorAxis;
//   2 "CLONE_INVERT"     the point inversion about C;
//   3 "CLONE_SECTOR"     the rotation about C by 1 / NumSectors of a turn (counter-clockwise with CCW).
// In the symmetry copy mode (SymmetryCopyMode with a symmetry on) the mapping is the identity and the source
// picture is taken through the mirrored view instead, so the stroke copies the mirrored side of the model.
//
// The source texels come from `CloneStorage`, a screen-space store of the surface (model/PixStorage.h) that
// is given the camera's projection at the first painted frame of a stroke, fills its tiles when they are
// first read and is emptied in the first frame without the button.
//
// Placing the mapping: Ctrl + click sets the anchor (translation) or the centre C (the other modes); after
// Ctrl is released the second point follows the cursor (the translation vector, or the mirror line, which
// runs through C perpendicular to the cursor's direction) until the next click fixes it, and that click and
// its drag paint. Screen positions are client pixels of the render window.
//
// The settings are process-wide (static members, registered as the tool's reflected members); the member
// groups shown by the panel and saved in the binary form follow the mode (GetMemberMask).
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector2D.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"

class PixStorage;
struct StrokeTarget;

class CloneTool : public BasicTool {
  TOOL_CLASS(CloneTool)
  bool Active = false;

  // 0 translate, 1 mirror, 2 invert, 3 sector (an index over the enumerator "CLONE_TYPE").
  static int32_t CloneType;
  static float Dx, Dy;          // the translation, pixels (0, -5000)
  static float SymmCx, SymmCy;  // the centre, pixels (0, 0)
  static int32_t NumSectors;    // 2..12 (4)
  static bool CCW;              // the rotation's sense (true)
  static bool SymmetryCopyMode; // copy through the symmetric copies (false)

  static CloneTool Instance;
  CloneTool();

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
  // 1; + 2 while a symmetry is on; unless the symmetry copy mode is in effect, + 4 (the type row) and the
  // mode's rows: 8 translate, 16 invert, 16 + 32 sector, nothing more for mirror.
  uint32_t GetMemberMask() override;

  float GetOrder() override { return 5.0f; }
  const char* GetNameKey() override { return "CLONE_TOOL"; }
  const char* GetHintKey() override { return "CLONE_TOOL_HINT"; }
  const char* GetWorkHintKey() override;
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }
  bool OnKey(int /*key*/) override { return false; }
  bool CursorShowsPenPreview() override { return true; }
  bool CursorShowsDepthProfile() override { return true; }
  bool UsesStrips() override { return false; }
  bool UsesMaterials() override { return false; }
  void BuildParamsPanel(BaseWidget* panel) override;
  void AddPenControls() override;
  void OnFrame() override;
  void ApplyToArea(float x, float y, float w, float h) override;
};

// ---- process-wide state of the clone tool ----
extern Vector2D CloneMirrorAxis;   // direction of the mirror line ((1, 0))
extern Vector2D CloneAnchor;       // the translation's anchor ((0, 0))
extern bool CloneAnchorPending;    // the second point still follows the cursor (true)
extern bool SymmetryCopyActive;    // SymmetryCopyMode with SymmetryMask not 0, refreshed every frame
extern PixStorage CloneStorage;

// The source of screen point (x, y) under the current mapping.
Vector2D CloneSourcePoint(float x, float y);
// Ctrl + click: the translation's anchor (translate mode) or the centre (the other modes).
void CloneSetAnchor(float x, float y);
// The second point: the translation (anchor - point) or the mirror line through the centre perpendicular to
// the point's direction from it (an axis of (0, 0) when the point is the centre); nothing in the other modes.
void CloneSetSecond(float x, float y);
// The centre, in every mode but translate.
bool CloneGetCentre(Vector2D& centre);
// The mirror line's direction, in mirror mode.
bool CloneGetMirrorAxis(Vector2D& axis);

// Per-texel callback (PenTexelCallback): copies the source texel into the current layer, weighted by the
// pen's height and 1 - the freeze value. Its scale argument is not read.
float ClonePenTexel(float scale, StrokeTarget* target, float radius, float falloff);

// Every setting and state above back to its start value, the store emptied (tests, new session).
void ResetCloneTool();
