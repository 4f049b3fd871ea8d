// Sprites of the sprite manager, drawn over everything (no depth test): the sprite surface's texel on
// stage 0 times the diffuse colour, blended by alpha. Screen sprites come pretransformed (pixels,
// VertexTnL); sprites placed in the world (VertexTS) carry world positions and go through the engine's
// view x projection.

mat4 ViewProjTM;

sampler2D Sprite : stage 0 {
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex SpriteVS {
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

fragment SpriteFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() { gl_FragColor = vColor * texture(Sprite, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = SpriteVS;
    FragmentShader = SpriteFS;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
