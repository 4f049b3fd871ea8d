// A picture copied into a render target (the painting materials' 64 x 64 previews): the texture on stage 0,
// filtered smoothly, times the vertex colour, written as it is without blending, so an image's transparent
// parts keep their colour. Screen geometry only (pretransformed pixels).

sampler2D Picture : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex PictureVS {
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    gl_Position = mv_ScreenToClip(POSITIONT0);
    vColor = COLOR0;
    vUV = TEXCOORD0;
  }
}

fragment PictureFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() { gl_FragColor = vColor * texture(Picture, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = PictureVS;
    FragmentShader = PictureFS;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = false;
  }
}
