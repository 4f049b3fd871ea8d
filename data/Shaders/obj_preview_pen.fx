// The painting material's picture laid over the whole view: the picture on stage 0, its colour shown with
// the overlay's opacity taken from the texture factor's alpha, blended by alpha, over everything.
// Pretransformed pixels only.

vec4 TFactor;

sampler2D Picture : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};

vertex OverlayVS {
  in vec4 POSITIONT0;
  in vec2 TEXCOORD0;
  out vec2 vUV;
  void main() {
    gl_Position = mv_ScreenToClip(POSITIONT0);
    vUV = TEXCOORD0;
  }
}

fragment OverlayFS {
  in vec2 vUV;
  void main() {
    vec4 c = texture(Picture, vUV);
    gl_FragColor = vec4(c.rgb, c.a * TFactor.a);
  }
}

technique Main {
  pass P0 {
    VertexShader = OverlayVS;
    FragmentShader = OverlayFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
