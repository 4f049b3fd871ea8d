// The painted model: the view without shading.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = NoShadeFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Solid;
  }
}
