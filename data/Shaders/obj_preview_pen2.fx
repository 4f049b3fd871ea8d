// The shaded pen cursor: a fan of world-space triangles over the model. Stage 0 holds the painting
// material's picture (texture coordinates set 0), stage 1 the pen's colour preview, addressed by the pen
// coordinate the vertex colour carries (blue byte: u, green byte: v). The preview's alpha, raised to the
// power Gamma (focal shift + 1), makes the cursor's opacity, half strength at most.

float Gamma = 1.0;

sampler2D Picture : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};

sampler2D PenPreview : stage 1 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

mat4 WorldViewProjTM;

vertex CursorVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec2 vPicture;
  out vec2 vPen;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vPicture = TEXCOORD0;
    vPen = vec2(COLOR0.b, COLOR0.g);
  }
}

fragment CursorFS {
  in vec2 vPicture;
  in vec2 vPen;
  void main() {
    vec4 pen = texture(PenPreview, vPen);
    vec4 picture = texture(Picture, vPicture);
    float a = pow(clamp(pen.a, 0.0, 1.0), max(Gamma, 0.01)) * 0.5;
    gl_FragColor = vec4(picture.rgb * pen.rgb, a);
  }
}

technique Main {
  pass P0 {
    VertexShader = CursorVS;
    FragmentShader = CursorFS;
    ZEnable = true;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
