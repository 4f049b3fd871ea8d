// Lines and polygons of immediate drawing with the depth test: hidden behind nearer geometry, blended by
// their vertex alpha. Whether they write depth is the caller's choice.
#include "immediate.fxh"

technique Main {
  pass P0 {
    VertexShader = ImmediateVS;
    FragmentShader = ImmediateFS;
    ZEnable = true;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
