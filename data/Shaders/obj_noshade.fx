// The painted model: colours only.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = NoShadeFS;
    CullMode = None;
  }
}
