// The selection highlight: the selected nodes drawn once more in the texture factor (the selection tool's
// colour), blended by its alpha, over their own pixels.
mat4 WorldViewProjTM;
vec4 TFactor;

vertex SelectionVS {
  in vec4 POSITION0;
  void main() { gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM; }
}

fragment SelectionFS {
  void main() { gl_FragColor = TFactor; }
}

technique Main {
  pass P0 {
    VertexShader = SelectionVS;
    FragmentShader = SelectionFS;
    ZEnable = true;
    ZFunc = LessEqual;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
