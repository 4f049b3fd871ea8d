// The choice of the material whose texture a texture command saves, loads or exchanges. Both functions
// make the painted model's current material the chosen one; the command then works on it.
//
// Only materials with a texture of their own (a render-texture size) are offered; with fewer than two of
// them, or with the texture coordinates of the imported mesh not in use (UseSourceUV off), nothing is
// asked. The dialog shows one combo box ("MTLLIST", each entry "#" + the material's name); each function
// offers its last choice again.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"

// The parameter object of the dialog: the chosen entry of "MTLLIST".
class SelMtl : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(SelMtl)
  int32_t MATERIAL = -1;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

// The current material value that means every material (the export's "SAVEALL").
constexpr int32_t kAllMaterials = -2;

// Before a texture is written: true when the command may go on (the current material, or kAllMaterials,
// is set); false when the user cancelled (the current material is then the first textured one).
bool SelectMaterialToExport();
// Before a texture is read: the same without the choice of all materials.
bool SelectMaterialToImport();
