// Ground patches multiplied into the ground: what is there times texture times vertex colour. Pulled
// towards the camera by a depth bias so that the patch wins over the ground it lies on.
#include "terrain.fxh"

fragment PatchMulFS {
  in vec4 vColor;
  in vec2 vUV;
  in vec4 vView;
  void main() { gl_FragColor = vColor * texture(Ground, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = GroundVS;
    FragmentShader = PatchMulFS;
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    DepthBias = -0.0005;
    AlphaBlendEnable = true;
    SrcBlend = DestColor;
    DestBlend = Zero;
    CullMode = None;
  }
}
