// Particles of a selected emitter: the picture's alpha (times the vertex alpha) in orange, added to what is
// below. No depth writes.
#include "particle.fxh"

fragment SelectedFS {
  in vec4 vColor;
  in vec2 vUV;
  in vec2 vUV2;
  void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, texture(Picture, vUV).a * vColor.a); }
}

technique Main {
  pass P0 {
    VertexShader = ParticleVS;
    FragmentShader = SelectedFS;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = One;
  }
}
