// The painted model: texture-space pass into the normal target.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = TexelVS;
    FragmentShader = TexelNormalFS;
    CullMode = None;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Solid;
  }
}
