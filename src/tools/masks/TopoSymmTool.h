// The topological symmetry tool: the user picks one polygon on each half of the painted model (left button:
// red in the first state, blue in the second; the right button the other way round) and the halves are
// paired face by face (TopoSymmetry.h). Enter matches again, Esc stops picking until the next activation.
// The panel copies or swaps the current layer between the halves (TransferLayer). The picks travel with the
// document (block "SYMM") and are kept as "SymmState" files ("symm").
//
// The pairing is process-wide and stays when another tool becomes current, so the topological pen mirror
// (MirrorTransform.h) and the layer transfer keep working with the last match.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"

struct LayerTexel;
class PolyMesh;

class TopoSymmTool : public BasicTool {
  TOOL_CLASS(TopoSymmTool)
 public:
  bool Active = false;
  Delimiter Rows;

  static TopoSymmTool Instance;
  TopoSymmTool();

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
  float GetOrder() override { return 15.0f; }
  const char* GetNameKey() override { return "SYMM_TOOL"; }
  const char* GetHintKey() override { return "SYMM_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "SYMM_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  // Rebuilds the face table and starts picking the red polygon; no matching.
  void Activate() override;
  void Deactivate() override { Active = false; }
  bool IsAvailable() override;
  bool OnLButtonDown() override { return Pick(true); }
  bool OnRButtonDown() override { return Pick(false); }
  bool OnKey(int key) override;
  void OnFrame() override {}
  void ResetModelData() override;
  void DrawModel() override;
  void BuildParamsPanel(BaseWidget* panel) override;
  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;
  void WriteDocBlock(MemoryBinStream& out) override;
  uint32_t GetDocBlockTag() override;
  void ReadDocBlock(MemoryBinStream& in) override;

  // Runs the matching on the painted model and shows its result.
  static void MatchHalves();
  // Copies the current layer from one half onto the other (copy) or swaps the halves: the pairs of the red
  // list (from red) or of the blue list (from blue).
  static void TransferLayer(bool fromBlue, bool copy);

 private:
  bool Pick(bool left);
};


// Fills a width x height texel buffer for the partner of `face` from the face's current-layer texels,
// sampled bilinearly at the reflected place and re-expressed along the partner's normals. Nothing is written
// when the face has no partner or the partner no samples.
void ResampleFaceTexels(PolyMesh& m, LayerTexel* buffer, int32_t width, int32_t height, int32_t face,
                        bool mirrorU, bool mirrorV, bool exchange);
// d := target (source . d): the displacement's part along the source normal, laid along the target normal.
void ReprojectDisplacement(LayerTexel& texel, const Vector3D& sourceNormal, const Vector3D& targetNormal);

// Outlines an imported polygon (display positions): a fat strip of width 3 / thin 3D lines.
void DrawPolygonOutline(int32_t polygon, uint32_t color);
void DrawPolygonEdges(int32_t polygon, uint32_t color);
void DrawFaceEdges(int32_t face, uint32_t color);
