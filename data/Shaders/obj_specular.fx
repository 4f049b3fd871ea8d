// The painted model: specular only.
#include "obj.fxh"

technique Main {
  pass P0 {
    VertexShader = CellVS;
    FragmentShader = SpecularFS;
    CullMode = None;
  }
}
