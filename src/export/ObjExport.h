// Wavefront OBJ and MTL export of the painted model, without the mesh-exchange registry.
//
// `ExportObj` writes a hi-poly copy: every face becomes 2 x 2, 4 x 4 or 8 x 8 quads (level 2, 1,
// 0) on a grid of 8 steps per edge, positions and normals read from the painted surface; nodes on a shared
// edge are written once. `WriteObj` writes the polygons as they are. Both write the MTL file and
// its colour textures through `WriteMtl`. Positions and normals are written as (x, z, y).
//
// Imported material and sub-object names go into file names and OBJ/MTL text only after `SafeExportName`.
// Files are written through a temporary file and renamed, so a failed export leaves an older file whole.
#pragma once
#include <string>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

class PolyMesh;

// A name fit for a file name part and a single OBJ/MTL token line: path separators, drive colons, control
// characters and ".." become '_'; an empty result stays empty.
std::string SafeExportName(const char* name);

// One entry of the per-material MTL export.
class OneMtl : public BaseClass {
 public:
  int32_t Material = 0;
  _str TextureFile;
};

// One entry per material with a texture width: TextureFile = <dir><file>_<material><extension>; an empty
// extension takes the path's own.
void BuildMtlList(const char* path, const char* extension, ClassArray<OneMtl>& list);

// Replaces a file with the text whole (a temporary file beside it, then a rename). False (logged) when it cannot.
bool WriteTextFileSafely(const char* path, const std::string& text);

// The MTL file beside `path` and its colour textures; `mtlName` gets the MTL file's name for the OBJ's
// "mtllib" line.
bool WriteMtl(PolyMesh& model, const char* path, std::string& mtlName, bool sourceUV);
bool ExportObj(PolyMesh& model, const char* path, int32_t level, bool sourceUV);
bool WriteObj(PolyMesh& model, const char* path, bool sourceUV, bool useSourcePositions);
