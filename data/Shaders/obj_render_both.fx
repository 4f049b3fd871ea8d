// The painted model: texture-space pass into the normal target (first) and the colour target (second) at
// once.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = TexelVS;
    FragmentShader = TexelBothFS;
    CullMode = None;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Solid;
  }
}
