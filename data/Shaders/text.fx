// Text of the font manager: glyph quads cut from the font's texture on stage 0, tinted by the vertex colour,
// blended by alpha, drawn over everything. Screen text comes pretransformed (pixels); 3D text is placed in
// the world and goes through the engine's world x view x projection.

mat4 WorldViewProjTM;

sampler2D Glyphs : stage 0 {
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex TextVS {
  in vec4 POSITION0;
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    if (POSITIONT0.w != 0.0)
      gl_Position = mv_ScreenToClip(POSITIONT0);
    else
      gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vColor = COLOR0;
    vUV = TEXCOORD0;
  }
}

fragment TextFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() { gl_FragColor = vColor * texture(Glyphs, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = TextVS;
    FragmentShader = TextFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
