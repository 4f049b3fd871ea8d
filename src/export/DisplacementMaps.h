// Displacement maps: the painted relief (distance from the base surface along the base normal) as a
// 16-bit TIFF (".tif"), a float TIFF (".tiff") or an 8-bit grey image (other extensions), normalised by
// the largest magnitude M; the coefficient (model scale x M) turns the stored values back into model units.
// Stored rows are flipped (map row y is file row height - 1 - y).
//
// The savers answer the coefficient, or 0 when the file could not be written (reported in a message box
// unless `SuppressDisplacementMessages` is set, in which case the caller reports it).
#pragma once
#include <string>
#include <vector>

class PolyMesh;

// The current layer's displacement.
float SaveLayerDisplacement(PolyMesh& model, const char* path, bool sourceUV);
// The sum of the visible layers above layer 0.
float SaveDisplacementMap(PolyMesh& model, const char* path, bool sourceUV);
// The distances to the bicubic patches that `ComputePatchDisplacement` measured just before.
float SavePatchDisplacementMap(PolyMesh& model, const char* path, bool sourceUV);
// Writes a displacement map (scaled by `scale`) into the current layer. A ".tif"/".tiff" file is read as a
// TIFF only; other files as images (grey 128 neutral, 127 steps for the full coefficient).
void LoadDisplacementMap(PolyMesh& model, const char* path, float scale, bool sourceUV);

// The message text of "EXP_COEF" with its number placeholder replaced by the coefficient; the text is never
// used as a format. Without a placeholder the number is appended.
std::string FormatCoefficientText(const char* text, float coefficient);

// The patch distances of the last `ComputePatchDisplacement`, per face and sample (empty for faces that
// are not quads).
std::vector<std::vector<float>>& PatchDistances();
