// Ground patches added onto the ground: texture times vertex colour, summed with what is there. Pulled
// towards the camera by a depth bias so that the patch wins over the ground it lies on.
#include "terrain.fxh"

fragment PatchAddFS {
  in vec4 vColor;
  in vec2 vUV;
  in vec4 vView;
  void main() { gl_FragColor = vColor * texture(Ground, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = GroundVS;
    FragmentShader = PatchAddFS;
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    DepthBias = -0.0005;
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    CullMode = None;
  }
}
