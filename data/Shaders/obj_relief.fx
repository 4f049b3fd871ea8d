// The painted model: relief only.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = ReliefFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Solid;
  }
}
