// BakeParams: the settings of the texture bake, shown in the bake dialog and kept in
// "ToolsPresets\BakeTexture.xml" (one element per member under its registered name, in registration order).
//
// Groups of the member mask: 4 baking onto a mesh file, 8 onto the painted model's own polygons, 1 with the
// low-poly model smoothed, 2 without (see GetMemberMask). NMAP_EXPORT_TYPE is the application option
// AppOptions::NMAP_EXPORT_TYPE itself (a static member), so the dialog edits the option directly.
//
// Output size: (512 << TexSizeX) x (512 << TexSizeY) texels. Scan depths in scaled model units.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

class BakeParams : public BaseClass {
  CLASS_ENGINE_CLASS(BakeParams)
 public:
  BakeParams();

  Delimiter D;
  bool UseCurrentLoPolyMesh = false;
  _str MeshName;
  bool UseOriginalPositions = false;
  bool SmoothMesh = false;
  bool PreservePositionsWhileSmoothing = false;
  int32_t TexSizeX = 1;
  int32_t TexSizeY = 1;
  float InScanDepth = 12.0f;
  float OutScanDepth = 12.0f;
  bool CreatePadding = true;
  _str ColorMap;
  _str SpecMap;
  _str TangentNormalMap;
  bool StoreSpecularToTSNM = false;
  _str WorldSpaceNormalMap;
  bool StoreSpecularToWSNM = false;
  _str DisplcementMap;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
  // (UseCurrentLoPolyMesh ? 8 : 4) + (SmoothMesh ? 1 : 2).
  uint32_t GetMemberMask() override;
  bool GetSaveFlag() override { return false; }

  // Output size in texels.
  int32_t Width() const { return 512 << (TexSizeX >= 0 && TexSizeX <= 3 ? TexSizeX : 1); }
  int32_t Height() const { return 512 << (TexSizeY >= 0 && TexSizeY <= 3 ? TexSizeY : 1); }

  // Reads the preset file into the members. A missing file changes nothing and is no error. A file that
  // cannot be parsed, or holds an unknown element, a number that does not read, a size or convention that is
  // not one of its choices, or a negative or non-finite depth, changes nothing either (the option
  // NMAP_EXPORT_TYPE included): false, with the reason in `error`.
  bool LoadPreset(const char* path, std::string* error);
  // Every member value (not the static option); the class engine's copy leaves out the members the mask
  // hides.
  void AssignFrom(const BakeParams& other);
};

// The enumerations the bake dialog shows ("TEXTURE_SIZE_ENUM": "512" .. "4096" = 0 .. 3), filled when empty.
void EnsureBakeEnumerations();
