// Lines and polygons of immediate drawing without the depth test: drawn over everything, blended by
// their vertex alpha.
#include "immediate.fxh"

technique Main {
  pass P0 {
    VertexShader = ImmediateVS;
    FragmentShader = ImmediateFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
