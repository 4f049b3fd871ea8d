// SculptTool: moves the control vertices of the painted model in ten modes. The drag mode grabs the
// surface under the pen and pulls it with the mouse; the selection-transform mode paints a soft vertex
// selection (or a gradient, or an area) and moves, rotates or scales it; the handles mode places handles
// whose distance fields shape the selection a drag transforms; seven pen modes displace, spread, follow,
// flatten or smooth the surface under the pen in every frame of a stroke. The tool reads the input, picks
// the per-vertex function and calls the sculpt engine (SculptEngine.h), which owns the vertex data.
//
// Units: the grab point and the pen are world units; the drag vector and vertex positions model units
// (world = model x the model's ViewScale s).
//
// Stored data: the selection as a "vsel" file (u32 tag 0x5653454C, u32 vertex count, one f32 weight per
// vertex) in every mode but the handles mode, the handles file ("roi", SculptEngine::SaveHandles) there.
// A selection file is read only whole: a wrong tag, another vertex count or a file shorter than its
// count announces is refused with the weights untouched.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "tool_framework/BasicTool.h"
#include "tools/sculpt/SculptEngine.h"

class SculptTool : public BasicTool {
  CLASS_ENGINE_CLASS(SculptTool)

  bool Active = false;
  Delimiter Rows;  // the separator rows of the panel

  static SculptTool Instance;
  SculptTool();

  // ---- settings and state, one value for the process ----
  static int32_t CurrentMode;  // SCULPT_MODE: 0 drag, 1 selection transform, 2 handles, 3 draw ... 9 smooth
  static int32_t SelMode;      // SELTRANSFORM_MODE: 0 select, 1 gradient, 2 move, 3 rotate, 4 scale
  static int32_t MoveMode;     // DRAGPOINT_MODE: 0 move, 1 rotate, 2 scale
  static float Hardness;       // "scp.Hardness", 0.1 .. 3
  static bool ShowSelection;
  static bool Dragging;
  static int32_t GradientPointCount;
  static Vector3D GradientPoints[2];  // model units
  static Vector3D GrabPoint;          // world units
  static Vector3D GrabScreenPoint;    // screen x, y and depth
  static Vector3D DragVector;         // model units
  static Vector3D MirroredDragVector;
  static int32_t RememberedMemberMask;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
  // 2 in the selection-transform mode, 4 in the handles mode, 1 otherwise.
  uint32_t GetMemberMask() override;

  float GetOrder() override { return 14.0f; }
  const char* GetNameKey() override { return "SCULPT_TOOL"; }
  const char* GetHintKey() override { return "SCULPT_TOOL_HINT"; }
  const char* GetWorkHintKey() override;
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override;
  void Deactivate() override;
  void BeforeSave() override;
  void AfterSave() override;
  void ResetModelData() override;
  void BuildParamsPanel(BaseWidget* panel) override;
  void AddPenControls() override;
  bool CursorShowsMaterial() override { return false; }
  bool CursorShowsPenPreview() override { return true; }
  bool CursorShowsDepthProfile() override { return false; }
  bool CursorShowsGenericProfile() override { return false; }
  bool UsesPenChannel(int group) override { return group == 0; }
  bool UsesStrips() override { return false; }
  bool UsesMaterials() override { return true; }
  bool SupportsAreaMode() override { return CurrentMode == 1 && SelMode == 0; }
  bool AllowsCurvedStroke() override { return false; }
  bool CollectsPenRegion() override { return !Dragging; }
  bool EditsVertices() override { return true; }
  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;

  bool OnLButtonDown() override;
  bool OnKey(int key) override;
  void OnFrame() override;
  void ApplyToArea(float x, float y, float w, float h) override;

  // Starts a drag from a world point (a picked handle).
  void BeginDrag(const Vector3D& worldPoint);
  // Whether the mode drags: the drag mode, the handles mode, the selection-transform mode's move, rotate
  // and scale.
  static bool CanDrag();
  // One frame of a stroke or drag.
  void ApplyStep();
};

// The per-vertex functions (SculptEngine.h signatures). The pen functions read the stroke's context: the
// pen point and its previous one (the curve), the radius on the model CurRadius, Depth, the pen; and the pen
// frame (SculptPenAxisX, SculptPenAxisY). The forms without a context take it from the pen state at the call.
float SculptDrawVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D direction,
                       PolyMesh& model);
float SculptSmoothVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D direction,
                         PolyMesh& model);
float SculptFollowVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D direction,
                         PolyMesh& model);
float SculptFollowTangentVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight,
                                Vector3D direction, PolyMesh& model);
float SculptSpreadVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D direction,
                         PolyMesh& model);
float SculptPlaneVertex(const StrokeContext& stroke, VertexRecord& vertex, float& weight, Vector3D direction,
                        PolyMesh& model);
float SculptDrawVertex(VertexRecord& vertex, float& weight, Vector3D direction, PolyMesh& model);
float SculptSmoothVertex(VertexRecord& vertex, float& weight, Vector3D direction, PolyMesh& model);
float SculptFollowVertex(VertexRecord& vertex, float& weight, Vector3D direction, PolyMesh& model);
float SculptFollowTangentVertex(VertexRecord& vertex, float& weight, Vector3D direction, PolyMesh& model);
float SculptSpreadVertex(VertexRecord& vertex, float& weight, Vector3D direction, PolyMesh& model);
float SculptPlaneVertex(VertexRecord& vertex, float& weight, Vector3D direction, PolyMesh& model);
// Positive weights follow the drag vector, negative ones (mirror copies) its mirror image for the side of
// every mirror plane the base position lies on.
void SculptDragVertex(VertexRecord& vertex, Vector3D base, float weight, PolyMesh& model);

// The selection file of the engine's weights. Writing goes through a temporary file put in place at the
// end; reading is all or nothing (see the head comment); true when read.
bool WriteVertexSelectionFile(const char* path);
bool ReadVertexSelectionFile(const char* path);
// The same reader over bytes already in memory (the file reader and the fuzz target use it).
bool ReadVertexSelection(const uint8_t* data, int32_t size);

constexpr uint32_t kVertexSelectionTag = 0x5653454C;
