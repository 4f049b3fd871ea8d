// The picture laid over the model, previewed as a disc in the world: the picture's texel on stage 0 times
// the diffuse colour, blended by alpha, over everything (no depth test). The picture is filtered and
// repeats in both directions, as the painting code samples it.

mat4 ViewProjTM;

sampler2D Picture : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};

vertex PictureVS {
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
      gl_Position = vec4(POSITION0.xyz, 1.0) * ViewProjTM;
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
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
