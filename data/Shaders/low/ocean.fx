// Water, low quality: reflection and shadow without the noise ripple.
#include "ocean.fxh"

technique Main {
  pass P0 {
    VertexShader = OceanVS;
    FragmentShader = OceanLowFS;
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = None;
  }
}
