// The export driver: the painted model as a mesh file of the mesh-exchange registry (OBJ or LWO by
// extension) with its colour, specular, displacement ("bump") and normal maps per material, written beside
// the mesh as "<file>_<material>_color.<ext>", "_specular.<ext>", "_bump.tif" and "_nmap.<ext>".
//
// The options are asked for in a modal dialog each time, read from and written back to "Export.xml" (in
// the working directory); Cancel writes nothing. Every map is padded or not as `CreatePadding` says, without
// a question. Positions and normals are written as (x, z, y).
//
// Failures are reported once per export: maps that could not be written are listed in one message and are
// not named in the mesh's materials; a mesh file that cannot be written is reported; an empty model
// writes nothing.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

class PolyMesh;

class ExportOpt : public BaseClass {
 public:
  ExportOpt() { SetDefaults(); }
  const char* GetClassName() override { return "ExportOpt"; }
  BaseClass* New() override;
  ClassDescriptor* GetClassDescriptor() override;
  bool IsReflected() override { return true; }
  void RegisterMembers() override;
  void Reset(void* data) override;
  uint32_t GetMemberMask() override;
  void SetDefaults();

  int32_t ExportResolution = 1;    // "MRESL": 0 LOW-POLY, 1 MID-POLY
  int32_t ColorFileExtension = 0;  // "TEXEXT": 0 tga, 1 bmp, 2 png, 3 jpg
  int32_t SpecNormExtension = 1;
  bool ExportColor = true;
  bool ExportSpecular = true;
  bool ExportNormalmap = true;
  bool ExportBump = false;
  Delimiter Separator;
  bool CreatePadding = true;
  bool PickDepthFromLayer0 = false;
  bool PickSourcePositions = false;
};

// The one options object of the export (made with defaults on first use).
ExportOpt& GetExportOptions();
// The file extension (lower case, no dot) of a "TEXEXT" value; "tga" for a value out of range.
const char* TextureExtension(int32_t value);

// Exports the model to the path. True when the mesh file was written (maps may still have failed, which
// is reported); false for Cancel, an empty model or a failed mesh write.
bool ExportModel(PolyMesh& model, const char* path);
// The FILE menu's entry: ExportModel for the painted model; the flags do not change the export.
bool ExportModelToFile(const char* path, bool sourceUV, bool lowPolySource);

// Set by the menu toggle "UV_SOURCE": texture coordinates and maps follow the imported coordinates, one
// texture per material.
extern bool UseSourceUV;
// Set while the driver writes a displacement map: the savers show no coefficient message.
extern bool SuppressDisplacementMessages;
