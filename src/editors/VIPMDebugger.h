// VIPMDebugger ("Lodder" in the debugger panel): a test bench for the progressive-mesh builder. It feeds
// the first Geometry of the model named by FileName into a VIPMBuilder, applies NIterations collapses and
// draws the reduced mesh (smooth shaded, textured with the model's first Texture) with, when DrawInfo is
// set, its wireframe, the red edge-tear lines of the source mesh, the faces rewritten by the last collapse
// in white and a green dot on each vertex still standing; then the lines "Faces: %d" and "Verts: %d".
//
// One builder and two display meshes serve every instance (one set per process, made at the first render);
// they are rebuilt only when FileName yields a model id other than the last one analysed (-1 at first, so
// an empty name builds nothing). A model without a root or a Geometry counts as analysed and leaves the
// view empty. The name of the geometry is written to "dumps\vipm.txt" under the data root when that folder
// exists. NIterations is clamped into 0 .. the number of collapses built and stored back.
#pragma once
#include <cstdint>
#include <string>

#include "editors/Debugger.h"

class BaseMesh;
class VIPMBuilder;

class VIPMDebugger : public SubDebugger {
 public:
  // "DrawInfo", "FileName" (type "file|Models"), "NIterations".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "VIPMDebugger"; }
  uint32_t GetClassID() const override { return MakeClassTag("VIPD"); }
  void Render() override;

  bool DrawInfo = true;
  std::string FileName = "Models\\hydra.c2m";
  int32_t NIterations = 0;

  // The shared view state, for tests: the builder, the display mesh, the last model id and whether a mesh
  // is built. Number of rebuilds since the process started.
  static VIPMBuilder& Builder();
  static BaseMesh& DisplayMesh();
  static int32_t LastModelID();
  static int32_t RebuildCount();
  // The face and vertex counts of the last render ("Faces: %d", "Verts: %d").
  static int32_t ShownFaces();
  static int32_t ShownVertices();
};
