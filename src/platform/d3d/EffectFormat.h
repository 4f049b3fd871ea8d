// The effect file format read into plain data (no OpenGL): parameters with their kinds, initial values,
// annotations and sampler settings; named GLSL code blocks; techniques with passes and render states.
// Internal to src/platform/d3d; the format itself is described in data/Shaders/FORMAT.txt.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d/Effect.h"

namespace platform::d3d {

struct EffectParameter {
  std::string name;
  D3DXPARAMETER_CLASS cls = D3DXPC_SCALAR;
  D3DXPARAMETER_TYPE type = D3DXPT_VOID;
  UINT rows = 0, columns = 0;
  UINT elements = 0;  // 0: not an array
  // rows * columns * max(1, elements) slots, row-major per element: float bits for float parameters,
  // 0/1 for bool, the value for int.
  std::vector<uint32_t> value;
  std::string text;  // string parameters
  std::vector<EffectParameter> annotations;
  // Samplers: the texture stage they read, the texture parameter they bind (empty: whatever the stage
  // holds) and the sampler states they set.
  int stage = -1;
  std::string texture;
  std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> samplerStates;

  UINT Components() const { return rows * columns; }
  UINT Slots() const { return rows * columns * (elements ? elements : 1); }
  bool Numeric() const { return cls != D3DXPC_OBJECT && cls != D3DXPC_STRUCT; }
  bool IsSampler() const { return type >= D3DXPT_SAMPLER && type <= D3DXPT_SAMPLERCUBE; }
  bool IsTexture() const { return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE; }
};

struct EffectCode {
  enum Kind { Vertex, Fragment, Common };
  Kind kind = Common;
  std::string name;
  std::string text;
  std::string source;  // file the block came from
  int line = 1;        // line of the block's first character
};

struct EffectPass {
  std::string name;
  std::vector<EffectParameter> annotations;
  std::string vertexShader, fragmentShader;  // both empty: the fixed-function pipeline
  std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
};

struct EffectTechnique {
  std::string name;
  std::vector<EffectParameter> annotations;
  std::vector<EffectPass> passes;
};

struct EffectDescription {
  std::vector<EffectParameter> parameters;
  std::vector<EffectTechnique> techniques;
  std::vector<EffectCode> code;  // in file order (includes where they stand)

  const EffectCode* FindCode(EffectCode::Kind kind, const std::string& name) const;
};

// Reads an included file's text; false when it cannot be had (the parse then fails).
using EffectIncludeReader = std::function<bool(const std::string& name, std::string* text)>;

// Parses effect text. `sourceName` names the text in error messages. False with `errors` holding
// "name(line): error: message" for the first error found.
bool ParseEffect(const std::string& text, const std::string& sourceName, const EffectIncludeReader& include,
                 EffectDescription* out, std::string* errors);

// The GLSL type name of a numeric or sampler parameter ("vec4", "mat4", "sampler2D" ...); null for others.
const char* GlslTypeName(const EffectParameter& p);

}  // namespace platform::d3d
