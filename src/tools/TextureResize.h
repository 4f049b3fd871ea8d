// TextureResize: the two model-wide texture commands of the painted model.
//
//   "RESIZE_TOOL"  changes the texture size and the sample resolution of the whole model (PolyMesh::Resize),
//                  through a small dialog (TempResize).
//   "WRAP_TOOL"    (Ctrl+Shift+F) shifts the painted content of a model that is an N x N grid of equal square
//                  quads by a fraction of the grid, cyclically, so the seams of a tiling texture move into the
//                  middle where they can be painted over. Each interactive shift leaves one 'OFST' undo record
//                  (u32 tag, f32 du, f32 dv); undoing it shifts by (-du, -dv).
//
// ResizeTool has no tool button and is never the current tool: it is registered in the tool list under
// "ResizeTool" only for its menu commands. User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/UndoStore.h"

class PolyMesh;

// The resize dialog's values, built on the stack for one dialog.
class TempResize : public BaseClass {
  CLASS_ENGINE_CLASS(TempResize)
  float MESH_RESOLUTION = 1.0f;  // samples of the whole model, in millions (0.3 .. 20)
  int32_t TEXTURE_SIZE_X = 0;    // texture width 512 << index
  int32_t TEXTURE_SIZE_Y = 0;    // texture height 512 << index
  // Reflected: the dialog's panel lists the members of such an object only.
  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

// The shift dialog's values; they live in globals and survive from one dialog to the next within a run.
class uv_shift : public BaseClass {
  CLASS_ENGINE_CLASS(uv_shift)
  static float u_shift;    // fraction of the grid along u, 0 .. 1 (start 0.5)
  static float v_shift;    // along v
  static bool inv_shift;   // shift the other way
  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

class ResizeTool : public BasicTool {
  CLASS_ENGINE_CLASS(ResizeTool)

  bool Active = false;  // cleared by the constructor; nothing sets it
  static ResizeTool Instance;

  ResizeTool();

  bool OnHotKey(int /*key*/) override { return false; }
  bool IsActive() override { return Active; }
  void Activate() override { Resize(); }
  void Deactivate() override { Active = false; }
  void OnFrame() override {}
  const char* GetHintKey() override { return "RESIZE_TOOL_HINT"; }
  const char* GetNameKey() override { return "RESIZE_TOOL"; }
  ToolIcon GetIcon() override;
  void BuildParamsPanel(BaseWidget* /*panel*/) override {}
  bool IsAvailable() override { return false; }
  int GetCommandCount() override { return 2; }
  void RunCommand(int index) override;
  const char* GetCommandNameKey(int index) override;
  const char* GetCommandHintKey(int index) override;
  bool GetCommandHotKey(int index, int& key, bool& shift, bool& ctrl, bool& alt) override;

  // The resize dialog and, on "Ok", the resampling of the painted model.
  void Resize();
};

// The resize of `model` with the dialog: nothing for a model without faces or a dialog not answered "Ok".
// A size index outside the listed sizes (the model's size is none of them and the user did not pick one)
// or a resolution that is not a positive number is refused with the message "RESIZE_BAD_SIZE" and nothing
// changes. True when the model was resized.
bool ResizeModel(PolyMesh& model);

// Whether the model is an N x N grid of equal square quads (N answered); false otherwise.
bool IsSquareGridModel(PolyMesh& model, int32_t* n);

// Shifts the painted content of the model by (du, dv) grid fractions. `interactive` asks the values with
// the shift dialog and writes the 'OFST' record. A model that is not an N x N grid of equal square quads
// gets the message "NO_SQUARE" and is left as it was. True when the model was shifted.
bool ShiftUV(PolyMesh& model, float du, float dv, bool interactive);
// The same on the painted model (GetPolyMesh()).
bool ShiftUV(float du, float dv, bool interactive);

// Writes the 'OFST' record of a shift and pushes it; false when it could not be written.
bool WriteOffsetUndo(float du, float dv);

// The undo maker of 'OFST': shifts the painted model back by the recorded amounts, without a dialog and
// without a new record. A body shorter than 8 bytes or with values that are not finite restores nothing.
class Offset_Undo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override;
  void Restore(BinStream& in) override;
};

// Installs NewOffsetUndoMaker (called by InstallPaintingServices, before the makers are registered).
void InstallTextureResize();
