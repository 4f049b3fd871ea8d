// The occlusion tool: bakes ambient occlusion of the painted model into a layer.
//
// The model is lit from n well-spread unit directions (n the light count rounded down to a multiple of 4).
// For each direction every face is drawn into a 2048 x 2048 depth image seen along it; a sample counts as
// lit when it lies within 3 depth units (pixels of the scaled frame) of the surface the direction sees
// first, and then adds the Lambert term max(0, d . normal) to its texel's sum. The sums may be smoothed
// over the surface (each pass averages the four diagonal neighbours at grid distance 2) and are written,
// normalised to the largest one, as grey colour with full colour weight into a new layer with the modulate
// blend or into the current layer. The target layer's faces are backed up first, so the bake is one undo
// step; a bake in which nothing is lit writes grey 0.
//
// The work runs at once on the user-interface thread when the tool's menu command is chosen; the tool
// has no button, no panel and no frame work, and never becomes the current tool. Positions in model units.
#pragma once
#include <cstdint>
#include <vector>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"
#include "math/Vector3D.h"
#include "model/RasterOp.h"
#include "tool_framework/BasicTool.h"

class PolyMesh;

// The occlusion dialog's parameters; one object for the whole run, so the last choices are offered again.
class AskAboutLights_class : public BaseClass {
  CLASS_ENGINE_CLASS(AskAboutLights_class)
 public:
  AskAboutLights_class();

  int32_t OCCLUSION_TYPE = 2;  // 0 "HEMISPHERE", 1 "SPHERE", 2 "MIDDLE"
  int32_t RENDER_TARGET = 0;   // 0 "RENDER_NEW_LAYER", 1 "RENDER_CURRENT_LAYER"
  int32_t LIGHTS_COUNT = 16;   // 4 .. 512
  int32_t POST_SMOOTHING = 0;  // 0 .. 50

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
  // The initial values above.
  void Reset(void* data) override;
};

// The depth image of one direction: keeps the largest depth per pixel.
class RastZB : public RasterOp {
 public:
  int32_t Width = 2048;
  int32_t Height = 2048;
  float* Buffer = nullptr;
  void PutTexel(int x, int y, float z, float w1, float w2) override;
};

// The directions of a bake: n rounded down to a multiple of 4, each drawn from 25 candidates of the
// shared random generator as the one farthest from those chosen before (type 0 hemisphere z >= 0, 1 the
// whole sphere, 2 mostly the upper half).
std::vector<Vector3D> MakeOcclusionDirections(int32_t lights, int32_t type);

// The depth image's frame for a direction d (unit): U' and V' the column and row axes. A direction along X,
// which has no frame by the cross product with X, takes it from Y.
void OcclusionFrame(const Vector3D& d, Vector3D& u, Vector3D& v);

// Draws one face (and the ring of cells around it, closing seams) into the depth image: positions map to
// (U . (p - c) + halfSize, V . (p - c) + halfSize, D . (p - c)).
void RasterizeFaceDepth(PolyMesh& m, int32_t face, RastZB& zb, const Vector3D& U, const Vector3D& V,
                        const Vector3D& D, float halfSize, const Vector3D& centre);

// The bake into the model's current layer (see the head comment).
void BakeOcclusion(PolyMesh& m, int32_t lights, int32_t type, int32_t smoothingPasses);
void BakeOcclusion(int32_t lights, int32_t type, int32_t smoothingPasses);

// The dialog: shows the parameters; on "Ok" with RENDER_NEW_LAYER makes a new modulate layer current.
// Answers whether "Ok" was pressed and hands out the type, light count and smoothing passes.
bool AskOcclusionParams(int32_t& type, int32_t& lights, int32_t& smoothingPasses);
// The one parameter object (made on first use).
AskAboutLights_class& OcclusionParams();

class OcclusionTool : public BasicTool {
 public:
  bool Active = false;

  static OcclusionTool Instance;
  OcclusionTool();

  const char* GetNameKey() override { return "OCCLUSION_TOOL"; }
  const char* GetHintKey() override { return "OCCLUSION_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "OCCLUSION_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool IsActive() override { return Active; }
  // Runs the bake (dialog, then BakeOcclusion); the tool never becomes current.
  void Activate() override;
  void Deactivate() override { Active = false; }
  bool OnKey(int /*key*/) override { return false; }
  void OnFrame() override {}
  void BuildParamsPanel(BaseWidget* /*panel*/) override {}
  bool IsAvailable() override { return false; }
  int GetCommandCount() override { return 1; }
  void RunCommand(int /*index*/) override { Activate(); }
  const char* GetCommandNameKey(int /*index*/) override { return GetNameKey(); }
  const char* GetCommandHintKey(int /*index*/) override { return GetHintKey(); }
};
