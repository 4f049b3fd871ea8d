// Skinned rectangles of the simple widgets: the skin on stage 0 (texture set 0) times the background on
// stage 1 (texture set 1, stretched over the whole rectangle) times the vertex colour, blended by alpha.
// Screen geometry only (pretransformed pixels).

sampler2D Skin : stage 0 {
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

sampler2D Background : stage 1 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};

vertex Hud2tVS {
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  in vec2 TEXCOORD1;
  out vec4 vColor;
  out vec2 vSkin;
  out vec2 vBack;
  void main() {
    gl_Position = mv_ScreenToClip(POSITIONT0);
    vColor = COLOR0;
    vSkin = TEXCOORD0;
    vBack = TEXCOORD1;
  }
}

fragment Hud2tFS {
  in vec4 vColor;
  in vec2 vSkin;
  in vec2 vBack;
  void main() { gl_FragColor = vColor * texture(Skin, vSkin) * texture(Background, vBack); }
}

technique Main {
  pass P0 {
    VertexShader = Hud2tVS;
    FragmentShader = Hud2tFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
