// The model placer's gizmo: the edges of a model's mesh in one colour, over what is drawn, tested against
// the depth buffer but not written to it. Only the position of the vertices is read, so any vertex layout
// draws.
mat4 WorldViewProjTM;

vertex WireShadedVS {
  in vec4 POSITION0;
  void main() { gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM; }
}

fragment WireShadedFS {
  void main() { gl_FragColor = vec4(0.67, 0.69, 0.97, 1.0); }
}

technique Main {
  pass P0 {
    VertexShader = WireShadedVS;
    FragmentShader = WireShadedFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = false;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Wireframe;
  }
}
