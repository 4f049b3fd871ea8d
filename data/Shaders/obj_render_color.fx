// The painted model: texture-space pass into the colour target.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = TexelVS;
    FragmentShader = TexelColorFS;
    CullMode = None;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Solid;
  }
}
