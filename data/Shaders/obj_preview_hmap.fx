// Previews of depth (height) images in the panels: the height on stage 0 (its first channel) shown as a
// grey relief lit from the upper left, times the vertex colour, blended by alpha. Screen geometry only
// (pretransformed pixels).

sampler2D Height : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex HeightVS {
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

fragment HeightFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec2 texel = 1.0 / vec2(textureSize(Height, 0));
    float h = texture(Height, vUV).r;
    float dx = texture(Height, vUV + vec2(texel.x, 0.0)).r - texture(Height, vUV - vec2(texel.x, 0.0)).r;
    float dy = texture(Height, vUV + vec2(0.0, texel.y)).r - texture(Height, vUV - vec2(0.0, texel.y)).r;
    vec3 n = normalize(vec3(-dx * 4.0, -dy * 4.0, 1.0));
    float light = clamp(dot(n, normalize(vec3(-0.5, -0.5, 1.0))), 0.0, 1.0);
    float grey = clamp(0.25 + 0.5 * h + 0.25 * light, 0.0, 1.0);
    gl_FragColor = vColor * vec4(grey, grey, grey, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexShader = HeightVS;
    FragmentShader = HeightFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
