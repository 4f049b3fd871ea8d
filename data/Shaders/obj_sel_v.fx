// The painted model: shaded view while sculpting (vertex normals).
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = ShadedVertexFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Solid;
  }
}
