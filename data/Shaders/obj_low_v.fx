// The painted model: low-contrast shading while sculpting.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = LowVertexFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Solid;
  }
}
