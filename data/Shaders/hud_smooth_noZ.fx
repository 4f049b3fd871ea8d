// Thick guide lines of the tools (fat lines, circles): the strip texture on stage 0, filtered smoothly, times
// the vertex colour, blended by alpha, over everything (no depth test). Pretransformed pixels, or world
// positions through the engine's world-view-projection (the material picture on the faces around the pen).

mat4 WorldViewProjTM;

sampler2D Picture : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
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
      gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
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
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
