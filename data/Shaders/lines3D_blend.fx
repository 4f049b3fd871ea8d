// Lines of the quaternion track editor: immediate lines without the depth test, blended by their vertex
// alpha so the four component curves show through each other.
#include "immediate.fxh"

technique Main {
  pass P0 {
    VertexShader = ImmediateVS;
    FragmentShader = ImmediateFS;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
