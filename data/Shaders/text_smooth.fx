// The text tool's ribbon: the text texture laid along the curve in the world, filtered smoothly, times the
// vertex colour (the pen colour or white, with the ribbon's opacity), blended over the scene.
mat4 WorldViewProjTM;

sampler2D Text : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex TextRibbonVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vColor = COLOR0;
    vUV = TEXCOORD0;
  }
}

fragment TextRibbonFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() { gl_FragColor = vColor * texture(Text, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = TextRibbonVS;
    FragmentShader = TextRibbonFS;
    ZEnable = true;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
