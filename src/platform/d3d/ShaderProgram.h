// A GLSL program drawn with the device's Direct3D conventions. Internal to src/platform/d3d (the
// fixed-function pipeline and the effects are built on it).
//
// Sources are GLSL 3.30 (compatibility) without a #version line. The vertex shader's main() writes
// gl_Position in Direct3D clip space (row-vector matrices uploaded as they are read as their transpose, so
// `M * v` in GLSL is `v * M` in Direct3D terms); the layer then computes the clip distances of the user
// planes, flips y and moves the vertex by half a pixel, so pixel centres fall on integer coordinates as in
// Direct3D 9. Vertex inputs are named by their Direct3D usage and usage index: POSITION0, POSITIONT0,
// NORMAL0, COLOR0, COLOR1, TEXCOORD0 to TEXCOORD7, BLENDWEIGHT0, BLENDINDICES0, TANGENT0, BINORMAL0,
// PSIZE0, FOG0, ...; the device feeds each from the vertex element of that usage and index.
#pragma once
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "platform/d3d/D3D9Types.h"

namespace platform::d3d {

class ShaderProgram {
 public:
  struct Uniform {
    std::string name;  // without "[0]" for arrays
    GLenum type = 0;   // GL_FLOAT_VEC4, GL_FLOAT_MAT4, GL_SAMPLER_2D, ...
    GLint size = 1;    // array length
    GLint location = -1;
  };

  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Compiles and links; on failure `log` holds the compiler's text and the program stays empty. The
  // device's context must be current.
  bool Build(const std::string& vertexSource, const std::string& fragmentSource, std::string* log);
  bool Valid() const { return program_ != 0; }
  GLuint Name() const { return program_; }
  const std::vector<Uniform>& Uniforms() const { return uniforms_; }
  // Location of a uniform by exact name (-1 when absent).
  GLint Location(const std::string& name) const;
  // Location of the vertex input of a Direct3D usage and index; -1 when the program has none.
  GLint AttributeLocation(BYTE usage, BYTE usageIndex) const;

  // Before a draw, with the program in use: viewport size for the half-pixel move, and the user clip
  // planes in clip space (unused planes zero).
  void ApplyConventions(float viewportWidth, float viewportHeight, const float planes[][4]);

 private:
  GLuint program_ = 0;
  std::vector<Uniform> uniforms_;
  GLint attributes_[14][16];
  GLint pixelOffset_ = -1, clipPlanes_ = -1;
};

// Usage name of a Direct3D declaration usage ("POSITION", "TEXCOORD", ...); null for an unknown one.
const char* UsageName(BYTE usage);

}  // namespace platform::d3d
