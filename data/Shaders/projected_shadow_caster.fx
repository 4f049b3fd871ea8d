// The shadow pass of every effect that has no file of its own in Shaders\shadows: the caster's silhouette,
// seen through the engine's transforms (the light's view while shadows are drawn), in the shadow colour.

mat4 WorldViewProjTM;
vec4 ShadowColor = {0, 0, 0, 1};

vertex CasterVS {
  in vec4 POSITION0;
  void main() { gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM; }
}

fragment CasterFS {
  void main() { gl_FragColor = ShadowColor; }
}

technique Main {
  pass P0 {
    VertexShader = CasterVS;
    FragmentShader = CasterFS;
    ZEnable = true;
    ZWriteEnable = true;
    AlphaBlendEnable = false;
    CullMode = None;
  }
}
