// Layers edited in the user's image editor. Three exports write a layered PSD under "Temp" (made when
// missing), link it with a connector and open it in the editor (export/EditorLink.h); each save in the
// editor makes the connector read the file back into the model's layers:
//
//   ExportAllLayersToEditor      "Temp\Layers.psd", every layer, texture space (one pixel per texel of the
//                                model's render texture)                                   link 0xABCD1211
//   ExportCurrentLayerToEditor   "Temp\Layers.psd", a "Wireframe" guide layer and one layer  link 0xABCD1212
//   ExportProjectionToEditor     "Temp\LayersZ.psd", every layer as the current view shows it and a locked
//                                "Lightmap" overlay guide; written back through each pixel's depth at export
//                                                                                          link 0xABCD1231
//
// A PSD layer goes back to the model layer of the same name (the last exported one when two share a name);
// a PSD layer of a new name makes a new model layer once, and later saves go on writing into that layer.
// Only pixels that differ from what was sent change texels (a pixel erased to full transparency sets the
// weight to 0). Each read-back is one undo step: the faces of every layer it writes are backed up first.
// A layer's blend operation follows the PSD layer's blend mode only when the user changed that mode: the
// file knows normal, multiply and overlay, so an operation the file cannot carry (add, subtract ...) is
// kept while its layer's mode is left as exported.
//
// The read-back goes through ExchangeFile::Read: a file that is not an RGB 8-bit image of the exported size,
// or has a layer without transparency, changes nothing.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"
#include "export/EditorLink.h"
#include "math/Matrix4D.h"

constexpr const char* kLayersExchangeFile = "Temp\\Layers.psd";
constexpr const char* kLayersDepthExchangeFile = "Temp\\LayersZ.psd";

// One exported layer.
class LayerData : public BaseClass {
 public:
  LayerData() = default;
  ~LayerData() override { delete[] Image; }
  LayerData(const LayerData&) = delete;
  LayerData& operator=(const LayerData&) = delete;

  _str Name;                 // the layer's name at export
  int32_t LayerID = 0;
  uint32_t* Image = nullptr; // width x height colours as sent (owned), or null
  int32_t SentBlend = 0;     // the blend mode index the file carries for it (normal, multiply, overlay)
};

class LayersConnector : public BaseConnector {
 public:
  void OnFileChanged() override;

  ClassArray<LayerData> Layers;   // export order
  int32_t Width = 0, Height = 0;  // the render texture size at export
};

class LayersZConnector : public BaseConnector {
 public:
  ~LayersZConnector() override { delete[] Depth; }
  void OnFileChanged() override;

  int32_t Width = 0, Height = 0;  // the viewport at export
  Matrix4D ViewProj;              // the world-view-projection at export
  ClassArray<LayerData> Layers;
  float* Depth = nullptr;         // Width x Height, owned
};

void ExportAllLayersToEditor();
void ExportCurrentLayerToEditor(int32_t layerId);
void ExportProjectionToEditor();

// A render-texture-sized image (delete[]) of the model's face outlines in 0xFF808080 on transparent black;
// null when there is no texture size or memory runs out.
uint32_t* BuildWireframeImage();
// Steps along the longer axis one pixel at a time and writes `colour` into every pixel inside
// [clipX0, clipX1) x [clipY0, clipY1); `stride` is the row length in pixels; `width` is not used.
void DrawLineClipped(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float width, uint32_t colour, uint32_t* pixels,
                     int32_t stride, int32_t clipX0, int32_t clipY0, int32_t clipX1, int32_t clipY1);
// True when every pair is equal or both are fully transparent (below 0x01000000).
bool ImagesEqual(const uint32_t* a, const uint32_t* b, int32_t count);
int32_t IntMin(int32_t a, int32_t b);
