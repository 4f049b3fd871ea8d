// Pieces the texture-space and camera-view layer images share (LayerImages.cpp, CameraLayerImages.cpp).
#pragma once
#include <cstdint>
#include <string>

#include "math/Vector4D.h"
#include "model/ModelRecords.h"

class PolyMesh;

namespace layer_images {

// The texture coordinates of a face's corner entries 0 to 3 (four or more entries: quads and
// three-cornered faces); false for a face with fewer entries or a bad corner.
bool FacePatch(PolyMesh& m, const int32_t* entries, int32_t count, bool sourceUV, float s[4], float t[4]);
bool FacePatch(PolyMesh& m, int32_t face, bool sourceUV, float s[4], float t[4]);
// A texel takes a picture sample (0..255 components): colour bytes 0 to 2 rounded, its specular byte kept,
// weight = alpha / 255.
void TakeSample(LayerTexel& texel, const Vector4D& sample);
// Removes the face's record of the layer (and frees its texels) when no texel weighs above 0.0001.
bool DropIfUncovered(PolyMesh& m, int32_t face, int32_t layerId);
// "layer name : text of the key".
std::string ProgressCaption(PolyMesh& m, int32_t layerId, const char* textKey);
// The nearest integer to a - 0.49999999999 (the floor, as the texel lookups compute it).
int32_t FloorNear(double a);

}  // namespace layer_images
