// The painted model: relief only while sculpting.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = ReliefVertexFS;
    CullMode = None;
  }
}
