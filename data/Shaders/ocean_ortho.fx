// Water for orthographic views: the same surface, its reflection and shadow lookups divided by w like the
// perspective one (w is 1 there), the ripple halved since an orthographic view shows it flat.
#include "ocean.fxh"

fragment OceanOrthoFS {
  in vec4 vColor;
  in vec4 vReflect;
  in vec4 vShadow;
  in vec3 vNoise;
  void main() {
    vec2 ripple = Ripple(Noise, vNoise, 0.01);
    gl_FragColor = vec4(WaterColour(vColor, vReflect, vShadow, ripple, Reflection, ShadowMap), vColor.a);
  }
}

technique Main {
  pass P0 {
    VertexShader = OceanVS;
    FragmentShader = OceanOrthoFS;
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = None;
  }
}
