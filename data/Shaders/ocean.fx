// Water, high quality: rippled reflection, shadow, depth in alpha.
#include "ocean.fxh"

technique Main {
  pass P0 {
    VertexShader = OceanVS;
    FragmentShader = OceanFS;
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = None;
  }
}
