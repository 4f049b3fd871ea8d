// Particles, four times as bright, blended over what is below by its alpha (see particle.fxh). No depth writes.
#include "particle.fxh"

fragment Mod4xFS {
  in vec4 vColor;
  in vec2 vUV;
  in vec2 vUV2;
  void main() { gl_FragColor = ParticleColour(vColor, vUV, vUV2, 4.0); }
}

technique Main {
  pass P0 {
    VertexShader = ParticleVS;
    FragmentShader = Mod4xFS;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
