// The ground as the mirrored reflection pass draws it: texture times vertex colour, no shadow.
#include "terrain.fxh"

fragment ReflectedFS {
  in vec4 vColor;
  in vec2 vUV;
  in vec4 vView;
  void main() { gl_FragColor = vColor * texture(Ground, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = GroundVS;
    FragmentShader = ReflectedFS;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    CullMode = None;
  }
}
