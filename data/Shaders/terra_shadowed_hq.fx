// The ground, darkened by the shadow map: the map's red is the darkening (0 = lit), read at the camera-space
// position times TextureTM1, divided by w. Without a map the terrain binds a black texel on stage 1.
#include "terrain.fxh"

mat4 TextureTM1;

sampler2D ShadowMap : stage 1 { AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; MipFilter = None; };

fragment ShadowedFS {
  in vec4 vColor;
  in vec2 vUV;
  in vec4 vView;
  void main() {
    vec4 c = vColor * texture(Ground, vUV);
    vec4 s = vView * TextureTM1;
    float dark = 0.0;
    if (s.w > 0.0) dark = texture(ShadowMap, s.xy / s.w).r;
    gl_FragColor = vec4(c.rgb * (1.0 - dark), c.a);
  }
}

technique Main {
  pass P0 {
    VertexShader = GroundVS;
    FragmentShader = ShadowedFS;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    CullMode = None;
  }
}
