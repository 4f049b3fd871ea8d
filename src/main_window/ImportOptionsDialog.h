// The options of a mesh import: how to treat the texture coordinates, the painting textures' size, the mesh
// resolution and smoothing, shown as a property panel in the application's modal dialog.
//
// AskObjImportOptions(uvMapping, smoothGroups, limitAngle, preservePositions):
//   in:  uvMapping holds the proposed texture-coordinate treatment (0 keep, 1 re-pack clusters, 2 unwrap);
//   out: uvMapping the mesh resolution (millions of samples), the other three their rows' values -- written
//        whether or not the user confirmed;
//   result: -1 unless "Ok" was pressed; else (treatment + 1) + 8 x smooth object + 32 x smooth method.
// The resolution offered is the one the user last chose, else the import's proposal for the model (handed
// in through AskImportOptionsThroughDialog), else 4 million samples.
// On "Ok" the chosen texture sizes, and a resolution the user changed, are remembered for the next import
// (for the session only) and, when the size differs from the painted model's, its two render textures are
// made again at that size (the model halves it while they cannot be made).
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

struct ImportOptions;

// The dialog's object; rows in member order.
class AskAboutUV_class : public BaseClass {
  CLASS_ENGINE_CLASS(AskAboutUV_class)
 public:
  Delimiter Header;
  int32_t UvMappingType = 0;
  int32_t TextureSizeX = 2;
  int32_t TextureSizeY = 2;
  float MeshResolution = 4.0f;
  int32_t SmoothMethod = 0;
  bool SmoothObject = true;
  bool PreservePositions = false;
  bool AutoSmoothGroups = false;
  // Shared by every instance: the angle stays as the user left it.
  static float AutoSmoothLimitAngle;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

int AskObjImportOptions(float* uvMapping, bool* smoothGroups, float* limitAngle, bool* preservePositions);

// The import's question through the dialog: its answer as the painted model's import options.
void AskImportOptionsThroughDialog(int32_t uvDefault, ImportOptions& options);
// The texture size the next dialog offers (the sizes last confirmed, 2048 x 2048 at first), which the
// import proposes its resolution for: the same before the first import as after it.
void OfferedImportTextureSize(int32_t& w, int32_t& h);
