// UV_map_Tool: the tool with which the user prepares a new texture mapping of the painted model. It keeps
// one `UvMapper` (seams, cluster seeds, per-polygon cluster ids over a copy of the model's polygons):
//
//   work mode 0 "MARK_CLUSTERS"  a click toggles a cluster seed at the polygon under the cursor;
//   work mode 1 "MARK_EDGES"     a click marks the hovered edge and `EdgesWidth` edges each way along its loop;
//   work mode 2 "MARK_LOOPS"     a click marks the hovered edge's whole loop (300 steps each way);
//   work mode 3 (F4 only)        as 2, with the generic work hint.
// Ctrl + click removes the edges instead. With a plane symmetry the click acts again at the position
// mirrored across all active axes at once.
//
// Every change of the marks first pushes an undo record 'CLMS' (the tag, then the mapper's marks record,
// UvMapper.h); the same marks record, without the leading tag, is the tool's stored file ("UV", ".uv").
// `AutoEdges` replaces every seed and seam, so it records 'CLMS' first too.
//
// Each frame (DrawModel) the tool picks under the cursor, collects the loop preview, and draws the mapper's
// polygons in their cluster colours (cached draw meshes with the effect "uv", made again when the marks or
// the model's cells change) with the seams (green), seeds, the hovered polygon and the loop preview
// (yellow) over them. The "UV preview" frame under the tool's panel shows the hovered cluster flattened by
// the preview worker (UnwrapJob.h), or the whole stored layout. User-interface thread only, except the
// worker, which reads its own copy.
#pragma once
#include <cstdint>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"
#include "uv_tool/UnwrapJob.h"
#include "uv_tool/UvMapper.h"

class BaseMesh;
class FrameWidget;

class UV_map_Tool : public BasicTool {
  TOOL_CLASS(UV_map_Tool)
  bool Active = false;
  UvMapper Mapper;
  UnwrapJob Job;

  static int32_t UV_WorkMode;  // 0 .. 3, 1 at start
  static int32_t EdgesWidth;   // 0 .. 10
  static UV_map_Tool Instance;

  UV_map_Tool();
  ~UV_map_Tool() override;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;

  float GetOrder() override { return 15.0f; }
  const char* GetNameKey() override { return "UVMAP_TOOL"; }
  const char* GetHintKey() override { return "UVMAP_TOOL_HINT"; }
  const char* GetWorkHintKey() override;
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  void Activate() override;
  // Leaving the tool stops the preview worker (cancelled and joined).
  void Deactivate() override;
  void ResetModelData() override;
  // The model has a corner-weight list (face records finer than its polygons).
  bool IsAvailable() override;
  // The option panel "UV_TOOL" and the "UV preview" frame below it.
  void AddPenControls() override;
  void OnModelChanged() override { Mapper.Rebuild = true; }
  bool OnKey(int key) override;
  bool OnLButtonUp() override;
  bool CursorShowsPenPreview() override { return false; }
  bool CollectsPenRegion() override { return false; }
  bool AllowsCurvedStroke() override { return false; }
  bool UsesStrips() override { return false; }
  bool UsesMaterials() override { return false; }
  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;
  void DrawModel() override;

  // The pick and loop preview of one cursor position (client pixels), as every frame makes them.
  void UpdatePick(float x, float y);
  // The click's effect on the current pick record and loop preview; false when it changed nothing.
  bool Click(bool ctrl);
  // Drops the automatic clusters, renumbers the seeds 1, 2, ... and grows the clusters over the seams.
  void Recluster() { Mapper.Recluster(); }
  // Pushes the undo record 'CLMS' with the current marks.
  void RecordUndo();
  // Draw callback of the preview frame's inner widget: the hovered cluster's unwrap (started on the worker
  // when it has none yet) or the whole stored layout, texture (0, 0) .. (1, 1) spread over the widget's
  // rectangle less a 6-pixel margin on every side, inside the frame's border. Always false.
  bool DrawPreview();

  FrameWidget* PreviewFrame = nullptr;  // the "UV preview" frame of the panel last built
  std::vector<BaseMesh*> DrawMeshes;    // owned; made again when Mapper.Rebuild is set
  int UvShader = -1;

 private:
  void FreeDrawMeshes();
};

// Command functions of the tool's panel.
void ClearClustersCommand(UV_map_Tool* tool);
void ClearEdgesCommand(UV_map_Tool* tool);
void AutoEdgesCommand(UV_map_Tool* tool);
void UnwrapCommand(UV_map_Tool* tool);
void ApplyUVCommand(UV_map_Tool* tool);

// The draw meshes of the mapper's shown polygons in index order: each takes polygons until its vertex count
// passes 65,000 (16-bit indices), vertices of format Vertex5C (position, cluster colour, normal packed as a
// colour c x 127 + 128), fan triangles. The caller owns the meshes.
void BuildUvDrawMeshes(UvMapper& mapper, PolyMesh& model, int shader, std::vector<BaseMesh*>& out);

// The cluster palette (32-bit colours, one global list): cluster c is drawn in entry c mod its length;
// 0xFF808080 without a cluster or an empty palette.
extern DynArray<uint32_t, 15> ClusterPalette;
uint32_t ClusterColour(int32_t cluster);
// Appends 256 colours of random hue, saturation 0.7 +- 0.3 and value 160 +- 40 (the engine's generator).
void AddPaletteColours();

// A new, empty texture-coordinate undo record ('UVUN'), as the undo store makes it when reading one back.
class BasicUndoMaker;
BasicUndoMaker* NewUvUndo();
