// The fixed-function pipeline of the device as one GLSL program: transform (or pre-transformed vertices),
// per-vertex lighting with directional, point and spot lights and the material sources, texture
// coordinate selection, camera-space generation and texture transforms, and the eight texture stages with
// their colour and alpha operations, bump mapping and the specular add.
//
// Stage textures are sampled as 2D textures; a stage whose texture is missing or of another kind reads as
// opaque white, so untextured vertex-coloured drawing with the default stage states shows the vertex
// colours. Fog is not applied by this pipeline (the render system computes fog in its effects).
#pragma once
#include <vector>

#include "platform/d3d/ShaderProgram.h"

namespace platform::d3d {

class Device;

class FixedFunction {
 public:
  bool Build(std::string* log);
  ShaderProgram& Program() { return program_; }
  // Uploads the device's fixed-function state for a draw with these vertex elements; the program is in
  // use. Returns the clip planes in clip space for the program's conventions.
  void Apply(Device& device, const std::vector<D3DVERTEXELEMENT9>& elements, float clipPlanes[][4]);

 private:
  ShaderProgram program_;
  struct Locations {
    GLint pretransformed, worldView, proj, normalMatrix, viewport;
    GLint lighting, hasNormal, normalize, localViewer, specularEnable;
    GLint diffuseSrc, ambientSrc, specularSrc, emissiveSrc;
    GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower, globalAmbient;
    GLint lightCount, lightType, lightDiffuse, lightSpecular, lightAmbient, lightPos, lightDir, lightAtt, lightSpot;
    GLint texCoordIndex, texGen, texDim, texTransform, texMatrix;
    GLint colorOp, colorArg0, colorArg1, colorArg2, alphaOp, alphaArg0, alphaArg1, alphaArg2, resultArg;
    GLint texKind, tfactor, constants, bumpMatrix, bumpLum, projected, specularAdd;
    GLint samplers[8];
  } loc_{};
};

}  // namespace platform::d3d
