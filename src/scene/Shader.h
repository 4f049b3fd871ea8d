// Shader: a state node that makes an effect shader current (pass 0) when the scene pass reaches it. The
// shader is named by the node's name and looked up once (a name the render system cannot load resolves to
// shader 0 and is not retried); writing "Script" names another shader and forces a new lookup. Its children
// are not rendered. The record payload is the SNode part alone.
#pragma once
#include <cstdint>

#include "engine/SNode.h"

class Shader : public SNode {
 public:
  Shader() = default;

  // "Script" (type "#shaderscript"): reads the node's name; writing keeps the file name without folder
  // and extension.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Shader"; }
  uint32_t GetClassID() const override { return MakeClassTag("DSST"); }
  void Render() override;
  void SetScript(const char* path);

  int32_t ShaderID = -1;
};
