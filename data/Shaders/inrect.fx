// The colour fields of the picker: geometry given in field units (0..1 across the field square) is placed
// into the screen square from LT to RB (pixels, x and y); the vertex colour is multiplied by the field's
// backdrop on stage 0, read at the same field position, and blended by alpha.

vec4 LT;
vec4 RB;

sampler2D Backdrop : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex InRectVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    vec2 p = mix(LT.xy, RB.xy, POSITION0.xy);
    gl_Position = mv_ScreenToClip(vec4(p, 0.0, 1.0));
    vColor = COLOR0;
    vUV = POSITION0.xy;
  }
}

fragment InRectFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() { gl_FragColor = vColor * texture(Backdrop, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = InRectVS;
    FragmentShader = InRectFS;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
