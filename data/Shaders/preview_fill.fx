// The fill tool's preview ball: the fill's colour on stage 0, its packed surface on stage 1 (normal in
// red, green and blue as the 32-bit colour stores them: x in blue, y in green, z in red; the ball's height
// in alpha). Lit by one light from the upper left with a specular spot whose strength is the colour's
// alpha; outside the ball (height 0) the picture is transparent. Pretransformed pixels.

sampler2D FillColor : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

sampler2D FillSurface : stage 1 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex PreviewFillVS {
  in vec4 POSITIONT0;
  in vec2 TEXCOORD0;
  out vec2 vUV;
  void main() {
    gl_Position = mv_ScreenToClip(POSITIONT0);
    vUV = TEXCOORD0;
  }
}

fragment PreviewFillFS {
  in vec2 vUV;
  void main() {
    vec4 c = texture(FillColor, vUV);
    vec4 s = texture(FillSurface, vUV);
    // Up (y) faces the viewer; the grid's rows run down the picture.
    vec3 n = normalize(vec3(s.b, s.g, s.r) * 2.0 - 1.0);
    vec3 toViewer = vec3(0.0, 0.0, 1.0);
    vec3 normal = normalize(vec3(n.x, -n.z, n.y));
    vec3 light = normalize(vec3(-0.5, 0.6, 0.65));
    float diffuse = max(dot(normal, light), 0.0);
    vec3 h = normalize(light + toViewer);
    float spot = pow(max(dot(normal, h), 0.0), 24.0) * c.a;
    vec3 lit = c.rgb * (0.3 + 0.7 * diffuse) + vec3(spot);
    float inside = s.a > 0.0 ? 1.0 : 0.0;
    gl_FragColor = vec4(lit, inside);
  }
}

technique Main {
  pass P0 {
    VertexShader = PreviewFillVS;
    FragmentShader = PreviewFillFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
