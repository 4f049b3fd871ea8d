// The painted model: wire frame.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = WireFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Wireframe;
  }
}
