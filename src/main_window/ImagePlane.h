// The image-plane import: the painted model becomes a flat, finely divided 100 x 100 square whose colour
// and opacity come from a colour texture and whose relief (layer 1, along +Z) comes from the green channel
// of a depth texture, both chosen in a dialog with the depth scale.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

class ImagePlaneParams : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(ImagePlaneParams)
  int32_t ColorTexture = -1;  // colour and opacity; -1 none (the texture "grey")
  int32_t DepthTexture = -1;  // relief from its green channel; -1 none (flat)
  int32_t Reserved0 = 0;      // two words the dialog does not show, kept for the object's layout
  int32_t Reserved1 = 2;
  float DepthScale = 1.0f;    // relief height of a green value of 255

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

// The sizes of a plane for pictures whose largest side is `largestSide` pixels.
struct ImagePlaneLayout {
  int32_t TextureSize = 512;  // T: the render-texture side, 512 .. 4096
  int32_t Grid = 128;         // G: faces per side
  int32_t Samples = 4;        // s: samples per face side
};
ImagePlaneLayout ComputeImagePlaneLayout(int32_t largestSide);

// The dialog's parameters, kept between imports.
ImagePlaneParams& GetImagePlaneParams();

// Asks for the textures and the scale, then replaces the model by the plane. Cancel changes nothing; so
// does a chosen texture whose pixels cannot be read (a message says so). True.
bool ImportImagePlane();
// The plane from the parameters without asking (what ImportImagePlane does after Ok); false, with the model
// unchanged, when a chosen texture has no readable pixels.
bool BuildImagePlane(const ImagePlaneParams& params);
