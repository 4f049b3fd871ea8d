// Layer images for the image editor: a painted layer laid out as a flat picture and the edited picture
// put back into the layer's texels, in texture space (the "Temp\Layers.psd" exchange, LayerImages.cpp) and
// through the camera (the "Temp\LayersZ.psd" exchange, CameraLayerImages.cpp), as the export's functions
// over the model's public operations.
//
// Exchange image: width x height 32-bit words, row by row, made with new[] and released by the receiver
// with delete[]. A word holds a texel's colour bytes 0 to 2 in its low 24 bits and its opacity (the texel
// weight x 255) in the top byte, the 0xAARRGGBB words a PSD layer is made from; the specular byte does not
// travel. A texture-space image holds texture row y in image row height - 1 - y.
//
// Reading back checks everything before the first texel changes: an image of another size than the one
// the model (or the camera map) was exported with changes nothing and answers false.
//
// Three-cornered faces (four corner entries, the last repeating the first) are drawn and read back through
// the same bilinear patch, so edits on them are kept.
//
// User-interface thread only: the rasterisers' working arrays and the progress display are shared.
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

class PolyMesh;
class RastPN;

// Which face cell each pixel of a camera picture shows, and the depth of the nearest surface there.
//
// `cells` holds a grid-point code per pixel, -1 where no surface shows: the grid point's number counted
// over all faces in index order (`faceStart[f]` + x + y x grid width), so that grids of any size keep
// their cells apart. `faceStart` holds faceCount + 1 entries. Rows of `depth` and `cells` are stored bottom
// row first (projected row y is row height - 1 - y).
struct TexelMap {
  Matrix4D viewProj;
  float* depth = nullptr;      // 10000000.0 where no surface; released by the map's user (delete[])
  int32_t* cells = nullptr;    // owned
  int32_t* faceStart = nullptr;  // owned
  int32_t faceCount = 0;
  int32_t width = 0, height = 0;

  // Face and grid-point index (x + y x grid width) of a code; false for -1 or a code no face holds.
  bool Decode(int32_t code, int32_t& face, int32_t& index) const;
  // Releases `cells` and `faceStart` (the depth image stays with whoever took it).
  void Clear();
  void Free() { Clear(); }
};

// What the depth-layers connector keeps from its export to read the edited picture back.
struct LayerDepthSource {
  int32_t layerId = 0;
  int32_t width = 0, height = 0;
  Matrix4D viewProj;
  const float* depth = nullptr;       // width x height, as the texel map built it
  const uint32_t* newImage = nullptr;  // the edited picture
  const uint32_t* oldImage = nullptr;  // the picture as exported, or null
  // The size of `newImage` as read from the file; it must equal width x height.
  int32_t imageWidth = 0, imageHeight = 0;
};

// Draws one face of the model's layer into a texture-space exchange image of the model's texture size
// through `r` (keep one rasteriser for all faces of an image: face priorities compete through it).
void RasterFaceLayerColor(PolyMesh& model, int32_t face, uint32_t* image, int32_t layerId, RastPN& r, bool sourceUV);
// A new render texture (model texture size, "TEX%X" with the tick count) holding the layer, its empty
// texels grown from the painted ones, saved to `fileName` when not empty; the texture id, or -1.
int RenderLayerColorTexture(PolyMesh& model, int32_t layerId, const char* fileName, bool sourceUV);

// g = trunc(|0.7 (a . b)| x 255) held to 0..255: (g, g, g, 255).
Vector4D ShadeLambert(const Vector3D& a, const Vector3D& b);
// The layer (or the grey shading) of the current camera's view, drawn face by face against `depth`
// (width x height, 10000000.0 where empty, updated): new exchange images.
uint32_t* RenderLayerView(PolyMesh& model, int32_t layerId, int32_t width, int32_t height, float* depth);
uint32_t* RenderLightingView(PolyMesh& model, int32_t width, int32_t height, float* depth);

// A new RenderTexW x RenderTexH exchange image of the layer (null without a texture size).
uint32_t* RenderLayerColor(PolyMesh& model, int32_t layerId, bool sourceUV);
// Writes the texels whose pixel differs between `image` and `oldImage` (all with no old image); false,
// nothing changed, when `image` is missing or not width x height = RenderTexW x RenderTexH.
bool LoadLayerColor(PolyMesh& model, int32_t layerId, bool sourceUV, const uint32_t* image, int32_t width,
                    int32_t height, const uint32_t* oldImage);
// The same from a texture file; the old image is the texture `oldTextureId` (-1: none).
bool LoadLayerColorFrom(PolyMesh& model, int32_t layerId, const char* textureFile, bool sourceUV,
                        int32_t oldTextureId);
// The camera map of the current view: which grid point each pixel shows, and its depth.
void BuildTexelMap(PolyMesh& model, TexelMap& map, int32_t width, int32_t height);
// Exchange images of the layer and of the grey shading through a camera map.
uint32_t* GetLayerImage(PolyMesh& model, const TexelMap& map, int32_t layerId);
uint32_t* GetLightmapImage(PolyMesh& model, const TexelMap& map);
// Reads an edited camera picture back into the layer; false, nothing changed, when it does not fit.
bool LoadLayerDepth(PolyMesh& model, const LayerDepthSource& source);
