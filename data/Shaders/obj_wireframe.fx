// The painted model: wire frame.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = WireFS;
    CullMode = None;
    FillMode = Wireframe;
  }
}
