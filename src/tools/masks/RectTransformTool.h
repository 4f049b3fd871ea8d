// The rectangle transform tool: captures what the view shows of the painted model inside a screen area
// (colour, specular, depth and layer weight per texel, at twice the screen resolution), shows it as a lit
// quad with eight handles, lets the quad be moved, rotated, scaled, sheared and put in perspective, and
// paints the content through the quad's projective mapping into the current layer on Enter (also on the
// mirror copies of the symmetry). RectExchange.h brings content in from stored files, the clipboard, PSD
// files and the external image editor.
//
// Handles: 2k is corner k, 2k + 1 the midpoint of the edge from corner k to corner (k + 1) mod 4.
// A quad without area (corners on one line or in one point) has no inverse mapping: it is neither previewed
// nor applied until it has an area again. User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "math/Matrix3D.h"
#include "math/Rct.h"
#include "math/Vector2D.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"

class PixStorage;
struct StrokeTarget;

// ---- the tool's process-wide state ----
extern PixStorage TransformStorage;
extern Rct SourceRect;             // the content in screen pixels (storage texels / storage scale)
extern Vector2D QuadCorners[4];
extern Vector2D QuadCentre;
extern DynArray<Vector2D> TransformOutline;  // the captured area's outline in source coordinates
extern Matrix3D QuadToSquare;
extern Matrix3D SquareToQuad;
extern bool QuadHasArea;           // the matrices are valid (UpdateQuadMatrices)
extern int32_t PickedHandle;       // -1 none
extern int32_t HoveredHandle;      // -1 none
extern int32_t QuadDragMode;       // 0 none, 1 moving, 2 rotating
extern int32_t SavedAreaMode;

// Settings.
extern float DepthMod, OpacityMod, SpecularMod;
extern bool EraseOldPosition;

// ---- the mapping ----
// QuadToSquare and SquareToQuad from the corners; QuadHasArea false for a quad without area.
void UpdateQuadMatrices();
Vector2D SourceToQuad(const Vector2D& p);
Vector2D QuadToSource(const Vector2D& s);
// Even-odd test of the point against the quad's four edges.
bool PointInQuad(const Vector2D q[4], const Vector2D& p);
// The handle under the point (a later hit in the order corner 0, midpoint 0, corner 1 ... replaces an
// earlier one); -1 for none.
int32_t HandleAt(const Vector2D q[4], const Vector2D& p);
// Drags the picked handle (or the whole quad by the drag mode) by the cursor's move from `previous` to
// `cursor`, with the modifiers; the centre follows.
void DragQuad(const Vector2D& previous, const Vector2D& cursor, bool shift, bool ctrl);
// The quad of size w x h centred on c (scaled to fit 512 when larger).
void PlaceQuad(const Vector2D& c, int32_t w, int32_t h);
// The mean of the corners.
void UpdateQuadCentre();

// Per-texel callbacks of the region application.
float TransformTexel(float scale, StrokeTarget* target, float radius, float falloff);
float EraseTexel(float scale, StrokeTarget* target, float radius, float falloff);

// The two preview textures from the storage.
void BuildTransformPreview();
// Paints the captured content through the quad into the current layer; false when the layer is hidden
// (warned) or the quad has no area.
bool ApplyTransform();
// Everything back to its initial state (tests, a new session).
void ResetRectTransform();

class RectTransformTool : public BasicTool {
  TOOL_CLASS(RectTransformTool)
 public:
  bool Active = false;
  static RectTransformTool Instance;
  RectTransformTool();

  bool IsReflected() override { return true; }
  void RegisterMembers() override;

  float GetOrder() override { return 5.5f; }
  const char* GetNameKey() override { return "TRANSFORM_TOOL"; }
  const char* GetHintKey() override { return "TRANSFORM_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "TRANSFORM_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override;
  void Deactivate() override { Active = false; }

  bool OnLButtonDown() override;
  bool OnMouseMove() override;
  bool OnKey(int key) override;
  void OnFrame() override;
  void ApplyToArea(float x, float y, float w, float h) override;

  void BuildParamsPanel(BaseWidget* panel) override;
  void AddPenControls() override;
  bool CursorShowsPenPreview() override { return true; }
  bool CursorShowsDepthProfile() override { return true; }
  bool UsesStrips() override { return false; }
  bool UsesMaterials() override { return false; }

  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;
  // Ctrl+V of the copy-and-paste tool: the clipboard's picture as the content; the clipboard's result.
  int PasteFromClipboard();

  Delimiter Separator2;
};
